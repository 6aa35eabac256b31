// tessaloam's nodes, generate and new commands, run as processes.
#include "support.h"

#include <cerrno>
#include <cstring>
#include <gtest/gtest.h>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Runs the built programs as child processes in a temporary directory and judges them by exit
// status, exact output and the files they leave. A test typically writes a working directory
// through the support helpers, calls run, and then reads world/map and world/seed back. Nothing is
// passed between the parent and the child but arguments, environment and files, so relative paths
// and the current directory are the shared state. Tests that go through a table of cases mostly
// open a further TempDir for each case, which keeps one case's files out of the next. Expected
// worlds are not stored: they come from a second run of worldgen or generate under known
// conditions.
class TessaloamTest : public ::testing::Test {
  protected:
    // Built before the test body and destroyed after it, so relative paths in a test start here. A
    // nested TempDir takes over the working directory until it goes out of scope.
    TempDir dir;
};

TEST_F(TessaloamTest, NodesListsIdsNamesAndDrawnColoursOneLineEach) {
    // The definitions cover one escape or colour oddity each. In "#-f8000" the components are -f,
    // 80 and 00, so red is negative and the line prints #008000; "#0x0102" splits into 0x, 01 and
    // 02 and prints #000102.
    makeWorkingDir(
        "air #8ecae6\na\tb #-f8000\nback\\slash #ff\n\xc3\xa9t\xc3\xa9 #0x0102\ndel\x7f #7f7f7f\n");
    // Replaces the mod list that makeWorkingDir wrote. The base mod stays first, so its five nodes
    // keep ids 0 to 4 and the other mods go on at 5 and 6. The carriage return is part of the
    // second mod's name, which is why its file below is named with one too and the output shows it
    // as \x0d, while the space in "a mod" is printed as it is.
    writeFile("game/mods", "tessaloam\ncr\r\na mod\n");
    writeFile("mods/cr\r", "x #FFfF00\n");
    writeFile("mods/a mod", "y #010203\n");
    const Result result = run({TESSALOAM, "nodes"});
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.err, "");
    // Negative components draw as 0; "0x" reads as 0.
    EXPECT_EQ(result.out, "0\ttessaloam:air\t#8ecae6\n"
                          "1\ttessaloam:a\\x09b\t#008000\n"
                          "2\ttessaloam:back\\x5cslash\t#ff8000\n"
                          "3\ttessaloam:\\xc3\\xa9t\\xc3\\xa9\t#000102\n"
                          "4\ttessaloam:del\\x7f\t#7f7f7f\n"
                          "5\tcr\\x0d:x\t#ffff00\n"
                          "6\ta mod:y\t#010203\n");
}

TEST_F(TessaloamTest, NodesWithoutAModListIsAnError) {
    // The fixture's directory is still empty here, as makeWorkingDir has not been called. The
    // message must go to standard error alone, so that a script reading the node list gets no
    // stray line.
    const Result result = run({TESSALOAM, "nodes"});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(
        result.err,
        "tessaloam: cannot open game/mods: No such file or directory\n"
        "tessaloam: to make a working directory with the default mods, run: tessaloam new DIR\n");
}

// Only the picture that render is asked for ever appears in world/.
TEST_F(TessaloamTest, ReadingCommandsLeaveTheWorldAlone) {
    makeWorkingDir(shippedDefinitions());
    ASSERT_EQ(run({WORLDGEN}).status, 0);
    // Both files are kept as text before the commands run, since a directory listing alone would
    // not show a file rewritten under the same name.
    const std::string map = readFile("world/map");
    const std::string seed = readFile("world/seed");
    EXPECT_EQ(run({TESSALOAM, "check"}).status, 0);
    EXPECT_EQ(run({TESSALOAM, "nodes"}).status, 0);
    EXPECT_EQ(run({TESSALOAM, "render", "picture.png"}).status, 0);
    // Comparing the whole set of names also catches a leftover temporary file. The picture went to
    // the working directory because a path was given; the render without one below adds
    // world/map.png.
    EXPECT_EQ(listDir("world"), (std::set<std::string>{"map", "seed"}));
    EXPECT_EQ(run({TESSALOAM, "render"}).status, 0);
    EXPECT_EQ(listDir("world"), (std::set<std::string>{"map", "map.png", "seed"}));
    EXPECT_EQ(readFile("world/map"), map);
    EXPECT_EQ(readFile("world/seed"), seed);
    Picture picture;
    ASSERT_TRUE(readPng("picture.png", picture));
    // 50 cells of 15 pixels make 750 pixels at the default scale.
    EXPECT_EQ(picture.width, 750);
}

