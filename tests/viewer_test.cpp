// The viewer as its users see it: a real window in a private Xvfb, its pixels read back.
// Before Xlib, whose None and Bool macros would break it.
#include <gtest/gtest.h>

#include "support.h"
#include "xsession.h"

#include <algorithm>
#include <chrono>
#include <fcntl.h>
#include <functional>
#include <memory>
#include <sstream>
#include <thread>
#include <unistd.h>

namespace {

constexpr int CELL = 15;
constexpr int WORLD = 50 * CELL;
constexpr std::uint32_t BLACK = 0x000000;
constexpr std::uint32_t MAGENTA = 0xff00ff;

// A cell's expected colour, 0xRRGGBB, or BLACK for an undrawn cell.
using Colours = std::function<std::uint32_t(int x, int y)>;

// Empty when the picture is the world drawn one pixel per unit from the top-left corner, with
// black wherever the world does not reach; otherwise the first difference.
std::string mismatch(const Image& image, int width, int height, const Colours& colours) {
    if (image.width != width || image.height != height)
        return "window is " + std::to_string(image.width) + "x" + std::to_string(image.height);
    for (int py = 0; py < height; py++) {
        for (int px = 0; px < width; px++) {
            const std::uint32_t want =
                px < WORLD && py < WORLD ? colours(px / CELL, py / CELL) : BLACK;
            const std::uint32_t got = image.pixel(px, py);
            if (got != want) {
                std::ostringstream text;
                text << std::hex << "pixel " << std::dec << px << "," << py << " is #" << std::hex
                     << got << ", want #" << want;
                return text.str();
            }
        }
    }
    return "";
}

class ViewerTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { server = std::make_unique<XServer>(); }
    static void TearDownTestSuite() { server.reset(); }
    void TearDown() override { stop(viewer); }

    // Starts the viewer in the working directory and waits for its window, moved fully onto
    // the screen (with no window manager it lands at -1,-1).
    Window open() {
        const int err = ::open("viewer.err", O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        // In a sanitizer build, the GL driver's own leaks at exit would fail the viewer; they
        // show from a module already unloaded, so no suppression can name them.
        viewer = spawn({VIEWER},
                       {"DISPLAY=" + server->display, "LIBGL_ALWAYS_SOFTWARE=1",
                        "ASAN_OPTIONS=detect_leaks=0"},
                       -1, err);
        close(err);
        const Window window = waitForWindow(server->connection, "Tessaloam", 15000);
        if (window != 0) {
            XMoveWindow(server->connection, window, 0, 0);
            XSync(server->connection, False);
        }
        return window;
    }

    void resize(Window window, int width, int height) {
        XResizeWindow(server->connection, window, static_cast<unsigned>(width),
                      static_cast<unsigned>(height));
        XSync(server->connection, False);
    }

    // How long a picture must stay the same to count as final: longer while it is all black, as
    // the first frame may still be on its way.
    static std::chrono::milliseconds settled(const Image& image) {
        const bool black =
            std::all_of(image.rgb.begin(), image.rgb.end(), [](std::uint8_t v) { return v == 0; });
        return std::chrono::milliseconds(black ? 4000 : 2000);
    }

    // Reads the window until it shows the expected picture. A wrong picture that has settled is
    // taken as the answer, so a failure shows quickly; ten seconds are the
    // most it waits.
    std::string waitForPicture(Window window, int width, int height, const Colours& colours) {
        using Clock = std::chrono::steady_clock;
        const auto deadline = Clock::now() + std::chrono::seconds(10);
        std::string difference = "window could not be read";
        Image image;
        Image previous;
        auto unchangedSince = Clock::now();
        do {
            if (grab(server->connection, window, image)) {
                difference = mismatch(image, width, height, colours);
                if (difference.empty())
                    return "";
                if (image.width != previous.width || image.height != previous.height ||
                    image.rgb != previous.rgb)
                    unchangedSince = Clock::now();
                else if (Clock::now() - unchangedSince > settled(image))
                    return difference + " (the window stopped changing)";
                std::swap(previous, image);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        } while (Clock::now() < deadline);
        return difference;
    }

    // What the window shows once two reads a little apart agree; a picture that is all black
    // is taken only after a while, as the first frame may not be drawn yet.
    bool shown(Window window, Image& image) {
        const auto start = std::chrono::steady_clock::now();
        Image previous;
        while (std::chrono::steady_clock::now() - start < std::chrono::seconds(10)) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            if (!grab(server->connection, window, image))
                continue;
            const bool black = std::all_of(image.rgb.begin(), image.rgb.end(),
                                           [](std::uint8_t v) { return v == 0; });
            if (image.rgb == previous.rgb &&
                (!black || std::chrono::steady_clock::now() - start > std::chrono::seconds(2)))
                return true;
            previous = image;
        }
        return false;
    }

    static std::unique_ptr<XServer> server;
    pid_t viewer = -1;
    TempDir dir;
};

std::unique_ptr<XServer> ViewerTest::server;

// Colours of the definition lines, in registration order.
std::vector<std::uint32_t> definedColours(const std::string& definitions) {
    std::vector<std::uint32_t> colours;
    std::istringstream lines(definitions);
    std::string name;
    std::string colour;
    while (lines >> name >> colour)
        colours.push_back(static_cast<std::uint32_t>(std::stoul(colour.substr(1), nullptr, 16)));
    return colours;
}

std::vector<std::vector<int>> readIds(const std::string& file) {
    std::vector<std::vector<int>> ids;
    std::istringstream lines(file);
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream entries(line);
        ids.emplace_back();
        int id;
        while (entries >> id)
            ids.back().push_back(id);
    }
    return ids;
}

