// tessaloam check: follows the programs' own loaders through the mod list, the definition files
// and the world file, and says where what they read differs from what the files look like
// they mean.
#include "check.h"

#include "check_commit.h"
#include "check_definitions.h"
#include "check_edits.h"
#include "check_history.h"
#include "check_leftovers.h"
#include "check_links.h"
#include "check_loading.h"
#include "check_modlist.h"
#include "check_seed.h"
#include "check_world.h"
#include "report.h"

#include "game.h"
#include "load.h"
#include "lock.h"
#include "messages.h"
#include "regularfile.h"

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

namespace {

// What check read of world/, under the world's lock so that it is one state.
struct WorldRead {
    int lockError = 0; // why the lock could not be taken, 0 when it was or there is no world/
    bool mapRead = false;
    int mapError = 0;
    WorldIds ids;
    SeedRecord seed;
    EditRecordRead edits;
    HistoryRead history;
    CommitRead commit;
    std::vector<Leftover> leftovers;
};

// The map's entries are told to the observer as they are read.
WorldRead readWorld(const MapObserver& observer) {
    WorldRead read;
    // Shared, so that a run that writes the world waits until everything of it is read, and
    // check waits for a run: what it reads is a state that stands, not one a run passes through.
    const DirectoryLock lock("world", DirectoryLock::shared);
    if (!lock.locked() && errno != ENOENT && errno != ENOTDIR)
        read.lockError = errno;
    read.commit = readCommit();
    errno = 0;
    Map map;
    read.mapRead = loadMap(&map, &observer, nullptr, &read.ids);
    read.mapError = errno;
    read.seed = readSeedRecord();
    read.edits = readEditRecord();
    read.history = readHistory();
    read.leftovers = findLeftovers(read.commit.files);
    return read;
}

void checkLock(Report& report, int error) {
    if (error != 0)
        report.warn({"lock", Section::lock}, "world",
                    "cannot be locked: " + std::string(std::strerror(error)) +
                        ", so a run of worldgen or tessaloam generate may change the files while "
                        "they are read");
}

} // namespace

int check(const char* program, std::FILE* out, bool colour, std::vector<Finding>* told) {
    Report report(out, colour);
    report.told = told;

    ModListCheck list(report);
    DefinitionsCheck definitions(report, list);
    ModsRead modsRead;
    if (!CheckLoading(program, list, definitions, modsRead).loadList())
        return 2;
    definitions.finish();
    list.finish();
    const bool namesMissing = checkNames(report, list, definitions);

    checkWorldLinks(report);

    WorldCheck world(report, namesMissing);
    const WorldRead read = readWorld(world.observer());
    checkLock(report, read.lockError);
    // Halfway through a commit the seed and the map come from two runs, as the record says:
    // that is no stale world.
    const std::optional<std::int32_t> seed =
        halfDone(read.commit) ? std::nullopt : seedOf(read.seed);
    if (read.mapRead)
        world.finish(read.ids, seed, trustedEdits(read.edits, seed));
    else if (!nothingAt("world/map", read.mapError))
        report.unreadable({"world", Section::mapSummary}, "world/map", read.mapError);
    checkSeed(report, read.seed);
    // A map under other ids holds the painted nodes under other ids too: generate, which the
    // world's checker asks for, paints them again.
    checkEdits(report, read.edits, seed, read.mapRead && !world.renamed() ? &read.ids : nullptr);
    // A map halfway through a commit is the world before or after the history's last entry,
    // which the next run settles.
    checkHistory(report, read.history,
                 read.mapRead && !halfDone(read.commit) ? &read.ids : nullptr);
    checkCommit(report, read.commit);
    checkLeftovers(report, read.leftovers);
    // A report that never arrived is no answer either way.
    if (const int error = report.finish(); error != 0) {
        (void)cannotWriteOutput(program, error);
        return 2;
    }
    // A mod file cut short by a read error was reported on standard error as the programs do.
    return report.anything() || modsRead.cutShort > 0 ? 1 : 0;
}
