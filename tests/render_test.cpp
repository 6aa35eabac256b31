// tessaloam render as a process: the name and --format choose the picture, where it is written
// (links, special files, standard output), what it never writes over and what it replaces only
// when forced, and how its failures leave the earlier picture.
#include "page.h"
#include "support.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <set>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <thread>
#include <unistd.h>

namespace {

// Seconds a run may take before it counts as a hang.
constexpr int LIMIT = 5;

// A working directory of its own for each test, which makes the world it needs.
class RenderTest : public ::testing::Test {
  protected:
    TempDir dir;
};

// A working directory with the shipped mods and the world of seed 7.
class RenderWorldTest : public ::testing::Test {
  protected:
    void SetUp() override {
        makeWorkingDir(shippedDefinitions());
        ASSERT_EQ(run({TESSALOAM, "generate", "--seed", "7"}, {}, LIMIT).status, 0);
    }
    TempDir dir;
};

// A character device to render into. A render that wrongly replaced it must never take the
// system's own: where the test may write to /dev, as root, it makes its own node in the working
// directory; elsewhere /dev is out of its reach. Empty when neither is possible.
std::string characterDevice(const char* name, unsigned minor) {
    if (access("/dev", W_OK) != 0)
        return std::string("/dev/") + name;
    if (mknod(name, S_IFCHR | 0666, makedev(1, minor)) != 0)
        return "";
    // A file system mounted nodev refuses to open it.
    const int fd = open(name, O_WRONLY);
    if (fd < 0)
        return "";
    close(fd);
    return name;
}

// What lstat says of the path, failing the test when it cannot.
struct stat statOf(const char* path) {
    struct stat info = {};
    EXPECT_EQ(lstat(path, &info), 0) << path;
    return info;
}

// What render writes for the world of the working directory, taken through a regular file.
std::string renderedPicture() {
    EXPECT_EQ(run({TESSALOAM, "render", "reference.png"}, {}, LIMIT).status, 0);
    const std::string picture = readFile("reference.png");
    std::remove("reference.png");
    return picture;
}

TEST_F(RenderTest, FailuresAreReportedAndLeaveTheEarlierPicture) {
    const struct {
        const char* what;
        void (*prepare)();
        std::vector<std::string> args;
        const char* message;
    } cases[] = {
        {"no world",
         [] { std::remove("world/map"); },
         {},
         "tessaloam: cannot open world/map: No such file or directory\n"},
        {"no mod list",
         [] { std::remove("game/mods"); },
         {},
         "tessaloam: cannot open game/mods: No such file or directory\n"
         "tessaloam: to make a working directory with the default mods, run: tessaloam new DIR\n"},
        {"a directory in the way",
         [] { mkdir("world/shot.png", 0755); },
         {"world/shot.png"},
         "tessaloam: cannot write world/shot.png: Is a directory\n"},
        {"no such directory",
         [] {},
         {"nowhere/shot.png"},
         "tessaloam: cannot write nowhere/shot.png: No such file or directory\n"},
        // The files render reads, or would draw again, under any name.
        {"the world itself",
         [] {},
         {"world/map"},
         "tessaloam: will not write a PNG over world/map: it is the world; name another FILE\n"},
        {"the seed by another path",
         [] {},
         {"./world/../world/seed"},
         "tessaloam: will not write a PNG over ./world/../world/seed: it is the world's seed; "
         "name another FILE\n"},
        {"a link to the mod list",
         [] { ASSERT_EQ(symlink("../game/mods", "world/list.png"), 0); },
         {"world/list.png"},
         "tessaloam: will not write a PNG over world/list.png: it is the mod list; name another "
         "FILE\n"},
        {"a hard link to the world",
         [] { ASSERT_EQ(link("world/map", "map.png"), 0); },
         {"map.png"},
         "tessaloam: will not write a PNG over map.png: it is the world; name another FILE\n"},
        {"the world as a page",
         [] {},
         {"--format=html", "world/map"},
         "tessaloam: will not write a page over world/map: it is the world; name another FILE\n"},
        {"a page linked to the mod list",
         [] { ASSERT_EQ(symlink("../game/mods", "world/list.html"), 0); },
         {"world/list.html"},
         "tessaloam: will not write a page over world/list.html: it is the mod list; name "
         "another FILE\n"},
        {"a page without a world",
         [] { std::remove("world/map"); },
         {"world/map.html"},
         "tessaloam: cannot open world/map: No such file or directory\n"},
    };
    for (const auto& c : cases) {
        TempDir caseDir;
        makeWorkingDir(shippedDefinitions());
        ASSERT_EQ(run({WORLDGEN}).status, 0);
        writeFile("world/map.png", EARLIER_PICTURE);
        c.prepare();
        const std::set<std::string> before = listDir("world");
        // What the working directory holds, as it is; some cases take a file away.
        auto files = [] {
            std::string text;
            for (const char* file : {"world/map", "world/seed", "game/mods"})
                text += fileExists(file) ? readFile(file) : "(none)";
            return text;
        };
        const std::string held = files();
        std::vector<std::string> argv = {TESSALOAM, "render"};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        const Result result = run(argv);
        EXPECT_EQ(result.status, 1) << c.what;
        EXPECT_EQ(result.err, c.message) << c.what;
        EXPECT_EQ(result.out, "") << c.what;
        EXPECT_EQ(readFile("world/map.png"), EARLIER_PICTURE) << c.what;
        EXPECT_EQ(listDir("world"), before) << c.what;
        EXPECT_EQ(files(), held) << c.what;
    }
}

// The name decides, in any case, unless --format does; each format has its default file.
TEST_F(RenderTest, WritesThePageForHtmlNamesAndThePngForOthers) {
    makeWorkingDir(shippedDefinitions());
    ASSERT_EQ(run({WORLDGEN}).status, 0);
    const struct {
        std::vector<std::string> args;
        const char* file; // nullptr: standard output
        bool page;
    } cases[] = {
        {{"x.html"}, "x.html", true},
        {{"X.HTM"}, "X.HTM", true},
        {{"world/a.HtMl"}, "world/a.HtMl", true},
        {{"x.png"}, "x.png", false},
        {{"x"}, "x", false},
        {{"html"}, "html", false},
        {{".html"}, ".html", false},
        {{"x.html.png"}, "x.html.png", false},
        {{"x.htmlx"}, "x.htmlx", false},
        {{"--format=png", "y.html"}, "y.html", false},
        {{"--format=html", "y.png"}, "y.png", true},
        {{"--format", "html"}, "world/map.html", true},
        {{"--format=png"}, "world/map.png", false},
        {{}, "world/map.png", false},
        {{"-"}, nullptr, false},
        {{"--format=html", "-"}, nullptr, true},
    };
    for (const auto& c : cases) {
        std::vector<std::string> argv = {TESSALOAM, "render"};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        // Standard output is a pipe here, never a terminal.
        const Result result = run(argv);
        const std::string what = c.args.empty() ? "(none)" : c.args.back();
        ASSERT_EQ(result.status, 0) << what << ": " << result.err;
        EXPECT_EQ(result.err, "") << what;
        const std::string written = c.file != nullptr ? readFile(c.file) : result.out;
        if (c.file != nullptr) {
            EXPECT_EQ(result.out, "") << what;
        }
        EXPECT_EQ(isPage(written), c.page) << what;
        EXPECT_EQ(written.compare(0, 8, "\x89PNG\r\n\x1a\n") == 0, !c.page) << what;
        if (c.page) {
            EXPECT_EQ(written.compare(written.size() - 8, 8, "</html>\n"), 0) << what;
        }
        if (c.file != nullptr)
            std::remove(c.file);
    }
}

// The page goes where the picture would: through a link to its target, keeping the target's
// permissions, and the link stays.
TEST_F(RenderTest, WritesThePageThroughLinksAndKeepsPermissions) {
    makeWorkingDir(shippedDefinitions());
    ASSERT_EQ(run({WORLDGEN}).status, 0);
    ASSERT_EQ(mkdir("pages", 0755), 0);
    writeFile("pages/world.html", EARLIER_PAGE);
    ASSERT_EQ(chmod("pages/world.html", 0640), 0);
    ASSERT_EQ(symlink("pages/world.html", "view.html"), 0);
    const Result result = run({TESSALOAM, "render", "view.html"});
    ASSERT_EQ(result.status, 0) << result.err;
    struct stat info;
    ASSERT_EQ(lstat("view.html", &info), 0);
    EXPECT_TRUE(S_ISLNK(info.st_mode));
    ASSERT_EQ(stat("pages/world.html", &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0640u);
    EXPECT_TRUE(isPage(readFile("pages/world.html")));
    EXPECT_EQ(listDir("pages"), std::set<std::string>{"world.html"});
}

// A small file system mounted over world/ fills up while the picture is written; mounting
// needs root, so elsewhere the case is skipped.
TEST_F(RenderTest, OnAFullDiskLeavesTheEarlierPicture) {
    makeWorkingDir(shippedDefinitions());
    ASSERT_EQ(run({WORLDGEN}).status, 0);
    const std::string map = readFile("world/map");
    if (mount("tessaloam-test", "world", "tmpfs", 0, "size=12k") != 0)
        GTEST_SKIP() << "cannot mount a tmpfs here: " << std::strerror(errno);
    writeFile("world/map", map);
    writeFile("world/map.png", EARLIER_PICTURE);
    // Three pages: the map and the earlier picture take two, the new picture needs more than one.
    const Result result = run({TESSALOAM, "render", "--scale", "16"});
    const std::string picture = readFile("world/map.png");
    const std::set<std::string> files = listDir("world");
    ASSERT_EQ(umount("world"), 0);
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, "tessaloam: cannot write world/map.png: No space left on device\n");
    EXPECT_EQ(picture, EARLIER_PICTURE);
    EXPECT_EQ(files, (std::set<std::string>{"map", "map.png"}));
}

TEST_F(RenderWorldTest, WritesThroughLinksAndIntoSpecialFiles) {
    const std::string picture = renderedPicture();
    mkdir("pictures", 0755);

    // A link is followed to its target, which is replaced beside itself; the link stays.
    writeFile("pictures/real.png", EARLIER_PICTURE);
    chmod("pictures/real.png", 0640);
    ASSERT_EQ(symlink("pictures/real.png", "link.png"), 0);
    Result result = run({TESSALOAM, "render", "link.png"}, {}, LIMIT);
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_TRUE(S_ISLNK(statOf("link.png").st_mode));
    EXPECT_EQ(readFile("pictures/real.png"), picture);
    EXPECT_EQ(statOf("pictures/real.png").st_mode & 0777, 0640u);

    // A link to nothing yet makes its target, relative to the link's own directory.
    ASSERT_EQ(symlink("new.png", "pictures/new-link.png"), 0);
    EXPECT_EQ(run({TESSALOAM, "render", "pictures/new-link.png"}, {}, LIMIT).status, 0);
    EXPECT_TRUE(S_ISLNK(statOf("pictures/new-link.png").st_mode));
    EXPECT_EQ(readFile("pictures/new.png"), picture);

    // A chain as long as the kernel follows, 40 links, is followed; one more is refused.
    mkdir("chain", 0755);
    for (int i = 0; i <= 40; i++) {
        const std::string next = "k" + std::to_string(i + 1);
        ASSERT_EQ(symlink(next.c_str(), ("chain/k" + std::to_string(i)).c_str()), 0);
    }
    result = run({TESSALOAM, "render", "chain/k0"}, {}, LIMIT);
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, "tessaloam: cannot write chain/k0: Too many levels of symbolic links\n");
    result = run({TESSALOAM, "render", "chain/k1"}, {}, LIMIT);
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(readFile("chain/k41"), picture);

