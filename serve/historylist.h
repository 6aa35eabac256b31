#ifndef TESSALOAM_SERVE_HISTORYLIST_H
#define TESSALOAM_SERVE_HISTORYLIST_H

#include "api.h"

#include <mutex>
#include <sys/stat.h>

// The newest entries of world/history for the page's list, read under the world's shared lock
// as tessaloam log reads them.
//
// Every open page asks for the list each time it is shown a new world, so while the file
// stays as it was they are all answered from one read: a room full of pages neither parses
// the history once a page nor keeps taking the lock that a stroke's commit waits for.
class HistoryLister {
  public:
    HistoryList list();

  private:
    std::mutex mutex_;
    bool known_ = false;
    struct stat read_ {}; // the file as it was when last_ was read of it
    HistoryList last_;
};

#endif
