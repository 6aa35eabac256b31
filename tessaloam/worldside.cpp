#include "worldside.h"

#include "command.h"
#include "editrecord.h"
#include "game.h"
#include "history.h"
#include "load.h"
#include "mapgen.h"
#include "messages.h"
#include "names.h"
#include "node.h"
#include "regularfile.h"
#include "seed.h"
#include "seedworld.h"
#include "text.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

Side worldMap() {
    return {Side::Kind::map, "world/map", 0, false, 0, "world/map"};
}

namespace {

std::string seedLabel(std::int32_t seed, bool flora) {
    return "seed:" + std::to_string(seed) + (flora ? "+flora" : "");
}

} // namespace

bool parseSide(const std::string& text, Side& side, std::string& reason) {
    side = Side();
    side.shown = text;
    if (text == "edits") {
        side.kind = Side::Kind::edits;
        return true;
    }
    if (text.compare(0, 1, "@") == 0) {
        const std::string number = text.substr(1);
        errno = 0;
        char* end = nullptr;
        side.entry = std::strtol(number.c_str(), &end, 10);
        if (number.empty() || number.find_first_not_of("0123456789") != std::string::npos ||
            errno == ERANGE) {
            reason = "'" + text + "' is not @N, N the number of an entry of world/history";
            return false;
        }
        side.kind = Side::Kind::history;
        return true;
    }
    if (text.compare(0, 5, "seed:") == 0) {
        std::string number = text.substr(5);
        const std::string flora = "+flora";
        if (number.size() > flora.size() &&
            number.compare(number.size() - flora.size(), flora.size(), flora) == 0) {
            side.flora = true;
            number.resize(number.size() - flora.size());
        }
        // parseSeed allows the newline of a file, an operand has no such excuse.
        if (!parseSeed(number, side.seed) || number.back() == '\n') {
            reason = "'" + text +
                     "' is not seed:N or seed:N+flora, N a decimal number from "
                     "-2147483648 to 2147483647";
            return false;
        }
        side.kind = Side::Kind::seed;
        return true;
    }
    if (text.empty()) {
        reason = "an operand must not be empty";
        return false;
    }
    struct stat info;
    side.kind = stat(text.c_str(), &info) == 0 && S_ISDIR(info.st_mode) ? Side::Kind::directory
                                                                        : Side::Kind::map;
    side.path = text;
    return true;
}

std::string inDir(const std::string& dir, const std::string& file) {
    if (dir.empty())
        return file;
    return dir.back() == '/' ? dir + file : dir + "/" + file;
}

// Messages name the directory's files as the user reaches them.
bool Registry::load(const std::string& dir) {
    if (loaded && *loaded == dir)
        return true;
    loaded.reset();
    // Nodes are never freed: those of the other side's mods are kept here, still reachable,
    // when the registry is filled again from the start. The list itself is never destroyed, so
    // that they stay reachable until the process ends.
    static auto* const earlier = new std::vector<Node*>;
    earlier->insert(earlier->end(), nodelist, nodelist + nextid);
    nextid = 0;
    ModsRead read;
    ModLoading loading;
    loading.program = PROGRAM;
    loading.read = &read;
    if (dir.empty())
        loading.observer = observer;
    if (!GameInit(loading))
        return cannot(PROGRAM, read.listOpened ? "read" : "open", inDir(dir, "game/mods"),
                      read.listOpened ? std::strerror(errno) : openFailure("game/mods", errno)) ==
               0;
    if (!read.unreadable.empty()) {
        (void)fail(PROGRAM, "cannot compare under the mods of " +
                                (dir.empty() ? "the working directory" : dir) + ": " +
                                inDir(dir, "mods/" + read.unreadable.begin()->first) +
                                " cannot be read whole");
        return false;
    }
    loaded = dir;
    return true;
}

namespace {

// Enters a directory for as long as it lives, and comes back to where it was.
class InDirectory {
  public:
    explicit InDirectory(const std::string& dir) {
        if (dir.empty()) {
            entered = true;
            return;
        }
        back = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        entered = back >= 0 && chdir(dir.c_str()) == 0;
        error = errno;
    }
    ~InDirectory() {
        if (back < 0)
            return;
        // Coming back to a directory that was open cannot fail but by a fault of the system.
        if (entered && fchdir(back) != 0)
            (void)fail(PROGRAM, std::string("cannot return to the working directory: ") +
                                    std::strerror(errno));
        (void)close(back);
    }
    InDirectory(const InDirectory&) = delete;
    InDirectory& operator=(const InDirectory&) = delete;

    bool entered = false;
    int error = 0;

  private:
    int back = -1;
};

} // namespace

bool readMapFile(const std::string& path, const std::string& shown, NamedWorld& world) {
    Map map;
    WorldIds ids;
    bool opened = false;
    if (!loadMapFile(path.c_str(), &map, nullptr, &opened, &ids))
        return cannot(PROGRAM, opened ? "read" : "open", shown,
                      opened ? std::strerror(errno) : openFailure(path.c_str(), errno)) == 0;
    world = namedWorld(map, &ids);
    return true;
}

