/*
 * Tells a regular file from everything else by asking the open descriptor, not the path, so that
 * the file checked is the file read. The other two functions explain the errno of a failed open by
 * looking at the path again with lstat.
 */
#include "regularfile.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

std::FILE* openRegular(const char* path) {
    const int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return nullptr;
    struct stat info;
    const int flags = fcntl(fd, F_GETFL);
    std::FILE* file = nullptr;
    const bool statted = fstat(fd, &info) == 0;
    if (statted && !S_ISREG(info.st_mode))
        errno = S_ISDIR(info.st_mode) ? EISDIR : EINVAL;
    else if (statted && flags >= 0 && fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) == 0)
        file = fdopen(fd, "r");
    // fdopen takes over the descriptor only when it succeeds, so each failure closes it here, with
    // errno saved because close may change it.
    if (file == nullptr) {
        const int error = errno;
        close(fd);
        errno = error;
    }
    return file;
}

std::string openFailure(const char* path, int error) {
    // Opening a socket fails with ENXIO, as does a device without a driver: neither is a file
    // that holds data.
    if (error == EINVAL || error == ENXIO)
        return "not a regular file";
    struct stat info;
    if (error == ENOENT && lstat(path, &info) == 0 && S_ISLNK(info.st_mode))
        return "symbolic link to a file that does not exist";
    return std::strerror(error);
}

bool nothingAt(const char* path, int error) {
    struct stat info;
    return error == ENOENT && lstat(path, &info) != 0;
}
