/*
 * Loads the mods, then the map, stopping at the first failure; a map failure is worded here from
 * errno.
 */
#include "world.h"

#include "command.h"
#include "game.h"
#include "load.h"
#include "messages.h"

#include <cerrno>

bool openWorld(Map* map, const ModLoading& loading, WorldIds* ids) {
    if (!loadMods(PROGRAM, loading))
        return false;
    bool opened;
    if (loadMap(map, nullptr, &opened, ids))
        return true;
    (void)fail(PROGRAM, mapFailure(opened, errno));
    return false;
}