    // A picture private to its owner stays private.
    writeFile("private.png", EARLIER_PICTURE);
    chmod("private.png", 0600);
    EXPECT_EQ(run({TESSALOAM, "render", "private.png"}, {}, LIMIT).status, 0);
    EXPECT_EQ(readFile("private.png"), picture);
    EXPECT_EQ(statOf("private.png").st_mode & 0777, 0600u);

    // A character device is written into, never replaced, even when writing fails.
    const std::string null = characterDevice("null", 3);
    const std::string full = characterDevice("full", 7);
    if (!null.empty() && !full.empty()) {
        result = run({TESSALOAM, "render", null}, {}, LIMIT);
        EXPECT_EQ(result.status, 0) << result.err;
        EXPECT_TRUE(S_ISCHR(statOf(null.c_str()).st_mode));
        result = run({TESSALOAM, "render", full}, {}, LIMIT);
        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(result.err, "tessaloam: cannot write " + full + ": No space left on device\n");
        EXPECT_TRUE(S_ISCHR(statOf(full.c_str()).st_mode));
        // The same through standard output, though the picture fits the stream's buffer and
        // only the last flush can fail.
        result = run({"/bin/sh", "-c", "exec \"$0\" render - >\"$1\"", TESSALOAM, full}, {}, LIMIT);
        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(result.err, "tessaloam: cannot write standard output: No space left on device\n");
    } else {
        ADD_FAILURE() << "no character device to render into";
    }

