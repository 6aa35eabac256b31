// tessaloam show as a terminal shows it: each half block in the colours render gives its two
// cells, and its failures.
#include "support.h"

#include <gtest/gtest.h>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

const char* const ESC = "\x1b";

class ShowTest : public ::testing::Test {
  protected:
    TempDir dir;
};

// The colours 16 to 255 of the 256-colour palette: a 6x6x6 cube, then 24 greys.
unsigned paletteEntry(int index) {
    // Greys run from 8 at index 232 to 238 at 255 in steps of 10.
    if (index >= 232) {
        const unsigned grey = 8 + 10 * static_cast<unsigned>(index - 232);
        return grey << 16 | grey << 8 | grey;
    }
    const unsigned levels[] = {0, 95, 135, 175, 215, 255};
    // The offset into the cube is 36 * red + 6 * green + blue, each from 0 to 5. Index 110 gives
    // 94, so the levels are 2, 3 and 4: 135, 175, 215.
    const int i = index - 16;
    return levels[i / 36] << 16 | levels[i / 6 % 6] << 8 | levels[i % 6];
}

// Sum of the squared differences of the three channels. No root is taken, since only the order of
// distances matters.
long distance(unsigned a, unsigned b) {
    long sum = 0;
    for (int shift = 0; shift <= 16; shift += 8) {
        // Converted to signed before subtracting, because an unsigned difference below zero would
        // wrap.
        const long d = static_cast<long>(a >> shift & 0xff) - static_cast<long>(b >> shift & 0xff);
        sum += d * d;
    }
    return sum;
}

// A colour that show set: exact (0xRRGGBB) or a palette index; -1 where none is set.
struct Shown {
    // -1 rather than 0 for unset, as 0 is black.
    long exact = -1;
    int index = -1;
};

struct Cells {
    // Empty when the whole output was well formed; otherwise the first fault found, and the cells
    // may be only partly filled.
    std::string error;
    Shown cell[50][50]; // [x][y]
};

// Reads show's output as a terminal would: the escapes set the colours that each half block is
// drawn in, and ESC[0m at the end of each line resets them.
Cells parseShow(const std::string& out) {
    Cells cells;
    std::istringstream lines(out);
    int row = 0;
    for (std::string line; std::getline(lines, line); row++) {
        // Checked before any cell is stored, as a 26th line would write past the 50 rows of the
        // array.
        if (row >= 25) {
            cells.error = "more than 25 lines";
            return cells;
        }
        const std::string end = std::string(ESC) + "[0m";
        // The length is tested first, since the subtraction would wrap on a line shorter than the
        // escape.
        if (line.size() < end.size() || line.compare(line.size() - end.size(), end.size(), end)) {
            cells.error = "line " + std::to_string(row) + " does not end in ESC[0m";
            return cells;
        }
        line.erase(line.size() - end.size());
        // Declared per line because the reset ends both colours: a line has to set them again
        // before its first block. Within a line they carry over from block to block, so an
        // unchanged colour need not be repeated.
        Shown fg, bg;
        int x = 0;
        std::size_t i = 0;
        while (i < line.size()) {
            if (line.compare(i, 3, "\xe2\x96\x80") == 0) {
                if (x >= 50 || (fg.exact < 0 && fg.index < 0) || (bg.exact < 0 && bg.index < 0)) {
                    cells.error = "line " + std::to_string(row) + ": a block past 50 or uncoloured";
                    return cells;
                }
                cells.cell[x][2 * row] = fg;
                cells.cell[x][2 * row + 1] = bg;
                x++;
                i += 3;
                continue;
            }
            const std::size_t m = line.find('m', i);
            if (line.compare(i, 2, std::string(ESC) + "[") != 0 || m == std::string::npos) {
                cells.error = "unexpected byte in line " + std::to_string(row);
                return cells;
            }
            std::vector<long> numbers;
            std::istringstream codes(line.substr(i + 2, m - i - 2));
            for (std::string code; std::getline(codes, code, ';');)
                numbers.push_back(std::stol(code));
            Shown colour;
            // Two forms are taken: 38;2;255;0;16 gives the exact colour 0xff0010, and 48;5;110
            // gives palette index 110. Anything else empties the numbers, which leads to the error
            // below.
            if (numbers.size() == 5 && numbers[1] == 2)
                colour.exact = numbers[2] << 16 | numbers[3] << 8 | numbers[4];
            else if (numbers.size() == 3 && numbers[1] == 5)
                colour.index = static_cast<int>(numbers[2]);
            else
                numbers.clear();
            if (!numbers.empty() && numbers[0] == 38)
                fg = colour;
            else if (!numbers.empty() && numbers[0] == 48)
                bg = colour;
            else {
                cells.error = "unexpected escape " + line.substr(i + 1, m - i);
                return cells;
            }
            i = m + 1;
        }
        if (x != 50) {
            cells.error = "line " + std::to_string(row) + " has " + std::to_string(x) + " blocks";
            return cells;
        }
    }
    if (row != 25)
        cells.error = std::to_string(row) + " lines";
    return cells;
}

