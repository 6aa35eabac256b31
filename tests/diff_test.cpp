// tessaloam diff as a user runs it: each kind of operand, the lines, the JSON parsed back, the
// picture read back, the page's table, the exit statuses, and git diff through its textconv.
#include "support.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <pty.h>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// Runs the tessaloam program's diff command as a separate process and checks its exit status, both
// output streams and the files it makes. The fixture generates the world of one fixed seed in a
// fresh working directory; a test then changes the map, mods, edit record or history by hand and
// compares the result with what diff reports. Maps pass through a grid of text entries, so a test
// can change single cells or renumber a whole world and write it back. Expected statuses follow
// one scheme: 0 when the sides agree, 1 when cells differ, 2 for trouble.
constexpr int SEED = 424242;

// The map's text as a grid of entries, [x][y], and back.
std::vector<std::vector<std::string>> entries(const std::string& text) {
    // Each line of the map is one column, so the line number is x and the position of a word in
    // the line is y. An empty line still adds an empty column, which keeps the x of the lines
    // after it right.
    std::vector<std::vector<std::string>> grid;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        grid.emplace_back();
        std::istringstream words(line);
        for (std::string word; words >> word;)
            grid.back().push_back(word);
    }
    return grid;
}

// Writes one column to a line, with a space after each entry, including the last. entries() splits
// on white space, so reading this text back gives the same grid.
std::string mapText(const std::vector<std::vector<std::string>>& grid) {
    std::string text;
    for (const auto& column : grid) {
        for (const std::string& entry : column)
            text += entry + " ";
        text += "\n";
    }
    return text;
}

// Sets the entries of cells of the map at path.
void setCells(const std::string& path,
              const std::vector<std::pair<std::pair<int, int>, int>>& ids) {
    // Reads the whole map, replaces the entries and writes the whole map back. The indexes are not
    // checked, so each cell must lie inside the grid that the file holds. The edit record and the
    // history are left alone, so the change reaches diff through the map file itself.
    auto grid = entries(readFile(path));
    for (const auto& [cell, id] : ids)
        grid[static_cast<std::size_t>(cell.first)][static_cast<std::size_t>(cell.second)] =
            std::to_string(id);
    writeFile(path, mapText(grid));
}

// The shipped mods' ids: 3 stone, 4 water.
constexpr int STONE = 3, WATER = 4;

// A tenth of the colour on white, each component rounded.
unsigned faded(unsigned colour) {
    // For each of the three 8-bit components, the distance from white is divided by ten, and the 5
    // added first makes the integer division round to nearest. Component 0 gives 255 - (255 + 5) /
    // 10 = 255 - 26 = 229; component 255 gives 255 - 5 / 10 = 255, so white stays white.
    unsigned result = 0;
    for (int shift = 0; shift <= 16; shift += 8)
        result |= (255 - (255 - (colour >> shift & 0xff) + 5) / 10) << shift;
    return result;
}

// GoogleTest makes a new fixture object for each test, so the edits one test makes to its world,
// mods or history do not carry over to the next. seedWorld keeps the generated map's text from
// before any change, for tests that need the unpainted world again.
class DiffTest : public ::testing::Test {
  protected:
    void SetUp() override {
        makeWorkingDir(shippedDefinitions());
        // Diff finds a seed and a history entry here because the world comes from the program
        // itself, not from a map written by hand. If this fails, the fatal assertion keeps the
        // test body from running on a missing world.
        ASSERT_EQ(run(tessaloam({"generate", "--seed", std::to_string(SEED)})).status, 0);
        seedWorld = readFile("world/map");
    }

    // Paints two cells of the sky as a user would: stone at 12 1, water at 30 2.
    void paint() { setCells("world/map", {{{12, 1}, STONE}, {{30, 2}, WATER}}); }

    TempDir dir;
    std::string seedWorld;
};

