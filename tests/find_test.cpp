// tessaloam find: the search against the plain srand and rand loop and against Mapgen's world,
// and the command as a process: its lines, limits, counts and statuses, the clock, the usage
// errors, its progress on a terminal only, and what an interruption leaves.
#include "mapgen.h"
#include "plain_planting.h"
#include "seedsearch.h"
#include "support.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <set>
#include <sstream>
#include <stdexcept>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

namespace {

const std::string USAGE = "usage: tessaloam find [--pond=A[-B]] [--tree=A[-B]]... "
                          "[--where=EXPR]... [--flora] [--from=SEED] [--to=SEED] [--seeds=FILE] "
                          "[--limit=N | --count] [--clock] [--format=plain|json] "
                          "[--print=FIELDS] [--jobs=N]\n";

bool inRange(int column, ColumnRange range) {
    return column >= range.low && column <= range.high;
}

// Whether each tree range holds a different tree, tried in every assignment.
bool plainMatch(const Planting& p, const SeedQuery& query) {
    if (!inRange(p.pond, query.pond))
        return false;
    int tree[3] = {0, 1, 2};
    do {
        bool all = true;
        for (std::size_t i = 0; i < query.trees.size(); i++)
            all = all && inRange(p.trunks[tree[i]], query.trees[i]);
        if (all)
            return true;
    } while (std::next_permutation(tree, tree + 3));
    return false;
}

std::string line(const Planting& p) {
    std::ostringstream out;
    out << p.seed << '\t' << int{p.pond} << '\t' << int{p.trunks[0]} << '\t' << int{p.trunks[1]}
        << '\t' << int{p.trunks[2]} << '\n';
    return out.str();
}

std::string lines(const std::vector<Planting>& plantings) {
    std::string text;
    for (const Planting& p : plantings)
        text += line(p);
    return text;
}

// Where two listings of many lines first differ, or "" when they are the same: a failure then
// names one line instead of printing, and diffing, millions.
std::string difference(const std::string& got, const std::string& want) {
    std::istringstream a(got);
    std::istringstream b(want);
    std::string x;
    std::string y;
    for (int n = 1;; n++) {
        const bool more = static_cast<bool>(std::getline(a, x));
        const bool wanted = static_cast<bool>(std::getline(b, y));
        if (!more && !wanted)
            return got == want ? "" : "the same lines, but not the same bytes";
        if (!more || !wanted || x != y)
            return "line " + std::to_string(n) + ": got '" + (more ? x : "(end)") + "', want '" +
                   (wanted ? y : "(end)") + "'";
    }
}

// The first matches from a seed on, the plain way.
std::vector<Planting> plainMatches(std::uint32_t first, std::size_t limit, const SeedQuery& query) {
    std::vector<Planting> found;
    for (std::uint32_t seed = first; found.size() < limit; seed++) {
        const Planting p = plainPlanting(static_cast<std::int32_t>(seed));
        if (plainMatch(p, query))
            found.push_back(p);
    }
    return found;
}

} // namespace

// For the names of the kernels' tests, in the namespace of what they name.
void PrintTo(SeedKernel kernel, std::ostream* out) {
    *out << (kernel == SeedKernel::plain  ? "plain"
             : kernel == SeedKernel::avx2 ? "avx2"
                                          : "avx512");
}

