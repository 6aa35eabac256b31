/*
 * Writes small world files to world/map, loads them with loadMap and compares the resulting grid,
 * the ids reported per cell and the observer's events with what the text should give. The fixture
 * rebuilds a global registry of ten nodes before each test, so the ids in the files have known
 * meanings. Most tests walk a table of file texts. Others compare the loader with a plain reading
 * of the same bytes, or with a generated map that was saved first. A load always follows the write
 * of its file, except where the missing or unreadable file is the point.
 */
#include "load.h"
#include "mapgen.h"
#include "plain_map_reading.h"
#include "save.h"
#include "support.h"

#include <cerrno>
#include <cstdlib>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

// The test bodies use the ids that SetUp hands out: "1" in a file is grass and "3" is stone,
// because ids follow the order of creation. Adding or reordering nodes changes the expected cells
// and event texts below.
class LoadTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The registry outlives a single test, so it is emptied before the nodes are made;
        // otherwise the first of them would not get id 0.
        resetRegistry();
        makeWorkingDir("");
        // Ten nodes: ids 0 to 9, the last the fallback.
        for (const char* name :
             {"air", "grass", "dirt", "stone", "water", "wood", "leaves", "stil", "flower"})
            new Node(std::string("tessaloam:") + name, 0, 0, 0);
        // Being created last, this node has id 9, so a file that says 9 and a file with an id out
        // of range lead to the same pointer.
        unknown = new Node("tessaloam:unknown", 255, 0, 255);
    }
    void TearDown() override { resetRegistry(); }

    Node* unknown = nullptr;
    // As a member it exists before SetUp runs and is destroyed after TearDown.
    TempDir dir;
};

// A line of ids for rows 0 to 49, as the generator writes it.
std::string line(int id) {
    // The last entry gets its space too, since an entry without one is not stored on its line. For
    // a one-digit id the result is 50 times 2 characters plus the newline, 101 in all, and the
    // offsets computed in the tests rely on that length.
    std::string text;
    for (int y = 0; y < MAP_SIZE; y++)
        text += std::to_string(id) + " ";
    return text + "\n";
}

std::string lines(int count, int id) {
    std::string text;
    for (int x = 0; x < count; x++)
        text += line(id);
    return text;
}

// x counts lines and y counts the entries within a line, both from 0, so {3, 12, 7} expects node 7
// from the thirteenth entry of the fourth line.
struct Cell {
    int x, y;
    int id; // -1: the unknown node; -2: empty
};

