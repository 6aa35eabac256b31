/*
 * Gives tests a throwaway working directory, the means to fill it and read it back, and a way to
 * run a program and collect its exit status and output. TempDir makes a directory under a root
 * shared by the whole test process and moves into it, so the relative paths used by
 * makeWorkingDir, writeCommitRecord and makeColourfulWorld land there; one of those objects should
 * therefore be alive before they are called. Tests compare snapshot results from before and after
 * a run to see what changed on disk. Helpers that cannot do their setup mostly throw, while run
 * reports a program's failure in its Result.
 */
#include "support.h"

#include "node.h"
#include "page.h"
#include "pngfile.h"
#include "save.h"
#include "xsession.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <png.h>
#include <poll.h>
#include <signal.h>
#include <sstream>
#include <stdexcept>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

// Deletes the nodes below nextid and starts the count again at 0, so that nodes registered by one
// test are not seen by the next.
void resetRegistry() {
    for (int i = 0; i < nextid; i++) {
        delete nodelist[i];
        nodelist[i] = nullptr;
    }
    nextid = 0;
}

std::string savedText(Map& map) {
    char* buffer = nullptr;
    size_t size = 0;
    FILE* out = open_memstream(&buffer, &size);
    if (out == nullptr)
        throw std::runtime_error("open_memstream failed");
    const bool saved = save(&map, out);
    // The memory stream sets buffer and size reliably only once it is flushed or closed, so the
    // close must come before the text is copied. The buffer is then ours to free, which is done
    // before the throw below so that a failed save does not leak it.
    std::fclose(out);
    std::string text(buffer, size);
    std::free(buffer);
    if (!saved)
        throw std::runtime_error("save failed");
    return text;
}

void fill(Map& map, Node* node) {
    for (int x = 0; x < MAP_SIZE; x++)
        for (int y = 0; y < MAP_SIZE; y++)
            map.setNode(x, y, node);
}

static std::string makeTempDir(const std::string& parent) {
    std::string pattern = parent + "/tessaloam-test.XXXXXX";
    // mkdtemp replaces the six X's in place, so it needs a writable string, and the same string
    // then holds the name of the new directory.
    if (mkdtemp(&pattern[0]) == nullptr)
        throw std::runtime_error(std::string("mkdtemp: ") + std::strerror(errno));
    return pattern;
}

// Every temporary directory of a test process lives under one root, which a small process of
// its own removes once the test process has ended, however it ended: a crash runs no
// destructor. It learns of the end when the pipe whose other end only the test process holds
// closes.
static const std::string& tempRoot() {
    static const std::string root = [] {
        const char* base = std::getenv("TMPDIR");
        const std::string dir = makeTempDir(base != nullptr ? base : "/tmp");
        int fds[2];
        // Close-on-exec keeps the write end out of the programs that tests start. One that
        // outlived the test process would otherwise hold the pipe open and put off the removal.
        if (pipe2(fds, O_CLOEXEC) != 0)
            throw std::runtime_error(std::string("pipe: ") + std::strerror(errno));
        const pid_t pid = fork();
        if (pid < 0)
            throw std::runtime_error(std::string("fork: ") + std::strerror(errno));
        if (pid == 0) {
            // Out of the test's process group and off its output, so that neither a signal to
            // the group nor a reader of the test's output waits for it.
            setsid();
            const int null = open("/dev/null", O_RDWR);
            for (int fd = 0; fd < 3; fd++)
                dup2(null, fd);
            // The child's own copy of the write end has to go, or the read below would never see
            // the end of the pipe.
            close(fds[1]);
            char byte;
            ssize_t n;
            // No byte is ever sent: read blocks until the test process is gone and then returns 0.
            // A signal that interrupts it must not count as the end, since the directory would
            // vanish under running tests.
            do
                n = read(fds[0], &byte, 1);
            while (n < 0 && errno == EINTR);
            execlp("rm", "rm", "-rf", "--", dir.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        // Only the read end is closed here. The write end stays open on purpose until the process
        // ends, because its closing is the signal to remove the root.
        close(fds[0]);
        return dir;
    }();
    return root;
}

static std::string currentDir() {
    char buffer[PATH_MAX];
    if (getcwd(buffer, sizeof buffer) == nullptr)
        throw std::runtime_error(std::string("getcwd: ") + std::strerror(errno));
    return buffer;
}

TempDir::TempDir() : path(makeTempDir(tempRoot())), previous(currentDir()) {
    if (chdir(path.c_str()) != 0)
        throw std::runtime_error("chdir " + path + ": " + std::strerror(errno));
}

TempDir::~TempDir() {
    // Moves back before the removal, so that the process does not stand in a deleted directory.
    // Nested objects unwind in reverse order, each to the directory it was made in.
    if (chdir(previous.c_str()) != 0)
        std::perror("chdir");
    const std::string command = "rm -rf '" + path + "'";
    if (std::system(command.c_str()) != 0)
        std::fprintf(stderr, "could not remove %s\n", path.c_str());
}

void writeFile(const std::string& path, const std::string& contents) {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file << contents;
    if (!file)
        throw std::runtime_error("cannot write " + path);
}

std::string readFile(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file)
        throw std::runtime_error("cannot read " + path);
    std::ostringstream contents;
    contents << file.rdbuf();
    return contents.str();
}

std::set<std::string> listDir(const std::string& path) {
    std::set<std::string> names;
    DIR* dir = opendir(path.c_str());
    // A directory that is missing or cannot be opened gives the same empty set as an empty one.
    if (dir == nullptr)
        return names;
    while (dirent* entry = readdir(dir)) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..")
            names.insert(name);
    }
    closedir(dir);
    return names;
}

