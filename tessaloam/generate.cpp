#include "commands.h"

#include "editrecord.h"
#include "game.h"
#include "history.h"
#include "mapgen.h"
#include "messages.h"
#include "node.h"
#include "regularfile.h"
#include "run.h"
#include "seed.h"
#include "seedworld.h"
#include "worldfile.h"
#include "worldlinks.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>

namespace {

// A world with the recorded seed's flowers, under the current ids or others, is put back with
// them. False, with the reason said, when world/map is a file that cannot be read, so that
// whether it has flowers is not known.
bool keepsFlowers(std::int32_t seed, bool& flora, const PaintedCells* painted) {
    WorldIds ids;
    if (readWorldIds(ids)) {
        flora = isFloraWorld(ids, seed, painted);
        return true;
    }
    // Nothing, a link to nothing, a directory, a FIFO or a device holds no flowers to lose; the
    // run says what it says of them.
    const int error = errno;
    if (error == ENOENT || error == EISDIR || error == EINVAL || error == ENXIO)
        return true;
    (void)cannot(PROGRAM, "read", "world/map", openFailure("world/map", error));
    return false;
}

} // namespace

namespace {

// The painted cells put back on the seed's world by name, under the ids of now. A cell whose node
// no mod defines keeps the seed's node, and its edit stays in the record for when a mod defines
// it again.
void paint(Map& map, const EditRecordRead& edits) {
    for (const auto& [cell, name] : edits.record.cells) {
        if (Node* node = Node::findNodeByName(name)) {
            map.setNode(cell.first, cell.second, node);
            continue;
        }
        (void)std::fprintf(
            stderr,
            "%s:%ld: warning: no mod defines %s any more: column %d, row %d keeps the "
            "seed's node, and the record keeps the edit for when a mod defines it again\n",
            EDIT_RECORD, edits.lines.at(cell), escapedName(name).c_str(), cell.first, cell.second);
    }
}

} // namespace

namespace {

// The generated world's entry in the history, appended in the world's commit; for --at, the
// edit record of the world put back too, since its cells are the edits of that world.
class HistoryCommit : public WorldCommitExtra {
  public:
    HistoryCommit(std::string what, CellNames before, std::uint64_t print)
        : before(std::move(before)), print(print) {
        entry.what = std::move(what);
        entry.before = print;
    }

    std::optional<EditRecord> record;

    bool prepare(Map& map, std::vector<WorldFile*>& files) override {
        // The history is appended, and the record replaced, under the rule of every world file.
        std::vector<std::string> written{HISTORY_FILE};
        if (record)
            written.emplace_back(EDIT_RECORD);
        if (const std::string refusal = linkRefusal(written); !refusal.empty())
            return fail(PROGRAM, refusal) == 0;
        int ids[MAP_SIZE][MAP_SIZE];
        for (int x = 0; x < MAP_SIZE; x++) {
            for (int y = 0; y < MAP_SIZE; y++) {
                const Node* node = map.getNode(x, y);
                ids[x][y] = node->id;
                const std::string from = before.empty() ? "" : before[cellIndex(x, y)];
                if (from != node->name)
                    entry.cells.push_back({x, y, from, node->name});
            }
        }
        entry.after = fingerprint(ids);
        if (record) {
            const std::string text = editRecordText(*record);
            recordFile = std::make_unique<WorldFile>(EDIT_RECORD);
            if (recordFile->stream == nullptr ||
                std::fwrite(text.data(), 1, text.size(), recordFile->stream) != text.size() ||
                !recordFile->close())
                return cannot(PROGRAM, "write", EDIT_RECORD, std::strerror(errno)) == 0;
            files.push_back(recordFile.get());
        }
        std::vector<HistoryEntry> entries{entry};
        write = std::make_unique<HistoryWrite>(entries, before, print);
        if (!write->problem.empty())
            return fail(PROGRAM, write->problem) == 0;
        if (write->staged() != nullptr)
            files.push_back(write->staged());
        return true;
    }

    void notPlaced() override {
        if (write != nullptr)
            write->cutBack();
    }

