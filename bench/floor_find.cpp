// The limit method for tessaloam find --count: a straightforward program of the same method, as
// one would write it to see what a CPU can do, built for the vector instructions it is given.
// Seeds go by blocks of 256 from a multiple of 256; word j (1 to 30) of seed s0 + t is
// w_j + 16807^j * t mod 2^31 - 1, less 2^31 - 1 when that reaches it, so any draw is the block's
// base plus a table term less what each wrapping word takes. The pond's draw is taken for every
// seed of a block; the seeds whose pond fits take their first eight draws as a row, and the rows,
// from any blocks, are turned into lanes of a vector (eight for AVX2, sixteen for AVX-512) where
// the trees are planted and the query tested. A query of trees alone plants every seed: a
// block's seeds go into lanes as they come, with the five draws that nearly all of them need.
// Prints the number of matching seeds.
//   floor_find QUERY JOBS [FIRST COUNT]   FIRST and COUNT multiples of 256 (default: all 2^32)
//     easy: --pond=25 --tree=22
//     hard: --pond=45-49 --tree=41-45 --tree=41-45
//     tree: --tree=22
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <immintrin.h>
#include <thread>
#include <vector>

namespace {

constexpr std::uint32_t M = 2147483647;
constexpr int BLOCK = 256;
constexpr int WORDS = 31;
constexpr int WRAPS = 30; // word 0 is the seed and never wraps
constexpr int DRAWS = 8;  // a row: the pond's draw and seven for the trees
constexpr int GROUP = 6;  // wraps looked up six bits at a time
constexpr int GROUPS = WRAPS / GROUP;
constexpr int FIRST_DRAW = WORDS + 3 + 310;
static_assert(BLOCK == 256 && WRAPS == 30, "the written-out steps go 1024 bytes a word, 30 words");

#if defined(__AVX512F__)
constexpr int LANES = 16;
using Lanes = __m512i;
#else
constexpr int LANES = 8;
using Lanes = __m256i;
#endif
// Where every seed of a block is planted, its lanes take the wraps of a group of words at once,
// by a permute from a table of what each mix of them takes: a table of 16 a register for
// AVX-512, of 8 for AVX2.
constexpr int SPAN = LANES == 16 ? 4 : 3;
constexpr int SPANS = (WRAPS + SPAN - 1) / SPAN;

enum class Query { easy, hard, tree };

// Draws with ready coefficients, for the few seeds planted one at a time; a tree needs more only
// after dozens of rejected draws.
constexpr int READY = 64;
std::uint32_t coefficient[READY][WORDS]; // draw k = sum of coefficient[k][j] * word j
std::uint32_t power[WORDS];              // 16807^j mod M
// 16807^j * t mod M, word j at j - 1; the last two rows 0, never reaching a limit, so that the
// wraps of 32 words may be taken in whole spans.
alignas(64) std::int32_t offset[32][BLOCK];
alignas(64) std::uint32_t offsetRow[BLOCK + 1][32]; // the same by seed, the last two 0
alignas(64) std::uint32_t pondTerm[BLOCK];
alignas(64) std::uint32_t drawTerm[BLOCK + 1][DRAWS]; // at BLOCK: from one block to the next
std::uint32_t pondWrapCost[WRAPS];
alignas(64) std::uint32_t wrapCost[GROUPS][1 << GROUP][DRAWS];
alignas(64) std::uint32_t seedTerm[DRAWS][BLOCK]; // drawTerm by draw, for lanes of seeds
// What the words of a span take from draw k by which of them wrap, at the index that the lanes
// compute: the bits themselves for AVX-512; for AVX2, less them mod 8, as the sum of the
// compares' all-ones lanes gives it.
alignas(64) std::uint32_t spanCost[SPANS][DRAWS][1 << SPAN];

void prepare() {
    std::vector<std::vector<std::uint32_t>> words(FIRST_DRAW + READY,
                                                  std::vector<std::uint32_t>(WORDS));
    for (int j = 0; j < WORDS; j++)
        words[j][j] = 1;
    for (std::size_t i = WORDS; i < words.size(); i++)
        for (int j = 0; j < WORDS; j++)
            words[i][j] =
                i < WORDS + 3 ? words[i - WORDS][j] : words[i - WORDS][j] + words[i - 3][j];
    for (int k = 0; k < READY; k++)
        std::memcpy(coefficient[k], words[FIRST_DRAW + k].data(), sizeof coefficient[k]);
    power[0] = 1;
    for (int j = 1; j < WORDS; j++)
        power[j] = static_cast<std::uint32_t>(std::uint64_t{power[j - 1]} * 16807 % M);
    for (int t = 0; t <= BLOCK; t++) {
        for (int k = 0; k < DRAWS; k++)
            drawTerm[t][k] = coefficient[k][0] * static_cast<std::uint32_t>(t);
        for (int j = 1; j < WORDS; j++) {
            const auto b = static_cast<std::uint32_t>(std::uint64_t{power[j]} * t % M);
            offsetRow[t][j - 1] = b;
            if (t < BLOCK)
                offset[j - 1][t] = static_cast<std::int32_t>(b);
            for (int k = 0; k < DRAWS; k++)
                drawTerm[t][k] += coefficient[k][j] * b;
        }
        if (t < BLOCK)
            pondTerm[t] = drawTerm[t][0];
    }
    for (int j = 1; j < WORDS; j++)
        pondWrapCost[j - 1] = coefficient[0][j] * M;
    for (int t = 0; t < BLOCK; t++)
        for (int k = 0; k < DRAWS; k++)
            seedTerm[k][t] = drawTerm[t][k];
    for (int g = 0; g < SPANS; g++)
        for (unsigned at = 0; at < 1u << SPAN; at++) {
            const unsigned bits = SPAN == 4 ? at : (8 - at) & 7;
            for (int i = 0; i < SPAN && SPAN * g + i < WRAPS; i++)
                if ((bits >> i & 1) != 0)
                    for (int k = 0; k < DRAWS; k++)
                        spanCost[g][k][at] += coefficient[k][SPAN * g + i + 1] * M;
        }
    for (int g = 0; g < GROUPS; g++)
        for (unsigned bits = 0; bits < 1u << GROUP; bits++)
            for (int i = 0; i < GROUP; i++)
                if ((bits >> i & 1) != 0)
                    for (int k = 0; k < DRAWS; k++)
                        wrapCost[g][bits][k] += coefficient[k][GROUP * g + i + 1] * M;
}

template <Query Q> bool pondFits(int pond) {
    return Q == Query::easy ? pond == 25 : Q == Query::hard ? pond >= 45 : true;
}

template <Query Q> bool treesFit(const int trunks[3]) {
    if (Q != Query::hard)
        return trunks[0] == 22 || trunks[1] == 22 || trunks[2] == 22;
    int in = 0;
    for (int i = 0; i < 3; i++)
        in += trunks[i] >= 41 && trunks[i] <= 45;
    return in >= 2;
}

// Draw k of a seed whose words srand filled: from the coefficients, or past them by running
// the words on, as rand does.
std::uint32_t drawOf(const std::uint32_t words[WORDS], int k) {
    std::uint32_t sum = 0;
    if (k < READY) {
        for (int j = 0; j < WORDS; j++)
            sum += coefficient[k][j] * words[j];
        return sum;
    }
    std::vector<std::uint32_t> r(words, words + WORDS);
    for (int i = WORDS; i <= FIRST_DRAW + k; i++)
        r.push_back(i < WORDS + 3 ? r[i - WORDS] : r[i - WORDS] + r[i - 3]);
    return r.back();
}

// One seed planted alone, as many draws as its trees take: seed 0, which srand takes for 1, and
// the few seeds whose trees need more than a row's draws.
template <Query Q> bool plainMatches(std::uint32_t seed) {
    const std::uint32_t start = seed == 0 ? 1 : seed;
    const std::int64_t signedSeed = static_cast<std::int32_t>(start);
    const auto residue = static_cast<std::uint64_t>((signedSeed % M + M) % M);
    std::uint32_t words[WORDS];
    words[0] = start;
    for (int j = 1; j < WORDS; j++)
        words[j] = static_cast<std::uint32_t>(power[j] * residue % M);
    int k = 0;
    const auto column = [&words, &k] { return static_cast<int>((drawOf(words, k++) >> 1) % 50); };
    const int pond = column();
    if (!pondFits<Q>(pond))
        return false;
    int trunks[3];
    for (int tree = 0; tree < 3; tree++) {
        bool taken;
        do {
            trunks[tree] = column();
            taken = std::abs(trunks[tree] - pond) <= 2;
            for (int other = 0; other < tree; other++)
                taken = taken || trunks[other] == trunks[tree];
        } while (taken);
    }
    return treesFit<Q>(trunks);
}

#if defined(__AVX2__)

// The draws such lanes take: the pond's and four, enough for three trees in all but about one
// seed in twenty, whose row of eight is then planted as a survivor's.
constexpr int LANE_DRAWS = 5;

struct Block {
    std::uint32_t first;
    alignas(32) std::uint32_t word[32];  // w_j at j - 1; the last two 0
    alignas(64) std::uint32_t limit[32]; // M - w_j: word j wraps when b_j(t) reaches it
    alignas(32) std::uint32_t base[DRAWS];
};

void startBlock(std::uint32_t first, Block& block) {
    block.first = first;
    const std::int64_t signedSeed = static_cast<std::int32_t>(first);
    const auto residue = static_cast<std::uint64_t>((signedSeed % M + M) % M);
    for (int k = 0; k < DRAWS; k++)
        block.base[k] = coefficient[k][0] * first;
    for (int j = 1; j < WORDS; j++) {
        block.word[j - 1] = static_cast<std::uint32_t>(power[j] * residue % M);
        for (int k = 0; k < DRAWS; k++)
            block.base[k] += coefficient[k][j] * block.word[j - 1];
    }
    block.word[30] = block.word[31] = 0;
    for (int j = 0; j < 32; j++)
        block.limit[j] = M - block.word[j];
}

// The rows of the seeds to plant, from any blocks, with their seeds, until they fill the lanes.
struct Rows {
    alignas(64) std::uint32_t draw[LANES][DRAWS];
    std::uint32_t seed[LANES];
    int count = 0;
};

// Bit j - 1 set where word j of the seed at t wraps in this block.
std::uint32_t wrapsOf(const Block& block, int t) {
#if defined(__AVX512F__)
    const unsigned low =
        _mm512_cmpge_epu32_mask(_mm512_load_si512(offsetRow[t]), _mm512_load_si512(block.limit));
    const unsigned high = _mm512_cmpge_epu32_mask(_mm512_load_si512(offsetRow[t] + 16),
                                                  _mm512_load_si512(block.limit + 16));
    return low | high << 16;
#else
    // Every value is below 2^31, so the compares may be signed: the limit less one is passed.
    const __m256i one = _mm256_set1_epi32(1);
    __m256i wrapped[4];
    for (int part = 0; part < 4; part++)
        wrapped[part] = _mm256_cmpgt_epi32(
            _mm256_load_si256(reinterpret_cast<const __m256i*>(offsetRow[t] + 8 * part)),
            _mm256_sub_epi32(
                _mm256_load_si256(reinterpret_cast<const __m256i*>(block.limit + 8 * part)), one));
    // The packs interleave by halves: the dwords put back in order, so one movemask gives all.
    const __m256i bytes = _mm256_packs_epi16(_mm256_packs_epi32(wrapped[0], wrapped[1]),
                                             _mm256_packs_epi32(wrapped[2], wrapped[3]));
    return static_cast<std::uint32_t>(_mm256_movemask_epi8(
        _mm256_permutevar8x32_epi32(bytes, _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7))));
#endif
}

