/*
 * Decides whether a seed's pond, trunks and flowers meet a list of conditions, and beforehand
 * whether they could hold or fail at all. splitOnFlowers cuts conditions at their outer "and"s
 * into parts that read flowers and parts that do not. The FlowerCondition constructor marks the
 * free columns of each part, bounds the steps of its walk and walks it once on ranges; holds then
 * walks the same nodes on one seed's numbers. Both walks are the Walk template, which picks the
 * arithmetic by overload on its value type.
 */
#include "flowercondition.h"

#include <algorithm>
#include <cstdint>
#include <stdexcept>

namespace {

// Columns run from 0 to 49; the constructor takes its ranges from this.
constexpr int COLUMNS = 50;
// Stands for a tree or flower not chosen yet. It must lie outside the array indexes, which start
// at 0.
constexpr int UNBOUND = -1;

// Rests on the order of ExprKind: flower to flower5 must stay together with no other kind between
// them.
bool isFlower(ExprKind kind) {
    return kind >= ExprKind::flower && kind <= ExprKind::flower5;
}
// Rests on the enum's order too: a kind placed from within up to all would be expanded over trees
// and flowers as a comparison is.
bool isComparison(ExprKind kind) {
    return kind >= ExprKind::within && kind < ExprKind::all;
}

// The first node of each node's subtree: the parser writes a subtree's nodes one after the
// other, its root last, so a subtree is the nodes from its first to its root.
std::vector<std::size_t> subtreeStarts(const std::vector<ExprNode>& nodes) {
    // One forward pass is enough, as operands come before their node. For "pond < 3 and flower1 >
    // 2" the nodes are pond, 3, less, flower1, 2, greater, all: greater, at 5, starts at 3, and
    // all, at 6, starts at 0.
    std::vector<std::size_t> first(nodes.size());
    for (std::size_t i = 0; i < nodes.size(); i++) {
        first[i] = i;
        for (const std::size_t operand : nodes[i].operands)
            first[i] = std::min(first[i], first[operand]);
    }
    return first;
}

Expression subtree(const Expression& expression, std::size_t root, std::size_t first) {
    Expression part;
    part.nodes.assign(expression.nodes.begin() + static_cast<std::ptrdiff_t>(first),
                      expression.nodes.begin() + static_cast<std::ptrdiff_t>(root) + 1);
    // Operands are indexes into the whole expression, so they are shifted to the copy: cut out
    // from 3 to 5, the operands 3 and 4 become 0 and 1. None falls below first, the lowest index
    // in the subtree.
    for (ExprNode& node : part.nodes) {
        for (std::size_t& operand : node.operands)
            operand -= first;
    }
    return part;
}

// What a value can be, low to high; a condition's 0 is false and 1 true.
struct Span {
    // Both ends are included; a condition that may go either way is {0, 1}.
    std::int64_t low;
    std::int64_t high;
};

// The arithmetic on values, and the same on the ranges of values, so that one walk of the
// expression gives both a seed's answer and what any seed's could be.
std::int64_t truth(bool holds) {
    return holds ? 1 : 0;
}
// At least one of the two must be true, or low would end up above high.
Span truth(bool canFail, bool canHold) {
    return {canFail ? 0 : 1, canHold ? 1 : 0};
}

std::int64_t add(std::int64_t a, std::int64_t b) {
    return a + b;
}
std::int64_t subtract(std::int64_t a, std::int64_t b) {
    return a - b;
}
std::int64_t negate(std::int64_t a) {
    return -a;
}
std::int64_t magnitude(std::int64_t a) {
    return a < 0 ? -a : a;
}
// On conditions, with 0 and 1 for values, the lesser is "and" and the greater is "or"; the walk
// uses these two for both.
std::int64_t least(std::int64_t a, std::int64_t b) {
    return std::min(a, b);
}
std::int64_t most(std::int64_t a, std::int64_t b) {
    return std::max(a, b);
}
std::int64_t within(std::int64_t a, std::int64_t low, std::int64_t high) {
    return truth(a >= low && a <= high);
}
std::int64_t compare(ExprKind kind, std::int64_t a, std::int64_t b) {
    switch (kind) {
    case ExprKind::equal:
        return truth(a == b);
    case ExprKind::unequal:
        return truth(a != b);
    case ExprKind::less:
        return truth(a < b);
    case ExprKind::lessOrEqual:
        return truth(a <= b);
    case ExprKind::greater:
        return truth(a > b);
    default:
        return truth(a >= b);
    }
}
std::int64_t opposite(std::int64_t a) {
    return 1 - a;
}

Span add(Span a, Span b) {
    return {a.low + b.low, a.high + b.high};
}
// The lowest difference takes the highest b: {0, 49} less {0, 49} is {-49, 49}.
Span subtract(Span a, Span b) {
    return {a.low - b.high, a.high - b.low};
}
Span negate(Span a) {
    return {-a.high, -a.low};
}
// A range across zero reaches down to 0, so {-3, 5} gives {0, 5}, while {-7, -2} turns round to
// {2, 7}.
Span magnitude(Span a) {
    return a.low >= 0 ? a : a.high < 0 ? Span{-a.high, -a.low} : Span{0, std::max(-a.low, a.high)};
}
Span least(Span a, Span b) {
    return {std::min(a.low, b.low), std::min(a.high, b.high)};
}
Span most(Span a, Span b) {
    return {std::max(a.low, b.low), std::max(a.high, b.high)};
}
// It can fail when a sticks out on either side, and can hold when the two ranges overlap. With low
// above high nothing fits, and the result is {0, 0}.
Span within(Span a, std::int64_t low, std::int64_t high) {
    return truth(a.low < low || a.high > high, low <= high && a.high >= low && a.low <= high);
}
Span compare(ExprKind kind, Span a, Span b) {
    // Two ranges that meet can be equal; they must be equal only when each is the same single
    // value.
    const bool meet = a.low <= b.high && b.low <= a.high;
    const bool same = a.low == a.high && b.low == b.high && a.low == b.low;
    switch (kind) {
    case ExprKind::equal:
        return truth(!same, meet);
    case ExprKind::unequal:
        return truth(meet, !same);
    // Less can fail if the highest a reaches the lowest b, and can hold if the lowest a is under
    // the highest b. {0, 49} against {50, 50} gives {1, 1}, against {49, 49} it gives {0, 1}.
    case ExprKind::less:
        return truth(a.high >= b.low, a.low < b.high);
    case ExprKind::lessOrEqual:
        return truth(a.high > b.low, a.low <= b.high);
    case ExprKind::greater:
        return truth(a.low <= b.high, a.high > b.low);
    default:
        return truth(a.low < b.high, a.high >= b.low);
    }
}
// The ends change places, so that low stays the lower one.
Span opposite(Span a) {
    return {1 - a.high, 1 - a.low};
}

// The second parameter is unused and only selects the overload for the walk's value type.
std::int64_t literal(std::int64_t value, std::int64_t) {
    return value;
}
Span literal(std::int64_t value, Span) {
    return {value, value};
}

// The columns a walk reads: those of a seed, or for the ranges every column.
template <typename Value> struct Columns {
    Value pond;
    Value trunks[3];
    Value flowers[FLOWERS];
};

template <typename Value> class Walk {
  public:
    // Keeps references only, so the vectors and the columns must outlive the walk.
    Walk(const std::vector<ExprNode>& nodes, const std::vector<bool>& freeTree,
         const std::vector<bool>& freeFlower, const Columns<Value>& columns)
        : nodes(nodes), freeTree(freeTree), freeFlower(freeFlower), columns(columns) {}

    // The root is the last node; an expression needs at least one.
    Value whole() const { return value(nodes.size() - 1, UNBOUND, UNBOUND); }

  private:
    const std::vector<ExprNode>& nodes;
    const std::vector<bool>& freeTree;   // "tree" stands in the node outside min and max
    const std::vector<bool>& freeFlower; // the same of "flower"
    const Columns<Value>& columns;

    // The node's value for each tree and flower that it binds, joined.
    template <typename Join>
    Value each(std::size_t index, bool trees, bool flowers, int tree, int flower, Join join) const {
        // The first value starts the join, since a zero would spoil a minimum: of 7 and 9 it would
        // make 0. A column that is not to be bound here runs its loop once, with the binding
        // passed in.
        Value joined{};
        bool first = true;
        for (int t = trees ? 0 : tree; t <= (trees ? 2 : tree); t++) {
            for (int f = flowers ? 0 : flower; f <= (flowers ? FLOWERS - 1 : flower); f++) {
                const Value v = value(index, t, f);
                joined = first ? v : join(joined, v);
                first = false;
            }
        }
        return joined;
    }

    Value value(std::size_t index, int tree, int flower) const {
        const ExprNode& node = nodes[index];
        // Hands the bindings down unchanged, so both sides of a comparison read the same tree and
        // flower.
        const auto operand = [&](std::size_t i) { return value(node.operands[i], tree, flower); };
        const auto either = [](Value a, Value b) { return most(a, b); };
        // A comparison with a free "tree" or "flower" holds if it does for any choice: "tree < 10"
        // with trunks 4, 12 and 30 gives 1, 0, 0, joined to 1. Under "not" that becomes 0, so the
        // negation asks that no trunk fits. Comparisons joined by "and" choose separately. The
        // second call finds the columns bound and goes on to the switch.
        if (isComparison(node.kind) &&
            ((tree == UNBOUND && freeTree[index]) || (flower == UNBOUND && freeFlower[index])))
            return each(index, tree == UNBOUND && freeTree[index],
                        flower == UNBOUND && freeFlower[index], tree, flower, either);
        switch (node.kind) {
        case ExprKind::number:
            return literal(node.value, Value{});
        case ExprKind::pond:
            return columns.pond;
        case ExprKind::tree:
            // A comparison, min or max above must have bound the tree by now; the same goes for
            // the flower below.
            return columns.trunks[tree];
        case ExprKind::tree1:
        case ExprKind::tree2:
        case ExprKind::tree3:
            return columns.trunks[static_cast<int>(node.kind) - static_cast<int>(ExprKind::tree1)];
        case ExprKind::flower:
            return columns.flowers[flower];
        case ExprKind::flower1:
        case ExprKind::flower2:
        case ExprKind::flower3:
        case ExprKind::flower4:
        case ExprKind::flower5:
            return columns
                .flowers[static_cast<int>(node.kind) - static_cast<int>(ExprKind::flower1)];
        case ExprKind::min:
        case ExprKind::max: {
            const auto join = [&node](Value a, Value b) {
                return node.kind == ExprKind::min ? least(a, b) : most(a, b);
            };
            Value joined{};
            // Each argument runs over all its free columns, even if a comparison outside has bound
            // them: in "tree - min(tree) > 5" with trunks 4, 12 and 30, the tree 12 is still
            // compared with the least of all three, and 12 - 4 is 8.
            for (std::size_t i = 0; i < node.operands.size(); i++) {
                const std::size_t argument = node.operands[i];
                const Value v =
                    each(argument, freeTree[argument], freeFlower[argument], tree, flower, join);
                joined = i == 0 ? v : join(joined, v);
            }
            return joined;
        }
        case ExprKind::add:
            return add(operand(0), operand(1));
        case ExprKind::subtract:
            return subtract(operand(0), operand(1));
        case ExprKind::negate:
            return negate(operand(0));
        case ExprKind::abs:
            return magnitude(operand(0));
        case ExprKind::within:
            return within(operand(0), node.value, node.high);
        case ExprKind::all:
            return least(operand(0), operand(1));
        case ExprKind::either:
            return most(operand(0), operand(1));
        case ExprKind::negation:
            return opposite(operand(0));
        // Any kind without a case above ends up here, and in compare any kind without a case there
        // counts as "at least". A new kind needs its own case.
        default:
            return compare(node.kind, operand(0), operand(1));
        }
    }
};

// The steps the walk of a node takes, as many as its copies for the trees and flowers that it
// binds, up to more than limit: the same for any binding, so counted once for each kind of one.
class StepCount {
  public:
    StepCount(const std::vector<ExprNode>& nodes, const std::vector<bool>& freeTree,
              const std::vector<bool>& freeFlower, std::size_t limit)
        : nodes(nodes), freeTree(freeTree), freeFlower(freeFlower), limit(limit),
          known(nodes.size() * 4, 0) {}

