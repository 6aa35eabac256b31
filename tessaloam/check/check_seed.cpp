/*
 * Reads world/seed once into a record, so that the parsed seed and the warnings about it come from
 * the same bytes.
 */
#include "check_seed.h"

#include "regularfile.h"
#include "seed.h"

#include <cerrno>

SeedRecord readSeedRecord() {
    SeedRecord record;
    record.read = readSeedFile(record.text);
    // errno is read straight after the failed call, before another call can change it.
    record.error = record.read ? 0 : errno;
    return record;
}

std::optional<std::int32_t> seedOf(const SeedRecord& record) {
    std::int32_t parsed;
    if (record.read && parseSeed(record.text, parsed))
        return parsed;
    return std::nullopt;
}

void checkSeed(Report& report, const SeedRecord& record) {
    if (!record.read) {
        // A failure for which nothingAt() answers true is passed over in silence.
        if (!nothingAt("world/seed", record.error))
            report.unreadable({"seed", Section::seedFile}, "world/seed", record.error);
        return;
    }
    if (seedOf(record))
        return;
    const std::string& text = record.text;
    // Text of 30 bytes is quoted as its first 24 and "...".
    report.warn({"seed", Section::seed}, "world/seed",
                quoted(text.size() > 24 ? text.substr(0, 24) + "..." : text) +
                    " is not a decimal number of at most 32 bits, so tessaloam generate cannot "
                    "rebuild the world from it");
}
