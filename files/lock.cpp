#include "lock.h"

#include <cerrno>
#include <fcntl.h>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

int lockWaiting(int fd, int operation) {
    int result;
    do
        result = flock(fd, operation);
    while (result != 0 && errno == EINTR);
    return result;
}

// The parent of the directory open on dirFd, or -1 where there is none to lock: a parent that
// cannot be read only leaves the writers without their priority. The root is its own parent,
// and a second lock on it would wait for this one.
int turnstileOf(const char* dir, int dirFd) {
    const int gate = open((std::string(dir) + "/..").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    struct stat parent, own;
    if (gate >= 0 && (fstat(gate, &parent) != 0 || fstat(dirFd, &own) != 0 ||
                      (parent.st_dev == own.st_dev && parent.st_ino == own.st_ino))) {
        close(gate);
        return -1;
    }
    return gate;
}

} // namespace

DirectoryLock::DirectoryLock(const char* dir, Mode mode)
    : fd(open(dir, O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
    if (fd < 0)
        return;
    const int operation = mode == shared ? LOCK_SH : LOCK_EX;
    int gate = turnstileOf(dir, fd);
    // A turnstile that cannot be taken is passed by, as no turnstile at all.
    if (gate >= 0 && lockWaiting(gate, operation) != 0) {
        close(gate);
        gate = -1;
    }
    const int result = lockWaiting(fd, operation);
    const int error = errno;
    // Closing it lets the next one through.
    if (gate >= 0)
        close(gate);
    if (result != 0) {
        close(fd);
        fd = -1;
        errno = error;
    }
}

DirectoryLock::~DirectoryLock() {
    if (fd >= 0)
        close(fd);
}
