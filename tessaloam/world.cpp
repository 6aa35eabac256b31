#include "world.h"

#include "command.h"
#include "game.h"
#include "load.h"
#include "messages.h"
#include "regularfile.h"

#include <cerrno>

bool openWorld(Map* map) {
    if (!loadMods(PROGRAM))
        return false;
    if (loadMap(map))
        return true;
    (void)cannot(PROGRAM, "open", "world/map", openFailure("world/map", errno));
    return false;
}