    // "-" is standard output, here a pipe, and so is /dev/stdout.
    result = run({TESSALOAM, "render", "-"}, {}, LIMIT);
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out, picture);
    result = run({TESSALOAM, "render", "/dev/stdout"}, {}, LIMIT);
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out, picture);

    // A FIFO is written into for the program that reads it, and stays a FIFO.
    ASSERT_EQ(mkfifo("pipe.png", 0644), 0);
    // Opened without blocking, so that a render that never writes cannot stall the test.
    const int fifo = open("pipe.png", O_RDONLY | O_NONBLOCK);
    ASSERT_GE(fifo, 0);
    std::string received;
    std::thread reader([&] {
        for (int i = 0; i < LIMIT * 1000; i++) {
            char buffer[4096];
            const ssize_t n = read(fifo, buffer, sizeof buffer);
            if (n > 0)
                received.append(buffer, static_cast<std::size_t>(n));
            else if (n == 0 && !received.empty())
                break;
            else
                usleep(1000);
        }
    });
    result = run({TESSALOAM, "render", "pipe.png"}, {}, LIMIT);
    reader.join();
    close(fifo);
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(received, picture);
    EXPECT_TRUE(S_ISFIFO(statOf("pipe.png").st_mode));

    std::set<std::string> names = {"game",  "mods",     "world",       "pictures",
                                   "chain", "link.png", "private.png", "pipe.png"};
    for (const std::string& device : {null, full}) {
        if (!device.empty() && device[0] != '/')
            names.insert(device);
    }
    EXPECT_EQ(listDir("."), names);
    EXPECT_EQ(listDir("pictures"), (std::set<std::string>{"real.png", "new-link.png", "new.png"}));
    // The history is generate's, from the fixture: render adds nothing to world/.
    EXPECT_EQ(listDir("world"), (std::set<std::string>{"history", "map", "seed"}));
}

