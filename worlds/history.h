#ifndef TESSALOAM_HISTORY_H
#define TESSALOAM_HISTORY_H

// Every change that tessaloam makes to a world, kept in world/history beside the map: a line a
// change, appended in the commit that writes the map, so that an entry costs its own bytes.
//
//   tessaloam history
//   world 0 0000000000000000
//   1 1798970651 generate:424242 - 0000000000000000 5d0c6e3f2a1b9c44 0,0,-,tessaloam:air ...
//   2 1798970700 stroke p3f9a 5d0c6e3f2a1b9c44 a1b2c3d4e5f60718 12,30,tessaloam:air,tessaloam:stone
//
// The second line is the world before the first entry kept: the number of the entries folded
// into it, its fingerprint and, when there was a world, its 2500 cells' names, column by column.
// Then each entry: its number, the time in seconds since the epoch, what made it (stroke, undo:N,
// redo:N, generate:SEED, generate:SEED+flora, at:N, outside for a world that a program without
// history wrote), the page that made it or -, the fingerprints of the world before and after it,
// and the cells it changed as X,Y,FROM,TO. Names are escaped as tessaloam nodes escapes them, and
// the space and the comma too; - is no node. The fingerprint (fingerprint()) tells which world
// an entry left, so that an entry appended by a run stopped before its commit is told from one
// committed: its world before is the world on disk, its world after is not.

#include "appendfile.h"
#include "worldfile.h"
#include "worldids.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

extern const char* const HISTORY_FILE; // "world/history"
// The entries kept: when more gather, the oldest are folded into the world before the first, a
// fifth of the cap at once, so that a fold's rewrite is paid once in that many appends.
constexpr long HISTORY_CAP = 10000;
constexpr long HISTORY_FOLD = HISTORY_CAP / 5;
// No commit appends more entries than this (the world from outside among them), so that settling
// looks at so many at most.
constexpr int HISTORY_ENTRIES_A_COMMIT_MAX = 256;

// The names of the cells, index x * 50 + y (cellIndex); empty for no world, "" a cell of no node.
using CellNames = std::vector<std::string>;
inline std::size_t cellIndex(int x, int y) {
    return static_cast<std::size_t>(x) * MAP_SIZE + static_cast<std::size_t>(y);
}

struct HistoryCell {
    int x;
    int y;
    std::string from;
    std::string to;
};

struct HistoryEntry {
    long number = 0;
    std::int64_t time = 0;
    std::string what;
    std::string by = "-";
    std::uint64_t before = 0;
    std::uint64_t after = 0;
    std::vector<HistoryCell> cells;
};

// The world's ids as loadMap reads them, hashed; 0 for no world.
std::uint64_t fingerprint(const WorldIds& ids);
std::uint64_t fingerprint(const int ids[MAP_SIZE][MAP_SIZE]);

// The cells' names under the registry as loaded: a cell of an id no mod defines is the unknown
// node's.
CellNames namesOf(const WorldIds& ids);

std::string historyEntryText(const HistoryEntry& entry);
bool parseHistoryEntry(const std::string& line, HistoryEntry& entry, std::string& reason);
// What made an entry, in the words of log: "stroke", "undo of 17", "generate --seed=5".
std::string describeWhat(const std::string& what);

// world/history as every program reads it whole.
struct HistoryRead {
    struct Problem {
        long line;
        std::string reason;
    };
    bool found = false; // not when there is no file, or an empty one
    // Its last line has no end: a run stopped while it appended, which the next change cuts
    // back (one of the problems too).
    bool cutShort = false;
    int error = 0; // why it could not be read
    std::vector<Problem> problems;
    long folded = 0;
    std::uint64_t baseFingerprint = 0;
    CellNames base;
    std::vector<HistoryEntry> entries;
    std::vector<long> lines; // each entry's line, from 1

    bool sound() const { return error == 0 && problems.empty(); }
    long last() const { return entries.empty() ? folded : entries.back().number; }
    std::uint64_t lastFingerprint() const {
        return entries.empty() ? baseFingerprint : entries.back().after;
    }
    // The world after entry n (folded: the world before the first kept); false when the history
    // holds no such world.
    bool worldAfter(long n, CellNames& world) const;
};
HistoryRead readHistory();

// The newest entries alone, newest first, read from the end of the file, so that listing them
// costs what they hold and not what the whole history does. A line that does not parse is left
// out: check is what names it.
struct HistoryNewest {
    int error = 0; // why it could not be read
    long folded = 0;
    long last = 0; // the newest entry's number, or the folded count when none is kept
    std::vector<HistoryEntry> entries;
};
HistoryNewest readNewestEntries(int count);

// The writer's side, under the world's lock, once finishCommit has run: the end of the history
// made whole for the world on disk (a line cut short by a kill removed; an entry appended by a
// run stopped before its commit, whose world after is not the world on disk while its world
// before is, cut back). What to tell the user when it cannot, or empty.
std::string settleHistory(std::uint64_t disk);
// Whether the last entries are those of a commit that was not made, which settleHistory cuts
// back: chained from the world on disk to a world that is not on disk.
bool endsInStoppedCommit(const HistoryRead& history, std::uint64_t disk);

// Appends entries to the history, numbered on from its last, each with a time of now: made by
// a writer under the world's lock once its other files are staged and closed, before it commits
// them. A world that another program wrote since the last entry goes in first, as an entry
// "outside" (disk: its names); with no history, disk is the world before. A history over the cap
// is written whole instead, folded, as a staged file that the caller commits with the others.
class HistoryWrite {
    // Declared first, since the writing that problem is made by fills them.
    std::unique_ptr<AppendedFile> appended;
    std::unique_ptr<WorldFile> rewritten;

  public:
    HistoryWrite(std::vector<HistoryEntry>& entries, const CellNames& disk,
                 std::uint64_t diskFingerprint);
    ~HistoryWrite();
    HistoryWrite(const HistoryWrite&) = delete;
    HistoryWrite& operator=(const HistoryWrite&) = delete;

    const std::string problem; // what to tell the user when it could not be written, else empty
    // The folded history to commit with the others, or nullptr.
    WorldFile* staged() const { return rewritten.get(); }
    // After a commit that did not place the files: the history as it was.
    void cutBack();

  private:
    // Appends the entries, or rewrites the history folded: what to tell the user, or empty.
    std::string write(std::vector<HistoryEntry>& entries, const CellNames& disk,
                      std::uint64_t diskFingerprint);
};

#endif
