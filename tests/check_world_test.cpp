// What check says of a world file is what it would say had the loader told it every entry,
// those past the grid included, which it skips.
#include "check_world.h"
#include "plain_map_reading.h"
#include "report.h"
#include "support.h"

#include <cstdio>
#include <gtest/gtest.h>

namespace {

// The report of the world file, fed to the checker by read.
template <typename Read> std::string reportOf(Read read) {
    char* text = nullptr;
    std::size_t size = 0;
    std::FILE* out = open_memstream(&text, &size);
    {
        Report report(out, false);
        WorldCheck world(report, false);
        const MapObserver observer = world.observer();
        Map map;
        read(&map, &observer);
        world.finish(WorldIds(), std::nullopt);
        EXPECT_EQ(report.finish(), 0);
    }
    (void)std::fclose(out);
    std::string report(text, size);
    std::free(text);
    return report;
}

TEST(CheckWorldTest, AReportIsWhatReadingEveryEntryGives) {
    TempDir dir;
    makeWorkingDir("");
    resetRegistry();
    for (const char* name : {"tessaloam:air", "tessaloam:grass", "tessaloam:dirt",
                             "tessaloam:stone", "tessaloam:unknown"})
        new Node(name, 1, 2, 3);
    int reported = 0;
    for (unsigned seed = 1; seed <= 60; seed++) {
        const std::string file = awkwardWorldFile(seed);
        writeFile("world/map", file);
        const std::string loaded =
            reportOf([](Map* map, const MapObserver* observer) { loadMap(map, observer); });
        const std::string plain = reportOf(
            [&](Map* map, const MapObserver* observer) { readMapPlainly(file, map, observer); });
        EXPECT_EQ(loaded, plain) << "seed " << seed;
        reported += !loaded.empty();
    }
    // The files are awkward enough to be reported.
    EXPECT_EQ(reported, 60);
    resetRegistry();
}

} // namespace
