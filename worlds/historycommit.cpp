/*
 * Builds the history entry for a world that is replaced whole, and finds the seed an earlier world
 * was built on. What readWorldBefore reads goes into a HistoryCommit; prepare then compares the
 * finished map with it, stages the edit record and appends the entry, and notPlaced takes that
 * append back. Going back to an entry runs historyWorld, which gets the names and, through
 * seedAfter, the seed, then putBackWorld, which paints those names over the seed's world.
 */
#include "historycommit.h"

#include "map.h"
#include "messages.h"
#include "names.h"
#include "node.h"
#include "regularfile.h"
#include "seed.h"
#include "seedworld.h"
#include "worldfile.h"
#include "worldlinks.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <utility>

std::string readWorldBefore(WorldBefore& before) {
    WorldIds disk;
    // Cleared so that an earlier call's errno is not taken for a read error: a load that fails and
    // leaves 0 here counts as no world, with no names and a fingerprint of 0.
    errno = 0;
    if (readWorldIds(disk)) {
        before.names = namesOf(disk);
        before.print = fingerprint(disk);
    } else if (errno != 0 && errno != ENOENT && errno != ELOOP && errno != EISDIR &&
               errno != EINVAL) {
        return "cannot read world/map: " + openFailure("world/map", errno);
    }
    return settleHistory(before.print);
}

HistoryCommit::HistoryCommit(const char* program, std::string what, std::string by,
                             WorldBefore before)
    : program(program), before(std::move(before)) {
    entry.what = std::move(what);
    entry.by = std::move(by);
    // Read from the member, since the parameter of the same name has been moved from.
    entry.before = this->before.print;
}

HistoryCommit::~HistoryCommit() = default;

