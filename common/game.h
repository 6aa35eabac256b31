#ifndef TESSALOAM_GAME_H
#define TESSALOAM_GAME_H

// Loads every mod named in "game/mods", one name per line, in order; a last line without "\n"
// names no mod. Returns false, with errno set, when the list cannot be opened.
bool GameInit();

#endif
