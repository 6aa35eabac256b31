#ifndef TESSALOAM_SEEDEXPR_H
#define TESSALOAM_SEEDEXPR_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// A condition on where a seed puts its pond and trees, as text reads it:
//
//   condition  = all { "or" all }
//   all        = negation { "and" negation }
//   negation   = "not" negation | comparison
//   comparison = sum [ ("=" | "!=" | "<" | "<=" | ">" | ">=") sum | "in" bound ".." bound ]
//   sum        = sign { ("+" | "-") sign }
//   sign       = "-" sign | primary
//   primary    = number | "pond" | "tree" | "tree1" | "tree2" | "tree3"
//              | ("abs" | "min" | "max") "(" sum { "," sum } ")" | "(" condition ")"
//
// with abs taking one argument. A parenthesis holds a condition or a number, so which one a
// part is is known only once it is read: the parser checks each where it is used.

enum class ExprKind {
    number,
    pond,
    tree, // any one of the three: the comparison around it holds when it does for some tree
    tree1,
    tree2,
    tree3,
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

// Parses text into expression, or says where it fails.
ExprError parseExpression(const std::string& text, Expression& expression);

// The message of an error, on two lines: what was expected, then the text with a caret under
// the character, as a compiler shows one. indent goes before the text.
std::string describeError(const std::string& text, const ExprError& error,
                          const std::string& indent);

#endif
