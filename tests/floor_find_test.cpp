// bench/floor_find, the floor that find is measured against: its counts over ranges of seeds held
// to the plain srand and rand planting, for each query, in each build, across the seed that srand
// takes for 1, the turn from 2147483647 to -2147483648 and the last seed.
#include "plain_planting.h"
#include "support.h"

#include <cstdint>
#include <cstdlib>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

struct Query {
    const char* name;
    bool (*holds)(const Planting&);
};

bool anyTrunkAt22(const Planting& p) {
    return p.trunks[0] == 22 || p.trunks[1] == 22 || p.trunks[2] == 22;
}

const Query QUERIES[] = {
    {"easy", [](const Planting& p) { return p.pond == 25 && anyTrunkAt22(p); }},
    {"hard",
     [](const Planting& p) {
         int in = 0;
         for (const std::int8_t trunk : p.trunks)
             in += trunk >= 41 && trunk <= 45;
         return p.pond >= 45 && in >= 2;
     }},
    {"tree", anyTrunkAt22},
};

// Ranges of seeds, as the floor takes them: the first as an unsigned number, and how many.
struct Range {
    std::uint64_t first;
    std::uint64_t count;
};

const Range RANGES[] = {
    {0, 1 << 18},
    {(std::uint64_t{1} << 31) - (1 << 17), 1 << 18},
    {(std::uint64_t{1} << 32) - (1 << 17), 1 << 17},
    {3000000000u & ~255u, 1 << 18},
};

const char* const FLOORS[] = {FLOOR_FIND, FLOOR_FIND_AVX2};

TEST(FloorFindTest, CountsWhatThePlainPlantingFinds) {
    for (const Range& range : RANGES) {
        std::vector<Planting> plantings;
        for (std::uint64_t s = range.first; s < range.first + range.count; s++)
            plantings.push_back(
                plainPlanting(static_cast<std::int32_t>(static_cast<std::uint32_t>(s))));
        for (const Query& query : QUERIES) {
            std::uint64_t expected = 0;
            for (const Planting& p : plantings)
                expected += query.holds(p);
            for (const char* floor : FLOORS) {
                // Three jobs, so that the blocks split unevenly.
                const Result result = run({floor, query.name, "3", std::to_string(range.first),
                                           std::to_string(range.count)});
                SCOPED_TRACE(std::string(floor) + " " + query.name + " from " +
                             std::to_string(range.first));
                EXPECT_EQ(result.status, 0) << result.err;
                EXPECT_EQ(result.out, std::to_string(expected) + "\n");
            }
        }
    }
}

TEST(FloorFindTest, RefusesWhatItCannotCount) {
    const std::vector<std::vector<std::string>> lines = {
        {"medium", "1"},
        {"easy", "0"},
        {"easy"},
        {"easy", "1", "100", "256"},
        {"easy", "1", "0", "100"},
        {"easy", "1", "4294967040", "512"},
        {"easy", "1", "4294967296", "0"},
    };
    for (const std::vector<std::string>& line : lines) {
        std::vector<std::string> argv = {FLOOR_FIND};
        argv.insert(argv.end(), line.begin(), line.end());
        const Result result = run(argv);
        EXPECT_EQ(result.status, 2) << line[0];
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(result.err, "usage: floor_find easy|hard|tree JOBS [FIRST COUNT]\n");
    }
}

} // namespace