    std::size_t of(std::size_t index, bool treeBound, bool flowerBound) {
        // Four slots a node, one for each pair of bound flags. The reference survives the
        // recursion because known is never resized.
        std::size_t& count = known[index * 4 + (treeBound ? 2 : 0) + (flowerBound ? 1 : 0)];
        if (count != 0)
            return count;
        const ExprNode& node = nodes[index];
        std::size_t steps = 1;
        if (isComparison(node.kind) &&
            ((!treeBound && freeTree[index]) || (!flowerBound && freeFlower[index]))) {
            const bool trees = !treeBound && freeTree[index];
            const bool flowers = !flowerBound && freeFlower[index];
            // "tree < 10" takes 3 steps with the tree bound, one for each node, and 3 * 3 = 9 with
            // it free.
            steps = copies(trees, flowers) * of(index, treeBound || trees, flowerBound || flowers);
        } else {
            for (const std::size_t operand : node.operands) {
                // As in the walk, min and max bind their arguments' free columns afresh: min(tree,
                // 5) takes 1 + 3 + 1 = 5 steps.
                const bool rebinds = node.kind == ExprKind::min || node.kind == ExprKind::max;
                const bool trees = rebinds && freeTree[operand];
                const bool flowers = rebinds && freeFlower[operand];
                steps = capped(steps + copies(trees, flowers) *
                                           of(operand, treeBound || trees, flowerBound || flowers));
            }
        }
        count = capped(steps);
        return count;
    }

