#ifndef TESSALOAM_SERVE_HISTORYLIST_H
#define TESSALOAM_SERVE_HISTORYLIST_H

#include "api.h"

// The newest entries of world/history, read under the world's shared lock as tessaloam log
// reads them, for the page's list.
HistoryList listHistory();

#endif
