// Shows the world of the working directory in the real viewer inside a private X server and
// writes what the window shows as a PNG, for machines without a display.
#include "pngwriter.h"
#include "stagedfile.h"
#include "xsession.h"

#include <X11/Xlib.h>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <thread>

static bool allBlack(const Image& image) {
    return std::all_of(image.rgb.begin(), image.rgb.end(), [](std::uint8_t v) { return v == 0; });
}

// Written aside and renamed into place, so that a failed write leaves an earlier picture whole.
static bool save(const Image& image, const std::string& path, std::string& reason) {
    StagedFile file(path);
    if (file.stream == nullptr) {
        reason = std::strerror(errno);
        return false;
    }
    PngWriter writer(file.stream, image.width, image.height);
    const std::size_t stride = static_cast<std::size_t>(image.width) * 3;
    for (int row = 0; row < image.height; row++)
        writer.writeRow(&image.rgb[static_cast<std::size_t>(row) * stride]);
    if (!writer.finish()) {
        reason = errno != 0 ? std::strerror(errno) : writer.error();
        return false;
    }
    if (!file.close() || !file.replaceable() || !file.commit()) {
        reason = std::strerror(errno);
        return false;
    }
    return true;
}

static int shoot(const std::string& out) {
    XServer server;
    const pid_t viewer = spawn({VIEWER}, {"DISPLAY=" + server.display, "LIBGL_ALWAYS_SOFTWARE=1"});
    const Window window = waitForWindow(server.connection, "Tessaloam", 15000);
    if (window == 0) {
        const int status = waitExit(viewer, 0);
        stop(viewer);
        if (status >= 0)
            (void)std::fprintf(stderr, "screenshot: the viewer ended with status %d\n", status);
        else
            (void)std::fprintf(stderr, "screenshot: the viewer opened no window\n");
        return 1;
    }
    // Without a window manager the window sits at (-1, -1), partly off the screen, where it
    // cannot be read.
    XMoveWindow(server.connection, window, 0, 0);
    XSync(server.connection, False);

    // The first frame is there once two reads agree; a world that is all black is accepted
    // only after a while.
    using Clock = std::chrono::steady_clock;
    const auto start = Clock::now();
    Image previous;
    Image current;
    bool ready = false;
    while (!ready && Clock::now() - start < std::chrono::seconds(15)) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        if (!grab(server.connection, window, current))
            continue;
        ready = current.rgb == previous.rgb &&
                (!allBlack(current) || Clock::now() - start > std::chrono::seconds(2));
        std::swap(previous, current);
    }
    stop(viewer);
    if (!ready) {
        (void)std::fprintf(stderr, "screenshot: the window could not be read\n");
        return 1;
    }
    std::string reason;
    if (!save(previous, out, reason)) {
        (void)std::fprintf(stderr, "screenshot: cannot write %s: %s\n", out.c_str(),
                           reason.c_str());
        return 1;
    }
    (void)std::printf("screenshot: wrote %s\n", out.c_str());
    return 0;
}

int main(int argc, char** argv) {
    if (argc > 2) {
        (void)std::fprintf(stderr, "usage: screenshot [OUT.png]\n");
        return 2;
    }
    try {
        return shoot(argc == 2 ? argv[1] : "world/screenshot.png");
    } catch (const std::exception& e) {
        (void)std::fprintf(stderr, "screenshot: %s\n", e.what());
        return 1;
    }
}
