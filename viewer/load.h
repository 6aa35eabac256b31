#ifndef TESSALOAM_LOAD_H
#define TESSALOAM_LOAD_H

#include "map.h"

// Fills the map from "world/map": line x holds the ids of column x from the top. Ids that are not
// registered, and tokens too long to be an id, load as the "tessaloam:unknown" node; cells the
// file does not reach stay empty. Returns false, with errno set, when the file cannot be read.
bool loadMap(Map* map);

#endif
