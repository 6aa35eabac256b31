/*
 * Loads the mods and then the map, stopping at the first failure; only a map failure is reported
 * here.
 */
#include "world.h"

#include "game.h"
#include "load.h"
#include "messages.h"

#include <cerrno>

bool openWorld(const char* program, Map* map, const ModLoading& loading, WorldIds* ids) {
    if (!loadMods(program, loading))
        return false;
    bool opened;
    if (loadMap(map, nullptr, &opened, ids))
        return true;
    (void)fail(program, mapFailure(opened, errno));
    return false;
}