  private:
    CellNames before;
    std::uint64_t print;
    HistoryEntry entry;
    std::unique_ptr<WorldFile> recordFile;
    std::unique_ptr<HistoryWrite> write;
};

// The seed of the world after entry n: that of the last generate up to it, else of now.
std::optional<std::int32_t> seedAfter(const HistoryRead& history, long n, bool& flora) {
    std::optional<std::int32_t> seed;
    for (const HistoryEntry& entry : history.entries) {
        if (entry.number > n)
            break;
        if (entry.what.compare(0, 9, "generate:") == 0) {
            std::string text = entry.what.substr(9);
            flora = text.size() > 6 && text.compare(text.size() - 6, 6, "+flora") == 0;
            if (flora)
                text.resize(text.size() - 6);
            seed = static_cast<std::int32_t>(std::stoll(text));
        }
    }
    return seed;
}

int generateAt(long at, const ModsRead& read, HistoryCommit& commit) {
    const HistoryRead history = readHistory();
    if (history.error != 0)
        return cannot(PROGRAM, "read", HISTORY_FILE, openFailure(HISTORY_FILE, history.error));
    if (!history.sound())
        return fail(PROGRAM, std::string(HISTORY_FILE) + ":" +
                                 std::to_string(history.problems[0].line) + ": " +
                                 history.problems[0].reason);
    CellNames world;
    if (!history.found || !history.worldAfter(at, world) || world.empty())
        return fail(PROGRAM, "the history holds no world after entry " + std::to_string(at) +
                                 "; tessaloam log lists those it holds (from " +
                                 std::to_string(history.folded) + " to " +
                                 std::to_string(history.last()) + ")");
    bool flora = false;
    std::optional<std::int32_t> seed = seedAfter(history, at, flora);
    if (!seed) {
        std::string text;
        std::int32_t recorded;
        if (!readSeedFile(text) || !parseSeed(text, recorded))
            return fail(PROGRAM,
                        "world/seed holds no seed to rebuild entry " + std::to_string(at) + " on");
        seed = recorded;
    }
    EditRecord record;
    record.seed = *seed;
    record.flowers = flora;
    commit.record = record;
    return generateHeld(
        PROGRAM, *seed, flora, read,
        [&world, &commit](Map& map) {
            for (int x = 0; x < MAP_SIZE; x++) {
                for (int y = 0; y < MAP_SIZE; y++) {
                    const std::string& name = world[cellIndex(x, y)];
                    Node* node = name.empty() ? nullptr : Node::findNodeByName(name);
                    if (node == nullptr || node == map.getNode(x, y))
                        continue;
                    map.setNode(x, y, node);
                    commit.record->cells[{x, y}] = name;
                }
            }
        },
        &commit);
}

} // namespace

int generate(std::optional<std::int32_t> seed, bool flora, bool withEdits, const ModsRead& read,
             std::optional<long> at) {
    // Before the seed is read, so that the seed of a run that was stopped is the one rebuilt.
    const HeldWorld world(PROGRAM);
    if (!world.ready)
        return 1;
    // The world on disk, which the history's next entry starts from.
    WorldIds disk;
    CellNames before;
    std::uint64_t print = 0;
    errno = 0;
    if (readWorldIds(disk)) {
        before = namesOf(disk);
        print = fingerprint(disk);
    } else if (errno != 0 && errno != ENOENT && errno != ELOOP && errno != EISDIR &&
               errno != EINVAL) {
        // A world file that is there but whose read fails would enter the history as no world;
        // one that is no file of a world at all (a loop, a directory, a FIFO) is replaced as it
        // always was, and its entry starts from no world.
        return cannot(PROGRAM, "read", "world/map", openFailure("world/map", errno));
    }
    if (const std::string problem = settleHistory(print); !problem.empty())
        return fail(PROGRAM, problem);
    if (at) {
        HistoryCommit commit("at:" + std::to_string(*at), before, print);
        return generateAt(*at, read, commit);
    }
    // Under the world's lock, as a stroke reads it, so that it is the record of this world.
    EditRecordRead edits;
    if (withEdits) {
        edits = readEditRecord();
        if (edits.error != 0)
            return cannot(PROGRAM, "read", EDIT_RECORD, openFailure(EDIT_RECORD, edits.error));
        if (!edits.sound())
            return fail(PROGRAM, edits.refusal() +
                                     "; fix or remove it, or rebuild the world without its edits "
                                     "with --no-edits");
    }
    if (!seed) {
        std::string text;
        std::int32_t recorded;
        if (!readSeedFile(text))
            return cannot(PROGRAM, "read", "world/seed", openFailure("world/seed", errno));
        if (!parseSeed(text, recorded))
            return fail(PROGRAM, "world/seed holds no decimal number of at most 32 bits; give "
                                 "one with --seed");
        seed = recorded;
        // The painted cells are not the seed's: whether the rest has flowers tells.
        const bool painted = edits.found && edits.record.seed == recorded;
        // Under mods that cannot make the flowers, no world has them to keep.
        if (!flora && Mapgen::missingNode(true) == nullptr &&
            !keepsFlowers(recorded, flora, painted ? &edits.record.cells : nullptr))
            return 1;
    }
    HistoryCommit commit("generate:" + std::to_string(*seed) + (flora ? "+flora" : ""), before,
                         print);
    // A record of another seed's world is left as it is, and its edits out of this one.
    if (!edits.found || edits.record.seed != *seed)
        return generateHeld(PROGRAM, *seed, flora, read, nullptr, &commit);
    return generateHeld(
        PROGRAM, *seed, flora, read, [&edits](Map& map) { paint(map, edits); }, &commit);
}

