#ifndef TESSALOAM_SEEDCONDITION_H
#define TESSALOAM_SEEDCONDITION_H

#include "seedexpr.h"

#include <cstddef>
#include <cstdint>
#include <vector>

// Conditions compiled once into a flat program, evaluated on a seed's columns without a
// walk of the tree or an allocation. "tree" is bound here: a comparison that holds "tree"
// outside min and max becomes the "or" of its three copies, one for each trunk, and an
// argument of min or max that holds it becomes three arguments.
class SeedCondition {
  public:
    // All of the expressions, each a whole condition as parseExpression gives it.
    explicit SeedCondition(const std::vector<Expression>& expressions);
    // Both conditions at once: one program, the first's steps, the second's and their "and".
    // For the search's own second conditions, of a few steps: it refuses nothing.
    SeedCondition(const SeedCondition& first, const SeedCondition& second);

    // Whether a planting meets them: its pond's column and its three trunks', as planted.
    bool holds(int pond, const std::int8_t trunks[3]) const;

    // The pond columns that some planting meeting them could have, bit c for column c: those
    // where the ranges of the values each part can take do not rule every planting out. A
    // column outside it holds no match; one inside may hold none.
    std::uint64_t ponds() const { return possiblePonds; }
    // The pond columns where every planting meets them, whatever its trees: a subset of ponds.
    std::uint64_t certainPonds() const { return surePonds; }

    enum class Op : std::uint8_t {
        number,
        pond,
        trunk, // value: which one
        add,
        subtract,
        negate,
        abs,
        min,
        max,
        within, // value..high
        equal,
        unequal,
        less,
        lessOrEqual,
        greater,
        greaterOrEqual,
        all,
        either,
        negation,
    };
    struct Step {
        Op op;
        std::int64_t value;
        std::int64_t high;
    };
    // The stack that any program needs at most, which the parser's nesting limit keeps.
    static constexpr std::size_t STACK = 512;
    // "tree" bound inside min inside a comparison on "tree" is copied three times for each of
    // three, so a program can grow as 3 to the nesting: one longer than this is refused, with
    // std::length_error from the constructor.
    static constexpr std::size_t MAX_STEPS = std::size_t{1} << 16;

    // The program, for the kernels that run it in lanes.
    const std::vector<Step>& steps() const { return program; }
    // The values its stack holds at most, for those that keep their own.
    std::size_t depth() const { return stackDepth; }
    // Whether every value on the way, whatever the columns, is a signed 32-bit number.
    bool fitsIn32Bits() const { return narrow; }

  private:
    std::vector<Step> program; // in postfix order
    std::size_t stackDepth = 0;
    bool narrow = true;
    std::uint64_t possiblePonds = 0;
    std::uint64_t surePonds = 0;
};

#endif
