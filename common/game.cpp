#include "game.h"

#include "messages.h"
#include "mods.h"
#include "node.h"
#include "regularfile.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

void sayModListFailure(const char* program, bool opened, int error) {
    // The file is there, so the pointer at tessaloam new would mislead.
    if (opened) {
        (void)cannot(program, "read", "game/mods", std::strerror(error));
        return;
    }
    (void)cannot(program, "open", "game/mods", openFailure("game/mods", error));
    // Only a list that is not there at all says the directory is not a working directory: one
    // that cannot be opened for another reason, such as its permissions or a broken link, is
    // there to be mended, and new would refuse to replace it.
    if (nothingAt("game/mods", error))
        (void)fail(program,
                   "to make a working directory with the default mods, run: tessaloam new DIR");
}

bool loadMods(const char* program, const ModLoading& loading) {
    ModsRead read;
    ModLoading named = loading;
    named.program = program;
    if (named.read == nullptr)
        named.read = &read;
    if (GameInit(named))
        return true;
    const int error = errno;
    sayModListFailure(program, named.read->listOpened, error);
    errno = error;
    return false;
}

bool readModList(std::FILE* list, bool (*line)(void* context, const ModListLine& line),
                 void* context) {
    ModListLine seen;
    seen.line = 1;
    // Names are taken whole, spaces and carriage returns included.
    std::string& name = seen.name;
    long long length = 0;
    bool started = false;
    // The stream is the caller's alone, so reading it needs no lock.
    int c;
    while ((c = getc_unlocked(list)) != EOF) {
        if (c == '\n') {
            seen.length = length;
            if (!line(context, seen))
                return std::ferror(list) == 0;
            seen.line++;
            seen.zeroBytes = false;
            name.clear();
            length = 0;
            started = false;
        } else if (c != '\0') {
            if (length <= static_cast<long long>(MOD_NAME_MAX))
                name += static_cast<char>(c);
            length++;
            started = true;
        } else {
            seen.zeroBytes = true;
            started = true;
        }
    }
    // A read error, which only a failing disk gives a regular file, fails like the open.
    if (std::ferror(list) != 0)
        return false;
    if (started) {
        seen.length = length;
        seen.ended = false;
        (void)line(context, seen);
    }
    return true;
}

bool GameInit(const ModLoading& loading) {
    if (loading.read != nullptr)
        *loading.read = ModsRead();
    FILE* list = openRegular("game/mods");
    if (list == nullptr)
        return false;
    if (loading.read != nullptr)
        loading.read->listOpened = true;
    ModLoading each = loading;
    const bool read = readModList(
        list,
        [](void* context, const ModListLine& line) {
            const ModLoading& loading = *static_cast<const ModLoading*>(context);
            const ModObserver* observer = loading.observer;
            if (observer != nullptr && observer->listLine != nullptr)
                observer->listLine(observer->context, line);
            if (line.ended && line.length <= static_cast<long long>(MOD_NAME_MAX))
                parseFile(line.name.c_str(), loading);
            // The rest of the list can add nothing to a full registry.
            return nextid < NODELIST_SIZE;
        },
        &each);
    const int readError = errno;
    (void)std::fclose(list);
    errno = readError;
    return read;
}
