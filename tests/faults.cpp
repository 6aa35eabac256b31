// Preloaded into a program under test, this makes chosen calls of the file functions fail and
// can record every call, so that the tests reach the error paths that a full disk or a failing
// device takes, and can see in which order a file was written, synced, closed and renamed.
//
//   TESSALOAM_FAULTS="write:3:28,fsync:1:5"  the 3rd call of write fails with errno 28, the
//                                            1st of fsync with errno 5 (also read, open,
//                                            close, rename (renameat2 too), unlink, mkstemp,
//                                            fdopen, fchmod, mkdir, fdatasync)
//   TESSALOAM_FAULTS="rename:2:0:15"         the 2nd call of rename succeeds (errno 0), and
//                                            then the process sends itself signal 15
//   TESSALOAM_FAULT_LOG=PATH                 appends a line for every call:
//                                            FUNCTION TAB ORDINAL TAB ERRNO TAB ACCESS TAB FILE
//                                            [TAB FILE] (ACCESS w or r; ERRNO 0 on success;
//                                            FILE absolute, for a descriptor what it names)
//   TESSALOAM_FAULT_BUFFER=BYTES             the buffer size of the streams below
//   TESSALOAM_FAULT_STDOUT=1                 standard output is such a stream too, so that
//                                            its writes are counted and can fail one by one
//   TESSALOAM_FAULT_NAMED=WORD               only calls on a file whose name holds WORD are
//                                            counted, logged and chosen (a descriptor's name
//                                            as /proc/self/fd gives it: anon_inode:[eventfd])
//   TESSALOAM_FAULT_HOLD=PATH                the thread that made a chosen call waits, once
//                                            it returns, until PATH (a FIFO) has been opened
//                                            for writing and closed again; the process's
//                                            other threads run on, so a test can talk to a
//                                            server held in the middle of a step
//
// Ordinals count the calls of each function from 1 in this process. Only the process that the
// test starts is affected: the variables are cleared before its main runs, and a child between
// fork and exec is left alone, so the X server and viewer that a tool starts run undisturbed.
//
// The C library's streams and mkstemp read, write and open through internal calls that no
// preloaded library sees. So fdopen, and fopen for writing, hand back a stream of fopencookie
// whose reads, writes and close go through the read, write and close below, where they are
// counted and can fail as a full disk or a failing device makes them fail: late, from fprintf,
// fflush or fclose, and from getc or fread once the stream's buffer is empty, which sets the
// stream's error flag as a real read error does. Every file the programs read is opened by
// open and fdopen, so every read of one is seen. Its descriptor is set on the stream so that
// fileno, and fsync on it, keep working. mkstemp is counted as a whole, and its other forms
// (mkstemps, mkostemp) count as mkstemp.
#ifndef _GNU_SOURCE
#define _GNU_SOURCE
#endif
// This file defines read itself, for the programs to call: the fortified headers would declare
// it as an inline wrapper instead, which clang refuses to see redefined.
#undef _FORTIFY_SOURCE
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

struct Fault {
    std::string function;
    long ordinal;
    int error;
    int signal;
};

struct State {
    std::mutex lock;
    Fault faults[16];
    int faultCount = 0;
    std::string log;
    int logFd = -1;
    std::map<std::string, long> calls;
    pid_t owner = getpid();
    long buffer = 0;
    bool countStdout = false;
    std::string named;
    std::string hold;
};

