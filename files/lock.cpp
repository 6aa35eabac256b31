#include "lock.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

DirectoryLock::DirectoryLock(const char* dir, Mode mode)
    : fd(open(dir, O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
    if (fd < 0)
        return;
    int result;
    do
        result = flock(fd, mode == shared ? LOCK_SH : LOCK_EX);
    while (result != 0 && errno == EINTR);
    if (result != 0) {
        const int error = errno;
        close(fd);
        fd = -1;
        errno = error;
    }
}

DirectoryLock::~DirectoryLock() {
    if (fd >= 0)
        close(fd);
}
