#include "game.h"

#include "mods.h"
#include "node.h"
#include "regularfile.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

std::function<void(const ModListLine& line)> modListWatch;

// What the last GameInit met: the list opened but failed to read, and how many mod files a read
// error cut short. The program whose messages name those files, while loadMods runs.
static bool listReadFailed = false;
static int modsCutShort = 0;
static const char* loadingProgram = nullptr;

bool loaderWatched() {
    return modListWatch || modWatch.definitions || modWatch.definitionLine;
}

bool loadMods(const char* program) {
    loadingProgram = program;
    const bool loaded = GameInit();
    loadingProgram = nullptr;
    if (loaded)
        return true;
    // The file is there, so the pointer at tessaloam new would mislead.
    if (listReadFailed) {
        (void)std::fprintf(stderr, "%s: cannot read game/mods: %s\n", program,
                           std::strerror(errno));
        return false;
    }
    (void)std::fprintf(stderr, "%s: cannot open game/mods: %s\n", program,
                       openFailure("game/mods", errno).c_str());
    (void)std::fprintf(stderr,
                       "%s: to make a working directory with the default mods, run: tessaloam "
                       "new DIR\n",
                       program);
    return false;
}

void modCutShort(const char* mod, int error) {
    modsCutShort++;
    (void)std::fprintf(stderr, "%s: cannot read mods/%s: %s\n",
                       loadingProgram != nullptr ? loadingProgram : program_invocation_short_name,
                       mod, std::strerror(error));
}

int modsReadFailed() {
    return modsCutShort;
}

bool GameInit() {
    listReadFailed = false;
    modsCutShort = 0;
    FILE* list = openRegular("game/mods");
    if (list == nullptr)
        return false;
    const bool watched = static_cast<bool>(modListWatch);
    // Unwatched, the rest of the list can add nothing to a full registry.
    const bool bounded = !loaderWatched();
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
                modListWatch(seen);
                seen.line++;
                seen.zeroBytes = false;
            }
            if (length <= static_cast<long long>(MOD_NAME_MAX))
                parseFile(line.c_str());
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
        modListWatch(seen);
    }
    listReadFailed = readFailed;
    errno = readError;
    return !readFailed;
}
