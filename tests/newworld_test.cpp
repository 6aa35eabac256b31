// tessaloam new, from the build tree and from an installed prefix laid out as the package lays
// it out. Failures after it has begun making files, such as running out of space, are in the
// table of writes_test.
#include "support.h"

#include <cerrno>
#include <cstdlib>
#include <gtest/gtest.h>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace {

void linkOrThrow(const char* target, const char* path) {
    if (symlink(target, path) != 0)
        throw std::runtime_error(std::string("symlink ") + path + " failed");
}

// What new makes at location, with the parents it needs, as snapshot lists it.
std::map<std::string, std::string> madeAt(const std::string& location) {
    std::map<std::string, std::string> tree;
    for (std::size_t slash = location.find('/'); slash != std::string::npos;
         slash = location.find('/', slash + 1))
        tree[location.substr(0, slash)] = "/";
    tree[location] = "/";
    tree[location + "/game"] = "/";
    tree[location + "/game/mods"] = readFile(std::string(SOURCE_DIR) + "/game/mods");
    tree[location + "/mods"] = "/";
    tree[location + "/mods/tessaloam"] = shippedDefinitions();
    tree[location + "/world"] = "/";
    return tree;
}

TEST(NewWorldTest, MakesTheWorkingDirectoryWhereverDirSays) {
    TempDir prefix;
    const Result installed = run({CMAKE, "--install", BUILD_DIR, "--prefix", prefix.path}, {}, 120);
    ASSERT_EQ(installed.status, 0) << installed.err;
    ASSERT_TRUE(fileExists(prefix.path + "/share/tessaloam/mods/tessaloam"));
    const std::string programs[] = {TESSALOAM, prefix.path + "/bin/tessaloam"};

    const struct {
        std::vector<std::string> args; // "@" is replaced by the working directory
        const char* location;          // where the files land, relative to it
    } cases[] = {
        {{"w"}, "w"},
        {{"a/b/w"}, "a/b/w"},
        {{"t/"}, "t"},
        {{"@/abs"}, "abs"},
        {{"my world"}, "my world"},
        {{"it's \"quoted\""}, "it's \"quoted\""},
        {{"--", "-w"}, "-w"},
        {{"~w"}, "~w"},
    };
    for (const std::string& program : programs) {
        for (const auto& c : cases) {
            TempDir dir;
            std::vector<std::string> argv = {program, "new"};
            for (const std::string& arg : c.args)
                argv.push_back(arg[0] == '@' ? dir.path + arg.substr(1) : arg);
            const std::string what = program + " new " + argv.back();
            const Result result = run(argv);
            EXPECT_EQ(result.status, 0) << what << ": " << result.err;
            EXPECT_EQ(result.err, "") << what;
            EXPECT_NE(result.out.find(argv.back()), std::string::npos)
                << what << ": " << result.out;
            EXPECT_EQ(snapshot(), madeAt(c.location)) << what;
        }
    }

    // The tree it made is one that worldgen and the checker accept.
    TempDir dir;
    ASSERT_EQ(run({programs[1], "new", "w"}).status, 0);
    ASSERT_EQ(chdir("w"), 0);
    EXPECT_EQ(run({WORLDGEN}).status, 0);
    EXPECT_EQ(run({TESSALOAM, "check"}).status, 0);
    ASSERT_EQ(chdir(dir.path.c_str()), 0);
}

