#include "stagedfile.h"

#include "leftovers.h"
#include "links.h"
#include "signals.h"
#include "stagedname.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

StagedFile::StagedFile(const std::string& destination) : path(followLinks(destination)) {
    if (path.empty()) {
        openError = errno;
        return;
    }
    struct stat replaced;
    if (stat(path.c_str(), &replaced) == 0) {
        permissions = replaced.st_mode & 07777;
    } else {
        const mode_t mask = umask(0);
        umask(mask);
        permissions = 0666 & ~mask;
    }
    // What a run that was writing this file before left when it was stopped.
    removeLeftovers(directoryOf(path), fileNameOf(path));
    const SignalsHeld held;
    int fd;
    // A remover can only have taken the file in the moment between its making and its lock, so
    // a second one is taken.
    for (int made = 0;; made++) {
        tempPath = stagedTemplate(path);
        fd = mkostemps(&tempPath[0], STAGED_SUFFIX_LENGTH, O_CLOEXEC);
        if (fd < 0) {
            openError = errno;
            tempPath.clear();
            return;
        }
        if (holdStaged(fd, tempPath, lockFd))
            break;
        ::close(fd);
        if (made == 8) {
            openError = EAGAIN;
            tempPath.clear();
            return;
        }
    }
    (void)removeOnSignal(tempPath.c_str());
    stream = fdopen(fd, "w");
    if (stream == nullptr) {
        openError = errno;
        ::close(fd);
        discard();
        errno = openError;
    }
}

StagedFile::~StagedFile() {
    if (stream != nullptr)
        (void)std::fclose(stream);
    const SignalsHeld held;
    discard();
    // Only now, once the file is in place or gone, may a remover take what is left of it.
    if (lockFd >= 0)
        (void)::close(lockFd);
}

// Removes the temporary name: the unfinished file, or after an exchange the file it replaced.
void StagedFile::discard() {
    if (tempPath.empty())
        return;
    if (!committed || exchanged)
        unlink(tempPath.c_str());
    forgetOnSignal(tempPath.c_str());
    tempPath.clear();
}

bool StagedFile::close() {
    if (stream == nullptr) {
        errno = openError != 0 ? openError : EBADF;
        return false;
    }
    FILE* file = stream;
    stream = nullptr;
    // mkstemp made the file private to its owner. The permissions come once the data is written,
    // since a write by anyone but root takes the setuid and setgid bits away again.
    if (std::fflush(file) != 0 || fchmod(fileno(file), permissions) != 0 ||
        fsync(fileno(file)) != 0) {
        const int error = errno;
        (void)std::fclose(file);
        errno = error;
        return false;
    }
    return std::fclose(file) == 0;
}

bool StagedFile::replaceable() const {
    struct stat info;
    if (stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) {
        errno = EISDIR;
        return false;
    }
    return true;
}

bool StagedFile::place() {
    // Held until the handler knows where each file is, so that it never removes one that is in
    // place.
    const SignalsHeld held;
    // Exchanged rather than renamed over, so that the replaced file survives until the caller's
    // last file is in place. Without one to exchange, or where the file system cannot, a rename.
    if (renameat2(AT_FDCWD, tempPath.c_str(), AT_FDCWD, path.c_str(), RENAME_EXCHANGE) == 0) {
        committed = exchanged = true;
        if (guard && !(refusal = guard(tempPath, true)).empty()) {
            // Never removed as a replaced file would be, whatever is left.
            if (!rollback())
                keep();
            errno = EPERM;
            return false;
        }
    } else {
        if (errno != ENOENT && errno != EINVAL && errno != ENOSYS)
            return false;
        if (guard && !(refusal = guard(path, false)).empty()) {
            errno = EPERM;
            return false;
        }
        if (std::rename(tempPath.c_str(), path.c_str()) != 0)
            return false;
        // Kept, though nothing waits under it now, in case a rollback has to move the file back.
        committed = true;
        forgetOnSignal(tempPath.c_str());
    }
    return true;
}

bool StagedFile::commit() {
    const SignalsHeld held;
    if (!place())
        return false;
    if (syncDirectory(directoryOf(path)))
        return true;
    const int error = errno;
    (void)rollback();
    errno = error;
    return false;
}

bool StagedFile::rollback() {
    const SignalsHeld held;
    bool back = true;
    if (exchanged) {
        back = renameat2(AT_FDCWD, tempPath.c_str(), AT_FDCWD, path.c_str(), RENAME_EXCHANGE) == 0;
    } else if (committed) {
        (void)removeOnSignal(tempPath.c_str());
        back = std::rename(path.c_str(), tempPath.c_str()) == 0;
    }
    // What stays in place stays committed: the destructor removes only what is not.
    if (back)
        exchanged = committed = false;
    return back;
}

void StagedFile::keep() {
    const SignalsHeld held;
    forgetOnSignal(tempPath.c_str());
    tempPath.clear();
}

bool StagedFile::removeReplaced() {
    const SignalsHeld held;
    if (exchanged && unlink(tempPath.c_str()) != 0 && errno != ENOENT)
        return false;
    if (committed) {
        forgetOnSignal(tempPath.c_str());
        tempPath.clear();
    }
    return true;
}

bool syncDirectory(const std::string& dir) {
    const int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool synced = fsync(fd) == 0;
    const int error = errno;
    (void)::close(fd);
    errno = error;
    return synced;
}