  private:
    const std::vector<ExprNode>& nodes;
    const std::vector<bool>& freeTree;
    const std::vector<bool>& freeFlower;
    std::size_t limit;
    std::vector<std::size_t> known; // 0 while not counted

    static std::size_t copies(bool trees, bool flowers) {
        return std::size_t{trees ? 3u : 1u} * std::size_t{flowers ? unsigned{FLOWERS} : 1u};
    }
    // Stopping at limit + 1 still shows that the limit is passed, and keeps the products of nested
    // min and max from growing until they overflow.
    std::size_t capped(std::size_t steps) const { return std::min(steps, limit + 1); }
};

// Whether "tree" or a flower stands in each node outside the min and max that bind it.
void freeColumns(const std::vector<ExprNode>& nodes, std::vector<bool>& trees,
                 std::vector<bool>& flowers) {
    trees.assign(nodes.size(), false);
    flowers.assign(nodes.size(), false);
    for (std::size_t i = 0; i < nodes.size(); i++) {
        trees[i] = nodes[i].kind == ExprKind::tree;
        flowers[i] = nodes[i].kind == ExprKind::flower;
        // Their own entries stay false, so nothing above them binds a column that they have bound
        // already.
        if (nodes[i].kind == ExprKind::min || nodes[i].kind == ExprKind::max)
            continue;
        for (const std::size_t operand : nodes[i].operands) {
            trees[i] = trees[i] || trees[operand];
            flowers[i] = flowers[i] || flowers[operand];
        }
    }
}

} // namespace

