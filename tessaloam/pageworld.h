#ifndef TESSALOAM_PAGEWORLD_H
#define TESSALOAM_PAGEWORLD_H

#include "map.h"
#include "page.h"

// What a format that describes the world tells beyond its pixels, gathered while the mods and
// the world load as the viewer loads them: the mods the list names, what each cell's entry
// holds, the registry and the seed. False, with the reason on standard error, when the mods or
// the world cannot be read.
bool openDescribedWorld(Map* map, PageWorld* world);

#endif
