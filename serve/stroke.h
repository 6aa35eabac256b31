#ifndef TESSALOAM_SERVE_STROKE_H
#define TESSALOAM_SERVE_STROKE_H

#include "api.h"
#include "history.h"
#include "seedworlds.h"
#include "stamps.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

// What a commit left on disk, so that the page can show it without reading it back: the world
// found under the lock (its fingerprint), the seed, the map's entries as written and the files'
// stamps once they were in place.
struct Committed {
    std::uint64_t found = 0;
    std::int32_t seed = 0;
    WorldIds ids;
    bool flora = false; // as the edit record says
    WorldStamps stamps;
};

// Where a save finds the seed's world, and tells what it wrote.
struct SaveContext {
    SeedWorlds& seedWorlds;
    long registryLoad; // which load of the mods the registry holds
    std::optional<Committed> committed;
};

// Saves strokes, in the order given, into world/map in one commit under the world's lock, with
// world/edits in the same commit and an entry of world/history for each stroke appended before
// it, as worldgen commits a world: after it, the three agree whenever the run is stopped. Each
// stroke has its own outcome: one refused on its own (a node no mod defines, another seed) is
// left out and the others are saved; when the commit itself fails, each is told so. The names
// are those of the registry as loaded now.
// More strokes than a commit may hold (one entry each, and one for a world written from outside)
// go in as many commits as they need.
std::vector<Outcome> saveStrokes(const std::vector<const Stroke*>& strokes, SaveContext& context);
constexpr std::size_t STROKES_A_COMMIT_MAX = HISTORY_ENTRIES_A_COMMIT_MAX - 1;

// Undoes the last change of a page that it has not undone (redo: redoes the last it undid and
// has not made another stroke since), as a new entry of the history: a cell is put back only
// where it still holds what that change wrote, so that a later change by another page stays. A
// change that made the world whole (a seed's world, a world of the history) takes world/seed
// back with it; program begins what is said of it on standard error.
Outcome saveUndo(const char* program, const HistoryRequest& request, bool redo,
                 SaveContext& context);

// What the page says when world/ was removed while it was served, and what brings a world back,
// without a full stop.
extern const char* const WORLD_GONE;

#endif