// A line reads x, y, the name on the first side, an arrow, the name on the second side. Lines come
// in order of x, then y, so 12 1 stands before 30 2. UNPAINTED is the same pair of cells with the
// sides exchanged.
const std::string PAINTED = "12 1 tessaloam:air -> tessaloam:stone\n"
                            "30 2 tessaloam:air -> tessaloam:water\n";
const std::string UNPAINTED = "12 1 tessaloam:stone -> tessaloam:air\n"
                              "30 2 tessaloam:water -> tessaloam:air\n";

TEST_F(DiffTest, EachOperandIsTheWorldItNames) {
    paint();
    // The seed's world elsewhere: a map file, and a directory whose mods give every name
    // another id, by a mod listed before the base mod.
    writeFile("seedmap", seedWorld);
    ASSERT_EQ(system("mkdir -p other/game other/mods other/world"), 0);
    // The mod "first" defines one name and is loaded first, so it takes id 0 and the base mod's
    // names each move up by one: air from 0 to 1, stone from 3 to 4.
    writeFile("other/game/mods", "first\ntessaloam\n");
    writeFile("other/mods/first", "one #102030\n");
    writeFile("other/mods/tessaloam", shippedDefinitions());
    // Adding 1 to each entry follows that shift, so the map in other has different numbers but the
    // same names as the seed's world. A comparison by number would find all 2500 cells different;
    // by name, none differ.
    auto shifted = entries(seedWorld);
    for (auto& column : shifted) {
        for (std::string& entry : column)
            entry = std::to_string(std::stoi(entry) + 1);
    }
    writeFile("other/world/map", mapText(shifted));
    // paint() changes the map file alone, so the matching record is written by hand here. It names
    // the same two cells over the same seed, which is why the operand edits equals the painted
    // world/map and differs from the bare seed.
    writeFile("world/edits", "tessaloam edits\nseed " + std::to_string(SEED) +
                                 "\nflowers no\n12 1 tessaloam:stone\n30 2 tessaloam:water\n");
    const std::string ids = "ids differ: tessaloam:air is 1 in other, 0 in world/map, and 6 "
                            "other names\n";
    // With no operand the seed's world is compared with world/map; with one, that operand is the
    // first side and world/map the second; with two, they are the sides in the order given. That
    // is why the paint shows as air to stone for most single operands, and reversed when the
    // painted world comes first.
    struct Case {
        std::vector<std::string> operands;
        int status;
        std::string out, err;
    } cases[] = {
        {{}, 1, PAINTED, "2 cells differ; 2498 are the same\n"},
        {{"seed:" + std::to_string(SEED)}, 1, PAINTED, "2 cells differ; 2498 are the same\n"},
        {{"world/map", "seed:" + std::to_string(SEED)},
         1,
         UNPAINTED,
         "2 cells differ; 2498 are the same\n"},
        {{"seedmap"}, 1, PAINTED, "2 cells differ; 2498 are the same\n"},
        {{"seedmap", "seedmap"}, 0, "", "0 cells differ; 2500 are the same\n"},
        {{"other"}, 1, PAINTED, ids + "2 cells differ; 2498 are the same\n"},
        {{"other", "seedmap"},
         0,
         "",
         "ids differ: tessaloam:air is 1 in other, 0 in seedmap, and 6 other names\n"
         "0 cells differ; 2500 are the same\n"},
        {{"edits"}, 0, "", "0 cells differ; 2500 are the same\n"},
        {{"edits", "seed:" + std::to_string(SEED)},
         1,
         UNPAINTED,
         "2 cells differ; 2498 are the same\n"},
        // Trouble, each said once.
        {{"nosuch"}, 2, "", "tessaloam: cannot open nosuch: No such file or directory\n"},
        {{"world"}, 2, "", "tessaloam: cannot open world/game/mods: No such file or directory\n"},
        {{"seed:12x"},
         2,
         "",
         "tessaloam: 'seed:12x' is not seed:N or seed:N+flora, N a decimal number from "
         "-2147483648 to 2147483647\n"},
        // The history: entry 1 is the seed's world that SetUp generated; the paint came after.
        {{"@1"}, 1, PAINTED, "2 cells differ; 2498 are the same\n"},
        {{"@1", "seedmap"}, 0, "", "0 cells differ; 2500 are the same\n"},
        {{"seedmap", "@1"}, 0, "", "0 cells differ; 2500 are the same\n"},
        {{"@2"}, 2, "", "tessaloam: there is no @2: world/history ends at entry 1\n"},
        {{"@1", "@9223372036854775807"},
         2,
         "",
         "tessaloam: there is no @9223372036854775807: world/history ends at entry 1\n"},
        {{"./@1"}, 2, "", "tessaloam: cannot open ./@1: No such file or directory\n"},
        {{"@"}, 2, "", "tessaloam: '@' is not @N, N the number of an entry of world/history\n"},
        {{"@x"}, 2, "", "tessaloam: '@x' is not @N, N the number of an entry of world/history\n"},
        {{"@-1"}, 2, "", "tessaloam: '@-1' is not @N, N the number of an entry of world/history\n"},
        {{"@1 "}, 2, "", "tessaloam: '@1 ' is not @N, N the number of an entry of world/history\n"},
        {{"@9223372036854775808"},
         2,
         "",
         "tessaloam: '@9223372036854775808' is not @N, N the number of an entry of "
         "world/history\n"},
        {{"seed:1", "seed:2", "seed:3"}, 2, "", "tessaloam: unexpected argument 'seed:3'\n"},
        {{""}, 2, "", "tessaloam: an operand must not be empty\n"},
    };
    // The cases share one working directory and run in order, so they also rely on diff leaving
    // the history as it was: @2 is still expected not to exist after the many runs before it.
    for (const Case& c : cases) {
        std::vector<std::string> args = {"diff"};
        args.insert(args.end(), c.operands.begin(), c.operands.end());
        const Result result = run(tessaloam(args));
        EXPECT_EQ(result.status, c.status) << shown(c.operands);
        EXPECT_EQ(result.out, c.out) << shown(c.operands);
        // A usage error goes on with the usage line.
        if (c.status == 2)
            EXPECT_EQ(result.err.substr(0, c.err.size()), c.err) << shown(c.operands);
        else
            EXPECT_EQ(result.err, c.err) << shown(c.operands);
    }
}

