#include "stroke.h"

#include "commitrecord.h"
#include "editrecord.h"
#include "history.h"
#include "historycommit.h"
#include "lock.h"
#include "map.h"
#include "mapwriter.h"
#include "names.h"
#include "node.h"
#include "regularfile.h"
#include "seed.h"
#include "seedworld.h"
#include "stagedfile.h"
#include "worldfile.h"
#include "worldlinks.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>
#include <set>

namespace {

Outcome failed(const std::string& what, int error) {
    return {Outcome::Kind::notWritten, "cannot " + what + ": " + std::strerror(error)};
}

// The record as world/edits holds it: none when there is no such file, an empty one, or it is
// of another world; false with the reason when it is there but cannot be read or is no record.
bool readRecord(EditRecord& record, bool& found, std::string& reason) {
    const EditRecordRead read = readEditRecord();
    if (!read.sound()) {
        reason = read.refusal() + (read.error != 0 ? "" : "; fix or remove it");
        return false;
    }
    found = read.found;
    record = read.record;
    return true;
}

} // namespace

namespace {

// A cell to set, to a node of the registry.
struct Painted {
    int x;
    int y;
    const Node* node;
};

std::string nameAt(const WorldIds& ids, int x, int y) {
    const CellId& cell = ids.cells[x][y];
    if (cell.holds != CellId::Holds::id)
        return "";
    const Node* node = Node::getNodeById(cell.id);
    return node != nullptr ? node->name : UNKNOWN_NAME;
}

// The world as a writer finds it under the lock: whole, and its history settled.
struct HeldState {
    WorldIds ids;
    std::int32_t seed = 0;
    std::uint64_t print = 0;
};

// The files a change replaces or appends to, by worldgen's rule for each.
const std::vector<std::string> CHANGED_FILES = {"world/map", EDIT_RECORD, HISTORY_FILE};

// The world's seed, taken once the commit of a stopped run is finished; what was asked of the
// world is refused when it is not sound.
std::optional<Outcome> takeSeed(HeldState& state) {
    if (const std::string refusal = linkRefusal(CHANGED_FILES); !refusal.empty())
        return Outcome{Outcome::Kind::refused, refusal};
    // A record that no run can finish is the user's to clear, as its reason says; any other
    // problem is the disk's.
    if (const std::string problem = finishCommit("world", COMMITTED_FILES); !problem.empty())
        return Outcome{problem.compare(0, 14, "cannot finish ") == 0 ? Outcome::Kind::refused
                                                                     : Outcome::Kind::notWritten,
                       problem};
    std::string text;
    if (!readSeedFile(text) || !parseSeed(text, state.seed))
        return Outcome{Outcome::Kind::worldReplaced,
                       "world/seed holds no seed; make a world with worldgen first"};
    return std::nullopt;
}

Outcome replacedBy(std::int32_t seed) {
    return {Outcome::Kind::worldReplaced, "the world was replaced by the world of seed " +
                                              std::to_string(seed) + ", which the page shows now"};
}

std::optional<Outcome> takeMap(HeldState& state) {
    if (!readWorldIds(state.ids))
        return failed("read world/map", errno);
    state.print = fingerprint(state.ids);
    if (const std::string problem = settleHistory(state.print); !problem.empty())
        return Outcome{Outcome::Kind::recordUnreadable, problem};
    return std::nullopt;
}

std::optional<Outcome> takeWorld(HeldState& state) {
    if (std::optional<Outcome> refused = takeSeed(state))
        return refused;
    return takeMap(state);
}

// One change of the world and its entry of the history: what made it and by whose words.
struct Change {
    std::vector<Painted> cells;
    std::string what;
    std::string by;
};

// The entries of the map as the world file gets them: one that holds no id is written as the
// unknown node, which it loads as.
void entriesToWrite(const WorldIds& ids, int written[MAP_SIZE][MAP_SIZE]) {
    const Node* unknown = Node::getNodeByName(UNKNOWN_NAME);
    for (int x = 0; x < MAP_SIZE; x++) {
        for (int y = 0; y < MAP_SIZE; y++) {
            const CellId& cell = ids.cells[x][y];
            written[x][y] = cell.holds == CellId::Holds::id ? cell.id
                            : unknown != nullptr            ? unknown->id
                                                            : 0;
        }
    }
}

// Makes ids what a load of the written entries gives, so that the next change of a group finds
// the world as the next commit would read it; false when they were that already.
bool holdWritten(WorldIds& ids, const int written[MAP_SIZE][MAP_SIZE]) {
    bool changed = false;
    for (int x = 0; x < MAP_SIZE; x++) {
        for (int y = 0; y < MAP_SIZE; y++) {
            CellId& cell = ids.cells[x][y];
            if (cell.holds == CellId::Holds::id && cell.id == written[x][y])
                continue;
            cell = CellId{CellId::Holds::id, written[x][y], written[x][y] >= 0};
            changed = true;
        }
    }
    return changed;
}

// Each cell of a change once, with the node named last for it: what the map gets, so that the
// entry's "to" is what an undo finds there.
std::vector<Painted> lastNamed(const std::vector<Painted>& cells) {
    std::vector<Painted> last;
    std::set<std::pair<int, int>> seen;
    for (auto cell = cells.rbegin(); cell != cells.rend(); ++cell) {
        if (seen.insert({cell->x, cell->y}).second)
            last.push_back(*cell);
    }
    std::reverse(last.begin(), last.end());
    return last;
}

// Makes each change on the held world, in order, each its own entry of the history, and commits
// map, record and those entries together: nullopt once they are on disk (numbers: each change's
// entry), else what went wrong, which is every change's.
std::optional<Outcome> commitChanges(HeldState& state, const std::vector<Change>& changes,
                                     std::vector<long>& numbers, SaveContext& context) {
    WorldIds& ids = state.ids;
    const std::int32_t seed = state.seed;
    EditRecord record;
    bool found;
    std::string reason;
    if (!readRecord(record, found, reason))
        return Outcome{Outcome::Kind::recordUnreadable, reason};
    // The edits of the world before this one are of no use on it: a new record begins.
    if (!found || record.seed != seed) {
        record = EditRecord();
        record.seed = seed;
        record.flowers = isFloraWorld(ids, seed);
    }
    const CellNames disk = namesOf(ids);
    CellNames names = disk;
    std::vector<HistoryEntry> entries;
    std::uint64_t print = state.print;
    int written[MAP_SIZE][MAP_SIZE];
    for (const Change& change : changes) {
        HistoryEntry entry;
        entry.what = change.what;
        entry.by = change.by;
        entry.before = print;
        const std::vector<Painted> painted = lastNamed(change.cells);
        for (const Painted& cell : painted) {
            const std::string& from = names[cellIndex(cell.x, cell.y)];
            if (from != cell.node->name)
                entry.cells.push_back({cell.x, cell.y, from, cell.node->name});
        }
        for (const Painted& cell : painted) {
            ids.cells[cell.x][cell.y] = CellId{CellId::Holds::id, cell.node->id, true};
            record.cells[{cell.x, cell.y}] = cell.node->name;
            names[cellIndex(cell.x, cell.y)] = cell.node->name;
        }
        entriesToWrite(ids, written);
        entry.after = fingerprint(written);
        print = entry.after;
        entries.push_back(std::move(entry));
        if (holdWritten(ids, written))
            names = namesOf(ids);
    }
    // A cell painted back to what the seed's world holds there is no edit any more.
    if (const NamedWorld* world =
            context.seedWorlds.of(seed, record.flowers, context.registryLoad)) {
        for (auto at = record.cells.begin(); at != record.cells.end();) {
            at = world->cells[at->first.first][at->first.second] == at->second
                     ? record.cells.erase(at)
                     : std::next(at);
        }
    }

    WorldFile mapFile(CHANGED_FILES[0]);
    if (mapFile.stream == nullptr || !writeMapIds(mapFile.stream, written) || !mapFile.close())
        return failed("write world/map", errno);
    const std::string recordText = editRecordText(record);
    WorldFile recordFile(CHANGED_FILES[1]);
    if (recordFile.stream == nullptr ||
        std::fwrite(recordText.data(), 1, recordText.size(), recordFile.stream) !=
            recordText.size() ||
        !recordFile.close())
        return failed(std::string("write ") + EDIT_RECORD, errno);
    // Appended once the other files are whole, and cut back when they do not go into place: a
    // kill in between leaves entries whose world is not on disk, which the next writer cuts.
    HistoryWrite history(entries, disk, state.print);
    if (!history.problem.empty())
        return Outcome{Outcome::Kind::notWritten, history.problem};
    std::vector<StagedFile*> files{&mapFile, &recordFile};
    if (history.staged() != nullptr)
        files.push_back(history.staged());
    std::string which;
    bool placed = false;
    // The answer waits for the one sync of world/ after the renames, which is all that they need.
    if (!commitTogether("world", files, which, &placed, DirectorySyncs::onceAfterTheLast)) {
        const int error = errno;
        if (!placed)
            history.cutBack();
        for (const WorldFile* file : {&mapFile, &recordFile, history.staged()}) {
            if (file != nullptr && !file->refusal.empty())
                return Outcome{Outcome::Kind::refused, file->refusal};
        }
        return failed("write " + which, error);
    }
    numbers.clear();
    for (const HistoryEntry& entry : entries)
        numbers.push_back(entry.number);
    // Still under the lock: no other writer's files are taken for these.
    context.committed = Committed{state.print, seed, ids, record.flowers, stampWorld()};
    return std::nullopt;
}

// The world's lock, or why it cannot be had.
std::optional<Outcome> lockRefusal(const DirectoryLock& lock) {
    if (!lock.locked() && errno == ENOENT)
        return Outcome{Outcome::Kind::worldReplaced, WORLD_GONE};
    if (!lock.locked())
        return failed("lock world", errno);
    return std::nullopt;
}

// Whether an entry made the world whole, or went back over one that did: going back over it
// takes the seed back too.
bool remadeWhole(const HistoryRead& history, const HistoryEntry& entry) {
    for (const HistoryEntry* at = &entry;;) {
        const std::string& what = at->what;
        if (what.compare(0, 9, "generate:") == 0 || what.compare(0, 3, "at:") == 0)
            return true;
        if (what.compare(0, 5, "undo:") != 0 && what.compare(0, 5, "redo:") != 0)
            return false;
        const long number = std::stol(what.substr(5));
        const auto earlier =
            std::lower_bound(history.entries.begin(), history.entries.end(), number,
                             [](const HistoryEntry& each, long n) { return each.number < n; });
        if (earlier == history.entries.end() || earlier->number != number)
            return false;
        at = &*earlier;
    }
}

// The cells put back on the world of the seed before entry, as generate --at puts a world back:
// that seed in world/seed, and the cells that differ from its world the record.
Outcome saveWorld(const char* program, const HistoryRead& history, const HeldState& state,
                  const std::vector<Painted>& cells, long entry, const std::string& what,
                  const std::string& by) {
    bool flora = false;
    std::int32_t seed = state.seed;
    if (const std::optional<std::int32_t> before = seedAfter(history, entry - 1, flora))
        seed = *before;
    WorldBefore before{namesOf(state.ids), state.print};
    CellNames world = before.names;
    for (const Painted& cell : cells)
        world[cellIndex(cell.x, cell.y)] = cell.node->name;
    HistoryCommit commit(program, what, by, std::move(before));
    if (putBackWorld(program, world, seed, flora, ModsRead(), commit) != 0)
        return {Outcome::Kind::notWritten,
                "the world before entry " + std::to_string(entry) +
                    " was not written: the server's standard error says why"};
    Outcome saved{Outcome::Kind::saved, ""};
    saved.entry = commit.number();
    return saved;
}

} // namespace