// Every permission bit of the picture it replaces, the execute bits and a read-only one too.
TEST_F(RenderWorldTest, KeepsThePermissionsOfTheEarlierPicture) {
    const std::string picture = renderedPicture();
    for (const mode_t mode : {0755, 0754, 0741, 0710, 0604, 0444, 0640}) {
        writeFile("world/map.png", EARLIER_PICTURE);
        ASSERT_EQ(chmod("world/map.png", mode), 0);
        const Result result = run({TESSALOAM, "render"}, {}, LIMIT);
        EXPECT_EQ(result.status, 0) << std::oct << mode << ": " << result.err;
        EXPECT_EQ(readFile("world/map.png"), picture) << std::oct << mode;
        EXPECT_EQ(statOf("world/map.png").st_mode & 07777, mode) << std::oct << mode;
    }
}

// The files the programs read are never written over, by any name, link or hard link, nor is
// a new file made among the mods, --force or not. The mods are found below mods/ as a reader
// follows them: in a subdirectory, through a link to a directory elsewhere, and past a link
// that leads back up, which must not make the search go round.
TEST_F(RenderWorldTest, NeverWritesOverWhatTheProgramsRead) {
    ASSERT_EQ(mkdir("mods/sub", 0755), 0);
    writeFile("mods/sub/extra", "sand #e8d48a\n");
    // Two, so that a search that went round would not end.
    ASSERT_EQ(symlink("..", "mods/sub/up"), 0);
    ASSERT_EQ(symlink("../../mods", "mods/sub/again"), 0);
    ASSERT_EQ(mkdir("elsewhere", 0755), 0);
    writeFile("elsewhere/outside", "lava #ff4500\n");
    ASSERT_EQ(symlink("../elsewhere", "mods/linked"), 0);
    writeFile("game/mods", "tessaloam\nsub/extra\nlinked/outside\n");
    ASSERT_EQ(symlink("world/seed", "seed.png"), 0);
    ASSERT_EQ(symlink("../game/mods", "world/list.html"), 0);
    ASSERT_EQ(link("mods/tessaloam", "base.png"), 0);
    ASSERT_EQ(link("world/map", "map.png"), 0);
    ASSERT_EQ(symlink("mods/sub/new.png", "new.png"), 0);
    const std::string mods = "it is in mods/, with the mods' definitions; name another FILE";
    const struct {
        const char* file;
        std::string err;
    } cases[] = {
        {"game/mods", "a PNG over game/mods: it is the mod list; name another FILE"},
        {"world/list.html", "a page over world/list.html: it is the mod list; name another FILE"},
        {"world/map", "a PNG over world/map: it is the world; name another FILE"},
        {"map.png", "a PNG over map.png: it is the world; name another FILE"},
        {"seed.png", "a PNG over seed.png: it is the world's seed; name another FILE"},
        {"mods/tessaloam", "a PNG over mods/tessaloam: " + mods},
        {"base.png", "a PNG over base.png: " + mods},
        {"mods/sub/extra", "a PNG over mods/sub/extra: " + mods},
        {"mods/sub/up/sub/extra", "a PNG over mods/sub/up/sub/extra: " + mods},
        {"elsewhere/outside", "a PNG over elsewhere/outside: " + mods},
        {"mods/view.html", "a page to mods/view.html: it would be in mods/, with the mods' "
                           "definitions; name another FILE"},
        {"elsewhere/new.png", "a PNG to elsewhere/new.png: it would be in mods/, with the mods' "
                              "definitions; name another FILE"},
        {"new.png", "a PNG to new.png: it would be in mods/, with the mods' definitions; name "
                    "another FILE"},
    };
    const auto before = snapshot();
    for (const auto& c : cases) {
        for (const bool force : {false, true}) {
            const std::string what = std::string(c.file) + (force ? " with --force" : "");
            std::vector<std::string> argv = {TESSALOAM, "render", c.file};
            if (force)
                argv.insert(argv.begin() + 2, "--force");
            const Result result = run(argv, {}, LIMIT);
            EXPECT_EQ(result.status, 1) << what;
            EXPECT_EQ(result.err, "tessaloam: will not write " + c.err + "\n") << what;
            EXPECT_EQ(snapshot(), before) << what;
        }
    }
    // Beside the mods, and in a directory that only looks like them, a picture is welcome.
    ASSERT_EQ(mkdir("world/mods", 0755), 0);
    for (const char* file : {"world/mods/x.png", "modsx.png", "game/x.png"}) {
        const Result result = run({TESSALOAM, "render", file}, {}, LIMIT);
        EXPECT_EQ(result.status, 0) << file << ": " << result.err;
    }
}