namespace {

bool makeWorldOfSeed(std::int32_t seed, bool flora, NamedWorld& world) {
    if (const char* missing = Mapgen::missingNode(flora))
        return fail(PROGRAM, "cannot make the world of " + seedLabel(seed, flora) +
                                 ": no mod defines " + escaped(missing) + " or " + UNKNOWN_NAME) ==
               0;
    Map map;
    makeSeedWorld(map, seed, flora);
    world = namedWorld(map);
    return true;
}

// The record of the working directory's edits; nullopt, once said, when it is there but cannot
// be read or is not one; a record without cells when there is none.
std::optional<std::optional<EditRecord>> readEdits() {
    const EditRecordRead read = readEditRecord();
    if (!read.sound()) {
        (void)fail(PROGRAM, read.refusal());
        return std::nullopt;
    }
    return read.found ? std::optional<EditRecord>(read.record) : std::optional<EditRecord>();
}

bool readRecordedSeed(std::int32_t& seed) {
    std::string text;
    if (!readSeedFile(text))
        return cannot(PROGRAM, "read", "world/seed", openFailure("world/seed", errno)) == 0;
    if (!parseSeed(text, seed))
        return fail(PROGRAM, "world/seed holds no decimal number of at most 32 bits") == 0;
    return true;
}

// The world of the seed read from world/seed. With or without flowers as the edit record of
// that seed says; with no such record, whichever of the two is closer to the world it is
// compared with.
bool makeSeedWorldOfRecord(Side& side, const std::optional<EditRecord>& record,
                           const NamedWorld* against, NamedWorld& world) {
    if (record && record->seed == side.seed) {
        side.flora = record->flowers;
    } else if (against != nullptr && Mapgen::missingNode(true) == nullptr) {
        NamedWorld flowers;
        (void)makeWorldOfSeed(side.seed, true, flowers);
        NamedWorld bare;
        if (!makeWorldOfSeed(side.seed, false, bare))
            return false;
        side.flora = compareWorlds(flowers, *against).cells.size() <
                     compareWorlds(bare, *against).cells.size();
        world = side.flora ? flowers : bare;
        side.shown = seedLabel(side.seed, side.flora);
        return true;
    }
    side.shown = seedLabel(side.seed, side.flora);
    return makeWorldOfSeed(side.seed, side.flora, world);
}

// The world of world/seed, as the edit record says.
bool makeRecordedSeedWorld(Side& side, const NamedWorld* against, NamedWorld& world) {
    if (!readRecordedSeed(side.seed))
        return false;
    const auto record = readEdits();
    return record && makeSeedWorldOfRecord(side, *record, against, world);
}

// The seed's world and the edits recorded on it, by name; without a record, the world of
// world/seed.
bool makeEditedWorld(Side& side, const NamedWorld* against, NamedWorld& world) {
    const auto record = readEdits();
    if (!record)
        return false;
    // No record: the world of world/seed, from the reading of the record above.
    if (!*record)
        return readRecordedSeed(side.seed) &&
               makeSeedWorldOfRecord(side, std::nullopt, against, world);
    if (!makeWorldOfSeed((*record)->seed, (*record)->flowers, world))
        return false;
    for (const auto& [cell, name] : (*record)->cells)
        paint(world, cell.first, cell.second, name);
    return true;
}

// The world after an entry of world/history, by name; a cell of no node is "nothing", as a
// map file that does not reach it.
bool readHistoryWorld(const Side& side, NamedWorld& world) {
    const HistoryRead history = readHistory();
    if (history.error != 0)
        return cannot(PROGRAM, "read", HISTORY_FILE, openFailure(HISTORY_FILE, history.error)) == 0;
    const std::string entry = "there is no " + side.shown + ": ";
    if (!history.found)
        return fail(PROGRAM, entry + "there is no " + HISTORY_FILE +
                                 ", since no change of tessaloam has been made here") == 0;
    if (!history.sound())
        return fail(PROGRAM,
                    std::string(HISTORY_FILE) + " cannot be read whole; see tessaloam check") == 0;
    if (side.entry > history.last())
        return fail(PROGRAM,
                    entry + HISTORY_FILE + " ends at entry " + std::to_string(history.last())) == 0;
    CellNames names;
    if (!history.worldAfter(side.entry, names))
        return fail(PROGRAM, entry + "the entries up to " + std::to_string(history.folded) +
                                 " are folded into the world before the first kept, @" +
                                 std::to_string(history.folded)) == 0;
    for (int x = 0; x < MAP_SIZE; x++) {
        for (int y = 0; y < MAP_SIZE; y++) {
            const std::string name = names.empty() ? "" : names[cellIndex(x, y)];
            if (name.empty())
                world.cells[x][y] = "nothing";
            else
                paint(world, x, y, name);
        }
    }
    return true;
}

} // namespace

bool readSide(Side& side, Registry& registry, const NamedWorld* against, NamedWorld& world) {
    if (side.kind == Side::Kind::directory) {
        const InDirectory in(side.path);
        if (!in.entered)
            return cannot(PROGRAM, "change to directory", side.path, std::strerror(in.error)) == 0;
        return registry.load(side.path) &&
               readMapFile("world/map", inDir(side.path, "world/map"), world);
    }
    if (!registry.load(""))
        return false;
    switch (side.kind) {
    case Side::Kind::map:
        return readMapFile(side.path, side.path, world);
    case Side::Kind::seed:
        return makeWorldOfSeed(side.seed, side.flora, world);
    case Side::Kind::recordedSeed:
        return makeRecordedSeedWorld(side, against, world);
    case Side::Kind::edits:
        return makeEditedWorld(side, against, world);
    case Side::Kind::history:
        return readHistoryWorld(side, world);
    case Side::Kind::directory:
        break;
    }
    return false;
}