bool readsFlowers(const Expression& expression) {
    return std::any_of(expression.nodes.begin(), expression.nodes.end(),
                       [](const ExprNode& node) { return isFlower(node.kind); });
}

// An expression must not be empty. A part under "or" or "not" is not cut, so a single flower in it
// sends the whole part to the flowers.
FlowerSplit splitOnFlowers(const std::vector<Expression>& expressions) {
    FlowerSplit split;
    for (const Expression& expression : expressions) {
        const std::vector<std::size_t> first = subtreeStarts(expression.nodes);
        // A chain of "and" nests to the left as deep as it is long: walked without recursion.
        std::vector<std::size_t> pending = {expression.nodes.size() - 1};
        while (!pending.empty()) {
            const std::size_t root = pending.back();
            pending.pop_back();
            const ExprNode& node = expression.nodes[root];
            if (node.kind == ExprKind::all) {
                // The right side goes on the stack first, so the left is taken first and parts
                // keep their written order.
                pending.push_back(node.operands[1]);
                pending.push_back(node.operands[0]);
                continue;
            }
            Expression part = subtree(expression, root, first[root]);
            (readsFlowers(part) ? split.flowers : split.planting).push_back(std::move(part));
        }
    }
    return split;
}

FlowerCondition::FlowerCondition(std::vector<Expression> expressions) {
    std::size_t steps = 0;
    for (Expression& expression : expressions) {
        parts.emplace_back();
        Part& part = parts.back();
        part.expression = std::move(expression);
        const std::vector<ExprNode>& nodes = part.expression.nodes;
        freeColumns(nodes, part.freeTree, part.freeFlower);
        // Counted before the walk on ranges, which takes the same steps, so a condition that is
        // too long is refused without being walked. The limit is for all parts together.
        steps += StepCount(nodes, part.freeTree, part.freeFlower, MAX_STEPS)
                     .of(nodes.size() - 1, false, false);
        if (steps > MAX_STEPS)
            throw std::length_error("a condition of more steps than a seed may take");
        const Span column = {0, COLUMNS - 1};
        const Columns<Span> any = {
            column, {column, column, column}, {column, column, column, column, column}};
        // The ranges treat each reading of a column as independent, so "pond - pond > 0" compares
        // {-49, 49} with 0 and seems possible. A canHold of false is therefore certain for columns
        // 0 to 49, but true is no promise; likewise mustHold is certain only when true.
        const Span span = Walk<Span>(nodes, part.freeTree, part.freeFlower, any).whole();
        canHold = canHold && span.high == 1;
        mustHold = mustHold && span.low == 1;
    }
}

// All parts must hold, and the first that fails ends the check; with no parts the answer is true.
bool FlowerCondition::holds(const Planting& planting, const Flowers& flowers) const {
    Columns<std::int64_t> columns = {};
    // The casts give each column as 0 to 255, so none enters the arithmetic as a negative number.
    columns.pond = static_cast<unsigned char>(planting.pond);
    for (int t = 0; t < 3; t++)
        columns.trunks[t] = static_cast<unsigned char>(planting.trunks[t]);
    for (int f = 0; f < FLOWERS; f++)
        columns.flowers[f] = static_cast<unsigned char>(flowers.columns[f]);
    for (const Part& part : parts) {
        if (Walk<std::int64_t>(part.expression.nodes, part.freeTree, part.freeFlower, columns)
                .whole() == 0)
            return false;
    }
    return true;
}