TEST_F(ViewerTest, ShowsAGeneratedWorldCellForCell) {
    const std::string definitions = shippedDefinitions();
    makeWorkingDir(definitions);
    ASSERT_EQ(run({WORLDGEN}).status, 0);
    const auto ids = readIds(readFile("world/map"));
    const auto colours = definedColours(definitions);
    ASSERT_EQ(ids.size(), 50u);
    for (const auto& line : ids)
        ASSERT_EQ(line.size(), 50u);

    const Window window = open();
    ASSERT_NE(window, 0u) << readFile("viewer.err");
    EXPECT_EQ(
        waitForPicture(window, WORLD, WORLD,
                       [&](int x, int y) { return colours.at(static_cast<size_t>(ids[x][y])); }),
        "");
}

// Every component value reaches the screen unchanged, unknown ids and cells the file leaves out
// show the unknown node, and the picture keeps its pixel size when the window changes size.
TEST_F(ViewerTest, DrawsExactColoursAndKeepsThemAtTheTopLeftWhenResized) {
    makeWorkingDir("grey #808080\nred #ff0000\nwhite #ffffff\nmint #00ff80\ndark #010203\n"
                   "unknown #ff00ff\n");
    const std::uint32_t palette[] = {0x808080, 0xff0000, 0xffffff, 0x00ff80, 0x010203};
    std::string file;
    for (int x = 0; x < 50; x++) {
        for (int y = 0; y < (x == 49 ? 10 : 50); y++)
            file += std::to_string(x == 10 && y == 20 ? 999 : (x * 7 + y * 3) % 5) + " ";
        file += "\n";
    }
    writeFile("world/map", file);
    const Colours colours = [&](int x, int y) -> std::uint32_t {
        if ((x == 10 && y == 20) || (x == 49 && y >= 10))
            return MAGENTA;
        return palette[(x * 7 + y * 3) % 5];
    };

    const Window window = open();
    ASSERT_NE(window, 0u) << readFile("viewer.err");
    EXPECT_EQ(waitForPicture(window, WORLD, WORLD, colours), "");

    resize(window, 900, 820);
    EXPECT_EQ(waitForPicture(window, 900, 820, colours), "") << "after enlarging";
    resize(window, 600, 400);
    EXPECT_EQ(waitForPicture(window, 600, 400, colours), "") << "after shrinking";
}

TEST_F(ViewerTest, EmptyCellsStayBlackWithoutAnUnknownNode) {
    makeWorkingDir("white #ffffff\n");
    writeFile("world/map", "0 0 0 \n\n0 \n");
    const Window window = open();
    ASSERT_NE(window, 0u) << readFile("viewer.err");
    EXPECT_EQ(waitForPicture(window, WORLD, WORLD,
                             [](int x, int y) {
                                 return (x == 0 && y < 3) || (x == 2 && y == 0) ? 0xffffffu : BLACK;
                             }),
              "");
}