TEST_F(LoadTest, FilesLoadIntoTheCellsTheyName) {
    const std::string fifty = lines(50, 3);
    std::string transposed = fifty;
    transposed.replace(3 * 101 + 12 * 2, 1, "7");
    std::string crlf;
    for (int x = 0; x < MAP_SIZE; x++) {
        std::string l = line(x % 10);
        // The carriage return goes after the last space, so it is carried to the front of the next
        // line's first entry, where it must not alter the number.
        crlf += l.substr(0, l.size() - 1) + "\r\n";
    }

    // A newline does not end a token; a space does. In "1 7\n2 \n" the 7 is therefore joined to
    // the 2, and 72 has no node, so cell (1, 0) gets the fallback while (0, 1) stays empty. A
    // token counts at most four characters: "0001" is id 1, but "00001" is the fallback. Zero
    // bytes do not count, so "1\0" followed by "2 " reads as 12. The literal is split there
    // because "\02" would be a single octal escape.
    const struct {
        const char* what;
        std::string file;
        std::vector<Cell> cells;
    } cases[] = {
        {"line 3, entry 12 is cell (3, 12)", transposed, {{3, 12, 7}, {12, 3, 3}, {3, 11, 3}}},
        {"CRLF line ends", crlf, {{0, 0, 0}, {1, 0, 1}, {1, 49, 1}, {9, 0, 9}, {49, 49, 9}}},
        {"a carriage return after the last space is no entry",
         "1 2 \r\n3 4 \r\n5 \n",
         {{0, 0, 1},
          {0, 1, 2},
          {0, 2, -2},
          {1, 0, 3},
          {1, 1, 4},
          {1, 2, -2},
          {2, 0, 5},
          {2, 1, -2}}},
        {"short line",
         "1 2 3 \n" + lines(49, 4),
         {{0, 2, 1 + 2}, {0, 3, -2}, {0, 49, -2}, {1, 0, 4}}},
        {"short file", lines(2, 5), {{1, 49, 5}, {2, 0, -2}, {49, 49, -2}}},
        {"long line",
         "1 " + line(2).substr(0, 100) + "8 8 8 8 8 8 \n" + lines(49, 4),
         {{0, 0, 1}, {0, 1, 2}, {0, 49, 2}, {1, 0, 4}}},
        {"extra lines", lines(50, 6) + lines(10, 1), {{49, 49, 6}, {0, 0, 6}}},
        {"two spaces store id 0", "5  6 \n", {{0, 0, 5}, {0, 1, 0}, {0, 2, 6}}},
        {"ids out of range",
         "10 999 -1 -999 9 \n",
         {{0, 0, -1}, {0, 1, -1}, {0, 2, -1}, {0, 3, -1}, {0, 4, 9}}},
        {"tokens longer than four characters",
         "12345 0001 00001 99999999999999999999 7 \n",
         {{0, 0, -1}, {0, 1, 1}, {0, 2, -1}, {0, 3, -1}, {0, 4, 7}}},
        {"a long token does not spill into the next line",
         "123456789\n4 \n",
         {{0, 0, -2}, {1, 0, -1}}},
        {"what follows the last space starts the next line",
         "1 7\n2 \n",
         {{0, 0, 1}, {0, 1, -2}, {1, 0, -1}}},
        {"ending right after a space", "1 2 3 ", {{0, 0, 1}, {0, 1, 2}, {0, 2, 3}}},
        {"a token that no space ends is dropped", "1 2 3", {{0, 1, 2}, {0, 2, -2}}},
        {"zero bytes are skipped",
         std::string("1\0"
                     "2 \n",
                     5),
         {{0, 0, -1}}},
        {"signs and blanks as atoi reads them",
         "+4 \t5 -0 8x 9\n",
         {{0, 0, 4}, {0, 1, 5}, {0, 2, 0}, {0, 3, 8}}},
        {"binary noise", std::string("\xff\x01\x80 \n\n\n\x7f ", 10), {{0, 0, 0}, {3, 0, 0}}},
        {"empty file", "", {{0, 0, -2}}},
    };
    // Observed, the file loads as it does unobserved.
    MapObserver observer;
    // Callbacks that do nothing are enough here, as it is their presence that could change how the
    // loader goes through the file.
    observer.entry = [](void*, const MapEntry&) {};
    observer.lineEnd = [](void*, const MapLineEnd&) {};
    const MapObserver* const observers[] = {nullptr, &observer};
    for (const auto& c : cases) {
        writeFile("world/map", c.file);
        for (const MapObserver* observed : observers) {
            // Each read gets its own map, so a cell stored by the unobserved read cannot hide one
            // that the observed read misses.
            Map map;
            ASSERT_TRUE(loadMap(&map, observed)) << c.what;
            for (const Cell& cell : c.cells) {
                const Node* want = cell.id == -2   ? nullptr
                                   : cell.id == -1 ? unknown
                                                   : Node::getNodeById(cell.id);
                EXPECT_EQ(map.getNode(cell.x, cell.y), want)
                    << c.what << (observed ? ", observed" : "") << ": cell " << cell.x << ","
                    << cell.y;
            }
        }
    }
}

// An observer is told each entry where it stands and in which cell it is stored, and each line's
// end with what follows its last space.
TEST_F(LoadTest, AnObserverIsToldEachEntryAndLineEnd) {
    writeFile("world/map", "1 22 \n3 x\n12345 \nrest");
    std::vector<std::string> events;
    MapObserver observer;
    // The lambdas capture nothing; the list reaches them through this pointer, which they cast
    // back to the same vector type.
    observer.context = &events;
    observer.entry = [](void* context, const MapEntry& entry) {
        // The token is copied by its length, so nothing here depends on a zero byte after it.
        static_cast<std::vector<std::string>*>(context)->push_back(
            "entry " + std::to_string(entry.line) + ":" + std::to_string(entry.column) + " (" +
            std::to_string(entry.x) + "," + std::to_string(entry.y) + ") " +
            std::string(entry.token, static_cast<std::size_t>(entry.length)) +
            (entry.overlong ? " overlong " : " ") +
            (entry.node == nullptr ? std::string("none") : entry.node->name));
    };
    observer.lineEnd = [](void* context, const MapLineEnd& end) {
        static_cast<std::vector<std::string>*>(context)->push_back(
            "end " + std::to_string(end.line) + " " + std::to_string(end.entries) + " \"" +
            std::string(end.rest, static_cast<std::size_t>(end.restLength)) + "\"" +
            (end.ended ? "" : " unended"));
    };
    Map map;
    ASSERT_TRUE(loadMap(&map, &observer));
    const std::vector<std::string> expected = {
        "entry 1:1 (0,0) 1 tessaloam:grass",
        "entry 1:3 (0,1) 22 tessaloam:unknown",
        "end 1 2 \"\"",
        "entry 2:1 (1,0) 3 tessaloam:stone",
        "end 2 1 \"x\"",
        "entry 3:0 (2,0) x123 overlong tessaloam:unknown",
        "end 3 1 \"\"",
        "end 4 0 \"rest\" unended",
    };
    EXPECT_EQ(events, expected);
}

