// The conditions' parser: what each text means, where a wrong one stops and what it expected
// there, and the message with its caret.
#include "seedexpr.h"

#include <gtest/gtest.h>

namespace {

// The tree in prefix form, "(kind operands...)", with numbers and ranges spelt out.
std::string shape(const Expression& e, std::size_t index) {
    static const char* const names[] = {
        "number",  "pond",    "tree",    "tree1",   "tree2",   "tree3", "flower",
        "flower1", "flower2", "flower3", "flower4", "flower5", "+",     "-",
        "neg",     "abs",     "min",     "max",     "in",      "=",     "!=",
        "<",       "<=",      ">",       ">=",      "and",     "or",    "not"};
    const ExprNode& node = e.nodes[index];
    if (node.kind == ExprKind::number)
        return std::to_string(node.value);
    std::string text = names[static_cast<int>(node.kind)];
    if (node.operands.empty())
        return text;
    text = "(" + text;
    for (const std::size_t operand : node.operands)
        text += " " + shape(e, operand);
    if (node.kind == ExprKind::within)
        text += " " + std::to_string(node.value) + ".." + std::to_string(node.high);
    return text + ")";
}

TEST(SeedExpr, TextsMeanWhatTheirPrecedenceSays) {
    const struct {
        const char* text;
        const char* shape;
    } cases[] = {
        {"pond in 20..30", "(in pond 20..30)"},
        {"pond in -3..-1", "(in pond -3..-1)"},
        {"tree1=tree2", "(= tree1 tree2)"},
        {"pond != 3", "(!= pond 3)"},
        {"tree3 <= 4 or tree2 >= 5", "(or (<= tree3 4) (>= tree2 5))"},
        {"pond < 1 or pond > 2 and tree < 3", "(or (< pond 1) (and (> pond 2) (< tree 3)))"},
        {"(pond < 1 or pond > 2) and tree < 3", "(and (or (< pond 1) (> pond 2)) (< tree 3))"},
        {"not pond = 1 and tree = 2", "(and (not (= pond 1)) (= tree 2))"},
        {"not not pond = 1", "(not (not (= pond 1)))"},
        {"pond - tree1 + 2 = 0", "(= (+ (- pond tree1) 2) 0)"},
        {"- -pond = pond", "(= (neg (neg pond)) pond)"},
        {"abs(tree - pond) <= 3", "(<= (abs (- tree pond)) 3)"},
        {"max(tree) - min(tree) <= 6", "(<= (- (max tree) (min tree)) 6)"},
        {"min(tree1, tree2, pond + 1) > 4", "(> (min tree1 tree2 (+ pond 1)) 4)"},
        {"(tree1 - (pond)) > 0", "(> (- tree1 pond) 0)"},
        {"  pond\tin 1 .. 2  ", "(in pond 1..2)"},
        {"pond = 2147483647", "(= pond 2147483647)"},
    };
    for (const auto& c : cases) {
        Expression e;
        const ExprError error = parseExpression(c.text, e);
        ASSERT_EQ(error.expected, "") << c.text;
        EXPECT_EQ(shape(e, e.nodes.size() - 1), c.shape) << c.text;
    }
}

TEST(SeedExpr, AWrongTextStopsAtItsFirstWrongCharacter) {
    const std::string anything =
        "a number, a column (pond, tree, tree1, tree2, tree3), abs, min, max or '('";
    const std::string condition =
        "a number, a column (pond, tree, tree1, tree2, tree3), abs, min, max, not or '('";
    const std::string comparison = "a comparison: in, =, !=, <, <=, > or >=";
    const std::string number = "a number or a column, not a condition";
    const std::string more = "'and', 'or' or the end";
    const struct {
        const char* text;
        std::size_t position;
        std::string expected;
    } cases[] = {
        {"", 0, condition},
        {"   ", 3, condition},
        {"pond", 4, comparison},
        {"pond and tree < 3", 5, comparison},
        {"tree < 3 and pond", 17, comparison},
        {"not pond", 8, comparison},
        {"(pond)", 6, comparison},
        {"pond < 3 < 4", 9, more},
        {"pond < 3)", 8, more},
        {"pond = 3 4", 9, more},
        {"(pond < 3", 9, "')'"},
        {"pond <", 6, anything},
        {"pond < and", 7, anything},
        {"pond = -not", 8, anything},
        {"flower1 = 3", 0, "pond or a tree (a flower needs --flora)"},
        {"pond < 3 and flower in 1..2", 13, "pond or a tree (a flower needs --flora)"},
        {"min(tree, flower5) = 3", 10, "pond or a tree (a flower needs --flora)"},
        {"flowers = 3", 0, condition},
        {"pond = trees", 7, anything},
        {"pond # 3", 5, comparison},
        {"pond = 3 && tree = 4", 9, more},
        {"pond in 1...3", 11, "a whole number"},
        {"pond in 1..", 11, "a whole number"},
        {"pond in 1-3", 9, "'..' between the range's ends"},
        {"pond in 1.2", 9, "'..' between the range's ends"},
        {"pond in pond..3", 8, "a whole number"},
        {"pond = 2147483648", 7, "a number of at most 2147483647"},
        {"(pond < 1) + 1 = 2", 0, number},
        {"1 + (pond < 1) = 2", 4, number},
        {"(pond < 1) = 2", 0, number},
        {"(pond < 1) in 1..2", 0, number},
        {"abs(pond < 1) = 2", 9, "')'"},
        {"abs(pond, tree1) = 2", 8, "')'"},
        {"min(pond tree1) = 2", 9, "',' or ')'"},
        {"min() = 2", 4, anything},
        {"abs pond = 2", 4, "'(' and the arguments"},
        {"pond = 1 or", 11, condition},
        {"pond = 1 and not", 16, condition},
    };
    for (const auto& c : cases) {
        Expression e;
        const ExprError error = parseExpression(c.text, e);
        EXPECT_EQ(error.expected, c.expected) << c.text;
        EXPECT_EQ(error.position, c.position) << c.text;
        EXPECT_TRUE(e.nodes.empty()) << c.text;
    }
}

// Nesting beyond the limit is refused where it goes too deep, before the stack could run out.
TEST(SeedExpr, DeepNestingIsRefused) {
    const std::string deep = std::string(100, '(') + "pond = 1" + std::string(100, ')');
    Expression e;
    EXPECT_EQ(parseExpression(deep, e).expected, "");
    const std::string deeper = std::string(101, '(') + "pond = 1" + std::string(101, ')');
    const ExprError error = parseExpression(deeper, e);
    EXPECT_EQ(error.expected, "at most 100 levels of nesting");
    EXPECT_EQ(error.position, 100u); // the hundred and first parenthesis
    const ExprError signs = parseExpression("pond = " + std::string(200, '-') + "1", e);
    EXPECT_EQ(signs.expected, "at most 100 levels of nesting");
    const ExprError nots = parseExpression(std::string(50000, 'n') + " pond = 1", e);
    EXPECT_EQ(nots.position, 0u); // a name that is no column, not a crash
    std::string many;
    for (int i = 0; i < 200; i++)
        many += "not ";
    EXPECT_EQ(parseExpression(many + "pond = 1", e).expected, "at most 100 levels of nesting");
}

// The column of a terminal where the byte at offset shows: a tab goes on to the next multiple
// of eight, and the bytes after a UTF-8 character's first take none.
std::size_t shownColumn(const std::string& line, std::size_t offset) {
    std::size_t column = 0;
    for (std::size_t i = 0; i < offset; i++) {
        const auto c = static_cast<unsigned char>(line[i]);
        if (c == '\t')
            column = (column / 8 + 1) * 8;
        else if ((c & 0xc0) != 0x80)
            column++;
    }
    return column;
}

// One line that says what was expected and shows the text, then the caret under the wrong
// character as a terminal shows both lines, whatever stands before the message on its line:
// a tab keeps its place, a character of several bytes takes one column, and a line break in
// the text shows as a space.
TEST(SeedExpr, TheCaretStandsUnderTheWrongCharacter) {
    const struct {
        std::string text;
        std::string firstLine;
        std::size_t wrong; // the wrong character's offset in the text
    } cases[] = {
        {"pond < 3 < 4", "expected 'and', 'or' or the end: pond < 3 < 4", 9},
        {"pond", "expected a comparison: in, =, !=, <, <=, > or >=: pond", 4},
        {"\tpond ?", "expected a comparison: in, =, !=, <, <=, > or >=: \tpond ?", 6},
        {"pond in 2x..30", "expected '..' between the range's ends: pond in 2x..30", 9},
        {"pond = \xc3\xa9t\xc3\xa9",
         "expected a number, a column (pond, tree, tree1, tree2, tree3), abs, min, max or '(': "
         "pond = \xc3\xa9t\xc3\xa9",
         7},
        {"tree = 1 and \xc3\xa9 = 2",
         "expected a number, a column (pond, tree, tree1, tree2, tree3), abs, min, max, not or "
         "'(': tree = 1 and \xc3\xa9 = 2",
         13},
        {"pond = 1\nand\ttree ! 3",
         "expected a comparison: in, =, !=, <, <=, > or >=: pond = 1 and\ttree ! 3", 18},
        {"",
         "expected a number, a column (pond, tree, tree1, tree2, tree3), abs, min, max, not or "
         "'(': ",
         0},
    };
    for (const auto& c : cases) {
        for (const std::string before : {"", "tessaloam: --where: "}) {
            Expression e;
            const ExprError error = parseExpression(c.text, e);
            ASSERT_EQ(error.position, c.wrong) << c.text;
            const std::string message = before + describeError(c.text, error, before.size());
            const std::size_t newline = message.find('\n');
            ASSERT_NE(newline, std::string::npos) << message;
            const std::string first = message.substr(0, newline);
            const std::string caret = message.substr(newline + 1);
            EXPECT_EQ(first, before + c.firstLine) << c.text;
            ASSERT_FALSE(caret.empty()) << message;
            EXPECT_EQ(caret.back(), '^') << message;
            EXPECT_EQ(caret.find_first_not_of(" \t"), caret.size() - 1) << message;
            const std::size_t textStart = first.size() - c.text.size();
            EXPECT_EQ(shownColumn(caret, caret.size() - 1), shownColumn(first, textStart + c.wrong))
                << message;
        }
    }
}

// With the flowers, their columns are read, and the message of what was expected names them.
TEST(SeedExpr, FlowersAreColumnsWhereTheWorldsHaveThem) {
    Expression e;
    EXPECT_EQ(parseExpression("min(flower) < flower1 + flower5", e, true).expected, "");
    EXPECT_FALSE(e.nodes.empty());
    const ExprError error = parseExpression("flower6 = 3", e, true);
    EXPECT_EQ(error.expected, "a number, a column (pond, tree, tree1, tree2, tree3, flower, "
                              "flower1 to flower5), abs, min, max, not or '('");
    EXPECT_EQ(error.position, 0u);
}

} // namespace
