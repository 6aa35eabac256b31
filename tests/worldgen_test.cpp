// worldgen run as a process in a temporary working directory.
#include "game.h"
#include "mapgen.h"
#include "save.h"
#include "support.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>
#include <set>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The world that the shipped mods and this seed give, checked in: written once and not by the
// code under test, so a change to the generator or the writer shows as a difference.
std::string expectedMap(int seed) {
    return testData("world-" + std::to_string(seed));
}

class WorldgenTest : public ::testing::Test {
  protected:
    TempDir dir;
};

TEST_F(WorldgenTest, WritesTheSeedAndTheWorldOfAFrozenClock) {
    const struct {
        long long clock;
        int seed;
        const char* seedText;
    } cases[] = {
        {1000000000, 1000000000, "1000000000"},
        // The low 32 bits of the clock wrap to a negative seed after 2038 (here 2040-01-01).
        {2208988800, -2085978496, "-2085978496"},
        {4294967296 + 5, 5, "5"},
    };
    makeWorkingDir(shippedDefinitions());
    for (const auto& c : cases) {
        const Result first = runAtClock({WORLDGEN}, FIXED_CLOCK, c.clock);
        ASSERT_EQ(first.status, 0) << first.err;
        EXPECT_EQ(first.out, "");
        EXPECT_EQ(first.err, "");
        EXPECT_EQ(readFile("world/seed"), c.seedText);
        const std::string map = readFile("world/map");
        EXPECT_EQ(map, expectedMap(c.seed)) << c.clock;
        EXPECT_EQ(listDir("world"), (std::set<std::string>{"map", "seed"}));

        // A second run in the same second makes the same world.
        ASSERT_EQ(runAtClock({WORLDGEN}, FIXED_CLOCK, c.clock).status, 0);
        EXPECT_EQ(readFile("world/seed"), c.seedText);
        EXPECT_EQ(readFile("world/map"), map);
    }
}

// The umask decides, as for any file a program creates; under 022 a fixed 0644 would agree.
TEST_F(WorldgenTest, WorldFilesGetThePermissionsOfTheUmask) {
    makeWorkingDir(shippedDefinitions());
    const mode_t previous = umask(022);
    for (const mode_t mask : {022, 027, 077, 002}) {
        umask(mask);
        const Result result = run({WORLDGEN});
        ASSERT_EQ(result.status, 0) << result.err;
        for (const char* path : {"world/map", "world/seed"}) {
            struct stat info;
            ASSERT_EQ(stat(path, &info), 0);
            EXPECT_EQ(info.st_mode & 0777, 0666 & ~mask) << path << std::oct << ", umask " << mask;
        }
    }
    umask(previous);
}

TEST_F(WorldgenTest, MissingNamesResolveSilentlyToTheUnknownNode) {
    makeWorkingDir("unknown #ff00ff\n");
    const Result result = run({WORLDGEN});
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.err, "");
    std::string line;
    for (int y = 0; y < MAP_SIZE; y++)
        line += "0 ";
    std::string all;
    for (int x = 0; x < MAP_SIZE; x++)
        all += line + "\n";
    EXPECT_EQ(readFile("world/map"), all);
}

TEST_F(WorldgenTest, FailuresAreReportedAndLeaveTheOldWorld) {
    const struct {
        const char* what;
        void (*prepare)();
        const char* message;
    } cases[] = {
        {"no mod list", [] { std::remove("game/mods"); },
         "worldgen: cannot open game/mods: No such file or directory\n"
         "worldgen: to make a working directory with the default mods, run: tessaloam new DIR\n"},
        {"a directory for a mod list",
         [] {
             std::remove("game/mods");
             mkdir("game/mods", 0755);
         },
         "worldgen: cannot open game/mods: Is a directory\n"
         "worldgen: to make a working directory with the default mods, run: tessaloam new DIR\n"},
        {"no air and no fallback", [] { writeFile("mods/tessaloam", "grass #00ff00\n"); },
         "worldgen: mods define neither tessaloam:air nor tessaloam:unknown\n"},
    };
    auto expectFailure = [](const std::string& what, void (*prepare)(),
                            const std::string& message) {
        TempDir caseDir;
        makeWorkingDir(shippedDefinitions());
        writeFile("world/map", "old map");
        writeFile("world/seed", "old seed");
        prepare();
        const Result result = run({WORLDGEN});
        EXPECT_EQ(result.status, 1) << what;
        EXPECT_EQ(result.err, message) << what;
        EXPECT_EQ(result.out, "") << what;
        EXPECT_EQ(readFile("world/map"), "old map") << what;
        EXPECT_EQ(readFile("world/seed"), "old seed") << what;
        EXPECT_EQ(listDir("world"), (std::set<std::string>{"map", "seed"})) << what;
    };
    for (const auto& c : cases)
        expectFailure(c.what, c.prepare, c.message);

    // Each name the generator writes, missing with the fallback, stops it.
    static std::string without;
    for (const char* name : {"air", "grass", "dirt", "stone", "water", "wood", "leaves"}) {
        without = "";
        for (const char* other : {"air", "grass", "dirt", "stone", "water", "wood", "leaves"})
            if (std::strcmp(other, name) != 0)
                without += std::string(other) + " #000000\n";
        expectFailure(
            std::string("no ") + name, [] { writeFile("mods/tessaloam", without); },
            std::string("worldgen: mods define neither tessaloam:") + name +
                " nor tessaloam:unknown\n");
    }
}