// @0 is the world before the first entry: none, where the first entry made the world; and
// without a history there is no entry to name.
TEST_F(DiffTest, TheWorldBeforeTheFirstEntryAndNoHistory) {
    // No cell exists on the side @0, so all 2500 count as different and their old value is printed
    // as nothing.
    const Result before = run(tessaloam({"diff", "@0", "@1"}));
    EXPECT_EQ(before.status, 1);
    EXPECT_EQ(before.err, "2500 cells differ; 0 are the same\n");
    // Takes the first line with its newline. Were there no newline, find would give npos, adding 1
    // would wrap to 0, and the empty string would fail the comparison.
    EXPECT_EQ(before.out.substr(0, before.out.find('\n') + 1), "0 0 nothing -> tessaloam:air\n");
    // The history goes only after the first run has used it. The same operand @0 now has to be
    // trouble, not an empty world.
    ASSERT_EQ(std::remove("world/history"), 0);
    const Result none = run(tessaloam({"diff", "@0"}));
    EXPECT_EQ(none.status, 2);
    EXPECT_EQ(none.out, "");
    EXPECT_EQ(none.err, "tessaloam: there is no @0: there is no world/history, since no change "
                        "of tessaloam has been made here\n");
}

// The line names the first name whose ids differ and counts the others.
TEST_F(DiffTest, IdsThatDifferAreOneLine) {
    // The position of a name in this list is its id in the shipped mod. The loop below depends on
    // that to turn the entries of seedWorld into names, so the order must match the shipped
    // definitions.
    const std::vector<std::string> shipped = {"air",  "grass",  "dirt", "stone",  "water",
                                              "wood", "leaves", "stil", "flower", "unknown"};
    struct Case {
        std::vector<std::string> names; // the base mod's short names, in order
        std::string line;
    } cases[] = {
        {shipped, ""},
        {{"grass", "air", "dirt", "stone", "water", "wood", "leaves", "stil", "flower", "unknown"},
         "ids differ: tessaloam:air is 1 in other, 0 in world/map, and 1 other name\n"},
        {{"air", "grass", "dirt", "stone", "water", "wood", "extra", "leaves", "stil", "flower",
          "unknown"},
         "ids differ: tessaloam:leaves is 7 in other, 6 in world/map\n"},
    };
    for (const Case& c : cases) {
        // The directory is removed before each case, so no mod or map of the case before can take
        // part.
        ASSERT_EQ(system("rm -rf other && mkdir -p other/game other/mods other/world"), 0);
        writeFile("other/game/mods", "tessaloam\n");
        std::string definitions;
        for (const std::string& name : c.names)
            definitions += name + " #102030\n";
        writeFile("other/mods/tessaloam", definitions);
        auto grid = entries(seedWorld);
        for (auto& column : grid) {
            for (std::string& entry : column) {
                // Translates an id of the shipped mod to the id the same name has in this case's
                // mod. In the second case entry 0 is air, found at position 1, so 1 is written; in
                // the third, 6 is leaves, which "extra" pushes to 7. Each shipped name must be in
                // c.names, or find would return the end and an undefined id would be written.
                const std::string& name = shipped[static_cast<std::size_t>(std::stoi(entry))];
                entry = std::to_string(std::find(c.names.begin(), c.names.end(), name) -
                                       c.names.begin());
            }
        }
        writeFile("other/world/map", mapText(grid));
        const Result result = run(tessaloam({"diff", "other"}));
        // Ids that differ while the names agree are no difference between the worlds: the status
        // stays 0, standard output stays empty, and the line about ids goes to standard error
        // before the count. In the third case stil, flower and unknown move too, yet the expected
        // line mentions leaves alone.
        EXPECT_EQ(result.status, 0) << c.line;
        EXPECT_EQ(result.out, "") << c.line;
        EXPECT_EQ(result.err, c.line + "0 cells differ; 2500 are the same\n");
    }
}

