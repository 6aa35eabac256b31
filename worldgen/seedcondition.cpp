/*
 * Compiles parsed conditions into one postfix program and runs it on a pond column and three trunk
 * columns. The constructor appends the steps of the expressions, checks the stack they need, then
 * runs the program on ranges of columns to learn which pond columns can or must satisfy it and
 * whether its values fit in 32 bits. holds() later runs the same steps on actual columns.
 * spanOf(), stackNeeded() and holds() must agree on which operations push a value, change the top
 * one or join two, so a new operation has to be added to the three together.
 */
#include "seedcondition.h"

#include <algorithm>
#include <cstdint>
#include <stdexcept>

namespace {

using Op = SeedCondition::Op;
using Step = SeedCondition::Step;

// Columns run from 0 to 49. Each pond column is also a bit of a 64-bit mask, so this cannot grow
// past 64 without wider masks.
constexpr int COLUMNS = 50;
constexpr int UNBOUND = -1;

class Compiler {
  public:
    Compiler(const Expression& expression, std::vector<Step>& program)
        : nodes(expression.nodes), program(program) {}

    // Operands come before their node, so the last node is the root. The list must not be empty,
    // or the index wraps around.
    void condition() { emit(nodes.size() - 1, UNBOUND); }

  private:
    const std::vector<ExprNode>& nodes;
    std::vector<Step>& program;

    // Whether "tree" stands in the node outside the min and max that bind it.
    bool holdsTree(std::size_t index) const {
        const ExprNode& node = nodes[index];
        if (node.kind == ExprKind::tree)
            return true;
        if (node.kind == ExprKind::min || node.kind == ExprKind::max)
            return false;
        return std::any_of(node.operands.begin(), node.operands.end(),
                           [this](std::size_t operand) { return holdsTree(operand); });
    }

    // The limit is tested before the push, so a program that triples at each nesting level is
    // stopped while it grows and not after it has taken the memory.
    void step(Op op, std::int64_t value = 0, std::int64_t high = 0) {
        if (program.size() == SeedCondition::MAX_STEPS)
            throw std::length_error("a condition of more steps than a program may hold");
        program.push_back({op, value, high});
    }

    // A comparison or an argument that holds "tree", once for each trunk.
    template <typename Join> void eachTrunk(std::size_t index, Join join) {
        // Joining as soon as two results exist gives the order copy 0, copy 1, join, copy 2, join,
        // which keeps at most one finished result waiting below the copy being computed.
        for (int trunk = 0; trunk < 3; trunk++) {
            emit(index, trunk);
            if (trunk > 0)
                join();
        }
    }

