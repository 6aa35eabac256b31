#ifndef TESSALOAM_RUN_H
#define TESSALOAM_RUN_H

#include <cstdint>

// One run of the generator after the seed is known: loads the mods, seeds rand, generates the
// world (with the flora pass when asked) and writes "world/seed" and "world/map", both or, on
// any failure, neither. Failures are reported on standard error as "PROGRAM: ..."; the result
// is the exit status.
int generateWorld(const char* program, std::int32_t seed, bool flora);

// The run once loadMods succeeded, for a caller that learns the seed in between: the mods
// first, so that a directory without them is said to be one before anything else.
int generateLoaded(const char* program, std::int32_t seed, bool flora);

#endif
