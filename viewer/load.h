#ifndef TESSALOAM_LOAD_H
#define TESSALOAM_LOAD_H

#include "map.h"
#include "worldids.h"

#include <string>

// No id of a 1000-node registry needs more than four characters, a carriage return from a
// CRLF file included.
constexpr int MAP_TOKEN_MAX = 4;
// How much of an entry an observer is shown, so that a message can quote a long one.
constexpr int MAP_SHOWN_MAX = 32;

// One space-ended entry of the world file as loadMap read it, within the first 50 of one of the
// first 50 lines: past those nothing is stored, so the entries are only counted.
struct MapEntry {
    long line;         // of the space that ended it, from 1
    long column;       // of the entry's first byte on that line, from 1; 0 when it began on the
                       // line before
    int x, y;          // the cell it was stored in
    const char* token; // its first MAP_TOKEN_MAX characters, zero bytes left out
    int length;
    bool overlong; // longer than MAP_TOKEN_MAX, so it loads as unknown
    // It began with the carriage return that ended the line before, as a CRLF file's line
    // ends do, which the number conversion skips as a blank.
    bool afterCr;
    CellId value;     // what it holds, as readEntry says
    const Node* node; // what was stored
    // Its first MAP_SHOWN_MAX + 1 characters, zero bytes left out, so that an observer sees
    // whether there are more than it quotes.
    const char* shown;
    int shownLength;
};

// The end of a line ("\n"), or of the file after a last line without one.
struct MapLineEnd {
    long line;
    long long entries; // space-ended entries on the line, those past the grid included
    // What follows the last space: it begins the next line's first entry, or is dropped at the
    // end of the file.
    const char* rest;
    int restLength;
    bool restOverlong;
    bool ended;            // false at the end of a file whose last line lacks "\n"
    const char* restShown; // as MapEntry::shown
    int restShownLength;
};

// Lets a caller follow loadMap: each callback is given context, and one left null is not
// called. The viewer passes none.
struct MapObserver {
    void* context = nullptr;
    void (*entry)(void* context, const MapEntry& entry) = nullptr;
    void (*lineEnd)(void* context, const MapLineEnd& end) = nullptr;
};

// What an entry holds: its first MAP_TOKEN_MAX bytes, zero bytes left out, whether there were
// more, and whether it began with the carriage return of a CRLF line end. Every reader of the
// world file takes an entry so.
CellId readEntry(const char* token, int length, bool overlong, bool afterCr);

// Fills the map from "world/map": line x holds the ids of column x from the top. Ids that are not
// registered, and tokens too long to be an id, load as the "tessaloam:unknown" node; cells the
// file does not reach stay empty. Returns false, with errno set, when the file cannot be opened,
// is not a regular file (see openRegular), or a read of it fails; opened, when given, tells
// which. The observer, when given, follows it entry by entry; ids, when given, is filled with
// what each cell's entry holds.
bool loadMap(Map* map, const MapObserver* observer = nullptr, bool* opened = nullptr,
             WorldIds* ids = nullptr);
// loadMap of another file in the world's format, such as a map kept beside the world.
bool loadMapFile(const char* path, Map* map, const MapObserver* observer = nullptr,
                 bool* opened = nullptr, WorldIds* ids = nullptr);
// What a program says after loadMap failed with error: "cannot open world/map: REASON", or
// "cannot read world/map: REASON" when the file was opened.
std::string mapFailure(bool opened, int error);

#endif
