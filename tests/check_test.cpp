// tessaloam check run as a process: a sound world, stopped commits and the colours. Its traps
// are the cases of tests/check/, which tests/check_cases_test.cpp runs.
#include "check.h"
#include "support.h"

#include <gtest/gtest.h>
#include <ostream>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A world file of 50 lines of 50 entries, all the id given.
std::string soundMap(int id = 3) {
    // With a one-digit id each entry is two bytes, so a line is 50 * 2 + 1 = 101 bytes with its
    // newline. mapWithLine counts on that; a two-digit id would make lines of 151 bytes.
    std::string line;
    for (int y = 0; y < 50; y++)
        line += std::to_string(id) + " ";
    std::string map;
    for (int x = 0; x < 50; x++)
        map += line + "\n";
    return map;
}

// The sound world with line `line` (from 1) replaced.
std::string mapWithLine(int line, const std::string& text) {
    std::string map = soundMap();
    map.replace(static_cast<std::size_t>(line - 1) * 101, 101, text);
    return map;
}

// A piece of a map line without a newline. Each entry ends in a space, so pieces and single ids
// can be joined as they are.
std::string entries(int count, int id = 3) {
    std::string text;
    for (int i = 0; i < count; i++)
        text += std::to_string(id) + " ";
    return text;
}

// Each test gets a sound world of its own to damage. The files are written by relative path, into
// the directory that dir has made by the time SetUp runs, since members are constructed first.
class CheckTest : public ::testing::Test {
  protected:
    void SetUp() override {
        makeWorkingDir(shippedDefinitions());
        writeFile("world/map", soundMap());
        writeFile("world/seed", "1234");
    }
    TempDir dir;
};

TEST_F(CheckTest, SoundDataIsSilent) {
    // The writers run one after another in the same directory, so each but the first replaces a
    // world that a writer made before it. The last seed is the lowest that --seed takes.
    for (const std::vector<std::string>& writer : std::vector<std::vector<std::string>>{
             {WORLDGEN},
             {TESSALOAM, "generate", "--seed", "7"},
             {TESSALOAM, "generate", "--seed", "7", "--flora"},
             {TESSALOAM, "generate", "--seed", "-2147483648", "--flora"}}) {
        ASSERT_EQ(runAtClock(writer, FIXED_CLOCK, 1700000000).status, 0);
        const Result result = run({TESSALOAM, "check"});
        EXPECT_EQ(result.status, 0) << writer.back() << "\n" << result.out;
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(result.err, "");
    }

    // Neither file of the world is needed.
    std::remove("world/map");
    std::remove("world/seed");
    EXPECT_EQ(run({TESSALOAM, "check"}).out, "");
}

// A commit that a stopped run left, made as the run leaves it: each new file under its
// temporary name, or already in place with the earlier one under the temporary name, or gone.
enum class Stood { waiting, inPlace, gone };

// Builds the state in three steps: the earlier files, then the new ones under temporary names with
// the record that names them, and only then the moves. With seed inPlace and map waiting,
// world/seed ends as 8 and its temporary file as 7, while world/map is still oldMap and newMap
// waits. The ASSERTs need the function to return void.
void stopCommit(const std::string& oldMap, const std::string& newMap, Stood seed, Stood map) {
    writeFile("world/seed", "7");
    writeFile("world/map", oldMap);
    const struct {
        const char* temporary;
        const char* destination;
        std::string earlier, made;
        Stood stood;
    } files[] = {{"world/.seed.AAAAAA.tmp", "world/seed", "7", "8", seed},
                 {"world/.map.BBBBBB.tmp", "world/map", oldMap, newMap, map}};
    std::vector<Staged> staged;
    for (const auto& file : files) {
        writeFile(file.temporary, file.made);
        staged.push_back({file.temporary, file.destination, false});
    }
    // Written while both temporary files still hold the new bytes, so the record is made from the
    // same files whichever state the loop below leaves.
    writeCommitRecord(staged);
    for (const auto& file : files) {
        // A gone file leaves the earlier one at its destination. A waiting one needs no branch, as
        // it already stands under its temporary name.
        if (file.stood == Stood::gone) {
            std::remove(file.temporary);
        } else if (file.stood == Stood::inPlace) {
            // As the exchange leaves them.
            ASSERT_EQ(std::rename(file.temporary, "swap"), 0);
            // The first rename freed this name for the earlier bytes. The new file itself is
            // moved, not copied, so the destination holds the very file that was there when the
            // record was written, and nothing called swap stays behind.
            writeFile(file.temporary, file.earlier);
            ASSERT_EQ(std::rename("swap", file.destination), 0);
        }
    }
}

