#ifndef TESSALOAM_GAME_H
#define TESSALOAM_GAME_H

#include <functional>
#include <string>

// A mod name longer than this makes "mods/" + name longer than any path the system can open,
// so such a line names no loadable mod and is not kept beyond this.
constexpr std::size_t MOD_NAME_MAX = 4096 - sizeof "mods/";

// Loads every mod named in "game/mods", one name per line, in order; a last line without "\n"
// names no mod. Returns false, with errno set, when the list cannot be opened, is not a regular
// file (see openRegular), or a read of it fails.
bool GameInit();

// Called by parseFile when a read of a mod's file fails: the nodes of the lines before stay, so
// that the ids of every later mod are what they would be, and standard error says
// "PROGRAM: cannot read mods/MOD: REASON".
void modCutShort(const char* mod, int error);
// How many mod files a read error cut short in the last GameInit.
int modsReadFailed();

// Whether the checker follows the loader (modListWatch or modWatch set). Unwatched, the loader
// stops reading once the registry is full, since nothing more would be kept.
bool loaderWatched();

// GameInit for a program that cannot go on without the mods: when the list cannot be opened,
// says so on standard error as "PROGRAM: cannot open game/mods: REASON", with a second line
// that points at tessaloam new, since a newcomer most likely runs in the wrong directory; when
// a read of it fails, "PROGRAM: cannot read game/mods: REASON".
bool loadMods(const char* program);

// One line of the mod list as GameInit read it, zero bytes left out.
struct ModListLine {
    long line = 0;          // from 1
    std::string name;       // cut at MOD_NAME_MAX + 1 bytes
    long long length = 0;   // of the whole name
    bool ended = true;      // false: the last line lacks "\n" and loads no mod
    bool zeroBytes = false; // the line held zero bytes, which are skipped
};

// Lets the checker follow GameInit: called for each line before its mod is loaded. Unset in the
// programs.
extern std::function<void(const ModListLine& line)> modListWatch;

#endif