namespace {

enum { NO_EDITS = 256, AT = 257 };

Work readGenerate(CommandLine& line) {
    std::optional<std::int32_t> seed;
    bool flora = false;
    bool withEdits = true;
    std::optional<long> at;
    for (GivenOption option; line.next(option);) {
        std::int32_t number;
        if (option.key == AT) {
            char* end = nullptr;
            errno = 0;
            const long n = std::strtol(option.value.c_str(), &end, 10);
            if (option.value.empty() || *end != '\0' || errno != 0 || n < 0 ||
                option.value[0] == '+' || option.value[0] == ' ')
                return line.refuse("--at must be the number of an entry of the history, not '" +
                                   option.value + "'");
            at = n;
        } else if (option.key == NO_EDITS) {
            withEdits = false;
        } else if (option.key == 's') {
            // parseSeed allows the newline that an editor ends world/seed with, a command line
            // has no such excuse.
            if (!parseSeed(option.value, number) || option.value.back() == '\n')
                return line.refuse("--seed must be a decimal number from -2147483648 to "
                                   "2147483647, not '" +
                                   option.value + "'");
            seed = number;
        } else {
            flora = true;
        }
    }
    if (at && (seed || flora || !withEdits))
        return line.refuse("--at puts back a world of the history as it was: it takes no "
                           "--seed, --flora or --no-edits");
    line.noOperands();
    Work work;
    work.run = [seed, flora, withEdits, at](Loaded& loaded, Output&) {
        return generate(seed, flora, withEdits, loaded.read, at);
    };
    return work;
}

constexpr CommandOption OPTIONS[] = {
    {"seed", 's', true}, {"flora", 'f'}, {"no-edits", NO_EDITS}, {"at", AT, true}};

} // namespace

const Command GENERATE_COMMAND = {
    "generate",
    "generate [-s N] [-f] [--no-edits] [--at=N]",
    "make the world of a seed (default world/seed)",
    "Makes a world as worldgen does, from the given seed instead of the clock, and writes\n"
    "world/seed and world/map. Without --seed it rebuilds the world of the seed recorded in\n"
    "world/seed, under the ids of the mods as they are now, and with flowers when world/map\n"
    "is that world with flowers, under these ids or others. The cells painted on the world\n"
    "(world/edits) are painted again when the record is of the seed, by their names under\n"
    "the ids of now; an edit whose node no mod defines any more is said, and stays in the\n"
    "record. A record of another seed's world is left alone. Each run is an entry of\n"
    "world/history; --at=N makes the world after entry N the world on disk again, as a new\n"
    "entry, so that going back is itself undone the same way.\n"
    "\n"
    "  -s, --seed=N    a decimal number from -2147483648 to 2147483647\n"
    "  -f, --flora     plant flowers after the trees\n"
    "      --no-edits  the seed's world alone, without the painted cells\n"
    "      --at=N      the world after entry N of the history (0: before the first)\n",
    OPTIONS,
    Operand::none,
    {},
    Needs::mods,
    readGenerate};
