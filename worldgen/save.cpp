/*
 * Writes the map column by column, x outermost; even on success, buffered output awaits the
 * caller's close.
 */
#include "save.h"

bool save(Map* map, FILE* out) {
    for (int x = 0; x < MAP_SIZE; x++) {
        for (int y = 0; y < MAP_SIZE; y++) {
            if (std::fprintf(out, "%d ", map->getNode(x, y)->id) < 0)
                return false;
        }
        if (std::fputc('\n', out) == EOF)
            return false;
    }
    return true;
}
