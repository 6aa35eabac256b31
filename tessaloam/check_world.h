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

    void entry(const MapEntry& entry);
    void lineEnd(const MapLineEnd& end);
    // Once the file is read whole, with the seed, when it holds one.
    void finish(const std::optional<std::int32_t>& seed);

  private:
    std::string shownAs(int id) const;
    std::string restText(const MapLineEnd& end) const;
    void pendingRest(bool followed);
    void staleWorld(std::int32_t seed);
    void renamedWorld(std::int32_t seed, bool flora, const Renaming& renamed);

    Report& report;
    const Node* unknown;
    bool namesMissing;
    long mapLines = 0;
    long long undefinedIds = 0;
    // What each cell of the world file holds. Any int is an id that an entry can name, "-1"
    // included, so the entries that name none are told apart by what they hold.
    enum class Holds { id, tooLong, nothing };

    // What loadMap is given so that world follows it entry by entry.
    MapObserver observing(WorldCheck& world);
    struct Cell {
        Holds holds = Holds::nothing;
        int id = 0;
        long line = 0;
        long column = 0;
    };
    Cell cells[MAP_SIZE][MAP_SIZE];
    bool restAfterCr = false; // the line before ended in "\r", which begins this line's entry
    // Text after the last space of a line, said once it is known whether a line follows.
    bool restPending = false;
    long restLine = 0;
    std::string restMessage;
};

// What loadMap is given so that world follows it entry by entry.
MapObserver observing(WorldCheck& world);

#endif
