#include "load.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>

// No id of a 1000-node registry needs more than four characters, a carriage return from a
// CRLF file included.
constexpr int TOKEN_MAX = 4;

bool loadMap(Map* map) {
    FILE* file = std::fopen("world/map", "r");
    if (file == nullptr)
        return false;

    Node* const unknown = Node::getNodeByName("tessaloam:unknown");
    char token[TOKEN_MAX + 1];
    int length = 0;
    bool overlong = false;
    int column = 0;
    int row = 0;
    // The stream is this function's alone, so reading it needs no lock.
    int c;
    while ((c = getc_unlocked(file)) != EOF) {
        if (c == ' ') {
            token[length] = '\0';
            map->setNode(column, row, overlong ? unknown : Node::getNodeById(std::atoi(token)));
            length = 0;
            overlong = false;
            // Anything past the grid is dropped; stopping the count there keeps it from
            // overflowing on a huge file.
            if (row < MAP_SIZE)
                row++;
        } else if (c == '\n') {
            // The token is kept: what follows the last space of a line starts the next line's
            // first entry, which is how a carriage return before "\n" gets skipped as blank.
            row = 0;
            if (column < MAP_SIZE)
                column++;
        } else if (c != '\0') {
            if (length < TOKEN_MAX)
                token[length++] = static_cast<char>(c);
            else
                overlong = true;
        }
    }
    // A directory opens but cannot be read; report it like a file that cannot be opened.
    const bool readFailed = std::ferror(file) != 0;
    const int readError = errno;
    (void)std::fclose(file);
    errno = readError;
    return !readFailed;
}
