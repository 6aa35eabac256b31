#include "game.h"
#include "graphics.h"
#include "load.h"
#include "messages.h"
#include "regularfile.h"

#include <cerrno>

int main(int argc, char** argv) {
    if (!loadMods("viewer"))
        return 1;
    Map world;
    if (!loadMap(&world))
        return cannot("viewer", "open", "world/map", openFailure("world/map", errno));
    Graphics graphics(&argc, argv, &world);
    return 0;
}
