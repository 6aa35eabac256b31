#include "leftovers.h"

#include "stagedname.h"

#include <algorithm>
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

bool sameFile(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// A descriptor of the regular file at path, without following a link or waiting on a device;
// -1 for anything else. Write-only where the writer left it unreadable: flock takes either.
int openStaged(const std::string& path) {
    struct stat named;
    if (lstat(path.c_str(), &named) != 0)
        return -1;
    if (!S_ISREG(named.st_mode)) {
        errno = EINVAL;
        return -1;
    }
    const int flags = O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
    int fd = open(path.c_str(), O_RDONLY | flags);
    if (fd < 0 && errno == EACCES)
        fd = open(path.c_str(), O_WRONLY | flags);
    return fd;
}

// Whether the staged file at path is one that no writer holds; with remove, it is removed too,
// under its lock, so that a writer that made it a moment ago cannot take it in between.
bool leftover(const std::string& path, bool remove) {
    const int fd = openStaged(path);
    if (fd < 0)
        return !remove && errno == EACCES;
    bool left = flock(fd, (remove ? LOCK_EX : LOCK_SH) | LOCK_NB) == 0;
    if (left && remove) {
        struct stat held, named;
        if (fstat(fd, &held) == 0 && lstat(path.c_str(), &named) == 0 && sameFile(held, named))
            (void)unlink(path.c_str());
    }
    (void)close(fd);
    return left;
}

std::vector<std::string> visit(const std::string& dir, const std::string& name, bool remove) {
    std::vector<std::string> found;
    DIR* entries = opendir(dir.c_str());
    if (entries == nullptr)
        return found;
    while (const dirent* entry = readdir(entries)) {
        const std::string destination = stagedFor(entry->d_name);
        if (!destination.empty() && (name.empty() || destination == name) &&
            leftover(dir + "/" + entry->d_name, remove))
            found.push_back(entry->d_name);
    }
    (void)closedir(entries);
    std::sort(found.begin(), found.end());
    return found;
}

} // namespace

bool holdStaged(int fd, const std::string& path, int& lock) {
    // Read-only, so that what the writer writes goes through fd alone.
    lock = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (lock < 0)
        return errno != ENOENT;
    struct stat made, held, named;
    bool taken = fstat(fd, &made) != 0 || fstat(lock, &held) != 0 || !sameFile(made, held);
    if (!taken && flock(lock, LOCK_EX | LOCK_NB) != 0) {
        // Without locks on this file system no remover can take it either.
        if (errno != EWOULDBLOCK) {
            (void)close(lock);
            lock = -1;
            return true;
        }
        taken = true;
    }
    taken = taken || lstat(path.c_str(), &named) != 0 || !sameFile(held, named);
    if (taken) {
        (void)close(lock);
        lock = -1;
    }
    return !taken;
}

std::vector<std::string> leftoversIn(const std::string& dir, const std::string& name) {
    return visit(dir, name, false);
}

void removeLeftovers(const std::string& dir, const std::string& name) {
    (void)visit(dir, name, true);
}