    // Appends the steps of a node after those of its operands. tree is the trunk that "tree" means
    // at this point, or UNBOUND outside a comparison that has been split into copies.
    void emit(std::size_t index, int tree) {
        const ExprNode& node = nodes[index];
        const auto operand = [&](std::size_t i) { emit(node.operands[i], tree); };
        switch (node.kind) {
        case ExprKind::number:
            return step(Op::number, node.value);
        case ExprKind::pond:
            return step(Op::pond);
        case ExprKind::tree:
            // The parser refuses a bare number as a condition, so its output does not get here: a
            // "tree" is under a comparison or a min or max, and both bind it first.
            if (tree == UNBOUND)
                throw std::logic_error("a tree outside any comparison");
            return step(Op::trunk, tree);
        case ExprKind::tree1:
            return step(Op::trunk, 0);
        case ExprKind::tree2:
            return step(Op::trunk, 1);
        case ExprKind::tree3:
            return step(Op::trunk, 2);
        case ExprKind::min:
        case ExprKind::max: {
            const Op op = node.kind == ExprKind::min ? Op::min : Op::max;
            bool first = true;
            // Arguments are folded from the left: min(tree, 5) becomes trunk 0, trunk 1, min,
            // trunk 2, min, 5, min. An argument that holds "tree" is expanded even when a
            // comparison has already bound it, so in "tree > min(tree, 5)" the left side is one
            // trunk and the min covers the three.
            for (const std::size_t argument : node.operands) {
                if (holdsTree(argument))
                    eachTrunk(argument, [&] { step(op); });
                else
                    emit(argument, tree);
                if (!first)
                    step(op);
                first = false;
            }
            return;
        }
        default:
            break;
        }
        // This relies on the enum's order, where the comparisons run from within up to just before
        // all. "tree > 5" becomes three comparisons joined by two eithers. The copies come back
        // here with tree bound, which ends the recursion. As the split is made at the comparison,
        // "not tree = 5" negates the joined result and means that no tree stands in column 5.
        if (node.kind >= ExprKind::within && node.kind < ExprKind::all && tree == UNBOUND &&
            holdsTree(index))
            return eachTrunk(index, [&] { step(Op::either); });
        for (std::size_t i = 0; i < node.operands.size(); i++)
            operand(i);
        switch (node.kind) {
        case ExprKind::add:
            return step(Op::add);
        case ExprKind::subtract:
            return step(Op::subtract);
        case ExprKind::negate:
            return step(Op::negate);
        case ExprKind::abs:
            return step(Op::abs);
        case ExprKind::within:
            return step(Op::within, node.value, node.high);
        case ExprKind::equal:
            return step(Op::equal);
        case ExprKind::unequal:
            return step(Op::unequal);
        case ExprKind::less:
            return step(Op::less);
        case ExprKind::lessOrEqual:
            return step(Op::lessOrEqual);
        case ExprKind::greater:
            return step(Op::greater);
        case ExprKind::greaterOrEqual:
            return step(Op::greaterOrEqual);
        case ExprKind::all:
            return step(Op::all);
        case ExprKind::either:
            return step(Op::either);
        case ExprKind::negation:
            return step(Op::negation);
        default:
            // The flower kinds end here: they have no operands and no step of their own.
            throw std::logic_error("a node that the compiler does not know");
        }
    }
};

// What a value can be: from low to high. A condition is 0 for false and 1 for true, so [0, 1]
// is one that the ranges leave open.
struct Span {
    std::int64_t low;
    std::int64_t high;
};

// Both flags set gives [0, 1], an open condition; only canHold gives [1, 1], and only canFail
// gives [0, 0].
Span truth(bool canFail, bool canHold) {
    return {canFail ? 0 : 1, canHold ? 1 : 0};
}

// The program run on the ranges of its values: the pond in pondLow..pondHigh, each trunk in
// any column. widest, when given, gets the largest magnitude that any value on the way takes.
Span spanOf(const std::vector<Step>& program, int pondLow, int pondHigh,
            std::int64_t* widest = nullptr) {
    std::vector<Span> stack;
    for (const Step& s : program) {
        // The top of the stack is the result of the step before, so it is measured here, and the
        // last result is measured after the loop. The bounds of a within are not counted, but the
        // parser already keeps them to 2147483647 either side of zero.
        if (widest && !stack.empty())
            *widest = std::max({*widest, -stack.back().low, stack.back().high});
        // Two reads of one trunk are treated as unrelated: tree1 - tree1 gets [-49, 49] and not 0.
        // Ranges can therefore come out too wide but not too narrow, which is why a possible
        // column may hold no match.
        if (s.op == Op::number || s.op == Op::pond || s.op == Op::trunk) {
            stack.push_back(s.op == Op::number ? Span{s.value, s.value}
                            : s.op == Op::pond ? Span{pondLow, pondHigh}
                                               : Span{0, COLUMNS - 1});
            continue;
        }
        // A copy, because the two-operand steps pop the original before they use it.
        const Span b = stack.back();
        if (s.op == Op::negate || s.op == Op::abs || s.op == Op::within || s.op == Op::negation) {
            Span& a = stack.back();
            switch (s.op) {
            case Op::negate:
                a = {-b.high, -b.low};
                break;
            case Op::abs:
                // [-5, -2] turns into [2, 5], while [-3, 2] straddles zero and turns into [0, 3].
                a = b.low >= 0   ? b
                    : b.high < 0 ? Span{-b.high, -b.low}
                                 : Span{0, std::max(-b.low, b.high)};
                break;
            case Op::within:
                // The parser accepts a reversed range such as 5..3, which no value meets. Without
                // the test of value against high, an operand of [0, 49] would seem able to hold.
                a = truth(b.low < s.value || b.high > s.high,
                          s.value <= s.high && b.high >= s.value && b.low <= s.high);
                break;
            default:
                a = {1 - b.high, 1 - b.low};
                break;
            }
            continue;
        }
        stack.pop_back();
        Span& a = stack.back();
        switch (s.op) {
        case Op::add:
            a = {a.low + b.low, a.high + b.high};
            break;
        case Op::subtract:
            a = {a.low - b.high, a.high - b.low};
            break;
        case Op::min:
            a = {std::min(a.low, b.low), std::min(a.high, b.high)};
            break;
        case Op::max:
            a = {std::max(a.low, b.low), std::max(a.high, b.high)};
            break;
        case Op::equal:
            // Equality is certain only when both sides are the same single value, and possible as
            // soon as the ranges overlap: [0, 49] against [7, 7] stays open.
            a = truth(!(a.low == a.high && b.low == b.high && a.low == b.low),
                      a.low <= b.high && b.low <= a.high);
            break;
        case Op::unequal:
            a = truth(a.low <= b.high && b.low <= a.high,
                      !(a.low == a.high && b.low == b.high && a.low == b.low));
            break;
        case Op::less:
            // It can fail if the largest left value reaches the smallest right one, and can hold
            // if the smallest left value is below the largest right one. The other three orderings
            // follow the same pattern.
            a = truth(a.high >= b.low, a.low < b.high);
            break;
        case Op::lessOrEqual:
            a = truth(a.high > b.low, a.low <= b.high);
            break;
        case Op::greater:
            a = truth(a.low <= b.high, a.high > b.low);
            break;
        case Op::greaterOrEqual:
            a = truth(a.low < b.high, a.high >= b.low);
            break;
        case Op::all:
            // Conditions are 0 or 1, so "and" is the minimum of the ends and "or", in the default
            // below, the maximum.
            a = {std::min(a.low, b.low), std::min(a.high, b.high)};
            break;
        default:
            a = {std::max(a.low, b.low), std::max(a.high, b.high)};
            break;
        }
    }
    if (widest)
        *widest = std::max({*widest, -stack.back().low, stack.back().high});
    return stack.back();
}

std::size_t stackNeeded(const std::vector<Step>& program) {
    std::size_t depth = 0;
    std::size_t most = 0;
    for (const Step& s : program) {
        // Only a push can set a new maximum. "pond = 5" goes through depths 1, 2 and 1, and so
        // needs 2.
        if (s.op == Op::number || s.op == Op::pond || s.op == Op::trunk)
            most = std::max(most, ++depth);
        else if (s.op != Op::negate && s.op != Op::abs && s.op != Op::within &&
                 s.op != Op::negation)
            depth--;
    }
    return most;
}

} // namespace

