#include "historylist.h"

#include "lock.h"
#include "regularfile.h"

#include <algorithm>
#include <utility>

namespace {

// A writer appends, cuts back or rewrites the file, and each moves its size or its change
// time; the inode tells a rewrite put in place by rename.
bool sameFile(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_size == b.st_size &&
           a.st_ctim.tv_sec == b.st_ctim.tv_sec && a.st_ctim.tv_nsec == b.st_ctim.tv_nsec &&
           a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec;
}

HistoryList newestOf(HistoryRead history) {
    HistoryList list;
    if (history.error != 0) {
        list.problem = std::string("cannot read ") + HISTORY_FILE + ": " +
                       openFailure(HISTORY_FILE, history.error);
        return list;
    }
    list.folded = history.folded;
    list.last = history.last();
    const std::size_t listed = std::min(history.entries.size(), HISTORY_LISTED);
    for (std::size_t i = 0; i < listed; i++)
        list.newest.push_back(std::move(history.entries[history.entries.size() - 1 - i]));
    return list;
}

} // namespace

HistoryList HistoryLister::list() {
    struct stat now {};
    const bool present = stat(HISTORY_FILE, &now) == 0;
    const std::lock_guard<std::mutex> held(mutex_);
    if (present && known_ && sameFile(now, read_))
        return last_;
    HistoryRead history;
    struct stat read {};
    bool readable = false;
    {
        const DirectoryLock lock("world", DirectoryLock::shared);
        // Taken under the lock, so no writer moves the file between this and the read.
        readable = stat(HISTORY_FILE, &read) == 0;
        history = readHistory();
    }
    last_ = newestOf(std::move(history));
    known_ = readable && last_.problem.empty();
    read_ = read;
    return last_;
}