// The build tree holds the default data beside the program, as an installed tree does in
// share/tessaloam.
TEST_F(TessaloamTest, NewMakesAWorkingDirectoryThatWorldgenRunsIn) {
    // Neither a nor a/b exists yet, so the command has to make the parents too. The space in the
    // last name shows that the suggested cd line is quoted for a shell.
    const Result result = run({TESSALOAM, "new", "a/b/my world"}, {"DISPLAY=:1"});
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.out, "Made \"a/b/my world\" a working directory for a world. Next:\n"
                          "  cd 'a/b/my world' && worldgen && viewer\n");
    EXPECT_EQ(readFile("a/b/my world/game/mods"), "tessaloam\n");
    EXPECT_EQ(readFile("a/b/my world/mods/tessaloam"), shippedDefinitions());
    EXPECT_EQ(listDir("a/b/my world/world"), std::set<std::string>{});
    // Child processes inherit the current directory, so worldgen and check now run inside the new
    // tree just as a user following the printed advice would run them.
    ASSERT_EQ(chdir("a/b/my world"), 0);
    EXPECT_EQ(run({WORLDGEN}).status, 0);
    EXPECT_EQ(run({TESSALOAM, "check"}).status, 0);
    // The paths below are relative to the fixture's directory again.
    ASSERT_EQ(chdir(dir.path.c_str()), 0);

    // Other files in an existing directory are no obstacle.
    ASSERT_EQ(mkdir("existing", 0755), 0);
    // A file that new has no use for; it must come through with its contents unchanged.
    writeFile("existing/notes", "mine");
    EXPECT_EQ(run({TESSALOAM, "new", "existing/"}).status, 0);
    EXPECT_EQ(readFile("existing/notes"), "mine");
    EXPECT_TRUE(fileExists("existing/mods/tessaloam"));
}

TEST_F(TessaloamTest, NewRefusesAndChangesNothingWhereAWorldIsAlready) {
    const struct {
        const char* what;
        // A plain function pointer is enough because the lambdas capture nothing. They use paths
        // relative to the current directory, so they must be called after the case's TempDir
        // exists and w has been made.
        void (*prepare)();
        const char* message;
    } cases[] = {
        {"a mod list",
         [] {
             mkdir("w/game", 0755);
             writeFile("w/game/mods", "mine\n");
         },
         "tessaloam: w/game/mods already exists; nothing was changed\n"},
        {"a base mod",
         [] {
             mkdir("w/mods", 0755);
             writeFile("w/mods/tessaloam", "mine #000000\n");
         },
         "tessaloam: w/mods/tessaloam already exists; nothing was changed\n"},
        {"a world", [] { mkdir("w/world", 0755); },
         "tessaloam: w/world already exists; nothing was changed\n"},
        {"a dangling link", [] { ASSERT_EQ(symlink("nowhere", "w/world"), 0); },
         "tessaloam: w/world already exists; nothing was changed\n"},
        {"a file where mods/ belongs", [] { writeFile("w/mods", "mine"); },
         "tessaloam: cannot create w/mods: Not a directory\n"},
    };
    for (const auto& c : cases) {
        TempDir caseDir;
        ASSERT_EQ(mkdir("w", 0755), 0);
        c.prepare();
        // listDir returns an empty set for a directory that is not there, so the same three
        // listings serve all cases. If new made an empty w/game before refusing, the listing of w
        // itself would show it.
        const std::set<std::string> before[] = {listDir("w"), listDir("w/game"), listDir("w/mods")};
        const Result result = run({TESSALOAM, "new", "w"});
        EXPECT_EQ(result.status, 1) << c.what;
        EXPECT_EQ(result.err, c.message) << c.what;
        EXPECT_EQ(result.out, "") << c.what;
        EXPECT_EQ(listDir("w"), before[0]) << c.what;
        EXPECT_EQ(listDir("w/game"), before[1]) << c.what;
        EXPECT_EQ(listDir("w/mods"), before[2]) << c.what;
    }
    // A missing argument is a usage error and ends with status 2, unlike the refusals above, which
    // end with 1.
    const Result missing = run({TESSALOAM, "new"});
    EXPECT_EQ(missing.status, 2);
    EXPECT_NE(missing.err.find("usage: tessaloam new DIR"), std::string::npos);
}

