// The cells painted on a world (world/edits) as generate and check honour them, run as
// processes on records written as a stroke writes them.
#include "support.h"

#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <vector>

namespace {

// GoogleTest builds a new fixture object for each test, so each one has its own TempDir, which
// lives until that test ends. The tests pass state between processes through files with relative
// paths, such as world/map, world/edits and mods/tessaloam, so the order of writes and runs within
// a test matters.
class EditsTest : public ::testing::Test {
  protected:
    TempDir dir;
};

// The id in world/map at column x, row y.
std::string cellOf(int x, int y) {
    std::istringstream lines(readFile("world/map"));
    std::string line;
    // A line of the map is a column and an entry in it a row. Both loops run once more than the
    // index: x = 3 reads four lines and keeps the fourth.
    for (int i = 0; i <= x; i++)
        std::getline(lines, line);
    std::istringstream entries(line);
    std::string entry;
    for (int i = 0; i <= y; i++)
        entries >> entry;
    return entry;
}

// The world/map that generate makes with these words and no edit.
std::string bareWorld(const std::vector<std::string>& words) {
    std::vector<std::string> argv = {TESSALOAM, "generate", "--no-edits"};
    argv.insert(argv.end(), words.begin(), words.end());
    // Besides returning the map, this run leaves the world on disk, and later generate calls
    // without a seed build on it. The check is EXPECT because ASSERT cannot be used in a function
    // that returns a value.
    const Result result = run(argv);
    EXPECT_EQ(result.status, 0) << result.err;
    return readFile("world/map");
}

// The gold edit is the fifth line, the one the warnings name as world/edits:5.
const char* const RECORD = "tessaloam edits\nseed 7\nflowers no\n3 10 tessaloam:stone\n"
                           "4 10 tessaloam:gold\n";

TEST_F(EditsTest, AnEditWhoseNodeIsGoneIsSaidAndKeptAndComesBackWithItsMod) {
    makeWorkingDir(shippedDefinitions() + "gold #ffd700\n");
    const std::string seedWorld = bareWorld({"--seed", "7"});
    // Both cells are 0 before painting, so the 3 and 10 found later can only come from the edits.
    ASSERT_EQ(cellOf(3, 10), "0");
    ASSERT_EQ(cellOf(4, 10), "0");
    writeFile("world/edits", RECORD);
    Result result = run({TESSALOAM, "generate"});
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(cellOf(3, 10), "3");
    EXPECT_EQ(cellOf(4, 10), "10");
    EXPECT_EQ(run({TESSALOAM, "check"}).out, "");

    // Only gold loses its definition; the stone edit must still be applied.
    writeFile("mods/tessaloam", shippedDefinitions());
    result = run({TESSALOAM, "generate"});
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.err, "world/edits:5: warning: no mod defines tessaloam:gold any more: column "
                          "4, row 10 keeps the seed's node, and the record keeps the edit for "
                          "when a mod defines it again\n");
    EXPECT_EQ(cellOf(3, 10), "3");
    EXPECT_EQ(cellOf(4, 10), "0");
    EXPECT_EQ(readFile("world/edits"), RECORD);
    result = run({TESSALOAM, "check"});
    // The same lost node is a warning with status 0 in generate but makes check exit with 1.
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, "world/edits:5: warning: column 4, row 10 was painted tessaloam:gold, "
                          "which no mod defines any more: tessaloam generate keeps the seed's "
                          "node there, and the edit in the record for when a mod defines it "
                          "again\n");

    writeFile("mods/tessaloam", shippedDefinitions() + "gold #ffd700\n");
    ASSERT_EQ(run({TESSALOAM, "generate"}).status, 0);
    EXPECT_EQ(cellOf(4, 10), "10");
    EXPECT_NE(readFile("world/map"), seedWorld);
}