TEST_F(DiffTest, TheSeedsWorldHasFlowersWhereTheWorldIsCloserToThem) {
    // Generates the world again, this time with flowers. A plain diff must then pick the flowered
    // form of the seed as its first side, or the flowers would show as changes and the status
    // would be 1.
    ASSERT_EQ(run(tessaloam({"generate", "--seed", std::to_string(SEED), "--flora"})).status, 0);
    EXPECT_EQ(run(tessaloam({"diff"})).status, 0);
    // Two painted cells make the map equal to neither form of the seed's world. The choice must
    // still fall on the flowered one, which the JSON shows in its "a" field.
    paint();
    const Result json = run(tessaloam({"diff", "--format=json"}));
    EXPECT_EQ(nlohmann::json::parse(json.out)["a"], "seed:424242+flora");
    // Against the bare world, every flower and stem is a change to air.
    const Result bare = run(tessaloam({"diff", "world/map", "seed:" + std::to_string(SEED)}));
    ASSERT_EQ(bare.status, 1);
    std::istringstream lines(bare.out);
    int flowers = 0;
    for (std::string line; std::getline(lines, line);) {
        if (line.find(" -> tessaloam:air") == std::string::npos)
            ADD_FAILURE() << line;
        // The comparison adds 1 for a line about a flower and 0 for others such as stems. The
        // count must end above 0, or the test would pass on a world in which no flower grew.
        flowers += line.find("tessaloam:flower ->") != std::string::npos;
    }
    EXPECT_GT(flowers, 0);
}

