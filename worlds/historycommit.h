#ifndef TESSALOAM_HISTORYCOMMIT_H
#define TESSALOAM_HISTORYCOMMIT_H

// A whole world made the world on disk as one entry of the history: generate, generate --at and
// the page's "Make it the world", its undo and going back to an entry, written the one way.

#include "editrecord.h"
#include "history.h"
#include "run.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class Map;
class WorldFile;

// The world on disk that the next entry starts from: its names (empty for no world) and its
// fingerprint.
struct WorldBefore {
    CellNames names;
    std::uint64_t print = 0;
};

// Reads it under the world's lock and makes the history's end whole for it: what to tell the
// user when it cannot, or empty. A world file that is there but cannot be read is a failure, since
// the entry would start from no world; one that is no world's file at all (a loop, a directory, a
// FIFO) starts from none, as the world that replaces it always did.
std::string readWorldBefore(WorldBefore& before);

// The entry of a world made whole, appended in the world's commit; with a record, the edit record
// of that world replaced too, since its cells are the edits of the world put back.
class HistoryCommit : public WorldCommitExtra {
  public:
    // program begins what is said on standard error; by is the page that asked, or "-".
    HistoryCommit(const char* program, std::string what, std::string by, WorldBefore before);
    ~HistoryCommit() override;

    std::optional<EditRecord> record;
    // Once committed: the entry's number.
    long number() const { return entry.number; }

    bool prepare(Map& map, std::vector<WorldFile*>& files) override;
    void notPlaced() override;

  private:
    const char* program;
    WorldBefore before;
    HistoryEntry entry;
    std::unique_ptr<WorldFile> recordFile;
    std::unique_ptr<HistoryWrite> write;
};

// The painted cells put back on the seed's world by name, under the ids of now. A cell whose node
// no mod defines keeps the seed's node, said as a warning at its line of the record, and its edit
// stays in the record for when a mod defines it again.
void paintEdits(Map& map, const EditRecordRead& edits);

// The seed of the world after entry n, and whether it had flowers: that of the last generate up
// to it, through the entries that went back to an earlier world; none when the history does not
// tell it.
std::optional<std::int32_t> seedAfter(const HistoryRead& history, long n, bool& flora);

// The world after entry n of world/history and the seed to build it on (seedAfter, else that of
// world/seed): what stops it, or empty.
std::string historyWorld(long n, CellNames& world, std::int32_t& seed, bool& flora);

// Makes world (its names, cellIndex) the world on disk, built on the world of seed: the cells that
// differ from it are painted and become the edit record. Under the world's lock; the exit status,
// what went wrong said on standard error.
int putBackWorld(const char* program, const CellNames& world, std::int32_t seed, bool flora,
                 const ModsRead& read, HistoryCommit& commit);

#endif