namespace {

// Each kernel this CPU runs, against the plain loop; the others are skipped, saying so.
class FindKernel : public ::testing::TestWithParam<SeedKernel> {};

INSTANTIATE_TEST_SUITE_P(EachKernel, FindKernel,
                         ::testing::Values(SeedKernel::plain, SeedKernel::avx2, SeedKernel::avx512),
                         [](const ::testing::TestParamInfo<SeedKernel>& info) {
                             return info.param == SeedKernel::plain  ? "plain"
                                    : info.param == SeedKernel::avx2 ? "avx2"
                                                                     : "avx512";
                         });

TEST_P(FindKernel, MatchesAreThoseOfThePlainLoop) {
    if (!kernelRuns(GetParam()))
        GTEST_SKIP() << "this CPU does not run the kernel";
    const SeedQuery all;
    const SeedQuery pondAndTrees = {{20, 30}, {{10, 19}, {35, 49}}};
    const SeedQuery edgePond = {{0, 2}, {{3, 5}}};
    const SeedQuery twoInOne = {{45, 49}, {{41, 45}, {41, 45}}};
    const SeedQuery treeOnly = {{0, 49}, {{22, 22}}};
    const SeedQuery threeTrees = {{0, 49}, {{0, 15}, {16, 30}, {31, 49}}};
    const SeedQuery sameTree = {{25, 25}, {{22, 22}, {22, 22}}}; // two trunks cannot share one
    const struct {
        std::int64_t first; // as a signed seed
        std::uint32_t count;
        const SeedQuery* query;
    } cases[] = {
        // Around 0, which srand takes for 1, through the wrap of 2^32.
        {-100000, 200000, &all},
        // Through 2147483647 to -2147483648, where the seed's sign turns.
        {2147483647 - 60000, 120000, &all},
        {2147483647 - 300000, 600000, &twoInOne},
        {-2147483648LL, 3, &all},
        {-2147483647, 100000, &all},
        {7, 13, &all},
        {-3, 5, &all},
        {123456789, 600000, &pondAndTrees},
        {-2000000000, 400000, &edgePond},
        {5000, 200000, &treeOnly},
        {987654321, 300000, &threeTrees},
        {0, 200000, &sameTree},
    };
    for (const auto& c : cases) {
        const auto first = static_cast<std::uint32_t>(c.first);
        std::vector<Planting> expected;
        for (std::uint32_t i = 0; i < c.count; i++) {
            const Planting p = plainPlanting(static_cast<std::int32_t>(first + i));
            if (plainMatch(p, *c.query))
                expected.push_back(p);
        }
        const SeedSearch search(*c.query, GetParam());
        std::vector<Planting> found;
        search.find(first, c.count, found);
        EXPECT_EQ(difference(lines(found), lines(expected)), "") << "from " << c.first;
        EXPECT_EQ(search.countMatches(first, c.count), expected.size()) << "from " << c.first;
        if (c.query == &sameTree)
            EXPECT_TRUE(expected.empty());
        else
            EXPECT_FALSE(expected.empty()) << "from " << c.first;
    }
    for (const std::int32_t seed : {0, 1, -1, 2147483647, -2147483647, -2147483647 - 1})
        EXPECT_EQ(line(plant(seed)), line(plainPlanting(seed))) << seed;
    EXPECT_TRUE(cLibraryRandAgrees());
}

std::string describe(const SeedQuery& query) {
    std::string text =
        "pond " + std::to_string(query.pond.low) + "-" + std::to_string(query.pond.high);
    for (const ColumnRange& tree : query.trees)
        text += ", tree " + std::to_string(tree.low) + "-" + std::to_string(tree.high);
    return text;
}

// A query is known to be impossible only where no planting could meet it; those that some
// planting meets are found among the seeds.
TEST(FindSearch, ImpossibleQueriesAreThoseNoPlantingMeets) {
    const struct {
        SeedQuery query;
        bool possible;
    } cases[] = {
        {{{0, 49}, {{0, 0}, {0, 0}, {0, 0}}}, false}, // three trunks in one column
        {{{0, 49}, {{7, 8}, {7, 8}, {8, 8}}}, false}, // three in two columns
        {{{0, 0}, {{0, 2}}}, false},                  // beside the pond's water
        {{{43, 43}, {{41, 45}}}, false},              // under the pond's water
        {{{20, 30}, {{25, 25}, {10, 10}}}, true},     // a pond away from 25
        {{{0, 49}, {{0, 1}, {0, 1}}}, true},          // two trunks in two columns
        {{{0, 49}, {{0, 2}, {0, 2}, {0, 2}}}, true},  // three in three
        {{{3, 3}, {{0, 0}, {6, 6}}}, true},           // just off the water
        {{{49, 49}, {{0, 46}, {0, 46}, {0, 46}}}, true},
        {{{0, 49}, {}}, true},
    };
    for (const auto& c : cases) {
        const SeedSearch search(c.query);
        EXPECT_EQ(search.possible(), c.possible) << describe(c.query);
        if (c.possible) {
            EXPECT_GT(search.countMatches(0, 1u << 24), 0u) << describe(c.query);
        }
    }
}

// Read back from the world: the pond's centre and the set of trunk columns (a map does not say
// which tree came first).
struct Seen {
    int pond = -1;
    std::set<int> trunks;
};

Seen seenIn(Map& map, const Node* water, const Node* wood) {
    Seen seen;
    int low = 50;
    int high = -1;
    for (int x = 0; x < 50; x++) {
        if (map.getNode(x, 31) == water) {
            low = std::min(low, x);
            high = std::max(high, x);
        }
        if (map.getNode(x, 30) == wood)
            seen.trunks.insert(x);
    }
    seen.pond = low == 0 ? high - 2 : low + 2;
    return seen;
}

std::set<int> trunkSet(const Planting& p) {
    return {p.trunks[0], p.trunks[1], p.trunks[2]};
}

TEST(FindSearch, PlantingsAreThoseOfMapgensWorld) {
    resetRegistry();
    for (const char* name :
         {"air", "grass", "dirt", "stone", "water", "wood", "leaves", "stil", "flower", "unknown"})
        new Node(std::string("tessaloam:") + name, 0, 0, 0);
    const Node* water = Node::getNodeByName("tessaloam:water");
    const Node* wood = Node::getNodeByName("tessaloam:wood");
    std::set<int> ponds;
    for (std::uint32_t i = 0; i < 3000; i++) {
        const auto seed = static_cast<std::int32_t>(i < 20 ? i - 10 : i * 2654435761u);
        std::srand(static_cast<unsigned>(seed));
        Map map;
        Mapgen mapgen(&map);
        const Seen seen = seenIn(map, water, wood);
        const Planting p = plant(seed);
        ASSERT_EQ(seen.pond, p.pond) << seed;
        ASSERT_EQ(seen.trunks, trunkSet(p)) << seed;
        ponds.insert(p.pond);
    }
    EXPECT_EQ(ponds.size(), 50u); // the edges, where the pond is clipped, among them
    resetRegistry();
}

// The command.

class FindTest : public ::testing::Test {
  protected:
    TempDir dir;
};

std::vector<std::vector<std::string>> fields(const std::string& out) {
    std::vector<std::vector<std::string>> rows;
    std::istringstream in(out);
    for (std::string text; std::getline(in, text);) {
        std::vector<std::string> row;
        std::istringstream cells(text);
        for (std::string cell; std::getline(cells, cell, '\t');)
            row.push_back(cell);
        rows.push_back(row);
    }
    return rows;
}

// Every printed match, made by generate and read back from world/map under the shipped ids.
TEST_F(FindTest, PrintsMatchesThatGenerateMakes) {
    const Result result = run(tessaloam({"find", "--pond=24-26", "--tree=20-23", "--limit=6"}));
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.err, "");
    const SeedQuery query = {{24, 26}, {{20, 23}}};
    EXPECT_EQ(result.out, lines(plainMatches(0, 6, query)));
    const auto rows = fields(result.out);
    ASSERT_EQ(rows.size(), 6u);
    makeWorkingDir(shippedDefinitions());
    resetRegistry();
    Node* water = new Node("tessaloam:water", 0, 0, 0);
    Node* wood = new Node("tessaloam:wood", 0, 0, 0);
    Node* other = new Node("other", 0, 0, 0);
    for (const auto& row : rows) {
        ASSERT_EQ(row.size(), 5u) << shown(row);
        const Result made = run(tessaloam({"generate", "--seed", row[0]}));
        ASSERT_EQ(made.status, 0) << made.err;
        // The shipped base mod gives water id 4 and wood id 5.
        Map map;
        std::istringstream text(readFile("world/map"));
        for (int x = 0; x < 50; x++) {
            for (int y = 0; y < 50; y++) {
                int id = -1;
                text >> id;
                map.setNode(x, y, id == 4 ? water : id == 5 ? wood : other);
            }
        }
        const Seen seen = seenIn(map, water, wood);
        EXPECT_EQ(std::to_string(seen.pond), row[1]) << row[0];
        EXPECT_EQ(seen.trunks,
                  (std::set<int>{std::stoi(row[2]), std::stoi(row[3]), std::stoi(row[4])}))
            << row[0];
    }
    resetRegistry();
}