TEST_F(TessaloamTest, GenerateWritesWhatWorldgenWritesAtThatClock) {
    // The seed is the clock's second wrapped to a signed 32-bit number. 2208988800 is past
    // 2147483647, so it becomes 2208988800 - 4294967296 = -2085978496; the rows 2147483647 and
    // 2147483648 sit on either side of the wrap.
    const struct {
        long long clock;
        const char* seed;
    } cases[] = {
        {1000000000, "1000000000"},
        {2208988800, "-2085978496"},
        {2147483648, "-2147483648"},
        {2147483647, "2147483647"},
        {0, "0"},
    };
    for (const auto& c : cases) {
        TempDir caseDir;
        makeWorkingDir(shippedDefinitions());
        // Worldgen's output at the frozen clock is the reference for the three generate runs that
        // follow.
        ASSERT_EQ(runAtClock({WORLDGEN}, FIXED_CLOCK, c.clock).status, 0);
        const std::string map = readFile("world/map");
        const std::string seed = readFile("world/seed");
        ASSERT_EQ(seed, c.seed);

        // The seed is given as two arguments, as one joined by "=", and not at all. The empty list
        // must come after another form, since it depends on the world/seed that the run before it
        // wrote.
        for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
                 {"--seed", c.seed}, {std::string("--seed=") + c.seed}, {}}) {
            // With the old map gone, a run that wrote nothing could not pass by leaving the
            // reference in place. The seed is removed as well when it is given on the command
            // line, to show that generate records it; without arguments it is the input and has to
            // stay.
            std::remove("world/map");
            if (!args.empty())
                std::remove("world/seed");
            std::vector<std::string> argv = {TESSALOAM, "generate"};
            argv.insert(argv.end(), args.begin(), args.end());
            const Result result = run(argv);
            EXPECT_EQ(result.status, 0) << c.seed << ": " << result.err;
            EXPECT_EQ(result.out, "");
            EXPECT_EQ(result.err, "");
            EXPECT_EQ(readFile("world/map"), map) << c.seed;
            EXPECT_EQ(readFile("world/seed"), seed) << c.seed;
        }
    }
}

// A seed written by hand, with the newline an editor adds, is the seed; anything more is not.
TEST_F(TessaloamTest, GenerateTakesAHandWrittenSeedWithOneTrailingNewline) {
    const struct {
        const char* file;
        const char* seed; // nullptr: refused
    } cases[] = {
        {"42\n", "42"},
        {"-7\n", "-7"},
        {"0042", "42"},
        {"2147483647\n", "2147483647"},
        {"-2147483648\n", "-2147483648"},
        {"42\n\n", nullptr},
        {"42\r\n", nullptr},
        {"42 \n", nullptr},
        {"\n", nullptr},
        {"-\n", nullptr},
        {"+42\n", nullptr},
        {"2147483648\n", nullptr},
        {"4\n2", nullptr},
    };
    // All cases share this one directory. That works because each writes both world/map and
    // world/seed before the run it tests.
    makeWorkingDir(shippedDefinitions());
    for (const auto& c : cases) {
        const std::string what = "world/seed holding \"" + std::string(c.file) + "\"";
        // A refused seed must leave the placeholder map untouched, so that text is the expected
        // result unless the case names a seed.
        std::string expected = "old map";
        if (c.seed != nullptr) {
            // The reference world comes from the plain spelling of the seed on the command line.
            // It has to be read now, because the placeholder is written over it next.
            ASSERT_EQ(run({TESSALOAM, "generate", "--seed", c.seed}).status, 0);
            expected = readFile("world/map");
        }
        writeFile("world/map", "old map");
        writeFile("world/seed", c.file);
        const Result result = run({TESSALOAM, "generate"});
        EXPECT_EQ(readFile("world/map"), expected) << what;
        if (c.seed == nullptr) {
            EXPECT_EQ(result.status, 1) << what;
            EXPECT_EQ(result.err, "tessaloam: world/seed holds no decimal number of at most 32 "
                                  "bits; give one with --seed\n")
                << what;
            EXPECT_EQ(readFile("world/seed"), c.file) << what;
            continue;
        }
        EXPECT_EQ(result.status, 0) << what << ": " << result.err;
        EXPECT_EQ(result.err, "") << what;
        // The file is rewritten in plain form: "0042" comes back as "42", and a trailing newline
        // is gone.
        EXPECT_EQ(readFile("world/seed"), c.seed) << what;
        // check reads the seed as generate does, and finds the world to be its world.
        writeFile("world/seed", c.file);
        // The hand-written text was put back just before, as generate had already replaced it with
        // the plain form.
        const Result checked = run({TESSALOAM, "check"});
        EXPECT_EQ(checked.status, 0) << what << ": " << checked.out;
        EXPECT_EQ(checked.out, "") << what;
    }
}

