// Where users meet the edges of the file system: special files where the programs read, runs at
// the same time, and signals during a run. Every program runs as a process with a time limit, so
// that a hang fails instead of stalling.
#include "support.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdexcept>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

// Seconds a run may take before it counts as a hang.
constexpr int LIMIT = 5;

// Starts argv[0] with standard output and error on the given descriptors; the signals in
// ignored are ignored in the child from its start, as nohup does.
pid_t start(const std::vector<std::string>& argv, int out, int err,
            const std::vector<int>& ignored = {}) {
    const pid_t pid = fork();
    if (pid < 0)
        throw std::runtime_error(std::string("fork: ") + std::strerror(errno));
    if (pid == 0) {
        for (int signal : ignored)
            std::signal(signal, SIG_IGN);
        dup2(out, 1);
        dup2(err, 2);
        std::vector<char*> args;
        for (const std::string& arg : argv)
            args.push_back(const_cast<char*>(arg.c_str()));
        args.push_back(nullptr);
        execv(args[0], args.data());
        _exit(127);
    }
    return pid;
}

// The wait status, or -1 after killing a process that outlived the limit.
int finish(pid_t pid) {
    for (int i = 0; i < LIMIT * 100; i++) {
        int status;
        if (waitpid(pid, &status, WNOHANG) == pid)
            return status;
        usleep(10000);
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    return -1;
}

class EdgesTest : public ::testing::Test {
  protected:
    void SetUp() override {
        makeWorkingDir(shippedDefinitions());
        ASSERT_EQ(run({TESSALOAM, "generate", "--seed", "7"}, {}, LIMIT).status, 0);
    }
    TempDir dir;
};

TEST(EdgesProcessTest, SpecialFilesWhereTheProgramsReadAreRefusedWithoutHanging) {
    const struct {
        const char* kind;
        void (*make)(const char* path);
        const char* reason;
        bool aLinkToADevice = false;
    } kinds[] = {
        {"a FIFO", [](const char* path) { mkfifo(path, 0644); }, "not a regular file"},
        {"a link to /dev/zero", [](const char* path) { EXPECT_EQ(symlink("/dev/zero", path), 0); },
         "not a regular file", true},
        {"a socket", makeSocket, "not a regular file"},
        {"a directory", [](const char* path) { mkdir(path, 0755); }, "Is a directory"},
        {"a dangling link", [](const char* path) { EXPECT_EQ(symlink("gone", path), 0); },
         "symbolic link to a file that does not exist"},
    };
    // Each program at each file it reads, and what it says; REASON stands for the kind's. None
    // points at tessaloam new, since the file is there, only not one that can be read.
    const struct {
        std::vector<std::string> argv;
        const char* path;
        int status;
        const char* err;
        const char* out;
        // What is said instead through a link to a device, which no world file replaces.
        const char* linkedErr = nullptr;
        const char* linkedOut = nullptr;
    } readers[] = {
        {{WORLDGEN}, "game/mods", 1, "worldgen: cannot open game/mods: REASON\n", ""},
        {{VIEWER}, "game/mods", 1, "viewer: cannot open game/mods: REASON\n", ""},
        {{VIEWER}, "world/map", 1, "viewer: cannot open world/map: REASON\n", ""},
        {{TESSALOAM, "check"}, "game/mods", 2, "tessaloam: cannot open game/mods: REASON\n", ""},
        {{TESSALOAM, "check"},
         "world/map",
         1,
         "",
         "world/map: warning: cannot be read: REASON\n",
         nullptr,
         "world/map: warning: worldgen, tessaloam generate and tessaloam serve will not write "
         "world/map: it leads to /dev/zero, which is not a regular file; remove the link to make "
         "a new world\n"
         "world/map: warning: cannot be read: REASON\n"},
        {{TESSALOAM, "check"},
         "world/seed",
         1,
         "",
         "world/seed: warning: cannot be read: REASON\n",
         nullptr,
         "world/seed: warning: worldgen and tessaloam generate will not write world/seed: it "
         "leads to /dev/zero, which is not a regular file; remove the link to make a new world\n"
         "world/seed: warning: cannot be read: REASON\n"},
        {{TESSALOAM, "nodes"}, "game/mods", 1, "tessaloam: cannot open game/mods: REASON\n", ""},
        {{TESSALOAM, "render"}, "game/mods", 1, "tessaloam: cannot open game/mods: REASON\n", ""},
        {{TESSALOAM, "render"}, "world/map", 1, "tessaloam: cannot open world/map: REASON\n", ""},
        {{TESSALOAM, "generate"}, "game/mods", 1, "tessaloam: cannot open game/mods: REASON\n", ""},
        {{TESSALOAM, "generate"},
         "world/seed",
         1,
         "tessaloam: cannot read world/seed: REASON\n",
         "",
         "tessaloam: will not write world/seed: it leads to /dev/zero, which is not a regular "
         "file; remove the link to make a new world\n"},
    };
    for (const auto& kind : kinds) {
        for (const auto& reader : readers) {
            TempDir caseDir;
            makeWorkingDir(shippedDefinitions());
            ASSERT_EQ(run({TESSALOAM, "generate", "--seed", "7"}, {}, LIMIT).status, 0);
            const std::string map = readFile("world/map");
            std::remove(reader.path);
            kind.make(reader.path);
            const std::string what = reader.argv[0] + " " +
                                     (reader.argv.size() > 1 ? reader.argv[1] : "") + " with " +
                                     kind.kind + " at " + reader.path;
            const Result result = run(reader.argv, {"DISPLAY=:invalid"}, LIMIT);
            auto expected = [&](std::string text) {
                const auto at = text.find("REASON");
                if (at != std::string::npos)
                    text.replace(at, 6, kind.reason);
                return text;
            };
            const bool linked = kind.aLinkToADevice && (reader.linkedErr || reader.linkedOut);
            EXPECT_EQ(result.status, linked ? 1 : reader.status) << what;
            EXPECT_EQ(result.err,
                      expected(linked && reader.linkedErr ? reader.linkedErr : reader.err))
                << what;
            EXPECT_EQ(result.out,
                      expected(linked && reader.linkedOut ? reader.linkedOut : reader.out))
                << what;
            if (std::string(reader.path) != "world/map") {
                EXPECT_EQ(readFile("world/map"), map) << what;
            }
        }
    }
}

// Runs each program that loads the mods where the listed mod "odd" is made by make, listed twice,
// beside listed names that lead to no file: each names odd once, with reason, and goes on as it
// would without it; check says it in its report, not on standard error as well.
void expectUnreadableModNamedOnce(const std::string& kind, void (*make)(const char* path),
                                  const std::string& reason) {
    std::string nodesOut;
    {
        TempDir plainDir;
        makeWorkingDir(shippedDefinitions());
        nodesOut = run({TESSALOAM, "nodes"}, {}, LIMIT).out;
    }
    TempDir caseDir;
    makeWorkingDir(shippedDefinitions());
    // No file: none at all, an empty line (though "mods/" is a folder), a file taken for a
    // folder, a name too long for the file system.
    writeFile("game/mods",
              "tessaloam\nodd\nmissing\n\ntessaloam/sub\n" + std::string(300, 'n') + "\nodd\n");
    make("mods/odd");
    const struct {
        std::vector<std::string> argv;
        int status;
        std::string after; // standard error after the warning
        const char* made;  // a file the run must have written, or nullptr
    } programs[] = {
        // Before any world exists, so that the viewer stops at its own message, not the display.
        {{VIEWER}, 1, "viewer: cannot open world/map: No such file or directory\n", nullptr},
        {{WORLDGEN}, 0, "", "world/map"},
        {{TESSALOAM, "generate", "--seed", "7"}, 0, "", "world/seed"},
        {{TESSALOAM, "nodes"}, 0, "", nullptr},
        {{TESSALOAM, "render"}, 0, "", "world/map.png"},
        {{TESSALOAM, "show"}, 0, "", nullptr},
    };
    for (const auto& program : programs) {
        const std::string name = program.argv[0].substr(program.argv[0].rfind('/') + 1);
        const std::string what = name + " " + (program.argv.size() > 1 ? program.argv[1] : "") +
                                 " with " + kind + " as a mod";
        if (program.made != nullptr)
            std::remove(program.made);
        const Result result = run(program.argv, {"DISPLAY=:invalid"}, LIMIT);
        EXPECT_EQ(result.status, program.status) << what;
        EXPECT_EQ(result.err, (name == "tessaloam" ? "tessaloam" : name) +
                                  ": cannot read mods/odd: " + reason + "\n" + program.after)
            << what;
        if (program.made != nullptr) {
            EXPECT_TRUE(fileExists(program.made)) << what;
        }
        if (program.argv.size() > 1 && program.argv[1] == "nodes") {
            EXPECT_EQ(result.out, nodesOut) << what;
        }
    }
    const Result checked = run({TESSALOAM, "check"}, {}, LIMIT);
    EXPECT_EQ(checked.status, 1) << kind;
    EXPECT_EQ(checked.err, "") << kind;
    EXPECT_NE(checked.out.find(
                  "game/mods:2: warning: mod \"odd\" is not loaded: mods/odd: " + reason + "\n"),
              std::string::npos)
        << kind << ":\n"
        << checked.out;
}

TEST(EdgesProcessTest, AModThatIsThereButCannotBeReadIsNamedOnceAndTheRunGoesOn) {
    const struct {
        const char* kind;
        void (*make)(const char* path);
        const char* reason;
    } kinds[] = {
        {"a directory", [](const char* path) { ASSERT_EQ(mkdir(path, 0755), 0); },
         "Is a directory"},
        {"a FIFO", [](const char* path) { ASSERT_EQ(mkfifo(path, 0644), 0); },
         "not a regular file"},
        {"a socket", makeSocket, "not a regular file"},
        {"a link to itself", [](const char* path) { ASSERT_EQ(symlink("odd", path), 0); },
         "Too many levels of symbolic links"},
        {"a dangling link", [](const char* path) { ASSERT_EQ(symlink("gone", path), 0); },
         "symbolic link to a file that does not exist"},
    };
    for (const auto& kind : kinds)
        expectUnreadableModNamedOnce(kind.kind, kind.make, kind.reason);
}

TEST(EdgesProcessTest, AModWithoutPermissionToReadIsNamedOnceAndTheRunGoesOn) {
    if (geteuid() == 0)
        GTEST_SKIP() << "root reads a file of mode 000, so no mod is unreadable for it";
    expectUnreadableModNamedOnce(
        "a file of mode 000",
        [](const char* path) {
            writeFile(path, "sand #e8d48a\n");
            ASSERT_EQ(chmod(path, 0), 0);
        },
        std::strerror(EACCES));
}

// When the base mod is there but cannot be read, the names the world needs are missing because
// of it, and the message says so; without a file at all it says what it always said, whatever
// other mod cannot be read.
TEST(EdgesProcessTest, ABaseModThatCannotBeReadIsWhyTheWorldsNamesAreMissing) {
    const std::string missing = ": mods define neither tessaloam:air nor tessaloam:unknown";
    const std::string odd = ": cannot read mods/odd: Is a directory\n";
    const struct {
        const char* kind;
        void (*make)(const char* path);
        std::string err; // after the program's name, each line
    } kinds[] = {
        {"a directory", [](const char* path) { ASSERT_EQ(mkdir(path, 0755), 0); },
         ": cannot read mods/tessaloam: Is a directory\nPROGRAM" + odd + "PROGRAM" + missing +
             ", since mods/tessaloam cannot be read: Is a directory\n"},
        {"a link to itself", [](const char* path) { ASSERT_EQ(symlink("tessaloam", path), 0); },
         ": cannot read mods/tessaloam: Too many levels of symbolic links\nPROGRAM" + odd +
             "PROGRAM" + missing +
             ", since mods/tessaloam cannot be read: Too many levels of symbolic links\n"},
        {"nothing", [](const char*) {}, odd + "PROGRAM" + missing + "\n"},
    };
    for (const auto& kind : kinds) {
        for (const std::vector<std::string>& argv :
             {std::vector<std::string>{WORLDGEN},
              std::vector<std::string>{TESSALOAM, "generate", "--seed", "7"}}) {
            TempDir caseDir;
            makeWorkingDir(shippedDefinitions());
            ASSERT_EQ(run({TESSALOAM, "generate", "--seed", "3"}, {}, LIMIT).status, 0);
            ASSERT_EQ(std::remove("mods/tessaloam"), 0);
            kind.make("mods/tessaloam");
            writeFile("game/mods", "tessaloam\nodd\n");
            ASSERT_EQ(mkdir("mods/odd", 0755), 0);
            const auto before = snapshot();
            const std::string name = argv[0].substr(argv[0].rfind('/') + 1);
            std::string err = name + kind.err;
            for (auto at = err.find("PROGRAM"); at != std::string::npos; at = err.find("PROGRAM"))
                err.replace(at, 7, name);
            const Result result = run(argv, {}, LIMIT);
            EXPECT_EQ(result.status, 1) << name << " with " << kind.kind;
            EXPECT_EQ(result.err, err) << name << " with " << kind.kind;
            EXPECT_EQ(snapshot(), before) << name << " with " << kind.kind;
        }
    }
}

// Without the lock, one run's rename of the seed falls between another's two renames often
// enough that a few dozen rounds of four runs give a seed that names another world than the map.
TEST_F(EdgesTest, ConcurrentRunsLeaveASeedAndAMapThatAgree) {
    const char* const seeds[] = {"11", "12"};
    std::string maps[2];
    for (int i = 0; i < 2; i++) {
        ASSERT_EQ(run({TESSALOAM, "generate", "--seed", seeds[i]}, {}, LIMIT).status, 0);
        maps[i] = readFile("world/map");
    }
    ASSERT_NE(maps[0], maps[1]);
    const int null = open("/dev/null", O_WRONLY);
    for (int round = 0; round < 60; round++) {
        std::vector<pid_t> runs;
        for (int i = 0; i < 4; i++)
            runs.push_back(start({TESSALOAM, "generate", "--seed", seeds[i % 2]}, null, null));
        for (pid_t pid : runs) {
            const int status = finish(pid);
            ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
        }
        const std::string seed = readFile("world/seed");
        const int which = seed == seeds[0] ? 0 : 1;
        ASSERT_EQ(seed, seeds[which]);
        ASSERT_EQ(readFile("world/map"), maps[which]) << "round " << round << ", seed " << seed;
        ASSERT_EQ(listDir("world"), (std::set<std::string>{"history", "map", "seed"}));
    }
    close(null);
    // Every run an entry, none lost to another's append, and the last is the world on disk.
    const Result log = run({TESSALOAM, "log"}, {}, LIMIT);
    ASSERT_EQ(log.status, 0) << log.err;
    EXPECT_EQ(std::count(log.out.begin(), log.out.end(), '\n'), 3 + 60 * 4);
    const Result checked = run({TESSALOAM, "check"}, {}, LIMIT);
    EXPECT_EQ(checked.status, 0) << checked.out;
}

// A run takes world/ for itself before it stages anything, and waits for whoever holds it, be
// it another run or a reader that asked only to keep the files from changing under it.
TEST_F(EdgesTest, ARunWaitsWhileAnotherHoldsTheWorld) {
    for (const int kind : {LOCK_EX, LOCK_SH}) {
        const char* what = kind == LOCK_EX ? "exclusive" : "shared";
        writeFile("world/seed", "held");
        // Not inherited, or the run would hold the lock it waits for.
        const int world = open("world", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ASSERT_GE(world, 0);
        ASSERT_EQ(flock(world, kind), 0);
        const int out = open("out", O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const pid_t pid = start({WORLDGEN}, out, out);
        close(out);
        // Long enough for an unlocked run to end many times over.
        usleep(300000);
        EXPECT_EQ(waitpid(pid, nullptr, WNOHANG), 0) << what << ": did not wait";
        EXPECT_EQ(readFile("world/seed"), "held") << what;
        // The history is the fixture's generate's.
        EXPECT_EQ(listDir("world"), (std::set<std::string>{"history", "map", "seed"})) << what;
        close(world);
        const int status = finish(pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << what << ": " << status;
        EXPECT_NE(readFile("world/seed"), "held") << what;
        EXPECT_EQ(readFile("out"), "") << what;
    }

    // A run that waits can still be stopped, and leaves the world as it was.
    const auto before = snapshot("world");
    const int world = open("world", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_EQ(flock(world, LOCK_EX), 0);
    const int out = open("out", O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const pid_t pid = start({WORLDGEN}, out, out);
    close(out);
    usleep(300000);
    kill(pid, SIGINT);
    const int status = finish(pid);
    close(world);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGINT) << status;
    EXPECT_EQ(snapshot("world"), before);
}

// render takes the world's lock only to stage a file inside world/, by whatever name, and check
// and log wait for a writer but not for another reader. A program that should not wait must end
// while the lock is still held.
TEST_F(EdgesTest, RenderIntoTheWorldCheckAndLogWaitForAWriter) {
    const struct {
        std::vector<std::string> argv;
        int held;
        bool waits;
    } cases[] = {
        {{TESSALOAM, "render"}, LOCK_EX, true},
        // A picture staged in world/ is no state a reader may see.
        {{TESSALOAM, "render"}, LOCK_SH, true},
        {{TESSALOAM, "render", "world/../world/other.png"}, LOCK_EX, true},
        {{TESSALOAM, "render", "elsewhere.png"}, LOCK_EX, false},
        {{TESSALOAM, "check"}, LOCK_EX, true},
        {{TESSALOAM, "check"}, LOCK_SH, false},
        {{TESSALOAM, "log"}, LOCK_EX, true},
        {{TESSALOAM, "log"}, LOCK_SH, false},
    };
    for (const auto& c : cases) {
        const std::string what = c.argv.back() + (c.held == LOCK_EX ? ", exclusive" : ", shared");
        const std::set<std::string> world = listDir("world");
        const int dir = open("world", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ASSERT_GE(dir, 0);
        ASSERT_EQ(flock(dir, c.held), 0);
        const int out = open("out", O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const pid_t pid = start(c.argv, out, out);
        close(out);
        int status = -1;
        if (c.waits) {
            usleep(300000);
            EXPECT_EQ(waitpid(pid, nullptr, WNOHANG), 0) << what << ": did not wait";
            // Nothing staged while it waits.
            EXPECT_EQ(listDir("world"), world) << what;
            close(dir);
            status = finish(pid);
        } else {
            status = finish(pid);
            close(dir);
        }
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << what << ": " << status;
        // log lists the fixture's one entry, the others say nothing.
        if (c.argv[1] == "log")
            EXPECT_EQ(readFile("out").substr(0, 2), "1 ") << what;
        else
            EXPECT_EQ(readFile("out"), "") << what;
        std::remove("world/map.png");
        std::remove("world/other.png");
        std::remove("elsewhere.png");
    }
}

// While generate runs in a loop, check only ever reads a state that stands: never a staged file
// that it would call a leftover, never a seed beside the map of another run.
TEST_F(EdgesTest, CheckDuringRunsOfGenerateSeesOnlyWholeWorlds) {
    const int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
    std::atomic<bool> done{false};
    std::thread writer([&] {
        for (int round = 0; round < 80; round++)
            (void)finish(
                start({TESSALOAM, "generate", "--seed", round % 2 == 0 ? "11" : "12"}, null, null));
        done = true;
    });
    for (int checks = 0; !done || checks == 0; checks++) {
        const Result result = run({TESSALOAM, "check"}, {}, LIMIT);
        EXPECT_EQ(result.status, 0) << result.out;
        EXPECT_EQ(result.out, "") << "check " << checks;
    }
    writer.join();
    close(null);
}

// Readers whose reads overlap would keep a writer out for as long as they go on, if a shared
// lock were all they took: readers that never stop must not keep it out longer than the reads
// under way when it came. Each check here reads for a good while (five million lines past the
// grid) and starts again at once, in several loops, which leaves no moment without a reader.
TEST_F(EdgesTest, ReadersThatNeverStopLetAWriterThrough) {
    const struct {
        const char* what;
        std::vector<std::string> argv;
    } writers[] = {
        {"worldgen", {WORLDGEN}},
        {"generate", {TESSALOAM, "generate", "--seed", "5"}},
    };
    const int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
    for (const auto& writer : writers) {
        std::string map;
        for (int line = 0; line < 50; line++) {
            for (int row = 0; row < 50; row++)
                map += "1 ";
            map += "\n";
        }
        map += std::string(5000000, '\n');
        writeFile("world/map", map);
        // The readers would go on well past the time the writer may take.
        const auto stop = std::chrono::steady_clock::now() + std::chrono::seconds(3 * LIMIT);
        std::atomic<bool> written{false};
        std::atomic<int> reads{0};
        std::vector<std::thread> readers;
        for (int i = 0; i < 6; i++) {
            readers.emplace_back([&, i] {
                // Out of step, so that their reads do not end together.
                usleep(static_cast<useconds_t>(i) * 15000);
                while (!written && std::chrono::steady_clock::now() < stop) {
                    (void)finish(start({TESSALOAM, "check"}, null, null));
                    reads++;
                }
            });
        }
        while (reads < 12)
            usleep(10000);
        const int out = open("out", O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        const pid_t pid = start(writer.argv, out, out);
        close(out);
        // finish() gives up after LIMIT seconds, long before the readers stop.
        const int status = finish(pid);
        const bool readersWentOn = std::chrono::steady_clock::now() < stop;
        written = true;
        for (std::thread& reader : readers)
            reader.join();
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
            << writer.what << " waited for the readers: " << status;
        EXPECT_TRUE(readersWentOn) << writer.what;
        EXPECT_EQ(readFile("out"), "") << writer.what;
        EXPECT_EQ(listDir("world"), (std::set<std::string>{"history", "map", "seed"}))
            << writer.what;
        EXPECT_LT(readFile("world/map").size(), map.size()) << writer.what << ": no new world";
    }
    close(null);
}

// Waits until a staged picture appears in world/, then sends the signal.
int signalDuringRender(int signal, const std::vector<int>& ignored = {}) {
    const int null = open("/dev/null", O_WRONLY);
    const pid_t pid = start({TESSALOAM, "render", "--scale", "16"}, null, null, ignored);
    close(null);
    bool staged = false;
    for (int i = 0; i < LIMIT * 1000 && !staged; i++) {
        for (const std::string& name : listDir("world"))
            staged = staged || name.compare(0, 9, ".map.png.") == 0;
        if (!staged)
            usleep(1000);
    }
    EXPECT_TRUE(staged) << "no temporary file appeared";
    kill(pid, signal);
    return finish(pid);
}

TEST_F(EdgesTest, ASignalDuringRenderLeavesNoTemporaryFileAndEndsTheRun) {
    for (int signal : {SIGINT, SIGTERM, SIGHUP, SIGPIPE}) {
        writeFile("world/map.png", EARLIER_PICTURE);
        const int status = signalDuringRender(signal);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal)
            << strsignal(signal) << ": status " << status;
        EXPECT_EQ(listDir("world"), (std::set<std::string>{"history", "map", "map.png", "seed"}))
            << strsignal(signal);
        EXPECT_EQ(readFile("world/map.png"), EARLIER_PICTURE) << strsignal(signal);
    }
}

TEST_F(EdgesTest, ASignalIgnoredFromTheStartStaysIgnored) {
    const int status = signalDuringRender(SIGHUP, {SIGHUP});
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_EQ(listDir("world"), (std::set<std::string>{"history", "map", "map.png", "seed"}));
    Picture picture;
    ASSERT_TRUE(readPng("world/map.png", picture));
    EXPECT_EQ(picture.width, 750 * 16);
}

// A staged file, made by hand as a run leaves it, that a live writer holds as it holds its own:
// flock(LOCK_EX) on a descriptor of its own, released when the object goes.
class HeldStagedFile {
  public:
    explicit HeldStagedFile(const std::string& path)
        : fd(open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600)) {
        if (fd < 0 || flock(fd, LOCK_EX) != 0)
            throw std::runtime_error(path + ": " + std::strerror(errno));
    }
    ~HeldStagedFile() { close(fd); }
    HeldStagedFile(const HeldStagedFile&) = delete;
    HeldStagedFile& operator=(const HeldStagedFile&) = delete;

  private:
    int fd;
};

// What a render killed outright leaves beside its picture, the next render of that picture
// removes; not the staged file of a writer still at work, nor those of another file.
TEST_F(EdgesTest, TheNextRenderRemovesWhatAKilledRenderOfThatPictureLeft) {
    ASSERT_EQ(mkdir("out", 0755), 0);
    writeFile("out/.other.png.Ab3dE9.tmp", "another picture's");
    const int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
    const pid_t pid = start({TESSALOAM, "render", "--scale", "16", "out/pic.png"}, null, null);
    std::set<std::string> left;
    for (int i = 0; i < LIMIT * 1000 && left.size() < 2; i++) {
        left = listDir("out");
        if (left.size() < 2)
            usleep(1000);
    }
    kill(pid, SIGKILL);
    const int status = finish(pid);
    close(null);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
    left.erase(".other.png.Ab3dE9.tmp");
    ASSERT_EQ(left.size(), 1u);
    const std::string killed = *left.begin();
    ASSERT_EQ(killed.compare(0, 9, ".pic.png."), 0) << killed;

    std::set<std::string> expected = {"pic.png", ".other.png.Ab3dE9.tmp", ".pic.png.LiVe00.tmp"};
    {
        const HeldStagedFile live("out/.pic.png.LiVe00.tmp");
        const Result result = run({TESSALOAM, "render", "out/pic.png"}, {}, LIMIT);
        EXPECT_EQ(result.status, 0) << result.err;
        EXPECT_EQ(result.err, "");
        EXPECT_EQ(listDir("out"), expected) << killed << " is the killed render's";
    }
    // Once its writer is gone, it is a leftover like the other.
    const Result result = run({TESSALOAM, "render", "out/pic.png"}, {}, LIMIT);
    EXPECT_EQ(result.status, 0) << result.err;
    expected.erase(".pic.png.LiVe00.tmp");
    EXPECT_EQ(listDir("out"), expected);
}

// Two renders of one picture at once: the second, which looks for leftovers of the picture,
// finds the first one's staged file and leaves it, since its writer holds it; both succeed.
TEST_F(EdgesTest, ARenderAtWorkKeepsItsStagedFileWhileAnotherRendersThatPicture) {
    const int out = open("out", O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    // The first render stops once its staged file is made, so that the second runs while it is
    // at work however fast either is, and goes on only after the second ended.
    const pid_t pid = start({"/usr/bin/env", std::string("LD_PRELOAD=") + FAULTS,
                             "TESSALOAM_FAULTS=mkstemp:1:0:" + std::to_string(SIGSTOP), TESSALOAM,
                             "render", "--scale", "8", "pic.png"},
                            out, out);
    close(out);
    bool staged = false;
    for (int i = 0; i < LIMIT * 1000 && !staged; i++) {
        for (const std::string& name : listDir("."))
            staged = staged || name.compare(0, 9, ".pic.png.") == 0;
        if (!staged)
            usleep(1000);
    }
    ASSERT_TRUE(staged) << "no staged file appeared";
    const Result second = run({TESSALOAM, "render", "pic.png"}, {}, LIMIT);
    EXPECT_EQ(second.status, 0) << second.err;
    kill(pid, SIGCONT);
    // A picture this big can take longer than LIMIT on a loaded machine.
    int status = -1;
    bool ended = false;
    for (int i = 0; i < 6 * LIMIT * 100 && !ended; i++) {
        ended = waitpid(pid, &status, WNOHANG) == pid;
        if (!ended)
            usleep(10000);
    }
    if (!ended) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
        status = -1;
    }
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status << ": " << readFile("out");
    Picture picture;
    ASSERT_TRUE(readPng("pic.png", picture));
    EXPECT_EQ(picture.width, 750 * 8) << "the first render's picture is the last in place";
}

// Where world/map leads to a file elsewhere, worldgen writes it there, and a stopped run leaves
// its staged file there too: check names it beside the one in world/, and the next worldgen
// removes it, silent as ever. A staged file that a writer holds is neither named nor removed.
TEST_F(EdgesTest, LeftoversBesideTheFilesThatTheWorldLeadsToAreNamedAndRemoved) {
    // The worlds here are worldgen's, which keeps no history: the fixture's would be left behind
    // by the first of them, which check says, and that is not this test's subject.
    ASSERT_EQ(std::remove("world/history"), 0);
    ASSERT_EQ(mkdir("elsewhere", 0755), 0);
    ASSERT_EQ(rename("world/map", "elsewhere/map"), 0);
    ASSERT_EQ(symlink("../elsewhere/map", "world/map"), 0);
    writeFile("elsewhere/.map.Ab3dE9.tmp", "a stopped run's map");
    // No link leads there for the seed: not the world's.
    writeFile("elsewhere/.seed.Zz0000.tmp", "7");
    writeFile("world/.seed.000000.tmp", "8");
    // Not the seed's nor the map's, but in world/, where every run that writes holds the lock.
    writeFile("world/.map.png.Ab3dE9.tmp", "a picture");
    const auto left = [](const std::string& file, const std::string& writing) {
        return file + ": warning: a run that was writing " + writing +
               " was interrupted and left this file; it can be removed\n";
    };
    const Result checked = run({TESSALOAM, "check"}, {}, LIMIT);
    EXPECT_EQ(checked.status, 1);
    EXPECT_EQ(checked.out, left("world/.map.png.Ab3dE9.tmp", "world/map.png") +
                               left("world/.seed.000000.tmp", "world/seed") +
                               left("elsewhere/.map.Ab3dE9.tmp", "world/map"));

    {
        const HeldStagedFile live("elsewhere/.map.LiVe00.tmp");
        const Result result = run({TESSALOAM, "check"}, {}, LIMIT);
        EXPECT_EQ(result.out, checked.out) << "a live writer's file named";
        const Result generated = run({WORLDGEN}, {}, LIMIT);
        EXPECT_EQ(generated.status, 0) << generated.err;
        EXPECT_EQ(generated.out + generated.err, "");
        EXPECT_EQ(listDir("elsewhere"),
                  (std::set<std::string>{"map", ".map.LiVe00.tmp", ".seed.Zz0000.tmp"}));
        EXPECT_EQ(listDir("world"), (std::set<std::string>{"map", "seed"}));
        const Result after = run({TESSALOAM, "check"}, {}, LIMIT);
        EXPECT_EQ(after.status, 0) << after.out;
        EXPECT_EQ(after.out, "");
    }
    EXPECT_EQ(run({TESSALOAM, "check"}, {}, LIMIT).out,
              left("elsewhere/.map.LiVe00.tmp", "world/map"));
    EXPECT_EQ(run({WORLDGEN}, {}, LIMIT).status, 0);
    EXPECT_EQ(listDir("elsewhere"), (std::set<std::string>{"map", ".seed.Zz0000.tmp"}));

    // What a record of a commit names there is the record's to finish, no leftover.
    const std::string map = readFile("elsewhere/map");
    writeFile("elsewhere/.map.BBBBBB.tmp", map);
    writeCommitRecord({{"world/../elsewhere/.map.BBBBBB.tmp", "world/../elsewhere/map", false}});
    const Result recorded = run({TESSALOAM, "check"}, {}, LIMIT);
    EXPECT_EQ(recorded.status, 1);
    EXPECT_NE(recorded.out.find("world/.commit"), std::string::npos) << recorded.out;
    EXPECT_EQ(recorded.out.find(" was interrupted and left this file"), std::string::npos)
        << recorded.out;
    const Result finished = run({WORLDGEN}, {}, LIMIT);
    EXPECT_EQ(finished.status, 0) << finished.err;
    EXPECT_EQ(listDir("elsewhere"), (std::set<std::string>{"map", ".seed.Zz0000.tmp"}));
}

} // namespace

std::string definitions(int count) {
    std::string text;
    for (int i = 0; i < count; i++)
        text += "n" + std::to_string(i) + " #010203\n";
    return text;
}

// The programs stop reading once the registry is full; what they keep must not change, up to the
// last node that fits, wherever in the list and in which file it comes.
TEST_F(EdgesTest, AFullRegistryKeepsTheSameThousandNodes) {
    const struct {
        const char* what;
        const char* list;
        int lastId;
        const char* lastName;
    } cases[] = {
        {"the last node in the next mod", "almost\nsmall\nbig\n", 999, "small:n0"},
        {"one mod fills it", "big\nsmall\n", 999, "big:n999"},
        {"a mod listed again fills it", "half\nhalf\nbig\n", 999, "half:n499"},
        {"no more than fits", "base\nsmall\n", 999, "small:n1"},
        {"fewer than fit", "base\n", 997, "base:n997"},
    };
    writeFile("mods/base", definitions(998));
    writeFile("mods/almost", definitions(999));
    writeFile("mods/half", definitions(500));
    writeFile("mods/small", definitions(2));
    writeFile("mods/big", definitions(1500));
    for (const auto& c : cases) {
        writeFile("game/mods", c.list);
        const Result result = run({TESSALOAM, "nodes"}, {}, LIMIT);
        EXPECT_EQ(result.status, 0) << c.what;
        const std::string last = std::to_string(c.lastId) + "\t" + c.lastName + "\t#010203\n";
        ASSERT_GE(result.out.size(), last.size()) << c.what;
        EXPECT_EQ(result.out.substr(result.out.size() - last.size()), last) << c.what;
        EXPECT_EQ(std::count(result.out.begin(), result.out.end(), '\n'), c.lastId + 1) << c.what;
    }
}