// Every reader takes an entry as the loader says once: what it holds, the id the viewer uses,
// and whether it is written plainly.
TEST_F(LoadTest, EachCellSaysWhatItsEntryHolds) {
    using Holds = CellId::Holds;
    // The id is reported as read even if no node has it, such as 1234 or -1 with ten nodes. An
    // overlong entry reports id 0 and is told from a real zero by holds. A leading carriage return
    // leaves an entry plain at the start of a line after a CRLF end, but not further along the
    // line.
    const struct {
        const char* what;
        std::string file;
        int x, y;
        Holds holds;
        int id;
        bool plain;
    } cases[] = {
        {"a plain id", "3 \n", 0, 0, Holds::id, 3, true},
        {"zero", "0 \n", 0, 0, Holds::id, 0, true},
        {"as long as an id can be", "1234 \n", 0, 0, Holds::id, 1234, true},
        {"longer than any id", "12345 \n", 0, 0, Holds::overlong, 0, false},
        {"longer by zero bytes alone", std::string("12\0\0\0 \n", 7), 0, 0, Holds::id, 12, true},
        {"a sign", "+4 \n", 0, 0, Holds::id, 4, false},
        {"a minus", "-1 \n", 0, 0, Holds::id, -1, false},
        {"a leading zero", "007 \n", 0, 0, Holds::id, 7, false},
        {"a letter after the digits", "8x \n", 0, 0, Holds::id, 8, false},
        {"empty", "3  \n", 0, 1, Holds::id, 0, false},
        {"a tab before the digits", "\t5 \n", 0, 0, Holds::id, 5, false},
        {"after a CRLF line end", "1 \r\n2 3 \n", 1, 0, Holds::id, 2, true},
        {"a carriage return past the first entry", "1 \r\n2 \r3 \n", 1, 1, Holds::id, 3, false},
        {"text and a carriage return after the last space", "1 x\r\n2 \n", 1, 0, Holds::id, 0,
         false},
        {"left out", "1 \n", 0, 1, Holds::nothing, 0, false},
        {"past the last line", "1 \n", 1, 0, Holds::nothing, 0, false},
    };
    for (const auto& c : cases) {
        writeFile("world/map", c.file);
        Map map;
        WorldIds ids;
        // Starting from a value that loadMap has to overwrite shows that cells without an entry
        // are reset to nothing, not merely left alone.
        ids.cells[c.x][c.y].holds = Holds::overlong; // to be cleared
        ASSERT_TRUE(loadMap(&map, nullptr, nullptr, &ids)) << c.what;
        const CellId& cell = ids.cells[c.x][c.y];
        EXPECT_EQ(cell.holds, c.holds) << c.what;
        EXPECT_EQ(cell.id, c.id) << c.what;
        EXPECT_EQ(cell.plain, c.plain) << c.what;
        const Node* drawn = map.getNode(c.x, c.y);
        // An empty cell has no node at all, while an entry without a usable id draws the fallback.
        // defined() is asked before nodelist is indexed, because the id can be negative or past
        // the last node.
        if (c.holds == Holds::nothing)
            EXPECT_EQ(drawn, nullptr) << c.what;
        else
            EXPECT_EQ(drawn, cell.defined(nextid) ? nodelist[cell.id] : unknown) << c.what;
    }
}

// Any callback of an observer may be left out; the others are called all the same.
TEST_F(LoadTest, AnObserverOfOneCallbackIsFollowed) {
    writeFile("world/map", "1 2 \n3 \n");
    // Each load has an observer with one callback and its own slot, so the counts do not mix:
    // three entries from the first load, two line ends from the second.
    long told[2] = {0, 0};
    MapObserver entries;
    entries.context = told;
    entries.entry = [](void* context, const MapEntry&) { static_cast<long*>(context)[0]++; };
    MapObserver ends;
    ends.context = told;
    ends.lineEnd = [](void* context, const MapLineEnd&) { static_cast<long*>(context)[1]++; };
    Map map;
    ASSERT_TRUE(loadMap(&map, &entries));
    ASSERT_TRUE(loadMap(&map, &ends));
    EXPECT_EQ(told[0], 3);
    EXPECT_EQ(told[1], 2);
}

