#ifndef TESSALOAM_GAME_H
#define TESSALOAM_GAME_H

#include "mods.h"

#include <string>

// A mod name longer than this makes "mods/" + name longer than any path the system can open,
// so such a line names no loadable mod and is not kept beyond this.
constexpr std::size_t MOD_NAME_MAX = 4096 - sizeof "mods/";

// Loads every mod named in "game/mods", one name per line, in order; a last line without "\n"
// names no mod. Returns false, with errno set, when the list cannot be opened, is not a regular
// file (see openRegular), or a read of it fails. Each mod is loaded by parseFile with the same
// loading, whose observer also sees each line of the list.
bool GameInit(const ModLoading& loading = ModLoading());

// GameInit for a program that cannot go on without the mods: when the list cannot be opened,
// says so on standard error as "PROGRAM: cannot open game/mods: REASON", and where nothing is
// there by that name, with a second line that points at tessaloam new, since a newcomer most
// likely runs in the wrong directory; when a read of it fails, "PROGRAM: cannot read game/mods:
// REASON". A mod file that is there but cannot be opened, or that a read error cut short, is
// named once as "PROGRAM: cannot read mods/MOD: REASON", and the mods after it load.
bool loadMods(const char* program, const ModLoading& loading = ModLoading());

// What loadMods says when GameInit failed with error: the list could not be opened, or, opened,
// not be read.
void sayModListFailure(const char* program, bool opened, int error);

// One line of the mod list as GameInit read it, zero bytes left out.
struct ModListLine {
    long line = 0;          // from 1
    std::string name;       // cut at MOD_NAME_MAX + 1 bytes
    long long length = 0;   // of the whole name
    bool ended = true;      // false: the last line lacks "\n" and loads no mod
    bool zeroBytes = false; // the line held zero bytes, which are skipped
};

// The format of the mod list, which every program reads through this alone: calls line for each
// line that "\n" ends, in order, until it returns false; then, when the list was read to its
// end, for a last line without "\n" (ended false). False, with errno set, when a read fails.
bool readModList(std::FILE* list, bool (*line)(void* context, const ModListLine& line),
                 void* context);

#endif
