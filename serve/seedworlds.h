#ifndef TESSALOAM_SERVE_SEEDWORLDS_H
#define TESSALOAM_SERVE_SEEDWORLDS_H

#include "worlddiff.h"

#include <cstdint>
#include <optional>

// The world of a seed as the mods loaded now make it, by name, made once for every stroke on
// that seed rather than once a stroke: a burst of strokes on one world pays for one generation.
// The loads of the registry are counted by the keeper; a world made under another load is made
// again, since the mods it was made of may have changed.
class SeedWorlds {
  public:
    // nullptr when the mods cannot make that world (Mapgen::missingNode).
    const NamedWorld* of(std::int32_t seed, bool flora, long registryLoad);

  private:
    struct Made {
        std::int32_t seed;
        bool flora;
        long registryLoad;
        NamedWorld world;
    };
    std::optional<Made> made;
};

#endif