TEST_F(DiffTest, CellsOutsideTheModsAreSaidAsTheyAre) {
    // An id no mod defines, a name that needs escaping, an entry longer than any id, and a
    // column that the file does not reach.
    writeFile("mods/tessaloam", shippedDefinitions() + "a\\b\xff #010203\n");
    // The shipped mod has ten names with ids 0 to 9, so the definition just appended gets id 10,
    // used at 5 6 below. Dropping the last column afterwards leaves the 50 cells at x 49 without
    // an entry.
    auto grid = entries(seedWorld);
    grid[3][4] = "999";
    grid[5][6] = "10";
    grid[7][8] = "12345";
    grid.pop_back();
    writeFile("world/map", mapText(grid));
    const Result result = run(tessaloam({"diff"}));
    EXPECT_EQ(result.status, 1);
    const std::string named = "3 4 tessaloam:air -> id 999\n"
                              "5 6 tessaloam:air -> tessaloam:a\\x5cb\\xff\n"
                              "7 8 tessaloam:air -> overlong\n";
    EXPECT_EQ(result.out.substr(0, named.size()), named);
    // The three odd cells have smaller x than 49 and come first, so what follows them should be
    // the missing column, one line for each y from 0 to 49. The prefix length grows with the
    // digits of y: "49 7 " has 3 + 1 + 1 = 5 characters, "49 12 " has 6.
    std::istringstream column(result.out.substr(named.size()));
    int y = 0;
    for (std::string line; std::getline(column, line); y++) {
        EXPECT_EQ(line.substr(0, 3 + std::to_string(y).size() + 1),
                  "49 " + std::to_string(y) + " ");
        EXPECT_EQ(line.substr(line.size() - 11), " -> nothing");
    }
    EXPECT_EQ(y, 50);
    // 3 changed cells and 50 missing ones make 53, and 2500 - 53 = 2447.
    EXPECT_EQ(result.err, "53 cells differ; 2447 are the same\n");
    const nlohmann::json document =
        nlohmann::json::parse(run(tessaloam({"diff", "--format=json"})).out);
    // The JSON carries the name with its bytes escaped as in the text. A bare byte ff is not valid
    // UTF-8, and nlohmann's parser would throw on it. Index 1 is the second cell in order, 5 6.
    EXPECT_EQ(document["cells"][1]["to"], "tessaloam:a\\x5cb\\xff");
}

TEST_F(DiffTest, JsonSaysTheSidesTheCellsAndTheIds) {
    paint();
    const Result result = run(tessaloam({"diff", "--format", "json"}));
    EXPECT_EQ(result.status, 1);
    // In JSON the number of equal cells is part of the document, under "same", so no summary goes
    // to standard error.
    EXPECT_EQ(result.err, "");
    const nlohmann::json document = nlohmann::json::parse(result.out);
    // Both sides are compared as parsed values: spacing and the order of keys do not matter, but
    // the order of the cells does, and an extra or missing key fails.
    EXPECT_EQ(document, nlohmann::json::parse(R"({"a": "seed:424242", "b": "world/map",
        "cells": [{"x": 12, "y": 1, "from": "tessaloam:air", "to": "tessaloam:stone"},
                  {"x": 30, "y": 2, "from": "tessaloam:air", "to": "tessaloam:water"}],
        "same": 2498, "ids": []})"));
}

TEST_F(DiffTest, ThePictureShowsTheChangedCellsInBsColoursOutlined) {
    paint();
    // The picture of the painted world serves as the reference for colours, so it must be rendered
    // after paint() and before the comparison below.
    ASSERT_EQ(run(tessaloam({"render", "world.png"})).status, 0);
    const Result result = run(tessaloam({"diff", "-o", "changes.png"}));
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, "");
    Picture world, changes;
    ASSERT_TRUE(readPng("world.png", world));
    ASSERT_TRUE(readPng("changes.png", changes));
    // 50 cells of 15 pixels each make 750.
    ASSERT_EQ(changes.width, 750);
    for (int x = 0; x < 50; x++) {
        for (int y = 0; y < 50; y++) {
            const bool changed = (x == 12 && y == 1) || (x == 30 && y == 2);
            // The samples in each cell are a corner and points on all four edges, the centre, and
            // 1 1, which lies just inside the border and shows that the outline is one pixel wide.
            for (const auto& [px, py] :
                 {std::pair{0, 0}, {7, 0}, {0, 7}, {14, 7}, {7, 14}, {7, 7}, {1, 1}}) {
                const bool border = px == 0 || py == 0 || px == 14 || py == 14;
                const unsigned colour = world.pixel(x * 15 + px, y * 15 + py);
                // An unchanged cell is faded throughout and gets no outline, so its edge pixels
                // are checked against the faded colour too. A changed cell is black on its edge
                // and keeps its full colour inside.
                const unsigned expected = !changed ? faded(colour) : border ? 0x000000 : colour;
                ASSERT_EQ(changes.pixel(x * 15 + px, y * 15 + py), expected)
                    << x << " " << y << " at " << px << " " << py;
            }
        }
    }
}

