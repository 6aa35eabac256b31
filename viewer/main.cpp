#include "game.h"
#include "graphics.h"
#include "load.h"

#include <cerrno>
#include <cstdio>

int main(int argc, char** argv) {
    if (!loadMods("viewer"))
        return 1;
    Map world;
    if (!loadMap(&world)) {
        (void)std::fprintf(stderr, "viewer: %s\n", mapFailure(errno).c_str());
        return 1;
    }
    Graphics graphics(&argc, argv, &world);
    return 0;
}
