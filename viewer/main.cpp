#include "game.h"
#include "graphics.h"
#include "load.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

static int fail(const char* path) {
    (void)std::fprintf(stderr, "viewer: cannot open %s: %s\n", path, std::strerror(errno));
    return 1;
}

int main(int argc, char** argv) {
    if (!GameInit())
        return fail("game/mods");
    Map world;
    if (!loadMap(&world))
        return fail("world/map");
    Graphics graphics(&argc, argv, &world);
    return 0;
}
