#ifndef TESSALOAM_PAGEWORLD_H
#define TESSALOAM_PAGEWORLD_H

#include "page.h"

// What a page tells of the world beyond its cells, once the mods and the world are loaded: the
// registry in id order, the unknown node, and the seed that world/seed holds, if any.
void describeLoadedWorld(PageWorld& world);

#endif
