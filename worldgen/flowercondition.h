#ifndef TESSALOAM_FLOWERCONDITION_H
#define TESSALOAM_FLOWERCONDITION_H

#include "seedexpr.h"
#include "seedflowers.h"
#include "seedsearch.h"

#include <cstddef>
#include <vector>

// Conditions that read the flowers' columns, which the kernels do not plant: the parts that
// read none go to SeedCondition and the kernels, and the rest is asked of their matches, one
// seed at a time.

// Whether the expression reads a flower's column.
bool readsFlowers(const Expression& expression);

// The expressions as parts that all hold together (each "and" at the top split), those that
// read no flower apart from those that do.
struct FlowerSplit {
    std::vector<Expression> planting;
    std::vector<Expression> flowers;
};
FlowerSplit splitOnFlowers(const std::vector<Expression>& expressions);

// "flower" is bound as "tree" is: a comparison that holds it outside min and max holds when it
// does for some one of the five, and an argument of min or max that holds it is five; one that
// holds both holds for some tree and some flower.
class FlowerCondition {
  public:
    // The steps a seed may take at most, so that no condition costs more than a
    // moment: beyond them, std::length_error from the constructor.
    static constexpr std::size_t MAX_STEPS = std::size_t{1} << 14;

    // All of the expressions; none is a condition that always holds.
    explicit FlowerCondition(std::vector<Expression> expressions);

    bool holds(const Planting& planting, const Flowers& flowers) const;
    // Whether the ranges of the columns leave any world that meets them.
    bool possible() const { return canHold; }
    // Whether every world meets them, whatever its columns.
    bool certain() const { return mustHold; }

  private:
    struct Part {
        Expression expression;
        std::vector<bool> freeTree;   // "tree" stands in the node outside min and max
        std::vector<bool> freeFlower; // the same of "flower"
    };
    std::vector<Part> parts;
    bool canHold = true;
    bool mustHold = true;
};

#endif