TEST(NewWorldTest, FailuresLeaveTheDirectoryAsItWas) {
    const struct {
        const char* what;
        const char* dir;
        void (*prepare)();
        const char* named; // the path the message must name
        const char* reason;
    } cases[] = {
        {"a mod list", "w",
         [] {
             mkdir("w", 0755);
             mkdir("w/game", 0755);
             writeFile("w/game/mods", "mine\n");
         },
         "w/game/mods", "already exists"},
        {"a base mod", "w",
         [] {
             mkdir("w", 0755);
             mkdir("w/mods", 0755);
             writeFile("w/mods/tessaloam", "mine #000000\n");
         },
         "w/mods/tessaloam", "already exists"},
        {"a file named world", "w",
         [] {
             mkdir("w", 0755);
             writeFile("w/world", "mine");
         },
         "w/world", "already exists"},
        {"a link named world", "w",
         [] {
             mkdir("w", 0755);
             if (symlink("nowhere", "w/world") != 0)
                 throw std::runtime_error("symlink failed");
         },
         "w/world", "already exists"},
        {"a file where game/ belongs", "w",
         [] {
             mkdir("w", 0755);
             writeFile("w/game", "mine");
         },
         "w/game", "Not a directory"},
        {"a file where mods/ belongs", "w",
         [] {
             mkdir("w", 0755);
             writeFile("w/mods", "mine");
         },
         "w/mods", "Not a directory"},
        {"DIR a file", "w", [] { writeFile("w", "mine"); }, "w", "Not a directory"},
        {"a parent a file", "f/new/w", [] { writeFile("f", "mine"); }, "f", "Not a directory"},
        // A link says where it leads, which "Not a directory" of a name that looks like one
        // would not.
        {"DIR a link to a missing directory", "b", [] { linkOrThrow("gone/dir", "b"); }, "b",
         "it is a link to gone/dir, which does not exist"},
        {"DIR a link to a file", "b",
         [] {
             writeFile("f", "mine");
             linkOrThrow("f", "b");
         },
         "b", "it is a link to f, which is not a directory"},
        {"a parent a link to nowhere", "p/w", [] { linkOrThrow("/nonexistent\n", "p"); }, "p",
         "it is a link to /nonexistent\\x0a, which does not exist"},
        {"a link to a missing directory where game/ belongs", "w",
         [] {
             mkdir("w", 0755);
             linkOrThrow("../elsewhere", "w/game");
         },
         "w/game", "it is a link to ../elsewhere, which does not exist"},
    };
    for (const auto& c : cases) {
        TempDir dir;
        c.prepare();
        const auto before = snapshot();
        const Result result = run({TESSALOAM, "new", c.dir});
        EXPECT_EQ(result.status, 1) << c.what;
        EXPECT_EQ(result.out, "") << c.what;
        EXPECT_EQ(result.err.compare(0, 11, "tessaloam: "), 0) << c.what << ": " << result.err;
        EXPECT_NE(result.err.find(std::string(" ") + c.named + (c.reason[0] == 'a' ? " " : ": ") +
                                  c.reason),
                  std::string::npos)
            << c.what << ": " << result.err;
        EXPECT_EQ(snapshot(), before) << c.what;
    }
}

// The name is quoted, so that one that is a word of the sentence ("a", "new") still reads, and
// escaped where it holds what a terminal would take for something else.
TEST(NewWorldTest, NamesTheDirectoryInQuotes) {
    const struct {
        const char* dir;
        const char* shown;
    } cases[] = {
        {"a", "\"a\""},
        {"a working directory", "\"a working directory\""},
        {"tab\there", "\"tab\\x09here\""},
        {"esc\x1b[31m", "\"esc\\x1b[31m\""},
    };
    for (const auto& c : cases) {
        TempDir dir;
        const Result result = run(tessaloam({"new", c.dir}));
        ASSERT_EQ(result.status, 0) << c.dir << ": " << result.err;
        EXPECT_EQ(result.out.substr(0, result.out.find('\n')),
                  std::string("Made ") + c.shown + " a working directory for a world. Next:")
            << c.dir;
    }
}

// Only where the mod list is not there at all does the message point at tessaloam new: a list
// that is there and cannot be opened, as one under a directory without permissions, is to be
// mended where it is, and new would refuse to make it anew. The root that runs CI may open
// anything, so the refusal of the permission comes from the preloaded faults.
TEST(NewWorldTest, OnlyAMissingModListPointsAtNew) {
    const std::string hint =
        ": to make a working directory with the default mods, run: tessaloam new DIR\n";
    const std::vector<std::string> programs[] = {
        {WORLDGEN}, {VIEWER}, {TESSALOAM, "nodes"}, {TESSALOAM, "check"}, {TESSALOAM, "show"}};
    const struct {
        const char* what;
        bool modList; // game/mods is there
        int error;    // its open fails so, where nonzero
        const char* reason;
        bool pointsAtNew;
    } cases[] = {
        {"no mod list", false, 0, "No such file or directory", true},
        {"a mod list without permission", true, EACCES, "Permission denied", false},
        {"a mod list on a failing disk", true, EIO, "Input/output error", false},
    };
    for (const auto& argv : programs) {
        const std::string program = argv[0].substr(argv[0].rfind('/') + 1);
        for (const auto& c : cases) {
            TempDir dir;
            if (c.modList)
                makeWorkingDir(shippedDefinitions());
            std::vector<std::string> env = {"DISPLAY=:invalid"};
            if (c.error != 0) {
                // The ordinal of the open of game/mods, from a run that fails nothing.
                const std::string log = dir.path + "/calls";
                run(argv, {std::string("LD_PRELOAD=") + FAULTS, "TESSALOAM_FAULT_LOG=" + log,
                           "DISPLAY=:invalid"});
                std::string ordinal;
                const std::string calls = readFile(log);
                for (std::size_t at = 0, end; (end = calls.find('\n', at)) != std::string::npos;
                     at = end + 1) {
                    const std::string line = calls.substr(at, end - at);
                    if (line.compare(0, 5, "open\t") == 0 && line.size() > 10 &&
                        line.compare(line.size() - 10, 10, "/game/mods") == 0) {
                        ordinal = line.substr(5, line.find('\t', 5) - 5);
                        break;
                    }
                }
                ASSERT_FALSE(ordinal.empty()) << program << ": " << calls;
                env.push_back(std::string("LD_PRELOAD=") + FAULTS);
                env.push_back("TESSALOAM_FAULTS=open:" + ordinal + ":" + std::to_string(c.error));
            }
            const Result result = run(argv, env);
            const std::string what = program + ", " + c.what;
            EXPECT_NE(result.status, 0) << what;
            EXPECT_EQ(result.err, program + ": cannot open game/mods: " + c.reason + "\n" +
                                      (c.pointsAtNew ? program + hint : ""))
                << what;
        }
    }
}

