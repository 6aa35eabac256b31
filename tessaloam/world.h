#ifndef TESSALOAM_WORLD_H
#define TESSALOAM_WORLD_H

#include "map.h"

// The mods, and then the world, loaded as the viewer loads them, for the commands that show
// what the viewer would. On failure the reason is on standard error, worded as the viewer's.
bool openWorld(Map* map);

#endif