// base + term less what the wraps take: a row of eight draws.
__m256i rowAt(const std::uint32_t base[DRAWS], const std::uint32_t term[DRAWS],
              std::uint32_t wraps) {
    __m256i row = _mm256_add_epi32(_mm256_load_si256(reinterpret_cast<const __m256i*>(base)),
                                   _mm256_load_si256(reinterpret_cast<const __m256i*>(term)));
    for (int g = 0; g < GROUPS; g++)
        row = _mm256_sub_epi32(row, _mm256_load_si256(reinterpret_cast<const __m256i*>(
                                        wrapCost[g][wraps >> (GROUP * g) & ((1u << GROUP) - 1)])));
    return row;
}

// The block after this one, from it: the words that pass M wrap, as a survivor's do.
void nextBlock(Block& block) {
    const __m256i m = _mm256_set1_epi32(static_cast<int>(M));
    std::uint32_t wraps = 0;
    for (int part = 0; part < 4; part++) {
        __m256i w = _mm256_add_epi32(
            _mm256_load_si256(reinterpret_cast<const __m256i*>(block.word + 8 * part)),
            _mm256_load_si256(reinterpret_cast<const __m256i*>(offsetRow[BLOCK] + 8 * part)));
        // w may pass 2^31, so the compare is unsigned: w >= M where the larger of the two is w.
        const __m256i over = _mm256_cmpeq_epi32(_mm256_max_epu32(w, m), w);
        w = _mm256_sub_epi32(w, _mm256_and_si256(over, m));
        wraps |= static_cast<std::uint32_t>(_mm256_movemask_ps(_mm256_castsi256_ps(over)))
                 << (8 * part);
        _mm256_store_si256(reinterpret_cast<__m256i*>(block.word + 8 * part), w);
        _mm256_store_si256(reinterpret_cast<__m256i*>(block.limit + 8 * part),
                           _mm256_sub_epi32(m, w));
    }
    _mm256_store_si256(reinterpret_cast<__m256i*>(block.base),
                       rowAt(block.base, drawTerm[BLOCK], wraps));
    block.first += BLOCK;
}

