#include "load.h"

#include "names.h"
#include "regularfile.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

std::string mapFailure(bool opened, int error) {
    return opened ? std::string("cannot read world/map: ") + std::strerror(error)
                  : "cannot open world/map: " + openFailure("world/map", error);
}

bool loadMap(Map* map, const MapObserver* observer, bool* opened) {
    FILE* file = openRegular("world/map");
    if (opened != nullptr)
        *opened = file != nullptr;
    if (file == nullptr)
        return false;

    const bool watched =
        observer != nullptr && observer->entry != nullptr && observer->lineEnd != nullptr;
    Node* const unknown = Node::getNodeByName(UNKNOWN_NAME);
    char token[MAP_TOKEN_MAX + 1];
    char shown[MAP_SHOWN_MAX + 1];
    int shownLength = 0;
    int length = 0;
    bool overlong = false;
    int column = 0;
    int row = 0;
    long line = 1;
    long byte = 0;
    long tokenStart = 1;
    long long entries = 0;
    bool lineStarted = false;
    // The stream is this function's alone, so reading it needs no lock.
    int c;
    while ((c = getc_unlocked(file)) != EOF) {
        if (watched) {
            byte++;
            lineStarted = true;
            if (c != ' ' && c != '\n' && c != '\0' && shownLength <= MAP_SHOWN_MAX)
                shown[shownLength++] = static_cast<char>(c);
        }
        if (c == ' ') {
            token[length] = '\0';
            // As getNodeById, with the fallback looked up once rather than for every cell.
            const int id = overlong ? -1 : std::atoi(token);
            Node* node = id >= 0 && id < nextid ? nodelist[id] : unknown;
            map->setNode(column, row, node);
            if (watched) {
                observer->entry(observer->context, {line, tokenStart, column, row, token, length,
                                                    overlong, node, shown, shownLength});
                entries++;
                tokenStart = byte + 1;
                shownLength = 0;
            }
            length = 0;
            overlong = false;
            // Anything past the grid is dropped; stopping the count there keeps it from
            // overflowing on a huge file.
            if (row < MAP_SIZE)
                row++;
        } else if (c == '\n') {
            // The token is kept: what follows the last space of a line starts the next line's
            // first entry, which is how a carriage return before "\n" gets skipped as blank.
            if (watched) {
                token[length] = '\0';
                observer->lineEnd(observer->context, {line, entries, token, length, overlong, true,
                                                      shown, shownLength});
                line++;
                byte = 0;
                tokenStart = length == 0 && !overlong ? 1 : 0;
                entries = 0;
                lineStarted = false;
            }
            row = 0;
            if (column < MAP_SIZE)
                column++;
        } else if (c != '\0') {
            if (length < MAP_TOKEN_MAX)
                token[length++] = static_cast<char>(c);
            else
                overlong = true;
        }
    }
    // A read error, which only a failing disk gives a regular file, fails like the open.
    const bool readFailed = std::ferror(file) != 0;
    const int readError = errno;
    (void)std::fclose(file);
    if (watched && lineStarted && !readFailed) {
        token[length] = '\0';
        observer->lineEnd(observer->context,
                          {line, entries, token, length, overlong, false, shown, shownLength});
    }
    errno = readError;
    return !readFailed;
}
