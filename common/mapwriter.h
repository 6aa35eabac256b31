#ifndef TESSALOAM_MAPWRITER_H
#define TESSALOAM_MAPWRITER_H

#include "map.h"

#include <cstdio>

// Writes ids as the world map file holds them, the format that loadMap reads: line x holds the
// ids of rows 0 to 49 of column x, each followed by one space. Returns false, with errno set,
// when a write fails.
bool writeMapIds(std::FILE* out, const int (&ids)[MAP_SIZE][MAP_SIZE]);

#endif
