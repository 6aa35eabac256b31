#ifndef TESSALOAM_SERVE_STROKE_H
#define TESSALOAM_SERVE_STROKE_H

#include "api.h"

// Saves a stroke into world/map under the world's lock, with world/edits in the same commit and
// its entry appended to world/history before it, as worldgen commits a world: after it, the
// three agree whenever the run is stopped. The names are those of the registry as loaded now.
Outcome saveStroke(const Stroke& stroke);

// Undoes the last change of a page that it has not undone (redo: redoes the last it undid and
// has not made another stroke since), as a new entry of the history: a cell is put back only
// where it still holds what that change wrote, so that a later change by another page stays. A
// change that made the world whole (a seed's world, a world of the history) takes world/seed
// back with it; program begins what is said of it on standard error.
Outcome saveUndo(const char* program, const HistoryRequest& request, bool redo);

// What the page says when world/ was removed while it was served, and what brings a world back,
// without a full stop.
extern const char* const WORLD_GONE;

#endif
