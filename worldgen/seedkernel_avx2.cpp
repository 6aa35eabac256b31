// The block kernel in AVX2 instructions: a compare, a mask and a subtract a word for eight seeds.
#include "seedblocks.h"

#if defined(__x86_64__)
#include <immintrin.h>

namespace {

// Bit l set when lane l is all ones.
__attribute__((target("avx2"))) unsigned laneBits(__m256i mask) {
    return static_cast<unsigned>(_mm256_movemask_ps(_mm256_castsi256_ps(mask)));
}

} // namespace

__attribute__((target("avx2"))) std::size_t avx2BlockKernel(const BlockTables& tables,
                                                            const Block& block, std::uint64_t ponds,
                                                            bool wraps,
                                                            PondSurvivor survivors[SEED_BLOCK]) {
    constexpr std::ptrdiff_t VECTORS = 4; // seeds side by side: four registers of eight
    // The words and limits are below 2^31, so a signed compare with the limit less one says
    // whether a word reaches it.
    alignas(32) std::int32_t below[32];
    for (int i = 0; i < 32; i++)
        below[i] = static_cast<std::int32_t>(block.limit[i]) - 1;
    const __m256i base = _mm256_set1_epi32(static_cast<int>(block.base[0]));
    // The columns' bits in two halves: a shift by 32 or more gives 0, so each half answers
    // for its own columns alone.
    const __m256i lowPonds = _mm256_set1_epi32(static_cast<int>(ponds & 0xffffffffu));
    const __m256i highPonds = _mm256_set1_epi32(static_cast<int>(ponds >> 32));
    const __m256i thirtyTwo = _mm256_set1_epi32(32);
    const __m256i fifty = _mm256_set1_epi32(50);
    // x / 100 is x times this, shifted right by 37, for every 32-bit x.
    const __m256i hundredth = _mm256_set1_epi32(0x51eb851f);
    std::size_t count = 0;
    for (std::ptrdiff_t group = 0; group < SEED_BLOCK; group += 8 * VECTORS) {
        __m256i draw[VECTORS];
#pragma GCC unroll 8
        for (std::ptrdiff_t v = 0; v < VECTORS; v++)
            draw[v] = _mm256_add_epi32(base, _mm256_load_si256(reinterpret_cast<const __m256i*>(
                                                 tables.pondTerm + group + 8 * v)));
        for (int i = 0; i < WRAPPING_WORDS; i++) {
            const __m256i limit = _mm256_set1_epi32(below[i]);
            const __m256i cost = _mm256_set1_epi32(static_cast<int>(tables.pondWrapCost[i]));
#pragma GCC unroll 8
            for (std::ptrdiff_t v = 0; v < VECTORS; v++) {
                const __m256i wrapped =
                    _mm256_cmpgt_epi32(_mm256_load_si256(reinterpret_cast<const __m256i*>(
                                           tables.offset[i] + group + 8 * v)),
                                       limit);
                draw[v] = _mm256_sub_epi32(draw[v], _mm256_and_si256(wrapped, cost));
            }
        }
#pragma GCC unroll 8
        for (std::ptrdiff_t v = 0; v < VECTORS; v++) {
            const __m256i even = _mm256_mul_epu32(draw[v], hundredth);
            const __m256i odd = _mm256_mul_epu32(_mm256_srli_epi64(draw[v], 32), hundredth);
            const __m256i quotient =
                _mm256_blend_epi32(_mm256_srli_epi64(even, 37), _mm256_srli_epi64(odd, 5), 0xaa);
            const __m256i pond = _mm256_sub_epi32(_mm256_srli_epi32(draw[v], 1),
                                                  _mm256_mullo_epi32(quotient, fifty));
            const __m256i bit =
                _mm256_or_si256(_mm256_srlv_epi32(lowPonds, pond),
                                _mm256_srlv_epi32(highPonds, _mm256_sub_epi32(pond, thirtyTwo)));
            unsigned fits = laneBits(_mm256_slli_epi32(bit, 31));
            while (fits != 0) {
                const int lane = __builtin_ctz(fits);
                fits &= fits - 1;
                survivors[count++].t = static_cast<std::uint32_t>(group + 8 * v + lane);
            }
        }
    }
    if (wraps) {
        __m256i limits[4];
        for (std::ptrdiff_t part = 0; part < 4; part++)
            limits[part] = _mm256_load_si256(reinterpret_cast<const __m256i*>(below + 8 * part));
        for (std::size_t s = 0; s < count; s++) {
            const std::uint32_t* row = tables.offsetRow[survivors[s].t];
            unsigned bits = 0;
            for (std::ptrdiff_t part = 0; part < 4; part++)
                bits |= laneBits(_mm256_cmpgt_epi32(
                            _mm256_load_si256(reinterpret_cast<const __m256i*>(row + 8 * part)),
                            limits[part]))
                        << (8 * part);
            survivors[s].wraps = bits;
        }
    }
    return count;
}

#else

std::size_t avx2BlockKernel(const BlockTables& tables, const Block& block, std::uint64_t ponds,
                            bool wraps, PondSurvivor survivors[SEED_BLOCK]) {
    return plainBlockKernel(tables, block, ponds, wraps, survivors);
}

#endif