SeedCondition::SeedCondition(const std::vector<Expression>& expressions) {
    for (const Expression& expression : expressions) {
        Compiler(expression, program).condition();
        // The first expression has nothing to join with. Joining after each later one gives A, B,
        // all, C, all, so a single earlier result waits on the stack.
        if (&expression != &expressions.front())
            program.push_back({Op::all, 0, 0});
    }
    // With no expressions the program is the constant 1, which holds for any planting and leaves
    // the stack its one result.
    if (program.empty())
        program.push_back({Op::number, 1, 0});
    stackDepth = stackNeeded(program);
    // holds() writes to an array of STACK values without checking, so this test is what keeps it
    // within bounds.
    if (stackDepth > STACK)
        throw std::length_error("a condition nested beyond what the parser lets through");
    std::int64_t widest = 0;
    spanOf(program, 0, COLUMNS - 1, &widest);
    narrow = widest <= INT32_MAX;
    for (int pond = 0; pond < COLUMNS; pond++) {
        // With the pond fixed and the trunks free, a high of 1 means some planting may match and a
        // low of 1 means they all do.
        const Span span = spanOf(program, pond, pond);
        if (span.high == 1)
            possiblePonds |= std::uint64_t{1} << pond;
        if (span.low == 1)
            surePonds |= std::uint64_t{1} << pond;
    }
}