// Adds an entry for each name below root, keyed by its path relative to root. A directory maps to
// "/", a link to its target and another file to its contents: a link world/map to ../../map gives
// "world/map" the value "-> ../../map". Because lstat is used, links are recorded and not
// followed, so a link to a parent directory cannot cause endless recursion.
static void snapshotInto(const std::string& root, const std::string& relative,
                         std::map<std::string, std::string>& into) {
    for (const std::string& name : listDir(root + "/" + relative)) {
        const std::string path = relative.empty() ? name : relative + "/" + name;
        const std::string full = root + "/" + path;
        struct stat info;
        if (lstat(full.c_str(), &info) != 0)
            throw std::runtime_error("lstat " + full + ": " + std::strerror(errno));
        if (S_ISDIR(info.st_mode)) {
            into[path] = "/";
            snapshotInto(root, path, into);
        } else if (S_ISLNK(info.st_mode)) {
            char target[PATH_MAX];
            // readlink adds no terminating null, so the string is built from the returned length.
            const ssize_t n = readlink(full.c_str(), target, sizeof target);
            into[path] = "-> " + std::string(target, n > 0 ? static_cast<std::size_t>(n) : 0);
        } else {
            into[path] = readFile(full);
        }
    }
}

std::map<std::string, std::string> snapshot(const std::string& path) {
    std::map<std::string, std::string> tree;
    snapshotInto(path, "", tree);
    return tree;
}

// stat follows links, so a link whose target is missing counts as not existing.
bool fileExists(const std::string& path) {
    struct stat info;
    return stat(path.c_str(), &info) == 0;
}

void makeWorkingDir(const std::string& tessaloamDefinitions) {
    for (const char* dir : {"game", "mods", "world"}) {
        // Directories that exist already are accepted, so this can be called again to replace the
        // definitions; files in world/ are left alone.
        if (mkdir(dir, 0755) != 0 && errno != EEXIST)
            throw std::runtime_error(std::string("mkdir ") + dir + ": " + std::strerror(errno));
    }
    writeFile("game/mods", "tessaloam\n");
    writeFile("mods/tessaloam", tessaloamDefinitions);
}

std::string shippedDefinitions() {
    return readFile(std::string(SOURCE_DIR) + "/mods/tessaloam");
}

void writeCommitRecord(const std::vector<Staged>& files) {
    // The length 19 is the 18 characters of the header and its terminating null, which is part of
    // the record. Each file then adds its temporary name, destination and inode number, each ended
    // by a null.
    std::string text("tessaloam commit 1", 19);
    for (const Staged& file : files) {
        struct stat info;
        // The inode is that of the new file, which lies under the destination once newInPlace is
        // set and under the temporary name until then. The file must exist there before the record
        // is written.
        const std::string& holder = file.newInPlace ? file.destination : file.temporary;
        if (lstat(holder.c_str(), &info) != 0)
            throw std::runtime_error("lstat " + holder + ": " + std::strerror(errno));
        text +=
            file.temporary + '\0' + file.destination + '\0' + std::to_string(info.st_ino) + '\0';
    }
    writeFile("world/.commit", text);
}

std::string testData(const std::string& name) {
    return readFile(std::string(SOURCE_DIR) + "/tests/data/" + name);
}

// Reads whatever is ready on fd without blocking; false once it is closed.
static bool drain(int fd, std::string& into) {
    char buffer[4096];
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n > 0) {
        into.append(buffer, static_cast<size_t>(n));
        return true;
    }
    // An interrupted or not yet ready read leaves the pipe open for another try. End of file (0)
    // or another error ends the reading.
    return n < 0 && (errno == EINTR || errno == EAGAIN);
}

