#ifndef TESSALOAM_SERVE_SEEDCHANGES_H
#define TESSALOAM_SERVE_SEEDCHANGES_H

#include "map.h"
#include "worlddiff.h"
#include "worldids.h"

#include <cstdint>
#include <optional>
#include <vector>

// The cells, each as x * MAP_SIZE + y in the order of the world file, whose node differs by full
// name from the seed's world under the mods loaded now, as `tessaloam diff` with no operand
// compares them: with flowers as the edit record of that seed says, and without such a record
// whichever of the two is closer. nullopt when the mods cannot make the seed's world.
std::optional<std::vector<int>> changedFromSeed(Map& map, const WorldIds& ids, std::int32_t seed);
// The same against the seed's world already made.
std::vector<int> changedFrom(const NamedWorld& seedWorld, Map& map, const WorldIds& ids);

#endif
