#ifndef TESSALOAM_CHECK_SEED_H
#define TESSALOAM_CHECK_SEED_H

// What check says about "world/seed".
#include "report.h"

#include <cstdint>
#include <optional>
#include <string>

// What check read of world/seed.
struct SeedRecord {
    bool read = false;
    int error = 0; // why it could not be read
    std::string text;
};

SeedRecord readSeedRecord();
// The seed, when the file holds one.
std::optional<std::int32_t> seedOf(const SeedRecord& record);
void checkSeed(Report& report, const SeedRecord& record);

#endif
