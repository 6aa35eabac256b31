/*
 * Reduces each world file to a value from stat, without reading its contents, so that two moments
 * can be compared with ==.
 */
#include "stamps.h"

#include <sys/stat.h>

namespace {

bool sameTime(const timespec& a, const timespec& b) {
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

FileStamp stamp(const char* path) {
    struct stat status;
    // Left at its defaults whenever stat fails, whatever the error, so two failed looks compare
    // equal.
    FileStamp stamp;
    // Through a link, as the page reads the file.
    if (stat(path, &status) != 0)
        return stamp;
    stamp.found = true;
    stamp.device = status.st_dev;
    stamp.inode = status.st_ino;
    stamp.size = status.st_size;
    stamp.modified = status.st_mtim;
    // Setting a file's modification time back still moves this one on.
    stamp.changed = status.st_ctim;
    return stamp;
}

} // namespace

bool FileStamp::operator==(const FileStamp& other) const {
    return found == other.found && device == other.device && inode == other.inode &&
           size == other.size && sameTime(modified, other.modified) &&
           sameTime(changed, other.changed);
}

WorldStamps stampWorld() {
    return {stamp("world/seed"), stamp("world/map"), stamp("world/edits")};
}