// A world with flowers keeps them through generate though its painted cells are no flowers'.
TEST_F(EditsTest, GenerateKeepsTheFlowersOfAPaintedWorld) {
    makeWorkingDir(shippedDefinitions());
    const std::string flowers = bareWorld({"--seed", "7", "--flora"});
    // If flowers did not change the map, the test would prove nothing. This call also replaces the
    // world with a flowerless one, so the next line builds the flowered one again.
    ASSERT_NE(flowers, bareWorld({"--seed", "7"}));
    ASSERT_EQ(run({TESSALOAM, "generate", "--seed", "7", "--flora", "--no-edits"}).status, 0);
    writeFile("world/edits", "tessaloam edits\nseed 7\nflowers yes\n3 10 tessaloam:stone\n");
    // The second run starts from a map that is already painted and must give the same result.
    for (int i = 0; i < 2; i++) {
        const Result result = run({TESSALOAM, "generate"});
        ASSERT_EQ(result.status, 0) << result.err;
        EXPECT_EQ(cellOf(3, 10), "3");
        std::string expected = flowers;
        // A column takes 101 characters and an entry two, a digit and its separator, so column 3,
        // row 10 is at 303 + 20 = 323. This holds only while the ids before it have one digit;
        // gold's 10 would shift the rest.
        expected[static_cast<std::size_t>(3 * 101 + 10 * 2)] = '3';
        EXPECT_EQ(readFile("world/map"), expected) << "run " << i;
    }
    EXPECT_EQ(run({TESSALOAM, "check"}).out, "");
}

TEST_F(EditsTest, AnotherSeedLeavesTheRecordAloneAndItsEditsOut) {
    makeWorkingDir(shippedDefinitions() + "gold #ffd700\n");
    const std::string other = bareWorld({"--seed", "8"});
    writeFile("world/edits", RECORD);
    Result result = run({TESSALOAM, "generate", "--seed", "8"});
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(readFile("world/map"), other);
    EXPECT_EQ(readFile("world/edits"), RECORD);
    result = run({TESSALOAM, "check"});
    // Searching backwards from position 0 can match only at the start, so this pins how the output
    // begins and leaves the rest free.
    EXPECT_EQ(result.out.rfind("world/edits:2: warning: the record is of the world of seed 7, but "
                               "world/seed holds 8",
                               0),
              0u)
        << result.out;
}

// What cannot be trusted is not used: generate says why and writes nothing, unless told to leave
// the edits out; a stroke's record that touch emptied is no record and no refusal.
TEST_F(EditsTest, GenerateRefusesARecordItCannotTrust) {
    struct Case {
        const char* record;
        const char* said;
    };
    // Each record breaks one rule: a missing final newline, a wrong first line, and a cell named
    // twice, reported at its second mention.
    const Case cases[] = {
        {"tessaloam edits\nseed 7\nflowers no\n3 10 tessaloam:stone",
         "tessaloam: world/edits:4: the last line does not end; fix or remove it, or rebuild the "
         "world without its edits with --no-edits\n"},
        {"garbage\n", "tessaloam: world/edits:1: the first line is not \"tessaloam edits\"; fix or "
                      "remove it, or rebuild the world without its edits with --no-edits\n"},
        {"tessaloam edits\nseed 7\nflowers no\n3 10 tessaloam:stone\n3 10 tessaloam:dirt\n",
         "tessaloam: world/edits:5: the cell x 3, y 10 is named twice; fix or remove it, or "
         "rebuild the world without its edits with --no-edits\n"},
    };
    makeWorkingDir(shippedDefinitions());
    for (const Case& c : cases) {
        const std::string bare = bareWorld({"--seed", "7"});
        writeFile("world/edits", c.record);
        // Taken after the record is written, so the comparison covers only what the refused
        // generate does.
        const auto before = snapshot("world");
        Result result = run({TESSALOAM, "generate"});
        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(result.err, c.said);
        EXPECT_EQ(snapshot("world"), before);
        result = run({TESSALOAM, "generate", "--no-edits"});
        EXPECT_EQ(result.status, 0) << result.err;
        EXPECT_EQ(readFile("world/map"), bare);
    }
    writeFile("world/edits", "");
    const Result result = run({TESSALOAM, "generate"});
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(run({TESSALOAM, "check"}).out, "");
}

} // namespace
