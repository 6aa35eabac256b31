#ifndef TESSALOAM_SAVE_H
#define TESSALOAM_SAVE_H

#include "map.h"

#include <cstdio>

// Writes the map as the world map file: line x holds the ids of rows 0 to 49 of column x, each
// followed by one space. Every cell must hold a node. Returns false, with errno set, when a
// write fails.
bool save(Map* map, FILE* out);

#endif
