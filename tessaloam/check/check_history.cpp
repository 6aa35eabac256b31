#include "check_history.h"

#include <string>

namespace {

const Kind HISTORY_LINE = {"line of the history is not what it should be",
                           "lines of the history are not what they should be"};

const Origin TEXT = {"historyfile", Section::history};
const Origin WORLD = {"historyworld", Section::history};

std::string at(long line) {
    return std::string(HISTORY_FILE) + ":" + std::to_string(line);
}

// A line cut short at the end is what a stopped append leaves, which the next change cuts back:
// said, but the entries before it stand.
bool onlyCutShort(const HistoryRead& history) {
    return history.cutShort && history.problems.size() == 1;
}

} // namespace

void checkHistory(Report& report, const HistoryRead& history, const WorldIds* ids) {
    if (history.error != 0) {
        report.unreadable(TEXT, HISTORY_FILE, history.error);
        return;
    }
    if (!history.found)
        return;
    for (const HistoryRead::Problem& problem : history.problems)
        report.warn(TEXT, HISTORY_LINE, HISTORY_FILE, at(problem.line), problem.reason);
    if (!history.problems.empty()) {
        report.summarise(TEXT, HISTORY_FILE);
        if (!onlyCutShort(history)) {
            report.warn(TEXT, HISTORY_FILE,
                        "is not a history of the world's changes, so nothing of it is trusted: an "
                        "undo, a redo and tessaloam generate --at refuse it until it is fixed or "
                        "removed");
            return;
        }
    }
    if (ids == nullptr)
        return;
    const std::uint64_t disk = fingerprint(*ids);
    if (history.lastFingerprint() == disk)
        return;
    // Entries appended by a run stopped before its commit start from the world on disk: the
    // next change cuts them back.
    if (endsInStoppedCommit(history, disk))
        return;
    const long line = history.entries.empty() ? 2 : history.lines.back();
    report.warn(WORLD, at(line),
                "the world after entry " + std::to_string(history.last()) +
                    " is not the world in world/map: a program that keeps no history (worldgen) "
                    "wrote a world since, and the next change by tessaloam enters it in the "
                    "history as a change from outside");
}
