#ifndef TESSALOAM_SERVE_API_H
#define TESSALOAM_SERVE_API_H

// What the routes (routes.h) are given of the world and of a request: the page, and the strokes
// that the world is handed to save.

#include "outcome.h"
#include "request.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// The largest request body read; a stroke of every cell of the world takes some 60 KiB at most.
constexpr std::size_t BODY_MAX = 64 * 1024;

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

// The world as the server serves it: its page as last made, and the saving of a stroke.
struct ServedWorld {
    std::function<std::shared_ptr<const std::string>()> page;
    std::function<Outcome(const Stroke&)> stroke;
    // An undo (false) or a redo (true) of a page's change.
    std::function<Outcome(const HistoryRequest&, bool)> undo;
};

// The security policy that a page states for itself, for the header that states it again.
std::string pagePolicy(const std::string& html);

#endif
