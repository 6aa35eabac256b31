/*
 * Finds the cells in which a map differs by node name from the world of its seed. One function
 * picks or makes the seed's world itself, the other is given it, and both turn the comparison into
 * flat cell indexes.
 */
#include "seedchanges.h"

#include "editrecord.h"
#include "mapgen.h"
#include "seedworld.h"
#include "worlddiff.h"

namespace {

std::vector<int> cellsOf(const WorldDiff& diff) {
    std::vector<int> cells;
    cells.reserve(diff.cells.size());
    for (const CellChange& change : diff.cells)
        cells.push_back(change.x * MAP_SIZE + change.y);
    return cells;
}

NamedWorld seedWorld(std::int32_t seed, bool flora) {
    Map map;
    makeSeedWorld(map, seed, flora);
    return namedWorld(map);
}

} // namespace

std::optional<std::vector<int>> changedFromSeed(Map& map, const WorldIds& ids, std::int32_t seed) {
    const NamedWorld world = namedWorld(map, &ids);
    const EditRecordRead read = readEditRecord();
    const bool recorded = read.sound() && read.found && read.record.seed == seed;
    const bool floraPossible = Mapgen::missingNode(true) == nullptr;
    // One comparison is enough here. Without a matching record flora is false, since flowers
    // cannot be made.
    if (recorded || !floraPossible) {
        const bool flora = recorded && read.record.flowers;
        if (Mapgen::missingNode(flora) != nullptr)
            return std::nullopt;
        return cellsOf(compareWorlds(seedWorld(seed, flora), world));
    }
    const WorldDiff withFlowers = compareWorlds(seedWorld(seed, true), world);
    const WorldDiff bare = compareWorlds(seedWorld(seed, false), world);
    // On a tie the world without flowers is taken.
    return cellsOf(withFlowers.cells.size() < bare.cells.size() ? withFlowers : bare);
}

std::vector<int> changedFrom(const NamedWorld& seedWorld, Map& map, const WorldIds& ids) {
    return cellsOf(compareWorlds(seedWorld, namedWorld(map, &ids)));
}
