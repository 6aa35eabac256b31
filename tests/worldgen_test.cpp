// worldgen run as a process in a temporary working directory, and tessaloam generate where it
// writes as worldgen does.
#include "game.h"
#include "mapgen.h"
#include "save.h"
#include "support.h"

#include <cerrno>
#include <climits>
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

// The umask decides for a new file, as for any file a program creates; under 022 a fixed 0644
// would agree. A link that leads to no file yet makes its target, and stays.
TEST_F(WorldgenTest, NewWorldFilesGetThePermissionsOfTheUmask) {
    makeWorkingDir(shippedDefinitions());
    ASSERT_EQ(mkdir("store", 0755), 0);
    ASSERT_EQ(symlink("../store/map", "world/map"), 0);
    const mode_t previous = umask(022);
    for (const mode_t mask : {022, 027, 077, 002}) {
        std::remove("store/map");
        std::remove("world/seed");
        umask(mask);
        const Result result = run({WORLDGEN});
        ASSERT_EQ(result.status, 0) << result.err;
        for (const char* path : {"store/map", "world/seed"}) {
            struct stat info;
            ASSERT_EQ(lstat(path, &info), 0) << path;
            EXPECT_TRUE(S_ISREG(info.st_mode)) << path;
            EXPECT_EQ(info.st_mode & 07777, 0666 & ~mask) << path << std::oct << ", umask " << mask;
        }
        struct stat link;
        ASSERT_EQ(lstat("world/map", &link), 0);
        EXPECT_TRUE(S_ISLNK(link.st_mode));
    }
    umask(previous);
}

std::string linkTarget(const char* path) {
    char target[PATH_MAX];
    const ssize_t length = readlink(path, target, sizeof target);
    return length < 0 ? "(not a link)" : std::string(target, static_cast<std::size_t>(length));
}

mode_t modeOf(const char* path) {
    struct stat info;
    return stat(path, &info) == 0 ? info.st_mode & 07777 : 0;
}

// Both programs write world/map and world/seed as opening them for writing would: through a
// symbolic link, or a chain of them, to the file it leads to, which is replaced beside itself,
// every permission bit kept; the links stay as they are.
TEST_F(WorldgenTest, WorldFilesAreWrittenThroughLinksAndKeepTheirPermissions) {
    const std::vector<std::string> programs[] = {{WORLDGEN},
                                                 {TESSALOAM, "generate", "--seed", "1000000000"}};
    const struct {
        mode_t map;
        mode_t seed;
    } modes[] = {{0640, 0755}, {0755, 0640}, {0444, 0600}, {04755, 02750}, {01644, 0604}};
    for (const auto& program : programs) {
        for (const auto& mode : modes) {
            const std::string what = program[0] + ", modes " + std::to_string(mode.map) + " and " +
                                     std::to_string(mode.seed) + " (decimal)";
            TempDir caseDir;
            makeWorkingDir(shippedDefinitions());
            ASSERT_EQ(mkdir("store", 0755), 0);
            ASSERT_EQ(mkdir("store/deep", 0755), 0);
            // What a link may lead to: an earlier world.
            writeFile("store/map", "1 2 \n-3 4 \n");
            writeFile("store/deep/seed", "-5\n");
            ASSERT_EQ(chmod("store/map", mode.map), 0);
            ASSERT_EQ(chmod("store/deep/seed", mode.seed), 0);
            // Relative to the link's own directory; and a chain that starts absolute.
            ASSERT_EQ(symlink("../store/map", "world/map"), 0);
            ASSERT_EQ(symlink("deep/seed", "store/link"), 0);
            ASSERT_EQ(symlink((caseDir.path + "/store/link").c_str(), "world/seed"), 0);

            const Result result = runAtClock(program, FIXED_CLOCK, 1000000000);
            ASSERT_EQ(result.status, 0) << what << ": " << result.err;
            EXPECT_EQ(result.err, "") << what;
            EXPECT_EQ(linkTarget("world/map"), "../store/map") << what;
            EXPECT_EQ(linkTarget("store/link"), "deep/seed") << what;
            EXPECT_EQ(linkTarget("world/seed"), caseDir.path + "/store/link") << what;
            EXPECT_EQ(readFile("store/map"), expectedMap(1000000000)) << what;
            EXPECT_EQ(readFile("store/deep/seed"), "1000000000") << what;
            EXPECT_EQ(modeOf("store/map"), mode.map) << what;
            EXPECT_EQ(modeOf("store/deep/seed"), mode.seed) << what;
            // tessaloam keeps a history of its changes beside them, a file of world/ itself;
            // worldgen keeps none.
            std::set<std::string> worldFiles = {"map", "seed"};
            if (program[0] == TESSALOAM)
                worldFiles.insert("history");
            EXPECT_EQ(listDir("world"), worldFiles) << what;
            EXPECT_EQ(listDir("store"), (std::set<std::string>{"map", "deep", "link"})) << what;
            EXPECT_EQ(listDir("store/deep"), std::set<std::string>{"seed"}) << what;
        }
    }

    // A link that leads round is no file to replace, and nothing changes.
    for (const char* file : {"world/seed", "world/map"}) {
        TempDir caseDir;
        makeWorkingDir(shippedDefinitions());
        writeFile("world/map", "old map");
        writeFile("world/seed", "old seed");
        std::remove(file);
        ASSERT_EQ(symlink("round", file), 0);
        ASSERT_EQ(symlink(file + 6, "world/round"), 0);
        const auto before = snapshot();
        const Result result = run({WORLDGEN});
        EXPECT_EQ(result.status, 1) << file;
        EXPECT_EQ(result.err, std::string("worldgen: cannot write ") + file +
                                  ": Too many levels of symbolic links\n");
        EXPECT_EQ(snapshot(), before) << file;
    }
}

// A write by anyone but root takes the setuid and setgid bits off a file, so a file that is
// given them before its data would lose them. As root, the test runs the program as nobody.
TEST_F(WorldgenTest, AWriterWhoIsNotRootKeepsTheSetuidAndSetgidBits) {
    makeWorkingDir(shippedDefinitions());
    writeFile("world/map", "old map");
    writeFile("world/seed", "old seed");
    ASSERT_EQ(chmod("world/map", 04755), 0);
    ASSERT_EQ(chmod("world/seed", 02755), 0);
    std::vector<std::string> argv = {WORLDGEN};
    // The directories above the working one, made for this test process alone, let nobody in.
    const std::string parent = dir.path.substr(0, dir.path.rfind('/'));
    struct stat above;
    ASSERT_EQ(stat(parent.c_str(), &above), 0);
    if (geteuid() == 0) {
        const uid_t nobody = 65534;
        ASSERT_EQ(chmod(parent.c_str(), 0711), 0);
        ASSERT_EQ(chmod(".", 0755), 0);
        for (const char* path : {".", "game", "game/mods", "mods", "mods/tessaloam", "world",
                                 "world/map", "world/seed"})
            ASSERT_EQ(lchown(path, nobody, nobody), 0) << path;
        // chown takes the bits away.
        ASSERT_EQ(chmod("world/map", 04755), 0);
        ASSERT_EQ(chmod("world/seed", 02755), 0);
        argv.insert(argv.begin(),
                    {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"});
    }
    const Result result = run(argv);
    chmod(parent.c_str(), above.st_mode & 07777);
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_NE(readFile("world/map"), "old map");
    EXPECT_EQ(modeOf("world/map"), 04755u);
    EXPECT_EQ(modeOf("world/seed"), 02755u);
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
         "worldgen: cannot open game/mods: Is a directory\n"},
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
