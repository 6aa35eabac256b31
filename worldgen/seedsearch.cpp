#include "seedsearch.h"

#include "seedblocks.h"
#include "seedcondition.h"
#include "seedlanes.h"

#include <algorithm>
#include <cstdlib>
#include <utility>
#include <vector>

namespace {

constexpr int COLUMNS = 50;
// A planting costs about five pond draws of the kernel: with this many columns allowed, the
// pond's draws reject fewer seeds than they cost.
constexpr int MOST_PONDS = 40;

// The words as srand fills them, in the C library's own arithmetic: a seed of 2^31 or more is a
// negative number there, and its first step takes the remainder of a negative number.
void seedWords(std::int32_t seed, std::uint32_t words[SEED_WORDS]) {
    std::int32_t word = seed == 0 ? 1 : seed;
    words[0] = static_cast<std::uint32_t>(word);
    for (int i = 1; i < SEED_WORDS; i++) {
        const long hi = word / 127773;
        const long lo = word % 127773;
        long next = 16807 * lo - 2836 * hi;
        if (next < 0)
            next += SEED_MODULUS;
        word = static_cast<std::int32_t>(next);
        words[i] = static_cast<std::uint32_t>(word);
    }
}

std::uint32_t combine(const std::uint32_t coefficients[SEED_WORDS],
                      const std::uint32_t words[SEED_WORDS]) {
    std::uint32_t sum = 0;
    for (int j = 0; j < SEED_WORDS; j++)
        sum += coefficients[j] * words[j];
    return sum;
}

// Draw k by running the generator itself, for the draws that have no ready coefficients.
std::uint32_t distantDraw(const std::uint32_t words[SEED_WORDS], int k) {
    std::vector<std::uint32_t> all(static_cast<std::size_t>(FIRST_DRAW + k + 1));
    std::copy(words, words + SEED_WORDS, all.begin());
    for (std::size_t i = SEED_WORDS; i < all.size(); i++)
        all[i] = i < SEED_WORDS + 3 ? all[i - SEED_WORDS] : all[i - SEED_WORDS] + all[i - 3];
    return all.back() >> 1;
}

std::uint32_t draw(const std::uint32_t words[SEED_WORDS], int k) {
    if (k < READY_DRAWS)
        return combine(drawCoefficients().draw[k], words) >> 1;
    return distantDraw(words, k);
}

int column(const std::uint32_t words[SEED_WORDS], int k) {
    return static_cast<int>(draw(words, k) % COLUMNS);
}

// The trees as Mapgen plants them: a draw is taken again while its column is over the pond's
// five water cells or already holds a trunk. column(k) is the column of draw k. After each tree,
// hopeful says whether the trees so far still allow a match; when they do not, planting stops
// there with false.
template <typename Column, typename Hopeful>
bool plantTrees(Column column, Planting& planting, Hopeful hopeful) {
    int k = 1;
    for (int tree = 0; tree < 3; tree++) {
        int c;
        do {
            c = column(k++);
        } while (overPondWater(c, planting.pond) ||
                 std::find(planting.trunks, planting.trunks + tree, c) != planting.trunks + tree);
        planting.trunks[tree] = static_cast<std::int8_t>(c);
        if (!hopeful(planting, tree + 1))
            return false;
    }
    return true;
}

const auto always = [](const Planting&, int) { return true; };

Planting pondAt(std::uint32_t seed, int pond) {
    return {static_cast<std::int32_t>(seed), static_cast<std::int8_t>(pond), {}};
}

// The columns from low to high as bits.
std::uint64_t columnBits(ColumnRange range) {
    std::uint64_t bits = 0;
    for (int c = std::max(range.low, 0); c <= std::min(range.high, COLUMNS - 1); c++)
        bits |= std::uint64_t{1} << c;
    return bits;
}

// The tree ranges as a condition: some assignment of a different tree to each range puts
// every tree in its range, as suits says.
std::shared_ptr<const SeedCondition> treeRanges(const std::vector<ColumnRange>& trees) {
    Expression expression;
    std::vector<ExprNode>& nodes = expression.nodes;
    const auto add = [&](ExprKind kind, std::vector<std::size_t> operands) {
        ExprNode node;
        node.kind = kind;
        node.operands = std::move(operands);
        nodes.push_back(std::move(node));
        return nodes.size() - 1;
    };
    const ExprKind trunks[3] = {ExprKind::tree1, ExprKind::tree2, ExprKind::tree3};
    std::vector<int> assigned; // the assignments taken, tree i of range i in digit i
    std::size_t any = 0;       // the "or" of those so far, the last node
    int tree[3] = {0, 1, 2};
    do {
        int assignment = 0;
        for (std::size_t i = 0; i < trees.size(); i++)
            assignment = assignment * 3 + tree[i];
        if (std::find(assigned.begin(), assigned.end(), assignment) != assigned.end())
            continue;
        assigned.push_back(assignment);
        std::size_t all = 0;
        for (std::size_t i = 0; i < trees.size(); i++) {
            const std::size_t held = add(ExprKind::within, {add(trunks[tree[i]], {})});
            nodes[held].value = trees[i].low;
            nodes[held].high = trees[i].high;
            all = i == 0 ? held : add(ExprKind::all, {all, held});
        }
        any = assigned.size() == 1 ? all : add(ExprKind::either, {any, all});
    } while (std::next_permutation(tree, tree + 3));
    return std::make_shared<const SeedCondition>(std::vector<Expression>{expression});
}

} // namespace

