/*
 * Takes a run from the loaded mods to the committed world files, each step going on only when the
 * one before it succeeded. generateWorld loads the mods, generateLoaded holds the world directory
 * through a HeldWorld, and generateHeld fills the map, stages the files and commits them together.
 * Its 0 is reached only after commitTogether has succeeded.
 */
#include "run.h"

#include "commitrecord.h"
#include "game.h"
#include "map.h"
#include "mapgen.h"
#include "messages.h"
#include "names.h"
#include "save.h"
#include "worldfile.h"
#include "worldlinks.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>

int generateWorld(const char* program, std::int32_t seed, bool flora) {
    ModsRead read;
    ModLoading loading;
    loading.read = &read;
    return loadMods(program, loading) ? generateLoaded(program, seed, flora, read) : 1;
}

HeldWorld::HeldWorld(const char* program) : lock("world") {
    if (!lock.locked()) {
        // With ENOENT or ENOTDIR ready stays true, and the link check and finishCommit are passed
        // over.
        if (errno != ENOENT && errno != ENOTDIR) {
            (void)cannot(program, "lock", "world", std::strerror(errno));
            ready = false;
        }
        return;
    }
    if (const std::string refusal = linkRefusal(WORLD_FILES); !refusal.empty()) {
        (void)fail(program, refusal);
        ready = false;
        return;
    }
    if (const std::string problem = finishCommit("world", COMMITTED_FILES); !problem.empty()) {
        (void)fail(program, problem);
        ready = false;
    }
}

int generateLoaded(const char* program, std::int32_t seed, bool flora, const ModsRead& read) {
    // A named object, so that it and its lock member last until generateHeld has returned.
    const HeldWorld world(program);
    return world.ready ? generateHeld(program, seed, flora, read) : 1;
}

int generateHeld(const char* program, std::int32_t seed, bool flora, const ModsRead& read,
                 const std::function<void(Map&)>& change, WorldCommitExtra* extra) {
    // save reads the id of each cell's node without a null check, so an unresolved name has to end
    // the run here, before a file is staged.
    if (const char* name = Mapgen::missingNode(flora)) {
        std::string message = std::string("mods define neither ") + name + " nor " + UNKNOWN_NAME;
        if (const auto base = read.unreadable.find(BASE_MOD); base != read.unreadable.end())
            message += std::string(", since mods/") + BASE_MOD + " cannot be read: " + base->second;
        return fail(program, message);
    }
    // Comes before the Mapgen, whose constructor already draws the pond and the trees. flora draws
    // after them, so asking for it moves neither.
    std::srand(static_cast<unsigned>(seed));

    // Both files are written aside and moved into place together, so that a failed run leaves
    // the previous world whole, and a stopped one a world that the next run finishes; the lock
    // keeps another run from moving its own in between.
    WorldFile seedFile(WORLD_FILES[0]);
    if (seedFile.stream == nullptr || std::fprintf(seedFile.stream, "%d", seed) < 0 ||
        !seedFile.close())
        return cannot(program, "write", WORLD_FILES[0], std::strerror(errno));

    Map map;
    Mapgen mapgen(&map);
    if (flora)
        mapgen.flora();
    if (change)
        change(map);

    WorldFile mapFile(WORLD_FILES[1]);
    if (mapFile.stream == nullptr || !save(&map, mapFile.stream) || !mapFile.close())
        return cannot(program, "write", WORLD_FILES[1], std::strerror(errno));

    std::vector<WorldFile*> files{&seedFile, &mapFile};
    if (extra != nullptr && !extra->prepare(map, files))
        return 1;
    const std::vector<StagedFile*> committed(files.begin(), files.end());
    std::string failed;
    bool placed = false;
    if (!commitTogether("world", committed, failed, &placed)) {
        // Taken before notPlaced runs, since that call may change errno.
        const int error = errno;
        if (extra != nullptr && !placed)
            extra->notPlaced();
        // Before placement, a refusal held by any file is reported instead of errno, and a staged
        // path is replaced by the file's name. After it, a temporary's path is kept and the name
        // added.
        for (const WorldFile* file : files) {
            if (placed && failed == file->temporary())
                failed += ", the earlier " + file->name;
            else if (!placed && !file->refusal.empty())
                return fail(program, file->refusal);
            else if (!placed && failed == file->path)
                failed = file->name;
        }
        return cannot(program, placed ? "remove" : "write", failed, std::strerror(error));
    }
    return 0;
}