// Eight rows turned into eight vectors of a draw each, lane l row l.
void transpose(const __m256i rows[8], __m256i draws[8]) {
    __m256i pairs[8];
    __m256i quads[8];
    for (int r = 0; r < 8; r += 2) {
        pairs[r] = _mm256_unpacklo_epi32(rows[r], rows[r + 1]);
        pairs[r + 1] = _mm256_unpackhi_epi32(rows[r], rows[r + 1]);
    }
    for (int h = 0; h < 8; h += 4)
        for (int i = 0; i < 2; i++) {
            quads[h + 2 * i] = _mm256_unpacklo_epi64(pairs[h + i], pairs[h + i + 2]);
            quads[h + 2 * i + 1] = _mm256_unpackhi_epi64(pairs[h + i], pairs[h + i + 2]);
        }
    for (int k = 0; k < 4; k++) {
        draws[k] = _mm256_permute2x128_si256(quads[k], quads[k + 4], 0x20);
        draws[k + 4] = _mm256_permute2x128_si256(quads[k], quads[k + 4], 0x31);
    }
}

#endif

#if defined(__AVX512F__)

// What the wrapping words take from the pond's draws of 64 seeds: per word a compare of the
// table from memory into a mask and a masked subtract, sixteen seeds each. Written out, because
// GCC given the intrinsics copies the draws between registers and loads the table apart.
inline void subtractWraps(__m512i d[4], const std::int32_t* values, const std::uint32_t* limits) {
    __m512i reach;
    __m512i price;
    std::size_t at = 0; // the word's place in the limits and the costs, in bytes
    asm("1:\n\t"
        "vpbroadcastd (%[limits],%[at]), %[reach]\n\t"
        "vpbroadcastd (%[costs],%[at]), %[price]\n\t"
        "vpcmpled (%[values]), %[reach], %%k1\n\t"
        "vpcmpled 64(%[values]), %[reach], %%k2\n\t"
        "vpcmpled 128(%[values]), %[reach], %%k3\n\t"
        "vpcmpled 192(%[values]), %[reach], %%k4\n\t"
        "vpsubd %[price], %[d0], %[d0]%{%%k1%}\n\t"
        "vpsubd %[price], %[d1], %[d1]%{%%k2%}\n\t"
        "vpsubd %[price], %[d2], %[d2]%{%%k3%}\n\t"
        "vpsubd %[price], %[d3], %[d3]%{%%k4%}\n\t"
        "add $1024, %[values]\n\t"
        "add $4, %[at]\n\t"
        "cmp $120, %[at]\n\t"
        "jne 1b"
        : [d0] "+v"(d[0]), [d1] "+v"(d[1]), [d2] "+v"(d[2]), [d3] "+v"(d[3]), [reach] "=&v"(reach),
          [price] "=&v"(price), [values] "+r"(values), [at] "+r"(at)
        : [limits] "r"(limits), [costs] "r"(pondWrapCost), "m"(offset),
          "m"(*reinterpret_cast<const std::uint32_t(*)[WRAPS]>(limits)), "m"(pondWrapCost)
        : "k1", "k2", "k3", "k4", "cc");
}