// After a mod is added in front, the recorded seed gives the same world under the new ids.
TEST_F(TessaloamTest, GenerateRebuildsTheRecordedWorldUnderNewIds) {
    makeWorkingDir(shippedDefinitions());
    // Two nodes in a mod listed first push the base mod's ids up by two, so air, 0 on its own,
    // becomes 2.
    writeFile("mods/front", "sand #e8d48a\nlava #ff4500\n");
    writeFile("game/mods", "front\ntessaloam\n");
    ASSERT_EQ(runAtClock({WORLDGEN}, FIXED_CLOCK, 1700000000).status, 0);
    const std::string shifted = readFile("world/map");

    writeFile("game/mods", "tessaloam\n");
    ASSERT_EQ(runAtClock({WORLDGEN}, FIXED_CLOCK, 1700000000).status, 0);
    // Guards the test itself: the same seed must give different text under the two mod lists, or
    // the comparison at the end would hold even if generate kept the old ids.
    ASSERT_NE(readFile("world/map"), shifted);
    writeFile("game/mods", "front\ntessaloam\n");
    // At this point world/map still holds the old ids while the mod list already gives the new
    // ones, and the seed is known only from world/seed.
    const Result result = run({TESSALOAM, "generate"});
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(readFile("world/map"), shifted);
    EXPECT_EQ(readFile("world/seed"), "1700000000");
}

