// The block kernel in AVX2 instructions: a compare, a mask and a subtract a word for eight seeds.
#include "seedblocks.h"
#include "seedlanes.h"

#if defined(__x86_64__)
#include <immintrin.h>

namespace {

// Bit 31 - i of the result is bit i of bits.
std::uint32_t reversedBits(std::uint32_t bits) {
    std::uint32_t reversed = 0;
    for (int i = 0; i < 32; i++)
        reversed |= (bits >> i & 1) << (31 - i);
    return reversed;
}

// Bit l set when lane l is all ones.
__attribute__((target("avx2"))) unsigned laneBits(__m256i mask) {
    // The cast only reinterprets the register; movemask then gathers each lane's sign bit, lane 0
    // in bit 0.
    return static_cast<unsigned>(_mm256_movemask_ps(_mm256_castsi256_ps(mask)));
}

// The pond's draws of 64 seeds less what each wrapping word takes from them: per word and eight
// seeds a compare that takes the table from memory, the cost where it wraps, taken from memory
// too, and the subtract. Written out, every word of them, because GCC given the intrinsics keeps
// two copies of the draws across the loop, or reassociates the unrolled loop into sums that it
// spills; a loop over the words costs a broadcast and three instructions a word more.
__attribute__((target("avx2"))) void subtractWraps(__m256i draw[8], const std::uint32_t* limits,
                                                   const std::uint32_t (*costs)[8],
                                                   const std::uint32_t* offsets) {
    static_assert(SEED_BLOCK * sizeof(std::uint32_t) == 1024, "a word's row of the table");
    __m256i limit;
    __m256i wraps;
#define TESSALOAM_WRAP_STEP(W, V)                                                                  \
    "vpcmpgtd " #W "*1024+" #V "*32(%[offsets]), %[limit], %[wraps]\n\t"                           \
    "vpandn " #W "*32(%[costs]), %[wraps], %[wraps]\n\t"                                           \
    "vpsubd %[wraps], %[d" #V "], %[d" #V "]\n\t"
#define TESSALOAM_WRAP_WORD(W)                                                                     \
    "vpbroadcastd " #W "*4(%[limits]), %[limit]\n\t" TESSALOAM_WRAP_STEP(W, 0)                     \
        TESSALOAM_WRAP_STEP(W, 1) TESSALOAM_WRAP_STEP(W, 2) TESSALOAM_WRAP_STEP(W, 3)              \
            TESSALOAM_WRAP_STEP(W, 4) TESSALOAM_WRAP_STEP(W, 5) TESSALOAM_WRAP_STEP(W, 6)          \
                TESSALOAM_WRAP_STEP(W, 7)
    static_assert(WRAPPING_WORDS == 30, "the words written out");
    // clang-format off
    asm(
        TESSALOAM_WRAP_WORD(0) TESSALOAM_WRAP_WORD(1) TESSALOAM_WRAP_WORD(2)
        TESSALOAM_WRAP_WORD(3) TESSALOAM_WRAP_WORD(4) TESSALOAM_WRAP_WORD(5)
        TESSALOAM_WRAP_WORD(6) TESSALOAM_WRAP_WORD(7) TESSALOAM_WRAP_WORD(8)
        TESSALOAM_WRAP_WORD(9) TESSALOAM_WRAP_WORD(10) TESSALOAM_WRAP_WORD(11)
        TESSALOAM_WRAP_WORD(12) TESSALOAM_WRAP_WORD(13) TESSALOAM_WRAP_WORD(14)
        TESSALOAM_WRAP_WORD(15) TESSALOAM_WRAP_WORD(16) TESSALOAM_WRAP_WORD(17)
        TESSALOAM_WRAP_WORD(18) TESSALOAM_WRAP_WORD(19) TESSALOAM_WRAP_WORD(20)
        TESSALOAM_WRAP_WORD(21) TESSALOAM_WRAP_WORD(22) TESSALOAM_WRAP_WORD(23)
        TESSALOAM_WRAP_WORD(24) TESSALOAM_WRAP_WORD(25) TESSALOAM_WRAP_WORD(26)
        TESSALOAM_WRAP_WORD(27) TESSALOAM_WRAP_WORD(28) TESSALOAM_WRAP_WORD(29)
        : [d0] "+x"(draw[0]), [d1] "+x"(draw[1]), [d2] "+x"(draw[2]), [d3] "+x"(draw[3]),
          [d4] "+x"(draw[4]), [d5] "+x"(draw[5]), [d6] "+x"(draw[6]), [d7] "+x"(draw[7]),
          [limit] "=&x"(limit), [wraps] "=&x"(wraps)
        : [limits] "r"(limits), [costs] "r"(costs), [offsets] "r"(offsets)
        : "memory");
    // clang-format on
#undef TESSALOAM_WRAP_WORD
#undef TESSALOAM_WRAP_STEP
}

__attribute__((target("avx2"))) unsigned eightBits(const lanes::Eight& mask) {
    __m256i lanes;
    __builtin_memcpy(&lanes, &mask, sizeof lanes);
    return laneBits(lanes);
}

// Bit j - 1 set where word j of a seed wraps, from its row of the table and the block's limits:
// the compares take the row from memory, so they ask which words stay below their limit, and
// the bits are turned over once. The last two words' limits are above every value, so their
// bits come out clear.
__attribute__((target("avx2"))) std::uint32_t wrapsOf(const std::uint32_t* row,
                                                      const __m256i limits[4]) {
    __m256i below[4];
    for (std::ptrdiff_t part = 0; part < 4; part++)
        below[part] = _mm256_cmpgt_epi32(
            limits[part], _mm256_load_si256(reinterpret_cast<const __m256i*>(row + 8 * part)));
    // The four compares' lanes packed into bytes, which the packs interleave by halves of the
    // vector: the dwords put back in the words' order, so that one movemask gives bit j - 1 for
    // word j.
    const __m256i bytes = _mm256_packs_epi16(_mm256_packs_epi32(below[0], below[1]),
                                             _mm256_packs_epi32(below[2], below[3]));
    const __m256i wordOrder = _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7);
    return ~static_cast<std::uint32_t>(
        _mm256_movemask_epi8(_mm256_permutevar8x32_epi32(bytes, wordOrder)));
}

} // namespace