TEST_F(CheckTest, ACommitThatAStoppedRunLeftIsSaidExactly) {
    // Seed 8 is generated first and 7 last, so that the maps agree with the seeds that stopCommit
    // writes: 7 for the earlier world and 8 for the new one.
    ASSERT_EQ(run({TESSALOAM, "generate", "--seed", "8"}).status, 0);
    const std::string newMap = readFile("world/map");
    ASSERT_EQ(run({TESSALOAM, "generate", "--seed", "7"}).status, 0);
    const std::string oldMap = readFile("world/map");
    const std::string stopped =
        "world/.commit: warning: a run of worldgen or tessaloam generate was stopped while it "
        "replaced world/seed and world/map: ";
    const std::string finishes = "; tessaloam generate finishes it and then makes the same world "
                                 "again (add --flora if the stopped run planted flowers)";
    const std::string refuses = "; worldgen and tessaloam generate refuse to run until this record "
                                "is removed, which keeps the files as they are";
    // The ending depends on both files together: in these cases a run can finish while one waits
    // and none is gone, has only to tidy up once both are in place, and refuses when one is gone,
    // even if the other has moved.
    const struct {
        const char* what;
        Stood seed, map;
        std::string line;
    } cases[] = {
        {"nothing moved yet", Stood::waiting, Stood::waiting,
         stopped +
             "world/seed and world/map are the earlier ones, and the new ones wait in "
             "world/.seed.AAAAAA.tmp and world/.map.BBBBBB.tmp" +
             finishes},
        // The seed names the world that waits: no stale world.
        {"the seed moved", Stood::inPlace, Stood::waiting,
         stopped +
             "world/seed is the new one, and the new world/map waits in "
             "world/.map.BBBBBB.tmp" +
             finishes},
        {"both moved", Stood::inPlace, Stood::inPlace,
         stopped + "world/seed and world/map are the new ones; nothing waits, and the next run of "
                   "worldgen or tessaloam generate removes this record and the earlier files"},
        {"the new map gone", Stood::inPlace, Stood::gone,
         stopped +
             "world/seed is the new one, and the new world/map, world/.map.BBBBBB.tmp, is "
             "gone" +
             refuses},
        {"both gone", Stood::gone, Stood::gone,
         stopped +
             "the new world/seed and world/map, world/.seed.AAAAAA.tmp and "
             "world/.map.BBBBBB.tmp, are gone" +
             refuses},
    };
    for (const auto& c : cases) {
        stopCommit(oldMap, newMap, c.seed, c.map);
        // Taken once the stopped state stands, so the comparison below shows that check only
        // reports the commit and neither finishes it nor tidies it up.
        const auto before = snapshot();
        const Result result = run({TESSALOAM, "check"});
        EXPECT_EQ(result.status, 1) << c.what;
        EXPECT_EQ(result.out, c.line + "\n") << c.what;
        EXPECT_EQ(snapshot(), before) << c.what;
        for (const char* name :
             {"world/.seed.AAAAAA.tmp", "world/.map.BBBBBB.tmp", "world/.commit"})
            std::remove(name);
    }
}

