#include "pngstream.h"

#include <algorithm>
#include <cstring>
#include <queue>
#include <utility>

namespace {

constexpr long MAX_MATCH = 258;
constexpr long WINDOW = 32768;
constexpr std::uint32_t ADLER_MOD = 65521;
// Rows held before a block is written, so that a picture whose rows all differ takes bounded
// memory; a world's picture holds 50 new rows at any scale.
constexpr std::size_t BLOCK_BYTES = 4 << 20;
constexpr int PASSES = 3;

enum Filter : std::uint8_t { NONE = 0, SUB = 1, UP = 2 };

struct Token {
    std::uint16_t length;   // 0: a literal
    std::uint16_t distance; // or the literal byte
};

// A run of tokens said times over.
struct Piece {
    std::vector<Token> tokens;
    long times = 1;
};

// What the code of the symbols of deflate costs, in bits, extra bits included.
struct Costs {
    int literal[256];
    int length[MAX_MATCH + 1]; // of a match of each length, without its distance
    int litlen[286];
    int distance[30];
};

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

int lengthSymbol(int length) {
    int s = 28;
    while (LENGTH_BASE[s] > length)
        s--;
    return s;
}

int distanceSymbol(long distance) {
    if (distance <= 4)
        return static_cast<int>(distance - 1);
    const unsigned long d = static_cast<unsigned long>(distance - 1);
    const int bits = 63 - __builtin_clzl(d);
    return 2 * bits + static_cast<int>((d >> (bits - 1)) & 1);
}

int distanceCost(const Costs& costs, long distance) {
    const int s = distanceSymbol(distance);
    return costs.distance[s] + DISTANCE_EXTRA[s];
}

void fillLengthCosts(Costs& costs) {
    for (int i = 0; i < 256; i++)
        costs.literal[i] = costs.litlen[i];
    for (int length = 3; length <= MAX_MATCH; length++) {
        const int s = lengthSymbol(length);
        costs.length[length] = costs.litlen[257 + s] + LENGTH_EXTRA[s];
    }
}

// Before any parse: what a code fitted to a picture of runs roughly gives.
Costs firstCosts() {
    Costs costs;
    for (int i = 0; i < 286; i++)
        costs.litlen[i] = i < 256 ? 9 : 6;
    costs.litlen[0] = 4;
    costs.litlen[285] = 2;
    for (int& cost : costs.distance)
        cost = 5;
    costs.distance[0] = 1;
    fillLengthCosts(costs);
    return costs;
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
        if (used.size() == 1) {
            lengths[static_cast<std::size_t>(used[0])] = 1;
            return lengths;
        }
        // Nodes: the symbols, then the merged ones; parent links give the depths.
        std::vector<int> parent(used.size() * 2, -1);
        using Entry = std::pair<std::uint64_t, int>;
        std::priority_queue<Entry, std::vector<Entry>, std::greater<Entry>> queue;
        for (std::size_t i = 0; i < used.size(); i++)
            queue.push({frequencies[static_cast<std::size_t>(used[i])], static_cast<int>(i)});
        int next = static_cast<int>(used.size());
        while (queue.size() > 1) {
            const Entry a = queue.top();
            queue.pop();
            const Entry b = queue.top();
            queue.pop();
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
        for (std::uint64_t& f : frequencies)
            if (f != 0)
                f = f / 2 + 1;
    }
}

// The canonical codes of the lengths, bit-reversed as deflate sends them.
std::vector<std::uint16_t> canonicalCodes(const std::vector<std::uint8_t>& lengths) {
    int counts[16] = {};
    for (const std::uint8_t length : lengths)
        counts[length]++;
    counts[0] = 0;
    int next[16] = {};
    int code = 0;
    for (int bits = 1; bits < 16; bits++) {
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

// The stream's bytes that a row's matches may refer to: the row itself as it is parsed, the row
// before it in the stream, and an earlier new row a whole number of rows back.
struct Context {
    const std::uint8_t* before = nullptr; // the stream's previous row, or none
    const std::uint8_t* earlier = nullptr;
    long earlierDistance = 0;
};

// The cheapest tokens for a row under the costs, by dynamic programming over its bytes: at each
// byte a literal, or a match with the byte before (a run), with the pixel before, with the row
// before or with the earlier row, of its longest length or of a few short ones.
struct RowParser {
    std::vector<long> cost;
    std::vector<std::uint16_t> length, distance;
    std::vector<std::uint16_t> reach[4];

    long parse(const std::uint8_t* row, long n, long pixelBytes, const Context& context,
               const Costs& costs, std::vector<Token>* tokens) {
        long distances[4];
        const std::uint8_t* sources[4]; // the byte a match at i copies is sources[c][i]
        int candidates = 0;
        auto add = [&](long d, const std::uint8_t* source) {
            distances[candidates] = d;
            sources[candidates] = source;
            candidates++;
        };
        if (context.before != nullptr && n <= WINDOW)
            add(n, context.before);
        if (context.earlier != nullptr && context.earlierDistance <= WINDOW &&
            context.earlierDistance != n)
            add(context.earlierDistance, context.earlier);
        const std::size_t size = static_cast<std::size_t>(n) + 1;
        cost.assign(size, 0);
        length.assign(size, 0);
        distance.assign(size, 0);
        for (auto& r : reach)
            r.assign(size, 0);
        // The longest match at each byte, from the end: with a whole row back, and with the
        // byte or pixel before, whose bytes before the row are the previous row's last.
        for (int c = 0; c < candidates; c++)
            for (long i = n - 1; i >= 0; i--)
                reach[c][static_cast<std::size_t>(i)] =
                    row[i] == sources[c][i]
                        ? static_cast<std::uint16_t>(
                              std::min<long>(reach[c][static_cast<std::size_t>(i) + 1] + 1, 65535))
                        : 0;
        const long near[2] = {1, pixelBytes};
        const int nearCount = pixelBytes > 1 ? 2 : 1;
        for (int k = 0; k < nearCount; k++) {
            std::vector<std::uint16_t>& r = reach[candidates + k];
            const long d = near[k];
            for (long i = n - 1; i >= 0; i--) {
                const std::uint8_t* back = i >= d                      ? row + i - d
                                           : context.before != nullptr ? context.before + n - d + i
                                                                       : nullptr;
                r[static_cast<std::size_t>(i)] =
                    back != nullptr && row[i] == *back
                        ? static_cast<std::uint16_t>(
                              std::min<long>(r[static_cast<std::size_t>(i) + 1] + 1, 65535))
                        : 0;
            }
            distances[candidates + k] = d;
        }
        const int all = candidates + nearCount;
        int distanceCosts[4];
        for (int c = 0; c < all; c++)
            distanceCosts[c] = distanceCost(costs, distances[c]);

        constexpr long UNREACHED = 1L << 60;
        std::fill(cost.begin() + 1, cost.end(), UNREACHED);
        for (long i = 0; i < n; i++) {
            const long here = cost[static_cast<std::size_t>(i)];
            auto relax = [&](long to, long value, long len, long dist) {
                if (value < cost[static_cast<std::size_t>(to)]) {
                    cost[static_cast<std::size_t>(to)] = value;
                    length[static_cast<std::size_t>(to)] = static_cast<std::uint16_t>(len);
                    distance[static_cast<std::size_t>(to)] = static_cast<std::uint16_t>(dist);
                }
            };
            relax(i + 1, here + costs.literal[row[i]], 0, row[i]);
            for (int c = 0; c < all; c++) {
                const long longest =
                    std::min<long>({reach[c][static_cast<std::size_t>(i)], MAX_MATCH, n - i});
                if (longest < 3)
                    continue;
                const long base = here + distanceCosts[c];
                relax(i + longest, base + costs.length[longest], longest, distances[c]);
                for (long len = 3; len < longest && len <= 6; len++)
                    relax(i + len, base + costs.length[len], len, distances[c]);
            }
        }
        if (tokens != nullptr) {
            const std::size_t first = tokens->size();
            for (long i = n; i > 0;) {
                const std::size_t at = static_cast<std::size_t>(i);
                tokens->push_back({length[at], distance[at]});
                i -= length[at] == 0 ? 1 : length[at];
            }
            std::reverse(tokens->begin() + static_cast<long>(first), tokens->end());
        }
        return cost[static_cast<std::size_t>(n)];
    }
};

// Bytes that all copy the byte distance back, as matches: of the longest length but for the
// last two, whose lengths are split so that neither is too short to be a match.
long copies(long count, long distance, const Costs& costs, std::vector<Token>* tokens, long* times,
            std::vector<Token>* tail) {
    const int d = distanceCost(costs, distance);
    long full = count / MAX_MATCH;
    const long rest = count % MAX_MATCH;
    std::vector<Token> end;
    long endCost = 0;
    if (rest >= 3) {
        end.push_back({static_cast<std::uint16_t>(rest), static_cast<std::uint16_t>(distance)});
        endCost = costs.length[rest] + d;
    } else if (rest > 0 && full > 0) {
        full--;
        const long both = MAX_MATCH + rest;
        long best = -1;
        for (long a = 3; a <= both - 3 && a <= MAX_MATCH; a++) {
            if (both - a > MAX_MATCH)
                continue;
            const long c = costs.length[a] + costs.length[both - a];
            if (best < 0 || c < endCost) {
                best = a;
                endCost = c;
            }
        }
        endCost += 2L * d;
        end.push_back({static_cast<std::uint16_t>(best), static_cast<std::uint16_t>(distance)});
        end.push_back(
            {static_cast<std::uint16_t>(both - best), static_cast<std::uint16_t>(distance)});
    } else if (rest > 0) {
        return -1; // too few to copy
    }
    if (tokens != nullptr) {
        tokens->assign(full > 0 ? 1 : 0, Token{static_cast<std::uint16_t>(MAX_MATCH),
                                               static_cast<std::uint16_t>(distance)});
        *times = full;
        *tail = end;
    }
    return full * (costs.length[MAX_MATCH] + d) + endCost;
}

// The pieces of count bytes that copy the byte distance back, appended to pieces.
long appendCopies(long count, long distance, const Costs& costs, std::vector<Piece>& pieces) {
    Piece run, tail;
    const long cost = copies(count, distance, costs, &run.tokens, &run.times, &tail.tokens);
    if (!run.tokens.empty())
        pieces.push_back(std::move(run));
    if (!tail.tokens.empty())
        pieces.push_back(std::move(tail));
    return cost;
}

// How one group of rows is said: its new row filtered, its tokens, and what the stream's last
// row then is.
struct Plan {
    std::vector<std::uint8_t> filtered; // the new row, filter byte first
    std::vector<std::uint8_t> repeated; // the stream bytes of each repeat
    std::vector<Piece> pieces;
    long cost = 0;
};

void filterRow(const std::uint8_t* row, const std::uint8_t* above, std::size_t bytes,
               std::size_t pixelBytes, Filter filter, std::vector<std::uint8_t>& out) {
    out.resize(bytes + 1);
    out[0] = filter;
    for (std::size_t i = 0; i < bytes; i++) {
        std::uint8_t value = row[i];
        if (filter == SUB && i >= pixelBytes)
            value = static_cast<std::uint8_t>(value - row[i - pixelBytes]);
        else if (filter == UP && above != nullptr)
            value = static_cast<std::uint8_t>(value - above[i]);
        out[i + 1] = value;
    }
}

const std::uint8_t LENGTH_ORDER[19] = {16, 17, 18, 0, 8,  7, 9,  6, 10, 5,
                                       11, 4,  12, 3, 13, 2, 14, 1, 15};

// A block's two codes for its frequencies, their header as deflate codes it, and the block's
// whole size in bits.
struct Code {
    std::vector<std::uint8_t> litlen, distance, lengthLengths;
    std::vector<std::pair<int, int>> coded; // the header's code lengths: symbol, extra value
    std::size_t hlit = 0, hdist = 0, hclen = 0;
    long bits = 0;
};

Code fitCode(const std::vector<std::uint64_t>& litlenFrequency,
             const std::vector<std::uint64_t>& distanceFrequency) {
    Code code;
    code.litlen = codeLengths(litlenFrequency, 15);
    code.distance = codeLengths(distanceFrequency, 15);
    if (std::all_of(code.distance.begin(), code.distance.end(),
                    [](std::uint8_t l) { return l == 0; }))
        code.distance[0] = 1;
    code.hlit = 286;
    code.hdist = 30;
    while (code.hlit > 257 && code.litlen[code.hlit - 1] == 0)
        code.hlit--;
    while (code.hdist > 1 && code.distance[code.hdist - 1] == 0)
        code.hdist--;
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
    code.lengthLengths = codeLengths(lengthFrequency, 7);
    code.hclen = 19;
    while (code.hclen > 4 && code.lengthLengths[LENGTH_ORDER[code.hclen - 1]] == 0)
        code.hclen--;
    long bits = 3 + 14 + 3 * static_cast<long>(code.hclen);
    for (const auto& [symbol, extra] : coded)
        bits += code.lengthLengths[static_cast<std::size_t>(symbol)] + (symbol == 16   ? 2
                                                                        : symbol == 17 ? 3
                                                                        : symbol == 18 ? 7
                                                                                       : 0);
    for (std::size_t i = 0; i < 286; i++)
        bits += static_cast<long>(litlenFrequency[i]) *
                (code.litlen[i] + (i >= 257 ? LENGTH_EXTRA[i - 257] : 0));
    for (std::size_t i = 0; i < 30; i++)
        bits += static_cast<long>(distanceFrequency[i]) * (code.distance[i] + DISTANCE_EXTRA[i]);
    code.bits = bits;
    return code;
}

} // namespace

PngStream::PngStream(std::size_t rowBytes_, std::size_t pixelBytes_)
    : rowBytes(rowBytes_), pixelBytes(pixelBytes_) {}

void PngStream::addRow(const std::uint8_t* row) {
    if (!groups.empty() && std::memcmp(groups.back().row.data(), row, rowBytes) == 0) {
        groups.back().repeats++;
        return;
    }
    if (heldBytes >= BLOCK_BYTES)
        flushBlock(false);
    groups.push_back({std::vector<std::uint8_t>(row, row + rowBytes), 0});
    heldBytes += rowBytes;
}

void PngStream::finish() {
    flushBlock(true);
    // The Adler-32 of the image data ends the zlib stream, most significant byte first.
    const std::uint32_t adler = adlerB << 16 | adlerA;
    for (int shift = 24; shift >= 0; shift -= 8)
        ready.push_back(static_cast<std::uint8_t>(adler >> shift));
}

void PngStream::flushBlock(bool last) {
    const long n = static_cast<long>(rowBytes) + 1;
    RowParser parser;
    std::vector<Plan> plans(groups.size()), best;
    long bestCost = -1;
    std::vector<Filter> chosen(groups.size(), NONE);
    std::vector<std::uint64_t> litlenFrequency, distanceFrequency;
    // Each group is parsed under a code fitted to itself on the pass before, so that rows
    // unlike the rest can be told their own way; the blocks then join what is alike.
    std::vector<Costs> groupCosts(groups.size(), firstCosts());
    std::vector<std::uint8_t> candidate;

    for (int pass = 0; pass < PASSES; pass++) {
        std::vector<std::uint8_t> before = lastRow, earlier = lastNewRow;
        long earlierDistance = lastNewDistance;
        const std::uint8_t* aboveRaw = previousRaw.empty() ? nullptr : previousRaw.data();
        for (std::size_t g = 0; g < groups.size(); g++) {
            const Group& group = groups[g];
            const Costs& costs = groupCosts[g];
            Plan& plan = plans[g];
            plan.pieces.clear();
            Context context;
            context.before = before.empty() ? nullptr : before.data();
            context.earlier = earlier.empty() ? nullptr : earlier.data();
            context.earlierDistance = earlierDistance;
            // The filter of the new row: each tried on the first pass, kept after it.
            const Filter filters[3] = {NONE, SUB, UP};
            long newCost = -1;
            for (const Filter filter : filters) {
                if (pass > 0 && filter != chosen[g])
                    continue;
                filterRow(group.row.data(), aboveRaw, rowBytes, pixelBytes, filter, candidate);
                const long c = parser.parse(candidate.data(), n, static_cast<long>(pixelBytes),
                                            context, costs, nullptr);
                if (newCost < 0 || c < newCost) {
                    newCost = c;
                    chosen[g] = filter;
                    plan.filtered = candidate;
                }
            }
            // Unfiltered, the new row can be copied whole by its repeats.
            std::vector<std::uint8_t> unfiltered;
            long noneCost = newCost;
            if (group.repeats > 0 && chosen[g] != NONE && n <= WINDOW) {
                filterRow(group.row.data(), aboveRaw, rowBytes, pixelBytes, NONE, unfiltered);
                noneCost = parser.parse(unfiltered.data(), n, static_cast<long>(pixelBytes),
                                        context, costs, nullptr);
            }

            const bool zeros = std::all_of(group.row.begin(), group.row.end(),
                                           [](std::uint8_t b) { return b == 0; });
            const long k = group.repeats;
            std::vector<Piece> repeatPieces;
            long repeatCost = 0;
            if (k > 0 && zeros) {
                // Rows of zeros unfiltered are one run of zeros, across the rows.
                plan.repeated.assign(static_cast<std::size_t>(n), 0);
                long count = k * n;
                if (plan.filtered.back() != 0) {
                    repeatPieces.push_back({{{0, 0}}, 1});
                    repeatCost += costs.literal[0];
                    count--;
                }
                const long run = appendCopies(count, 1, costs, repeatPieces);
                if (run < 0) {
                    repeatPieces.push_back(
                        {std::vector<Token>(static_cast<std::size_t>(count), Token{0, 0}), 1});
                    repeatCost += count * costs.literal[0];
                } else {
                    repeatCost += run;
                }
            } else if (k > 0) {
                // Filtered Up, a repeat is its filter byte and zeros: the first after the new row
                // a literal 2 and 0 and then a run; the others may copy the row before instead.
                const long zerosLeft = n - 2;
                auto upRow = [&](bool copyBefore, std::vector<Piece>& pieces) {
                    std::vector<Piece> plain;
                    long cost = costs.literal[UP] + costs.literal[0];
                    plain.push_back({{{0, UP}, {0, 0}}, 1});
                    const long run = zerosLeft >= 3 ? appendCopies(zerosLeft, 1, costs, plain) : -1;
                    if (run < 0) {
                        plain.back().tokens.insert(plain.back().tokens.end(),
                                                   static_cast<std::size_t>(zerosLeft),
                                                   Token{0, 0});
                        cost += zerosLeft * costs.literal[0];
                    } else {
                        cost += run;
                    }
                    if (copyBefore && n <= WINDOW) {
                        for (long m = 3; m <= std::min<long>(MAX_MATCH, n); m++) {
                            const long left = n - m;
                            if (m > 10 && m != MAX_MATCH && m != n && left % MAX_MATCH != 0 &&
                                left % MAX_MATCH > 6)
                                continue;
                            std::vector<Piece> copied;
                            copied.push_back(
                                {{{static_cast<std::uint16_t>(m), static_cast<std::uint16_t>(n)}},
                                 1});
                            long c = costs.length[m] + distanceCost(costs, n);
                            if (left > 0) {
                                const long r = appendCopies(left, 1, costs, copied);
                                if (r < 0)
                                    continue;
                                c += r;
                            }
                            if (c < cost) {
                                cost = c;
                                plain = std::move(copied);
                            }
                        }
                    }
                    pieces.insert(pieces.end(), plain.begin(), plain.end());
                    return cost;
                };
                std::vector<Piece> upPieces;
                long upCost = newCost + upRow(false, upPieces);
                std::vector<Piece> copiedRest;
                const long copiedCost =
                    k > 1 && n <= WINDOW ? appendCopies((k - 1) * n, n, costs, copiedRest) : -1;
                if (k > 1) {
                    std::vector<Piece> rest;
                    const long one = upRow(true, rest);
                    // Past the first, the repeats are the same bytes a row apart, which can be
                    // copied across the rows' ends.
                    // Or, best where the rows are long, matches of the longest length laid end
                    // to end over all of them: one that holds a row's filter byte, or begins
                    // right after it, copies the row before; the others run on the zeros.
                    std::vector<Piece> laid;
                    long laidCost = -1;
                    if (n <= WINDOW) {
                        const long bytes = (k - 1) * n;
                        Piece tokens;
                        laidCost = 0;
                        const int dn = distanceCost(costs, n), d1 = distanceCost(costs, 1);
                        for (long at = 0; at < bytes;) {
                            long len = std::min<long>(MAX_MATCH, bytes - at);
                            if (bytes - at - len > 0 && bytes - at - len < 3)
                                len = (bytes - at) / 2;
                            if (len < 3) {
                                laidCost = -1;
                                break;
                            }
                            // A filter byte within, or just before: the row before it is copied.
                            const long next = (at + n - 1) / n * n; // the first at or after at
                            const bool holds = next < at + len || at % n == 1 || at % n == 0;
                            const long d = holds ? n : 1;
                            tokens.tokens.push_back(
                                {static_cast<std::uint16_t>(len), static_cast<std::uint16_t>(d)});
                            laidCost += costs.length[len] + (holds ? dn : d1);
                            at += len;
                        }
                        laid.push_back(std::move(tokens));
                    }
                    if (laidCost >= 0 && laidCost < one * (k - 1) &&
                        (copiedCost < 0 || laidCost < copiedCost)) {
                        upCost += laidCost;
                        upPieces.insert(upPieces.end(), laid.begin(), laid.end());
                    } else if (copiedCost >= 0 && copiedCost < one * (k - 1)) {
                        upCost += copiedCost;
                        upPieces.insert(upPieces.end(), copiedRest.begin(), copiedRest.end());
                    } else if (upCost += one * (k - 1); rest.size() == 1) {
                        rest[0].times *= k - 1;
                        upPieces.push_back(rest[0]);
                    } else {
                        for (long t = 0; t < k - 1; t++)
                            upPieces.insert(upPieces.end(), rest.begin(), rest.end());
                    }
                }
                // Or unfiltered repeats of an unfiltered new row, copied whole from a row back.
                long copyCost = -1;
                std::vector<Piece> copyPieces;
                if (n <= WINDOW)
                    copyCost = appendCopies(k * n, n, costs, copyPieces);
                if (copyCost >= 0 && noneCost + copyCost < upCost) {
                    if (chosen[g] != NONE) {
                        chosen[g] = NONE;
                        plan.filtered = unfiltered;
                    }
                    newCost = noneCost;
                    repeatPieces = std::move(copyPieces);
                    repeatCost = copyCost;
                    plan.repeated = plan.filtered;
                } else {
                    repeatPieces = std::move(upPieces);
                    repeatCost = upCost - newCost;
                    plan.repeated.assign(static_cast<std::size_t>(n), 0);
                    plan.repeated[0] = UP;
                }
            }
            Piece first;
            parser.parse(plan.filtered.data(), n, static_cast<long>(pixelBytes), context, costs,
                         &first.tokens);
            plan.pieces.push_back(std::move(first));
            plan.pieces.insert(plan.pieces.end(), repeatPieces.begin(), repeatPieces.end());
            plan.cost = newCost + repeatCost;

            earlier = plan.filtered;
            earlierDistance = (k + 1) * n;
            before = k > 0 ? plan.repeated : plan.filtered;
            aboveRaw = group.row.data();
        }

        // The code that this parse asks for, and what the block then takes.
        litlenFrequency.assign(286, 0);
        distanceFrequency.assign(30, 0);
        litlenFrequency[256] = 1;
        for (const Plan& plan : plans)
            for (const Piece& piece : plan.pieces)
                for (const Token& token : piece.tokens) {
                    if (token.length == 0) {
                        litlenFrequency[token.distance] += static_cast<std::uint64_t>(piece.times);
                    } else {
                        litlenFrequency[257 +
                                        static_cast<std::size_t>(lengthSymbol(token.length))] +=
                            static_cast<std::uint64_t>(piece.times);
                        distanceFrequency[static_cast<std::size_t>(distanceSymbol(
                            token.distance))] += static_cast<std::uint64_t>(piece.times);
                    }
                }
        std::vector<std::uint8_t> litlen = codeLengths(litlenFrequency, 15);
        std::vector<std::uint8_t> dist = codeLengths(distanceFrequency, 15);
        if (std::all_of(dist.begin(), dist.end(), [](std::uint8_t l) { return l == 0; }))
            dist[0] = 1;
        long bits = 0;
        for (std::size_t i = 0; i < 286; i++)
            bits += static_cast<long>(litlenFrequency[i]) *
                    (litlen[i] + (i >= 257 ? LENGTH_EXTRA[i - 257] : 0));
        for (std::size_t i = 0; i < 30; i++)
            bits += static_cast<long>(distanceFrequency[i]) * (dist[i] + DISTANCE_EXTRA[i]);
        if (bestCost < 0 || bits < bestCost) {
            bestCost = bits;
            best = plans;
        }
        // The next pass prices each symbol at what this code gives it; one it left out at a
        // little more than the longest.
        for (std::size_t g = 0; g < plans.size(); g++) {
            std::vector<std::uint64_t> lf(286, 0), df(30, 0);
            lf[256] = 1;
            for (const Piece& piece : plans[g].pieces)
                for (const Token& token : piece.tokens) {
                    const std::uint64_t times = static_cast<std::uint64_t>(piece.times);
                    if (token.length == 0) {
                        lf[token.distance] += times;
                    } else {
                        lf[257 + static_cast<std::size_t>(lengthSymbol(token.length))] += times;
                        df[static_cast<std::size_t>(distanceSymbol(token.distance))] += times;
                    }
                }
            // Mixed with the whole parse's code, so that a group does not price out what
            // it happened not to use.
            for (std::size_t i = 0; i < 286; i++)
                lf[i] = lf[i] * 4 + litlenFrequency[i];
            for (std::size_t i = 0; i < 30; i++)
                df[i] = df[i] * 4 + distanceFrequency[i];
            const std::vector<std::uint8_t> own = codeLengths(lf, 15);
            const std::vector<std::uint8_t> ownDistance = codeLengths(df, 15);
            Costs& costs = groupCosts[g];
            for (std::size_t i = 0; i < 286; i++)
                costs.litlen[i] = own[i] != 0 ? own[i] : 16;
            for (std::size_t i = 0; i < 30; i++)
                costs.distance[i] = ownDistance[i] != 0 ? ownDistance[i] : 16;
            fillLengthCosts(costs);
        }
    }

    // The blocks: where the rows change their kind, as from a sky of zeros to rows copied a row
    // back, a block of its own with a code of its own is smaller than one code for both, by
    // more than its header. The cheapest split at the groups' ends, by dynamic programming.
    const std::size_t count = best.size();
    std::vector<std::vector<std::uint64_t>> groupLitlen(count), groupDistance(count);
    for (std::size_t g = 0; g < count; g++) {
        groupLitlen[g].assign(286, 0);
        groupDistance[g].assign(30, 0);
        for (const Piece& piece : best[g].pieces)
            for (const Token& token : piece.tokens) {
                const std::uint64_t times = static_cast<std::uint64_t>(piece.times);
                if (token.length == 0) {
                    groupLitlen[g][token.distance] += times;
                } else {
                    groupLitlen[g][257 + static_cast<std::size_t>(lengthSymbol(token.length))] +=
                        times;
                    groupDistance[g][static_cast<std::size_t>(distanceSymbol(token.distance))] +=
                        times;
                }
            }
    }
    constexpr std::size_t LONGEST_BLOCK = 8; // groups; a longer block is rarely worth its price
    std::vector<long> splitCost(count + 1, -1);
    std::vector<std::size_t> splitFrom(count + 1, 0);
    splitCost[0] = 0;
    for (std::size_t j = 1; j <= count; j++) {
        std::vector<std::uint64_t> lf(286, 0), df(30, 0);
        lf[256] = 1;
        for (std::size_t i = j; i-- > 0 && j - i <= LONGEST_BLOCK;) {
            for (std::size_t x = 0; x < 286; x++)
                lf[x] += groupLitlen[i][x];
            for (std::size_t x = 0; x < 30; x++)
                df[x] += groupDistance[i][x];
            const long c = splitCost[i] + fitCode(lf, df).bits;
            if (splitCost[j] < 0 || c < splitCost[j]) {
                splitCost[j] = c;
                splitFrom[j] = i;
            }
        }
    }
    std::vector<std::size_t> ends;
    for (std::size_t j = count; j > 0; j = splitFrom[j])
        ends.push_back(j);
    std::reverse(ends.begin(), ends.end());
    if (ends.empty())
        ends.push_back(0);

    auto put = [this](std::uint32_t value, int bits) {
        bitBuffer |= static_cast<std::uint64_t>(value) << bitCount;
        bitCount += bits;
        while (bitCount >= 8) {
            ready.push_back(static_cast<std::uint8_t>(bitBuffer));
            bitBuffer >>= 8;
            bitCount -= 8;
        }
    };
    if (!started) {
        // Deflate with a 32 KB window, at its greatest effort.
        ready.push_back(0x78);
        ready.push_back(0xda);
        started = true;
    }
    std::size_t from = 0;
    for (std::size_t b = 0; b < ends.size(); b++) {
        const std::size_t to = ends[b];
        std::vector<std::uint64_t> lf(286, 0), df(30, 0);
        lf[256] = 1;
        for (std::size_t g = from; g < to; g++) {
            for (std::size_t x = 0; x < 286; x++)
                lf[x] += groupLitlen[g][x];
            for (std::size_t x = 0; x < 30; x++)
                df[x] += groupDistance[g][x];
        }
        const Code code = fitCode(lf, df);
        put(last && b + 1 == ends.size() ? 1 : 0, 1);
        put(2, 2);
        put(static_cast<std::uint32_t>(code.hlit - 257), 5);
        put(static_cast<std::uint32_t>(code.hdist - 1), 5);
        put(static_cast<std::uint32_t>(code.hclen - 4), 4);
        const std::vector<std::uint16_t> lengthCodes = canonicalCodes(code.lengthLengths);
        for (std::size_t i = 0; i < code.hclen; i++)
            put(code.lengthLengths[LENGTH_ORDER[i]], 3);
        for (const auto& [symbol, extra] : code.coded) {
            const std::size_t sym = static_cast<std::size_t>(symbol);
            put(lengthCodes[sym], code.lengthLengths[sym]);
            if (symbol >= 16)
                put(static_cast<std::uint32_t>(extra), symbol == 16 ? 2 : symbol == 17 ? 3 : 7);
        }
        const std::vector<std::uint16_t> litlenCodes = canonicalCodes(code.litlen);
        const std::vector<std::uint16_t> distanceCodes = canonicalCodes(code.distance);
        for (std::size_t g = from; g < to; g++)
            for (const Piece& piece : best[g].pieces)
                for (long t = 0; t < piece.times; t++)
                    for (const Token& token : piece.tokens) {
                        if (token.length == 0) {
                            put(litlenCodes[token.distance], code.litlen[token.distance]);
                            continue;
                        }
                        const std::size_t l = static_cast<std::size_t>(lengthSymbol(token.length));
                        put(litlenCodes[257 + l], code.litlen[257 + l]);
                        put(static_cast<std::uint32_t>(token.length - LENGTH_BASE[l]),
                            LENGTH_EXTRA[l]);
                        const std::size_t d =
                            static_cast<std::size_t>(distanceSymbol(token.distance));
                        put(distanceCodes[d], code.distance[d]);
                        put(static_cast<std::uint32_t>(token.distance - DISTANCE_BASE[d]),
                            DISTANCE_EXTRA[d]);
                    }
        put(litlenCodes[256], code.litlen[256]);
        from = to;
    }
    if (last && bitCount > 0)
        put(0, 8 - bitCount);

    // The Adler-32 of what the block holds: a new row byte by byte, and each repeat of n bytes
    // x at once, as A + sum(x) and B + n A + sum((n - j) x[j]).
    for (std::size_t g = 0; g < groups.size(); g++) {
        const Plan& plan = best[g];
        for (const std::uint8_t byte : plan.filtered) {
            adlerA = (adlerA + byte) % ADLER_MOD;
            adlerB = (adlerB + adlerA) % ADLER_MOD;
        }
        if (groups[g].repeats == 0)
            continue;
        std::uint64_t sum = 0, weighted = 0;
        for (long j = 0; j < n; j++) {
            sum += plan.repeated[static_cast<std::size_t>(j)];
            weighted +=
                static_cast<std::uint64_t>(n - j) * plan.repeated[static_cast<std::size_t>(j)];
        }
        sum %= ADLER_MOD;
        weighted %= ADLER_MOD;
        const std::uint64_t length = static_cast<std::uint64_t>(n) % ADLER_MOD;
        for (long t = 0; t < groups[g].repeats; t++) {
            adlerB = static_cast<std::uint32_t>((adlerB + length * adlerA + weighted) % ADLER_MOD);
            adlerA = static_cast<std::uint32_t>((adlerA + sum) % ADLER_MOD);
        }
    }

    if (!groups.empty()) {
        const Plan& plan = best.back();
        lastNewRow = plan.filtered;
        lastNewDistance = (groups.back().repeats + 1) * n;
        lastRow = groups.back().repeats > 0 ? plan.repeated : plan.filtered;
        previousRaw = groups.back().row;
    }
    groups.clear();
    heldBytes = 0;
}
