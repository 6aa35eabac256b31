#include "world.h"

#include "command.h"
#include "game.h"
#include "load.h"
#include "messages.h"

#include <cerrno>

bool openWorld(Map* map) {
    if (!loadMods(PROGRAM))
        return false;
    bool opened;
    if (loadMap(map, nullptr, &opened))
        return true;
    (void)fail(PROGRAM, mapFailure(opened, errno));
    return false;
}
