#ifndef TESSALOAM_CHECK_SEED_H
#define TESSALOAM_CHECK_SEED_H

// What check says about "world/seed".
#include "report.h"

#include <cstdint>
#include <optional>
#include <string>

class SeedCheck {
  public:
    // Reads the seed; a file that is there but cannot be read is said at once.
    explicit SeedCheck(Report& report);

    // The seed, when the file holds one.
    const std::optional<std::int32_t>& seed() const { return value; }
    // Says what is wrong with the seed, after the world's warnings.
    void finish();

  private:
    Report& report;
    std::optional<std::int32_t> value;
    std::string problem;
};

#endif
