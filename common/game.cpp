#include "game.h"

#include "messages.h"
#include "mods.h"
#include "node.h"
#include "regularfile.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

bool loadMods(const char* program, const ModLoading& loading) {
    ModsRead read;
    ModLoading named = loading;
    named.program = program;
    if (named.read == nullptr)
        named.read = &read;
    if (GameInit(named))
        return true;
    // The file is there, so the pointer at tessaloam new would mislead.
    if (named.read->listOpened) {
        (void)cannot(program, "read", "game/mods", std::strerror(errno));
        return false;
    }
    const int error = errno;
    (void)cannot(program, "open", "game/mods", openFailure("game/mods", error));
    // Only a list that is not there at all says the directory is not a working directory: one
    // that cannot be opened for another reason, such as its permissions or a broken link, is
    // there to be mended, and new would refuse to replace it.
    if (nothingAt("game/mods", error))
        (void)fail(program,
                   "to make a working directory with the default mods, run: tessaloam new DIR");
    return false;
}

bool GameInit(const ModLoading& loading) {
    if (loading.read != nullptr)
        *loading.read = ModsRead();
    FILE* list = openRegular("game/mods");
    if (list == nullptr)
        return false;
    if (loading.read != nullptr)
        loading.read->listOpened = true;
    const ModObserver* observer = loading.observer;
    const bool watched = observer != nullptr && observer->listLine != nullptr;
    // The rest of the list can add nothing to a full registry.
    const bool bounded = !loading.readPastFullRegistry;
    ModListLine seen;
    seen.line = 1;
    // Names are taken whole, spaces and carriage returns included.
    std::string& line = seen.name;
    long long length = 0;
    bool started = false;
    // The stream is this function's alone, so reading it needs no lock.
    int c;
    while ((c = getc_unlocked(list)) != EOF) {
        if (c == '\n') {
            if (watched) {
                seen.length = length;
                observer->listLine(observer->context, seen);
                seen.line++;
                seen.zeroBytes = false;
            }
            if (length <= static_cast<long long>(MOD_NAME_MAX))
                parseFile(line.c_str(), loading);
            line.clear();
            length = 0;
            started = false;
            if (bounded && nextid >= NODELIST_SIZE)
                break;
        } else if (c != '\0') {
            if (length <= static_cast<long long>(MOD_NAME_MAX))
                line += static_cast<char>(c);
            length++;
            started = true;
        } else {
            seen.zeroBytes = true;
            started = true;
        }
    }
    // A read error, which only a failing disk gives a regular file, fails like the open.
    const bool readFailed = std::ferror(list) != 0;
    const int readError = errno;
    (void)std::fclose(list);
    if (watched && started && !readFailed) {
        seen.length = length;
        seen.ended = false;
        observer->listLine(observer->context, seen);
    }
    errno = readError;
    return !readFailed;
}