// The pond's draws of a block, sixteen seeds a register, four side by side: a compare into a
// mask and a masked subtract a word; the seeds whose pond fits are packed by a compress. The
// masked forms with every lane kept stand for the plain ones, which leave GCC 12 warning of
// their undefined start.
template <Query Q> int pondSurvivors(const Block& block, std::uint32_t found[BLOCK + 16]) {
    const __m512i hundredth = _mm512_set1_epi32(0x51eb851f); // x / 100 is x times it >> 37
    const __m512i fifty = _mm512_set1_epi32(50);
    const __m512i lanes = _mm512_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
    int count = 0;
    for (int group = 0; group < BLOCK; group += 64) {
        __m512i d[4];
#pragma GCC unroll 4
        for (int v = 0; v < 4; v++)
            d[v] = _mm512_add_epi32(_mm512_set1_epi32(static_cast<int>(block.base[0])),
                                    _mm512_load_si512(pondTerm + group + 16 * v));
        subtractWraps(d, offset[0] + group, block.limit);
#pragma GCC unroll 4
        for (int v = 0; v < 4; v++) {
            const __m512i even = _mm512_maskz_mul_epu32(0xff, d[v], hundredth);
            const __m512i odd =
                _mm512_maskz_mul_epu32(0xff, _mm512_maskz_srli_epi64(0xff, d[v], 32), hundredth);
            const __m512i quotient =
                _mm512_mask_blend_epi32(0xaaaa, _mm512_maskz_srli_epi64(0xff, even, 37),
                                        _mm512_maskz_srli_epi64(0xff, odd, 5));
            const __m512i pond = _mm512_sub_epi32(_mm512_maskz_srli_epi32(0xffff, d[v], 1),
                                                  _mm512_mullo_epi32(quotient, fifty));
            const __mmask16 fits = Q == Query::easy
                                       ? _mm512_cmpeq_epi32_mask(pond, _mm512_set1_epi32(25))
                                       : _mm512_cmpge_epi32_mask(pond, _mm512_set1_epi32(45));
            _mm512_storeu_si512(
                found + count,
                _mm512_maskz_compress_epi32(
                    fits, _mm512_add_epi32(lanes, _mm512_set1_epi32(group + 16 * v))));
            count += __builtin_popcount(fits);
        }
    }
    return count;
}

// rand % 50 of each lane's draw.
__m512i columns(__m512i d) {
    const __m512i hundredth = _mm512_set1_epi32(0x51eb851f);
    const __m512i even = _mm512_maskz_mul_epu32(0xff, d, hundredth);
    const __m512i odd =
        _mm512_maskz_mul_epu32(0xff, _mm512_maskz_srli_epi64(0xff, d, 32), hundredth);
    const __m512i quotient = _mm512_mask_blend_epi32(
        0xaaaa, _mm512_maskz_srli_epi64(0xff, even, 37), _mm512_maskz_srli_epi64(0xff, odd, 5));
    return _mm512_sub_epi32(_mm512_maskz_srli_epi32(0xffff, d, 1),
                            _mm512_mullo_epi32(quotient, _mm512_set1_epi32(50)));
}

// The columns of sixteen rows' draws, draw k of lane l in c[k].
inline void rowColumns(const Rows& rows, __m512i c[DRAWS]) {
    __m256i low[8];
    __m256i high[8];
    __m256i draws[2][8];
    for (int l = 0; l < 8; l++) {
        low[l] = _mm256_load_si256(reinterpret_cast<const __m256i*>(rows.draw[l]));
        high[l] = _mm256_load_si256(reinterpret_cast<const __m256i*>(rows.draw[l + 8]));
    }
    transpose(low, draws[0]);
    transpose(high, draws[1]);
    for (int k = 0; k < 8; k++)
        c[k] = columns(
            _mm512_maskz_inserti64x4(0xff, _mm512_castsi256_si512(draws[0][k]), draws[1][k], 1));
}

// A block's limits and draws' bases in every lane, for the lanes of its seeds.
struct BlockLanes {
    __m512i base[DRAWS];
};

void blockLanes(const Block& block, BlockLanes& lanes) {
    for (int k = 0; k < DRAWS; k++)
        lanes.base[k] = _mm512_set1_epi32(static_cast<int>(block.base[k]));
}

// The columns of the draws of the sixteen seeds from t, a lane a seed: each word's wraps set a
// bit of its span's index, and each span's costs come by one permute a draw. Written out,
// because GCC given the intrinsics copies the tables onto the stack and spills the draws.
inline void seedColumns(const BlockLanes& lanes, const Block& block, int t, __m512i c[LANE_DRAWS]) {
    static_assert(SPAN == 4 && SPANS == 8 && DRAWS == 8 && LANE_DRAWS == 5,
                  "the written-out step goes 4096 bytes of the offsets, 16 of the limits and 512 "
                  "of the costs a span");
    __m512i d[LANE_DRAWS];
#pragma GCC unroll 8
    for (int k = 0; k < LANE_DRAWS; k++)
        d[k] = _mm512_add_epi32(lanes.base[k], _mm512_load_si512(seedTerm[k] + t));
    const std::int32_t* values = offset[0] + t;
    const std::uint32_t* limits = block.limit;
    const std::uint32_t* costs = spanCost[0][0];
    const std::uint32_t* end = costs + sizeof spanCost / sizeof spanCost[0][0][0];
    const __m512i one = _mm512_set1_epi32(1);
    const __m512i two = _mm512_set1_epi32(2);
    const __m512i four = _mm512_set1_epi32(4);
    const __m512i eight = _mm512_set1_epi32(8);
    __m512i w;
    __m512i index;
    __m512i taken;
    asm("1:\n\t"
        "vmovdqa32 (%[values]), %[w]\n\t"
        "vpcmpnltud (%[limits])%{1to16%}, %[w], %%k1\n\t"
        "vmovdqa32 %[one], %[index]%{%%k1%}%{z%}\n\t"
        "vmovdqa32 1024(%[values]), %[w]\n\t"
        "vpcmpnltud 4(%[limits])%{1to16%}, %[w], %%k1\n\t"
        "vpord %[two], %[index], %[index]%{%%k1%}\n\t"
        "vmovdqa32 2048(%[values]), %[w]\n\t"
        "vpcmpnltud 8(%[limits])%{1to16%}, %[w], %%k1\n\t"
        "vpord %[four], %[index], %[index]%{%%k1%}\n\t"
        "vmovdqa32 3072(%[values]), %[w]\n\t"
        "vpcmpnltud 12(%[limits])%{1to16%}, %[w], %%k1\n\t"
        "vpord %[eight], %[index], %[index]%{%%k1%}\n\t"
        "vpermd (%[costs]), %[index], %[taken]\n\t"
        "vpsubd %[taken], %[d0], %[d0]\n\t"
        "vpermd 64(%[costs]), %[index], %[taken]\n\t"
        "vpsubd %[taken], %[d1], %[d1]\n\t"
        "vpermd 128(%[costs]), %[index], %[taken]\n\t"
        "vpsubd %[taken], %[d2], %[d2]\n\t"
        "vpermd 192(%[costs]), %[index], %[taken]\n\t"
        "vpsubd %[taken], %[d3], %[d3]\n\t"
        "vpermd 256(%[costs]), %[index], %[taken]\n\t"
        "vpsubd %[taken], %[d4], %[d4]\n\t"
        "add $4096, %[values]\n\t"
        "add $16, %[limits]\n\t"
        "add $512, %[costs]\n\t"
        "cmp %[end], %[costs]\n\t"
        "jne 1b"
        : [d0] "+v"(d[0]), [d1] "+v"(d[1]), [d2] "+v"(d[2]), [d3] "+v"(d[3]), [d4] "+v"(d[4]),
          [w] "=&v"(w), [index] "=&v"(index), [taken] "=&v"(taken), [values] "+r"(values),
          [limits] "+r"(limits), [costs] "+r"(costs)
        : [end] "r"(end), [one] "v"(one), [two] "v"(two), [four] "v"(four), [eight] "v"(eight)
        : "k1", "memory", "cc");
#pragma GCC unroll 8
    for (int k = 0; k < LANE_DRAWS; k++)
        c[k] = columns(d[k]);
}