// A record that no run can finish is said, and worldgen and generate stop before they change
// anything, as guessing could mix two worlds.
TEST_F(CheckTest, ARecordThatCannotBeFinishedStopsTheWriters) {
    ASSERT_EQ(run({TESSALOAM, "generate", "--seed", "8"}).status, 0);
    const std::string newMap = readFile("world/map");
    ASSERT_EQ(run({TESSALOAM, "generate", "--seed", "7"}).status, 0);
    const std::string oldMap = readFile("world/map");
    // The makers are plain function pointers, so their lambdas can capture nothing and are handed
    // both maps, even those that use neither.
    const struct {
        const char* what;
        void (*make)(const std::string& oldMap, const std::string& newMap);
        std::string reason;
    } cases[] = {
        {"a new file gone",
         [](const std::string& oldMap, const std::string& newMap) {
             stopCommit(oldMap, newMap, Stood::inPlace, Stood::gone);
         },
         "cannot finish world/.commit: world/.map.BBBBBB.tmp, the new world/map, is gone; remove "
         "world/.commit to keep the files as they are"},
        {"not a record",
         [](const std::string&, const std::string&) {
             // The length is given because the text holds NUL bytes, at the first of which a plain
             // C string would end: 19 + 8 + 10 + 3 = 40, each part with its NUL. The literal is
             // split before 12 because \012 would be read as one octal escape, a newline.
             writeFile("world/.commit", std::string("tessaloam commit 1\0world/x\0world/map\0"
                                                    "12\0",
                                                    40));
         },
         "cannot finish world/.commit: it is not a record of a commit; look at it, and remove it "
         "to go on"},
        {"a temporary file beside another destination",
         [](const std::string&, const std::string&) {
             // The temporary file exists and the record is written by the usual function; what
             // differs from stopCommit is that the file lies in mods/ while its destination is in
             // world/.
             writeFile("mods/.map.AAAAAA.tmp", "not a map");
             writeCommitRecord({{"mods/.map.AAAAAA.tmp", "world/map", false}});
         },
         "cannot finish world/.commit: it is not a record of a commit; look at it, and remove it "
         "to go on"},
        {"a directory",
         [](const std::string&, const std::string&) { mkdir("world/.commit", 0755); },
         "cannot read world/.commit: Is a directory"},
    };
    for (const auto& c : cases) {
        for (const std::vector<std::string>& writer : std::vector<std::vector<std::string>>{
                 {WORLDGEN}, {TESSALOAM, "generate"}, {TESSALOAM, "generate", "--seed", "9"}}) {
            const std::string what = std::string(c.what) + ", " + writer.back();
            // Made anew for each writer, since the clean-up at the end of the round takes the
            // record and the temporary files away.
            c.make(oldMap, newMap);
            // No record names this file. It is there before the snapshot, so a writer that refuses
            // may not clear it away either.
            writeFile("world/.map.png.CCCCCC.tmp", "a stray");
            const auto before = snapshot();
            const Result result = run(writer);
            const std::string program = writer[0] == WORLDGEN ? "worldgen" : "tessaloam";
            EXPECT_EQ(result.status, 1) << what;
            EXPECT_EQ(result.err, program + ": " + c.reason + "\n") << what;
            EXPECT_EQ(snapshot(), before) << what;
            for (const char* name :
                 {"world/.seed.AAAAAA.tmp", "world/.map.BBBBBB.tmp", "world/.commit",
                  "world/.map.png.CCCCCC.tmp", "mods/.map.AAAAAA.tmp"})
                std::remove(name);
            rmdir("world/.commit");
        }
    }
}

// What check writes to a file, called in this process on a fresh registry.
std::string checkOutput(bool colour) {
    resetRegistry();
    std::FILE* out = std::tmpfile();
    // Fits only a directory with something to report, as 1 is the status for findings. It is an
    // EXPECT because an ASSERT cannot stand in a function that returns a value.
    EXPECT_EQ(check("tessaloam", out, colour), 1);
    std::rewind(out);
    std::string text;
    // An int, so that EOF stays distinct from a byte of value 0xFF.
    int c;
    while ((c = std::getc(out)) != EOF)
        text += static_cast<char>(c);
    (void)std::fclose(out);
    return text;
}

TEST_F(CheckTest, ColourMarksTheLocationAndTheWordWarning) {
    writeFile("world/map", mapWithLine(3, entries(20) + "57 " + entries(29) + "\n"));
    std::remove("world/seed");
    EXPECT_EQ(checkOutput(true),
              "\033[1mworld/map:3:41:\033[0m \033[1;35mwarning:\033[0m id 57 for column 2, row 20 "
              "is not defined by any mod; it shows as tessaloam:unknown\n"
              "\033[1mworld/map:\033[0m \033[1;35mwarning:\033[0m 1 entry names an id that no "
              "mod defines: a world file written with a different mod list is the usual cause\n");
    // Without colour, byte for byte what the program prints.
    EXPECT_EQ(checkOutput(false), run({TESSALOAM, "check"}).out);
}

TEST_F(CheckTest, AModListThatCannotBeReadIsAnError) {
    std::remove("game/mods");
    const Result result = run({TESSALOAM, "check"});
    // Findings give 1, so 2 tells a script that check could not look at the world at all. Other
    // commands differ: nodes exits with 1 on this same error.
    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(
        result.err,
        "tessaloam: cannot open game/mods: No such file or directory\n"
        "tessaloam: to make a working directory with the default mods, run: tessaloam new DIR\n");
}

} // namespace