Planting plant(std::int32_t seed) {
    std::uint32_t words[SEED_WORDS];
    seedWords(seed, words);
    Planting planting = pondAt(static_cast<std::uint32_t>(seed), column(words, 0));
    plantTrees([&](int k) { return column(words, k); }, planting, always);
    return planting;
}

bool cLibraryRandAgrees() {
    std::uint32_t words[SEED_WORDS];
    const std::int32_t edges[] = {0, 1, -1, 2, 2147483647, -2147483647 - 1, -2147483647, 127773};
    for (int i = 0; i < 300; i++) {
        const std::int32_t seed =
            i < 8 ? edges[i]
                  : static_cast<std::int32_t>(static_cast<std::uint32_t>(i) * 2654435761u);
        std::srand(static_cast<unsigned>(seed));
        seedWords(seed, words);
        for (int k = 0; k < READY_DRAWS; k++) {
            if (static_cast<std::uint32_t>(std::rand()) != draw(words, k))
                return false;
        }
    }
    return true;
}

bool kernelRuns(SeedKernel kernel) {
#if defined(__x86_64__)
    __builtin_cpu_init();
    switch (kernel) {
    case SeedKernel::avx512:
        return __builtin_cpu_supports("avx512f") != 0;
    case SeedKernel::avx2:
        return __builtin_cpu_supports("avx2") != 0;
    case SeedKernel::plain:
        break;
    }
    return true;
#else
    return kernel == SeedKernel::plain;
#endif
}

SeedKernel fastestKernel() {
    for (const SeedKernel kernel : {SeedKernel::avx512, SeedKernel::avx2}) {
        if (kernelRuns(kernel))
            return kernel;
    }
    return SeedKernel::plain;
}

SeedSearch::SeedSearch(const SeedQuery& query, SeedKernel kernel)
    : SeedSearch(query, nullptr, kernel) {}

SeedSearch::SeedSearch(const SeedQuery& query, std::shared_ptr<const SeedCondition> where,
                       SeedKernel kernel)
    : anyTree(!query.trees.empty()), where(std::move(where)),
      ponds(columnBits(query.pond) & (this->where ? this->where->ponds() : ~std::uint64_t{0})),
      treesDecide(anyTree || (this->where && (ponds & ~this->where->certainPonds()) != 0)),
      kernelPonds(treesDecide && __builtin_popcountll(ponds) >= MOST_PONDS ? EVERY_POND : ponds),
      kernel(kernel == SeedKernel::avx512 ? avx512BlockKernel
             : kernel == SeedKernel::avx2 ? avx2BlockKernel
                                          : plainBlockKernel),
      plantKernel(kernel == SeedKernel::avx512 ? avx512PlantSurvivors
                  : kernel == SeedKernel::avx2 ? avx2PlantSurvivors
                                               : plainPlantSurvivors),
      suits(), rangesHolding() {
    // Where every seed is planted the lanes keep those in the tree ranges; where the pond leaves
    // a few, looking at each costs less than the ranges' program.
    lanesCondition = this->where;
    if (anyTree && kernelPonds == EVERY_POND)
        lanesCondition =
            this->where
                ? std::make_shared<const SeedCondition>(*this->where, *treeRanges(query.trees))
                : treeRanges(query.trees);
    for (int c = 0; c < COLUMNS; c++) {
        for (std::size_t i = 0; i < query.trees.size(); i++) {
            if (c >= query.trees[i].low && c <= query.trees[i].high)
                rangesHolding[c] |= static_cast<std::uint8_t>(1u << i);
        }
    }
    for (unsigned index = 0; index < 512; index++) {
        const unsigned holding[3] = {index & 7, index >> 3 & 7, index >> 6 & 7};
        int tree[3] = {0, 1, 2};
        do {
            bool all = true;
            for (std::size_t i = 0; i < query.trees.size(); i++)
                all = all && (holding[tree[i]] >> i & 1) != 0;
            suits[index] = suits[index] || all;
        } while (std::next_permutation(tree, tree + 3));
    }
}

bool SeedSearch::matches(const Planting& planting) const {
    return (ponds >> planting.pond & 1) != 0 && suitsPlanted(planting, 3) &&
           (!where || where->holds(planting.pond, planting.trunks));
}

// Trees not yet planted count as standing in every range.
bool SeedSearch::suitsPlanted(const Planting& planting, int trees) const {
    unsigned index = 0;
    for (int tree = 0; tree < 3; tree++) {
        const unsigned holding =
            tree < trees ? rangesHolding[static_cast<std::uint8_t>(planting.trunks[tree])] : 7u;
        index |= holding << (3 * tree);
    }
    return suits[index];
}

