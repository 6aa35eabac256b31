/*
 * Copies each cell's node id into a column-first array for writeMapIds to write.
 */
#include "save.h"

#include "mapwriter.h"

bool save(Map* map, FILE* out) {
    int ids[MAP_SIZE][MAP_SIZE];
    for (int x = 0; x < MAP_SIZE; x++) {
        for (int y = 0; y < MAP_SIZE; y++)
            ids[x][y] = map->getNode(x, y)->id;
    }
    return writeMapIds(out, ids);
}
