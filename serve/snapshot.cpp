#include "snapshot.h"

#include "colour.h"
#include "game.h"
#include "names.h"
#include "node.h"
#include "pageworld.h"
#include "seedchanges.h"
#include "world.h"

#include <cerrno>
#include <sys/stat.h>

namespace {

// The mods are loaded anew each time: the registry is emptied first.
void forgetMods() {
    for (int id = 0; id < nextid; id++) {
        delete nodelist[id];
        nodelist[id] = nullptr;
    }
    nextid = 0;
}

// The mods the list names, as a page tells them.
void listMod(void* context, const ModListLine& line) {
    if (line.ended && !line.name.empty() && line.length <= static_cast<long long>(MOD_NAME_MAX))
        static_cast<PageWorld*>(context)->mods.push_back(line.name);
}

std::string fingerprintOf(const WorldSnapshot& snapshot) {
    const PageWorld& world = snapshot.world;
    std::string fingerprint = (world.seed ? std::to_string(*world.seed) : "-") + "\n";
    for (const std::string& mod : world.mods)
        fingerprint += mod + "\n";
    for (const PageNode& node : world.nodes)
        fingerprint += node.name + "\t" + std::to_string(node.colour) + "\n";
    if (snapshot.changes)
        for (const int cell : *snapshot.changes)
            fingerprint += std::to_string(cell) + ",";
    fingerprint += "\n";
    for (int x = 0; x < MAP_SIZE; x++) {
        for (int y = 0; y < MAP_SIZE; y++) {
            const CellId& cell = world.ids.cells[x][y];
            fingerprint += cell.holds == CellId::Holds::id         ? std::to_string(cell.id)
                           : cell.holds == CellId::Holds::overlong ? "long"
                                                                   : "-";
            fingerprint += ' ';
        }
    }
    return fingerprint;
}

void fillColours(WorldSnapshot& snapshot, Map& map) {
    const Node* unknown = Node::getNodeByName(UNKNOWN_NAME);
    for (int x = 0; x < MAP_SIZE; x++) {
        for (int y = 0; y < MAP_SIZE; y++)
            snapshot.colours[x][y] = snapshot.opened ? cellColour(map.getNode(x, y), unknown) : 0;
    }
}

} // namespace

WorldSnapshot loadSnapshot(const char* program) {
    forgetMods();
    WorldSnapshot snapshot;
    Map map;
    ModObserver mods;
    mods.context = &snapshot.world;
    mods.listLine = listMod;
    ModLoading loading;
    loading.observer = &mods;
    snapshot.opened = openWorld(program, &map, loading, &snapshot.world.ids);
    if (!snapshot.opened) {
        struct stat status;
        snapshot.removed = stat("world", &status) != 0 && errno == ENOENT;
        // The page still shows what there is: the mods, if they were read, and no cells.
        snapshot.world = PageWorld();
        map = Map();
    }
    describeLoadedWorld(snapshot.world);
    if (!snapshot.opened)
        // A seed without the world it makes is not shown, nor told as a new world's.
        snapshot.world.seed.reset();
    fillColours(snapshot, map);
    if (snapshot.world.seed)
        snapshot.changes = changedFromSeed(map, snapshot.world.ids, *snapshot.world.seed);
    snapshot.fingerprint = fingerprintOf(snapshot);
    return snapshot;
}

WorldSnapshot committedSnapshot(const WorldSnapshot& shown, const WorldIds& ids,
                                const NamedWorld* seedWorld) {
    WorldSnapshot snapshot = shown;
    snapshot.world.ids = ids;
    // The nodes a load of the map gives: an id no mod defines is the unknown node.
    Map map;
    for (int x = 0; x < MAP_SIZE; x++) {
        for (int y = 0; y < MAP_SIZE; y++) {
            const CellId& cell = ids.cells[x][y];
            if (cell.holds == CellId::Holds::id)
                map.setNode(x, y, Node::getNodeById(cell.id));
        }
    }
    fillColours(snapshot, map);
    snapshot.changes.reset();
    if (seedWorld != nullptr)
        snapshot.changes = changedFrom(*seedWorld, map, ids);
    snapshot.fingerprint = fingerprintOf(snapshot);
    return snapshot;
}
