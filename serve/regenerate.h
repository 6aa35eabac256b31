#ifndef TESSALOAM_SERVE_REGENERATE_H
#define TESSALOAM_SERVE_REGENERATE_H

#include "outcome.h"

#include <cstdint>

// Makes the world of seed the world on disk, as `tessaloam generate --seed` does: under the
// world's lock, without flowers, the cells of an edit record of that seed painted again by name,
// a record of another seed left alone. What goes wrong is said on standard error after the
// program's name too.
Outcome generateSeedWorld(const char* program, std::int32_t seed);

#endif