// A copy of the program, in prefix/bin, finds its data in prefix/share/tessaloam or beside itself
// in prefix/bin/share/tessaloam, in that order; a data directory that lacks one of the two
// files is passed over for the next.
TEST(NewWorldTest, TakesTheDefaultModsFromTheFirstCompleteDataDirectory) {
    const std::string program = readFile(TESSALOAM);
    ASSERT_FALSE(program.empty());
    const struct {
        const char* above;  // the base mod's definitions there; "" only game/mods; nullptr none
        const char* beside; // as above, for bin/share/tessaloam
        const char* definitions; // the ones new must copy; nullptr: it must find none
    } cases[] = {
        {nullptr, nullptr, nullptr},
        {"above #000000\n", "beside #000000\n", "above #000000\n"},
        {"above #000000\n", nullptr, "above #000000\n"},
        {"", "beside #000000\n", "beside #000000\n"},
        {nullptr, "", nullptr},
    };
    for (const auto& c : cases) {
        TempDir prefix;
        char* real = realpath(prefix.path.c_str(), nullptr);
        ASSERT_NE(real, nullptr);
        const std::string root = real;
        std::free(real);
        ASSERT_EQ(mkdir("bin", 0755), 0);
        writeFile("bin/tessaloam", program);
        ASSERT_EQ(chmod("bin/tessaloam", 0755), 0);
        const std::pair<const char*, std::string> data[] = {{c.above, "share/tessaloam"},
                                                            {c.beside, "bin/share/tessaloam"}};
        for (const auto& [definitions, dir] : data) {
            if (definitions == nullptr)
                continue;
            for (const char* sub : {"/game", "/mods"})
                ASSERT_EQ(run({"mkdir", "-p", dir + sub}).status, 0);
            writeFile(dir + "/game/mods", "tessaloam\n");
            if (definitions[0] != '\0')
                writeFile(dir + "/mods/tessaloam", definitions);
        }
        const std::string what =
            std::string(c.above ? c.above : "none") + " and " + (c.beside ? c.beside : "none");
        const Result result = run({root + "/bin/tessaloam", "new", "w"});
        if (c.definitions == nullptr) {
            EXPECT_EQ(result.status, 1) << what;
            EXPECT_EQ(result.err, "tessaloam: cannot find the default mods; looked in " + root +
                                      "/bin/../share/tessaloam and " + root +
                                      "/bin/share/tessaloam\n")
                << what;
            EXPECT_FALSE(fileExists("w")) << what;
        } else {
            ASSERT_EQ(result.status, 0) << what << ": " << result.err;
            EXPECT_EQ(readFile("w/mods/tessaloam"), c.definitions) << what;
        }
    }
}

// New files and directories take the umask, as the ones worldgen writes do.
TEST(NewWorldTest, WhatItMakesGetsThePermissionsOfTheUmask) {
    for (const char* mask : {"022", "027", "002"}) {
        TempDir dir;
        const Result result = run(
            {"/bin/sh", "-c", std::string("umask ") + mask + " && exec \"$0\" new a/w", TESSALOAM});
        ASSERT_EQ(result.status, 0) << result.err;
        const mode_t bits = static_cast<mode_t>(std::stoi(mask, nullptr, 8));
        for (const auto& [path, contents] : snapshot()) {
            struct stat info;
            ASSERT_EQ(lstat(path.c_str(), &info), 0) << path;
            EXPECT_EQ(info.st_mode & 07777, (contents == "/" ? 0777 : 0666) & ~bits)
                << path << ", umask " << mask;
        }
    }
}

} // namespace
