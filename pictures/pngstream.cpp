#include "pngstream.h"

#include <algorithm>
#include <cstring>
#include <utility>

using deflate::Code;
using deflate::Costs;
using deflate::Frequencies;

namespace {

constexpr std::uint32_t ADLER_MOD = 65521;
// Rows held before a block is written, so that a picture whose rows all differ takes bounded
// memory; a world's picture holds 50 new rows at any scale.
constexpr std::size_t BLOCK_BYTES = 4 << 20;
constexpr int PASSES = 3;

// How often each symbol comes in each group's plan, the end of a block left out.
std::vector<Frequencies> groupFrequencies(const std::vector<Plan>& plans) {
    std::vector<Frequencies> frequencies(plans.size());
    for (std::size_t g = 0; g < plans.size(); g++)
        frequencies[g].count(plans[g].pieces);
    return frequencies;
}

// Where the blocks end, in groups: where the rows change their kind, as from a sky of zeros to
// rows copied a row back, a block of its own with a code of its own is smaller than one code for
// both, by more than its header. The cheapest split at the groups' ends, by dynamic programming.
std::vector<std::size_t> blockEnds(const std::vector<Frequencies>& groups) {
    const std::size_t count = groups.size();
    constexpr std::size_t LONGEST_BLOCK = 8; // groups; a longer block is rarely worth its price
    std::vector<long> splitCost(count + 1, -1);
    std::vector<std::size_t> splitFrom(count + 1, 0);
    splitCost[0] = 0;
    for (std::size_t j = 1; j <= count; j++) {
        Frequencies block = deflate::blockFrequencies();
        for (std::size_t i = j; i-- > 0 && j - i <= LONGEST_BLOCK;) {
            block.add(groups[i]);
            const long c = splitCost[i] + deflate::fitCode(block).bits;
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
    return ends;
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
    const std::vector<Plan> plans = cheapestParse();
    const std::vector<Frequencies> frequencies = groupFrequencies(plans);
    emitBlocks(plans, frequencies, blockEnds(frequencies), last);
    addToAdler(plans);
    if (!groups.empty()) {
        const long n = static_cast<long>(rowBytes) + 1;
        const Plan& plan = plans.back();
        tail.lastNewRow = plan.filtered;
        tail.lastNewDistance = (groups.back().repeats + 1) * n;
        tail.lastRow = groups.back().repeats > 0 ? plan.repeated : plan.filtered;
        tail.previousRaw = groups.back().row;
    }
    groups.clear();
    heldBytes = 0;
}

// The groups parsed a few times, each group under a code fitted to itself on the pass before,
// so that rows unlike the rest can be told their own way; the blocks then join what is alike.
// The parse whose own code takes the fewest bits wins.
std::vector<Plan> PngStream::cheapestParse() const {
    std::vector<std::uint8_t> filters(groups.size(), 0);
    std::vector<Costs> costs(groups.size(), deflate::firstCosts());
    std::vector<Plan> best;
    long bestBits = -1;
    for (int pass = 0; pass < PASSES; pass++) {
        std::vector<Plan> plans =
            parseGroups(groups, rowBytes, pixelBytes, costs, tail, pass == 0, filters);
        Frequencies whole = deflate::blockFrequencies();
        for (const Plan& plan : plans)
            whole.count(plan.pieces);
        const long bits = deflate::parseBits(whole);
        if (pass + 1 < PASSES) {
            for (std::size_t g = 0; g < plans.size(); g++) {
                Frequencies own = deflate::blockFrequencies();
                own.count(plans[g].pieces);
                costs[g] = deflate::fittedCosts(own, whole);
            }
        }
        if (bestBits < 0 || bits < bestBits) {
            bestBits = bits;
            best = std::move(plans);
        }
    }
    return best;
}

void PngStream::putBits(std::uint32_t value, int bits) {
    bitBuffer |= static_cast<std::uint64_t>(value) << bitCount;
    bitCount += bits;
    while (bitCount >= 8) {
        ready.push_back(static_cast<std::uint8_t>(bitBuffer));
        bitBuffer >>= 8;
        bitCount -= 8;
    }
}

void PngStream::emitBlocks(const std::vector<Plan>& plans,
                           const std::vector<Frequencies>& frequencies,
                           const std::vector<std::size_t>& ends, bool last) {
    using deflate::DISTANCE_BASE;
    using deflate::DISTANCE_EXTRA;
    using deflate::LENGTH_BASE;
    using deflate::LENGTH_EXTRA;
    if (!started) {
        // Deflate with a 32 KB window, at its greatest effort.
        ready.push_back(0x78);
        ready.push_back(0xda);
        started = true;
    }
    std::size_t from = 0;
    for (std::size_t b = 0; b < ends.size(); b++) {
        const std::size_t to = ends[b];
        Frequencies block = deflate::blockFrequencies();
        for (std::size_t g = from; g < to; g++)
            block.add(frequencies[g]);
        const Code code = deflate::fitCode(block);
        putBits(last && b + 1 == ends.size() ? 1 : 0, 1);
        putBits(2, 2); // with codes of its own
        putBits(static_cast<std::uint32_t>(code.hlit - 257), 5);
        putBits(static_cast<std::uint32_t>(code.hdist - 1), 5);
        putBits(static_cast<std::uint32_t>(code.hclen - 4), 4);
        const std::vector<std::uint16_t> lengthCodes = deflate::canonicalCodes(code.lengthLengths);
        for (std::size_t i = 0; i < code.hclen; i++)
            putBits(code.lengthLengths[deflate::LENGTH_ORDER[i]], 3);
        for (const auto& [symbol, extra] : code.coded) {
            const std::size_t sym = static_cast<std::size_t>(symbol);
            putBits(lengthCodes[sym], code.lengthLengths[sym]);
            if (symbol >= 16)
                putBits(static_cast<std::uint32_t>(extra), symbol == 16 ? 2 : symbol == 17 ? 3 : 7);
        }
        const std::vector<std::uint16_t> litlenCodes = deflate::canonicalCodes(code.litlen);
        const std::vector<std::uint16_t> distanceCodes = deflate::canonicalCodes(code.distance);
        for (std::size_t g = from; g < to; g++)
            for (const deflate::Piece& piece : plans[g].pieces)
                for (long t = 0; t < piece.times; t++)
                    for (const deflate::Token& token : piece.tokens) {
                        if (token.length == 0) {
                            putBits(litlenCodes[token.distance], code.litlen[token.distance]);
                            continue;
                        }
                        const std::size_t l =
                            static_cast<std::size_t>(deflate::lengthSymbol(token.length));
                        putBits(litlenCodes[257 + l], code.litlen[257 + l]);
                        putBits(static_cast<std::uint32_t>(token.length - LENGTH_BASE[l]),
                                LENGTH_EXTRA[l]);
                        const std::size_t d =
                            static_cast<std::size_t>(deflate::distanceSymbol(token.distance));
                        putBits(distanceCodes[d], code.distance[d]);
                        putBits(static_cast<std::uint32_t>(token.distance - DISTANCE_BASE[d]),
                                DISTANCE_EXTRA[d]);
                    }
        putBits(litlenCodes[256], code.litlen[256]);
        from = to;
    }
    if (last && bitCount > 0)
        putBits(0, 8 - bitCount);
}

// The Adler-32 of what the block holds: a new row byte by byte, and each repeat of n bytes x at
// once, as A + sum(x) and B + n A + sum((n - j) x[j]).
void PngStream::addToAdler(const std::vector<Plan>& plans) {
    const long n = static_cast<long>(rowBytes) + 1;
    for (std::size_t g = 0; g < groups.size(); g++) {
        const Plan& plan = plans[g];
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
}
