#ifndef TESSALOAM_SERVE_API_H
#define TESSALOAM_SERVE_API_H

// What the routes (routes.h) are given of the world and of a request: the page, and the strokes
// that the world is handed to save.

#include "finder.h"
#include "game.h"
#include "history.h"
#include "map.h"
#include "mods.h"
#include "outcome.h"
#include "request.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// The longest full name a node can have: the longest mod name, the colon, the longest short name.
constexpr std::size_t FULL_NAME_MAX = MOD_NAME_MAX + 1 + SHORT_NAME_MAX;
// The largest request body read: a stroke of every cell of the world, each named with the
// longest name of bytes that are escaped, "\\xHH" in JSON, five bytes a byte; in
// {"seed":-2147483648,"cells":[...]} each cell [49,49,"NAME"] and a comma. Only a client let in
// by the guard is read at all.
constexpr std::size_t BODY_MAX = sizeof "{\"seed\":-2147483648,\"cells\":[]}" - 1 +
                                 static_cast<std::size_t>(MAP_SIZE) * MAP_SIZE *
                                     (sizeof "[49,49,\"\"]," - 1 + 5 * FULL_NAME_MAX);

struct StrokeCell {
    int x;
    int y;
    std::string name; // the full name, bytes as they are in the mod
};

// Cells painted at once, on the world of a seed, by a page that names itself (letters and
// digits, kept by the page across reloads) so that it can undo its own strokes; "-" for none.
struct Stroke {
    std::int32_t seed;
    std::vector<StrokeCell> cells;
    std::string page = "-";
};

// An undo or a redo of a page's change: {"page":"NAME"}.
struct HistoryRequest {
    std::string page;
};
bool parseHistoryRequest(const std::string& body, HistoryRequest& request, std::string& reason);

// Reads a stroke's JSON body, {"seed":N,"cells":[[X,Y,"NAME"],...]}, names written as tessaloam
// nodes writes them (\xHH for a byte that is not printable, and the backslash); false with the
// reason when it is not one, or names a cell off the grid.
bool parseStroke(const std::string& body, Stroke& stroke, std::string& reason);

// Reads a search's body, {"page":"NAME","where":"CONDITION"}, NAME of letters, digits, '-' and
// '_', at most PAGE_NAME_MAX; false with the reason when it is not one.
bool parseFind(const std::string& body, FindRequest& request, std::string& reason);
// A seed's world to make the world on disk, for a page that names itself ("-" for none) so that
// it can undo it as its own change.
struct SeedChoice {
    std::int32_t seed = 0;
    std::string page = "-";
};
// Reads {"seed":N} or {"seed":N,"page":"NAME"}, a seed of 32 bits; false with the reason when it
// is not one.
bool parseSeedChoice(const std::string& body, SeedChoice& choice, std::string& reason);

// An entry of the history, whose world after it is asked for, by a page or "-".
struct EntryChoice {
    long at = 0;
    std::string page = "-";
};
// Reads {"at":N} or {"at":N,"page":"NAME"}, N from 0; false with the reason when it is not one.
bool parseEntryChoice(const std::string& body, EntryChoice& choice, std::string& reason);

// The newest entries of the history, as many as a page lists (HISTORY_LISTED), newest first.
constexpr std::size_t HISTORY_LISTED = 100;
struct HistoryList {
    std::string problem; // why the history cannot be read, or empty
    long folded = 0;
    long last = 0;
    std::vector<HistoryEntry> newest;
};

// The world as the server serves it: its page as last made, the saving of a stroke, the
// search of the page's "find a world", and the making of a seed's world.
struct ServedWorld {
    std::function<std::shared_ptr<const std::string>()> page;
    std::function<Outcome(const Stroke&)> stroke;
    // An undo (false) or a redo (true) of a page's change.
    std::function<Outcome(const HistoryRequest&, bool)> undo;
    std::function<FindAnswer(const FindRequest&)> find;
    std::function<Outcome(const SeedChoice&)> generate;
    std::function<HistoryList()> history;
    // The world after an entry as a picture in a data URL, "" when the history holds none.
    std::function<std::string(long)> preview;
    // The world after an entry made the world on disk.
    std::function<Outcome(const EntryChoice&)> at;
};

// The security policy that a page states for itself, for the header that states it again.
std::string pagePolicy(const std::string& html);

#endif
