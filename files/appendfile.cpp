#include "appendfile.h"

#include "stagedfile.h"
#include "stagedname.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Opened without following a link, then held to a regular file: a FIFO must not block the open.
int openPlain(const std::string& path, int flags) {
    const int fd = open(path.c_str(), flags | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0666);
    if (fd < 0)
        return -1;
    struct stat info;
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        const int error = S_ISREG(info.st_mode) ? errno : EINVAL;
        (void)::close(fd);
        errno = error;
        return -1;
    }
    return fd;
}

} // namespace

AppendedFile::AppendedFile(const std::string& path) : path(path) {
    descriptor = openPlain(path, O_WRONLY);
    if (descriptor < 0 && errno == ENOENT) {
        descriptor = openPlain(path, O_WRONLY | O_CREAT | O_EXCL);
        created = descriptor >= 0;
    }
    if (descriptor < 0)
        return;
    struct stat info;
    if (fstat(descriptor, &info) != 0) {
        const int error = errno;
        (void)::close(descriptor);
        descriptor = -1;
        errno = error;
        return;
    }
    size = info.st_size;
}

AppendedFile::~AppendedFile() {
    if (descriptor >= 0)
        (void)::close(descriptor);
}

bool AppendedFile::close() {
    const int open = descriptor;
    descriptor = -1;
    return open >= 0 && ::close(open) == 0;
}

bool AppendedFile::append(const std::string& bytes) {
    if (descriptor < 0)
        return false;
    // pwrite at the known end rather than O_APPEND: the lock of the directory keeps every other
    // writer out, and a retry after a short write must not land after bytes of its own.
    struct stat info;
    if (fstat(descriptor, &info) != 0)
        return false;
    const off_t at = info.st_size;
    for (std::size_t done = 0; done < bytes.size();) {
        const ssize_t wrote = pwrite(descriptor, bytes.data() + done, bytes.size() - done,
                                     at + static_cast<off_t>(done));
        if (wrote < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        done += static_cast<std::size_t>(wrote);
    }
    if (fdatasync(descriptor) != 0)
        return false;
    return !created || syncDirectory(directoryOf(path));
}

bool AppendedFile::cutBack() {
    // A file this object made goes again, so that a failed first change leaves no empty file.
    if (created)
        return unlink(path.c_str()) == 0 && syncDirectory(directoryOf(path));
    if (descriptor < 0)
        return truncateFile(path, size);
    return ftruncate(descriptor, size) == 0 && fsync(descriptor) == 0;
}

bool truncateFile(const std::string& path, off_t length) {
    const int fd = openPlain(path, O_WRONLY);
    if (fd < 0)
        return false;
    const bool done = ftruncate(fd, length) == 0 && fsync(fd) == 0;
    const int error = errno;
    (void)::close(fd);
    errno = error;
    return done;
}