// Any other existing file is replaced only when it is empty or already a picture of the format
// written; anything else is refused, unchanged, unless --force says to replace it.
TEST_F(RenderWorldTest, ReplacesOnlyItsOwnPicturesUnlessForced) {
    const std::string picture = renderedPicture();
    ASSERT_EQ(run({TESSALOAM, "render", "reference.html"}, {}, LIMIT).status, 0);
    const std::string page = readFile("reference.html");
    std::remove("reference.html");
    const struct {
        const char* file;
        std::string contents;
        std::vector<std::string> options;
        const char* holds; // nullptr: replaced without --force
    } cases[] = {
        {"empty.png", "", {}, nullptr},
        {"empty.html", "", {}, nullptr},
        {"earlier.png", EARLIER_PICTURE, {}, nullptr},
        {"world/map.png", picture, {}, nullptr},
        {"earlier.html", EARLIER_PAGE, {}, nullptr},
        {"page.png", EARLIER_PAGE, {"--format=html"}, nullptr},
        {"notes.txt", "my notes\n", {}, "text"},
        {"notes.html", "<p>my notes</p>\n", {}, "text"},
        {"data.png", std::string("\0\1\2\3", 4), {}, "data"},
        {"control.png", "bell\a\n", {}, "data"},
        {"zero.png", std::string("zero\0byte\n", 10), {}, "data"},
        {"picture.html", picture, {}, "a PNG"},
        {"as-png.html", EARLIER_PAGE, {"--format=png"}, "a page"},
        {"world/map.html", picture, {"--format=html"}, "a PNG"},
        // Part of the signature is no PNG.
        {"short.png", EARLIER_PICTURE.substr(0, 7), {}, "data"},
    };
    for (const auto& c : cases) {
        const bool pageWritten =
            std::find(c.options.begin(), c.options.end(), "--format=png") == c.options.end() &&
            (std::find(c.options.begin(), c.options.end(), "--format=html") != c.options.end() ||
             std::string(c.file).find(".html") != std::string::npos);
        for (const bool force : {false, true}) {
            const std::string what = std::string(c.file) + (force ? " with --force" : "");
            writeFile(c.file, c.contents);
            ASSERT_EQ(chmod(c.file, 0640), 0);
            std::vector<std::string> argv = {TESSALOAM, "render"};
            argv.insert(argv.end(), c.options.begin(), c.options.end());
            if (force)
                argv.push_back("-f");
            argv.push_back(c.file);
            const auto before = snapshot();
            const Result result = run(argv, {}, LIMIT);
            if (c.holds != nullptr && !force) {
                EXPECT_EQ(result.status, 1) << what;
                EXPECT_EQ(result.err, std::string("tessaloam: will not write ") +
                                          (pageWritten ? "a page" : "a PNG") + " over " + c.file +
                                          ": it holds something else (" + c.holds +
                                          "); use --force to replace it\n")
                    << what;
                EXPECT_EQ(snapshot(), before) << what;
            } else {
                EXPECT_EQ(result.status, 0) << what << ": " << result.err;
                EXPECT_EQ(result.err, "") << what;
                EXPECT_EQ(readFile(c.file), pageWritten ? page : picture) << what;
                EXPECT_EQ(statOf(c.file).st_mode & 07777, 0640u) << what;
            }
        }
        if (std::string(c.file).compare(0, 6, "world/") != 0)
            std::remove(c.file);
    }
    EXPECT_EQ(listDir("."), (std::set<std::string>{"game", "mods", "world"}));
}