// Takes the picture from render as the reference and compares all 2500 cells of show with it, once
// for each world and COLORTERM value.
TEST_F(ShowTest, ShowDrawsEachCellInTheColourRenderGivesIt) {
    // Many colours, ids that no mod defines, an overlong entry, and lines that stop short or are
    // missing, so that cells are left out.
    std::string many;
    // The multipliers spread the channels apart: node 1 becomes "n1 #25833c".
    for (int i = 0; i < 60; i++) {
        char line[32];
        std::snprintf(line, sizeof line, "n%d #%02x%02x%02x\n", i, (i * 37) % 256,
                      (i * 91 + 40) % 256, (i * 53 + 7) % 256);
        many += line;
    }
    std::string patchy;
    for (int x = 0; x < 48; x++) {
        // Columns 3, 10, 17 and so on stop after 31 entries, and columns 48 and 49 have no line at
        // all. Ids go up to 69, beyond the 60 nodes defined above.
        const int entries = x % 7 == 3 ? 31 : 50;
        for (int y = 0; y < entries; y++)
            patchy += std::to_string(x == 5 && y == 5 ? 77777 : (x * 13 + y * 7) % 70) + " ";
        patchy += "\n";
    }
    const struct {
        const char* what;
        std::string definitions;
        std::string map; // empty: worldgen's
    } worlds[] = {
        {"worldgen's world", shippedDefinitions(), ""},
        {"many colours, with unknown", many + "unknown #ff00ff\n", patchy},
        {"many colours, no unknown", many, patchy},
    };
    for (const auto& world : worlds) {
        TempDir worldDir;
        makeWorkingDir(world.definitions);
        if (world.map.empty())
            ASSERT_EQ(run({WORLDGEN}).status, 0);
        else
            writeFile("world/map", world.map);
        ASSERT_EQ(run(tessaloam({"render", "../picture.png"})).status, 0) << world.what;
        Picture picture;
        ASSERT_TRUE(readPng("../picture.png", picture)) << world.what;
        // Listed after render has run, so that a difference later on can only come from show. The
        // picture lies outside both directories.
        const std::set<std::string> before[] = {listDir("."), listDir("world")};
        for (const char* colorterm : {"truecolor", "24bit", "", "yes", "256"}) {
            const Result result = run(tessaloam({"show"}), {std::string("COLORTERM=") + colorterm});
            const std::string what = std::string(world.what) + ", COLORTERM=" + colorterm;
            ASSERT_EQ(result.status, 0) << what << ": " << result.err;
            EXPECT_EQ(result.err, "") << what;
            const Cells cells = parseShow(result.out);
            ASSERT_EQ(cells.error, "") << what;
            const bool exact =
                std::string(colorterm) == "truecolor" || std::string(colorterm) == "24bit";
            // Stops at five failures for each run, as one wrong colour could otherwise be reported
            // for thousands of cells.
            int failures = 0;
            for (int x = 0; x < 50 && failures < 5; x++) {
                for (int y = 0; y < 50 && failures < 5; y++) {
                    // Cells are 15 pixels wide and high, so an offset of 7 is the middle one: cell
                    // 49 is sampled at 742.
                    const unsigned drawn = picture.pixel(x * 15 + 7, y * 15 + 7);
                    const Shown& cell = cells.cell[x][y];
                    std::string wrong;
                    if (exact && cell.exact != static_cast<long>(drawn))
                        wrong = "not the exact colour";
                    // Also catches an exact colour sent where a palette one is due, as index is
                    // then still -1. Entries below 16 are refused because terminals let users
                    // change them.
                    if (!exact && (cell.index < 16 || cell.index > 255))
                        wrong = "not a palette colour from 16 to 255";
                    // Runs only if the index passed the range check, since paletteEntry would read
                    // outside its levels for a smaller one. The comparison is strict, so either of
                    // two equally near colours is accepted.
                    for (int other = 16; wrong.empty() && !exact && other < 256; other++) {
                        if (distance(paletteEntry(other), drawn) <
                            distance(paletteEntry(cell.index), drawn))
                            wrong = "palette colour " + std::to_string(other) + " is nearer";
                    }
                    if (!wrong.empty()) {
                        failures++;
                        ADD_FAILURE() << what << ": cell " << x << "," << y << " drawn #"
                                      << std::hex << drawn << ": " << wrong;
                    }
                }
            }
            EXPECT_EQ(listDir("."), before[0]) << what;
            EXPECT_EQ(listDir("world"), before[1]) << what;
        }
    }
}

TEST_F(ShowTest, ShowFailuresAreReported) {
    const struct {
        const char* what;
        bool world;
        std::vector<std::string> argv;
        const char* err;
    } cases[] = {
        {"no mod list",
         false,
         {TESSALOAM, "show"},
         "tessaloam: cannot open game/mods: No such file or directory\n"
         "tessaloam: to make a working directory with the default mods, run: tessaloam new DIR\n"},
        {"no world",
         true,
         {TESSALOAM, "show"},
         "tessaloam: cannot open world/map: No such file or directory\n"},
        {"a full standard output",
         true,
         {"/bin/sh", "-c", "exec \"$0\" show >/dev/full", TESSALOAM},
         "tessaloam: cannot write standard output: No space left on device\n"},
    };
    // Every case gets a new directory: left empty for the missing mod list, given mods but no map
    // for the missing world, and complete for the full output.
    for (const auto& c : cases) {
        TempDir caseDir;
        if (c.world) {
            makeWorkingDir(shippedDefinitions());
            if (std::string(c.what) != "no world") {
                ASSERT_EQ(run({WORLDGEN}).status, 0);
            }
        }
        // In the last case the shell takes the argument after its script as $0, so the program's
        // path needs no quoting inside the script. Standard output goes to the device there, while
        // the message still arrives on standard error.
        const Result result = run(c.argv);
        EXPECT_EQ(result.status, 1) << c.what;
        EXPECT_EQ(result.out, "") << c.what;
        EXPECT_EQ(result.err, c.err) << c.what;
    }
}

} // namespace
