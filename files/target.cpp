/*
 * Chooses one of three ways to write and gives the caller a single stream for it: stdout, a FILE
 * opened straight on a non-regular file, or the stream of a StagedFile. open chooses by the path
 * and what stat finds there, and finish ends the writing in the matching way. A staged file
 * replaces its destination only in finish; without that call the staged data is dropped with the
 * object.
 */
#include "target.h"

#include "links.h"
#include "stagedname.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

// Whether path lies directly in dir, by whatever name either is given.
static bool inDirectory(const std::string& path, const char* dir) {
    struct stat parent, directory;
    return stat(directoryOf(path).c_str(), &parent) == 0 && stat(dir, &directory) == 0 &&
           parent.st_dev == directory.st_dev && parent.st_ino == directory.st_ino;
}

bool Target::open(const std::string& path, const char* lockedDirectory, Guard guard) {
    if (path == "-") {
        stream = stdout;
        return true;
    }
    const auto refuses = [&](const std::string& file) {
        if (guard)
            reason = guard(file, false);
        refused = !reason.empty();
        return refused;
    };
    struct stat info;
    if (stat(path.c_str(), &info) == 0 && !S_ISREG(info.st_mode)) {
        if (S_ISDIR(info.st_mode) || S_ISSOCK(info.st_mode)) {
            reason = S_ISDIR(info.st_mode) ? std::strerror(EISDIR) : "is a socket";
            return false;
        }
        if (refuses(path))
            return false;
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
    const std::string destination = followLinks(path);
    if (destination.empty()) {
        reason = std::strerror(errno);
        return false;
    }
    // The lock comes before the guard's question and the staging, so that both happen under it.
    // The resolved destination is compared, since a link elsewhere may lead into the directory.
    if (lockedDirectory != nullptr && inDirectory(destination, lockedDirectory)) {
        lock = std::make_unique<DirectoryLock>(lockedDirectory);
        if (!lock->locked()) {
            reason = std::strerror(errno);
            return false;
        }
    }
    if (refuses(path))
        return false;
    staged = std::make_unique<StagedFile>(destination);
    if (staged->stream == nullptr) {
        reason = std::strerror(errno);
        return false;
    }
    // Moved only now, because refuses holds guard by reference and must have asked it already.
    staged->guard = std::move(guard);
    stream = staged->stream;
    return true;
}

bool Target::finish() {
    bool done;
    // Each step runs only if the one before it succeeded, so errno is still that of the failed
    // step when the reason is built below.
    if (staged != nullptr)
        done = staged->close() && staged->replaceable() && staged->commit();
    else if (direct != nullptr)
        done = std::fclose(direct) == 0;
    else
        done = std::fflush(stdout) == 0 && std::ferror(stdout) == 0;
    // fclose ends the stream even when it fails, so the destructor must not close it again.
    direct = nullptr;
    if (!done) {
        refused = staged != nullptr && !staged->refusal.empty();
        reason = refused ? staged->refusal : std::strerror(errno);
    }
    return done;
}

Target::~Target() {
    if (direct != nullptr)
        (void)std::fclose(direct);
}
