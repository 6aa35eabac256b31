#ifndef TESSALOAM_SERVE_STROKE_H
#define TESSALOAM_SERVE_STROKE_H

#include "api.h"

// Saves a stroke into world/map under the world's lock, with world/edits in the same commit, as
// worldgen commits a world: after it, both files hold the stroke or neither does, whenever the
// run is stopped. The names are those of the registry as it is loaded now.
Outcome saveStroke(const Stroke& stroke);

// What the page says when world/ was removed while it was served, and what brings a world back,
// without a full stop.
extern const char* const WORLD_GONE;

#endif
