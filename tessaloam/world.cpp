#include "world.h"

#include "game.h"
#include "load.h"
#include "regularfile.h"

#include <cerrno>
#include <cstdio>

bool openMods() {
    if (GameInit())
        return true;
    (void)std::fprintf(stderr, "tessaloam: cannot open game/mods: %s\n",
                       openFailure("game/mods", errno).c_str());
    (void)std::fprintf(stderr, NEW_WORLD_HINT, "tessaloam");
    return false;
}

bool openWorld(Map* map) {
    if (!openMods())
        return false;
    if (loadMap(map))
        return true;
    (void)std::fprintf(stderr, "tessaloam: cannot open world/map: %s\n",
                       openFailure("world/map", errno).c_str());
    return false;
}
