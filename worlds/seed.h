#ifndef TESSALOAM_SEED_H
#define TESSALOAM_SEED_H

#include <cstdint>
#include <string>

// A seed as worldgen writes it: decimal, a minus sign at most, within 32 bits. A single "\n"
// after it is allowed, as an editor adds one.
bool parseSeed(const std::string& text, std::int32_t& seed);

// The contents of "world/seed", of which no more than a seed's worth is read; false, with errno
// set, when it cannot be read.
bool readSeedFile(std::string& text);

#endif
