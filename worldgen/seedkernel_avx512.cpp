// The block kernel in AVX-512 instructions, for the CPUs that have them: a compare into a mask
// and a masked subtract a word for sixteen seeds.
#include "seedblocks.h"
#include "seedlanes.h"

#if defined(__x86_64__)
#include <immintrin.h>

// Lists the seeds of a block whose pond falls on a column set in ponds, in rising order of t, and
// returns how many. A seed's pond draw is base plus its table term, less a cost for each word that
// wraps; the column comes from that. With wraps set, each survivor also gets its wrapping words as
// bits, from which avx512PlantSurvivors works out the tree draws, so the kernel runs first. Off
// x86-64, both functions hand over to the plain ones.
__attribute__((target("avx512f"))) std::size_t
avx512BlockKernel(const BlockTables& tables, const Block& block, std::uint64_t ponds, bool wraps,
                  PondSurvivor survivors[SEED_BLOCK]) {
    constexpr std::ptrdiff_t VECTORS = 4; // seeds side by side: four registers of sixteen
    const __m512i base = _mm512_set1_epi32(static_cast<int>(block.base[0]));
    // The columns' bits in two halves: a shift by 32 or more gives 0, so each half answers
    // for its own columns alone.
    const __m512i lowPonds = _mm512_set1_epi32(static_cast<int>(ponds & 0xffffffffu));
    const __m512i highPonds = _mm512_set1_epi32(static_cast<int>(ponds >> 32));
    const __m512i thirtyTwo = _mm512_set1_epi32(32);
    const __m512i one = _mm512_set1_epi32(1);
    const __m512i fifty = _mm512_set1_epi32(50);
    // x / 100 is x times this, shifted right by 37, for every 32-bit x.
    const __m512i hundredth = _mm512_set1_epi32(0x51eb851f);
    const __m512i lanes = _mm512_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
    alignas(64) std::uint32_t found[SEED_BLOCK + 16];
    std::size_t count = 0;
    const bool everyPond = (ponds & EVERY_POND) == EVERY_POND;
    // With every column allowed, no draw is worked out: all seeds are listed and the loop over
    // groups is skipped.
    for (std::uint32_t t = 0; everyPond && t < SEED_BLOCK; t++)
        found[count++] = t;
    for (std::ptrdiff_t group = 0; !everyPond && group < SEED_BLOCK; group += 16 * VECTORS) {
        __m512i draw[VECTORS];
#pragma GCC unroll 8
        for (std::ptrdiff_t v = 0; v < VECTORS; v++)
            draw[v] = _mm512_add_epi32(base, _mm512_load_si512(tables.pondTerm + group + 16 * v));
        for (int i = 0; i < WRAPPING_WORDS; i++) {
            const __m512i limit = _mm512_set1_epi32(static_cast<int>(block.limit[i]));
            const __m512i cost = _mm512_set1_epi32(static_cast<int>(tables.pondWrapCost[i]));
#pragma GCC unroll 8
            for (std::ptrdiff_t v = 0; v < VECTORS; v++) {
                // Reaching the limit counts as wrapping, equality included; lanes that stay below
                // keep their draw.
                const __mmask16 wrapped = _mm512_cmpge_epu32_mask(
                    _mm512_load_si512(tables.offset[i] + group + 16 * v), limit);
                draw[v] = _mm512_mask_sub_epi32(draw[v], wrapped, draw[v], cost);
            }
        }
#pragma GCC unroll 8
        for (std::ptrdiff_t v = 0; v < VECTORS; v++) {
            // The masked forms, all lanes kept: the plain ones leave GCC 12 warning of their
            // undefined start.
            const __m512i even = _mm512_maskz_mul_epu32(0xff, draw[v], hundredth);
            const __m512i odd =
                _mm512_maskz_mul_epu32(0xff, _mm512_maskz_srli_epi64(0xff, draw[v], 32), hundredth);
            // The multiply reads only even lanes, so odd ones were shifted down by 32; their
            // products move by 37 - 32 = 5 to leave the quotient in the upper half.
            const __m512i quotient =
                _mm512_mask_blend_epi32(0xaaaa, _mm512_maskz_srli_epi64(0xff, even, 37),
                                        _mm512_maskz_srli_epi64(0xff, odd, 5));
            // draw / 100 equals (draw >> 1) / 50, so this is the remainder by 50: a draw of 12345
            // gives 6172 - 123 * 50 = 22.
            const __m512i pond = _mm512_sub_epi32(_mm512_maskz_srli_epi32(0xffff, draw[v], 1),
                                                  _mm512_mullo_epi32(quotient, fifty));
            // Below column 32, pond - 32 wraps to a huge shift count, which gives 0; column 40
            // reads bit 8 of highPonds.
            const __mmask16 fits = _mm512_test_epi32_mask(
                _mm512_or_si512(
                    _mm512_maskz_srlv_epi32(0xffff, lowPonds, pond),
                    _mm512_maskz_srlv_epi32(0xffff, highPonds, _mm512_sub_epi32(pond, thirtyTwo))),
                one);
            const __m512i t =
                _mm512_add_epi32(lanes, _mm512_set1_epi32(static_cast<int>(group + 16 * v)));
            // All sixteen lanes are stored, the fitting ones first, and the next store overwrites
            // the rest. count never passes the seeds already tested, so the store stays within
            // found.
            _mm512_storeu_si512(found + count, _mm512_maskz_compress_epi32(fits, t));
            count += static_cast<std::size_t>(__builtin_popcount(fits));
        }
    }
    const __m512i limitLow = _mm512_load_si512(block.limit);
    const __m512i limitHigh = _mm512_load_si512(block.limit + 16);
    for (std::size_t s = 0; s < count; s++) {
        survivors[s].t = found[s];
        if (wraps) {
            const std::uint32_t* row = tables.offsetRow[found[s]];
            // The row holds one seed's offsets for all words, so a compare per half replaces the
            // walk over words.
            const unsigned lowWraps = _mm512_cmpge_epu32_mask(_mm512_load_si512(row), limitLow);
            const unsigned highWraps =
                _mm512_cmpge_epu32_mask(_mm512_load_si512(row + 16), limitHigh);
            survivors[s].wraps = lowWraps | highWraps << 16;
        }
    }
    return count;
}

namespace {

__attribute__((target("avx512f"))) unsigned eightBits(const lanes::Eight& mask) {
    __m256i lanes;
    __builtin_memcpy(&lanes, &mask, sizeof lanes);
    // Takes each lane's sign bit: lanes 0 and 3 all ones give 9.
    return _mm256_movemask_ps(_mm256_castsi256_ps(lanes));
}

} // namespace

__attribute__((target("avx512f"), flatten)) void
avx512PlantSurvivors(const BlockTables& tables, const Block& block, const PondSurvivor* survivors,
                     std::size_t count, const LaneWork& work, PlantedBlock& planted) {
    // Planting fills the holds and unplanted lanes that markKept reads, so it goes first.
    plantSurvivors(tables, block, survivors, count, work, planted);
    markKept(work.condition, count, planted, eightBits);
}

#else

void avx512PlantSurvivors(const BlockTables& tables, const Block& block,
                          const PondSurvivor* survivors, std::size_t count, const LaneWork& work,
                          PlantedBlock& planted) {
    plainPlantSurvivors(tables, block, survivors, count, work, planted);
}

std::size_t avx512BlockKernel(const BlockTables& tables, const Block& block, std::uint64_t ponds,
                              bool wraps, PondSurvivor survivors[SEED_BLOCK]) {
    return plainBlockKernel(tables, block, ponds, wraps, survivors);
}

#endif
