#include "seedblocks.h"

#include <array>
#include <cstring>
#include <vector>

// The C library's rand keeps 31 words: srand(s) puts s (1 for 0) in the first and fills the rest
// with a multiplicative generator modulo 2^31 - 1; from then on each word is the sum, mod 2^32,
// of the words 31 and 3 before it, srand throws the first 310 sums away, and rand returns the
// next ones shifted right by one. So every draw is a fixed linear combination of the 31 words
// srand fills, and none of the 310 discarded sums needs computing.

const DrawCoefficients& drawCoefficients() {
    static const DrawCoefficients table = [] {
        DrawCoefficients c{};
        std::vector<std::array<std::uint32_t, SEED_WORDS>> words(FIRST_DRAW + READY_DRAWS);
        for (std::size_t j = 0; j < SEED_WORDS; j++) {
            words[j].fill(0);
            words[j][j] = 1;
        }
        for (std::size_t i = SEED_WORDS; i < words.size(); i++) {
            for (std::size_t j = 0; j < SEED_WORDS; j++)
                words[i][j] = i < SEED_WORDS + 3 ? words[i - SEED_WORDS][j]
                                                 : words[i - SEED_WORDS][j] + words[i - 3][j];
        }
        for (std::size_t k = 0; k < READY_DRAWS; k++) {
            for (std::size_t j = 0; j < SEED_WORDS; j++)
                c.draw[k][j] = words[FIRST_DRAW + k][j];
        }
        c.power[0] = 1;
        for (int j = 1; j < SEED_WORDS; j++)
            c.power[j] = static_cast<std::uint32_t>(static_cast<std::uint64_t>(c.power[j - 1]) *
                                                    16807 % SEED_MODULUS);
        return c;
    }();
    return table;
}

namespace {

std::uint32_t offsetOf(int j, std::uint64_t t) {
    return static_cast<std::uint32_t>(drawCoefficients().power[j] * t % SEED_MODULUS);
}

// The draw terms at t: the coefficients times t and the b_j(t).
void termsAt(std::uint64_t t, std::uint32_t terms[TABLE_DRAWS]) {
    const DrawCoefficients& c = drawCoefficients();
    for (int k = 0; k < TABLE_DRAWS; k++) {
        std::uint32_t sum = c.draw[k][0] * static_cast<std::uint32_t>(t);
        for (int j = 1; j < SEED_WORDS; j++)
            sum += c.draw[k][j] * offsetOf(j, t);
        terms[k] = sum;
    }
}

// Four draws side by side, in the vector type that GCC and Clang both know, the width of the
// vector registers that every x86-64 has; kept within functions, where no ABI is at stake.
using FourDraws = std::uint32_t __attribute__((vector_size(16)));

FourDraws fourAt(const std::uint32_t* draws) {
    FourDraws lanes;
    std::memcpy(&lanes, draws, sizeof lanes);
    return lanes;
}

// base + term, less what the wraps take, into draws.
void drawsAfterWraps(const BlockTables& tables, const std::uint32_t* base,
                     const std::uint32_t* term, std::uint32_t wraps, std::uint32_t* draws) {
    static_assert(TABLE_DRAWS == 8, "the draws fill two vectors");
    FourDraws low = fourAt(base) + fourAt(term);
    FourDraws high = fourAt(base + 4) + fourAt(term + 4);
    for (int group = 0; group < WRAP_GROUPS; group++) {
        const std::uint32_t* cost =
            tables.wrapCost[group][wraps >> (WRAP_GROUP * group) & ((1u << WRAP_GROUP) - 1)];
        low -= fourAt(cost);
        high -= fourAt(cost + 4);
    }
    std::memcpy(draws, &low, sizeof low);
    std::memcpy(draws + 4, &high, sizeof high);
}

} // namespace

const BlockTables& blockTables() {
    static const BlockTables* const tables = [] {
        const DrawCoefficients& c = drawCoefficients();
        auto* made = new BlockTables{};
        for (int t = 0; t < SEED_BLOCK; t++) {
            for (int j = 1; j < SEED_WORDS; j++) {
                made->offset[j - 1][t] = offsetOf(j, static_cast<std::uint64_t>(t));
                made->offsetRow[t][j - 1] = made->offset[j - 1][t];
            }
            termsAt(static_cast<std::uint64_t>(t), made->drawTerm[t]);
            made->pondTerm[t] = made->drawTerm[t][0];
        }
        for (int j = 1; j < SEED_WORDS; j++) {
            made->pondWrapCost[j - 1] = c.draw[0][j] * SEED_MODULUS;
            for (std::uint32_t& cost : made->pondWrapCosts[j - 1])
                cost = made->pondWrapCost[j - 1];
            made->blockOffset[j - 1] = offsetOf(j, SEED_BLOCK);
        }
        for (int group = 0; group < WRAP_GROUPS; group++) {
            for (unsigned bits = 0; bits < 1u << WRAP_GROUP; bits++) {
                for (int k = 0; k < TABLE_DRAWS; k++) {
                    std::uint32_t cost = 0;
                    // The last group's bits past the 30th word are never set.
                    for (int i = 0; i < WRAP_GROUP && WRAP_GROUP * group + i < WRAPPING_WORDS;
                         i++) {
                        if ((bits >> i & 1) != 0)
                            cost += c.draw[k][WRAP_GROUP * group + i + 1] * SEED_MODULUS;
                    }
                    made->wrapCost[group][bits][k] = cost;
                }
            }
        }
        termsAt(SEED_BLOCK, made->blockTerm);
        for (std::uint32_t& columns : made->columnCount)
            columns = 50;
        return made;
    }();
    return *tables;
}

