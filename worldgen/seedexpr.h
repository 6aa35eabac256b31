#ifndef TESSALOAM_SEEDEXPR_H
#define TESSALOAM_SEEDEXPR_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// A condition on where a seed puts its pond, trees and flowers, as text reads it:
//
//   condition  = all { "or" all }
//   all        = negation { "and" negation }
//   negation   = "not" negation | comparison
//   comparison = sum [ ("=" | "!=" | "<" | "<=" | ">" | ">=") sum | "in" bound ".." bound ]
//   sum        = sign { ("+" | "-") sign }
//   sign       = "-" sign | primary
//   primary    = number | "pond" | "tree" | "tree1" | "tree2" | "tree3"
//              | "flower" | "flower1" | "flower2" | "flower3" | "flower4" | "flower5"
//              | ("abs" | "min" | "max") "(" sum { "," sum } ")" | "(" condition ")"
//
// with abs taking one argument, and the flowers only where the worlds have them. A parenthesis
// holds a condition or a number, so which one a part is is known only once it is read: the parser
// checks each where it is used.

enum class ExprKind {
    number,
    pond,
    tree, // any one of the three: the comparison around it holds when it does for some tree
    tree1,
    tree2,
    tree3,
    flower, // any one of the five, as tree is of the three
    flower1,
    flower2,
    flower3,
    flower4,
    flower5,
    add,
    subtract,
    negate,
    abs,
    min,
    max,
    within, // low..high, both included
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

struct ExprNode {
    ExprKind kind = ExprKind::number;
    std::int64_t value = 0;            // a number's, or a within's low bound
    std::int64_t high = 0;             // a within's high bound
    std::vector<std::size_t> operands; // indices of nodes
    std::size_t start = 0;             // where its text begins, for the messages
};

// What the text means: nodes whose operands come before them, the last the whole condition.
struct Expression {
    std::vector<ExprNode> nodes;
};

// Where the text stops making sense: the offset of the first wrong character (its length for
// the end) and what was expected there.
struct ExprError {
    std::size_t position = 0;
    std::string expected; // "" when the text is a condition
};

// Parses text into expression, or says where it fails. The flowers' columns are read only
// where flowers is set; elsewhere they are wrong, and the error says what makes them right.
ExprError parseExpression(const std::string& text, Expression& expression, bool flowers = false);

// The message of an error: what was expected and the text, on one line, then a caret under the
// wrong character on the line below, as a compiler shows one. lead is the width of what the
// line holds before the message, so that the caret stands under the character all the same.
std::string describeError(const std::string& text, const ExprError& error, std::size_t lead);

#endif