// Meant for one call per commit, as cells are added to the entry and not cleared. The record is
// staged and closed before the history is touched, so a failure there leaves no append to cut
// back.
bool HistoryCommit::prepare(Map& map, std::vector<WorldFile*>& files) {
    // The history is appended, and the record replaced, under the rule of every world file.
    std::vector<std::string> written{HISTORY_FILE};
    if (record)
        written.emplace_back(EDIT_RECORD);
    if (const std::string refusal = linkRefusal(written); !refusal.empty())
        return fail(program, refusal) == 0;
    int ids[MAP_SIZE][MAP_SIZE];
    for (int x = 0; x < MAP_SIZE; x++) {
        for (int y = 0; y < MAP_SIZE; y++) {
            const Node* node = map.getNode(x, y);
            ids[x][y] = node->id;
            // With no world before, names is empty and must not be indexed; the cells then count
            // as changed from "", so a first world gives an entry of 2500 cells.
            const std::string from = before.names.empty() ? "" : before.names[cellIndex(x, y)];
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
            return cannot(program, "write", EDIT_RECORD, std::strerror(errno)) == 0;
        files.push_back(recordFile.get());
    }
    std::vector<HistoryEntry> entries{entry};
    write = std::make_unique<HistoryWrite>(entries, before.names, before.print);
    if (!write->problem.empty())
        return fail(program, write->problem) == 0;
    // An outside entry may have been put in front, so this commit's own is the last: after entry
    // 17, another program's world takes 18 and this one 19.
    entry.number = entries.back().number;
    if (write->staged() != nullptr)
        files.push_back(write->staged());
    return true;
}

void HistoryCommit::notPlaced() {
    // Null when prepare stopped before the append, and the history then needs no cutting back.
    if (write != nullptr)
        write->cutBack();
}

void paintEdits(Map& map, const EditRecordRead& edits) {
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

namespace {

// No seed means that the history does not tell it, as after going back to a world already folded
// away.
struct SeedState {
    std::optional<std::int32_t> seed;
    bool flora = false;
};

bool startsWith(const std::string& text, const char* start) {
    return text.compare(0, std::strlen(start), start) == 0;
}

} // namespace

// Replays the entries up to n, keeping the seed after each. Take 1 generate:5, 2 stroke, 3
// generate:7, 4 undo:3, 5 redo:4: the undo takes the state after entry 2, seed 5, and the redo
// that after entry 3, seed 7.
std::optional<std::int32_t> seedAfter(const HistoryRead& history, long n, bool& flora) {
    // Each entry's seed after it, and whether it made a world whole: going back over such an
    // entry (an undo of it, or a redo of that undo) goes back to the seed before it too, while
    // the undo of a stroke keeps the seed of now.
    std::vector<SeedState> after;
    std::vector<bool> whole;
    // Searches just the entries already replayed, since later ones have no state yet; the binary
    // search needs their numbers in rising order. A folded entry is not found.
    const auto indexOf = [&history, &after](long number) -> std::optional<std::size_t> {
        const auto at = std::lower_bound(
            history.entries.begin(), history.entries.begin() + static_cast<long>(after.size()),
            number, [](const HistoryEntry& entry, long n) { return entry.number < n; });
        if (at == history.entries.begin() + static_cast<long>(after.size()) || at->number != number)
            return std::nullopt;
        return static_cast<std::size_t>(at - history.entries.begin());
    };
    SeedState now;
    for (const HistoryEntry& entry : history.entries) {
        if (entry.number > n)
            break;
        bool made = false;
        if (startsWith(entry.what, "generate:")) {
            std::string text = entry.what.substr(9);
            now.flora = text.size() > 6 && text.compare(text.size() - 6, 6, "+flora") == 0;
            if (now.flora)
                text.resize(text.size() - 6);
            now.seed = static_cast<std::int32_t>(std::stoll(text));
            made = true;
        } else if (startsWith(entry.what, "at:")) {
            const std::optional<std::size_t> target = indexOf(std::stol(entry.what.substr(3)));
            now = target ? after[*target] : SeedState();
            made = true;
        } else if (startsWith(entry.what, "undo:") || startsWith(entry.what, "redo:")) {
            const long number = std::stol(entry.what.substr(5));
            const std::optional<std::size_t> target = indexOf(number);
            if (target && whole[*target]) {
                const std::optional<std::size_t> earlier = indexOf(number - 1);
                now = earlier ? after[*earlier] : SeedState();
                made = true;
            }
        }
        after.push_back(now);
        whole.push_back(made);
    }
    flora = now.flora;
    return now.seed;
}

std::string historyWorld(long n, CellNames& world, std::int32_t& seed, bool& flora) {
    const HistoryRead history = readHistory();
    if (history.error != 0)
        return std::string("cannot read ") + HISTORY_FILE + ": " +
               openFailure(HISTORY_FILE, history.error);
    if (!history.sound())
        return std::string(HISTORY_FILE) + ":" + std::to_string(history.problems[0].line) + ": " +
               history.problems[0].reason;
    if (!history.found || !history.worldAfter(n, world) || world.empty())
        return "the history holds no world after entry " + std::to_string(n) +
               "; tessaloam log lists those it holds (from " + std::to_string(history.folded) +
               " to " + std::to_string(history.last()) + ")";
    flora = false;
    if (const std::optional<std::int32_t> known = seedAfter(history, n, flora)) {
        seed = *known;
        return "";
    }
    // The seed only chooses the base to paint on: another one changes how many cells the record
    // holds, while a cell whose name finds a node comes out the same.
    std::string text;
    if (!readSeedFile(text) || !parseSeed(text, seed))
        return "world/seed holds no seed to rebuild entry " + std::to_string(n) + " on";
    return "";
}

int putBackWorld(const char* program, const CellNames& world, std::int32_t seed, bool flora,
                 const ModsRead& read, HistoryCommit& commit) {
    EditRecord record;
    record.seed = seed;
    record.flowers = flora;
    commit.record = record;
    return generateHeld(
        program, seed, flora, read,
        [&world, &commit](Map& map) {
            for (int x = 0; x < MAP_SIZE; x++) {
                for (int y = 0; y < MAP_SIZE; y++) {
                    const std::string& name = world[cellIndex(x, y)];
                    Node* node = name.empty() ? nullptr : Node::findNodeByName(name);
                    // A cell of no node, or of a name no mod defines now, keeps the seed's node;
                    // an equal node needs no edit.
                    if (node == nullptr || node == map.getNode(x, y))
                        continue;
                    map.setNode(x, y, node);
                    // Goes into the commit's record, which prepare writes out, and not into the
                    // local one it was copied from.
                    commit.record->cells[{x, y}] = name;
                }
            }
        },
        &commit);
}
