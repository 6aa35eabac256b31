#ifndef TESSALOAM_SERVE_REGENERATE_H
#define TESSALOAM_SERVE_REGENERATE_H

#include "outcome.h"

#include <cstdint>
#include <string>

// Makes the world of seed the world on disk, as `tessaloam generate --seed` does: under the
// world's lock, without flowers, the cells of an edit record of that seed painted again by name,
// a record of another seed left alone, as one entry of the history by the page (or "-"), which
// that page undoes. What goes wrong is said on standard error after the program's name too.
Outcome generateSeedWorld(const char* program, std::int32_t seed, const std::string& page);

// Makes the world after entry n of the history the world on disk, as `tessaloam generate --at`
// does, as one entry by the page, which that page undoes.
Outcome generateAtEntry(const char* program, long n, const std::string& page);

#endif
