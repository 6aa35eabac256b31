/*
 * Answers whether a path's file can be reached from a directory by walking the tree and comparing
 * device and inode numbers rather than names, so that symbolic and hard links under other names
 * match too. inTree picks what to look for: the file itself when it exists, else the directory it
 * would be created in.
 */
#include "tree.h"

#include "links.h"

#include <cerrno>
#include <climits>
#include <dirent.h>
#include <set>
#include <sys/stat.h>
#include <utility>
#include <vector>

namespace {

using Identity = std::pair<dev_t, ino_t>;

Identity identityOf(const struct stat& info) {
    return {info.st_dev, info.st_ino};
}

// Whether the file, a directory when directory is true, is dir or lies below it.
bool found(const std::string& dir, const Identity& file, bool directory) {
    struct stat info;
    if (stat(dir.c_str(), &info) != 0 || !S_ISDIR(info.st_mode))
        return false;
    // The walk follows links, so a link to a directory further up would make it endless; a
    // directory already in this set is not entered again.
    std::set<Identity> seen = {identityOf(info)};
    if (directory && identityOf(info) == file)
        return true;
    // Each listing is read whole and closed before the next is opened, so that a deep tree needs
    // no more than one descriptor.
    std::vector<std::string> pending = {dir};
    while (!pending.empty()) {
        const std::string current = std::move(pending.back());
        pending.pop_back();
        DIR* listing = opendir(current.c_str());
        if (listing == nullptr)
            continue;
        std::vector<std::string> names;
        while (const dirent* entry = readdir(listing))
            names.emplace_back(entry->d_name);
        closedir(listing);
        for (const std::string& name : names) {
            std::string child = current;
            child += '/';
            child += name;
            // Beyond PATH_MAX no program opens it.
            if (name == "." || name == ".." || child.size() >= PATH_MAX ||
                stat(child.c_str(), &info) != 0)
                continue;
            if (S_ISDIR(info.st_mode) && seen.insert(identityOf(info)).second) {
                if (directory && identityOf(info) == file)
                    return true;
                pending.push_back(child);
            } else if (S_ISREG(info.st_mode) && !directory && identityOf(info) == file) {
                return true;
            }
        }
    }
    return false;
}

} // namespace

bool inTree(const std::string& path, const std::string& dir) {
    struct stat info;
    if (stat(path.c_str(), &info) == 0)
        return S_ISREG(info.st_mode) && found(dir, identityOf(info), false);
    if (errno != ENOENT)
        return false;
    // Nothing is there yet, so the file would be made where the links lead, and its directory is
    // searched for instead: "new" gives ".", "/new" gives "/" and "a/new" gives "a".
    const std::string file = followLinks(path);
    const std::string::size_type slash = file.rfind('/');
    const std::string parent = slash == std::string::npos ? "."
                               : slash == 0               ? "/"
                                                          : file.substr(0, slash);
    // An empty name, from links that could not be followed, would have "." as its parent, so it is
    // ruled out first.
    return !file.empty() && stat(parent.c_str(), &info) == 0 && found(dir, identityOf(info), true);
}
