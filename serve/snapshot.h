#ifndef TESSALOAM_SERVE_SNAPSHOT_H
#define TESSALOAM_SERVE_SNAPSHOT_H

#include "map.h"
#include "page.h"
#include "worlddiff.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// The world as one load of the mods and the files found it: what a page shows of it, and all of
// that in one string, which tells whether a page made of it would differ from the last.
struct WorldSnapshot {
    bool opened = false;  // the world was read; if not, it has no cells and no seed
    bool removed = false; // not read because world/ itself is gone
    PageWorld world;
    std::uint32_t colours[MAP_SIZE][MAP_SIZE] = {}; // each cell's, x by y
    // The cells that differ from the seed's world (seedchanges.h); nullopt without a seed whose
    // world the mods can make.
    std::optional<std::vector<int>> changes;
    std::string fingerprint;
};

// Empties the registry and loads the mods and the world again, as the viewer reads them; what
// cannot be read is said on standard error after the program's name.
WorldSnapshot loadSnapshot(const char* program);

// The world shown, with the map's entries a commit wrote in place of its own, under the registry
// as loaded: what loadSnapshot would give once the commit is on disk, with nothing read.
// seedWorld: the seed's world as the edit record's flora makes it, nullptr when the mods cannot.
WorldSnapshot committedSnapshot(const WorldSnapshot& shown, const WorldIds& ids,
                                const NamedWorld* seedWorld);

#endif