template <typename F> F real(const char* name) {
    return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

State& state() {
    static State* s = [] {
        auto* made = new State;
        if (const char* faults = std::getenv("TESSALOAM_FAULTS")) {
            std::string rest = faults;
            while (!rest.empty() && made->faultCount < 16) {
                const std::string item = rest.substr(0, rest.find(','));
                rest.erase(0, item.size() + 1);
                const auto first = item.find(':');
                const auto second = item.find(':', first + 1);
                if (first == std::string::npos || second == std::string::npos)
                    continue;
                const auto third = item.find(':', second + 1);
                made->faults[made->faultCount++] = {
                    item.substr(0, first), std::strtol(item.c_str() + first + 1, nullptr, 10),
                    static_cast<int>(std::strtol(item.c_str() + second + 1, nullptr, 10)),
                    third == std::string::npos
                        ? 0
                        : static_cast<int>(std::strtol(item.c_str() + third + 1, nullptr, 10))};
            }
        }
        if (const char* log = std::getenv("TESSALOAM_FAULT_LOG"))
            made->log = log;
        if (const char* buffer = std::getenv("TESSALOAM_FAULT_BUFFER"))
            made->buffer = std::strtol(buffer, nullptr, 10);
        made->countStdout = std::getenv("TESSALOAM_FAULT_STDOUT") != nullptr;
        if (const char* named = std::getenv("TESSALOAM_FAULT_NAMED"))
            made->named = named;
        if (const char* hold = std::getenv("TESSALOAM_FAULT_HOLD"))
            made->hold = hold;
        unsetenv("TESSALOAM_FAULT_NAMED");
        unsetenv("TESSALOAM_FAULT_HOLD");
        unsetenv("TESSALOAM_FAULT_STDOUT");
        unsetenv("TESSALOAM_FAULTS");
        unsetenv("TESSALOAM_FAULT_LOG");
        unsetenv("TESSALOAM_FAULT_BUFFER");
        return made;
    }();
    return *s;
}

std::string absolute(const char* path) {
    if (path == nullptr)
        return "";
    if (path[0] == '/')
        return path;
    char cwd[PATH_MAX];
    if (getcwd(cwd, sizeof cwd) == nullptr)
        return path;
    return std::string(cwd) + "/" + path;
}

std::string named(int fd) {
    char link[64];
    char target[PATH_MAX];
    (void)std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    const ssize_t n = readlink(link, target, sizeof target - 1);
    return n > 0 ? std::string(target, static_cast<std::size_t>(n)) : "fd " + std::to_string(fd);
}

// A call about to be made: its ordinal (0 for one not counted), the errno it is to fail with,
// or 0, the signal to raise once it returns, or 0, and whether it is a chosen one.
struct Call {
    const char* function;
    long ordinal;
    int error;
    int signal;
    bool chosen = false;
};

Call begin(const char* function, const std::string& file) {
    State& s = state();
    if (getpid() != s.owner || (!s.named.empty() && file.find(s.named) == std::string::npos))
        return {function, 0, 0, 0};
    std::lock_guard<std::mutex> guard(s.lock);
    const long ordinal = ++s.calls[function];
    for (int i = 0; i < s.faultCount; i++) {
        if (s.faults[i].function == function && s.faults[i].ordinal == ordinal)
            return {function, ordinal, s.faults[i].error, s.faults[i].signal, true};
    }
    return {function, ordinal, 0, 0};
}

void record(const Call& call, int error, bool writing, const std::string& file,
            const std::string& other = "") {
    State& s = state();
    if (s.log.empty() || call.ordinal == 0)
        return;
    const std::string line = std::string(call.function) + "\t" + std::to_string(call.ordinal) +
                             "\t" + std::to_string(error) + "\t" + (writing ? "w" : "r") + "\t" +
                             file + (other.empty() ? "" : "\t" + other) + "\n";
    std::lock_guard<std::mutex> guard(s.lock);
    static auto realOpen = real<int (*)(const char*, int, ...)>("open");
    if (s.logFd < 0)
        s.logFd = realOpen(s.log.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    static auto realWrite = real<ssize_t (*)(int, const void*, size_t)>("write");
    if (s.logFd >= 0)
        (void)realWrite(s.logFd, line.data(), line.size());
}

// Opening a FIFO for reading waits for a writer, and reading it waits for the writer's close:
// the test's open says that the thread is held, its close lets it go.
void holdThread() {
    const std::string& hold = state().hold;
    if (hold.empty())
        return;
    static auto realOpen = real<int (*)(const char*, int, ...)>("open");
    static auto realRead = real<ssize_t (*)(int, void*, size_t)>("read");
    static auto realClose = real<int (*)(int)>("close");
    const int fd = realOpen(hold.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return;
    char byte;
    while (realRead(fd, &byte, 1) > 0 || errno == EINTR) {
    }
    (void)realClose(fd);
}

// Runs the real call unless it is to fail, records it, raises the signal asked for, and keeps
// its errno for the caller.
template <typename R, typename Call_>
R wrap(Call call, R failed, bool writing, Call_ realCall, const std::string& file,
       const std::string& other = "") {
    const R result = call.error != 0 ? failed : realCall();
    const int saved = call.error != 0 ? call.error : errno;
    record(call, result == failed ? saved : 0, writing, file, other);
    // Raised in the call, so that a signal the program holds there waits, and one it does not
    // hold ends it there.
    if (call.signal != 0)
        (void)raise(call.signal);
    if (call.chosen)
        holdThread();
    errno = saved;
    return result;
}

bool writes(int flags) {
    return (flags & O_ACCMODE) != O_RDONLY;
}

mode_t modeOf(int flags, va_list args) {
    return (flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE ? va_arg(args, mode_t) : 0;
}

std::string at(int dirfd, const char* path) {
    return dirfd == AT_FDCWD || (path != nullptr && path[0] == '/') ? absolute(path)
                                                                    : named(dirfd) + "/" + path;
}

int openCall(const char* name, int dirfd, const char* path, int flags, mode_t mode) {
    const std::string file = at(dirfd, path);
    static auto realOpenat = real<int (*)(int, const char*, int, ...)>("openat");
    return wrap(
        begin(name, file), -1, writes(flags), [&] { return realOpenat(dirfd, path, flags, mode); },
        file);
}

// What the streams below hold: the descriptor their writes go to, and the buffer of the size
// that the test asked for, if any.
struct Cookie {
    int fd;
    char* buffer;
};

ssize_t cookieWrite(void* cookie, const char* data, size_t size) {
    const int fd = static_cast<Cookie*>(cookie)->fd;
    size_t done = 0;
    while (done < size) {
        const ssize_t n = write(fd, data + done, size - done);
        if (n < 0 && errno == EINTR)
            continue;
        // What was written, even nothing, never -1: the streams' code takes a negative count
        // for a huge one, where a real file's write reports a short one.
        if (n <= 0)
            return static_cast<ssize_t>(done);
        done += static_cast<size_t>(n);
    }
    return static_cast<ssize_t>(done);
}

ssize_t cookieRead(void* cookie, char* data, size_t size) {
    return read(static_cast<Cookie*>(cookie)->fd, data, size);
}

int cookieSeek(void* cookie, off64_t* offset, int whence) {
    const off64_t at = lseek64(static_cast<Cookie*>(cookie)->fd, *offset, whence);
    if (at < 0)
        return -1;
    *offset = at;
    return 0;
}

int cookieClose(void* cookie) {
    auto* c = static_cast<Cookie*>(cookie);
    const int result = close(c->fd);
    const int error = errno;
    std::free(c->buffer);
    delete c;
    errno = error;
    return result;
}

FILE* streamWith(Cookie* cookie, const char* mode) {
    FILE* stream = fopencookie(cookie, mode, {cookieRead, cookieWrite, cookieSeek, cookieClose});
    if (stream == nullptr) {
        delete cookie;
        return nullptr;
    }
    stream->_fileno = cookie->fd;
    // A small buffer makes a small file take several writes, so that one fails while the
    // program is still writing, not only when it flushes at the end.
    if (const long size = state().buffer; size > 0) {
        cookie->buffer = static_cast<char*>(std::malloc(static_cast<size_t>(size)));
        (void)setvbuf(stream, cookie->buffer, _IOFBF, static_cast<size_t>(size));
    }
    return stream;
}

FILE* streamOn(int fd, const char* mode) {
    return streamWith(new Cookie{fd, nullptr}, mode);
}

__attribute__((constructor)) void init() {
    // A failing device behind standard output fails every write, and the last flush with
    // them; one write that fails among others that succeed is seen only in the stream's error
    // flag.
    if (state().countStdout) {
        // Held here for the leak checker: the C library flushes standard output at exit but
        // never closes it.
        static Cookie* const cookie = new Cookie{STDOUT_FILENO, nullptr};
        if (FILE* counted = streamWith(cookie, "w"))
            stdout = counted;
    }
}

FILE* openStream(const char* name, const char* path, const char* mode) {
    const auto realFopen = real<FILE* (*)(const char*, const char*)>(name);
    if (mode == nullptr || (mode[0] != 'w' && mode[0] != 'a'))
        return realFopen(path, mode);
    int flags = (std::strchr(mode, '+') != nullptr ? O_RDWR : O_WRONLY) | O_CREAT |
                (mode[0] == 'w' ? O_TRUNC : O_APPEND);
    if (std::strchr(mode, 'x') != nullptr)
        flags |= O_EXCL;
    if (std::strchr(mode, 'e') != nullptr)
        flags |= O_CLOEXEC;
    const int fd = openCall("open", AT_FDCWD, path, flags, 0666);
    if (fd < 0)
        return nullptr;
    FILE* stream = streamOn(fd, mode);
    if (stream == nullptr) {
        const int error = errno;
        static auto realClose = real<int (*)(int)>("close");
        realClose(fd);
        errno = error;
    }
    return stream;
}

// Every form counts as mkstemp; suffix is the length of the pattern's fixed end, or -1 for
// none.
int makeTemp(const char* name, char* pattern, int flags, bool withFlags, int suffix = -1) {
    const std::string file = absolute(pattern);
    return wrap(
        begin("mkstemp", file), -1, true,
        [&] {
            if (suffix >= 0)
                return withFlags ? real<int (*)(char*, int, int)>(name)(pattern, suffix, flags)
                                 : real<int (*)(char*, int)>(name)(pattern, suffix);
            return withFlags ? real<int (*)(char*, int)>(name)(pattern, flags)
                             : real<int (*)(char*)>(name)(pattern);
        },
        file);
}

} // namespace

extern "C" {

int open(const char* path, int flags, ...) {
    va_list args;
    va_start(args, flags);
    const mode_t mode = modeOf(flags, args);
    va_end(args);
    return openCall("open", AT_FDCWD, path, flags, mode);
}

int open64(const char* path, int flags, ...) {
    va_list args;
    va_start(args, flags);
    const mode_t mode = modeOf(flags, args);
    va_end(args);
    return openCall("open", AT_FDCWD, path, flags, mode);
}

int openat(int dirfd, const char* path, int flags, ...) {
    va_list args;
    va_start(args, flags);
    const mode_t mode = modeOf(flags, args);
    va_end(args);
    return openCall("open", dirfd, path, flags, mode);
}

int openat64(int dirfd, const char* path, int flags, ...) {
    va_list args;
    va_start(args, flags);
    const mode_t mode = modeOf(flags, args);
    va_end(args);
    return openCall("open", dirfd, path, flags, mode);
}

ssize_t write(int fd, const void* data, size_t size) {
    static auto realWrite = real<ssize_t (*)(int, const void*, size_t)>("write");
    const std::string file = named(fd);
    return wrap(
        begin("write", file), ssize_t(-1), true, [&] { return realWrite(fd, data, size); }, file);
}

// Every stream the programs read is one of fdopen below, so its buffer is filled through this
// read, where the C library's own streams fill theirs through an internal call.
ssize_t read(int fd, void* data, size_t size) {
    static auto realRead = real<ssize_t (*)(int, void*, size_t)>("read");
    const std::string file = named(fd);
    return wrap(
        begin("read", file), ssize_t(-1), false, [&] { return realRead(fd, data, size); }, file);
}

int fsync(int fd) {
    static auto realFsync = real<int (*)(int)>("fsync");
    const std::string file = named(fd);
    return wrap(
        begin("fsync", file), -1, true, [&] { return realFsync(fd); }, file);
}

int fdatasync(int fd) {
    static auto realFdatasync = real<int (*)(int)>("fdatasync");
    const std::string file = named(fd);
    return wrap(
        begin("fdatasync", file), -1, true, [&] { return realFdatasync(fd); }, file);
}

int close(int fd) {
    static auto realClose = real<int (*)(int)>("close");
    const std::string file = named(fd);
    // Closing what was only read loses no data, whatever it returns.
    const int flags = fcntl(fd, F_GETFL);
    const bool writing = flags < 0 || (flags & O_ACCMODE) != O_RDONLY;
    // A failed close still releases the descriptor, as the kernel's does.
    const Call call = begin("close", file);
    if (call.error != 0)
        (void)realClose(fd);
    return wrap(
        call, -1, writing, [&] { return realClose(fd); }, file);
}

int fchmod(int fd, mode_t mode) {
    static auto realFchmod = real<int (*)(int, mode_t)>("fchmod");
    const std::string file = named(fd);
    return wrap(
        begin("fchmod", file), -1, true, [&] { return realFchmod(fd, mode); }, file);
}

int rename(const char* from, const char* to) {
    static auto realRename = real<int (*)(const char*, const char*)>("rename");
    const std::string file = absolute(from);
    return wrap(
        begin("rename", file), -1, true, [&] { return realRename(from, to); }, file, absolute(to));
}

int renameat(int fromDir, const char* from, int toDir, const char* to) {
    static auto realRenameat = real<int (*)(int, const char*, int, const char*)>("renameat");
    const std::string file = at(fromDir, from);
    return wrap(
        begin("rename", file), -1, true, [&] { return realRenameat(fromDir, from, toDir, to); },
        file, at(toDir, to));
}

int renameat2(int fromDir, const char* from, int toDir, const char* to, unsigned flags) {
    static auto realRenameat2 =
        real<int (*)(int, const char*, int, const char*, unsigned)>("renameat2");
    const std::string file = at(fromDir, from);
    return wrap(
        begin("rename", file), -1, true,
        [&] { return realRenameat2(fromDir, from, toDir, to, flags); }, file, at(toDir, to));
}

// Also the call that the signal handler makes, so that a test can send a second signal while
// the handler runs.
int unlink(const char* path) {
    static auto realUnlink = real<int (*)(const char*)>("unlink");
    const std::string file = absolute(path);
    return wrap(
        begin("unlink", file), -1, true, [&] { return realUnlink(path); }, file);
}

int mkdir(const char* path, mode_t mode) {
    static auto realMkdir = real<int (*)(const char*, mode_t)>("mkdir");
    const std::string file = absolute(path);
    return wrap(
        begin("mkdir", file), -1, true, [&] { return realMkdir(path, mode); }, file);
}

int mkstemp(char* pattern) {
    return makeTemp("mkstemp", pattern, 0, false);
}
int mkstemp64(char* pattern) {
    return makeTemp("mkstemp64", pattern, 0, false);
}
int mkostemp(char* pattern, int flags) {
    return makeTemp("mkostemp", pattern, flags, true);
}
int mkstemps(char* pattern, int suffix) {
    return makeTemp("mkstemps", pattern, 0, false, suffix);
}
int mkstemps64(char* pattern, int suffix) {
    return makeTemp("mkstemps64", pattern, 0, false, suffix);
}
int mkostemps(char* pattern, int suffix, int flags) {
    return makeTemp("mkostemps", pattern, flags, true, suffix);
}

int unlinkat(int dirfd, const char* path, int flags) {
    static auto realUnlinkat = real<int (*)(int, const char*, int)>("unlinkat");
    const std::string file = at(dirfd, path);
    return wrap(
        begin("unlink", file), -1, true, [&] { return realUnlinkat(dirfd, path, flags); }, file);
}

FILE* fdopen(int fd, const char* mode) {
    const bool writing = mode != nullptr && (mode[0] != 'r' || std::strchr(mode, '+') != nullptr);
    const std::string file = named(fd);
    return wrap(
        begin("fdopen", file), static_cast<FILE*>(nullptr), writing,
        [&] { return streamOn(fd, mode); }, file);
}

FILE* fopen(const char* path, const char* mode) {
    return openStream("fopen", path, mode);
}
FILE* fopen64(const char* path, const char* mode) {
    return openStream("fopen64", path, mode);
}

} // extern "C"