TEST_F(RenderWorldTest, FailuresKeepTheEarlierPictureAndItsLink) {
    writeFile("world/map.png", EARLIER_PICTURE);
    chmod("world/map.png", 0600);
    ASSERT_EQ(symlink("world/map.png", "link.png"), 0);
    ASSERT_EQ(symlink("loop.png", "loop.png"), 0);
    makeSocket("socket.png");
    const struct {
        const char* what;
        void (*prepare)();
        const char* target;
        const char* err;
    } cases[] = {
        {"a link that leads round", [] {}, "loop.png",
         "tessaloam: cannot write loop.png: Too many levels of symbolic links\n"},
        {"a socket", [] {}, "socket.png", "tessaloam: cannot write socket.png: is a socket\n"},
        {"no world", [] { std::remove("world/map"); }, "link.png",
         "tessaloam: cannot open world/map: No such file or directory\n"},
    };
    for (const auto& c : cases) {
        c.prepare();
        const std::set<std::string> world = listDir("world");
        const Result result = run({TESSALOAM, "render", c.target}, {}, LIMIT);
        EXPECT_EQ(result.status, 1) << c.what;
        EXPECT_EQ(result.err, c.err) << c.what;
        EXPECT_EQ(readFile("world/map.png"), EARLIER_PICTURE) << c.what;
        EXPECT_EQ(statOf("world/map.png").st_mode & 0777, 0600u) << c.what;
        EXPECT_TRUE(S_ISLNK(statOf("link.png").st_mode)) << c.what;
        EXPECT_TRUE(S_ISSOCK(statOf("socket.png").st_mode)) << c.what;
        EXPECT_EQ(listDir("."), (std::set<std::string>{"game", "mods", "world", "link.png",
                                                       "loop.png", "socket.png"}))
            << c.what;
        EXPECT_EQ(listDir("world"), world) << c.what;
    }
}

TEST_F(RenderWorldTest, RefusesToWriteAPictureToATerminal) {
    int controller;
    int terminal;
    ASSERT_EQ(openpty(&controller, &terminal, nullptr, nullptr, nullptr), 0);
    const std::string name = ttyname(terminal);
    const Result result =
        run({"/bin/sh", "-c", "exec \"$0\" render - >\"$1\"", TESSALOAM, name}, {}, LIMIT);
    close(terminal);
    close(controller);
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, "tessaloam: will not write a PNG to standard output: it is a "
                          "terminal; redirect it, or name a FILE\n");
}

// A mod that the list leads to outside mods/ is known only once the list is read, as the world
// loads: even forced, render will not write over it then.
TEST_F(RenderWorldTest, NeverWritesOverAModTheListLeadsToOutsideMods) {
    writeFile("game/mods", "tessaloam\n../extra\n");
    writeFile("extra", "sand #e8d48a\n");
    for (const char* format : {"--format=png", "--format=html"}) {
        const Result result = run({TESSALOAM, "render", "-f", format, "extra"}, {}, LIMIT);
        EXPECT_EQ(result.status, 1) << format;
        EXPECT_EQ(result.err, std::string("tessaloam: will not write ") +
                                  (format[9] == 'p' ? "a PNG" : "a page") +
                                  " over extra: it is the definitions of the mod ../extra, which "
                                  "game/mods lists; name another FILE\n")
            << format;
        EXPECT_EQ(readFile("extra"), "sand #e8d48a\n") << format;
    }
}

} // namespace
