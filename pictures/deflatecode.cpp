/*
 * Turns the tokens of a parse into symbol counts, bit prices and finally a block's Huffman codes
 * with their header and size. Frequencies gathers the counts, with lengthSymbol and distanceSymbol
 * mapping each match to its symbols. From counts, fittedCosts derives prices, parseBits the size
 * of the symbols alone, and fitCode the complete description of a block; firstCosts supplies
 * prices when there are no counts yet. All three of those fits go through codeLengths, so they
 * share its length limiting. canonicalCodes then turns code lengths into the bit patterns to send.
 */
#include "deflatecode.h"

#include <algorithm>
#include <functional>
#include <queue>

namespace deflate {

// Row i belongs to symbol 257 + i. Length 258 has a last row of its own without extra bits,
// although the row before it, 227 with 5 extra bits, could span it too.
const std::uint16_t LENGTH_BASE[29] = {3,  4,  5,  6,   7,   8,   9,   10,  11, 13,
                                       15, 17, 19, 23,  27,  31,  35,  43,  51, 59,
                                       67, 83, 99, 115, 131, 163, 195, 227, 258};
const std::uint8_t LENGTH_EXTRA[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                       2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
const std::uint16_t DISTANCE_BASE[30] = {
    1,   2,   3,   4,   5,   7,    9,    13,   17,   25,   33,   49,   65,    97,    129,
    193, 257, 385, 513, 769, 1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
const std::uint8_t DISTANCE_EXTRA[30] = {0, 0, 0, 0, 1, 1, 2, 2,  3,  3,  4,  4,  5,  5,  6,
                                         6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};
const std::uint8_t LENGTH_ORDER[19] = {16, 17, 18, 0, 8,  7, 9,  6, 10, 5,
                                       11, 4,  12, 3, 13, 2, 14, 1, 15};

// Walks down from the last row to the first base that is not above the length: 258 gives 28, 257
// gives 27. The length must be at least 3, since no base is smaller and nothing else stops the
// walk.
int lengthSymbol(int length) {
    int s = 28;
    while (LENGTH_BASE[s] > length)
        s--;
    return s;
}

int distanceSymbol(long distance) {
    if (distance <= 4)
        return static_cast<int>(distance - 1);
    // Beyond 4, the highest set bit of distance - 1 picks a pair of symbols and the bit below it
    // picks one of the two. Distance 7 gives d = 6, bits = 2 and a next bit of 1, so symbol 5,
    // whose base is 7. The 63 relies on unsigned long having 64 bits.
    const unsigned long d = static_cast<unsigned long>(distance - 1);
    const int bits = 63 - __builtin_clzl(d);
    return 2 * bits + static_cast<int>((d >> (bits - 1)) & 1);
}

void Frequencies::count(const std::vector<Piece>& pieces) {
    for (const Piece& piece : pieces)
        for (const Token& token : piece.tokens) {
            // Tokens of a repeated piece are visited once and weighted, so the work does not grow
            // with the number of repeats.
            const std::uint64_t times = static_cast<std::uint64_t>(piece.times);
            if (token.length == 0) {
                litlen[token.distance] += times;
            } else {
                litlen[257 + static_cast<std::size_t>(lengthSymbol(token.length))] += times;
                distance[static_cast<std::size_t>(distanceSymbol(token.distance))] += times;
            }
        }
}

void Frequencies::add(const Frequencies& other) {
    for (std::size_t i = 0; i < litlen.size(); i++)
        litlen[i] += other.litlen[i];
    for (std::size_t i = 0; i < distance.size(); i++)
        distance[i] += other.distance[i];
}

Frequencies blockFrequencies() {
    Frequencies frequencies;
    // A block says its end symbol exactly once; counting it here gives it a code even in a block
    // with no tokens.
    frequencies.litlen[256] = 1;
    return frequencies;
}

int distanceCost(const Costs& costs, long distance) {
    const int s = distanceSymbol(distance);
    return costs.distance[s] + DISTANCE_EXTRA[s];
}

namespace {

// Expects costs.litlen to be filled already. Entries for lengths 0 to 2, which no match has, are
// left as the caller set them.
void fillLengthCosts(Costs& costs) {
    for (int i = 0; i < 256; i++)
        costs.literal[i] = costs.litlen[i];
    for (int length = 3; length <= MAX_MATCH; length++) {
        const int s = lengthSymbol(length);
        costs.length[length] = costs.litlen[257 + s] + LENGTH_EXTRA[s];
    }
}

// Code lengths for the frequencies, none longer than limit: Huffman's, with the frequencies
// flattened until the longest fits.
std::vector<std::uint8_t> codeLengths(std::vector<std::uint64_t> frequencies, int limit) {
    const std::size_t count = frequencies.size();
    std::vector<std::uint8_t> lengths(count, 0);
    for (;;) {
        std::vector<int> used;
        for (std::size_t i = 0; i < count; i++)
            if (frequencies[i] != 0)
                used.push_back(static_cast<int>(i));
        if (used.empty())
            return lengths;
        // A lone symbol would be the root of its own tree at depth 0, and length 0 means unused,
        // so it gets one bit.
        if (used.size() == 1) {
            lengths[static_cast<std::size_t>(used[0])] = 1;
            return lengths;
        }
        // Nodes: the symbols, then the merged ones; parent links give the depths.
        std::vector<int> parent(used.size() * 2, -1);
        using Entry = std::pair<std::uint64_t, int>;
        // Smallest count first, and on equal counts the lower node number, which makes the result
        // the same on each run and takes symbols before merged nodes.
        std::priority_queue<Entry, std::vector<Entry>, std::greater<Entry>> queue;
        for (std::size_t i = 0; i < used.size(); i++)
            queue.push({frequencies[static_cast<std::size_t>(used[i])], static_cast<int>(i)});
        int next = static_cast<int>(used.size());
        while (queue.size() > 1) {
            const Entry a = queue.top();
            queue.pop();
            const Entry b = queue.top();
            queue.pop();
            // Counts 1, 1, 2 merge the two ones into node 3, then the 2 with node 3, giving
            // lengths 2, 2, 1. The last node made keeps parent -1, where the depth walk below
            // stops.
            parent[static_cast<std::size_t>(a.second)] = next;
            parent[static_cast<std::size_t>(b.second)] = next;
            queue.push({a.first + b.first, next++});
        }
        int longest = 0;
        for (std::size_t i = 0; i < used.size(); i++) {
            int depth = 0;
            for (int node = static_cast<int>(i); parent[static_cast<std::size_t>(node)] >= 0;
                 node = parent[static_cast<std::size_t>(node)])
                depth++;
            lengths[static_cast<std::size_t>(used[i])] = static_cast<std::uint8_t>(depth);
            longest = std::max(longest, depth);
        }
        if (longest <= limit)
            return lengths;
        // Halving draws the counts together and so makes the tree shallower, while the + 1 keeps a
        // used symbol from dropping to zero and losing its code: 100 and 1 become 51 and 1. The
        // next round builds the tree anew.
        for (std::uint64_t& f : frequencies)
            if (f != 0)
                f = f / 2 + 1;
    }
}

// The two codes of the symbols; one of no distances gets a distance all the same, as deflate
// requires.
void fitSymbolCodes(const Frequencies& frequencies, Code& code) {
    code.litlen = codeLengths(frequencies.litlen, 15);
    code.distance = codeLengths(frequencies.distance, 15);
    if (std::all_of(code.distance.begin(), code.distance.end(),
                    [](std::uint8_t l) { return l == 0; }))
        code.distance[0] = 1;
}

// Only counted symbols add bits, so the distance length that fitSymbolCodes adds for a block
// without distances costs nothing here.
long symbolBits(const Frequencies& frequencies, const Code& code) {
    long bits = 0;
    for (std::size_t i = 0; i < 286; i++)
        bits += static_cast<long>(frequencies.litlen[i]) *
                (code.litlen[i] + (i >= 257 ? LENGTH_EXTRA[i - 257] : 0));
    for (std::size_t i = 0; i < 30; i++)
        bits += static_cast<long>(frequencies.distance[i]) * (code.distance[i] + DISTANCE_EXTRA[i]);
    return bits;
}

} // namespace

Costs firstCosts() {
    Costs costs{};
    for (int i = 0; i < 286; i++)
        costs.litlen[i] = i < 256 ? 9 : 6;
    // Zero bytes, the longest match and distance 1 are made cheap, which favours long runs: a
    // match of 258 at distance 1 costs 2 + 1 = 3 bits.
    costs.litlen[0] = 4;
    costs.litlen[285] = 2;
    for (int& cost : costs.distance)
        cost = 5;
    costs.distance[0] = 1;
    fillLengthCosts(costs);
    return costs;
}

Costs fittedCosts(const Frequencies& own, const Frequencies& whole) {
    std::vector<std::uint64_t> lf(286), df(30);
    // The own counts weigh four times the whole's. A symbol with 0 of its own and 10 in the whole
    // still enters with 10 and gets a real code length; only one absent from both is priced at 16.
    for (std::size_t i = 0; i < 286; i++)
        lf[i] = own.litlen[i] * 4 + whole.litlen[i];
    for (std::size_t i = 0; i < 30; i++)
        df[i] = own.distance[i] * 4 + whole.distance[i];
    const std::vector<std::uint8_t> litlen = codeLengths(lf, 15);
    const std::vector<std::uint8_t> distance = codeLengths(df, 15);
    Costs costs{};
    for (std::size_t i = 0; i < 286; i++)
        costs.litlen[i] = litlen[i] != 0 ? litlen[i] : 16;
    for (std::size_t i = 0; i < 30; i++)
        costs.distance[i] = distance[i] != 0 ? distance[i] : 16;
    fillLengthCosts(costs);
    return costs;
}

long parseBits(const Frequencies& frequencies) {
    Code code;
    fitSymbolCodes(frequencies, code);
    return symbolBits(frequencies, code);
}

Code fitCode(const Frequencies& frequencies) {
    Code code;
    fitSymbolCodes(frequencies, code);
    code.hlit = 286;
    code.hdist = 30;
    // Trailing unused symbols need not be sent, but the header cannot state fewer than 257 literal
    // and length codes or fewer than 1 distance code.
    while (code.hlit > 257 && code.litlen[code.hlit - 1] == 0)
        code.hlit--;
    while (code.hdist > 1 && code.distance[code.hdist - 1] == 0)
        code.hdist--;
    // Both sets of lengths form one sequence, so a run may cross from the first into the second.
    std::vector<std::uint8_t> all(code.litlen.begin(),
                                  code.litlen.begin() + static_cast<long>(code.hlit));
    all.insert(all.end(), code.distance.begin(),
               code.distance.begin() + static_cast<long>(code.hdist));
    // The lengths in runs: 16 repeats the length before 3 to 6 times, 17 and 18 say 3 to 10
    // and 11 to 138 zeros.
    std::vector<std::pair<int, int>>& coded = code.coded;
    for (std::size_t i = 0; i < all.size();) {
        std::size_t run = 1;
        while (i + run < all.size() && all[i + run] == all[i])
            run++;
        if (all[i] == 0) {
            std::size_t left = run;
            // A run of 140 zeros becomes symbol 18 with extra 127, for 138 of them, and two plain
            // zeros.
            while (left >= 11) {
                const std::size_t take = std::min<std::size_t>(left, 138);
                coded.push_back({18, static_cast<int>(take - 11)});
                left -= take;
            }
            if (left >= 3) {
                coded.push_back({17, static_cast<int>(left - 3)});
                left = 0;
            }
            for (; left > 0; left--)
                coded.push_back({0, 0});
        } else {
            // The length is said once before any 16, which can only repeat what precedes it. A run
            // of 8 is the length, a 16 with extra 3 for six more, and the length once more.
            coded.push_back({all[i], 0});
            std::size_t left = run - 1;
            while (left >= 3) {
                const std::size_t take = std::min<std::size_t>(left, 6);
                coded.push_back({16, static_cast<int>(take - 3)});
                left -= take;
            }
            for (; left > 0; left--)
                coded.push_back({all[i], 0});
        }
        i += run;
    }
    std::vector<std::uint64_t> lengthFrequency(19, 0);
    for (const auto& entry : coded)
        lengthFrequency[static_cast<std::size_t>(entry.first)]++;
    // A code of one length alone would be incomplete, which inflaters refuse for this code.
    if (std::count(lengthFrequency.begin(), lengthFrequency.end(), 0) == 18)
        lengthFrequency[lengthFrequency[0] == 0 ? 0 : 1] = 1;
    // The limit is 7 because the header gives each of these lengths in 3 bits.
    code.lengthLengths = codeLengths(lengthFrequency, 7);
    code.hclen = 19;
    // Trimming follows LENGTH_ORDER, not symbol order, as that is how they are sent; at least 4
    // must stay.
    while (code.hclen > 4 && code.lengthLengths[LENGTH_ORDER[code.hclen - 1]] == 0)
        code.hclen--;
    // 3 bits for the final flag and block type, 14 for the three count fields, then 3 for each
    // length sent.
    long bits = 3 + 14 + 3 * static_cast<long>(code.hclen);
    for (const auto& [symbol, extra] : coded)
        bits += code.lengthLengths[static_cast<std::size_t>(symbol)] + (symbol == 16   ? 2
                                                                        : symbol == 17 ? 3
                                                                        : symbol == 18 ? 7
                                                                                       : 0);
    code.bits = bits + symbolBits(frequencies, code);
    return code;
}

std::vector<std::uint16_t> canonicalCodes(const std::vector<std::uint8_t>& lengths) {
    int counts[16] = {};
    for (const std::uint8_t length : lengths)
        counts[length]++;
    // Unused symbols must not count, or they would shift the first code of each length.
    counts[0] = 0;
    int next[16] = {};
    int code = 0;
    for (int bits = 1; bits < 16; bits++) {
        // Each length's first code follows the last code of the length before, with a bit
        // appended. Lengths 2, 1, 2 start at 0 for one bit and 2 for two, giving 10, 0, 11, which
        // are stored reversed as 01, 0, 11.
        code = (code + counts[bits - 1]) << 1;
        next[bits] = code;
    }
    std::vector<std::uint16_t> codes(lengths.size(), 0);
    for (std::size_t i = 0; i < lengths.size(); i++) {
        const int length = lengths[i];
        if (length == 0)
            continue;
        int value = next[length]++;
        int reversed = 0;
        for (int b = 0; b < length; b++) {
            reversed = (reversed << 1) | (value & 1);
            value >>= 1;
        }
        codes[i] = static_cast<std::uint16_t>(reversed);
    }
    return codes;
}

} // namespace deflate