// Nothing is renamed into place unless every file can be. A link to a directory names one as
// much as the directory itself does; an exchange would move the link aside and drop it.
TEST_F(WorldgenTest, ADirectoryInPlaceOfTheMapLeavesTheOldSeed) {
    const struct {
        const char* what;
        void (*make)();
    } cases[] = {
        {"a directory", [] { ASSERT_EQ(mkdir("world/map", 0755), 0); }},
        {"a link to a directory",
         [] {
             ASSERT_EQ(mkdir("elsewhere", 0755), 0);
             ASSERT_EQ(symlink("../elsewhere", "world/map"), 0);
         }},
    };
    for (const auto& c : cases) {
        TempDir caseDir;
        makeWorkingDir(shippedDefinitions());
        writeFile("world/seed", "old seed");
        c.make();
        const auto before = snapshot();
        const Result result = run({WORLDGEN});
        EXPECT_EQ(result.status, 1) << c.what;
        EXPECT_EQ(result.err, "worldgen: cannot write world/map: Is a directory\n") << c.what;
        EXPECT_EQ(snapshot(), before) << c.what;
    }
}

TEST_F(WorldgenTest, AMissingWorldDirectoryIsReportedAndNotCreated) {
    makeWorkingDir(shippedDefinitions());
    ASSERT_EQ(rmdir("world"), 0);
    const Result result = run({WORLDGEN});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, "worldgen: cannot write world/seed: No such file or directory\n");
    EXPECT_FALSE(fileExists("world"));
}

// A file where world/ should be is not a world to lock: what fails is writing the seed into it.
TEST_F(WorldgenTest, AFileInPlaceOfTheWorldDirectoryIsReportedAndKept) {
    makeWorkingDir(shippedDefinitions());
    ASSERT_EQ(rmdir("world"), 0);
    writeFile("world", "not a directory");
    const auto before = snapshot();
    const Result result = run({WORLDGEN});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, "worldgen: cannot write world/seed: Not a directory\n");
    EXPECT_EQ(snapshot(), before);
}

// A small file system mounted over world/ makes the disk fill up or refuse writes; mounting
// needs root, so elsewhere the case is skipped.
TEST_F(WorldgenTest, AFullOrReadOnlyDiskLeavesTheOldWorld) {
    const struct {
        const char* options;
        unsigned long flags;
        const char* reason;
    } cases[] = {
        // Three pages: the old files take two, the new seed the third, the new map finds none.
        {"size=12k", 0, "No space left on device"},
        {"size=1m", MS_RDONLY, "Read-only file system"},
    };
    for (const auto& c : cases) {
        TempDir caseDir;
        makeWorkingDir(shippedDefinitions());
        if (mount("tessaloam-test", "world", "tmpfs", 0, c.options) != 0)
            GTEST_SKIP() << "cannot mount a tmpfs here: " << std::strerror(errno);
        writeFile("world/map", "old map");
        writeFile("world/seed", "old seed");
        if ((c.flags & MS_RDONLY) != 0 &&
            mount("", "world", "", MS_REMOUNT | MS_RDONLY, nullptr) != 0) {
            umount("world");
            FAIL() << "cannot remount read-only: " << std::strerror(errno);
        }

        const Result result = run({WORLDGEN});
        const std::string map = readFile("world/map");
        const std::string seed = readFile("world/seed");
        const std::set<std::string> files = listDir("world");
        ASSERT_EQ(umount("world"), 0);

        EXPECT_EQ(result.status, 1) << c.reason;
        EXPECT_NE(result.err.find(c.reason), std::string::npos) << result.err;
        EXPECT_EQ(result.err.rfind("worldgen: cannot write world/", 0), 0u) << result.err;
        EXPECT_EQ(map, "old map") << c.reason;
        EXPECT_EQ(seed, "old seed") << c.reason;
        EXPECT_EQ(files, (std::set<std::string>{"map", "seed"})) << c.reason;
    }
}

} // namespace