// The monotonic clock is not moved when the system time is set, so timeouts measured with it stay
// right.
static double now() {
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

// The status is the exit code, -1 if a signal ended the program, or -2 if it could not be reaped
// in time; signal is 0 unless a signal ended it.
Result run(const std::vector<std::string>& argv, const std::vector<std::string>& envChanges,
           int timeoutSeconds) {
    int outPipe[2];
    int errPipe[2];
    if (pipe2(outPipe, O_CLOEXEC) != 0 || pipe2(errPipe, O_CLOEXEC) != 0)
        throw std::runtime_error("pipe failed");
    const pid_t pid = spawn(argv, envChanges, outPipe[1], errPipe[1]);
    // The parent's copies of the write ends must be closed, or the pipes would never report their
    // end and the loop below would not finish.
    close(outPipe[1]);
    close(errPipe[1]);

    Result result;
    const double deadline = now() + timeoutSeconds;
    bool outOpen = true;
    bool errOpen = true;
    bool killed = false;
    // Both pipes are read in one loop, since a program that fills one while the other is being
    // waited on would block. The 100 ms limit on poll lets the deadline be checked even when
    // nothing is written.
    while (outOpen || errOpen) {
        pollfd fds[2] = {{outPipe[0], POLLIN, 0}, {errPipe[0], POLLIN, 0}};
        if (poll(fds, 2, 100) > 0) {
            if (outOpen && (fds[0].revents & (POLLIN | POLLHUP)))
                outOpen = drain(outPipe[0], result.out);
            if (errOpen && (fds[1].revents & (POLLIN | POLLHUP)))
                errOpen = drain(errPipe[0], result.err);
        }
        if (!killed && now() > deadline) {
            kill(pid, SIGKILL);
            killed = true;
        }
    }
    close(outPipe[0]);
    close(errPipe[0]);
    // A program can close both outputs and still run on, so the wait for its exit has a time limit
    // of its own, counted from here.
    const double end = now() + timeoutSeconds;
    int status = 0;
    pid_t done;
    while ((done = waitpid(pid, &status, WNOHANG)) == 0 && now() < end)
        usleep(1000);
    result.status = done != pid ? -2 : WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    result.signal = done == pid && WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    return result;
}

// Rows are packed with three bytes a pixel. At width 4, pixel(1, 2) starts at byte (2 * 4 + 1) * 3
// = 27, and bytes 80, 40, 20 in hex give 0x804020. Nothing checks the range, so x and y must lie
// inside the picture.
unsigned Picture::pixel(int x, int y) const {
    const std::size_t i = (static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                           static_cast<std::size_t>(x)) *
                          3;
    return static_cast<unsigned>(rgb[i]) << 16 | static_cast<unsigned>(rgb[i + 1]) << 8 |
           rgb[i + 2];
}

const std::string EARLIER_PICTURE = std::string(PNG_SIGNATURE) + "earlier picture";
const std::string EARLIER_PAGE = std::string(PAGE_START) + "earlier page";

bool readPng(const std::string& path, Picture& picture) {
    png_image image = {};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str()))
        return false;
    // The format must be set before PNG_IMAGE_SIZE is used, which depends on it. It makes libpng
    // convert whatever the file holds to the three bytes a pixel that Picture::pixel expects. If
    // the later read fails, picture is already changed, so use it only when the result is true.
    image.format = PNG_FORMAT_RGB;
    picture.width = static_cast<int>(image.width);
    picture.height = static_cast<int>(image.height);
    picture.rgb.assign(PNG_IMAGE_SIZE(image), 0);
    const bool read = png_image_finish_read(&image, nullptr, picture.rgb.data(), 0, nullptr) != 0;
    png_image_free(&image);
    return read;
}

Result runAtClock(const std::vector<std::string>& argv, const char* fixedClock, long long seconds) {
    // A sanitizer runtime would object to a library preloaded ahead of it.
    return run(argv, {std::string("LD_PRELOAD=") + fixedClock,
                      "TESSALOAM_TEST_TIME=" + std::to_string(seconds),
                      "ASAN_OPTIONS=verify_asan_link_order=0"});
}

std::string shown(const std::vector<std::string>& args) {
    std::string what;
    for (const std::string& arg : args)
        what += " '" + arg + "'";
    return what;
}

void makeSocket(const char* path) {
    const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address = {};
    address.sun_family = AF_UNIX;
    // The address was zeroed and one byte is held back, so the copied path stays terminated; path
    // must fit in that space.
    std::strncpy(address.sun_path, path, sizeof address.sun_path - 1);
    if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
        throw std::runtime_error(std::string("socket: ") + std::strerror(errno));
    // Closing the descriptor leaves the socket's name in the file system, with nobody listening on
    // it.
    close(fd);
}

// The factor is odd, so different i below 2^24 give different colours even after the cut to 24
// bits: 2 gives 0x02060a, and 256 gives 0x01030500, cut to 0x030500.
unsigned colourfulColour(int i) {
    return static_cast<unsigned>(i) * 0x010305u & 0xffffffu;
}

// Defines the given number of nodes and numbers the map's cells through them in turn: with 3
// colours the first row is 0 1 2 0 1 2 and so on, and the next row carries on the count. colours
// must be above 0 because it is a divisor, and every colour appears only if it is at most MAP_SIZE
// * MAP_SIZE.
void makeColourfulWorld(int colours) {
    std::string definitions, map;
    for (int i = 0; i < colours; i++) {
        char line[32];
        std::snprintf(line, sizeof line, "n%d #%06x\n", i, colourfulColour(i));
        definitions += line;
    }
    for (int x = 0; x < MAP_SIZE; x++) {
        for (int y = 0; y < MAP_SIZE; y++)
            map += std::to_string((x * MAP_SIZE + y) % colours) + " ";
        map += "\n";
    }
    // This comes first because it makes world/, which the map is written into.
    makeWorkingDir(definitions);
    writeFile("world/map", map);
}
