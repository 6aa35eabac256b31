#include "target.h"

#include "stagedname.h"

#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// The file a chain of symbolic links at path leads to, which need not exist yet: that is the
// file to replace, beside it the temporary one, and the links stay as they are. False, with
// errno set, when a link cannot be read or the chain is longer than the kernel follows.
static bool followLinks(std::string& path) {
    constexpr int KERNEL_LINKS = 40;
    for (int hops = 0;; hops++) {
        struct stat info;
        if (lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode))
            return true;
        if (hops == KERNEL_LINKS) {
            errno = ELOOP;
            return false;
        }
        char target[PATH_MAX];
        const ssize_t length = readlink(path.c_str(), target, sizeof target);
        if (length < 0)
            return false;
        if (static_cast<std::size_t>(length) == sizeof target) {
            errno = ENAMETOOLONG;
            return false;
        }
        std::string next(target, static_cast<std::size_t>(length));
        const std::string::size_type slash = path.rfind('/');
        if (!next.empty() && next[0] != '/' && slash != std::string::npos)
            next.insert(0, path, 0, slash + 1);
        path = next;
    }
}

// Whether path lies directly in dir, by whatever name either is given.
static bool inDirectory(const std::string& path, const char* dir) {
    struct stat parent, directory;
    return stat(directoryOf(path).c_str(), &parent) == 0 && stat(dir, &directory) == 0 &&
           parent.st_dev == directory.st_dev && parent.st_ino == directory.st_ino;
}

bool Target::open(const std::string& path, const char* lockedDirectory) {
    if (path == "-") {
        stream = stdout;
        return true;
    }
    struct stat info;
    if (stat(path.c_str(), &info) == 0 && !S_ISREG(info.st_mode)) {
        if (S_ISDIR(info.st_mode) || S_ISSOCK(info.st_mode)) {
            reason = S_ISDIR(info.st_mode) ? std::strerror(EISDIR) : "is a socket";
            return false;
        }
        // Through the kernel's own resolution, which also follows the links in /proc that name
        // no path, such as /dev/stdout on a pipe.
        const int fd = ::open(path.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
        direct = fd >= 0 ? fdopen(fd, "w") : nullptr;
        if (direct == nullptr) {
            reason = std::strerror(errno);
            if (fd >= 0)
                close(fd);
            return false;
        }
        stream = direct;
        return true;
    }
    std::string destination = path;
    if (!followLinks(destination)) {
        reason = std::strerror(errno);
        return false;
    }
    if (lockedDirectory != nullptr && inDirectory(destination, lockedDirectory)) {
        lock = std::make_unique<DirectoryLock>(lockedDirectory);
        if (!lock->locked()) {
            reason = std::strerror(errno);
            return false;
        }
    }
    std::optional<mode_t> permissions;
    if (stat(destination.c_str(), &info) == 0)
        permissions = info.st_mode & 0777;
    staged = std::make_unique<StagedFile>(destination, permissions);
    if (staged->stream == nullptr) {
        reason = std::strerror(errno);
        return false;
    }
    stream = staged->stream;
    return true;
}

bool Target::finish() {
    bool done;
    if (staged != nullptr)
        done = staged->close() && staged->replaceable() && staged->commit();
    else if (direct != nullptr)
        done = std::fclose(direct) == 0;
    else
        done = std::fflush(stdout) == 0 && std::ferror(stdout) == 0;
    direct = nullptr;
    if (!done)
        reason = std::strerror(errno);
    return done;
}

Target::~Target() {
    if (direct != nullptr)
        (void)std::fclose(direct);
}