// The second program runs with the first's result below it, hence the extra 1: depths 3 and 3 make
// 4. The masks need no new run, since spanOf() takes the minimum of both ends for "all", which for
// 0 and 1 is the same as intersecting the bits.
SeedCondition::SeedCondition(const SeedCondition& first, const SeedCondition& second)
    : program(first.program), stackDepth(std::max(first.stackDepth, second.stackDepth + 1)),
      narrow(first.narrow && second.narrow),
      possiblePonds(first.possiblePonds & second.possiblePonds),
      surePonds(first.surePonds & second.surePonds) {
    // Past MAX_STEPS by the few steps of the second at most, which the search makes itself:
    // the limit is for what a user's text may grow to.
    program.insert(program.end(), second.program.begin(), second.program.end());
    program.push_back({Op::all, 0, 0});
}

// The analyzer cannot see that every program comes from the compiler, whose steps read only
// what the steps before them pushed, so that no value read is one never written.
// NOLINTBEGIN(clang-analyzer-core.uninitialized.Assign,clang-analyzer-core.UndefinedBinaryOperatorResult)
bool SeedCondition::holds(int pond, const std::int8_t trunks[3]) const {
    std::int64_t stack[STACK];
    std::size_t top = 0; // the number of values on it
    for (const Step& s : program) {
        switch (s.op) {
        case Op::number:
            stack[top++] = s.value;
            continue;
        case Op::pond:
            stack[top++] = pond;
            continue;
        case Op::trunk:
            // The masks and the 32-bit flag assume trunk columns from 0 to 49, so they describe
            // this result only for such input.
            stack[top++] = static_cast<unsigned char>(trunks[s.value]);
            continue;
        default:
            break;
        }
        std::int64_t& a = stack[top - 1];
        switch (s.op) {
        case Op::negate:
            a = -a;
            continue;
        case Op::abs:
            a = a < 0 ? -a : a;
            continue;
        case Op::within:
            a = a >= s.value && a <= s.high;
            continue;
        case Op::negation:
            a = a == 0;
            continue;
        default:
            break;
        }
        // The right operand is on top, which matters for subtract and the orderings. The result
        // replaces the left one in place.
        const std::int64_t b = stack[--top];
        std::int64_t& left = stack[top - 1];
        switch (s.op) {
        case Op::add:
            left += b;
            break;
        case Op::subtract:
            left -= b;
            break;
        case Op::min:
            left = std::min(left, b);
            break;
        case Op::max:
            left = std::max(left, b);
            break;
        case Op::equal:
            left = left == b;
            break;
        case Op::unequal:
            left = left != b;
            break;
        case Op::less:
            left = left < b;
            break;
        case Op::lessOrEqual:
            left = left <= b;
            break;
        case Op::greater:
            left = left > b;
            break;
        case Op::greaterOrEqual:
            left = left >= b;
            break;
        case Op::all:
            left = left != 0 && b != 0;
            break;
        default:
            left = left != 0 || b != 0;
            break;
        }
    }
    // A complete program leaves exactly one value, at the bottom.
    return stack[0] != 0;
}
// NOLINTEND(clang-analyzer-core.uninitialized.Assign,clang-analyzer-core.UndefinedBinaryOperatorResult)