// The trees of sixteen lanes, planted side by side from the columns of their draws: a draw is
// taken again while its column is over the pond's five water cells or already holds a trunk.
// Bit l of planted is set where lane l's three trees came from the draws given; of the result,
// where they fit the query.
template <Query Q, int N> unsigned plantColumns(const __m512i c[N], unsigned& planted) {
    const __m512i pond = c[0];
    const __m512i two = _mm512_set1_epi32(2);
    __m512i trunk[3] = {_mm512_set1_epi32(-64), _mm512_set1_epi32(-64), _mm512_set1_epi32(-64)};
    __mmask16 have[3] = {0, 0, 0};
    for (int k = 1; k < N; k++) {
        const __mmask16 free =
            _mm512_cmpgt_epi32_mask(_mm512_maskz_abs_epi32(0xffff, _mm512_sub_epi32(c[k], pond)),
                                    two) &
            _mm512_cmpneq_epi32_mask(c[k], trunk[0]) & _mm512_cmpneq_epi32_mask(c[k], trunk[1]) &
            static_cast<__mmask16>(~have[2]);
        const __mmask16 first = free & static_cast<__mmask16>(~have[0]);
        const __mmask16 second = free & have[0] & static_cast<__mmask16>(~have[1]);
        const __mmask16 third = free & have[1];
        trunk[0] = _mm512_mask_mov_epi32(trunk[0], first, c[k]);
        trunk[1] = _mm512_mask_mov_epi32(trunk[1], second, c[k]);
        trunk[2] = _mm512_mask_mov_epi32(trunk[2], third, c[k]);
        have[0] |= first;
        have[1] |= second;
        have[2] |= third;
    }
    planted = have[2];
    if (Q == Query::hard) {
        const __m512i four = _mm512_set1_epi32(4);
        const __m512i low41 = _mm512_set1_epi32(41);
        __mmask16 in[3];
        for (int i = 0; i < 3; i++)
            in[i] = _mm512_cmple_epu32_mask(_mm512_sub_epi32(trunk[i], low41), four);
        return (in[0] & in[1]) | (in[0] & in[2]) | (in[1] & in[2]);
    }
    const __m512i at = _mm512_set1_epi32(22);
    return _mm512_cmpeq_epi32_mask(trunk[0], at) | _mm512_cmpeq_epi32_mask(trunk[1], at) |
           _mm512_cmpeq_epi32_mask(trunk[2], at);
}

#elif defined(__AVX2__)

// What the wrapping words take from the pond's draws of 64 seeds: per word, where the limit is
// not above the table value, the cost, eight seeds a compare. Written out, because GCC given the
// intrinsics copies the draws between registers and spills them across the loop.
inline void subtractWraps(__m256i d[8], const std::int32_t* values, const std::uint32_t* limits) {
    __m256i reach;
    __m256i price;
    __m256i a;
    __m256i b;
    std::size_t at = 0; // the word's place in the limits and the costs, in bytes
    asm("1:\n\t"
        "vpbroadcastd (%[limits],%[at]), %[reach]\n\t"
        "vpbroadcastd (%[costs],%[at]), %[price]\n\t"
        "vpcmpgtd (%[values]), %[reach], %[a]\n\t"
        "vpcmpgtd 32(%[values]), %[reach], %[b]\n\t"
        "vpandn %[price], %[a], %[a]\n\t"
        "vpandn %[price], %[b], %[b]\n\t"
        "vpsubd %[a], %[d0], %[d0]\n\t"
        "vpsubd %[b], %[d1], %[d1]\n\t"
        "vpcmpgtd 64(%[values]), %[reach], %[a]\n\t"
        "vpcmpgtd 96(%[values]), %[reach], %[b]\n\t"
        "vpandn %[price], %[a], %[a]\n\t"
        "vpandn %[price], %[b], %[b]\n\t"
        "vpsubd %[a], %[d2], %[d2]\n\t"
        "vpsubd %[b], %[d3], %[d3]\n\t"
        "vpcmpgtd 128(%[values]), %[reach], %[a]\n\t"
        "vpcmpgtd 160(%[values]), %[reach], %[b]\n\t"
        "vpandn %[price], %[a], %[a]\n\t"
        "vpandn %[price], %[b], %[b]\n\t"
        "vpsubd %[a], %[d4], %[d4]\n\t"
        "vpsubd %[b], %[d5], %[d5]\n\t"
        "vpcmpgtd 192(%[values]), %[reach], %[a]\n\t"
        "vpcmpgtd 224(%[values]), %[reach], %[b]\n\t"
        "vpandn %[price], %[a], %[a]\n\t"
        "vpandn %[price], %[b], %[b]\n\t"
        "vpsubd %[a], %[d6], %[d6]\n\t"
        "vpsubd %[b], %[d7], %[d7]\n\t"
        "add $1024, %[values]\n\t"
        "add $4, %[at]\n\t"
        "cmp $120, %[at]\n\t"
        "jne 1b"
        : [d0] "+x"(d[0]), [d1] "+x"(d[1]), [d2] "+x"(d[2]), [d3] "+x"(d[3]), [d4] "+x"(d[4]),
          [d5] "+x"(d[5]), [d6] "+x"(d[6]), [d7] "+x"(d[7]), [reach] "=&x"(reach),
          [price] "=&x"(price), [a] "=&x"(a), [b] "=&x"(b), [values] "+r"(values), [at] "+r"(at)
        : [limits] "r"(limits), [costs] "r"(pondWrapCost), "m"(offset),
          "m"(*reinterpret_cast<const std::uint32_t(*)[WRAPS]>(limits)), "m"(pondWrapCost)
        : "cc");
}