// Past 256 colours the picture is written as red, green and blue, and the border with it.
TEST_F(DiffTest, APictureOfManyColoursIsOutlinedToo) {
    makeColourfulWorld(1000);
    // The copy taken before the change becomes the first side, so exactly one cell, 3 4, can
    // differ from world/map.
    writeFile("before", readFile("world/map"));
    setCells("world/map", {{{3, 4}, 7}});
    ASSERT_EQ(run(tessaloam({"render", "world.png"})).status, 0);
    ASSERT_EQ(run(tessaloam({"diff", "-o", "changes.png", "before"})).status, 1);
    Picture world, changes;
    ASSERT_TRUE(readPng("world.png", world));
    ASSERT_TRUE(readPng("changes.png", changes));
    const int left = 3 * 15, top = 4 * 15;
    // Walks all four edges of the changed cell at once, i running along each of them; the corners
    // are visited twice.
    for (int i = 0; i < 15; i++) {
        for (const auto& [px, py] : {std::pair{i, 0}, {i, 14}, {0, i}, {14, i}})
            EXPECT_EQ(changes.pixel(left + px, top + py), 0x000000u) << px << " " << py;
    }
    EXPECT_EQ(changes.pixel(left + 7, top + 7), world.pixel(left + 7, top + 7));
    // The cell below is the same, and faded.
    EXPECT_EQ(changes.pixel(left + 7, top + 15), faded(world.pixel(left + 7, top + 15)));
}

TEST_F(DiffTest, ThePageListsEachChangeAsText) {
    writeFile("mods/tessaloam", shippedDefinitions() + "</td><b>&\" #010203\n");
    // Id 10 is the name appended above, made of characters that have a meaning in HTML. They must
    // reach the table as entities, or the name would close its own table cell.
    setCells("world/map", {{{12, 1}, STONE}, {{30, 2}, 10}});
    ASSERT_EQ(run(tessaloam({"diff", "-o", "changes.html"})).status, 1);
    const std::string page = readFile("changes.html");
    EXPECT_NE(page.find("<caption>Cells that differ</caption>"), std::string::npos);
    EXPECT_NE(page.find("<tr><td>12</td><td>1</td><td><bdi>tessaloam:air</bdi></td><td><bdi>"
                        "tessaloam:stone</bdi></td></tr>\n<tr><td>30</td><td>2</td><td><bdi>"
                        "tessaloam:air</bdi></td><td><bdi>tessaloam:&lt;/td&gt;&lt;b&gt;&amp;"
                        "&quot;</bdi></td></tr>\n</tbody>"),
              std::string::npos);
    // The script's data lists the changed cells as single numbers, x * 50 + y: 12 * 50 + 1 = 601
    // and 30 * 50 + 2 = 1502.
    EXPECT_NE(page.find("<script type=\"application/json\" id=\"changed\">[601,1502]</script>"),
              std::string::npos);
}

