// tessaloam find --where: the search under a condition against a plain srand and rand loop on
// ranges of seeds, in each kernel this CPU runs, and the option as a process: its matches
// beside --pond and --tree, the conditions answered at once, and the caret of a wrong one.
#include "plain_planting.h"
#include "seedblocks.h"
#include "seedcondition.h"
#include "seedlanes.h"
#include "seedsearch.h"
#include "support.h"

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <gtest/gtest.h>
#include <sstream>

namespace {

// 2^20 seeds from just below the turn from 2147483647 to -2147483648, and 2^18 around 0,
// which srand takes for 1: planted once for every case.
constexpr std::uint32_t FIRST = 2147483647u - (1u << 19);
constexpr std::uint32_t COUNT = 1u << 20;
constexpr std::uint32_t AROUND_ZERO = 0u - (1u << 17);
constexpr std::uint32_t ZERO_COUNT = 1u << 18;

const std::vector<Planting>& plainSeeds(std::uint32_t first, std::uint32_t count) {
    static std::vector<std::vector<Planting>> made;
    static std::vector<std::uint32_t> firsts;
    for (std::size_t i = 0; i < firsts.size(); i++) {
        if (firsts[i] == first)
            return made[i];
    }
    std::vector<Planting> plantings(count);
    for (std::uint32_t i = 0; i < count; i++)
        plantings[i] = plainPlanting(static_cast<std::int32_t>(first + i));
    firsts.push_back(first);
    made.push_back(std::move(plantings));
    return made.back();
}

std::string line(const Planting& p) {
    std::ostringstream out;
    out << p.seed << '\t' << int{p.pond} << '\t' << int{p.trunks[0]} << '\t' << int{p.trunks[1]}
        << '\t' << int{p.trunks[2]} << '\n';
    return out.str();
}

std::shared_ptr<const SeedCondition> compiled(const std::vector<std::string>& texts) {
    std::vector<Expression> expressions(texts.size());
    for (std::size_t i = 0; i < texts.size(); i++) {
        const ExprError error = parseExpression(texts[i], expressions[i]);
        if (!error.expected.empty())
            throw std::runtime_error(texts[i] + ": expected " + error.expected);
    }
    return std::make_shared<const SeedCondition>(expressions);
}

bool some(const Planting& p, const std::function<bool(int)>& test) {
    return test(p.trunks[0]) || test(p.trunks[1]) || test(p.trunks[2]);
}
int low(const Planting& p) {
    return std::min({p.trunks[0], p.trunks[1], p.trunks[2]});
}
int high(const Planting& p) {
    return std::max({p.trunks[0], p.trunks[1], p.trunks[2]});
}

struct Case {
    std::vector<std::string> where;
    std::function<bool(const Planting&)> plain;
    SeedQuery query = {}; // the shorthands beside it
    bool none = false;    // no seed of the ranges meets it
};

// Each operator and each quantity, alone and mixed, with the shorthands and without.
const std::vector<Case>& cases() {
    static const std::vector<Case> all = {
        {{"pond in 20..30"}, [](const Planting& p) { return p.pond >= 20 && p.pond <= 30; }},
        {{"pond = 0"}, [](const Planting& p) { return p.pond == 0; }},
        {{"pond != 25 and pond >= 47"}, [](const Planting& p) { return p.pond >= 47; }},
        {{"pond < 2 or pond > 48"}, [](const Planting& p) { return p.pond < 2 || p.pond > 48; }},
        {{"tree1 <= 1"}, [](const Planting& p) { return p.trunks[0] <= 1; }},
        {{"tree2 = 30 and tree3 > 45"},
         [](const Planting& p) { return p.trunks[1] == 30 && p.trunks[2] > 45; }},
        {{"tree in 10..11"},
         [](const Planting& p) { return some(p, [](int x) { return x == 10 || x == 11; }); }},
        {{"not tree in 3..46"},
         [](const Planting& p) { return !some(p, [](int x) { return x >= 3 && x <= 46; }); }},
        {{"abs(tree - pond) = 3 and pond in 20..22"},
         [](const Planting& p) {
             return p.pond >= 20 && p.pond <= 22 &&
                    some(p, [&](int x) { return std::abs(x - p.pond) == 3; });
         }},
        {{"max(tree) - min(tree) <= 4"}, [](const Planting& p) { return high(p) - low(p) <= 4; }},
        {{"min(tree, pond) = pond and pond > 30"},
         [](const Planting& p) { return p.pond > 30 && p.pond < low(p); }},
        {{"pond in 20..30 and (tree in 5..10 or tree in 40..45) and not tree in 24..26"},
         [](const Planting& p) {
             return p.pond >= 20 && p.pond <= 30 &&
                    some(p, [](int x) { return (x >= 5 && x <= 10) || (x >= 40 && x <= 45); }) &&
                    !some(p, [](int x) { return x >= 24 && x <= 26; });
         }},
        // and before or, with the ponds of the or's left part certain.
        {{"pond = 3 or pond > 45 and tree1 = -tree2 + 49"},
         [](const Planting& p) {
             return p.pond == 3 || (p.pond > 45 && p.trunks[0] == 49 - p.trunks[1]);
         }},
        {{"tree1 + tree2 - tree3 = pond + 40"},
         [](const Planting& p) { return p.trunks[0] + p.trunks[1] - p.trunks[2] == p.pond + 40; }},
        {{"max(tree1, tree2) < tree3", "tree3 < 12"},
         [](const Planting& p) {
             return std::max(p.trunks[0], p.trunks[1]) < p.trunks[2] && p.trunks[2] < 12;
         }},
        {{"not (pond <= 40 or tree3 >= 10)"},
         [](const Planting& p) { return p.pond > 40 && p.trunks[2] < 10; }},
        // Beside the shorthands, which it is ANDed with.
        {{"tree3 > 40"},
         [](const Planting& p) {
             return p.pond >= 20 && p.pond <= 30 && p.trunks[2] > 40 &&
                    some(p, [](int x) { return x >= 10 && x <= 19; });
         },
         {{20, 30}, {{10, 19}}}},
        // Every pond, so that the lanes test the ranges with the condition.
        {{"tree1 < 25"},
         [](const Planting& p) {
             return p.trunks[0] < 25 && some(p, [](int x) { return x >= 10 && x <= 19; }) &&
                    some(p, [](int x) { return x >= 30 && x <= 31; });
         },
         {{0, 49}, {{10, 19}, {30, 31}}}},
        // The same where the condition's values need more than 32 bits, as pond + 2147483647
        // does for every pond but 0: the lanes must not test it in 32.
        {{"pond + 2147483647 > 2147483647 - 10 and tree2 < 25"},
         [](const Planting& p) {
             return p.trunks[1] < 25 && some(p, [](int x) { return x >= 30 && x <= 31; });
         },
         {{0, 49}, {{30, 31}}}},
        {{"pond = 25 or pond = 44"},
         [](const Planting& p) { return p.pond == 44 && some(p, [](int x) { return x == 3; }); },
         {{40, 49}, {{3, 3}}}},
        // Known by the ranges, or only by the search.
        {{"pond > 49 or tree < 0"}, [](const Planting&) { return false; }, {}, true},
        {{"tree1 = tree2"}, [](const Planting&) { return false; }, {}, true},
        {{"tree - tree = 0"}, [](const Planting&) { return true; }},
    };
    return all;
}

std::string named(const Case& c) {
    std::string text;
    for (const std::string& where : c.where)
        text += (text.empty() ? "" : " / ") + where;
    return text;
}

class FindWhere : public ::testing::TestWithParam<SeedKernel> {};

INSTANTIATE_TEST_SUITE_P(EachKernel, FindWhere,
                         ::testing::Values(SeedKernel::plain, SeedKernel::avx2, SeedKernel::avx512),
                         [](const ::testing::TestParamInfo<SeedKernel>& info) {
                             return info.param == SeedKernel::plain  ? "plain"
                                    : info.param == SeedKernel::avx2 ? "avx2"
                                                                     : "avx512";
                         });

TEST_P(FindWhere, MatchesAreThoseOfThePlainLoop) {
    if (!kernelRuns(GetParam()))
        GTEST_SKIP() << "this CPU does not run the kernel";
    for (const auto& range : {std::pair{FIRST, COUNT}, std::pair{AROUND_ZERO, ZERO_COUNT}}) {
        const std::vector<Planting>& plantings = plainSeeds(range.first, range.second);
        for (const Case& c : cases()) {
            std::string expected;
            std::uint64_t count = 0;
            for (const Planting& p : plantings) {
                if (c.plain(p)) {
                    expected += line(p);
                    count++;
                }
            }
            const SeedSearch search(c.query, compiled(c.where), GetParam());
            std::vector<Planting> found;
            search.find(range.first, range.second, found);
            std::string got;
            for (const Planting& p : found)
                got += line(p);
            EXPECT_EQ(got.substr(0, 2000), expected.substr(0, 2000)) << named(c);
            EXPECT_EQ(found.size(), count) << named(c);
            EXPECT_EQ(search.countMatches(range.first, range.second), count) << named(c);
            if (range.first == FIRST) {
                EXPECT_EQ(count == 0, c.none) << named(c) << ": " << count;
            }
        }
    }
}

// The draws that a seed's trees take, the pond's first, drawn as Mapgen draws them.
int drawsTaken(std::int32_t seed) {
    std::srand(static_cast<unsigned>(seed));
    const int pond = std::rand() % 50;
    int trunks[3];
    int draws = 1;
    for (int tree = 0; tree < 3; tree++) {
        bool rejected;
        do {
            trunks[tree] = std::rand() % 50;
            draws++;
            rejected = std::abs(trunks[tree] - pond) <= 2;
            for (int other = 0; other < tree; other++)
                rejected = rejected || trunks[other] == trunks[tree];
        } while (rejected);
    }
    return draws;
}

// The survivors of whole blocks, planted in lanes by each kernel's own instructions: every lane
// the plain loop's pond and trunks, left to the plain path exactly where the trees take more
// draws than the tables give, and the condition's answer that of its plain form, in 32 bits
// and where its values need more.
TEST_P(FindWhere, KernelsPlantSurvivorsInLanesAsThePlainLoop) {
    if (!kernelRuns(GetParam()))
        GTEST_SKIP() << "this CPU does not run the kernel";
    const BlockKernel kernel = GetParam() == SeedKernel::avx512 ? avx512BlockKernel
                               : GetParam() == SeedKernel::avx2 ? avx2BlockKernel
                                                                : plainBlockKernel;
    const PlantKernel plantKernel = GetParam() == SeedKernel::avx512 ? avx512PlantSurvivors
                                    : GetParam() == SeedKernel::avx2 ? avx2PlantSurvivors
                                                                     : plainPlantSurvivors;
    const struct {
        const char* where;
        bool narrow;
    } conditions[] = {
        {"abs(tree - pond) <= 3 or tree1 > tree2 + 20", true},
        {"max(tree) - min(tree) <= 12 and not tree3 in 10..30", true},
        // pond + 2147483647 wraps in 32 bits for every pond but 0.
        {"pond + 2147483647 > 2147483647 - 10 and tree2 < 25", false},
        // Blocks where no lane holds it, which the search passes over whole.
        {"tree1 = 0 and tree2 = 1 and tree3 = 2", true},
        // Each comparison of a column with a number and a range, taken as the column is
        // loaded and joined at once to the and or or after it; and comparisons that are not
        // of that form.
        {"tree1 != 7 and tree2 <= 40 and tree3 >= 3 or pond < 10 and tree1 > 20 or "
         "tree2 in 10..20 and pond = 30",
         true},
        {"pond + 1 = tree1 or 30 > tree3 or tree2 - 3 in 0..5 or tree1 - pond in 0..5 or "
         "not tree1 in 20..30 and pond > 40",
         true},
    };
    const BlockTables& tables = blockTables();
    int unplanted = 0;
    int deadBlocks = 0;
    for (const auto& c : conditions) {
        const auto condition = compiled({c.where});
        EXPECT_EQ(condition->fitsIn32Bits(), c.narrow) << c.where;
        std::vector<LaneValues> stack(condition->depth());
        const LaneWork work = {condition.get(), stack.data()};
        // Blocks whose survivors fill every lane (with and without the bits past the columns,
        // and with one column short), some lanes and none, by the ponds; the block before
        // the seed's sign turns, and the last block of all, before the seeds wrap to 0. Seven
        // columns give some 24 to 48 survivors a block: a step of 32 lanes and the rest eight at a
        // time, or the last step's lanes past them padded.
        for (const std::uint64_t ponds :
             {~std::uint64_t{0}, EVERY_POND, EVERY_POND >> 1, EVERY_POND & ~std::uint64_t{1},
              std::uint64_t{0x3ff} << 20, std::uint64_t{0x7f} << 3, std::uint64_t{1} << 7,
              std::uint64_t{0}}) {
            for (const std::uint32_t first :
                 {0x00012300u, 0x7fffff00u, 0x80000000u, 0xfedcba00u, 0u - 40 * SEED_BLOCK}) {
                Block block;
                startBlock(first, block);
                for (int b = 0; b < 40; b++) {
                    // A block from 2^31 is started again, as the search starts it.
                    if (b > 0 && block.first + SEED_BLOCK == 0x80000000u)
                        startBlock(0x80000000u, block);
                    else if (b > 0)
                        nextBlock(block);
                    PondSurvivor survivors[SEED_BLOCK];
                    const std::size_t found = kernel(tables, block, ponds, true, survivors);
                    PlantedBlock planted;
                    plantKernel(tables, block, survivors, found, work, planted);
                    std::size_t expected = 0;
                    for (std::uint32_t t = 0; t < SEED_BLOCK; t++) {
                        const auto seed = static_cast<std::int32_t>(block.first + t);
                        const Planting p = plainPlanting(seed);
                        if ((ponds >> p.pond & 1) == 0 || seed == 0)
                            continue;
                        ASSERT_LT(expected, found) << seed;
                        ASSERT_EQ(survivors[expected].t, t) << seed;
                        const std::size_t lane = expected++;
                        const bool more = drawsTaken(seed) > TABLE_DRAWS;
                        ASSERT_EQ(planted.unplanted[lane] != 0, more) << seed;
                        unplanted += more;
                        if (more)
                            continue;
                        const std::int32_t got[4] = {planted.pond[lane], planted.trunk[0][lane],
                                                     planted.trunk[1][lane],
                                                     planted.trunk[2][lane]};
                        const std::int32_t want[4] = {p.pond, p.trunks[0], p.trunks[1],
                                                      p.trunks[2]};
                        ASSERT_TRUE(std::equal(got, got + 4, want)) << seed;
                        ASSERT_EQ(planted.holds[lane] != 0, condition->holds(p.pond, p.trunks))
                            << c.where << ": " << seed;
                    }
                    // Seed 0, which srand takes for 1, is the caller's.
                    const bool zero = block.first == 0 && found > 0 && survivors[0].t == 0;
                    EXPECT_EQ(found, expected + (zero ? 1 : 0)) << block.first;
                    // The lanes kept are those that hold or are left to the plain path, and
                    // without a condition every survivor's.
                    PlantedBlock unconditional;
                    const LaneWork none = {nullptr, nullptr};
                    plantKernel(tables, block, survivors, found, none, unconditional);
                    bool anyKept = false;
                    for (std::size_t lane = 0; lane < SEED_BLOCK; lane++) {
                        const bool kept = (planted.kept[lane / 64] >> lane % 64 & 1) != 0;
                        anyKept = anyKept || kept;
                        ASSERT_EQ(kept, lane < found && (planted.unplanted[lane] != 0 ||
                                                         planted.holds[lane] != 0))
                            << c.where << ": " << block.first << " lane " << lane;
                        ASSERT_EQ((unconditional.kept[lane / 64] >> lane % 64 & 1) != 0,
                                  lane < found)
                            << block.first << " lane " << lane;
                    }
                    deadBlocks += found > 0 && !anyKept;
                }
            }
        }
    }
    // The blocks hold seeds whose trees need draws past the tables', and blocks of survivors
    // none of which is kept.
    EXPECT_GT(unplanted, 0);
    EXPECT_GT(deadBlocks, 0);
}

// The command.

class FindWhereTest : public ::testing::Test {
  protected:
    TempDir dir;
};

const std::string USAGE = "usage: tessaloam find [--pond=A[-B]] [--tree=A[-B]]... "
                          "[--where=EXPR]... [--flora] [--from=SEED] [--to=SEED] [--seeds=FILE] "
                          "[--limit=N | --count] [--clock] [--format=plain|json] "
                          "[--print=FIELDS] [--jobs=N]\n";

// The first matches from a seed on, the plain way.
std::string plainLines(std::uint32_t first, std::size_t limit, const Case& c) {
    std::string text;
    std::size_t found = 0;
    for (std::uint32_t seed = first; found < limit; seed++) {
        const Planting p = plainPlanting(static_cast<std::int32_t>(seed));
        if (c.plain(p)) {
            text += line(p);
            found++;
        }
    }
    return text;
}

TEST_F(FindWhereTest, PrintsThePlainLoopsMatches) {
    const struct {
        std::vector<std::string> args;
        std::uint32_t from;
        std::size_t limit;
        std::function<bool(const Planting&)> plain;
    } cases[] = {
        {{"--where=abs(tree - pond) <= 3"},
         0,
         20,
         [](const Planting& p) {
             return some(p, [&](int x) { return std::abs(x - p.pond) <= 3; });
         }},
        {{"--where", "max(tree) - min(tree) <= 6", "--from=-5", "--limit=7"},
         0u - 5u,
         7,
         [](const Planting& p) { return high(p) - low(p) <= 6; }},
        // Repeated, and beside the shorthands: all of them at once.
        {{"--where=tree1 < tree2", "--pond=10-30", "--where=tree2 < tree3", "--tree=0-9",
          "--limit=5", "--from=2147483640"},
         2147483640u,
         5,
         [](const Planting& p) {
             return p.pond >= 10 && p.pond <= 30 && p.trunks[0] < p.trunks[1] &&
                    p.trunks[1] < p.trunks[2] && some(p, [](int x) { return x <= 9; });
         }},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args = {"find"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const Result result = run(tessaloam(args));
        EXPECT_EQ(result.status, 0) << shown(args) << result.err;
        EXPECT_EQ(result.err, "") << shown(args);
        EXPECT_EQ(result.out, plainLines(c.from, c.limit, {{}, c.plain})) << shown(args);
    }
}

// What the ranges decide is said without a search, which would take minutes.
TEST_F(FindWhereTest, WhatTheRangesDecideIsAnsweredAtOnce) {
    const struct {
        std::vector<std::string> args;
        int status;
        std::string out;
        std::string err;
    } cases[] = {
        {{"--where=pond > 49", "--count"}, 1, "0\n", ""},
        {{"--where=pond < 10", "--where=pond > 20", "--count"}, 1, "0\n", ""},
        {{"--where=pond in 30..20"}, 1, "", "tessaloam: no seed makes such a world\n"},
        {{"--pond=0-9", "--where=pond >= 10 and tree1 = 20"},
         1,
         "",
         "tessaloam: no seed makes such a world\n"},
        {{"--where=tree - pond > 47", "--pond=3-49"},
         1,
         "",
         "tessaloam: no seed makes such a world\n"},
        {{"--where=pond >= 0", "--count"}, 0, "4294967296\n", ""},
        // Ruled out by how trees are planted, though the ranges of the columns leave it open:
        // two trunks in one column, a trunk over the pond's water, three trunks in two columns.
        {{"--where=tree1 = tree2", "--count"}, 1, "0\n", ""},
        {{"--where=tree3 = tree1 or abs(tree2 - pond) < 3"},
         1,
         "",
         "tessaloam: no seed makes such a world\n"},
        {{"--where=max(tree) - min(tree) < 2", "--count"}, 1, "0\n", ""},
        // Over a range, a search would say that none of the seeds tried makes such a world.
        {{"--where=min(tree) >= 48 and pond < 40", "--to=99"},
         1,
         "",
         "tessaloam: no seed makes such a world\n"},
        {{"--where=abs(tree1 - pond) <= 2", "--from=-5", "--to=5"},
         1,
         "",
         "tessaloam: no seed makes such a world\n"},
        {{"--pond=20", "--where=tree1 in 18..22 or tree3 = 49 and tree2 = 49"},
         1,
         "",
         "tessaloam: no seed makes such a world\n"},
        {{"--where=tree in 0..49 or pond = 3", "--where=not pond > 49", "--count"},
         0,
         "4294967296\n",
         ""},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args = {"find"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const Result result = run(tessaloam(args), {}, 10);
        EXPECT_EQ(result.status, c.status) << shown(args);
        EXPECT_EQ(result.out, c.out) << shown(args);
        EXPECT_EQ(result.err, c.err) << shown(args);
    }
}

// The line under a message that puts a caret under its character at offset: what the message
// shows before it, as spaces and its tabs, then the caret.
std::string caretLine(const std::string& message, std::size_t offset) {
    std::string line;
    for (std::size_t i = 0; i < offset; i++)
        line += message[i] == '\t' ? '\t' : ' ';
    return line + "^";
}

// A wrong condition is a usage error: one line says what was expected and shows the condition,
// and the caret on the line under it stands under the first wrong character.
TEST_F(FindWhereTest, AWrongConditionIsShownWithACaret) {
    const std::string where = "tessaloam: --where: ";
    const std::string columns = "a number, a column (pond, tree, tree1, tree2, tree3), abs, min, "
                                "max, not or '('";
    const std::string comparison = "expected a comparison: in, =, !=, <, <=, > or >=: ";
    const struct {
        std::vector<std::string> args;
        std::string message;
        std::string wrong; // the first wrong character and what follows it; "" for no caret
    } cases[] = {
        {{"--where=pond in 2x..30"},
         where + "expected '..' between the range's ends: pond in 2x..30",
         "x..30"},
        {{"--where=pond and tree < 3"}, where + comparison + "pond and tree < 3", "and tree < 3"},
        {{"--where=pond = 1", "--where=tree in 1..3 )"},
         where + "expected 'and', 'or' or the end: tree in 1..3 )",
         ")"},
        {{"--where=\tpond ! 3"}, where + comparison + "\tpond ! 3", "! 3"},
        {{"--where=pond\n= \n!"},
         where + "expected a number, a column (pond, tree, tree1, tree2, tree3), abs, min, max or "
                 "'(': pond =  !",
         "!"},
        {{"--where="}, where + "expected " + columns + ": ", ""},
        {{"--where=flower1 = 3"},
         where + "expected pond or a tree (a flower needs --flora): flower1 = 3",
         "flower1 = 3"},
        {{"--flora", "--where=flower6 = 3"},
         where + "expected a number, a column (pond, tree, tree1, tree2, tree3, flower, flower1 "
                 "to flower5), abs, min, max, not or '(': flower6 = 3",
         "flower6 = 3"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args = {"find"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const Result result = run(tessaloam(args));
        EXPECT_EQ(result.status, 2) << shown(args);
        EXPECT_EQ(result.out, "") << shown(args);
        const std::size_t at = c.message.size() - c.wrong.size();
        EXPECT_EQ(result.err, c.message + "\n" + caretLine(c.message, at) + "\n" + USAGE)
            << shown(args);
    }
    const struct {
        std::vector<std::string> args;
        std::string reason;
    } tooLarge[] = {
        {{"--where=min(tree + min(tree + min(tree + min(tree + min(tree + min(tree + min(tree + "
          "min(tree + min(tree + min(tree + min(tree))))))))))) = 3"},
         "the condition is too large once each tree in it is counted for each of the three "
         "trunks"},
        {{"--flora", "--where=min(flower + min(flower + min(flower + min(flower + min(flower + "
                     "min(flower + min(flower))))))) = 3"},
         "the condition is too large once each tree and flower in it is counted for each of the "
         "trunks and flowers"},
        // The trees' part too large beside a flowers' part that is not.
        {{"--flora", "--where=flower1 = 3",
          "--where=min(tree + min(tree + min(tree + min(tree + min(tree + min(tree + min(tree + "
          "min(tree + min(tree + min(tree + min(tree))))))))))) = 3"},
         "the condition is too large once each tree in it is counted for each of the three "
         "trunks"},
    };
    for (const auto& c : tooLarge) {
        std::vector<std::string> args = {"find"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const Result result = run(tessaloam(args));
        EXPECT_EQ(result.status, 2) << shown(args);
        EXPECT_EQ(result.err, where + c.reason + "\n" + USAGE) << shown(args);
    }
    const Result help = run(tessaloam({"find", "--help"}));
    EXPECT_EQ(help.out.rfind(USAGE, 0), 0u) << help.out;
    EXPECT_NE(help.out.find("--where='abs(tree - pond) <= 3'"), std::string::npos) << help.out;
}

} // namespace