// The pond's draws of a block, eight seeds a register, eight side by side so that the compare of
// a word is loaded once and the costs stay in registers: a compare, a mask and a subtract a
// word; the seeds whose pond fits are taken from a movemask.
template <Query Q> int pondSurvivors(const Block& block, std::uint32_t found[BLOCK + 16]) {
    const __m256i hundredth = _mm256_set1_epi32(0x51eb851f);
    const __m256i fifty = _mm256_set1_epi32(50);
    int count = 0;
    for (int group = 0; group < BLOCK; group += 64) {
        __m256i d[8];
#pragma GCC unroll 8
        for (int v = 0; v < 8; v++)
            d[v] = _mm256_add_epi32(
                _mm256_set1_epi32(static_cast<int>(block.base[0])),
                _mm256_load_si256(reinterpret_cast<const __m256i*>(pondTerm + group + 8 * v)));
        subtractWraps(d, offset[0] + group, block.limit);
#pragma GCC unroll 8
        for (int v = 0; v < 8; v++) {
            const __m256i even = _mm256_mul_epu32(d[v], hundredth);
            const __m256i odd = _mm256_mul_epu32(_mm256_srli_epi64(d[v], 32), hundredth);
            const __m256i quotient =
                _mm256_blend_epi32(_mm256_srli_epi64(even, 37), _mm256_srli_epi64(odd, 5), 0xaa);
            const __m256i pond =
                _mm256_sub_epi32(_mm256_srli_epi32(d[v], 1), _mm256_mullo_epi32(quotient, fifty));
            const __m256i fits = Q == Query::easy ? _mm256_cmpeq_epi32(pond, _mm256_set1_epi32(25))
                                                  : _mm256_cmpgt_epi32(pond, _mm256_set1_epi32(44));
            auto bits = static_cast<unsigned>(_mm256_movemask_ps(_mm256_castsi256_ps(fits)));
            while (bits != 0) {
                found[count++] = static_cast<std::uint32_t>(group + 8 * v + __builtin_ctz(bits));
                bits &= bits - 1;
            }
        }
    }
    return count;
}

__m256i columns(__m256i d) {
    const __m256i hundredth = _mm256_set1_epi32(0x51eb851f);
    const __m256i even = _mm256_mul_epu32(d, hundredth);
    const __m256i odd = _mm256_mul_epu32(_mm256_srli_epi64(d, 32), hundredth);
    const __m256i quotient =
        _mm256_blend_epi32(_mm256_srli_epi64(even, 37), _mm256_srli_epi64(odd, 5), 0xaa);
    return _mm256_sub_epi32(_mm256_srli_epi32(d, 1),
                            _mm256_mullo_epi32(quotient, _mm256_set1_epi32(50)));
}

inline void rowColumns(const Rows& rows, __m256i c[DRAWS]) {
    __m256i loaded[8];
    __m256i draws[8];
    for (int l = 0; l < 8; l++)
        loaded[l] = _mm256_load_si256(reinterpret_cast<const __m256i*>(rows.draw[l]));
    transpose(loaded, draws);
    for (int k = 0; k < 8; k++)
        c[k] = columns(draws[k]);
}

// A block's limits less one and draws' bases in every lane, for the lanes of its seeds.
struct BlockLanes {
    __m256i below[WRAPS];
    __m256i base[DRAWS];
};

void blockLanes(const Block& block, BlockLanes& lanes) {
    for (int j = 0; j < WRAPS; j++)
        lanes.below[j] = _mm256_set1_epi32(static_cast<int>(block.limit[j] - 1));
    for (int k = 0; k < DRAWS; k++)
        lanes.base[k] = _mm256_set1_epi32(static_cast<int>(block.base[k]));
}