TEST_F(ViewerTest, ClosingTheWindowEndsTheViewerWithStatusZero) {
    makeWorkingDir(shippedDefinitions());
    ASSERT_EQ(run({WORLDGEN}).status, 0);
    const Window window = open();
    ASSERT_NE(window, 0u) << readFile("viewer.err");

    Display* display = server->connection;
    XEvent event = {};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(display, window, False, NoEventMask, &event);
    XSync(display, False);
    EXPECT_EQ(waitExit(viewer, 10000), 0) << readFile("viewer.err");
    viewer = -1;
}

// tessaloam render writes, without a display, exactly the pixels that the window shows, also
// for colours the palette cannot hold, odd components, ids no mod defines and cells the file
// leaves out.
TEST_F(ViewerTest, RenderWritesThePixelsTheWindowShows) {
    const struct {
        const char* what;
        std::string definitions;
        std::string map; // empty: generated by worldgen
        int colours;     // more than 0: the colourful world of that many
    } cases[] = {
        {"a generated world", shippedDefinitions(), "", 0},
        {"odd colours, unknown ids and missing cells",
         "grey #808080\nneg #-f8000\nhalf #7f8081\nshort #ff\nunknown #ff00ff\n",
         "0 1 2 3 999 \n\n3 2 1 0 -1 0 1 \n" + std::string(20, '\n') + "2 2 2 2 \n", 0},
        {"no unknown node", "white #ffffff\nred #ff0000\n", "0 1 0 \n\n0 \n", 0},
        {"more colours than four bits hold", "", "", 17},
        {"more colours than a palette holds", "", "", 300},
    };
    for (const auto& c : cases) {
        TempDir caseDir;
        if (c.colours > 0) {
            makeColourfulWorld(c.colours);
        } else {
            makeWorkingDir(c.definitions);
            if (c.map.empty())
                ASSERT_EQ(run({WORLDGEN}).status, 0);
            else
                writeFile("world/map", c.map);
        }
        const Window window = open();
        ASSERT_NE(window, 0u) << readFile("viewer.err");
        Image image;
        ASSERT_TRUE(shown(window, image)) << c.what;
        stop(viewer);
        viewer = -1;
        ASSERT_EQ(image.width, WORLD);
        ASSERT_EQ(image.height, WORLD);

        for (const int scale : {1, 3}) {
            const std::string path = scale == 1 ? "world/map.png" : "big.png";
            const Result result = scale == 1 ? run({TESSALOAM, "render"})
                                             : run({TESSALOAM, "render", "--scale", "3", path});
            ASSERT_EQ(result.status, 0) << c.what << ": " << result.err;
            EXPECT_EQ(result.out + result.err, "") << c.what;
            Picture picture;
            ASSERT_TRUE(readPng(path, picture)) << c.what;
            ASSERT_EQ(picture.width, WORLD * scale) << c.what;
            ASSERT_EQ(picture.height, WORLD * scale) << c.what;
            for (int py = 0; py < picture.height; py++) {
                for (int px = 0; px < picture.width; px++) {
                    const std::uint32_t want = image.pixel(px / scale, py / scale);
                    if (picture.pixel(px, py) != want) {
                        ADD_FAILURE() << c.what << ", scale " << scale << ": pixel " << px << ","
                                      << py << " is #" << std::hex << picture.pixel(px, py)
                                      << ", the window shows #" << want;
                        py = picture.height;
                        break;
                    }
                }
            }
        }
    }
}

// Failures that come before any window: no display is needed.
TEST(ViewerProcessTest, FilesThatCannotBeOpenedAreReportedWithoutAWindow) {
    const struct {
        const char* what;
        bool modList;
        bool worldMap;
        const char* message;
    } cases[] = {
        {"no mod list", false, true,
         "viewer: cannot open game/mods: No such file or directory\n"
         "viewer: to make a working directory with the default mods, run: tessaloam new DIR\n"},
        {"no world map", true, false, "viewer: cannot open world/map: No such file or directory\n"},
    };
    for (const auto& c : cases) {
        TempDir dir;
        makeWorkingDir(shippedDefinitions());
        if (!c.modList)
            std::remove("game/mods");
        if (c.worldMap)
            writeFile("world/map", "0 \n");
        const Result result = run({VIEWER}, {"DISPLAY=:invalid"});
        EXPECT_EQ(result.status, 1) << c.what;
        EXPECT_EQ(result.err, c.message) << c.what;
        EXPECT_EQ(result.out, "") << c.what;
    }
}

} // namespace