// Option forms, --from across the wraps, --limit, and seeds 0 and 1 that srand takes alike.
TEST_F(FindTest, OptionsChooseTheSeedsPrinted) {
    const SeedQuery all;
    const SeedQuery query = {{25, 25}, {{22, 22}}};
    const struct {
        std::vector<std::string> args;
        std::uint32_t from;
        std::size_t count;
        const SeedQuery* query;
    } cases[] = {
        {{}, 0, 20, &all},
        {{"--limit=3", "--from=-1"}, 0xffffffffu, 3, &all},
        {{"--from", "2147483646", "--limit", "4"}, 2147483646u, 4, &all},
        {{"--fr=-2147483648", "--li=2"}, 0x80000000u, 2, &all},
        {{"--pond=25", "--tree=22"}, 0, 20, &query},
        {{"--tree", "22", "--pond", "25", "--limit=005"}, 0, 5, &query},
        {{"--po=25", "--tr=22", "--limit=2", "--jobs=1"}, 0, 2, &query},
        {{"--pond=25-25", "--tree=22-22", "--limit=3", "--jobs=3", "--"}, 0, 3, &query},
        {{"--pond=25", "--tree=22", "--from=2147483000", "--limit=3"}, 2147483000u, 3, &query},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args = {"find"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const Result result = run(tessaloam(args));
        EXPECT_EQ(result.status, 0) << shown(args) << result.err;
        EXPECT_EQ(result.err, "") << shown(args);
        EXPECT_EQ(result.out, lines(plainMatches(c.from, c.count, *c.query))) << shown(args);
    }
    const auto rows = fields(run(tessaloam({"find", "--limit=2"})).out);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0][0], "0");
    EXPECT_EQ(rows[1][0], "1");
    EXPECT_EQ(std::vector<std::string>(rows[0].begin() + 1, rows[0].end()),
              std::vector<std::string>(rows[1].begin() + 1, rows[1].end()));
    // No directory is needed: the search reads no mods.
    EXPECT_EQ(listDir("."), std::set<std::string>{});
}

// The matches among count seeds from first, the plain way.
std::vector<Planting> plainMatchesIn(std::uint32_t first, std::uint32_t count,
                                     const SeedQuery& query) {
    std::vector<Planting> found;
    for (std::uint32_t i = 0; i < count; i++) {
        const Planting p = plainPlanting(static_cast<std::int32_t>(first + i));
        if (plainMatch(p, query))
            found.push_back(p);
    }
    return found;
}