// The columns of the draws of the eight seeds from t, a lane a seed: the compares of a span's
// three words summed, as -1 each, into less its index mod 8 (Horner's way, four adds), and each
// span's costs taken by one permute a draw. Written out, because GCC given the intrinsics hoists
// the tables onto the stack and spills the draws.
inline void seedColumns(const BlockLanes& lanes, const Block&, int t, __m256i c[LANE_DRAWS]) {
    static_assert(SPAN == 3 && SPANS * SPAN == WRAPS && DRAWS == 8 && LANE_DRAWS == 5,
                  "the written-out step goes 3072 bytes of the offsets, 96 of the limits and 256 "
                  "of the costs a span");
    __m256i d[LANE_DRAWS];
#pragma GCC unroll 8
    for (int k = 0; k < LANE_DRAWS; k++)
        d[k] = _mm256_add_epi32(
            lanes.base[k], _mm256_load_si256(reinterpret_cast<const __m256i*>(seedTerm[k] + t)));
    const std::int32_t* values = offset[0] + t;
    const __m256i* below = lanes.below;
    const std::uint32_t* costs = spanCost[0][0];
    const std::uint32_t* end = costs + sizeof spanCost / sizeof spanCost[0][0][0];
    __m256i w0;
    __m256i w1;
    __m256i index;
    __m256i taken;
    asm("1:\n\t"
        "vmovdqa (%[values]), %[w0]\n\t"
        "vmovdqa 1024(%[values]), %[w1]\n\t"
        "vmovdqa 2048(%[values]), %[index]\n\t"
        "vpcmpgtd (%[below]), %[w0], %[w0]\n\t"
        "vpcmpgtd 32(%[below]), %[w1], %[w1]\n\t"
        "vpcmpgtd 64(%[below]), %[index], %[index]\n\t"
        "vpaddd %[index], %[index], %[index]\n\t"
        "vpaddd %[w1], %[index], %[index]\n\t"
        "vpaddd %[index], %[index], %[index]\n\t"
        "vpaddd %[w0], %[index], %[index]\n\t"
        "vpermd (%[costs]), %[index], %[taken]\n\t"
        "vpsubd %[taken], %[d0], %[d0]\n\t"
        "vpermd 32(%[costs]), %[index], %[taken]\n\t"
        "vpsubd %[taken], %[d1], %[d1]\n\t"
        "vpermd 64(%[costs]), %[index], %[taken]\n\t"
        "vpsubd %[taken], %[d2], %[d2]\n\t"
        "vpermd 96(%[costs]), %[index], %[taken]\n\t"
        "vpsubd %[taken], %[d3], %[d3]\n\t"
        "vpermd 128(%[costs]), %[index], %[taken]\n\t"
        "vpsubd %[taken], %[d4], %[d4]\n\t"
        "add $3072, %[values]\n\t"
        "add $96, %[below]\n\t"
        "add $256, %[costs]\n\t"
        "cmp %[end], %[costs]\n\t"
        "jne 1b"
        : [d0] "+x"(d[0]), [d1] "+x"(d[1]), [d2] "+x"(d[2]), [d3] "+x"(d[3]), [d4] "+x"(d[4]),
          [w0] "=&x"(w0), [w1] "=&x"(w1), [index] "=&x"(index), [taken] "=&x"(taken),
          [values] "+r"(values), [below] "+r"(below), [costs] "+r"(costs)
        : [end] "r"(end)
        : "memory", "cc");
#pragma GCC unroll 8
    for (int k = 0; k < LANE_DRAWS; k++)
        c[k] = columns(d[k]);
}

// The trees of eight lanes, planted side by side, as the AVX-512 form does with masks: here the
// masks are lanes of all ones.
template <Query Q, int N> unsigned plantColumns(const __m256i c[N], unsigned& planted) {
    const __m256i pond = c[0];
    const __m256i three = _mm256_set1_epi32(3);
    __m256i trunk[3] = {_mm256_set1_epi32(-64), _mm256_set1_epi32(-64), _mm256_set1_epi32(-64)};
    __m256i have[3] = {_mm256_setzero_si256(), _mm256_setzero_si256(), _mm256_setzero_si256()};
    for (int k = 1; k < N; k++) {
        // Taken where a trunk stands, over the pond's water (|apart| < 3), or once three grow.
        const __m256i blocked = _mm256_or_si256(
            _mm256_or_si256(_mm256_cmpeq_epi32(c[k], trunk[0]), _mm256_cmpeq_epi32(c[k], trunk[1])),
            _mm256_or_si256(have[2], _mm256_cmpgt_epi32(
                                         three, _mm256_abs_epi32(_mm256_sub_epi32(c[k], pond)))));
        const __m256i first =
            _mm256_andnot_si256(_mm256_or_si256(blocked, have[0]), _mm256_set1_epi32(-1));
        const __m256i second = _mm256_andnot_si256(_mm256_or_si256(blocked, have[1]), have[0]);
        const __m256i third = _mm256_andnot_si256(blocked, have[1]);
        trunk[0] = _mm256_blendv_epi8(trunk[0], c[k], first);
        trunk[1] = _mm256_blendv_epi8(trunk[1], c[k], second);
        trunk[2] = _mm256_blendv_epi8(trunk[2], c[k], third);
        have[0] = _mm256_or_si256(have[0], first);
        have[1] = _mm256_or_si256(have[1], second);
        have[2] = _mm256_or_si256(have[2], third);
    }
    planted = static_cast<unsigned>(_mm256_movemask_ps(_mm256_castsi256_ps(have[2])));
    __m256i fit;
    if (Q == Query::hard) {
        const __m256i low41 = _mm256_set1_epi32(41);
        const __m256i five = _mm256_set1_epi32(5);
        __m256i in[3];
        for (int i = 0; i < 3; i++) {
            const __m256i above = _mm256_sub_epi32(trunk[i], low41);
            in[i] = _mm256_andnot_si256(_mm256_cmpgt_epi32(_mm256_setzero_si256(), above),
                                        _mm256_cmpgt_epi32(five, above));
        }
        fit = _mm256_or_si256(_mm256_and_si256(in[0], in[1]),
                              _mm256_and_si256(in[2], _mm256_or_si256(in[0], in[1])));
    } else {
        const __m256i at = _mm256_set1_epi32(22);
        fit = _mm256_or_si256(
            _mm256_or_si256(_mm256_cmpeq_epi32(trunk[0], at), _mm256_cmpeq_epi32(trunk[1], at)),
            _mm256_cmpeq_epi32(trunk[2], at));
    }
    return static_cast<unsigned>(_mm256_movemask_ps(_mm256_castsi256_ps(fit)));
}

#endif

#if defined(__AVX2__)

