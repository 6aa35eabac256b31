/*
 * Prints a grid of ids as decimal text, stopping at the first failed write.
 */
#include "mapwriter.h"

bool writeMapIds(std::FILE* out, const int (&ids)[MAP_SIZE][MAP_SIZE]) {
    for (int x = 0; x < MAP_SIZE; x++) {
        for (int y = 0; y < MAP_SIZE; y++) {
            if (std::fprintf(out, "%d ", ids[x][y]) < 0)
                return false;
        }
        if (std::fputc('\n', out) == EOF)
            return false;
    }
    // Buffered text can still fail to be written when the caller closes out.
    return true;
}
