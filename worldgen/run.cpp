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

int generateWorld(const char* program, std::int32_t seed, bool flora) {
    ModsRead read;
    ModLoading loading;
    loading.read = &read;
    return loadMods(program, loading) ? generateLoaded(program, seed, flora, read) : 1;
}

int generateLoaded(const char* program, std::int32_t seed, bool flora, const ModsRead& read) {
    if (const char* name = Mapgen::missingNode(flora)) {
        std::string message = std::string("mods define neither ") + name + " nor " + UNKNOWN_NAME;
        if (const auto base = read.unreadable.find(BASE_MOD); base != read.unreadable.end())
            message += std::string(", since mods/") + BASE_MOD + " cannot be read: " + base->second;
        return fail(program, message);
    }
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

    for (const StagedFile* file : {&seedFile, &mapFile}) {
        if (!file->replaceable())
            return cannot(program, "write", file->path, std::strerror(errno));
    }
    // No signal ends the run between the two, where the seed would name another world than the
    // map.
    const SignalsHeld held;
    if (!seedFile.commit())
        return cannot(program, "write", seedFile.path, std::strerror(errno));
    if (!mapFile.commit()) {
        const int error = errno;
        seedFile.rollback();
        errno = error;
        return cannot(program, "write", mapFile.path, std::strerror(errno));
    }
    return 0;
}
