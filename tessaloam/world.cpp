#include "world.h"

#include "game.h"
#include "load.h"

#include <cerrno>
#include <cstdio>

bool openWorld(Map* map) {
    if (!loadMods("tessaloam"))
        return false;
    if (loadMap(map))
        return true;
    (void)std::fprintf(stderr, "tessaloam: %s\n", mapFailure(errno).c_str());
    return false;
}
