#ifndef TESSALOAM_WORLDIDS_H
#define TESSALOAM_WORLDIDS_H

#include "map.h"

// What one entry of the world file holds, as the loader reads it for every program: the viewer
// draws the node of its id, and check and the page say what kind of entry gave it.
struct CellId {
    enum class Holds : unsigned char {
        nothing,  // the file does not reach the cell
        id,       // an id, whether or not a mod defines it
        overlong, // an entry longer than any id, which names none
    };
    Holds holds = Holds::nothing;
    // When it holds an id: the number as the C library's atoi reads the entry, so a sign, leading
    // blanks and what follows the digits count as they do for the viewer. Any int can be an id,
    // -1 included.
    int id = 0;
    // The id is written plainly: decimal digits without a leading zero, once the carriage return
    // of a CRLF line end before it is skipped.
    bool plain = false;

    bool defined(int registered) const { return holds == Holds::id && id >= 0 && id < registered; }
};

// The entries of the world file in its grid, [x][y].
struct WorldIds {
    CellId cells[MAP_SIZE][MAP_SIZE];
};

#endif