// Past the 50th entry of a line, and past the 50th line, nothing is stored, so the loader only
// looks for the line's end there; the cells, and what an observer is told of the grid and of
// each line's end, must be what reading every byte gives.
TEST_F(LoadTest, SkippingPastTheGridLoadsWhatReadingEveryByteLoads) {
    std::vector<std::string> files;
    // A failure names the index in files: 0 to 59 are seeds 1 to 60, and the boundary files
    // follow, four to each boundary.
    for (unsigned seed = 1; seed <= 60; seed++)
        files.push_back(awkwardWorldFile(seed));
    // A read buffer can end anywhere; these put the first line's last space, its text after it
    // and its "\n" on each side of the multiples of 16 KiB, up to 256 KiB.
    for (std::size_t boundary = 16384; boundary <= 262144; boundary += 16384) {
        for (std::size_t before = 0; before < 4; before++) {
            std::string first;
            // Pairs of "0 " fill the line as far as they fit, and resize adds a 7 if one byte is
            // left. For 16384, before = 0 ends in a space at offset 16383 with the newline just
            // past the boundary; before = 1 puts the 7 at 16382 and the newline at 16383.
            while (first.size() + 2 <= boundary - before)
                first += "0 ";
            first.resize(boundary - before, '7');
            files.push_back(first + "\n1 2 \n" + first + "ab\n" + line(3));
        }
    }
    for (std::size_t i = 0; i < files.size(); i++) {
        const std::string& file = files[i];
        writeFile("world/map", file);
        Map plain;
        ToldEvents plainEvents;
        // Set on the plain reading's record alone; the loader's events are compared below as they
        // come.
        plainEvents.onlyOnGrid = true;
        const MapObserver plainObserver = plainEvents.observer();
        // The expected map is read from the string in memory, whereas loadMap reads the same bytes
        // back from world/map.
        readMapPlainly(file, &plain, &plainObserver);

        Map loaded;
        ASSERT_TRUE(loadMap(&loaded)) << "file " << i;
        Map observed;
        ToldEvents events;
        const MapObserver observer = events.observer();
        ASSERT_TRUE(loadMap(&observed, &observer)) << "file " << i;
        for (int x = 0; x < MAP_SIZE; x++) {
            for (int y = 0; y < MAP_SIZE; y++) {
                ASSERT_EQ(loaded.getNode(x, y), plain.getNode(x, y))
                    << "file " << i << ", cell " << x << "," << y;
                ASSERT_EQ(observed.getNode(x, y), plain.getNode(x, y))
                    << "file " << i << ", observed, cell " << x << "," << y;
            }
        }
        ASSERT_EQ(events.events, plainEvents.events) << "file " << i;
    }
}

TEST_F(LoadTest, ASavedWorldLoadsBackCellForCell) {
    // Seeding comes before the generator is built, so whatever it draws from std::rand is the same
    // in each run.
    std::srand(42);
    Map generated;
    Mapgen mapgen(&generated);
    FILE* out = std::fopen("world/map", "w");
    ASSERT_TRUE(save(&generated, out));
    // Buffered output may reach the file only on closing, so this must come before the load, and a
    // write error can first show up here.
    ASSERT_EQ(std::fclose(out), 0);

    Map loaded;
    ASSERT_TRUE(loadMap(&loaded));
    for (int x = 0; x < MAP_SIZE; x++)
        for (int y = 0; y < MAP_SIZE; y++)
            ASSERT_EQ(loaded.getNode(x, y), generated.getNode(x, y)) << x << "," << y;
}

TEST_F(LoadTest, AFileThatCannotBeReadIsReported) {
    Map map;
    // errno is cleared before each call so that a value left by an earlier one cannot satisfy the
    // check.
    errno = 0;
    EXPECT_FALSE(loadMap(&map));
    EXPECT_EQ(errno, ENOENT);
    // On Linux a directory can be opened for reading and it is the read that fails with EISDIR, so
    // this covers a failure later than the missing file above.
    ASSERT_EQ(mkdir("world/map", 0755), 0);
    errno = 0;
    EXPECT_FALSE(loadMap(&map));
    EXPECT_EQ(errno, EISDIR);
}

} // namespace
