#include "run.h"

#include "game.h"
#include "lock.h"
#include "map.h"
#include "mapgen.h"
#include "messages.h"
#include "names.h"
#include "save.h"
#include "signals.h"
#include "stagedfile.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>

int generateWorld(const char* program, std::int32_t seed, bool flora) {
    return loadMods(program) ? generateLoaded(program, seed, flora) : 1;
}

int generateLoaded(const char* program, std::int32_t seed, bool flora) {
    if (const char* name = Mapgen::missingNode(flora))
        return fail(program, std::string("mods define neither ") + name + " nor " + UNKNOWN_NAME);
    std::srand(static_cast<unsigned>(seed));

    // Both files are written aside and moved into place together, so that a failed run leaves
    // the previous world whole; the lock keeps another run from moving its own in between.
    // Without a "world" directory the writes below fail with the usual message.
    const DirectoryLock lock("world");
    if (!lock.locked() && errno != ENOENT && errno != ENOTDIR)
        return cannot(program, "lock", "world", std::strerror(errno));
    StagedFile seedFile("world/seed");
    if (seedFile.stream == nullptr || std::fprintf(seedFile.stream, "%d", seed) < 0 ||
        !seedFile.close())
        return cannot(program, "write", "world/seed", std::strerror(errno));

    Map map;
    Mapgen mapgen(&map);
    if (flora)
        mapgen.flora();

    StagedFile mapFile("world/map");
    if (mapFile.stream == nullptr || !save(&map, mapFile.stream) || !mapFile.close())
        return cannot(program, "write", "world/map", std::strerror(errno));

    // Named as the user knows them, whatever links lead from there to the files replaced.
    const std::pair<const StagedFile*, const char*> files[] = {{&seedFile, "world/seed"},
                                                               {&mapFile, "world/map"}};
    for (const auto& [file, name] : files) {
        if (!file->replaceable())
            return cannot(program, "write", name, std::strerror(errno));
    }
    // No signal ends the run between the two, where the seed would name another world than the
    // map.
    const SignalsHeld held;
    if (!seedFile.commit())
        return cannot(program, "write", "world/seed", std::strerror(errno));
    if (!mapFile.commit()) {
        const int error = errno;
        seedFile.rollback();
        errno = error;
        return cannot(program, "write", "world/map", std::strerror(errno));
    }
    return 0;
}
