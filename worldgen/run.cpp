#include "run.h"

#include "game.h"
#include "lock.h"
#include "map.h"
#include "mapgen.h"
#include "names.h"
#include "save.h"
#include "signals.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

static int fail(const char* program, const char* what, const char* path) {
    (void)std::fprintf(stderr, "%s: %s %s: %s\n", program, what, path, std::strerror(errno));
    return 1;
}

int generateWorld(const char* program, std::int32_t seed, bool flora) {
    return loadMods(program) ? generateLoaded(program, seed, flora) : 1;
}

int generateLoaded(const char* program, std::int32_t seed, bool flora) {
    if (const char* name = Mapgen::missingNode(flora)) {
        (void)std::fprintf(stderr, "%s: mods define neither %s nor %s\n", program, name,
                           UNKNOWN_NAME);
        return 1;
    }
    std::srand(static_cast<unsigned>(seed));

    // Both files are written aside and moved into place together, so that a failed run leaves
    // the previous world whole; the lock keeps another run from moving its own in between.
    // Without a "world" directory the writes below fail with the usual message.
    const DirectoryLock lock("world");
    if (!lock.locked() && errno != ENOENT && errno != ENOTDIR)
        return fail(program, "cannot lock", "world");
    StagedFile seedFile("world/seed");
    if (seedFile.stream == nullptr || std::fprintf(seedFile.stream, "%d", seed) < 0 ||
        !seedFile.close())
        return fail(program, "cannot write", "world/seed");

    Map map;
    Mapgen mapgen(&map);
    if (flora)
        mapgen.flora();

    StagedFile mapFile("world/map");
    if (mapFile.stream == nullptr || !save(&map, mapFile.stream) || !mapFile.close())
        return fail(program, "cannot write", "world/map");

    for (const StagedFile* file : {&seedFile, &mapFile}) {
        if (!file->replaceable())
            return fail(program, "cannot write", file->path.c_str());
    }
    // No signal ends the run between the two, where the seed would name another world than the
    // map.
    const SignalsHeld held;
    if (!seedFile.commit())
        return fail(program, "cannot write", seedFile.path.c_str());
    if (!mapFile.commit()) {
        const int error = errno;
        seedFile.rollback();
        errno = error;
        return fail(program, "cannot write", mapFile.path.c_str());
    }
    return 0;
}