bool SeedSearch::possible() const {
    for (int pond = 0; pond < COLUMNS; pond++) {
        if ((ponds >> pond & 1) == 0)
            continue;
        // How many columns a tree may stand in beside this pond, by the ranges that hold them.
        int columns[8] = {};
        for (int c = 0; c < COLUMNS; c++) {
            if (!overPondWater(c, pond))
                columns[rangesHolding[c]]++;
        }
        for (unsigned index = 0; index < 512; index++) {
            int used[8] = {};
            for (int tree = 0; tree < 3; tree++)
                used[index >> (3 * tree) & 7]++;
            bool room = true;
            for (int holding = 0; holding < 8; holding++)
                room = room && used[holding] <= columns[holding];
            if (room && suits[index])
                return true;
        }
    }
    return false;
}

// The seeds go by blocks; only those whose pond fits pay for their trees, planted side by side
// from the block's tables and tested in lanes. visit gets each match in order, its trunks
// planted where trunks is set or the query has trees.
template <typename Visit>
void SeedSearch::scan(std::uint32_t first, std::uint64_t count, bool trunks, Visit visit) const {
    const BlockTables& tables = blockTables();
    const bool planted = trunks || treesDecide;
    Block block;
    PondSurvivor survivors[SEED_BLOCK];
    PlantedBlock lanes;
    std::vector<LaneValues> stack(lanesCondition ? lanesCondition->depth() : 0);
    const LaneWork work = {lanesCondition.get(), stack.data()};
    std::uint32_t start = first & ~static_cast<std::uint32_t>(SEED_BLOCK - 1);
    std::uint32_t from = first - start; // the range's first t in this block
    bool started = false;
    while (count > 0) {
        if (!started || start == 0x80000000u)
            startBlock(start, block);
        else
            nextBlock(block);
        started = true;
        const std::uint32_t to = count < SEED_BLOCK - from
                                     ? from + static_cast<std::uint32_t>(count)
                                     : static_cast<std::uint32_t>(SEED_BLOCK);
        const std::size_t found =
            kernel(tables, block, planted ? kernelPonds : ponds, planted, survivors);
        std::size_t s = 0;
        while (s < found && survivors[s].t < from)
            s++;
        if (start == 0 && from == 0) {
            if (const Planting zero = plant(0); matches(zero))
                visit(zero);
            if (s < found && survivors[s].t == 0)
                s++;
        }
        // Every survivor's t is below the block's end: a whole block's are counted only for a
        // range that ends inside it.
        std::size_t end = to == SEED_BLOCK ? found : s;
        while (end < found && survivors[end].t < to)
            end++;
        if (!planted) {
            for (std::size_t i = s; i < end; i++)
                visit(pondAt(start + survivors[i].t, 0));
        } else {
            plantKernel(tables, block, survivors + s, end - s, work, lanes);
            for (std::size_t word = 0; word < SEED_BLOCK / 64; word++) {
                for (std::uint64_t kept = lanes.kept[word]; kept != 0; kept &= kept - 1) {
                    const std::size_t lane =
                        64 * word + static_cast<std::size_t>(__builtin_ctzll(kept));
                    const std::uint32_t seed = start + survivors[s + lane].t;
                    if (lanes.unplanted[lane] != 0) {
                        if (const Planting p = plantSurvivor(block, survivors[s + lane], seed);
                            matches(p))
                            visit(p);
                        continue;
                    }
                    if ((ponds >> lanes.pond[lane] & 1) == 0)
                        continue;
                    const Planting p = {static_cast<std::int32_t>(seed),
                                        static_cast<std::int8_t>(lanes.pond[lane]),
                                        {static_cast<std::int8_t>(lanes.trunk[0][lane]),
                                         static_cast<std::int8_t>(lanes.trunk[1][lane]),
                                         static_cast<std::int8_t>(lanes.trunk[2][lane])}};
                    if (!anyTree || suitsPlanted(p, 3))
                        visit(p);
                }
            }
        }
        count -= to - from;
        from = 0;
        start += SEED_BLOCK;
    }
}

// A survivor whose trees take more draws than the tables give, the draws past them taken from
// its words.
Planting SeedSearch::plantSurvivor(const Block& block, const PondSurvivor& survivor,
                                   std::uint32_t seed) const {
    std::uint32_t draws[TABLE_DRAWS];
    survivorDraws(block, survivor, draws);
    Planting planting = pondAt(seed, static_cast<int>((draws[0] >> 1) % COLUMNS));
    const auto columnOf = [&](int k) {
        if (k < TABLE_DRAWS)
            return static_cast<int>((draws[k] >> 1) % COLUMNS);
        std::uint32_t words[SEED_WORDS];
        blockWords(block, static_cast<int>(survivor.t), words);
        return column(words, k);
    };
    plantTrees(columnOf, planting, always);
    return planting;
}

void SeedSearch::find(std::uint32_t first, std::uint64_t count,
                      std::vector<Planting>& found) const {
    scan(first, count, true, [&](const Planting& planting) { found.push_back(planting); });
}

std::uint64_t SeedSearch::countMatches(std::uint32_t first, std::uint64_t count) const {
    std::uint64_t matches = 0;
    scan(first, count, false, [&](const Planting&) { matches++; });
    return matches;
}
