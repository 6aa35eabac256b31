#include "seedsearch.h"

#include <algorithm>
#include <array>
#include <cstdlib>

// The C library's rand keeps 31 words: srand(s) puts s (1 for 0) in the first and fills the rest
// with a multiplicative generator modulo 2^31 - 1; from then on each word is the sum, mod 2^32,
// of the words 31 and 3 before it, srand throws the first 310 sums away, and rand returns the
// next ones shifted right by one. So every draw is a fixed linear combination of the 31 words
// srand fills, and none of the 310 discarded sums needs computing.

namespace {

constexpr std::uint32_t MODULUS = 2147483647;
constexpr int WORDS = 31;
// The index of the word that the first rand returns, counting the words srand fills from 0.
constexpr int FIRST_DRAW = WORDS + 3 + 310;
// Draws with ready coefficients; a tree needs more only after dozens of rejected draws.
constexpr int READY_DRAWS = 64;
constexpr int COLUMNS = 50;
// Seeds walked side by side, in plain arrays that the compiler turns into vector operations.
constexpr int LANES = 32;

struct Coefficients {
    // Word FIRST_DRAW + k is the sum of draw[k][j] times word j, mod 2^32.
    std::uint32_t draw[READY_DRAWS][WORDS];
    // Word j of seed s + 1 is word j of seed s plus step[j], mod 2^31 - 1: 16807^j.
    std::uint32_t step[WORDS];
};

const Coefficients& coefficients() {
    static const Coefficients table = [] {
        Coefficients c{};
        std::vector<std::array<std::uint32_t, WORDS>> words(FIRST_DRAW + READY_DRAWS);
        for (std::size_t j = 0; j < WORDS; j++) {
            words[j].fill(0);
            words[j][j] = 1;
        }
        for (std::size_t i = WORDS; i < words.size(); i++) {
            for (std::size_t j = 0; j < WORDS; j++)
                words[i][j] =
                    i < WORDS + 3 ? words[i - WORDS][j] : words[i - WORDS][j] + words[i - 3][j];
        }
        for (std::size_t k = 0; k < READY_DRAWS; k++)
            std::copy(words[FIRST_DRAW + k].begin(), words[FIRST_DRAW + k].end(), c.draw[k]);
        c.step[0] = 1;
        for (int j = 1; j < WORDS; j++)
            c.step[j] = static_cast<std::uint32_t>(static_cast<std::uint64_t>(c.step[j - 1]) *
                                                   16807 % MODULUS);
        return c;
    }();
    return table;
}

// The words as srand fills them, in the C library's own arithmetic: a seed of 2^31 or more is a
// negative number there, and its first step takes the remainder of a negative number.
void seedWords(std::int32_t seed, std::uint32_t words[WORDS]) {
    std::int32_t word = seed == 0 ? 1 : seed;
    words[0] = static_cast<std::uint32_t>(word);
    for (int i = 1; i < WORDS; i++) {
        const long hi = word / 127773;
        const long lo = word % 127773;
        long next = 16807 * lo - 2836 * hi;
        if (next < 0)
            next += MODULUS;
        word = static_cast<std::int32_t>(next);
        words[i] = static_cast<std::uint32_t>(word);
    }
}

std::uint32_t combine(const std::uint32_t coefficients[WORDS], const std::uint32_t words[WORDS]) {
    std::uint32_t sum = 0;
    for (int j = 0; j < WORDS; j++)
        sum += coefficients[j] * words[j];
    return sum;
}

// Draw k by running the generator itself, for the draws that have no ready coefficients.
std::uint32_t distantDraw(const std::uint32_t words[WORDS], int k) {
    std::vector<std::uint32_t> all(static_cast<std::size_t>(FIRST_DRAW + k + 1));
    std::copy(words, words + WORDS, all.begin());
    for (std::size_t i = WORDS; i < all.size(); i++)
        all[i] = i < WORDS + 3 ? all[i - WORDS] : all[i - WORDS] + all[i - 3];
    return all.back() >> 1;
}

std::uint32_t draw(const std::uint32_t words[WORDS], int k) {
    if (k < READY_DRAWS)
        return combine(coefficients().draw[k], words) >> 1;
    return distantDraw(words, k);
}

int column(const std::uint32_t words[WORDS], int k) {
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
        } while (std::abs(c - planting.pond) <= 2 ||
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

} // namespace

Planting plant(std::int32_t seed) {
    std::uint32_t words[WORDS];
    seedWords(seed, words);
    Planting planting = pondAt(static_cast<std::uint32_t>(seed), column(words, 0));
    plantTrees([&](int k) { return column(words, k); }, planting, always);
    return planting;
}

bool cLibraryRandAgrees() {
    std::uint32_t words[WORDS];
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

SeedSearch::SeedSearch(const SeedQuery& query)
    : pondLow(static_cast<std::uint32_t>(query.pond.low)),
      pondSpan(static_cast<std::uint32_t>(query.pond.high - query.pond.low)),
      anyTree(!query.trees.empty()), suits(), rangesHolding() {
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
    return static_cast<std::uint32_t>(planting.pond) - pondLow <= pondSpan &&
           suitsPlanted(planting, 3);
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

// Seeds whose pond fits, gathered so that their first tree draws are computed side by side.
struct SeedSearch::Survivors {
    static constexpr int SIZE = 32;
    // Draws after the pond's computed for every survivor: three trees, and a rejected draw.
    static constexpr int EARLY = 4;
    std::uint32_t words[WORDS][SIZE];
    std::uint32_t seed[SIZE];
    int pond[SIZE];
    int column[EARLY + 1][SIZE];
    int size = 0;

    void computeEarlyColumns() {
        const Coefficients& table = coefficients();
        for (int k = 1; k <= EARLY; k++) {
            std::uint32_t sum[SIZE] = {};
            for (int j = 0; j < WORDS; j++) {
                for (int b = 0; b < SIZE; b++)
                    sum[b] += table.draw[k][j] * words[j][b];
            }
            for (int b = 0; b < SIZE; b++)
                column[k][b] = static_cast<int>((sum[b] >> 1) % COLUMNS);
        }
    }
    int columnOf(int b, int k) const {
        if (k <= EARLY)
            return column[k][b];
        std::uint32_t own[WORDS];
        for (int j = 0; j < WORDS; j++)
            own[j] = words[j][b];
        return ::column(own, k);
    }
};

// Consecutive seeds are walked instead of seeded: word j (from 1) of seed s is 16807^j times s
// mod 2^31 - 1, so the next seed's is this one's plus 16807^j, less 2^31 - 1 when that reaches
// it, and the first draw changes by the same steps times its coefficients: a few additions a
// word and no multiplication. That holds while the seed counts up as a number, so the walk stops
// where 2147483647 turns into -2147483648, and seed 0, which srand takes for 1, is seeded alone.
// Only seeds whose pond fits pay for their tree draws: visit(survivors) gets them in batches.
template <typename Visit>
void SeedSearch::scan(std::uint32_t first, std::uint64_t count, Visit visit) const {
    const Coefficients& table = coefficients();
    const std::uint32_t* const pondDraw = table.draw[0];
    // The step less the modulus, mod 2^32: a word plus it stays a word when it wrapped, and
    // has its top bit set when it did not.
    std::uint32_t below[WORDS];
    std::uint32_t wrapCost[WORDS]; // what a word's wrap takes from the first draw
    std::uint32_t advance = pondDraw[0];
    for (int j = 1; j < WORDS; j++) {
        below[j] = table.step[j] - MODULUS;
        wrapCost[j] = pondDraw[j] * MODULUS;
        advance += pondDraw[j] * table.step[j];
    }
    Survivors survivors;
    const auto survive = [&](std::uint32_t seed, int pond) {
        survivors.seed[survivors.size] = seed;
        survivors.pond[survivors.size] = pond;
        if (++survivors.size == Survivors::SIZE) {
            visit(survivors);
            survivors.size = 0;
        }
    };
    const auto one = [&](std::uint32_t seed) {
        std::uint32_t words[WORDS];
        seedWords(static_cast<std::int32_t>(seed), words);
        const std::uint32_t pond = draw(words, 0) % COLUMNS;
        if (pond - pondLow <= pondSpan) {
            for (int j = 0; j < WORDS; j++)
                survivors.words[j][survivors.size] = words[j];
            survive(seed, static_cast<int>(pond));
        }
    };

    while (count > 0) {
        if (first == 0) {
            one(0);
            first = 1;
            count--;
            continue;
        }
        const std::uint64_t end = first < 0x80000000u ? 0x80000000u : 0x100000000u;
        const std::uint64_t piece = std::min<std::uint64_t>(count, end - first);
        const std::uint64_t steps = piece / LANES;
        if (steps > 0) {
            alignas(64) std::uint32_t lane[WORDS][LANES];
            alignas(64) std::uint32_t firstDraw[LANES];
            for (int l = 0; l < LANES; l++) {
                std::uint32_t words[WORDS];
                seedWords(static_cast<std::int32_t>(first + static_cast<std::uint32_t>(l * steps)),
                          words);
                for (int j = 1; j < WORDS; j++)
                    lane[j][l] = words[j];
                firstDraw[l] = combine(pondDraw, words);
            }
            for (std::uint64_t s = 0; s < steps; s++) {
                alignas(64) std::uint32_t pond[LANES];
                std::uint32_t any = 0;
                for (int l = 0; l < LANES; l++) {
                    pond[l] = (firstDraw[l] >> 1) % COLUMNS;
                    any |= static_cast<std::uint32_t>(pond[l] - pondLow <= pondSpan);
                }
                for (int l = 0; any != 0 && l < LANES; l++) {
                    if (pond[l] - pondLow > pondSpan)
                        continue;
                    const std::uint32_t seed =
                        first +
                        static_cast<std::uint32_t>(static_cast<std::uint64_t>(l) * steps + s);
                    survivors.words[0][survivors.size] = seed;
                    for (int j = 1; j < WORDS; j++)
                        survivors.words[j][survivors.size] = lane[j][l];
                    survive(seed, static_cast<int>(pond[l]));
                }
                for (int j = 1; j < WORDS; j++) {
                    for (int l = 0; l < LANES; l++) {
                        const std::uint32_t next = lane[j][l] + below[j];
                        // All ones when the sum stayed below the modulus: no wrap.
                        const std::uint32_t kept = 0u - (next >> 31);
                        lane[j][l] = next + (kept & MODULUS);
                        firstDraw[l] -= ~kept & wrapCost[j];
                    }
                }
                for (int l = 0; l < LANES; l++)
                    firstDraw[l] += advance;
            }
        }
        for (std::uint64_t i = steps * LANES; i < piece; i++)
            one(first + static_cast<std::uint32_t>(i));
        first += static_cast<std::uint32_t>(piece);
        count -= piece;
    }
    if (survivors.size > 0)
        visit(survivors);
}

// Each survivor planted only as far as it can still match.
template <typename Match> void SeedSearch::plantSurvivors(Survivors& survivors, Match match) const {
    if (!anyTree && !match.needsTrunks) {
        for (int b = 0; b < survivors.size; b++)
            match(pondAt(survivors.seed[b], survivors.pond[b]));
        return;
    }
    survivors.computeEarlyColumns();
    for (int b = 0; b < survivors.size; b++) {
        Planting planting = pondAt(survivors.seed[b], survivors.pond[b]);
        const auto column = [&](int k) { return survivors.columnOf(b, k); };
        const bool planted = anyTree ? plantTrees(column, planting,
                                                  [this](const Planting& p, int trees) {
                                                      return suitsPlanted(p, trees);
                                                  })
                                     : plantTrees(column, planting, always);
        if (planted)
            match(planting);
    }
}

void SeedSearch::find(std::uint32_t first, std::uint64_t count,
                      std::vector<Planting>& found) const {
    const std::size_t before = found.size();
    struct {
        bool needsTrunks = true;
        std::vector<Planting>* found;
        void operator()(const Planting& planting) const { found->push_back(planting); }
    } keep;
    keep.found = &found;
    scan(first, count, [&](Survivors& survivors) { plantSurvivors(survivors, keep); });
    // The walk visits its lanes side by side.
    std::sort(found.begin() + static_cast<std::ptrdiff_t>(before), found.end(),
              [first](const Planting& a, const Planting& b) {
                  return static_cast<std::uint32_t>(a.seed) - first <
                         static_cast<std::uint32_t>(b.seed) - first;
              });
}

std::uint64_t SeedSearch::countMatches(std::uint32_t first, std::uint64_t count) const {
    std::uint64_t n = 0;
    struct {
        bool needsTrunks = false;
        std::uint64_t* n;
        void operator()(const Planting&) const { ++*n; }
    } tally;
    tally.n = &n;
    scan(first, count, [&](Survivors& survivors) { plantSurvivors(survivors, tally); });
    return n;
}
