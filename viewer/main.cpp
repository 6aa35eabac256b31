#include "game.h"
#include "graphics.h"
#include "load.h"
#include "regularfile.h"

#include <cerrno>
#include <cstdio>

static int fail(const char* path) {
    (void)std::fprintf(stderr, "viewer: cannot open %s: %s\n", path,
                       openFailure(path, errno).c_str());
    return 1;
}

int main(int argc, char** argv) {
    if (!loadMods("viewer"))
        return 1;
    Map world;
    if (!loadMap(&world))
        return fail("world/map");
    Graphics graphics(&argc, argv, &world);
    return 0;
}