// Without --flora, generate puts back the recorded world as it was: with flowers when world/map
// is the seed's world with flowers, under the current ids or others; then check finds it whole.
TEST_F(TessaloamTest, GenerateKeepsTheFlowersOfTheRecordedWorld) {
    // Must outlive the table below, whose rows hold pointers into this string.
    const std::string front = "front\ntessaloam\n";
    // Each row is a small history: make a world under listBefore, switch to listAfter, perhaps
    // change the seed or the map by hand, then rebuild. In the row for entries past the grid, the
    // edit adds a 51st entry before the last newline and then a 51st line, and the flowers must
    // still be recognised.
    const struct {
        const char* what;
        const char* listBefore; // the mod list the world is made under
        std::vector<std::string> writer;
        const char* listAfter;
        const char* seedAfter; // nullptr: the writer's
        std::string (*edit)(std::string map);
        bool flowers; // what the rebuilt world has
    } cases[] = {
        {"flowers under the same ids",
         "tessaloam\n",
         {"--seed", "5", "--flora"},
         "tessaloam\n",
         nullptr,
         nullptr,
         true},
        {"flowers, then a mod added in front",
         "tessaloam\n",
         {"--seed", "5", "--flora"},
         front.c_str(),
         nullptr,
         nullptr,
         true},
        {"flowers, then the mod in front taken away",
         front.c_str(),
         {"-f", "-s", "5"},
         "tessaloam\n",
         nullptr,
         nullptr,
         true},
        {"no flowers, then a mod added in front",
         "tessaloam\n",
         {"--seed", "5"},
         front.c_str(),
         nullptr,
         nullptr,
         false},
        // No renaming gives it: it is not the seed's world with flowers.
        {"flowers and a cell changed",
         "tessaloam\n",
         {"--seed", "5", "--flora"},
         front.c_str(),
         nullptr,
         [](std::string map) { return map.replace(0, 1, "3"); },
         false},
        {"flowers and an entry too long to be an id",
         "tessaloam\n",
         {"--seed", "5", "--flora"},
         "tessaloam\n",
         nullptr,
         [](std::string map) { return map.replace(0, 1, "00000"); },
         false},
        // What lies past the grid is not part of the world, as loadMap drops it.
        {"flowers and entries past the grid",
         "tessaloam\n",
         {"--seed", "5", "--flora"},
         "tessaloam\n",
         nullptr,
         [](std::string map) { return map.insert(map.size() - 1, "7 ") + "7 7 \n"; },
         true},
        {"the flowers of another seed",
         "tessaloam\n",
         {"--seed", "6", "--flora"},
         "tessaloam\n",
         "5",
         nullptr,
         false},
    };
    for (const auto& c : cases) {
        TempDir caseDir;
        makeWorkingDir(shippedDefinitions());
        // The file is there in all cases, but it matters only where the mod list names front.
        writeFile("mods/front", "sand #e8d48a\n");
        writeFile("game/mods", c.listBefore);
        std::vector<std::string> argv = {TESSALOAM, "generate"};
        argv.insert(argv.end(), c.writer.begin(), c.writer.end());
        ASSERT_EQ(run(argv).status, 0) << c.what;
        writeFile("game/mods", c.listAfter);
        // The seed and map are altered after the writer has run and before the rebuild, so that
        // generate finds a world and a seed that may no longer belong together. In the last row it
        // finds the flowers of seed 6 beside the seed 5.
        if (c.seedAfter != nullptr)
            writeFile("world/seed", c.seedAfter);
        if (c.edit != nullptr)
            writeFile("world/map", c.edit(readFile("world/map")));

        const Result result = run({TESSALOAM, "generate"});
        EXPECT_EQ(result.status, 0) << c.what;
        EXPECT_EQ(result.out, "") << c.what;
        EXPECT_EQ(result.err, "") << c.what;
        // Kept now because the reference run below overwrites world/map.
        const std::string rebuilt = readFile("world/map");
        const Result whole = run({TESSALOAM, "check"});
        EXPECT_EQ(whole.status, 0) << c.what << "\n" << whole.out;
        EXPECT_EQ(whole.out, "") << c.what;
        // The reference is seed 5 in all rows, under the mod list the rebuild used, so the ids
        // agree and the flowers alone decide which world is expected.
        std::vector<std::string> seed = {TESSALOAM, "generate", "--seed", "5"};
        if (c.flowers)
            seed.push_back("--flora");
        ASSERT_EQ(run(seed).status, 0) << c.what;
        EXPECT_EQ(rebuilt, readFile("world/map")) << c.what;
    }
}

