/*
 * Writes a string through a raw descriptor to a path that must be new; once the open has
 * succeeded, each failure removes the file before returning.
 */
#include "newfile.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

bool createFile(const std::string& path, const std::string& contents) {
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0)
        return false;
    std::size_t done = 0;
    while (done < contents.size()) {
        const ssize_t n = write(fd, contents.data() + done, contents.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            // A write that returns 0 sets no errno, so EIO is reported in its place.
            const int error = n < 0 ? errno : EIO;
            close(fd);
            unlink(path.c_str());
            errno = error;
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    if (close(fd) == 0)
        return true;
    const int error = errno;
    unlink(path.c_str());
    errno = error;
    return false;
}
