#ifndef TESSALOAM_SEEDSEARCH_H
#define TESSALOAM_SEEDSEARCH_H

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

class SeedCondition;

// Where a seed puts the pond and the trees, as Mapgen digs and plants them when the mods define
// every name it needs: its draws then depend on the seed alone.
struct Planting {
    std::int32_t seed;
    std::int8_t pond;      // the centre column, the first draw
    std::int8_t trunks[3]; // in the order the trees were planted
};

// Whether a column is over the pond's five water cells, where nothing is planted.
inline bool overPondWater(int column, int pond) {
    return std::abs(column - pond) <= 2;
}

// Columns low to high, both included.
struct ColumnRange {
    int low;
    int high;
};

struct SeedQuery {
    ColumnRange pond = {0, 49};
    std::vector<ColumnRange> trees; // at most three, each holding a different tree's trunk
};

// The planting of one seed, its draws taken from the seed as srand and rand take them.
Planting plant(std::int32_t seed);

// Whether this C library's srand and rand draw what plant and SeedSearch compute, checked on a
// few hundred seeds and their first 64 draws.
bool cLibraryRandAgrees();

struct BlockTables;
struct Block;
struct PondSurvivor;
struct LaneWork;
struct PlantedBlock;

// The instructions a search runs on: the plain ones of every CPU, or the vector instructions
// of the CPUs that have them, which find the same seeds faster.
enum class SeedKernel { plain, avx2, avx512 };

// Whether this CPU runs the kernel, and the fastest one it runs.
bool kernelRuns(SeedKernel kernel);
SeedKernel fastestKernel();

// Finds the seeds whose planting a query asks for. Seeds go up from the first, wrapping from
// 2147483647 to -2147483648, so that a range of 2^32 holds every seed once.
class SeedSearch {
  public:
    // kernel must be one that this CPU runs.
    explicit SeedSearch(const SeedQuery& query, SeedKernel kernel = fastestKernel());
    // A match meets where as well, when it is not null.
    SeedSearch(const SeedQuery& query, std::shared_ptr<const SeedCondition> where,
               SeedKernel kernel = fastestKernel());

    bool matches(const Planting& planting) const;
    // Whether any world could be such, whatever the seed: false when the trunks cannot stand
    // where asked beside any pond that the query allows.
    bool possible() const;
    // Appends the matches among count seeds from first, in search order.
    void find(std::uint32_t first, std::uint64_t count, std::vector<Planting>& found) const;
    // The number of matches among count seeds from first.
    std::uint64_t countMatches(std::uint32_t first, std::uint64_t count) const;

  private:
    bool anyTree;
    std::shared_ptr<const SeedCondition> where;
    std::uint64_t ponds; // bit c: a match's pond may be centred on column c
    // Whether a survivor's trees must be planted even when find does not print them.
    bool treesDecide;
    // The ponds the kernel is given: every column when the trees decide and the pond rules out
    // few, where planting the few costs less than the pond's draws of all; the lanes planted
    // are then held to ponds.
    std::uint64_t kernelPonds;
    // What the lanes test: where, and the tree ranges when every seed is planted, so that the
    // lanes kept are those that may match; null when there is neither.
    std::shared_ptr<const SeedCondition> lanesCondition;
    std::size_t (*kernel)(const BlockTables&, const Block&, std::uint64_t, bool, PondSurvivor*);
    void (*plantKernel)(const BlockTables&, const Block&, const PondSurvivor*, std::size_t,
                        const LaneWork&, PlantedBlock&);
    // Whether the trunks suit the tree ranges, by which ranges hold each trunk: bit i of a
    // trunk's three bits is range i, the index the three trunks' bits side by side.
    bool suits[512];
    std::uint8_t rangesHolding[50];

    bool suitsPlanted(const Planting& planting, int trees) const;
    Planting plantSurvivor(const Block& block, const PondSurvivor& survivor,
                           std::uint32_t seed) const;
    template <typename Visit>
    void scan(std::uint32_t first, std::uint64_t count, bool trunks, Visit visit) const;
};

#endif