// Whether a world/map that cannot be read has flowers is not known: generate says so and
// changes nothing, unless --flora or --seed makes the question moot. What is not a regular file
// holds no flowers, and meets what worldgen meets there, without hanging on a FIFO.
TEST_F(TessaloamTest, GenerateReadsTheWorldMapToKeepItsFlowers) {
    const struct {
        const char* what;
        void (*make)();
        const char* message; // empty: the world is rebuilt
        bool moot;           // --flora and --seed rebuild it
        // What --flora and --seed meet instead, writing through a link; empty: they rebuild it.
        const char* mootMessage;
    } cases[] = {
        // --flora and --seed read the map too, as the world the history's entry starts from: a
        // read that fails is said before anything is written.
        {"a file whose read fails", [] { ASSERT_EQ(symlink("/proc/self/mem", "world/map"), 0); },
         "tessaloam: cannot read world/map: Input/output error\n", true,
         "tessaloam: cannot read world/map: Input/output error\n"},
        {"a link to itself", [] { ASSERT_EQ(symlink("map", "world/map"), 0); },
         "tessaloam: cannot read world/map: Too many levels of symbolic links\n", true,
         "tessaloam: cannot write world/map: Too many levels of symbolic links\n"},
        {"a directory", [] { ASSERT_EQ(mkdir("world/map", 0755), 0); },
         "tessaloam: cannot write world/map: Is a directory\n", false, ""},
        {"a FIFO", [] { ASSERT_EQ(mkfifo("world/map", 0644), 0); }, "", true, ""},
        {"a link to nothing", [] { ASSERT_EQ(symlink("gone", "world/map"), 0); }, "", true, ""},
    };
    // The two possible results, made once and compared with each rebuilt map. The inner block ends
    // their TempDir before the cases begin.
    std::string plain, flowers;
    {
        TempDir worlds;
        makeWorkingDir(shippedDefinitions());
        ASSERT_EQ(run({TESSALOAM, "generate", "--seed", "5"}).status, 0);
        plain = readFile("world/map");
        ASSERT_EQ(run({TESSALOAM, "generate", "--seed", "5", "--flora"}).status, 0);
        flowers = readFile("world/map");
    }
    // Each case is made afresh for each of the three command lines, as a successful run replaces
    // the odd world/map. Opening /proc/self/mem succeeds but reading from its start fails, which
    // gives an error in the read and not in the open.
    for (const auto& c : cases) {
        for (const std::vector<std::string>& argv :
             std::vector<std::vector<std::string>>{{TESSALOAM, "generate"},
                                                   {TESSALOAM, "generate", "--flora"},
                                                   {TESSALOAM, "generate", "--seed", "5"}}) {
            TempDir caseDir;
            makeWorkingDir(shippedDefinitions());
            writeFile("world/seed", "5");
            c.make();
            const std::string what = std::string(c.what) + ": " + argv.back();
            // Two elements mean a bare generate, the one form that has to learn from the map
            // whether there were flowers.
            const bool asked = argv.size() == 2;
            // An empty message means that all three forms rebuild the world. Otherwise a bare
            // generate meets message, and so do the others where moot is false. For the link to
            // itself, a bare generate thus fails to read, while --flora and --seed fail to write.
            const std::string message = c.message[0] == '\0' ? ""
                                        : asked || !c.moot   ? c.message
                                                             : c.mootMessage;
            const bool fails = !message.empty();
            // Reading a FIFO's contents would wait for a writer.
            const auto before = fails ? snapshot() : std::map<std::string, std::string>();
            // The short limit turns a wait on the FIFO into a failed check: a killed process has
            // status -1, which is neither expected value.
            const Result result = run(argv, {}, 10);
            EXPECT_EQ(result.status, fails ? 1 : 0) << what;
            EXPECT_EQ(result.out, "") << what;
            EXPECT_EQ(result.err, message) << what;
            // The snapshot records a link by its target and not by what it leads to, so this also
            // shows that the link itself was not replaced.
            if (fails)
                EXPECT_EQ(snapshot(), before) << what;
            // A link to nothing now leads to the new world.
            else if (struct stat info; stat("world/map", &info) != 0 || !S_ISREG(info.st_mode))
                ADD_FAILURE() << what << ": world/map is not the rebuilt world";
            else
                EXPECT_EQ(readFile("world/map"), argv.back() == "--flora" ? flowers : plain)
                    << what;
        }
    }
}

// Splits a saved map into numbers, one inner vector for each line. A line is a column of the
// world, so the result is indexed [x][y]. For example, "0 12 \n3 \n" gives {0, 12} and {3}, and an
// empty line gives an empty vector. It expects the form that save writes, with a space after each
// id and a newline after each line, since the scan steps from one separator to the next.
std::vector<std::vector<int>> readIds(const std::string& file) {
    std::vector<std::vector<int>> ids;
    std::string::size_type start = 0;
    while (start < file.size()) {
        const std::string::size_type end = file.find('\n', start);
        std::vector<int> line;
        std::string::size_type i = start;
        while (i < end) {
            const std::string::size_type space = file.find(' ', i);
            line.push_back(std::stoi(file.substr(i, space - i)));
            i = space + 1;
        }
        ids.push_back(line);
        start = end + 1;
    }
    return ids;
}