const char* const WORLD_GONE = "world/ was removed while it was served: to go on, run "
                               "`mkdir world && tessaloam generate` in the served directory";

std::vector<Outcome> saveStrokes(const std::vector<const Stroke*>& strokes, SaveContext& context) {
    if (strokes.size() > STROKES_A_COMMIT_MAX) {
        std::vector<Outcome> outcomes;
        for (std::size_t from = 0; from < strokes.size(); from += STROKES_A_COMMIT_MAX) {
            const auto first = strokes.begin() + static_cast<std::ptrdiff_t>(from);
            const std::vector<const Stroke*> some(
                first, first + static_cast<std::ptrdiff_t>(
                                   std::min(STROKES_A_COMMIT_MAX, strokes.size() - from)));
            for (Outcome& outcome : saveStrokes(some, context))
                outcomes.push_back(std::move(outcome));
        }
        return outcomes;
    }
    std::vector<Outcome> outcomes(strokes.size());
    std::vector<std::size_t> taken; // the strokes whose every node a mod defines
    std::vector<std::vector<Painted>> cells(strokes.size());
    for (std::size_t i = 0; i < strokes.size(); i++) {
        for (const StrokeCell& cell : strokes[i]->cells) {
            const Node* node = Node::findNodeByName(cell.name);
            if (node == nullptr) {
                outcomes[i] = {Outcome::Kind::badStroke,
                               "no mod defines a node " + escapedName(cell.name)};
                break;
            }
            cells[i].push_back({cell.x, cell.y, node});
        }
        if (outcomes[i].kind == Outcome::Kind::saved)
            taken.push_back(i);
    }
    const auto refuseTaken = [&outcomes](const std::vector<std::size_t>& which,
                                         const Outcome& refusal) {
        for (const std::size_t i : which)
            outcomes[i] = refusal;
        return outcomes;
    };
    if (taken.empty())
        return outcomes;
    const DirectoryLock lock("world");
    if (const std::optional<Outcome> refused = lockRefusal(lock))
        return refuseTaken(taken, *refused);
    HeldState state;
    if (const std::optional<Outcome> refused = takeSeed(state))
        return refuseTaken(taken, *refused);
    std::vector<std::size_t> made;
    std::vector<Change> changes;
    for (const std::size_t i : taken) {
        if (strokes[i]->seed != state.seed) {
            outcomes[i] = replacedBy(state.seed);
            continue;
        }
        made.push_back(i);
        changes.push_back({std::move(cells[i]), "stroke", strokes[i]->page});
    }
    if (made.empty())
        return outcomes;
    if (const std::optional<Outcome> refused = takeMap(state))
        return refuseTaken(made, *refused);
    std::vector<long> numbers;
    if (const std::optional<Outcome> failure = commitChanges(state, changes, numbers, context))
        return refuseTaken(made, *failure);
    for (std::size_t k = 0; k < made.size(); k++) {
        outcomes[made[k]] = Outcome(Outcome::Kind::saved, "");
        outcomes[made[k]].entry = numbers[k];
    }
    return outcomes;
}

