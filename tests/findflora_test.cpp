// tessaloam find --flora: the flowers that generate --flora plants, held to Mapgen's own pass and
// to a plain srand and rand loop, and the search under conditions on them as a process, against
// that loop on ranges of seeds.
#include "flowercondition.h"
#include "mapgen.h"
#include "plain_planting.h"
#include "seedflowers.h"
#include "support.h"

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <gtest/gtest.h>
#include <set>
#include <sstream>
#include <stdexcept>

namespace {

// Seeds across the turn from 2147483647 to -2147483648, and around 0, which srand takes for 1.
constexpr std::uint32_t ACROSS_THE_TURN = 2147483647u - (1u << 15);
constexpr std::uint32_t AROUND_ZERO = 0u - (1u << 14);
constexpr std::uint32_t COUNT = 1u << 16;

const std::vector<PlainFlora>& plainWorlds(std::uint32_t first) {
    static std::vector<std::pair<std::uint32_t, std::vector<PlainFlora>>> made;
    for (const auto& [from, worlds] : made) {
        if (from == first)
            return worlds;
    }
    std::vector<PlainFlora> worlds(COUNT);
    for (std::uint32_t i = 0; i < COUNT; i++)
        worlds[i] = plainFlora(static_cast<std::int32_t>(first + i));
    made.emplace_back(first, std::move(worlds));
    return made.back().second;
}

std::string line(const PlainFlora& w) {
    std::ostringstream out;
    out << w.planting.seed << '\t' << int{w.planting.pond};
    for (const std::int8_t trunk : w.planting.trunks)
        out << '\t' << int{trunk};
    for (const int flower : w.flowers)
        out << '\t' << flower;
    out << '\n';
    return out.str();
}

std::string seedArgument(const char* option, std::uint32_t seed) {
    return std::string(option) + std::to_string(static_cast<std::int32_t>(seed));
}

bool someFlower(const PlainFlora& w, const std::function<bool(int)>& test) {
    return std::any_of(std::begin(w.flowers), std::end(w.flowers), test);
}
bool someTree(const PlainFlora& w, const std::function<bool(int)>& test) {
    return std::any_of(std::begin(w.planting.trunks), std::end(w.planting.trunks), test);
}
int leftmostFlower(const PlainFlora& w) {
    return *std::min_element(std::begin(w.flowers), std::end(w.flowers));
}
int rightmostFlower(const PlainFlora& w) {
    return *std::max_element(std::begin(w.flowers), std::end(w.flowers));
}

// The flowers are Mapgen's: their stems stand in the columns plantFlowers and the plain loop
// give, on seeds whose trees take a few draws and those whose trees take many.
TEST(FindFlora, FlowersStandWhereTheFloraPassPlantsThem) {
    resetRegistry();
    for (const char* name :
         {"air", "grass", "dirt", "stone", "water", "wood", "leaves", "stil", "flower", "unknown"})
        new Node(std::string("tessaloam:") + name, 0, 0, 0);
    const Node* stil = Node::getNodeByName("tessaloam:stil");
    for (std::uint32_t i = 0; i < 2000; i++) {
        const auto seed = static_cast<std::int32_t>(ACROSS_THE_TURN + i * 7919u);
        std::srand(static_cast<unsigned>(seed));
        Map map;
        Mapgen mapgen(&map);
        mapgen.flora();
        std::set<int> stems;
        for (int x = 0; x < MAP_SIZE; x++) {
            if (map.getNode(x, SURFACE_ROW - 1) == stil)
                stems.insert(x);
        }
        const PlainFlora plain = plainFlora(seed);
        const Flowers flowers = plantFlowers(plainPlanting(seed));
        EXPECT_EQ(stems, std::set<int>(std::begin(plain.flowers), std::end(plain.flowers))) << seed;
        EXPECT_TRUE(std::equal(std::begin(plain.flowers), std::end(plain.flowers),
                               std::begin(flowers.columns)))
            << seed;
    }
    resetRegistry();
}

// A condition costs a step for each number, column and operator, and as many times over as
// the trees and flowers it binds: the steps of a seed are held to a cap, so that no condition
// takes long on each one, and one just under it is taken.
TEST(FindFlora, TheStepsOfAConditionAreCapped) {
    const struct {
        const char* comparison;
        std::size_t mostTaken; // comparisons joined by "or" that stay within the cap
    } cases[] = {
        {"flower1 = 1", 4096},           // 3 steps a comparison and 1 an "or": 4 * 4096 - 1
        {"tree = 1", 1638},              // 3 trunks: 10 * 1638 - 1
        {"flower = 1", 1024},            // 5 flowers: 16 * 1024 - 1
        {"min(flower) = 1", 1820},       // min binds the flowers, 6 steps: 9 * 1820 - 1
        {"abs(tree - flower) = 1", 180}, // 15 pairs of 6 steps: 91 * 180 - 1
    };
    for (const auto& c : cases) {
        for (const std::size_t count : {c.mostTaken, c.mostTaken + 1}) {
            std::string text = c.comparison;
            for (std::size_t i = 1; i < count; i++)
                text += std::string(" or ") + c.comparison;
            std::vector<Expression> expressions(1);
            ASSERT_EQ(parseExpression(text, expressions[0], true).expected, "");
            if (count == c.mostTaken)
                EXPECT_NO_THROW(FlowerCondition{expressions}) << c.comparison << " " << count;
            else
                EXPECT_THROW(FlowerCondition{expressions}, std::length_error)
                    << c.comparison << " " << count;
        }
    }
}

struct Case {
    std::vector<std::string> args; // --where and the shorthands
    std::function<bool(const PlainFlora&)> plain;
};

// Each flower quantity, alone and beside the pond and trees, inside and outside an "or".
const Case CASES[] = {
    {{"--where=flower1 = 3"}, [](const PlainFlora& w) { return w.flowers[0] == 3; }},
    {{"--where=flower5 in 40..41 and flower2 != 7"},
     [](const PlainFlora& w) {
         return w.flowers[4] >= 40 && w.flowers[4] <= 41 && w.flowers[1] != 7;
     }},
    {{"--where=flower in 10..11 and flower in 30..31"},
     [](const PlainFlora& w) {
         return someFlower(w, [](int x) { return x == 10 || x == 11; }) &&
                someFlower(w, [](int x) { return x == 30 || x == 31; });
     }},
    {{"--where=not flower in 4..45"},
     [](const PlainFlora& w) { return !someFlower(w, [](int x) { return x >= 4 && x <= 45; }); }},
    {{"--where=max(flower) - min(flower) <= 15"},
     [](const PlainFlora& w) { return rightmostFlower(w) - leftmostFlower(w) <= 15; }},
    // The pond's part goes to the kernels, the flowers' is asked of their matches.
    {{"--where=pond in 20..22 and abs(flower - pond) = 3 and tree3 < 20"},
     [](const PlainFlora& w) {
         const int pond = static_cast<unsigned char>(w.planting.pond);
         return pond >= 20 && pond <= 22 && w.planting.trunks[2] < 20 &&
                someFlower(w, [&](int x) { return std::abs(x - pond) == 3; });
     }},
    // Some tree and some flower.
    {{"--where=abs(tree - flower) = 1 and pond < 5"},
     [](const PlainFlora& w) {
         return w.planting.pond < 5 && someTree(w, [&](int t) {
                    return someFlower(w, [&](int f) { return std::abs(t - f) == 1; });
                });
     }},
    {{"--where=flower1 < flower2 and flower2 < flower3 and flower3 < flower4 or tree1 = 7"},
     [](const PlainFlora& w) {
         return (w.flowers[0] < w.flowers[1] && w.flowers[1] < w.flowers[2] &&
                 w.flowers[2] < w.flowers[3]) ||
                w.planting.trunks[0] == 7;
     }},
    {{"--where=min(flower, tree) = flower3 and flower3 > 5"},
     [](const PlainFlora& w) {
         const int low = std::min(
             leftmostFlower(w),
             int{std::min({w.planting.trunks[0], w.planting.trunks[1], w.planting.trunks[2]})});
         return low == w.flowers[2] && w.flowers[2] > 5;
     }},
    {{"--where=flower4 + tree2 - flower2 > pond + 45"},
     [](const PlainFlora& w) {
         return w.flowers[3] + w.planting.trunks[1] - w.flowers[1] > w.planting.pond + 45;
     }},
    // Repeated, and beside --pond and --tree.
    {{"--where=flower4 > 40", "--pond=10-30", "--where=tree1 < 25", "--tree=0-9"},
     [](const PlainFlora& w) {
         return w.flowers[3] > 40 && w.planting.pond >= 10 && w.planting.pond <= 30 &&
                w.planting.trunks[0] < 25 && someTree(w, [](int x) { return x <= 9; });
     }},
    // Without a condition on them, the flowers are printed all the same.
    {{"--pond=7", "--tree=0"},
     [](const PlainFlora& w) {
         return w.planting.pond == 7 && someTree(w, [](int x) { return x == 0; });
     }},
};

TEST(FindFlora, MatchesAreThoseOfThePlainLoop) {
    for (const std::uint32_t first : {ACROSS_THE_TURN, AROUND_ZERO}) {
        const std::vector<PlainFlora>& worlds = plainWorlds(first);
        for (const Case& c : CASES) {
            std::string expected;
            std::size_t count = 0;
            for (const PlainFlora& w : worlds) {
                if (c.plain(w)) {
                    expected += line(w);
                    count++;
                }
            }
            std::vector<std::string> args = {"find", "--flora", seedArgument("--from=", first),
                                             seedArgument("--to=", first + COUNT - 1)};
            args.insert(args.end(), c.args.begin(), c.args.end());
            std::vector<std::string> listing = args;
            listing.emplace_back("--limit=0");
            const Result listed = run(tessaloam(listing));
            EXPECT_EQ(listed.status, count > 0 ? 0 : 1) << shown(listing) << listed.err;
            EXPECT_EQ(listed.out, expected) << shown(listing);
            args.emplace_back("--count");
            const Result counted = run(tessaloam(args));
            EXPECT_EQ(counted.out, std::to_string(count) + "\n") << shown(args) << counted.err;
            // The cases find some and leave most out, so that each says something.
            EXPECT_GT(count, 0u) << shown(args);
            EXPECT_LT(count, COUNT / 4) << shown(args);
        }
    }
}

// A comparison at the edge of the columns holds for some seeds and fails for others: neither
// certain nor ruled out by the ranges, so counted seed by seed as the plain loop counts.
TEST(FindFlora, ComparisonsAtTheEdgesAreCounted) {
    const struct {
        const char* where;
        std::function<bool(int, int)> plain; // of flower1 and flower2
    } cases[] = {
        {"flower1 > 0", [](int x, int) { return x > 0; }},
        {"flower1 > 48", [](int x, int) { return x > 48; }},
        {"flower1 >= 1", [](int x, int) { return x >= 1; }},
        {"flower1 >= 49", [](int x, int) { return x >= 49; }},
        {"flower1 < 49", [](int x, int) { return x < 49; }},
        {"flower1 < 1", [](int x, int) { return x < 1; }},
        {"flower1 <= 48", [](int x, int) { return x <= 48; }},
        {"flower1 <= 0", [](int x, int) { return x <= 0; }},
        {"flower1 != 0", [](int x, int) { return x != 0; }},
        {"flower1 = 49", [](int x, int) { return x == 49; }},
        {"flower1 = 0", [](int x, int) { return x == 0; }},
        {"flower1 in 0..48", [](int x, int) { return x <= 48; }},
        {"flower1 in 49..60", [](int x, int) { return x >= 49; }},
        {"abs(flower1 - 49) <= 0", [](int x, int) { return x == 49; }},
        {"-flower1 >= 0", [](int x, int) { return x == 0; }},
        {"min(flower1, 60) - max(flower2, -5) = 49", [](int x, int y) { return x - y == 49; }},
    };
    const std::vector<PlainFlora>& worlds = plainWorlds(AROUND_ZERO);
    for (const auto& c : cases) {
        std::size_t count = 0;
        for (std::size_t i = 0; i < COUNT / 16; i++) {
            count += c.plain(worlds[i].flowers[0], worlds[i].flowers[1]) ? 1 : 0;
        }
        const std::vector<std::string> args = {"find",
                                               "--flora",
                                               seedArgument("--from=", AROUND_ZERO),
                                               seedArgument("--to=", AROUND_ZERO + COUNT / 16 - 1),
                                               std::string("--where=") + c.where,
                                               "--count"};
        const Result result = run(tessaloam(args));
        EXPECT_EQ(result.out, std::to_string(count) + "\n") << shown(args) << result.err;
    }
}

// A list of seeds takes the same condition, and the flowers come in JSON and through --print.
TEST(FindFlora, ListsJsonAndPrintCarryTheFlowers) {
    TempDir dir;
    const PlainFlora seven = plainFlora(7);
    const PlainFlora minusThree = plainFlora(-3);
    writeFile("seeds", "7\n-3\n# a comment\n12\n");
    const std::string where = "--where=flower1 = " + std::to_string(seven.flowers[0]) +
                              " or flower5 = " + std::to_string(minusThree.flowers[4]);
    const Result listed = run(tessaloam({"find", "--flora", "--seeds=seeds", where, "--limit=0"}));
    std::string expected;
    for (const std::int32_t seed : {7, -3, 12}) {
        const PlainFlora w = plainFlora(seed);
        if (w.flowers[0] == seven.flowers[0] || w.flowers[4] == minusThree.flowers[4])
            expected += line(w);
    }
    EXPECT_EQ(listed.out, expected) << listed.err;

    const Result json = run(tessaloam({"find", "--flora", "--from=7", "--to=7", "--format=json"}));
    std::ostringstream want;
    want << "{\"seed\":7,\"pond\":" << int{seven.planting.pond} << ",\"trees\":["
         << int{seven.planting.trunks[0]} << ',' << int{seven.planting.trunks[1]} << ','
         << int{seven.planting.trunks[2]} << "],\"flowers\":[" << seven.flowers[0] << ','
         << seven.flowers[1] << ',' << seven.flowers[2] << ',' << seven.flowers[3] << ','
         << seven.flowers[4] << "]}\n";
    EXPECT_EQ(json.out, want.str()) << json.err;
    const Result plainJson = run(tessaloam({"find", "--from=7", "--to=7", "--format=json"}));
    EXPECT_EQ(plainJson.out.find("flowers"), std::string::npos) << plainJson.out;

    const Result printed =
        run(tessaloam({"find", "--print=flower5,seed,flower1", "--flora", "--from=7", "--to=7"}));
    EXPECT_EQ(printed.out,
              std::to_string(seven.flowers[4]) + "\t7\t" + std::to_string(seven.flowers[0]) + "\n")
        << printed.err;
}

// Without --flora the worlds have no flowers, and a condition or a field of theirs says so.
TEST(FindFlora, FlowersWithoutFloraAreRefused) {
    const struct {
        std::vector<std::string> args;
        std::string reason;
    } cases[] = {
        {{"--where=pond < 3 and flower2 > 4"},
         "--where: expected pond or a tree (a flower needs --flora): pond < 3 and flower2 > 4\n" +
             std::string(std::string("tessaloam: --where: expected pond or a tree (a flower "
                                     "needs --flora): pond < 3 and ")
                             .size(),
                         ' ') +
             "^"},
        {{"--print=seed,flower3"},
         "--print=flower3 is a flower's column, and the worlds have flowers only with --flora"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args = {"find"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const Result result = run(tessaloam(args));
        EXPECT_EQ(result.status, 2) << shown(args);
        EXPECT_EQ(result.out, "") << shown(args);
        EXPECT_EQ(result.err.substr(0, result.err.find("\nusage:")), "tessaloam: " + c.reason)
            << shown(args);
    }
}

// What the ranges of the flowers' columns decide is said without a search.
TEST(FindFlora, WhatTheRangesDecideIsAnsweredAtOnce) {
    const struct {
        std::vector<std::string> args;
        int status;
        std::string out;
        std::string err;
    } cases[] = {
        {{"--where=flower > 49", "--count"}, 1, "0\n", ""},
        {{"--where=pond = 3", "--where=flower1 + flower2 < 0"},
         1,
         "",
         "tessaloam: no seed makes such a world\n"},
        {{"--where=flower >= 0 and abs(flower3 - tree) < 50", "--count"}, 0, "4294967296\n", ""},
        // Each comparison at the edges of the columns.
        {{"--where=flower <= 49 and flower1 < 50 and flower2 > -1 and flower3 != 50",
          "--where=flower4 in 0..49 and not flower5 = -1", "--count"},
         0,
         "4294967296\n",
         ""},
        {{"--where=flower1 < 0 or flower2 >= 50 or flower3 = 50 or flower4 in 50..60 or "
          "flower5 <= -1",
          "--count"},
         1,
         "0\n",
         ""},
        {{"--where=flower in 30..20 or flower2 in 40..39", "--count"}, 1, "0\n", ""},
        // Comparisons of numbers alone decide the parts they stand in.
        {{"--where=flower1 = 3 or 2 = 2", "--count"}, 0, "4294967296\n", ""},
        {{"--where=not (flower1 != 3 or 1 = 1)", "--count"}, 1, "0\n", ""},
        {{"--where=flower1 = 3 and 1 != 1"}, 1, "", "tessaloam: no seed makes such a world\n"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args = {"find", "--flora"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const Result result = run(tessaloam(args), {}, 10);
        EXPECT_EQ(result.status, c.status) << shown(args);
        EXPECT_EQ(result.out, c.out) << shown(args);
        EXPECT_EQ(result.err, c.err) << shown(args);
    }
}

} // namespace
