#ifndef TESSALOAM_SEEDWORLD_H
#define TESSALOAM_SEEDWORLD_H

// The world of a seed as worldgen makes it under the current mods, and whether the ids of a
// world file are that world, as they stand or under other ids.
#include "editrecord.h"
#include "map.h"
#include "worldids.h"

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

// Reads the ids of "world/map"; false, with errno set, when it cannot be read.
bool readWorldIds(WorldIds& ids);

// Makes the world of seed in map, as worldgen does, with the flora pass when asked. Every node it
// writes must resolve (Mapgen::missingNode).
void makeSeedWorld(Map& map, std::int32_t seed, bool flora);

// The ids a renaming changes, each as (id in the file, id now), in the order of the file's ids.
using Renaming = std::vector<std::pair<int, int>>;

// The renaming under which the file's ids are the world: each id of the file stands for one id
// of the world and no other id of the file for the same, in every cell. Empty when the ids are
// the world's as they stand; nullopt when no renaming makes them so. The cells of painted, when
// given, are left out: they hold what was painted there, not the seed's.
std::optional<Renaming> renamingTo(const Map& world, const WorldIds& ids,
                                   const PaintedCells* painted = nullptr);

// Whether the ids are the world of seed with flowers, under the current ids or others, but for
// the cells painted.
bool isFloraWorld(const WorldIds& ids, std::int32_t seed, const PaintedCells* painted = nullptr);

#endif
