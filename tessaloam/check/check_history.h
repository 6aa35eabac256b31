#ifndef TESSALOAM_CHECK_HISTORY_H
#define TESSALOAM_CHECK_HISTORY_H

// What check says about "world/history": whether it is a history, and whether the world its last
// entry left is the world on disk.
#include "history.h"
#include "report.h"
#include "worldids.h"

// ids is the map's cells, or nullptr when there is no whole world to hold the history to (the
// map could not be read, or a commit is halfway).
void checkHistory(Report& report, const HistoryRead& history, const WorldIds* ids);

#endif
