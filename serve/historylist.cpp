#include "historylist.h"

#include "lock.h"
#include "regularfile.h"

#include <utility>

namespace {

// A writer appends, cuts back or rewrites the file, and each moves its size or its change
// time; the inode tells a rewrite put in place by rename.
bool sameFile(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_size == b.st_size &&
           a.st_ctim.tv_sec == b.st_ctim.tv_sec && a.st_ctim.tv_nsec == b.st_ctim.tv_nsec &&
           a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec;
}

HistoryList listOf(HistoryNewest newest) {
    HistoryList list;
    if (newest.error != 0) {
        list.problem = std::string("cannot read ") + HISTORY_FILE + ": " +
                       openFailure(HISTORY_FILE, newest.error);
        return list;
    }
    list.folded = newest.folded;
    list.last = newest.last;
    list.newest = std::move(newest.entries);
    return list;
}

} // namespace

HistoryList HistoryLister::list() {
    struct stat now {};
    const bool present = stat(HISTORY_FILE, &now) == 0;
    const std::lock_guard<std::mutex> held(mutex_);
    if (present && known_ && sameFile(now, read_))
        return last_;
    HistoryNewest newest;
    struct stat read {};
    bool readable = false;
    {
        const DirectoryLock lock("world", DirectoryLock::shared);
        // Taken under the lock, so no writer moves the file between this and the read.
        readable = stat(HISTORY_FILE, &read) == 0;
        newest = readNewestEntries(static_cast<int>(HISTORY_LISTED));
    }
    last_ = listOf(std::move(newest));
    known_ = readable && last_.problem.empty();
    read_ = read;
    return last_;
}