TEST_F(DiffTest, TroubleIsTwoAndWritesNothing) {
    paint();
    // The commands are shell text because some need a redirection or an empty quoted argument.
    // Writes to /dev/full fail with "No space left on device", so those cases show that a failed
    // write turns what would be status 1 into 2.
    struct Case {
        std::string command;
        std::string err;
    } cases[] = {
        {"diff >/dev/full", "tessaloam: cannot write standard output: No space left on device\n"},
        {"diff --format=json >/dev/full",
         "tessaloam: cannot write standard output: No space left on device\n"},
        {"diff -o world/map", "tessaloam: will not write a PNG over world/map"},
        {"diff --format=json -o x.png", "tessaloam: --format=json and -o exclude each other\n"},
        {"diff --textconv world/map seed:1", "tessaloam: unexpected argument 'seed:1'\n"},
        {"diff --format=text --textconv world/map",
         "tessaloam: --textconv takes no other option\n"},
        {"diff -o '' seed:1", "tessaloam: -o FILE must not be empty\n"},
        {"diff --format=yaml", "tessaloam: --format must be text or json, not 'yaml'\n"},
    };
    for (const Case& c : cases) {
        // Comparing the files before and after each command shows that a refused run neither
        // creates its output, such as x.png, nor touches world/map.
        const auto before = snapshot();
        const Result result = run({"/bin/sh", "-c", std::string(TESSALOAM) + " " + c.command});
        EXPECT_EQ(result.status, 2) << c.command;
        EXPECT_EQ(result.err.substr(0, c.err.size()), c.err) << c.command;
        EXPECT_EQ(snapshot(), before) << c.command;
    }
    // Comes after the loop, since the cases above need the list of mods to reach their own errors.
    ASSERT_EQ(std::remove("game/mods"), 0);
    const Result result = run(tessaloam({"diff", "seed:1"}));
    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(result.err, "tessaloam: cannot open game/mods: No such file or directory\n");
}

// Mods that cannot be loaded would give the side other names, so the comparison is not made.
TEST_F(DiffTest, ModsThatCannotBeLoadedAreTrouble) {
    // Sets up three kinds of trouble: other and broken each have a directory where the base mod's
    // file belongs, and here is a copy of the working directory without its list of mods. The
    // copies are made while the fixture's own files are still whole.
    ASSERT_EQ(system("mkdir -p other/game other/mods/tessaloam other/world && cp world/map "
                     "other/world/map && mkdir here && cp -r game mods world here/ && rm "
                     "here/game/mods && mkdir broken && cp -r game world broken/ && mkdir -p "
                     "broken/mods/tessaloam"),
              0);
    writeFile("other/game/mods", "tessaloam\n");
    struct Case {
        std::vector<std::string> args;
        std::string err;
    } cases[] = {
        {{"diff", "other"},
         "tessaloam: cannot read mods/tessaloam: Is a directory\n"
         "tessaloam: cannot compare under the mods of other: other/mods/tessaloam cannot be read "
         "whole\n"},
        {{"-C", "here", "diff", "seed:1"},
         "tessaloam: cannot open game/mods: No such file or directory\n"},
        {{"-C", "broken", "diff", "--textconv", "world/map"},
         "tessaloam: cannot read mods/tessaloam: Is a directory\n"
         "tessaloam: cannot compare under the mods of the working directory: mods/tessaloam "
         "cannot be read whole\n"},
    };
    for (const Case& c : cases) {
        const Result result = run(tessaloam(c.args));
        EXPECT_EQ(result.status, 2) << shown(c.args);
        // No part of a comparison may be printed before the trouble is found.
        EXPECT_EQ(result.out, "") << shown(c.args);
        EXPECT_EQ(result.err, c.err) << shown(c.args);
    }
}

