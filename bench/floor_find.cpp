// The limit method for tessaloam find --count: a straightforward program of the same method, as
// one would write it to see what a CPU can do, built for the CPU it runs on. Seeds go by blocks
// of 256 from a multiple of 256; word j (1 to 30) of seed s0 + t is w_j + 16807^j * t mod
// 2^31 - 1, less 2^31 - 1 when that reaches it, so the pond's draw is the block's base plus a
// table term less what each wrapping word takes; the seeds whose pond fits get their words and
// as many draws as their trees need. The pond's draws are written for the vector instructions of
// the CPU, AVX-512 or AVX2, with the same care. Prints the number of matching seeds among all 2^32.
//   floor_find easy|hard JOBS     easy: --pond=25 --tree=22
//                                 hard: --pond=45-49 --tree=41-45 --tree=41-45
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
constexpr int DRAWS = 64;

std::uint32_t coefficient[DRAWS][31];       // draw k = sum of coefficient[k][j] * word j, then >> 1
std::uint32_t power[31];                    // 16807^j mod M
alignas(64) std::int32_t offset[30][BLOCK]; // 16807^j * t mod M, word j at j - 1
alignas(64) std::uint32_t pondTerm[BLOCK];
std::uint32_t wrapCost[30];
bool hard = false;

void prepare() {
    std::vector<std::vector<std::uint32_t>> words(31 + 3 + 310 + DRAWS,
                                                  std::vector<std::uint32_t>(31));
    for (int j = 0; j < 31; j++)
        words[j][j] = 1;
    for (std::size_t i = 31; i < words.size(); i++)
        for (int j = 0; j < 31; j++)
            words[i][j] = i < 34 ? words[i - 31][j] : words[i - 31][j] + words[i - 3][j];
    for (int k = 0; k < DRAWS; k++)
        std::memcpy(coefficient[k], words[344 + k].data(), sizeof coefficient[k]);
    power[0] = 1;
    for (int j = 1; j < 31; j++)
        power[j] = static_cast<std::uint32_t>(std::uint64_t{power[j - 1]} * 16807 % M);
    for (int t = 0; t < BLOCK; t++) {
        pondTerm[t] = coefficient[0][0] * static_cast<std::uint32_t>(t);
        for (int j = 1; j < 31; j++) {
            offset[j - 1][t] = static_cast<std::int32_t>(std::uint64_t{power[j]} * t % M);
            pondTerm[t] += coefficient[0][j] * static_cast<std::uint32_t>(offset[j - 1][t]);
        }
    }
    for (int j = 1; j < 31; j++)
        wrapCost[j - 1] = coefficient[0][j] * M;
}

bool pondFits(int pond) {
    return hard ? pond >= 45 : pond == 25;
}

bool treesFit(const int trunks[3]) {
    if (!hard)
        return trunks[0] == 22 || trunks[1] == 22 || trunks[2] == 22;
    int in = 0;
    for (int i = 0; i < 3; i++)
        in += trunks[i] >= 41 && trunks[i] <= 45;
    return in >= 2;
}

// The trees of a seed whose words are known.
bool matches(const std::uint32_t words[31], int pond) {
    int trunks[3];
    int k = 1;
    for (int tree = 0; tree < 3; tree++) {
        for (;;) {
            std::uint32_t sum = 0;
            for (int j = 0; j < 31; j++)
                sum += coefficient[k][j] * words[j];
            k++;
            const int c = static_cast<int>((sum >> 1) % 50);
            bool taken = std::abs(c - pond) <= 2;
            for (int other = 0; other < tree; other++)
                taken = taken || trunks[other] == c;
            if (!taken) {
                trunks[tree] = c;
                break;
            }
        }
    }
    return treesFit(trunks);
}

// The same, the C library's way, for seed 0, which srand takes for 1.
bool plainMatches(unsigned seed) {
    std::srand(seed);
    const int pond = std::rand() % 50;
    if (!pondFits(pond))
        return false;
    int trunks[3];
    for (int tree = 0; tree < 3; tree++) {
        bool taken;
        do {
            trunks[tree] = std::rand() % 50;
            taken = std::abs(trunks[tree] - pond) <= 2;
            for (int other = 0; other < tree; other++)
                taken = taken || trunks[other] == trunks[tree];
        } while (taken);
    }
    return treesFit(trunks);
}