__attribute__((target("avx2"))) std::size_t avx2BlockKernel(const BlockTables& tables,
                                                            const Block& block, std::uint64_t ponds,
                                                            bool wraps,
                                                            PondSurvivor survivors[SEED_BLOCK]) {
    constexpr std::ptrdiff_t VECTORS = 8; // seeds side by side: eight registers of eight
    // The words and limits are below 2^31, so a signed compare of the limit with a word's table
    // value says whether it stays below, and the compare can take the table from memory.
    const __m256i base = _mm256_set1_epi32(static_cast<int>(block.base[0]));
    // The columns' bits in two halves, each turned end for end, so that a shift left by the
    // column puts its bit at the sign, which movemask takes: a shift by 32 or more gives 0, so
    // each half answers for its own columns alone.
    const __m256i lowPonds = _mm256_set1_epi32(
        static_cast<int>(reversedBits(static_cast<std::uint32_t>(ponds & 0xffffffffu))));
    const __m256i highPonds =
        _mm256_set1_epi32(static_cast<int>(reversedBits(static_cast<std::uint32_t>(ponds >> 32))));
    const __m256i thirtyTwo = _mm256_set1_epi32(32);
    // Hidden from GCC, which otherwise multiplies by 50 in five shifts and adds.
    __m256i fifty = _mm256_set1_epi32(50);
    asm("" : "+x"(fifty));
    // x / 100 is x times this, shifted right by 37, for every 32-bit x.
    const __m256i hundredth = _mm256_set1_epi32(0x51eb851f);
    __m256i limits[4];
    for (std::ptrdiff_t part = 0; part < 4; part++)
        limits[part] = _mm256_load_si256(reinterpret_cast<const __m256i*>(block.limit + 8 * part));
    // Every seed a survivor: its wraps in the same pass.
    if ((ponds & EVERY_POND) == EVERY_POND) {
        for (std::uint32_t t = 0; t < SEED_BLOCK; t++) {
            survivors[t].t = t;
            if (wraps)
                survivors[t].wraps = wrapsOf(tables.offsetRow[t], limits);
        }
        return SEED_BLOCK;
    }
    std::size_t count = 0;
    for (std::ptrdiff_t group = 0; group < SEED_BLOCK; group += 8 * VECTORS) {
        __m256i draw[VECTORS];
#pragma GCC unroll 8
        for (std::ptrdiff_t v = 0; v < VECTORS; v++)
            draw[v] = _mm256_add_epi32(base, _mm256_load_si256(reinterpret_cast<const __m256i*>(
                                                 tables.pondTerm + group + 8 * v)));
        static_assert(VECTORS == 8 && WRAPPING_WORDS == 30, "the steps written out");
        subtractWraps(draw, block.limit, tables.pondWrapCosts, tables.offset[0] + group);
#pragma GCC unroll 8
        for (std::ptrdiff_t v = 0; v < VECTORS; v++) {
            const __m256i even = _mm256_mul_epu32(draw[v], hundredth);
            const __m256i odd = _mm256_mul_epu32(_mm256_srli_epi64(draw[v], 32), hundredth);
            const __m256i quotient =
                _mm256_blend_epi32(_mm256_srli_epi64(even, 37), _mm256_srli_epi64(odd, 5), 0xaa);
            const __m256i pond = _mm256_sub_epi32(_mm256_srli_epi32(draw[v], 1),
                                                  _mm256_mullo_epi32(quotient, fifty));
            unsigned fits = laneBits(
                _mm256_or_si256(_mm256_sllv_epi32(lowPonds, pond),
                                _mm256_sllv_epi32(highPonds, _mm256_sub_epi32(pond, thirtyTwo))));
            while (fits != 0) {
                const int lane = __builtin_ctz(fits);
                fits &= fits - 1;
                survivors[count++].t = static_cast<std::uint32_t>(group + 8 * v + lane);
            }
        }
    }
    for (std::size_t s = 0; wraps && s < count; s++)
        survivors[s].wraps = wrapsOf(tables.offsetRow[survivors[s].t], limits);
    return count;
}

__attribute__((target("avx2"), flatten)) void
avx2PlantSurvivors(const BlockTables& tables, const Block& block, const PondSurvivor* survivors,
                   std::size_t count, const LaneWork& work, PlantedBlock& planted) {
    plantSurvivors(tables, block, survivors, count, work, planted);
    markKept(work.condition, count, planted, eightBits);
}

#else

void avx2PlantSurvivors(const BlockTables& tables, const Block& block,
                        const PondSurvivor* survivors, std::size_t count, const LaneWork& work,
                        PlantedBlock& planted) {
    plainPlantSurvivors(tables, block, survivors, count, work, planted);
}

std::size_t avx2BlockKernel(const BlockTables& tables, const Block& block, std::uint64_t ponds,
                            bool wraps, PondSurvivor survivors[SEED_BLOCK]) {
    return plainBlockKernel(tables, block, ponds, wraps, survivors);
}

#endif
