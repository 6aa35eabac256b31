#ifndef TESSALOAM_WORLD_H
#define TESSALOAM_WORLD_H

#include "load.h"
#include "map.h"
#include "mods.h"
#include "worldids.h"

// The mods, and then the world, loaded as the viewer loads them, for the commands that show
// what the viewer would. On failure the reason is on standard error after the program's name,
// worded as the viewer's.
// The loading follows the mod loaders; ids, when given, is filled with what each cell's entry
// holds.
bool openWorld(const char* program, Map* map, const ModLoading& loading = ModLoading(),
               WorldIds* ids = nullptr);

#endif
