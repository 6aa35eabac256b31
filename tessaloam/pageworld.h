#ifndef TESSALOAM_PAGEWORLD_H
#define TESSALOAM_PAGEWORLD_H

#include "map.h"
#include "page.h"

#include <cstdint>
#include <string>

// What the page shows beyond the picture, gathered while the mods and the world load as the
// viewer loads them: the mods the list names, the id each cell holds, the registry and the seed.
// False, with the reason on standard error, when the mods or the world cannot be read.
bool openWorldForPage(Map* map, PageWorld* world);

// The picture that the page carries, made in memory into world.png; false, with the reason set,
// when it cannot be.
bool drawForPage(const std::uint32_t (&colours)[MAP_SIZE][MAP_SIZE], int scale, PageWorld& world,
                 std::string& reason);

#endif
