#ifndef TESSALOAM_XSESSION_H
#define TESSALOAM_XSESSION_H

// Running the viewer in a private virtual X server and reading its window back, for the tests
// and the screenshot tool.

#include <X11/Xlib.h>
#include <cstdint>
#include <string>
#include <sys/types.h>
#include <vector>

// An Xvfb on a display number of its own, with a 24-bit screen; stopped on destruction.
// Throws std::runtime_error when it cannot be started.
class XServer {
  public:
    XServer(int width = 1280, int height = 1024);
    ~XServer();
    XServer(const XServer&) = delete;
    XServer& operator=(const XServer&) = delete;

    std::string display; // for example ":3"
    Display* connection = nullptr;

  private:
    pid_t pid = -1;
};

// Starts argv[0] in the working directory with the environment changed by entries NAME=VALUE;
// standard input is /dev/null, standard output and error go to outFd and errFd unless these
// are -1. The process gets SIGTERM when the calling thread ends.
pid_t spawn(const std::vector<std::string>& argv, const std::vector<std::string>& envChanges,
            int outFd = -1, int errFd = -1);
// The exit status once the process ends within timeoutMs, -1 when it ended by a signal, -2 when
// it is still running.
int waitExit(pid_t pid, int timeoutMs);
// Ends the process, by SIGTERM and then SIGKILL, and reaps it.
void stop(pid_t pid);

// The top-level window with this title, or 0 when none shows within timeoutMs.
Window waitForWindow(Display* display, const char* title, int timeoutMs);

struct Image {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgb; // three bytes a pixel, rows from the top

    std::uint32_t pixel(int x, int y) const; // 0xRRGGBB
};

// What the window shows now; false when it cannot be read.
bool grab(Display* display, Window window, Image& image);

#endif
