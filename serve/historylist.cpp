#include "historylist.h"

#include "lock.h"
#include "regularfile.h"

#include <algorithm>
#include <utility>

HistoryList listHistory() {
    HistoryList list;
    HistoryRead history;
    {
        const DirectoryLock lock("world", DirectoryLock::shared);
        history = readHistory();
    }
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
