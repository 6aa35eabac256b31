/*
 * Loads the ids on disk, generates worlds from a seed, and tests whether the two match under a
 * one-to-one change of ids, painted cells left out. isFloraWorld joins these, generating the
 * seed's world with flora for renamingTo to compare.
 */
#include "seedworld.h"

#include "load.h"
#include "mapgen.h"

#include <cstdlib>
#include <map>

bool readWorldIds(WorldIds& ids) {
    Map map;
    return loadMap(&map, nullptr, nullptr, &ids);
}

void makeSeedWorld(Map& map, std::int32_t seed, bool flora) {
    // Seeded before Mapgen runs, so that what it draws from rand() repeats. A negative seed wraps:
    // -1 becomes 4294967295.
    std::srand(static_cast<unsigned>(seed));
    Mapgen mapgen(&map);
    if (flora)
        mapgen.flora();
}

std::optional<Renaming> renamingTo(const Map& world, const WorldIds& ids,
                                   const PaintedCells* painted) {
    std::map<int, int> toWorld;
    std::map<int, int> toFile;
    // Most cells pair the same two ids as the cell above them.
    int lastFile = 0;
    int lastWorld = -1;
    for (int x = 0; x < MAP_SIZE; x++) {
        for (int y = 0; y < MAP_SIZE; y++) {
            if (painted != nullptr && painted->count({x, y}) != 0)
                continue;
            const CellId& cell = ids.cells[x][y];
            if (cell.holds != CellId::Holds::id)
                return std::nullopt;
            const int file = cell.id;
            const int now = world.nodes[x][y]->id;
            if (file == lastFile && now == lastWorld)
                continue;
            // emplace keeps an earlier pair, so a conflict shows: after file 3 with world 7, the
            // pair 3 and 8 fails the first test, 4 and 7 the second.
            if (toWorld.emplace(file, now).first->second != now ||
                toFile.emplace(now, file).first->second != file)
                return std::nullopt;
            lastFile = file;
            lastWorld = now;
        }
    }
    Renaming renamed;
    for (const auto& [file, now] : toWorld) {
        if (file != now)
            renamed.emplace_back(file, now);
    }
    // Empty when the ids already agree, which is still a match, unlike nullopt.
    return renamed;
}

bool isFloraWorld(const WorldIds& ids, std::int32_t seed, const PaintedCells* painted) {
    if (Mapgen::missingNode(true) != nullptr)
        return false;
    Map world;
    makeSeedWorld(world, seed, true);
    return renamingTo(world, ids, painted).has_value();
}