// The matches among the rows gathered, and the rows emptied: lanes past the count are not read.
template <Query Q> std::uint64_t flush(Rows& rows) {
    unsigned planted = 0;
    const unsigned all = rows.count == LANES ? (1u << LANES) - 1 : (1u << rows.count) - 1;
    Lanes c[DRAWS];
    rowColumns(rows, c);
    std::uint64_t count = static_cast<unsigned>(
        __builtin_popcount(plantColumns<Q, DRAWS>(c, planted) & planted & all));
    for (unsigned rest = all & ~planted; rest != 0; rest &= rest - 1)
        count += plainMatches<Q>(rows.seed[__builtin_ctz(rest)]);
    rows.count = 0;
    return count;
}

// The matches of a block where every seed is planted, its seeds in lanes as they come.
template <Query Q> std::uint64_t seedLanes(const Block& block, Rows& rows) {
    BlockLanes lanes;
    blockLanes(block, lanes);
    std::uint64_t count = 0;
    for (int t = 0; t < BLOCK; t += LANES) {
        Lanes c[LANE_DRAWS];
        seedColumns(lanes, block, t, c);
        unsigned planted = 0;
        unsigned all = (1u << LANES) - 1;
        if (block.first + static_cast<std::uint32_t>(t) == 0) {
            all &= ~1u;
            count += plainMatches<Q>(0);
        }
        count += static_cast<unsigned>(
            __builtin_popcount(plantColumns<Q, LANE_DRAWS>(c, planted) & planted & all));
        for (unsigned rest = all & ~planted; rest != 0; rest &= rest - 1) {
            const int at = t + __builtin_ctz(rest);
            _mm256_store_si256(reinterpret_cast<__m256i*>(rows.draw[rows.count]),
                               rowAt(block.base, drawTerm[at], wrapsOf(block, at)));
            rows.seed[rows.count] = block.first + static_cast<std::uint32_t>(at);
            if (++rows.count == LANES)
                count += flush<Q>(rows);
        }
    }
    return count;
}

template <Query Q> std::uint64_t countBlocks(std::uint64_t first, std::uint64_t last) {
    std::uint64_t count = 0;
    Rows rows;
    alignas(64) std::uint32_t found[BLOCK + 16];
    Block block;
    for (std::uint64_t b = first; b < last; b++) {
        const auto s0 = static_cast<std::uint32_t>(b * BLOCK);
        // From 2147483647 to -2147483648 the seed stops counting up as a number.
        if (b == first || s0 == 0x80000000u)
            startBlock(s0, block);
        else
            nextBlock(block);
        if (Q == Query::tree) {
            count += seedLanes<Q>(block, rows);
            continue;
        }
        const int survivors = pondSurvivors<Q>(block, found);
        for (int s = 0; s < survivors; s++) {
            const std::uint32_t t = found[s];
            if (s0 + t == 0) {
                count += plainMatches<Q>(0);
                continue;
            }
            _mm256_store_si256(reinterpret_cast<__m256i*>(rows.draw[rows.count]),
                               rowAt(block.base, drawTerm[t], wrapsOf(block, static_cast<int>(t))));
            rows.seed[rows.count] = s0 + t;
            if (++rows.count == LANES)
                count += flush<Q>(rows);
        }
    }
    if (rows.count > 0)
        count += flush<Q>(rows);
    return count;
}

#else

// Without vector instructions: every seed the plain way, for the CPUs that have none.
template <Query Q> std::uint64_t countBlocks(std::uint64_t first, std::uint64_t last) {
    std::uint64_t count = 0;
    for (std::uint64_t seed = first * BLOCK; seed < last * BLOCK; seed++)
        count += plainMatches<Q>(static_cast<std::uint32_t>(seed));
    return count;
}

#endif

template <Query Q>
std::uint64_t countAll(std::uint64_t firstBlock, std::uint64_t blocks, unsigned jobs) {
    std::vector<std::uint64_t> counts(jobs);
    std::vector<std::thread> threads;
    for (unsigned i = 0; i < jobs; i++)
        threads.emplace_back([&counts, i, jobs, firstBlock, blocks] {
            counts[i] = countBlocks<Q>(firstBlock + blocks * i / jobs,
                                       firstBlock + blocks * (i + 1) / jobs);
        });
    std::uint64_t total = 0;
    for (unsigned i = 0; i < jobs; i++) {
        threads[i].join();
        total += counts[i];
    }
    return total;
}

} // namespace

int main(int argc, char** argv) {
    const char* queries[] = {"easy", "hard", "tree"};
    int query = -1;
    for (int q = 0; argc >= 3 && q < 3; q++)
        if (std::strcmp(argv[1], queries[q]) == 0)
            query = q;
    const unsigned jobs = argc >= 3 ? static_cast<unsigned>(std::strtoul(argv[2], nullptr, 10)) : 0;
    std::uint64_t first = 0;
    std::uint64_t count = std::uint64_t{1} << 32;
    if (argc == 5) {
        first = std::strtoull(argv[3], nullptr, 10);
        count = std::strtoull(argv[4], nullptr, 10);
    }
    if ((argc != 3 && argc != 5) || query < 0 || jobs == 0 || first % BLOCK != 0 ||
        count % BLOCK != 0 || first >= std::uint64_t{1} << 32 ||
        count > (std::uint64_t{1} << 32) - first) {
        (void)std::fprintf(stderr, "usage: floor_find easy|hard|tree JOBS [FIRST COUNT]\n");
        return 2;
    }
    prepare();
    std::uint64_t total = 0;
    if (query == 0)
        total = countAll<Query::easy>(first / BLOCK, count / BLOCK, jobs);
    else if (query == 1)
        total = countAll<Query::hard>(first / BLOCK, count / BLOCK, jobs);
    else
        total = countAll<Query::tree>(first / BLOCK, count / BLOCK, jobs);
    (void)std::printf("%llu\n", static_cast<unsigned long long>(total));
    return 0;
}
