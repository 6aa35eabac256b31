// Prints the CPU time, in seconds, that a program takes until its "Tessaloam" window first shows
// a picture: first_frame RUNS PROGRAM [ARGS...], run in the program's working directory. Each run
// gets a fresh private X server; the median of the runs is printed.
#include "xsession.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

// User and system time of the whole process, all its threads, once it has been killed: the
// program sits idle in its event loop after the first frame, so that is the time until then.
static double cpuSecondsAfterKill(pid_t pid) {
    kill(pid, SIGKILL);
    int status = 0;
    rusage usage = {};
    if (wait4(pid, &status, 0, &usage) != pid)
        throw std::runtime_error("lost the program");
    auto seconds = [](const timeval& t) {
        return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
    };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

static bool showsSomething(const Image& image) {
    return std::any_of(image.rgb.begin(), image.rgb.end(), [](std::uint8_t v) { return v != 0; });
}

static double measure(const std::vector<std::string>& command) {
    XServer server;
    const pid_t pid = spawn(command, {"DISPLAY=" + server.display, "LIBGL_ALWAYS_SOFTWARE=1"});
    const Window window = waitForWindow(server.connection, "Tessaloam", 15000);
    if (window == 0) {
        stop(pid);
        throw std::runtime_error("no window appeared");
    }
    XMoveWindow(server.connection, window, 0, 0);
    XSync(server.connection, False);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
    Image image;
    while (!(grab(server.connection, window, image) && showsSomething(image))) {
        if (std::chrono::steady_clock::now() > deadline) {
            stop(pid);
            throw std::runtime_error("the window stayed black");
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return cpuSecondsAfterKill(pid);
}

int main(int argc, char** argv) {
    if (argc < 3) {
        (void)std::fprintf(stderr, "usage: first_frame RUNS PROGRAM [ARGS...]\n");
        return 2;
    }
    const int runs = std::atoi(argv[1]);
    const std::vector<std::string> command(argv + 2, argv + argc);
    std::vector<double> times;
    try {
        for (int i = 0; i < runs; i++)
            times.push_back(measure(command));
    } catch (const std::exception& e) {
        (void)std::fprintf(stderr, "first_frame: %s: %s\n", argv[2], e.what());
        return 1;
    }
    std::sort(times.begin(), times.end());
    (void)std::printf("%.4f\n", times[times.size() / 2]);
    return 0;
}