Outcome saveUndo(const char* program, const HistoryRequest& request, bool redo,
                 SaveContext& context) {
    const DirectoryLock lock("world");
    if (const std::optional<Outcome> refused = lockRefusal(lock))
        return *refused;
    HeldState state;
    if (const std::optional<Outcome> refused = takeWorld(state))
        return *refused;
    const HistoryRead history = readHistory();
    if (!history.sound())
        return {Outcome::Kind::recordUnreadable,
                std::string(HISTORY_FILE) + " cannot be read whole; see tessaloam check"};
    // The page's changes as a pair of stacks, replayed from its entries: a stroke is done and
    // clears what was undone, an undo moves its entry to the undone, a redo back.
    std::vector<const HistoryEntry*> done, undone;
    for (const HistoryEntry& entry : history.entries) {
        if (entry.by != request.page)
            continue;
        // A world this page made whole (the find panel's, or one of the history's) is its own
        // change too.
        if (entry.what == "stroke" || entry.what.compare(0, 9, "generate:") == 0 ||
            entry.what.compare(0, 3, "at:") == 0) {
            done.push_back(&entry);
            undone.clear();
        } else if (entry.what.compare(0, 5, "undo:") == 0 && !done.empty()) {
            done.pop_back();
            undone.push_back(&entry);
        } else if (entry.what.compare(0, 5, "redo:") == 0 && !undone.empty()) {
            undone.pop_back();
            done.push_back(&entry);
        }
    }
    std::vector<const HistoryEntry*>& from = redo ? undone : done;
    if (from.empty())
        return {Outcome::Kind::nothingToDo,
                std::string("this page has nothing to ") + (redo ? "redo" : "undo")};
    const HistoryEntry& target = *from.back();
    std::vector<Painted> cells;
    long kept = 0;
    for (const HistoryCell& cell : target.cells) {
        const Node* node = cell.from.empty() ? nullptr : Node::findNodeByName(cell.from);
        if (nameAt(state.ids, cell.x, cell.y) != cell.to || node == nullptr) {
            kept++;
            continue;
        }
        cells.push_back({cell.x, cell.y, node});
    }
    const std::string what = std::string(redo ? "redo:" : "undo:") + std::to_string(target.number);
    Outcome outcome(Outcome::Kind::saved, "");
    if (remadeWhole(history, target)) {
        outcome = saveWorld(program, history, state, cells, target.number, what, request.page);
        if (outcome.kind != Outcome::Kind::saved)
            return outcome;
    } else {
        std::vector<long> numbers;
        if (const std::optional<Outcome> failure =
                commitChanges(state, {{cells, what, request.page}}, numbers, context))
            return *failure;
        outcome.entry = numbers[0];
    }
    const long all = static_cast<long>(target.cells.size());
    const std::string verb = redo ? "redone" : "undone";
    outcome.said = kept == 0
                       ? std::to_string(all) + (all == 1 ? " cell " : " cells ") + verb
                       : std::to_string(all - kept) + " of " + std::to_string(all) + " cells " +
                             verb + "; " + std::to_string(kept) + (kept == 1 ? " was" : " were") +
                             " painted since by another page";
    return outcome;
}
