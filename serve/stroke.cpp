#include "stroke.h"

#include "commitrecord.h"
#include "editrecord.h"
#include "lock.h"
#include "map.h"
#include "mapgen.h"
#include "mapwriter.h"
#include "names.h"
#include "node.h"
#include "regularfile.h"
#include "seed.h"
#include "seedworld.h"
#include "worldfile.h"
#include "worldlinks.h"

#include <cerrno>
#include <cstring>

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

const char* const WORLD_GONE = "world/ was removed while it was served: to go on, run "
                               "`mkdir world && tessaloam generate` in the served directory";

Outcome saveStroke(const Stroke& stroke) {
    std::vector<const Node*> nodes;
    for (const StrokeCell& cell : stroke.cells) {
        const Node* node = Node::findNodeByName(cell.name);
        if (node == nullptr)
            return {Outcome::Kind::badStroke, "no mod defines a node " + escapedName(cell.name)};
        nodes.push_back(node);
    }

    const DirectoryLock lock("world");
    if (!lock.locked() && errno == ENOENT)
        return {Outcome::Kind::worldReplaced, WORLD_GONE};
    if (!lock.locked())
        return failed("lock world", errno);
    // The files a stroke replaces, by worldgen's rule for each.
    const std::vector<std::string> written = {"world/map", EDIT_RECORD};
    if (const std::string refusal = linkRefusal(written); !refusal.empty())
        return {Outcome::Kind::refused, refusal};
    // A record that no run can finish is the user's to clear, as its reason says; any other
    // problem is the disk's.
    if (const std::string problem = finishCommit("world", COMMITTED_FILES); !problem.empty())
        return {problem.compare(0, 14, "cannot finish ") == 0 ? Outcome::Kind::refused
                                                              : Outcome::Kind::notWritten,
                problem};
    std::string text;
    std::int32_t seed;
    if (!readSeedFile(text) || !parseSeed(text, seed))
        return {Outcome::Kind::worldReplaced,
                "world/seed holds no seed; make a world with worldgen first"};
    if (seed != stroke.seed)
        return {Outcome::Kind::worldReplaced, "the world was replaced by the world of seed " +
                                                  std::to_string(seed) +
                                                  ", which the page shows now"};
    WorldIds ids;
    if (!readWorldIds(ids))
        return failed("read world/map", errno);

    EditRecord record;
    bool found;
    std::string reason;
    if (!readRecord(record, found, reason))
        return {Outcome::Kind::recordUnreadable, reason};
    // The edits of the world before this one are of no use on it: a new record begins.
    if (!found || record.seed != seed) {
        record = EditRecord();
        record.seed = seed;
        record.flowers = isFloraWorld(ids, seed);
    }
    for (std::size_t i = 0; i < stroke.cells.size(); i++) {
        const StrokeCell& cell = stroke.cells[i];
        ids.cells[cell.x][cell.y] = CellId{CellId::Holds::id, nodes[i]->id, true};
        record.cells[{cell.x, cell.y}] = cell.name;
    }
    // A cell painted back to what the seed's world holds there is no edit any more.
    if (Mapgen::missingNode(record.flowers) == nullptr) {
        Map world;
        makeSeedWorld(world, seed, record.flowers);
        for (auto at = record.cells.begin(); at != record.cells.end();) {
            const Node* node = world.getNode(at->first.first, at->first.second);
            at = node != nullptr && node->name == at->second ? record.cells.erase(at)
                                                             : std::next(at);
        }
    }

    // An entry that holds no id is written as the unknown node, which it loads as.
    const Node* unknown = Node::getNodeByName(UNKNOWN_NAME);
    int entries[MAP_SIZE][MAP_SIZE];
    for (int x = 0; x < MAP_SIZE; x++) {
        for (int y = 0; y < MAP_SIZE; y++) {
            const CellId& cell = ids.cells[x][y];
            entries[x][y] = cell.holds == CellId::Holds::id ? cell.id
                            : unknown != nullptr            ? unknown->id
                                                            : 0;
        }
    }
    WorldFile mapFile(written[0]);
    if (mapFile.stream == nullptr || !writeMapIds(mapFile.stream, entries) || !mapFile.close())
        return failed("write world/map", errno);
    const std::string recordText = editRecordText(record);
    WorldFile recordFile(written[1]);
    if (recordFile.stream == nullptr ||
        std::fwrite(recordText.data(), 1, recordText.size(), recordFile.stream) !=
            recordText.size() ||
        !recordFile.close())
        return failed(std::string("write ") + EDIT_RECORD, errno);
    std::string which;
    if (!commitTogether("world", {&mapFile, &recordFile}, which)) {
        const int error = errno;
        for (const WorldFile* file : {&mapFile, &recordFile}) {
            if (!file->refusal.empty())
                return {Outcome::Kind::refused, file->refusal};
        }
        return failed("write " + which, error);
    }
    return {Outcome::Kind::saved, ""};
}