TEST_F(TessaloamTest, FloraPlantsFiveFlowersBesideTheTreesAndThePond) {
    // Ids of the shipped mod.
    const int air = 0, grass = 1, water = 4, wood = 5, stil = 7, flower = 8;
    makeWorkingDir(shippedDefinitions());
    // Twenty seeds vary where the trees and the pond lie. Each is generated without and with
    // flowers, and the two maps are compared cell by cell.
    for (int seed = 1; seed <= 20; seed++) {
        ASSERT_EQ(run({TESSALOAM, "generate", "--seed", std::to_string(seed)}).status, 0);
        const auto plain = readIds(readFile("world/map"));
        const Result result =
            run({TESSALOAM, "generate", "--flora", "--seed", std::to_string(seed)});
        ASSERT_EQ(result.status, 0) << result.err;
        const auto flora = readIds(readFile("world/map"));
        ASSERT_EQ(plain.size(), 50u);
        ASSERT_EQ(flora.size(), 50u);
        int flowers = 0;
        for (int x = 0; x < 50; x++) {
            // The line lengths are asserted before rows 29 to 31 are indexed below.
            ASSERT_EQ(plain[x].size(), 50u);
            ASSERT_EQ(flora[x].size(), 50u);
            for (int y = 0; y < 50; y++) {
                // Rows count downwards, so a stem stands in row 30 with its flower above it in row
                // 29. Those two cells may differ from the plain world, and then only in a column
                // that has a stem; any other difference fails.
                const bool planted = flora[x][30] == stil && (y == 29 || y == 30);
                if (!planted) {
                    ASSERT_EQ(flora[x][y], plain[x][y]) << "seed " << seed << " " << x << "," << y;
                }
            }
            // The stem marks a planted column, and the plain map tells what was there before: air
            // in row 30 with grass right under it in row 31.
            if (flora[x][30] == stil) {
                flowers++;
                EXPECT_EQ(flora[x][29], flower) << "seed " << seed;
                // Only on air above grass: never on a trunk or over the pond.
                EXPECT_EQ(plain[x][30], air) << "seed " << seed << " column " << x;
                EXPECT_NE(plain[x][31], water) << "seed " << seed;
                EXPECT_NE(plain[x][30], wood);
                EXPECT_EQ(plain[x][31], grass);
            }
        }
        EXPECT_EQ(flowers, 5) << "seed " << seed;
    }
}

TEST_F(TessaloamTest, GenerateFailuresAreReportedAndLeaveTheOldWorld) {
    // Rows that leave out noModList get false. The first row lacks both the mod list and the seed,
    // which fixes the order of the complaints. Where --seed 5 is given beside a seed file holding
    // 7, the file must still say 7 afterwards: a failed run records no seed.
    const struct {
        const char* what;
        std::vector<std::string> args;
        const char* seedFile; // nullptr: none
        const char* definitions;
        const char* message;
        bool noModList = false;
    } cases[] = {
        // The directory is not a working one: that is what to say, not that it lacks a seed.
        {"no mod list and no seed file",
         {},
         nullptr,
         nullptr,
         "tessaloam: cannot open game/mods: No such file or directory\n"
         "tessaloam: to make a working directory with the default mods, run: tessaloam new DIR\n",
         true},
        {"no seed file",
         {},
         nullptr,
         nullptr,
         "tessaloam: cannot read world/seed: No such file or directory\n"},
        {"a seed file that is no number",
         {},
         "12a",
         nullptr,
         "tessaloam: world/seed holds no decimal number of at most 32 bits; give one with "
         "--seed\n"},
        {"flora without flowers",
         {"--flora", "--seed", "5"},
         "7",
         "air #000000\ngrass #000000\ndirt #000000\nstone #000000\nwater #000000\n"
         "wood #000000\nleaves #000000\nstil #000000\n",
         "tessaloam: mods define neither tessaloam:flower nor tessaloam:unknown\n"},
        {"no air",
         {"--seed", "5"},
         "7",
         "grass #000000\n",
         "tessaloam: mods define neither tessaloam:air nor tessaloam:unknown\n"},
    };
    for (const auto& c : cases) {
        TempDir caseDir;
        makeWorkingDir(c.definitions != nullptr ? c.definitions : shippedDefinitions());
        // Stands in for an earlier world; any write to the map before the failure would replace
        // this text.
        writeFile("world/map", "old map");
        if (c.seedFile != nullptr)
            writeFile("world/seed", c.seedFile);
        // makeWorkingDir has just written the list, so it can be taken away only now.
        if (c.noModList)
            std::remove("game/mods");
        std::vector<std::string> argv = {TESSALOAM, "generate"};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        const Result result = run(argv);
        EXPECT_EQ(result.status, 1) << c.what;
        EXPECT_EQ(result.err, c.message) << c.what;
        EXPECT_EQ(readFile("world/map"), "old map") << c.what;
        if (c.seedFile != nullptr)
            EXPECT_EQ(readFile("world/seed"), c.seedFile) << c.what;
        else
            EXPECT_FALSE(fileExists("world/seed"));
    }
}

} // namespace
