/*
 * Runs child processes and a private Xvfb, and reads a window's pixels back through Xlib. The
 * XServer constructor passes one end of a pipe to spawn, learns the display number from the other
 * end and then connects. Callers start a client on that display, find its window with
 * waitForWindow and copy it with grab. A process started here is ended through stop, which relies
 * on waitExit to notice and reap it.
 */
#include "xsession.h"

#include <X11/Xutil.h>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <stdexcept>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

// The result points into the given strings, so they must outlive it and stay unchanged until the
// exec. The closing null marks the end of the array for execvpe.
std::vector<char*> pointers(std::vector<std::string>& strings) {
    std::vector<char*> result;
    result.reserve(strings.size() + 1);
    for (std::string& s : strings)
        result.push_back(&s[0]);
    result.push_back(nullptr);
    return result;
}

// Reads the display number that Xvfb writes once it accepts connections.
std::string readDisplayNumber(int fd, int timeoutMs) {
    // Only a complete line counts: "3\n" yields "3", while end of file or the deadline before the
    // newline yields an empty string.
    std::string number;
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    while (Clock::now() < deadline) {
        pollfd p = {fd, POLLIN, 0};
        // Waiting in slices of 100 ms lets the loop check the deadline while the pipe stays
        // silent.
        if (poll(&p, 1, 100) <= 0)
            continue;
        char c;
        const ssize_t n = read(fd, &c, 1);
        if (n <= 0)
            break;
        if (c == '\n')
            return number;
        number += c;
    }
    return "";
}

} // namespace

pid_t spawn(const std::vector<std::string>& argv, const std::vector<std::string>& envChanges,
            int outFd, int errFd) {
    std::vector<std::string> envStrings;
    for (char** e = environ; *e != nullptr; e++) {
        const std::string entry = *e;
        // The key keeps its '=', so a change to DISPLAY=:3 replaces DISPLAY=:0 but leaves a
        // variable such as DISPLAYS alone.
        const std::string key = entry.substr(0, entry.find('=') + 1);
        bool changed = false;
        for (const std::string& change : envChanges)
            changed = changed || change.compare(0, key.size(), key) == 0;
        if (!changed)
            envStrings.push_back(entry);
    }
    envStrings.insert(envStrings.end(), envChanges.begin(), envChanges.end());
    // The argument and environment arrays are built before the fork, so the child has nothing to
    // allocate on its way to the exec.
    std::vector<std::string> args = argv;
    std::vector<char*> env = pointers(envStrings);
    std::vector<char*> cargs = pointers(args);

    const pid_t parent = getpid();
    const pid_t pid = fork();
    if (pid < 0)
        throw std::runtime_error(std::string("fork: ") + std::strerror(errno));
    if (pid == 0) {
        // The child ends with its parent, however that ends, so that no X server or viewer
        // outlives a test or a tool that crashed; one already gone before this leaves it too.
        if (prctl(PR_SET_PDEATHSIG, SIGTERM) != 0 || getppid() != parent)
            _exit(127);
        const int in = open("/dev/null", O_RDONLY);
        dup2(in, 0);
        // dup2 clears close-on-exec on the copy, so a descriptor opened with O_CLOEXEC still
        // reaches the new program as its output.
        if (outFd >= 0)
            dup2(outFd, 1);
        if (errFd >= 0)
            dup2(errFd, 2);
        execvpe(cargs[0], cargs.data(), env.data());
        (void)std::fprintf(stderr, "cannot run %s: %s\n", cargs[0], std::strerror(errno));
        // A failed exec does not make spawn throw; the caller sees it as exit status 127 from
        // waitExit.
        _exit(127);
    }
    return pid;
}

int waitExit(pid_t pid, int timeoutMs) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        int status = 0;
        const pid_t done = waitpid(pid, &status, WNOHANG);
        if (done == pid)
            return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        // The deadline is tested after waitpid, so a timeout of 0 still checks once. A failing
        // waitpid, as for a child already reaped, gives -2 too.
        if (done < 0 || Clock::now() >= deadline)
            return -2;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

void stop(pid_t pid) {
    // kill takes 0 and negative numbers as process groups or as every process it may signal, and
    // XServer's pid starts at -1.
    if (pid <= 0)
        return;
    kill(pid, SIGTERM);
    if (waitExit(pid, 2000) == -2) {
        kill(pid, SIGKILL);
        // SIGKILL cannot be caught, so this wait needs no timeout.
        waitpid(pid, nullptr, 0);
    }
}

// A window that goes away while it is read is no reason to end the process.
static int ignoreErrors(Display*, XErrorEvent*) {
    return 0;
}

