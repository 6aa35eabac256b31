#ifndef TESSALOAM_CHECK_WORLD_H
#define TESSALOAM_CHECK_WORLD_H

// What check says about the world: "world/map" entry by entry as loadMap read it, and whether it
// is the world of "world/seed" under the current mods.
#include "load.h"
#include "map.h"
#include "report.h"
#include "seedworld.h"

#include <cstdint>
#include <optional>
#include <string>

// One checker lives for one run, so the order of its fields follows their subjects, not their
// sizes.
class WorldCheck { // NOLINT(clang-analyzer-optin.performance.Padding)
  public:
    // Once every mod is loaded; namesMissing: a name the world needs is not defined, so the
    // seed's world is not the one to compare with.
    WorldCheck(Report& report, bool namesMissing);

    // What loadMap is given so that this checker follows it entry by entry.
    MapObserver observer();
    void entry(const MapEntry& entry);
    void lineEnd(const MapLineEnd& end);
    // Once the file is read whole, with what its cells hold and the seed, when world/seed holds
    // one; painted, when given, the cells that a record of the seed says were painted, which the
    // seed's world does not give.
    void finish(const WorldIds& ids, const std::optional<std::int32_t>& seed,
                const PaintedCells* painted = nullptr);
    // Whether finish found the seed's world under other ids.
    bool renamed() const { return renamedFound; }

  private:
    std::string shownAs(int id) const;
    std::string restText(const MapLineEnd& end) const;
    void pendingRest(const Origin& origin, bool followed);
    void staleWorld(const WorldIds& ids, std::int32_t seed, const PaintedCells* painted);
    void renamedWorld(std::int32_t seed, bool flora, const Renaming& renamed);

    Report& report;
    const Node* unknown;
    bool namesMissing;
    bool renamedFound = false;
    long mapLines = 0;
    long long undefinedIds = 0;
    // Where each cell's entry stands in the file.
    struct Place {
        long line = 0;
        long column = 0;
    };
    Place places[MAP_SIZE][MAP_SIZE];
    // Text after the last space of a line, said once it is known whether a line follows.
    bool restPending = false;
    long restLine = 0;
    std::string restMessage;
};

#endif
