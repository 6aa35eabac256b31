/*
 * Loads the mods before the map, whose ids resolve against their nodes, then constructs the
 * graphics over it.
 */
#include "game.h"
#include "graphics.h"
#include "load.h"
#include "messages.h"

#include <cerrno>

int main(int argc, char** argv) {
    if (!loadMods("viewer"))
        return 1;
    Map world;
    bool opened;
    if (!loadMap(&world, nullptr, &opened))
        return fail("viewer", mapFailure(opened, errno));
    Graphics graphics(&argc, argv, &world);
    return 0;
}
