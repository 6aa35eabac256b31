/*
 * Tells whether a world's map could have come from a given seed, whatever ids its nodes were
 * given. The ids are taken as loadMap reads them, the seed's world is generated anew, and the two
 * are compared cell by cell for a one-to-one pairing of ids.
 */
#include "seedworld.h"

#include "load.h"
#include "mapgen.h"

#include <cstdlib>
#include <map>

bool readWorldIds(WorldIds& ids) {
    MapObserver observer;
    observer.context = &ids;
    observer.entry = [](void* context, const MapEntry& entry) {
        if (entry.x >= MAP_SIZE || entry.y >= MAP_SIZE)
            return;
        WorldIds& read = *static_cast<WorldIds*>(context);
        // As loadMap converts it, a carriage return that begins the entry skipped.
        read.named[entry.x][entry.y] = !entry.overlong;
        // An overlong entry stays unnamed, which makes renamingTo give up on the world.
        read.id[entry.x][entry.y] = entry.overlong ? 0 : std::atoi(entry.token);
    };
    observer.lineEnd = [](void*, const MapLineEnd&) {};
    Map map;
    return loadMap(&map, &observer);
}

void makeSeedWorld(Map& map, std::int32_t seed, bool flora) {
    std::srand(static_cast<unsigned>(seed));
    Mapgen mapgen(&map);
    if (flora)
        mapgen.flora();
}

std::optional<Renaming> renamingTo(const Map& world, const WorldIds& ids) {
    std::map<int, int> toWorld;
    std::map<int, int> toFile;
    // Most cells pair the same two ids as the cell above them.
    int lastFile = 0;
    int lastWorld = -1;
    for (int x = 0; x < MAP_SIZE; x++) {
        for (int y = 0; y < MAP_SIZE; y++) {
            if (!ids.named[x][y])
                return std::nullopt;
            const int file = ids.id[x][y];
            const int now = world.nodes[x][y]->id;
            if (file == lastFile && now == lastWorld)
                continue;
            // emplace keeps a pair already there, so a conflict shows in either direction: after 3
            // with 5, both 3 with 6 and 4 with 5 fail.
            if (toWorld.emplace(file, now).first->second != now ||
                toFile.emplace(now, file).first->second != file)
                return std::nullopt;
            lastFile = file;
            lastWorld = now;
        }
    }
    Renaming renamed;
    // Only ids that differ are listed, in rising order of the file's id; an empty list means that
    // all agree, unlike nullopt.
    for (const auto& [file, now] : toWorld) {
        if (file != now)
            renamed.emplace_back(file, now);
    }
    return renamed;
}

bool isFloraWorld(const WorldIds& ids, std::int32_t seed) {
    if (Mapgen::missingNode(true) != nullptr)
        return false;
    Map world;
    makeSeedWorld(world, seed, true);
    return renamingTo(world, ids).has_value();
}
