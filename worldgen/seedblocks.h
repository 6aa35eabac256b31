#ifndef TESSALOAM_SEEDBLOCKS_H
#define TESSALOAM_SEEDBLOCKS_H

#include <cstddef>
#include <cstdint>

// Consecutive seeds in blocks. srand fills word j (1 to 30) of seed s with 16807^j * s mod
// 2^31 - 1, so for the seeds s0 + t of a block that word is w_j + b_j(t), less 2^31 - 1 when that
// reaches it, with b_j(t) = 16807^j * t mod 2^31 - 1 the same for every block. Whether the word
// wraps is then one compare of a table value with the block's threshold 2^31 - 1 - w_j, and any
// draw is the block's base plus a table term less what each wrap takes from it. Blocks start at
// multiples of SEED_BLOCK, so none spans the turn from 2147483647 to -2147483648, where the seed
// stops counting up as a number; seed 0, which srand takes for 1, is left to the caller.

constexpr std::uint32_t SEED_MODULUS = 2147483647;
constexpr int SEED_WORDS = 31;
constexpr int WRAPPING_WORDS = 30; // word 0 is the seed itself and never wraps
// Small enough that the compare table stays in the first-level cache.
constexpr int SEED_BLOCK = 256;
// Draws that the tables give at once, the pond's first: enough for three trees but a few
// seeds a million, whose rejected draws take the rest from the words themselves.
constexpr int TABLE_DRAWS = 8;
// The wraps of the 30 words, in groups of this many bits, each group a table of what its wraps
// take from the draws: a byte a group, which a survivor's draws take without a shift or a mask.
constexpr int WRAP_GROUP = 8;
constexpr int WRAP_GROUPS = (WRAPPING_WORDS + WRAP_GROUP - 1) / WRAP_GROUP;

// Draws with ready coefficients; a tree needs more only after dozens of rejected draws.
constexpr int READY_DRAWS = 64;
// The index of the word that the first rand returns, counting the words srand fills from 0.
constexpr int FIRST_DRAW = SEED_WORDS + 3 + 310;

// Word FIRST_DRAW + k of the generator is the sum of draw[k][j] times word j, mod 2^32.
struct DrawCoefficients {
    std::uint32_t draw[READY_DRAWS][SEED_WORDS];
    std::uint32_t power[SEED_WORDS]; // 16807^j mod 2^31 - 1
};

const DrawCoefficients& drawCoefficients();

struct BlockTables {
    // b_j(t) by word, for the compare of every seed of a block; word j at index j - 1.
    alignas(64) std::uint32_t offset[WRAPPING_WORDS][SEED_BLOCK];
    // The same by seed, for the wraps of one seed at a time; the last two words never wrap.
    alignas(64) std::uint32_t offsetRow[SEED_BLOCK][32];
    // The pond's draw term of each seed: its coefficients times t and the b_j(t).
    alignas(64) std::uint32_t pondTerm[SEED_BLOCK];
    // The same for the first TABLE_DRAWS draws.
    alignas(64) std::uint32_t drawTerm[SEED_BLOCK][TABLE_DRAWS];
    // What word j's wrap takes from the pond's draw: its coefficient times 2^31 - 1.
    std::uint32_t pondWrapCost[WRAPPING_WORDS];
    // The same eight times over, a vector a word, for the kernels that take it from memory.
    alignas(32) std::uint32_t pondWrapCosts[WRAPPING_WORDS][8];
    // For each group of wraps, by its bits, what they take from each table draw.
    alignas(32) std::uint32_t wrapCost[WRAP_GROUPS][1 << WRAP_GROUP][TABLE_DRAWS];
    // 50 in every lane: the columns, for the lanes that divide by them.
    alignas(32) std::uint32_t columnCount[8];
    // From one block to the next: b_j(SEED_BLOCK), and the draws' terms at t = SEED_BLOCK.
    // Past the 30 words, 0: the vectors of nextBlock take the words four at a time.
    alignas(16) std::uint32_t blockOffset[32];
    std::uint32_t blockTerm[TABLE_DRAWS];
};

const BlockTables& blockTables();

// The aligned rows first, so that they leave no padding between them.
struct Block {
    alignas(64) std::uint32_t limit[32]; // 2^31 - 1 - w_j: word j wraps when b_j(t) reaches it
    alignas(16) std::uint32_t word[32];  // w_j, word j at index j - 1; past the 30, 0
    std::uint32_t base[TABLE_DRAWS];     // the draws' sum of coefficients times the words at t = 0
    std::uint32_t first;                 // the seed at t = 0
};

// The block of seeds from first, a multiple of SEED_BLOCK, computed from the seed.
void startBlock(std::uint32_t first, Block& block);
// The block after this one, from this one: valid unless it starts at 2^31.
void nextBlock(Block& block);

// The words of seed first + t as srand fills them, word 0 (the seed) included.
void blockWords(const Block& block, int t, std::uint32_t words[SEED_WORDS]);

// A seed of a block whose pond fits: t, and bit j - 1 set when its word j wraps.
struct PondSurvivor {
    std::uint32_t t;
    std::uint32_t wraps;
};

// The first TABLE_DRAWS draws of a survivor, before rand's shift, from its wraps.
void survivorDraws(const Block& block, const PondSurvivor& survivor,
                   std::uint32_t draws[TABLE_DRAWS]);

// Every column a pond can be centred on: a kernel given them all takes no pond draw, every seed
// a survivor.
constexpr std::uint64_t EVERY_POND = (std::uint64_t{1} << 50) - 1;

// The kernels: each writes the survivors of a block whose pond's draw, rand % 50, is a column
// c with bit c of ponds set, in order of t, with their wraps when wraps is set, and returns how
// many. They compute the same; each is for the instructions its name says.
using BlockKernel = std::size_t (*)(const BlockTables& tables, const Block& block,
                                    std::uint64_t ponds, bool wraps,
                                    PondSurvivor survivors[SEED_BLOCK]);

std::size_t plainBlockKernel(const BlockTables&, const Block&, std::uint64_t, bool,
                             PondSurvivor[SEED_BLOCK]);
std::size_t avx2BlockKernel(const BlockTables&, const Block&, std::uint64_t, bool,
                            PondSurvivor[SEED_BLOCK]);
std::size_t avx512BlockKernel(const BlockTables&, const Block&, std::uint64_t, bool,
                              PondSurvivor[SEED_BLOCK]);

#endif
