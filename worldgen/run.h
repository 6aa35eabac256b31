#ifndef TESSALOAM_RUN_H
#define TESSALOAM_RUN_H

#include "lock.h"
#include "mods.h"

#include <cstdint>
#include <functional>
#include <vector>

class Map;

// One run of the generator after the seed is known: loads the mods, seeds rand, generates the
// world (with the flora pass when asked) and writes "world/seed" and "world/map", both or, on
// any failure, neither. Failures are reported on standard error as "PROGRAM: ..."; the result
// is the exit status.
int generateWorld(const char* program, std::int32_t seed, bool flora);

// The run once loadMods succeeded, for a caller that learns the seed in between: the mods
// first, so that a directory without them is said to be one before anything else. read is
// what loadMods met, so that a name the base mod did not define because its file could not be
// read is said to be missing for that reason.
int generateLoaded(const char* program, std::int32_t seed, bool flora, const ModsRead& read);

// The "world" directory taken for a run that writes it: its lock held, so that a second run
// waits for the first, and what a run stopped by a kill or a power cut left finished, so that
// this run starts from a whole world. Without a "world" directory there is nothing to take, and
// the writes fail with the usual message.
class HeldWorld {
  public:
    // What goes wrong is said on standard error, and ready is false.
    explicit HeldWorld(const char* program);
    HeldWorld(const HeldWorld&) = delete;
    HeldWorld& operator=(const HeldWorld&) = delete;

    bool ready = true;

  private:
    DirectoryLock lock;
};

class WorldFile;

// What a caller writes with the world, in the same commit: its files, given once the seed and
// the map are staged and closed, and told when the commit did not place them.
class WorldCommitExtra {
  public:
    virtual ~WorldCommitExtra() = default;
    // False, with what was wrong said, to write nothing.
    virtual bool prepare(Map& map, std::vector<WorldFile*>& files) = 0;
    virtual void notPlaced() = 0;
};

// generateLoaded for a caller that holds the world already; change, when given, is made to the
// generated world before it is written (tessaloam generate puts the painted cells back).
int generateHeld(const char* program, std::int32_t seed, bool flora, const ModsRead& read,
                 const std::function<void(Map&)>& change = nullptr,
                 WorldCommitExtra* extra = nullptr);

#endif
