#ifndef TESSALOAM_DEFLATECODE_H
#define TESSALOAM_DEFLATECODE_H

#include <cstdint>
#include <utility>
#include <vector>

// What deflate says and how its Huffman codes are fitted to what is said: the tokens of a parse,
// what each costs under a code, how often each symbol comes, and the code of a block that those
// counts ask for.
namespace deflate {

constexpr long MAX_MATCH = 258;
constexpr long WINDOW = 32768;

struct Token {
    std::uint16_t length;   // 0: a literal
    std::uint16_t distance; // or the literal byte
};

// A run of tokens said times over.
struct Piece {
    std::vector<Token> tokens;
    long times = 1;
};

extern const std::uint16_t LENGTH_BASE[29];
extern const std::uint8_t LENGTH_EXTRA[29];
extern const std::uint16_t DISTANCE_BASE[30];
extern const std::uint8_t DISTANCE_EXTRA[30];
// The order in which a block's header gives the lengths of the code of code lengths.
extern const std::uint8_t LENGTH_ORDER[19];

int lengthSymbol(int length);
int distanceSymbol(long distance);

// How often each symbol comes in what is said: literals, lengths and the end of a block in one
// alphabet, distances in the other.
struct Frequencies {
    std::vector<std::uint64_t> litlen = std::vector<std::uint64_t>(286, 0);
    std::vector<std::uint64_t> distance = std::vector<std::uint64_t>(30, 0);

    void count(const std::vector<Piece>& pieces);
    void add(const Frequencies& other);
};

// The counts of a block before anything is said in it: its end.
Frequencies blockFrequencies();

// What the code of the symbols costs, in bits, extra bits included.
struct Costs {
    int literal[256];
    int length[MAX_MATCH + 1]; // of a match of each length, without its distance
    int litlen[286];
    int distance[30];
};

int distanceCost(const Costs& costs, long distance);
// Before any parse: what a code fitted to a picture of runs roughly gives.
Costs firstCosts();
// What the code fitted to a group's own counts, mixed with those of the whole parse so that a
// group does not price out what it happened not to use, gives each symbol; one it left out a
// little more than the longest.
Costs fittedCosts(const Frequencies& own, const Frequencies& whole);

// A block's two codes for its frequencies, their header as deflate codes it, and the block's
// whole size in bits.
struct Code {
    std::vector<std::uint8_t> litlen, distance, lengthLengths;
    std::vector<std::pair<int, int>> coded; // the header's code lengths: symbol, extra value
    std::size_t hlit = 0, hdist = 0, hclen = 0;
    long bits = 0;
};

Code fitCode(const Frequencies& frequencies);
// The bits that what is said takes under the codes fitted to its counts, without the header
// that says the codes.
long parseBits(const Frequencies& frequencies);

// The canonical codes of the lengths, bit-reversed as deflate sends them.
std::vector<std::uint16_t> canonicalCodes(const std::vector<std::uint8_t>& lengths);

} // namespace deflate

#endif
