#include "world.h"

#include "game.h"
#include "load.h"
#include "regularfile.h"

#include <cerrno>
#include <cstdio>

bool openWorld(Map* map) {
    if (!loadMods("tessaloam"))
        return false;
    if (loadMap(map))
        return true;
    (void)std::fprintf(stderr, "tessaloam: cannot open world/map: %s\n",
                       openFailure("world/map", errno).c_str());
    return false;
}
