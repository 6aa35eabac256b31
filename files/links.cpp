/*
 * Resolves paths so that different spellings of one file can be compared. Links in the last
 * component are followed by hand, which also yields the name of a target that does not exist yet.
 * The other functions resolve only the directory, through realpath, and keep the last component as
 * it stands, even when it is a link.
 */
#include "links.h"

#include "stagedname.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

std::string followLinks(const std::string& start) {
    constexpr int KERNEL_LINKS = 40;
    std::string path = start;
    for (int hops = 0;; hops++) {
        struct stat info;
        if (lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode))
            return path;
        if (hops == KERNEL_LINKS) {
            errno = ELOOP;
            return "";
        }
        char target[PATH_MAX];
        const ssize_t length = readlink(path.c_str(), target, sizeof target);
        if (length < 0)
            return "";
        // readlink cuts a long target without an error, so a full buffer may hold only part of
        // one.
        if (static_cast<std::size_t>(length) == sizeof target) {
            errno = ENAMETOOLONG;
            return "";
        }
        std::string next(target, static_cast<std::size_t>(length));
        const std::string::size_type slash = path.rfind('/');
        // A relative target starts from the link's own directory: a/b pointing to c becomes a/c.
        if (!next.empty() && next[0] != '/' && slash != std::string::npos)
            next.insert(0, path, 0, slash + 1);
        path = next;
    }
}

std::string absolutePath(const std::string& path) {
    char resolved[PATH_MAX];
    if (realpath(directoryOf(path).c_str(), resolved) == nullptr)
        return path;
    const std::string::size_type slash = path.rfind('/');
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    std::string absolute = resolved;
    if (absolute != "/")
        absolute += '/';
    return absolute + name;
}

bool under(const std::string& path, const std::string& dir) {
    char resolved[PATH_MAX];
    if (realpath(dir.c_str(), resolved) == nullptr)
        return false;
    std::string prefix = resolved;
    // The closing slash keeps /a/bc from counting as under /a/b.
    if (prefix != "/")
        prefix += '/';
    return absolutePath(path).compare(0, prefix.size(), prefix) == 0;
}