// The edit record is read with care: without one, edits is the seed's world; one that is not a
// record is trouble, said at its line; one of another seed is that seed's world and its edits.
TEST_F(DiffTest, EditsAreTheRecordsSeedsWorldWithItsCells) {
    EXPECT_EQ(run(tessaloam({"diff", "edits"})).status, 0);
    // The cases cover an unchanged record of another seed, a record with a name that no mod
    // defines, which diff prints as it stands, and two broken records. The last case has no
    // operand at all: a plain diff reads the record too, and a last line without its newline is
    // trouble.
    struct Case {
        std::string record;
        std::vector<std::string> operands;
        int status;
        std::string out, err;
    } cases[] = {
        {"tessaloam edits\nseed 7\nflowers no\n",
         {"edits", "seed:7"},
         0,
         "",
         "0 cells differ; 2500 are the same\n"},
        {"tessaloam edits\nseed 7\nflowers yes\n3 0 tessaloam:gone\n",
         {"seed:7+flora", "edits"},
         1,
         "3 0 tessaloam:air -> tessaloam:gone\n",
         "1 cell differs; 2499 are the same\n"},
        {"tessaloam edits\nseed x\n",
         {"edits"},
         2,
         "",
         "tessaloam: world/edits:2: the second line is not \"seed N\", N a seed of 32 bits\n"},
        {"tessaloam edits\nseed 7\nflowers no\n3 0 tessaloam:air",
         {},
         2,
         "",
         "tessaloam: world/edits:4: the last line does not end\n"},
    };
    for (const Case& c : cases) {
        writeFile("world/edits", c.record);
        std::vector<std::string> args = {"diff"};
        args.insert(args.end(), c.operands.begin(), c.operands.end());
        const Result result = run(tessaloam(args));
        EXPECT_EQ(result.status, c.status) << c.record;
        EXPECT_EQ(result.out, c.out) << c.record;
        EXPECT_EQ(result.err, c.err) << c.record;
    }
}

TEST_F(DiffTest, RefusesToWriteAPictureToATerminal) {
    // The shell opens the terminal by name as standard output, while standard error still comes
    // back through run(). Both ends stay open until the run has ended, since closing the
    // controlling end would hang up the terminal. After -c and its script, the next arguments
    // become $0, the program, and $1, the terminal's name.
    int controller;
    int terminal;
    ASSERT_EQ(openpty(&controller, &terminal, nullptr, nullptr, nullptr), 0);
    const std::string name = ttyname(terminal);
    const Result result = run({"/bin/sh", "-c", "exec \"$0\" diff -o - >\"$1\"", TESSALOAM, name});
    close(terminal);
    close(controller);
    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(result.err, "tessaloam: will not write a PNG to standard output: it is a "
                          "terminal; redirect it, or name a FILE\n");
}

TEST_F(DiffTest, GitDiffShowsExactlyTheChangedCells) {
    writeFile(".gitattributes", "world/map diff=tessaloam\n");
    // A commit needs a name and an address, so they are given on each command instead of being
    // taken from the user's settings. With the hooks path at /dev/null, no hook runs.
    const std::string git = "git -c user.name=t -c user.email=t@t -c core.hooksPath=/dev/null ";
    ASSERT_EQ(system((git + "init -q . && " + git + "add . && " + git + "commit -qm one").c_str()),
              0);
    paint();
    ASSERT_EQ(system((git + "commit -qam two").c_str()), 0);
    // Git runs the textconv command on both versions of the map and compares the outputs, which
    // have one line for each cell. -U0 leaves out unchanged lines around a change, and the grep
    // keeps lines with a digit right after the sign, which drops the --- and +++ headers.
    const Result result = run({"/bin/sh", "-c",
                               git + "-c diff.tessaloam.textconv='" + TESSALOAM +
                                   " diff --textconv' diff -U0 "
                                   "HEAD~1 HEAD -- world/map | grep '^[-+][0-9]'"});
    EXPECT_EQ(result.out, "-12 1 tessaloam:air\n+12 1 tessaloam:stone\n"
                          "-30 2 tessaloam:air\n+30 2 tessaloam:water\n");
    // Textconv prints a single world and compares nothing, so its status is 0 even though the map
    // is painted. 50 columns of 50 cells give 2500 lines.
    const Result conv = run(tessaloam({"diff", "--textconv", "world/map"}));
    EXPECT_EQ(conv.status, 0);
    EXPECT_EQ(std::count(conv.out.begin(), conv.out.end(), '\n'), 2500);
}

} // namespace
