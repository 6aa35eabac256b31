#include "game.h"

#include "mods.h"

#include <cerrno>
#include <cstdio>
#include <string>

bool GameInit() {
    FILE* list = std::fopen("game/mods", "r");
    if (list == nullptr)
        return false;
    // Names are taken whole, spaces and carriage returns included.
    std::string line;
    // The stream is this function's alone, so reading it needs no lock.
    int c;
    while ((c = getc_unlocked(list)) != EOF) {
        if (c == '\n') {
            parseFile(line.c_str());
            line.clear();
        } else if (c != '\0') {
            line += static_cast<char>(c);
        }
    }
    // A directory opens but cannot be read; treat it like a list that cannot be opened.
    const bool readFailed = std::ferror(list) != 0;
    const int readError = errno;
    (void)std::fclose(list);
    errno = readError;
    return !readFailed;
}