XServer::XServer(int width, int height) {
    // The handler holds for the whole process. Failed requests then show up as zero or null
    // results, which waitForWindow and grab test.
    XSetErrorHandler(ignoreErrors);
    int fds[2];
    if (pipe(fds) != 0)
        throw std::runtime_error(std::string("pipe: ") + std::strerror(errno));
    const std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
    // -displayfd lets the server pick a free display, so parallel runs never clash.
    const int quiet = open("/dev/null", O_WRONLY | O_CLOEXEC);
    // The built-in fonts spare the server any font package.
    pid = spawn({"Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0", screen, "-nolisten",
                 "tcp", "-noreset", "-fp", "built-ins"},
                {}, quiet, quiet);
    close(quiet);
    // With the parent's copy of the write end closed, an Xvfb that dies early gives end of file at
    // once instead of using up the 15 seconds.
    close(fds[1]);
    const std::string number = readDisplayNumber(fds[0], 15000);
    close(fds[0]);
    if (number.empty()) {
        // A constructor that throws gets no destructor call, so the server has to be stopped here.
        stop(pid);
        throw std::runtime_error("Xvfb did not start (is the xvfb package installed?)");
    }
    display = ":" + number;
    connection = XOpenDisplay(display.c_str());
    if (connection == nullptr) {
        stop(pid);
        throw std::runtime_error("cannot connect to Xvfb on " + display);
    }
}

XServer::~XServer() {
    // The connection closes while the server still runs; Xlib ends the process by default when it
    // finds its connection broken.
    if (connection != nullptr)
        XCloseDisplay(connection);
    stop(pid);
}

Window waitForWindow(Display* display, const char* title, int timeoutMs) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    do {
        Window root;
        Window parent;
        Window* children = nullptr;
        unsigned int count = 0;
        Window found = 0;
        // Only direct children of the root are searched, which suffices without a window manager
        // to put frames around windows. A window that is not yet viewable is passed over until a
        // later round.
        if (XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count)) {
            for (unsigned int i = 0; i < count && found == 0; i++) {
                char* name = nullptr;
                XWindowAttributes attributes;
                if (XFetchName(display, children[i], &name) && name != nullptr &&
                    std::strcmp(name, title) == 0 &&
                    XGetWindowAttributes(display, children[i], &attributes) &&
                    attributes.map_state == IsViewable)
                    found = children[i];
                XFree(name);
            }
            XFree(children);
        }
        if (found != 0)
            return found;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    } while (Clock::now() < deadline);
    return 0;
}

std::uint32_t Image::pixel(int x, int y) const {
    // In an image 4 pixels wide, pixel (2, 1) starts at byte (1 * 4 + 2) * 3 = 18. Coordinates are
    // not range-checked.
    const size_t i =
        (static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)) * 3;
    return static_cast<std::uint32_t>(rgb[i]) << 16 | static_cast<std::uint32_t>(rgb[i + 1]) << 8 |
           rgb[i + 2];
}

static int shiftOf(unsigned long mask) {
    int shift = 0;
    // Counts the zero bits below the mask: 0xff00 gives 8. The test for 0 keeps an empty mask from
    // looping forever.
    while (mask != 0 && (mask & 1) == 0) {
        mask >>= 1;
        shift++;
    }
    return shift;
}

bool grab(Display* display, Window window, Image& image) {
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(display, window, &attributes))
        return false;
    XImage* x = XGetImage(display, window, 0, 0, static_cast<unsigned>(attributes.width),
                          static_cast<unsigned>(attributes.height), AllPlanes, ZPixmap);
    // Both early returns come before image is touched, so a failed read leaves the caller's
    // earlier picture as it was.
    if (x == nullptr)
        return false;
    image.width = attributes.width;
    image.height = attributes.height;
    image.rgb.resize(static_cast<size_t>(image.width) * static_cast<size_t>(image.height) * 3);
    const int shifts[3] = {shiftOf(x->red_mask), shiftOf(x->green_mask), shiftOf(x->blue_mask)};
    const unsigned long masks[3] = {x->red_mask, x->green_mask, x->blue_mask};
    size_t i = 0;
    for (int row = 0; row < image.height; row++) {
        for (int column = 0; column < image.width; column++) {
            // With a green mask of 0xff00, pixel 0x123456 gives 0x3400, shifted by 8 to 0x34.
            // Taking masks from the image avoids assuming a channel order.
            const unsigned long p = XGetPixel(x, column, row);
            for (int c = 0; c < 3; c++)
                image.rgb[i++] = static_cast<std::uint8_t>((p & masks[c]) >> shifts[c]);
        }
    }
    XDestroyImage(x);
    return true;
}