// A range of seeds, --from to --to, counted and listed as the plain loop finds them: through
// the wrap of the sign and of 2^32, cut inside a chunk of the search, and down to one seed.
TEST_F(FindTest, RangesAreThoseOfThePlainLoop) {
    const SeedQuery all;
    const SeedQuery tree = {{0, 49}, {{22, 22}}};
    const SeedQuery pondAndTree = {{25, 25}, {{22, 22}}};
    const struct {
        std::vector<std::string> args;
        std::int64_t from;
        std::uint32_t seeds;
        const SeedQuery* query;
    } cases[] = {
        {{"--from=-100", "--to=99"}, -100, 200, &all},
        {{"--from=2147483000", "--to=-2147483000"}, 2147483000, 1297, &all},
        {{"--to=0"}, 0, 1, &all},
        {{"--from=-2147483648", "--to=-2147483648"}, -2147483648LL, 1, &all},
        {{"--tree=22", "--from=-300000", "--to=300000"}, -300000, 600001, &tree},
        {{"--tree=22", "--from=2147400000", "--to=-2147400000"}, 2147400000, 167297, &tree},
        // Past one chunk of a count, 2^20 seeds, and of a listing, 2^18, by a few seeds.
        {{"--pond=25", "--tree=22", "--from=5", "--to=1048581"}, 5, 1048577, &pondAndTree},
        {{"--pond=25", "--tree=22", "--from=-7", "--to=524293"}, -7, 524301, &pondAndTree},
        {{"--pond=25", "--tree=22", "--from=1000", "--to=1000"}, 1000, 1, &pondAndTree},
    };
    for (const auto& c : cases) {
        const std::vector<Planting> expected =
            plainMatchesIn(static_cast<std::uint32_t>(c.from), c.seeds, *c.query);
        std::vector<std::string> args = {"find", "--count"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const Result count = run(tessaloam(args));
        EXPECT_EQ(count.status, expected.empty() ? 1 : 0) << shown(args) << count.err;
        EXPECT_EQ(count.out, std::to_string(expected.size()) + "\n") << shown(args);
        EXPECT_EQ(count.err, "") << shown(args);

        args[1] = "--limit=0";
        args.emplace_back("--jobs=3");
        const Result listed = run(tessaloam(args));
        EXPECT_EQ(listed.status, expected.empty() ? 1 : 0) << shown(args) << listed.err;
        EXPECT_EQ(difference(listed.out, lines(expected)), "") << shown(args);
        EXPECT_EQ(listed.err,
                  expected.empty() ? "tessaloam: none of the seeds tried makes such a world\n" : "")
            << shown(args);
    }
}

TEST_F(FindTest, CountsAndStatusesAreGreps) {
    const struct {
        std::vector<std::string> args;
        int status;
        std::string out;
        std::string err;
    } cases[] = {
        // Known without a search: every seed makes some world.
        {{"--count"}, 0, "4294967296\n", ""},
        {{"--count", "--pond=0-49"}, 0, "4294967296\n", ""},
        {{"--count", "--from=7", "--to=6"}, 0, "4294967296\n", ""},
        {{"--count", "--from=-5", "--to=5"}, 0, "11\n", ""},
        // Counted over a range: the trees are not left out of a count whose pond can be
        // anywhere, and a range without a match counts 0 with grep's status.
        {{"--count", "--tree=22", "--to=99999"},
         0,
         std::to_string(plainMatchesIn(0, 100000, {{0, 49}, {{22, 22}}}).size()) + "\n",
         ""},
        {{"--count", "--pond=25", "--tree=22", "--from=0", "--to=0"}, 1, "0\n", ""},
        // Known without a search: a pond centred on 0 keeps every tree off columns 0 to 2, and
        // three trunks never share a column.
        {{"--count", "--pond=0", "--tree=0-2"}, 1, "0\n", ""},
        {{"--count", "--tree=0", "--tree=0", "--tree=0"}, 1, "0\n", ""},
        {{"--count", "--pond=43", "--tree=41-45"}, 1, "0\n", ""},
        {{"--pond=49", "--tree=47", "--from=5"}, 1, "", "tessaloam: no seed makes such a world\n"},
        {{"--tree=7-8", "--tree=7-8", "--tree=8"},
         1,
         "",
         "tessaloam: no seed makes such a world\n"},
        {{"--pond=25", "--tree=22", "--from=0", "--to=0"},
         1,
         "",
         "tessaloam: none of the seeds tried makes such a world\n"},
    };
    ASSERT_FALSE(plainMatch(plainPlanting(0), {{25, 25}, {{22, 22}}}));
    for (const auto& c : cases) {
        std::vector<std::string> args = {"find"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const Result result = run(tessaloam(args));
        EXPECT_EQ(result.status, c.status) << shown(args);
        EXPECT_EQ(result.out, c.out) << shown(args);
        EXPECT_EQ(result.err, c.err) << shown(args);
    }
}

std::string clockText(std::time_t utc, const char* offset, long offsetSeconds);

// The JSON line of a match, written out by hand.
std::string jsonLine(const Planting& p) {
    return "{\"seed\":" + std::to_string(p.seed) + ",\"pond\":" + std::to_string(p.pond) +
           ",\"trees\":[" + std::to_string(p.trunks[0]) + "," + std::to_string(p.trunks[1]) + "," +
           std::to_string(p.trunks[2]) + "]}\n";
}

// The shell line that runs find with standard input from a file.
std::vector<std::string> findReading(const std::string& file, const std::string& args) {
    return {"/bin/sh", "-c", "exec " + tessaloam({"find"})[0] + " find " + args + " <" + file};
}

// A list is tried in its order, repeats and all, each line as written by hand or as find
// prints it, from a file or from standard input.
TEST_F(FindTest, ListedSeedsAreTriedInTheirOrder) {
    const std::vector<std::int32_t> seeds = {74, 5,   -2147483647 - 1, 2147483647, 0, 1, 66,
                                             5,  -66, 123456789};
    const std::string list = "# chosen by hand\n"
                             "74\n"
                             "\n"
                             "  5  # the first match from 0\n"
                             "-2147483648\n"
                             "\t2147483647\n"
                             "0\t25\t1\t2\t3\n"
                             "1\t\n"
                             "   \t\n"
                             "66\n"
                             "5\n"
                             "-66 \n"
                             "000123456789"; // no newline at the end
    writeFile("list", list);
    const SeedQuery all;
    const SeedQuery some = {{20, 30}, {{10, 19}}};
    for (const SeedQuery* query : {&all, &some}) {
        std::vector<Planting> expected;
        for (const std::int32_t seed : seeds) {
            if (plainMatch(plainPlanting(seed), *query))
                expected.push_back(plainPlanting(seed));
        }
        ASSERT_FALSE(expected.empty());
        const std::string asked = query == &all ? "" : "--pond=20-30 --tree=10-19 ";
        const Result fromFile =
            run({"/bin/sh", "-c",
                 tessaloam({"find"})[0] + " find " + asked + "--seeds=list --limit=0"});
        EXPECT_EQ(fromFile.status, 0) << asked << fromFile.err;
        EXPECT_EQ(fromFile.out, lines(expected)) << asked;
        EXPECT_EQ(fromFile.err, "") << asked;
        const Result fromInput = run(findReading("list", asked + "--seeds=- --limit=3 --jobs=1"));
        EXPECT_EQ(fromInput.status, 0) << asked << fromInput.err;
        expected.resize(std::min<std::size_t>(expected.size(), 3));
        EXPECT_EQ(fromInput.out, lines(expected)) << asked;
    }
    // Listed but none matches; and an empty list.
    writeFile("empty", "# nothing\n\n");
    const struct {
        std::vector<std::string> args;
        int status;
        std::string out;
        std::string err;
    } cases[] = {
        {{"--seeds=list", "--pond=25", "--tree=49"},
         1,
         "",
         "tessaloam: none of the seeds tried makes such a world\n"},
        {{"--seeds=list", "--count"}, 0, "10\n", ""},
        {{"--seeds=empty", "--count"}, 1, "0\n", ""},
        {{"--seeds=empty"}, 1, "", "tessaloam: none of the seeds tried makes such a world\n"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args = {"find"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const Result result = run(tessaloam(args));
        EXPECT_EQ(result.status, c.status) << shown(args);
        EXPECT_EQ(result.out, c.out) << shown(args);
        EXPECT_EQ(result.err, c.err) << shown(args);
    }
}

// One search's output is the next one's list: a pond found over a range and then trees among
// its matches give the matches of both over the range, many chunks of threads long.
TEST_F(FindTest, OneSearchsOutputIsTheNextOnesList) {
    const Result ponds =
        run(tessaloam({"find", "--pond=15-35", "--from=-600000", "--to=599999", "--limit=0"}));
    ASSERT_EQ(ponds.status, 0) << ponds.err;
    writeFile("ponds", ponds.out);
    const SeedQuery both = {{15, 35}, {{10, 12}, {40, 49}}};
    const std::vector<Planting> expected =
        plainMatchesIn(static_cast<std::uint32_t>(-600000), 1200000, both);
    ASSERT_GT(fields(ponds.out).size(), 1u << 18) << "more than a chunk of a listing";
    const Result trees =
        run(findReading("ponds", "--seeds=- --tree=10-12 --tree=40-49 --limit=0 --jobs=3"));
    EXPECT_EQ(trees.status, 0) << trees.err;
    EXPECT_EQ(difference(trees.out, lines(expected)), "");
    const Result count =
        run(tessaloam({"find", "--seeds=ponds", "--tree=10-12", "--tree=40-49", "--count"}));
    EXPECT_EQ(count.out, std::to_string(expected.size()) + "\n");
    // Only the seeds are read from the lines: their worlds are planted again.
    EXPECT_EQ(run(tessaloam({"find", "--seeds=ponds", "--pond=36-49", "--count"})).out, "0\n");
}

// A list that cannot be read, or a line that is not a seed, ends find with status 2 before any
// match is printed, naming the file, the line and its text.
TEST_F(FindTest, ABadListIsRefused) {
    const struct {
        const char* contents;
        const char* said; // after "tessaloam: list:"
    } cases[] = {
        {"5\nfive\n", "2: 'five' is not a seed from -2147483648 to 2147483647"},
        {"2147483648\n", "1: '2147483648' is not a seed from -2147483648 to 2147483647"},
        {"-2147483649\n", "1: '-2147483649' is not a seed from -2147483648 to 2147483647"},
        {"1\n\n# x\n5 6\n", "4: '5 6' is not a seed from -2147483648 to 2147483647"},
        {"+5\n", "1: '+5' is not a seed from -2147483648 to 2147483647"},
        {"-\n", "1: '-' is not a seed from -2147483648 to 2147483647"},
        {"5\n7x\n", "2: '7x' is not a seed from -2147483648 to 2147483647"},
        {"-0000000000002147483649\n",
         "1: '-0000000000002147483649' is not a seed from -2147483648 to 2147483647"},
        {"2026-05-01T14:03:12+02:00\t5\t25\n",
         "1: '2026-05-01T14:03:12+02:00\t5\t25' is not a seed from -2147483648 to 2147483647"},
    };
    for (const auto& c : cases) {
        writeFile("list", c.contents);
        const Result result = run(tessaloam({"find", "--seeds=list"}));
        EXPECT_EQ(result.status, 2) << c.contents;
        EXPECT_EQ(result.out, "") << c.contents;
        EXPECT_EQ(result.err, std::string("tessaloam: list:") + c.said + "\n") << c.contents;
    }
    const Result input = run(findReading("list", "--seeds=- --count"));
    EXPECT_EQ(input.status, 2);
    EXPECT_EQ(input.err.rfind("tessaloam: standard input:1: '", 0), 0u) << input.err;
    ASSERT_EQ(mkdir("folder", 0755), 0);
    const struct {
        const char* path;
        std::string err;
    } unreadable[] = {
        {"missing", "tessaloam: cannot open missing: No such file or directory\n"},
        {"folder", "tessaloam: cannot open folder: Is a directory\n"},
    };
    for (const auto& c : unreadable) {
        const Result result = run(tessaloam({"find", std::string("--seeds=") + c.path}));
        EXPECT_EQ(result.status, 2) << c.path;
        EXPECT_EQ(result.out, "") << c.path;
        EXPECT_EQ(result.err, c.err) << c.path;
    }
    // A read that fails is the device's error, never the end of the list.
    writeFile("list", "5\n66\n");
    const Result failed = run(tessaloam({"find", "--seeds=list"}),
                              {std::string("LD_PRELOAD=") + FAULTS, "TESSALOAM_FAULTS=read:1:5",
                               "ASAN_OPTIONS=verify_asan_link_order=0"});
    EXPECT_EQ(failed.status, 2);
    EXPECT_EQ(failed.out, "");
    EXPECT_EQ(failed.err, "tessaloam: cannot read list: Input/output error\n");
}

// JSON lines and the plain columns asked for, each against the plain loop over a range.
TEST_F(FindTest, FormatAndPrintChooseHowMatchesAreWritten) {
    const SeedQuery query = {{24, 26}, {{20, 23}}};
    const std::vector<Planting> expected = plainMatchesIn(2147480000u, 10000, query);
    ASSERT_GT(expected.size(), 3u);
    const std::vector<std::string> range = {"find", "--pond=24-26", "--tree=20-23",
                                            "--from=2147480000", "--to=-2147477297"};
    std::string json;
    for (const Planting& p : expected)
        json += jsonLine(p);
    const struct {
        std::vector<std::string> args;
        std::string out;
    } cases[] = {
        {{"--format=json", "--limit=0"}, json},
        {{"--format=plain", "--limit=0"}, lines(expected)},
        {{"--format=json", "--limit=2"}, json.substr(0, json.find('\n', json.find('\n') + 1) + 1)},
        {{"--format", "json", "--count"}, "{\"count\":" + std::to_string(expected.size()) + "}\n"},
        {{"--format=plain", "--count"}, std::to_string(expected.size()) + "\n"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args = range;
        args.insert(args.end(), c.args.begin(), c.args.end());
        const Result result = run(tessaloam(args));
        EXPECT_EQ(result.status, 0) << shown(args) << result.err;
        EXPECT_EQ(result.out, c.out) << shown(args);
    }
    // Known without a search, and none.
    EXPECT_EQ(run(tessaloam({"find", "--count", "--format=json"})).out, "{\"count\":4294967296}\n");
    const Result none =
        run(tessaloam({"find", "--count", "--format=json", "--pond=0", "--tree=1"}));
    EXPECT_EQ(none.status, 1);
    EXPECT_EQ(none.out, "{\"count\":0}\n");

    const struct {
        const char* fields;
        std::vector<int> columns; // of a full line: seed, pond, trunks
    } prints[] = {
        {"seed", {0}},           {"tree3,tree2,tree1", {4, 3, 2}},
        {"pond,seed", {1, 0}},   {"seed,pond,tree1,tree2,tree3", {0, 1, 2, 3, 4}},
        {"tree1,tree1", {2, 2}},
    };
    const auto full = fields(lines(expected));
    for (const auto& c : prints) {
        std::string wanted;
        for (const auto& row : full) {
            for (std::size_t i = 0; i < c.columns.size(); i++)
                wanted += (i == 0 ? "" : "\t") + row[static_cast<std::size_t>(c.columns[i])];
            wanted += "\n";
        }
        std::vector<std::string> args = range;
        args.push_back(std::string("--print=") + c.fields);
        args.emplace_back("--limit=0");
        const Result result = run(tessaloam(args));
        EXPECT_EQ(result.status, 0) << c.fields << result.err;
        EXPECT_EQ(result.out, wanted) << c.fields;
    }
    // With the clock, the time comes first, in JSON as on a plain line.
    const Result clock =
        run(tessaloam({"find", "--clock", "--format=json", "--pond=10-20", "--limit=1"}),
            {std::string("LD_PRELOAD=") + FIXED_CLOCK, "TESSALOAM_TEST_TIME=1700000000", "TZ=UTC0",
             "ASAN_OPTIONS=verify_asan_link_order=0"});
    const std::vector<Planting> first = plainMatches(1700000000u, 1, {{10, 20}, {}});
    EXPECT_EQ(clock.out, "{\"time\":\"" +
                             clockText(1700000000 + (first[0].seed - 1700000000), "+00:00", 0) +
                             "\"," + jsonLine(first[0]).substr(1));
    const Result printed =
        run(tessaloam({"find", "--clock", "--print=pond", "--pond=10-20", "--limit=1"}),
            {std::string("LD_PRELOAD=") + FIXED_CLOCK, "TESSALOAM_TEST_TIME=1700000000", "TZ=UTC0",
             "ASAN_OPTIONS=verify_asan_link_order=0"});
    EXPECT_EQ(printed.out, clockText(1700000000 + (first[0].seed - 1700000000), "+00:00", 0) +
                               "\t" + std::to_string(first[0].pond) + "\n");
}

TEST_F(FindTest, UsageErrorsSayWhy) {
    const struct {
        std::vector<std::string> args;
        std::string reason; // empty: getopt's own line is checked by its start
    } cases[] = {
        {{"--pond=50"}, "--pond must be a column from 0 to 49 or a range A-B of them, not '50'"},
        {{"--pond=-1"}, "--pond must be a column from 0 to 49 or a range A-B of them, not '-1'"},
        {{"--pond="}, "--pond must be a column from 0 to 49 or a range A-B of them, not ''"},
        {{"--pond=3-"}, "--pond must be a column from 0 to 49 or a range A-B of them, not '3-'"},
        {{"--pond=1-2-3"},
         "--pond must be a column from 0 to 49 or a range A-B of them, not '1-2-3'"},
        {{"--pond=x"}, "--pond must be a column from 0 to 49 or a range A-B of them, not 'x'"},
        {{"--tree=49-50"},
         "--tree must be a column from 0 to 49 or a range A-B of them, not '49-50'"},
        {{"--pond=30-20"}, "--pond=30-20 is an empty range: 30 is greater than 20"},
        {{"--tree=9-8"}, "--tree=9-8 is an empty range: 9 is greater than 8"},
        {{"--tree=1", "--tree=2", "--tree=3", "--tree=4"},
         "--tree is given more than three times, and there are three trees"},
        {{"--from=2147483648"},
         "--from must be a decimal number from -2147483648 to 2147483647, not '2147483648'"},
        {{"--from=-2147483649"},
         "--from must be a decimal number from -2147483648 to 2147483647, not '-2147483649'"},
        {{"--from=1x"}, "--from must be a decimal number from -2147483648 to 2147483647, not '1x'"},
        {{"--to=2147483648"},
         "--to must be a decimal number from -2147483648 to 2147483647, not '2147483648'"},
        {{"--to="}, "--to must be a decimal number from -2147483648 to 2147483647, not ''"},
        {{"--clock", "--to=5"}, "--clock goes on from the current second and takes no --to"},
        {{"--seeds=list", "--from=5"},
         "--seeds tries the seeds listed and takes no --from, --to or --clock"},
        {{"--to=5", "--seeds=-"},
         "--seeds tries the seeds listed and takes no --from, --to or --clock"},
        {{"--seeds=-", "--clock"},
         "--seeds tries the seeds listed and takes no --from, --to or --clock"},
        {{"--seeds="}, "--seeds needs a file, or - for standard input"},
        {{"--format=xml"}, "--format must be plain or json, not 'xml'"},
        {{"--format=json", "--print=seed"},
         "--format=json writes every field and takes no --print"},
        {{"--print=seed", "--count"}, "--count prints a number and takes no --print"},
        {{"--print=seed,trunk"},
         "--print takes the fields seed,pond,tree1,tree2,tree3 separated by commas, and 'trunk' is "
         "none of them"},
        {{"--print="},
         "--print takes the fields seed,pond,tree1,tree2,tree3 separated by commas, and '' is "
         "none of them"},
        {{"--print=seed,"},
         "--print takes the fields seed,pond,tree1,tree2,tree3 separated by commas, and '' is "
         "none of them"},
        {{"--count", "--limit=5"}, "--count counts every seed and takes no --limit"},
        {{"--limit=0", "--count"}, "--count counts every seed and takes no --limit"},
        {{"--clock", "--from=5"}, "--clock starts at the current second and takes no --from"},
        {{"--clock", "--count"}, "--clock takes no --count"},
        {{"--jobs=0"}, "--jobs must be a whole number from 1 to 4096, not '0'"},
        {{"--jobs=4097"}, "--jobs must be a whole number from 1 to 4096, not '4097'"},
        {{"--limit=-1"}, "--limit must be a whole number from 0 to 4294967296, not '-1'"},
        {{"--limit=4294967297"},
         "--limit must be a whole number from 0 to 4294967296, not '4294967297'"},
        {{"seeds"}, "unexpected argument 'seeds'"},
        {{"--", "--pond=3"}, "unexpected argument '--pond=3'"},
        {{"--c"}, ""},
        {{"--bogus"}, ""},
        {{"--pond"}, ""},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args = {"find"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const Result result = run(tessaloam(args));
        EXPECT_EQ(result.status, 2) << shown(args);
        EXPECT_EQ(result.out, "") << shown(args);
        if (!c.reason.empty()) {
            EXPECT_EQ(result.err, "tessaloam: " + c.reason + "\n" + USAGE) << shown(args);
        } else {
            EXPECT_EQ(result.err.rfind("tessaloam: ", 0), 0u) << shown(args);
            EXPECT_EQ(result.err.substr(result.err.find('\n') + 1), USAGE) << shown(args);
        }
    }
    const Result help = run(tessaloam({"find", "--help"}));
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.out.rfind(USAGE, 0), 0u) << help.out;
    EXPECT_NE(help.out.find("define every name"), std::string::npos);
    EXPECT_EQ(run(tessaloam({"help", "find"})).out, help.out);
    EXPECT_NE(run(tessaloam({"--help"})).out.find("\n  find "), std::string::npos);
}

std::string clockText(std::time_t utc, const char* offset, long offsetSeconds) {
    const std::time_t local = utc + offsetSeconds;
    std::tm tm = {};
    gmtime_r(&local, &tm);
    char text[64];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &tm);
    return text + std::string(offset);
}

// The seeds of the coming seconds, as worldgen takes them from a frozen clock, each with the
// time worldgen makes it; past 2038 the seeds go negative.
TEST_F(FindTest, ClockGivesTheTimeOfEachMatch) {
    const struct {
        long long clock;
        const char* tz;
        const char* offset;
        long offsetSeconds;
    } cases[] = {
        {1700000000, "XYZ-05:30", "+05:30", 19800},
        {2147483640, "UTC0", "+00:00", 0},
        {4294967290LL, "ABC+03", "-03:00", -10800},
    };
    const SeedQuery query = {{10, 20}, {}};
    for (const auto& c : cases) {
        const Result result =
            run(tessaloam({"find", "--clock", "--pond=10-20", "--limit=4"}),
                {std::string("LD_PRELOAD=") + FIXED_CLOCK,
                 "TESSALOAM_TEST_TIME=" + std::to_string(c.clock), std::string("TZ=") + c.tz,
                 "ASAN_OPTIONS=verify_asan_link_order=0"});
        ASSERT_EQ(result.status, 0) << c.clock << ": " << result.err;
        std::string expected;
        for (const Planting& p : plainMatches(static_cast<std::uint32_t>(c.clock), 4, query)) {
            const std::uint32_t offset =
                static_cast<std::uint32_t>(p.seed) - static_cast<std::uint32_t>(c.clock);
            expected +=
                clockText(static_cast<std::time_t>(c.clock + offset), c.offset, c.offsetSeconds) +
                "\t" + line(p);
        }
        EXPECT_EQ(result.out, expected) << c.clock;
    }
}

// Starts argv with standard output and standard error on pipes, or on one pseudo-terminal,
// sends the signals one a second once the output so far is as asked (an empty text in standard
// error: after a second), and collects everything until it ends.
struct Interrupted {
    int status = -1;
    std::string out;
    std::string err;
    bool signalled = false; // it was still running when the first signal was sent
    std::size_t outAtSignal = 0;
};

struct Stop {
    std::string text; // in standard error
    std::vector<int> signals = {SIGINT};
    std::vector<int> ignored = {}; // ignored in the process from its start
    bool outputClosed = false;     // standard output a pipe that nobody reads, SIGPIPE ignored
    bool onOutput = false;         // wait for standard output to hold anything, not for text
};

Interrupted interruptWhen(const std::vector<std::string>& argv, bool terminal, const Stop& stop) {
    std::vector<char*> args;
    for (const std::string& arg : argv)
        args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    int out[2] = {-1, -1};
    int err[2] = {-1, -1};
    pid_t pid;
    if (terminal) {
        termios raw = {};
        cfmakeraw(&raw);
        pid = forkpty(&err[0], nullptr, &raw, nullptr);
    } else {
        if (pipe(out) != 0 || pipe(err) != 0)
            throw std::runtime_error("pipe failed");
        if (stop.outputClosed)
            close(out[0]);
        pid = fork();
        if (pid == 0) {
            dup2(out[1], 1);
            dup2(err[1], 2);
            if (!stop.outputClosed)
                close(out[0]);
            close(err[0]);
        }
    }
    if (pid < 0)
        throw std::runtime_error(std::string("fork: ") + std::strerror(errno));
    if (pid == 0) {
        for (const int signal : stop.ignored)
            std::signal(signal, SIG_IGN);
        if (stop.outputClosed)
            std::signal(SIGPIPE, SIG_IGN);
        alarm(120);
        execv(args[0], args.data());
        _exit(127);
    }
    if (!terminal) {
        close(out[1]);
        close(err[1]);
    }
    Interrupted result;
    std::size_t sent = 0;
    std::time_t sentAt = 0;
    bool outOpen = !terminal && !stop.outputClosed;
    bool errOpen = true;
    const std::time_t started = std::time(nullptr);
    while (outOpen || errOpen) {
        const bool ready = stop.onOutput       ? !result.out.empty()
                           : stop.text.empty() ? std::time(nullptr) > started + 1
                                               : result.err.find(stop.text) != std::string::npos;
        if (sent < stop.signals.size() && ready && (sent == 0 || std::time(nullptr) > sentAt)) {
            if (sent == 0) {
                result.signalled = true;
                result.outAtSignal = result.out.size();
            }
            kill(pid, stop.signals[sent++]);
            sentAt = std::time(nullptr);
        }
        pollfd fds[2] = {{err[0], POLLIN, 0}, {outOpen ? out[0] : -1, POLLIN, 0}};
        if (poll(fds, 2, 100) <= 0)
            continue;
        char buffer[65536];
        if (fds[0].revents != 0) {
            const ssize_t n = read(err[0], buffer, sizeof buffer);
            if (n > 0)
                result.err.append(buffer, static_cast<std::size_t>(n));
            else if (n == 0 || errno != EINTR)
                errOpen = false;
        }
        if (outOpen && fds[1].revents != 0) {
            const ssize_t n = read(out[0], buffer, sizeof buffer);
            if (n > 0)
                result.out.append(buffer, static_cast<std::size_t>(n));
            else if (n == 0 || errno != EINTR)
                outOpen = false;
        }
    }
    close(err[0]);
    if (!terminal && !stop.outputClosed)
        close(out[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

Interrupted interruptWhen(const std::vector<std::string>& argv, bool terminal,
                          const std::string& text) {
    Stop stop;
    stop.text = text;
    return interruptWhen(argv, terminal, stop);
}

// On a terminal the progress line is drawn over itself and cleared before the message; through
// a pipe nothing but the message is written.
TEST_F(FindTest, ProgressOnlyOnATerminal) {
    const std::vector<std::string> argv =
        tessaloam({"find", "--pond=25", "--tree=22", "--count", "--jobs=1"});
    const Interrupted shown = interruptWhen(argv, true, " s left");
    EXPECT_EQ(shown.status, 130);
    const std::string::size_type message = shown.err.find("tessaloam: find stopped at seed ");
    ASSERT_NE(message, std::string::npos) << shown.err;
    const std::string progress = shown.err.substr(0, message);
    EXPECT_EQ(progress.rfind("\rfind: ", 0), 0u) << progress;
    EXPECT_NE(progress.find(" of 4294967296 seeds ("), std::string::npos) << progress;
    EXPECT_NE(progress.find("%), "), std::string::npos) << progress;
    EXPECT_NE(progress.find(" M/s, "), std::string::npos) << progress;
    // Cleared: the last thing before the message is a carriage return after blanks.
    const std::string::size_type last = progress.rfind("\rfind: ");
    const std::string cleared = progress.substr(progress.find('\r', last + 1));
    EXPECT_EQ(cleared.find_first_not_of("\r "), std::string::npos) << cleared;
    EXPECT_EQ(cleared.back(), '\r');

    const Interrupted piped = interruptWhen(argv, false, "");
    EXPECT_EQ(piped.status, 130);
    EXPECT_EQ(piped.err.rfind("tessaloam: find stopped at seed ", 0), 0u) << piped.err;
    EXPECT_EQ(piped.err.find('\r'), std::string::npos) << piped.err;
    EXPECT_EQ(piped.out, "");
}

// Interrupted, it has printed exactly the matches before the seed it names, and going on from
// there repeats none and skips none.
TEST_F(FindTest, InterruptionSaysWhereToGoOn) {
    const SeedQuery query = {{25, 25}, {{22, 22}}};
    const SeedSearch search(query);
    // A range keeps its end, reached through the wrap.
    const struct {
        const char* from;
        const char* to;
    } ranges[] = {{"0", nullptr}, {"-1000000", nullptr}, {"0", "-2"}};
    for (const auto& range : ranges) {
        const char* from = range.from;
        std::vector<std::string> args = {"find",      "--pond=25", "--tree=22",
                                         "--limit=0", "--jobs=1",  std::string("--from=") + from};
        const std::string to = range.to ? std::string(" --to=") + range.to : "";
        if (range.to)
            args.push_back(to.substr(1));
        const Interrupted result = interruptWhen(tessaloam(args), false, "");
        ASSERT_EQ(result.status, 130) << result.err;
        const std::string prefix = "tessaloam: find stopped at seed ";
        ASSERT_EQ(result.err.rfind(prefix, 0), 0u) << result.err;
        const std::string seed =
            result.err.substr(prefix.size(), result.err.find(';') - prefix.size());
        EXPECT_EQ(result.err, prefix + seed + "; go on with --from=" + seed + to + "\n");
        const auto first = static_cast<std::uint32_t>(std::stoll(from));
        const auto reached = static_cast<std::uint32_t>(std::stoll(seed));
        std::vector<Planting> before;
        search.find(first, reached - first, before);
        EXPECT_EQ(difference(result.out, lines(before)), "") << from;

        const Result next =
            run(tessaloam({"find", "--pond=25", "--tree=22", "--limit=2", "--from=" + seed}));
        std::vector<Planting> after;
        search.find(reached, 0x100000, after);
        after.resize(2);
        EXPECT_EQ(next.out, lines(after));
    }
    // A count names the seed it reached and how many it counted before it.
    const Interrupted count = interruptWhen(
        tessaloam({"find", "--pond=25", "--tree=22", "--count", "--from=77", "--jobs=1"}), false,
        "");
    EXPECT_EQ(count.status, 130);
    EXPECT_EQ(count.out, "");
    const std::string prefix = "tessaloam: find stopped at seed ";
    ASSERT_EQ(count.err.rfind(prefix, 0), 0u) << count.err;
    const std::string::size_type comma = count.err.find(", after ");
    ASSERT_NE(comma, std::string::npos) << count.err;
    const auto reached = static_cast<std::uint32_t>(
        std::stoll(count.err.substr(prefix.size(), comma - prefix.size())));
    const std::string counted = std::to_string(search.countMatches(77, reached - 77u));
    EXPECT_EQ(count.err.substr(comma), ", after " + counted + " matching seeds from --from=77\n");
}

// SIGTERM and SIGHUP stop it as SIGINT does, each with its own status; a signal ignored when
// it started stays ignored.
TEST_F(FindTest, SignalsSayWhereToGoOn) {
    const std::vector<std::string> argv =
        tessaloam({"find", "--pond=25", "--tree=22", "--limit=0", "--jobs=1"});
    const std::string prefix = "tessaloam: find stopped at seed ";
    const struct {
        std::vector<int> signals;
        std::vector<int> ignored;
        int status;
    } cases[] = {
        {{SIGTERM}, {}, 128 + SIGTERM},
        {{SIGHUP}, {}, 128 + SIGHUP},
        {{SIGINT, SIGTERM}, {SIGINT}, 128 + SIGTERM},
        {{SIGHUP, SIGTERM, SIGINT}, {SIGHUP, SIGTERM}, 128 + SIGINT},
    };
    for (const auto& c : cases) {
        Stop stop;
        stop.signals = c.signals;
        stop.ignored = c.ignored;
        const Interrupted result = interruptWhen(argv, false, stop);
        EXPECT_EQ(result.status, c.status) << c.signals[0] << result.err;
        ASSERT_EQ(result.err.rfind(prefix, 0), 0u) << result.err;
        const std::string seed =
            result.err.substr(prefix.size(), result.err.find(';') - prefix.size());
        EXPECT_EQ(result.err, prefix + seed + "; go on with --from=" + seed + "\n");
        std::vector<Planting> before;
        SeedSearch({{25, 25}, {{22, 22}}})
            .find(0, static_cast<std::uint32_t>(std::stoll(seed)), before);
        EXPECT_EQ(difference(result.out, lines(before)), "") << c.signals[0];
    }
}

// Each match reaches a reader of a pipe as it is found, not once a buffer is full: the first
// bytes to arrive are whole lines, fewer than the smallest buffer a pipe gets.
TEST_F(FindTest, MatchesAreFlushedAsFound) {
    Stop stop;
    stop.onOutput = true;
    // A few thousand matches among all the seeds.
    const Interrupted result = interruptWhen(tessaloam({"find", "--pond=0", "--tree=3", "--tree=4",
                                                        "--tree=5", "--limit=0", "--jobs=1"}),
                                             false, stop);
    EXPECT_EQ(result.status, 130) << result.err;
    ASSERT_TRUE(result.signalled);
    EXPECT_GT(result.outAtSignal, 0u);
    EXPECT_LT(result.outAtSignal, 4096u);
    EXPECT_EQ(result.out.back(), '\n');
}

// Once standard output fails, it stops at once, saying why, with the errno of the write: a
// write that fails once and then takes the rest gets nothing more, as no later line would be
// what find says it is. Over a range of eight chunks of a listing, each with matches.
TEST_F(FindTest, StopsWhenOutputFails) {
    const std::vector<std::string> search = {"find",     "--pond=25",    "--tree=22",
                                             "--from=0", "--to=2097151", "--limit=0"};
    ASSERT_GT(plainMatchesIn(0, 1u << 18, {{25, 25}, {{22, 22}}}).size(), 0u);
    for (const char* jobs : {"--jobs=1", "--jobs=4"}) {
        std::vector<std::string> args = search;
        args.emplace_back(jobs);
        const Result failed =
            run(tessaloam(args), {std::string("LD_PRELOAD=") + FAULTS, "TESSALOAM_FAULT_STDOUT=1",
                                  "TESSALOAM_FAULT_BUFFER=1048576", "TESSALOAM_FAULTS=write:1:32",
                                  "ASAN_OPTIONS=verify_asan_link_order=0"});
        EXPECT_EQ(failed.status, 1) << jobs;
        EXPECT_EQ(failed.out, "") << jobs;
        EXPECT_EQ(failed.err, "tessaloam: cannot write standard output: Broken pipe\n") << jobs;
    }
    // A pipe that nobody reads.
    Stop stop;
    stop.outputClosed = true;
    stop.signals = {};
    const Interrupted closed = interruptWhen(tessaloam(search), false, stop);
    EXPECT_EQ(closed.status, 1);
    EXPECT_EQ(closed.err, "tessaloam: cannot write standard output: Broken pipe\n");
    // The count, known at once or searched.
    for (const char* query : {"--pond=0-49", "--pond=0 --to=99999", "--tree=0 --tree=0 --tree=0"}) {
        const std::string command =
            "exec " + tessaloam({"find"})[0] + " find --count " + query + " >/dev/full";
        const Result full = run({"/bin/sh", "-c", command});
        EXPECT_EQ(full.status, 1) << query;
        EXPECT_EQ(full.err, "tessaloam: cannot write standard output: No space left on device\n")
            << query;
    }
}

// On a terminal the progress line comes back after the matches that cleared it.
TEST_F(FindTest, ProgressIsRedrawnAfterMatches) {
    Stop stop;
    const Interrupted result = interruptWhen(tessaloam({"find", "--pond=0", "--tree=3", "--tree=4",
                                                        "--tree=5", "--limit=0", "--jobs=1"}),
                                             true, stop);
    EXPECT_EQ(result.status, 130);
    // Matches come between progress lines in short runs, each of the seeds that one thread
    // took at a time, never as many as a tenth of a second finds.
    const std::string::size_type drawn = result.err.find("\rfind: ");
    ASSERT_NE(drawn, std::string::npos) << result.err;
    std::istringstream text(result.err.substr(drawn));
    std::vector<std::vector<long long>> runs(1);
    for (std::string piece; std::getline(text, piece);) {
        const std::string::size_type drawnAgain = piece.rfind('\r');
        if (drawnAgain != std::string::npos) {
            piece.erase(0, drawnAgain + 1);
            if (!runs.back().empty())
                runs.emplace_back();
        }
        if (piece.find('\t') != std::string::npos)
            runs.back().push_back(std::stoll(piece));
    }
    std::size_t matches = 0;
    for (const auto& run : runs) {
        matches += run.size();
        if (!run.empty()) {
            EXPECT_LT(run.back() - run.front(), 1 << 20) << run.size() << " matches";
        }
    }
    EXPECT_GT(matches, 0u);
}

// A C library whose rand draws otherwise gets a refusal, not wrong answers.
TEST_F(FindTest, RefusesAnotherRand) {
    const Result result =
        run(tessaloam({"find", "--pond=25"}),
            {std::string("LD_PRELOAD=") + OTHER_RAND, "ASAN_OPTIONS=verify_asan_link_order=0"});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, "tessaloam: find cannot search here: this C library's rand draws "
                          "otherwise than the one whose worlds it computes\n");
}

} // namespace