void startBlock(std::uint32_t first, Block& block) {
    const DrawCoefficients& c = drawCoefficients();
    // The seed as the signed number srand computes with, as a residue.
    const std::int64_t signedSeed = static_cast<std::int32_t>(first);
    const auto residue =
        static_cast<std::uint64_t>((signedSeed % SEED_MODULUS + SEED_MODULUS) % SEED_MODULUS);
    block.first = first;
    for (int k = 0; k < TABLE_DRAWS; k++)
        block.base[k] = c.draw[k][0] * first;
    for (int j = 1; j < SEED_WORDS; j++) {
        const auto word = static_cast<std::uint32_t>(c.power[j] * residue % SEED_MODULUS);
        block.word[j - 1] = word;
        block.limit[j - 1] = SEED_MODULUS - word;
        for (int k = 0; k < TABLE_DRAWS; k++)
            block.base[k] += c.draw[k][j] * word;
    }
    // Words that never wrap, for the kernels' compares of whole rows, signed or not.
    block.word[30] = block.word[31] = 0;
    block.limit[30] = block.limit[31] = 0x7fffffff;
}

void nextBlock(Block& block) {
    static_assert(WRAPPING_WORDS <= 32 && 32 % 4 == 0, "the words fill vectors of four");
    using FourSigned = std::int32_t __attribute__((vector_size(16)));
    const BlockTables& tables = blockTables();
    // Four words a step, without a branch: which words wrap is as good as random. Their bits
    // are gathered lane by lane and joined once at the end.
    FourDraws bits = {};
    for (int i = 0; i < 32; i += 4) {
        const FourDraws sum = fourAt(block.word + i) + fourAt(tables.blockOffset + i);
        const FourSigned wraps = sum >= SEED_MODULUS;
        const auto& wrapped = reinterpret_cast<const FourDraws&>(wraps);
        const FourDraws kept = sum - (SEED_MODULUS & wrapped);
        const FourDraws limit = SEED_MODULUS - kept;
        std::memcpy(block.word + i, &kept, sizeof kept);
        std::memcpy(block.limit + i, &limit, sizeof limit);
        const FourDraws weights = {1u << i, 2u << i, 4u << i, 8u << i};
        bits |= wrapped & weights;
    }
    drawsAfterWraps(tables, block.base, tables.blockTerm, bits[0] | bits[1] | bits[2] | bits[3],
                    block.base);
    block.first += SEED_BLOCK;
}

void blockWords(const Block& block, int t, std::uint32_t words[SEED_WORDS]) {
    const BlockTables& tables = blockTables();
    words[0] = block.first + static_cast<std::uint32_t>(t);
    for (int i = 0; i < WRAPPING_WORDS; i++) {
        const std::uint32_t word = block.word[i] + tables.offset[i][t];
        words[i + 1] = word >= SEED_MODULUS ? word - SEED_MODULUS : word;
    }
}

void survivorDraws(const Block& block, const PondSurvivor& survivor,
                   std::uint32_t draws[TABLE_DRAWS]) {
    const BlockTables& tables = blockTables();
    drawsAfterWraps(tables, block.base, tables.drawTerm[survivor.t], survivor.wraps, draws);
}

std::size_t plainBlockKernel(const BlockTables& tables, const Block& block, std::uint64_t ponds,
                             bool wraps, PondSurvivor survivors[SEED_BLOCK]) {
    constexpr int LANES = 16;
    std::size_t found = 0;
    const bool everyPond = (ponds & EVERY_POND) == EVERY_POND;
    for (int t = 0; everyPond && t < SEED_BLOCK; t++)
        survivors[found++].t = static_cast<std::uint32_t>(t);
    for (int group = 0; !everyPond && group < SEED_BLOCK; group += LANES) {
        // Lanes side by side, in plain arrays that the compiler turns into vector operations.
        std::uint32_t draw[LANES];
        for (int l = 0; l < LANES; l++)
            draw[l] = block.base[0] + tables.pondTerm[group + l];
        for (int i = 0; i < WRAPPING_WORDS; i++) {
            const std::uint32_t limit = block.limit[i];
            const std::uint32_t cost = tables.pondWrapCost[i];
            for (int l = 0; l < LANES; l++)
                draw[l] -= tables.offset[i][group + l] >= limit ? cost : 0;
        }
        for (int l = 0; l < LANES; l++) {
            if ((ponds >> ((draw[l] >> 1) % 50) & 1) != 0)
                survivors[found++].t = static_cast<std::uint32_t>(group + l);
        }
    }
    if (wraps) {
        for (std::size_t s = 0; s < found; s++) {
            const std::uint32_t* row = tables.offsetRow[survivors[s].t];
            std::uint32_t bits = 0;
            for (int i = 0; i < WRAPPING_WORDS; i++)
                bits |= static_cast<std::uint32_t>(row[i] >= block.limit[i]) << i;
            survivors[s].wraps = bits;
        }
    }
    return found;
}