// The pond's draws of a block: the base and each seed's term, less each wrapping word's cost where
// its table value reaches the limit. Every value is below 2^31, so the compares may be signed;
// each ISA gets the instructions it is best at, a vector of seeds a register, eight registers
// side by side so that the compare of a word is loaded once and the costs stay in registers.
#if defined(__AVX512F__)
void pondDraws(std::uint32_t base, const std::uint32_t limit[30], std::uint32_t draw[BLOCK]) {
    for (int group = 0; group < BLOCK; group += 128) {
        __m512i d[8];
        for (int v = 0; v < 8; v++)
            d[v] = _mm512_add_epi32(_mm512_set1_epi32(static_cast<int>(base)),
                                    _mm512_load_si512(pondTerm + group + 16 * v));
        for (int j = 0; j < 30; j++) {
            const __m512i reach = _mm512_set1_epi32(static_cast<int>(limit[j]));
            const __m512i cost = _mm512_set1_epi32(static_cast<int>(wrapCost[j]));
            for (int v = 0; v < 8; v++) {
                const __mmask16 wraps =
                    _mm512_cmpge_epi32_mask(_mm512_load_si512(offset[j] + group + 16 * v), reach);
                d[v] = _mm512_mask_sub_epi32(d[v], wraps, d[v], cost);
            }
        }
        for (int v = 0; v < 8; v++)
            _mm512_store_si512(draw + group + 16 * v, d[v]);
    }
}
#elif defined(__AVX2__)
void pondDraws(std::uint32_t base, const std::uint32_t limit[30], std::uint32_t draw[BLOCK]) {
    for (int group = 0; group < BLOCK; group += 64) {
        __m256i d[8];
        for (int v = 0; v < 8; v++)
            d[v] = _mm256_add_epi32(
                _mm256_set1_epi32(static_cast<int>(base)),
                _mm256_load_si256(reinterpret_cast<const __m256i*>(pondTerm + group + 8 * v)));
        for (int j = 0; j < 30; j++) {
            // limit > value: the word stays, so the cost is kept where it does not.
            const __m256i reach = _mm256_set1_epi32(static_cast<int>(limit[j]));
            const __m256i cost = _mm256_set1_epi32(static_cast<int>(wrapCost[j]));
            for (int v = 0; v < 8; v++) {
                const __m256i stays = _mm256_cmpgt_epi32(
                    reach,
                    _mm256_load_si256(reinterpret_cast<const __m256i*>(offset[j] + group + 8 * v)));
                d[v] = _mm256_sub_epi32(d[v], _mm256_andnot_si256(stays, cost));
            }
        }
        for (int v = 0; v < 8; v++)
            _mm256_store_si256(reinterpret_cast<__m256i*>(draw + group + 8 * v), d[v]);
    }
}
#else
void pondDraws(std::uint32_t base, const std::uint32_t limit[30], std::uint32_t draw[BLOCK]) {
    for (int t = 0; t < BLOCK; t++)
        draw[t] = base + pondTerm[t];
    for (int j = 0; j < 30; j++) {
        const auto below = static_cast<std::int32_t>(limit[j]) - 1;
        for (int t = 0; t < BLOCK; t++)
            draw[t] -= wrapCost[j] & (0u - static_cast<std::uint32_t>(offset[j][t] > below));
    }
}
#endif

std::uint64_t countBlocks(std::uint64_t first, std::uint64_t last) {
    std::uint64_t count = 0;
    for (std::uint64_t block = first; block < last; block++) {
        const auto s0 = static_cast<std::uint32_t>(block * BLOCK);
        const std::int64_t signedSeed = static_cast<std::int32_t>(s0);
        const auto residue = static_cast<std::uint64_t>((signedSeed % M + M) % M);
        std::uint32_t word[30];
        std::uint32_t limit[30];
        std::uint32_t base = coefficient[0][0] * s0;
        for (int j = 1; j < 31; j++) {
            word[j - 1] = static_cast<std::uint32_t>(power[j] * residue % M);
            limit[j - 1] = M - word[j - 1];
            base += coefficient[0][j] * word[j - 1];
        }
        alignas(64) std::uint32_t draw[BLOCK];
        pondDraws(base, limit, draw);
        for (int t = 0; t < BLOCK; t++) {
            const int pond = static_cast<int>((draw[t] >> 1) % 50);
            if (!pondFits(pond))
                continue;
            if (s0 + static_cast<std::uint32_t>(t) == 0)
                continue;
            std::uint32_t words[31];
            words[0] = s0 + static_cast<std::uint32_t>(t);
            for (int j = 1; j < 31; j++) {
                const std::uint32_t w = word[j - 1] + static_cast<std::uint32_t>(offset[j - 1][t]);
                words[j] = w >= M ? w - M : w;
            }
            count += matches(words, pond);
        }
    }
    return count;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3 || (std::strcmp(argv[1], "easy") != 0 && std::strcmp(argv[1], "hard") != 0)) {
        (void)std::fprintf(stderr, "usage: floor_find easy|hard JOBS\n");
        return 2;
    }
    hard = std::strcmp(argv[1], "hard") == 0;
    const unsigned jobs = static_cast<unsigned>(std::strtoul(argv[2], nullptr, 10));
    prepare();
    constexpr std::uint64_t blocks = (std::uint64_t{1} << 32) / BLOCK;
    std::vector<std::uint64_t> counts(jobs);
    std::vector<std::thread> threads;
    for (unsigned i = 0; i < jobs; i++)
        threads.emplace_back([&counts, i, jobs] {
            counts[i] = countBlocks(blocks * i / jobs, blocks * (i + 1) / jobs);
        });
    std::uint64_t total = plainMatches(0);
    for (unsigned i = 0; i < jobs; i++) {
        threads[i].join();
        total += counts[i];
    }
    (void)std::printf("%llu\n", static_cast<unsigned long long>(total));
    return 0;
}
