#include "check_seed.h"

#include "regularfile.h"
#include "seed.h"

#include <cerrno>

SeedCheck::SeedCheck(Report& report) : report(report) {
    std::string text;
    if (!readSeedFile(text)) {
        if (const int error = errno; !nothingAt("world/seed", error))
            report.unreadable({"seed", Section::seedFile}, "world/seed", error);
        return;
    }
    std::int32_t parsed;
    if (parseSeed(text, parsed))
        value = parsed;
    else
        problem = quoted(text.size() > 24 ? text.substr(0, 24) + "..." : text) +
                  " is not a decimal number of at most 32 bits, so tessaloam generate cannot "
                  "rebuild the world from it";
}

void SeedCheck::finish() {
    if (!problem.empty())
        report.warn({"seed", Section::seed}, "world/seed", problem);
}
