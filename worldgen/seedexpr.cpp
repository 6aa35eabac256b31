/*
 * Parses the text of a condition by recursive descent, one method for each level of precedence,
 * with a single token read ahead. The methods append nodes to the caller's Expression and hand
 * back their indices, so operands are stored before the node that uses them and the root comes
 * last. Numbers and conditions share the same methods and are told apart by the kind of the
 * finished node at the point of use. A failure is thrown from any depth and caught in
 * parseExpression(), which returns it as a position and an expectation; describeError() lays that
 * out above a caret.
 */
#include "seedexpr.h"

#include <cctype>

namespace {

// Deeper nesting is refused, so that no text can exhaust the stack of the parser or of the
// program the condition compiles to.
constexpr int MAX_NESTING = 100;
// Literals and range bounds up to this size fit in a signed 32-bit number with either sign.
constexpr std::int64_t MAX_NUMBER = 2147483647;

// wrong marks a character that starts no token, such as a lone '!' or '.'. No rule accepts it, so
// it is reported by whichever rule meets it, with what that rule expected.
enum class Token {
    end,
    number,
    name,
    open,
    close,
    comma,
    plus,
    minus,
    range,
    equal,
    unequal,
    less,
    lessOrEqual,
    greater,
    greaterOrEqual,
    wrong,
};

struct ParseFailure {
    ExprError error;
};

// A rule starts with token on its first token and returns with token on the first one after it.
// The text and the expression are held by reference and must outlive the parser.
class Parser {
  public:
    Parser(const std::string& text, Expression& expression, bool flowers)
        : text(text), expression(expression), flowers(flowers) {
        advance();
    }

    void whole() {
        const std::size_t condition = either();
        // Checked before the end of the text, so that "pond 5" is told that a comparison is
        // missing and not that "and" or "or" is.
        mustBeCondition(condition);
        if (token != Token::end)
            fail("'and', 'or' or the end");
    }

  private:
    const std::string& text;
    Expression& expression;
    bool flowers; // their columns may be read
    Token token = Token::end;
    std::size_t start = 0; // of the token
    std::size_t next = 0;  // after it
    int nesting = 0;
    bool conditionMayStart = false; // "not" is expected where the token stands

    // Points at the current token, so a check has to run before advance() leaves the token it is
    // about.
    [[noreturn]] void fail(const std::string& expected) const {
        throw ParseFailure{{start, expected}};
    }

    std::string word() const { return text.substr(start, next - start); }
    bool isWord(const char* name) const { return token == Token::name && word() == name; }

    void advance() {
        conditionMayStart = false;
        std::size_t at = next;
        // The character functions are undefined for negative values, which a plain char can have
        // in UTF-8 text, hence the casts here and below.
        while (at < text.size() && std::isspace(static_cast<unsigned char>(text[at])) != 0)
            at++;
        start = at;
        next = at + 1;
        if (at == text.size()) {
            token = Token::end;
            // Takes back the step past the character, so that the end token is empty, its position
            // is the text's length, and another call stays there.
            next = at;
            return;
        }
        const char c = text[at];
        const char after = at + 1 < text.size() ? text[at + 1] : '\0';
        const auto isNameCharacter = [](char x) {
            return std::isalnum(static_cast<unsigned char>(x)) != 0 || x == '_';
        };
        // Only digits belong to a number, so "1..5" splits into 1, '..' and 5. A sign is a token
        // of its own.
        if (std::isdigit(static_cast<unsigned char>(c)) != 0) {
            while (next < text.size() && std::isdigit(static_cast<unsigned char>(text[next])) != 0)
                next++;
            token = Token::number;
        } else if (std::isalpha(static_cast<unsigned char>(c)) != 0) {
            while (next < text.size() && isNameCharacter(text[next]))
                next++;
            token = Token::name;
        } else if (c == '.' && after == '.') {
            next++;
            token = Token::range;
        } else if ((c == '!' || c == '<' || c == '>') && after == '=') {
            next++;
            token = c == '!'   ? Token::unequal
                    : c == '<' ? Token::lessOrEqual
                               : Token::greaterOrEqual;
        } else {
            switch (c) {
            case '(':
                token = Token::open;
                break;
            case ')':
                token = Token::close;
                break;
            case ',':
                token = Token::comma;
                break;
            case '+':
                token = Token::plus;
                break;
            case '-':
                token = Token::minus;
                break;
            case '=':
                token = Token::equal;
                break;
            case '<':
                token = Token::less;
                break;
            case '>':
                token = Token::greater;
                break;
            default:
                token = Token::wrong;
                break;
            }
        }
    }

    void expect(Token wanted, const char* expected) {
        if (token != wanted)
            fail(expected);
        advance();
    }

    // Returns an index because a later push_back may move the nodes: a reference to one must not
    // be kept across a call that can add another.
    std::size_t add(ExprKind kind, std::size_t at, std::vector<std::size_t> operands = {}) {
        ExprNode node;
        node.kind = kind;
        node.start = at;
        node.operands = std::move(operands);
        expression.nodes.push_back(std::move(node));
        return expression.nodes.size() - 1;
    }

    // Depends on the order of ExprKind: numeric kinds have to stay before within, and conditions
    // from it onwards.
    static bool isCondition(ExprKind kind) { return kind >= ExprKind::within; }

    // A number stands where a condition must: what could make it one is expected after it,
    // which is where the parser stands.
    void mustBeCondition(std::size_t node) const {
        // In "pond and tree = 3" this fails at offset 5, on the "and", where a comparison operator
        // could still have followed.
        if (!isCondition(expression.nodes[node].kind))
            fail("a comparison: in, =, !=, <, <=, > or >=");
    }
    // A condition stands where a number must: it is wrong from its start.
    void mustBeNumber(std::size_t node) const {
        if (isCondition(expression.nodes[node].kind))
            throw ParseFailure{
                {expression.nodes[node].start, "a number or a column, not a condition"}};
    }

    // Counts a level for as long as it lives, so that leaving a rule by any return gives the level
    // back. It is created before the opening token is passed, which puts the caret on the token
    // that goes one level too deep. If the constructor throws, the count stays raised, but the
    // parse ends there.
    class Deeper {
      public:
        explicit Deeper(Parser& parser) : parser(parser) {
            if (++parser.nesting > MAX_NESTING)
                parser.fail("at most " + std::to_string(MAX_NESTING) + " levels of nesting");
        }
        ~Deeper() { parser.nesting--; }
        Deeper(const Deeper&) = delete;
        Deeper& operator=(const Deeper&) = delete;

      private:
        Parser& parser;
    };

    // The lowest precedence: "a or b and c" groups as a or (b and c). With no "or" the operand is
    // returned unchecked, since it may be a number in parentheses, as in "(pond + 1) < 4".
    std::size_t either() {
        std::size_t left = all();
        while (isWord("or")) {
            // Tested only once an operator shows that a condition was needed, and before the
            // operator is passed, so that the error points at it.
            mustBeCondition(left);
            const std::size_t at = expression.nodes[left].start;
            advance();
            const std::size_t right = all();
            mustBeCondition(right);
            left = add(ExprKind::either, at, {left, right});
        }
        return left;
    }

    std::size_t all() {
        std::size_t left = negation();
        while (isWord("and")) {
            mustBeCondition(left);
            const std::size_t at = expression.nodes[left].start;
            advance();
            const std::size_t right = negation();
            mustBeCondition(right);
            left = add(ExprKind::all, at, {left, right});
        }
        return left;
    }

    // "not" takes a whole comparison, so "not pond = 3" is not (pond = 3), and in "not a and b" it
    // covers only a.
    std::size_t negation() {
        if (isWord("not")) {
            const Deeper deeper(*this);
            const std::size_t at = start;
            advance();
            const std::size_t operand = negation();
            mustBeCondition(operand);
            return add(ExprKind::negation, at, {operand});
        }
        // Set just before the token is used, and cleared by the next advance(). In "pond = )" the
        // message therefore does not offer "not", which could not stand after the '='.
        conditionMayStart = true;
        return comparison();
    }

    // A range's end is a literal with at most one minus, not a sum.
    std::int64_t bound() {
        const bool negative = token == Token::minus;
        if (negative)
            advance();
        if (token != Token::number)
            fail("a whole number");
        // number() reads the current token's text, so it has to come before advance().
        const std::int64_t value = number();
        advance();
        return negative ? -value : value;
    }

    std::int64_t number() const {
        std::int64_t value = 0;
        for (std::size_t i = start; i < next; i++) {
            value = value * 10 + (text[i] - '0');
            // Tested after each digit, so the value cannot overflow 64 bits however long the
            // number is.
            if (value > MAX_NUMBER)
                fail("a number of at most " + std::to_string(MAX_NUMBER));
        }
        return value;
    }

    // Takes at most one operator. In "1 < pond < 5" the second '<' is left over, and whole()
    // reports it as a place for "and", "or" or the end.
    std::size_t comparison() {
        const std::size_t left = sum();
        const std::size_t at = expression.nodes[left].start;
        if (isWord("in")) {
            mustBeNumber(left);
            advance();
            const std::int64_t low = bound();
            expect(Token::range, "'..' between the range's ends");
            // The ends are not compared: a range such as 5..3 parses and simply matches nothing.
            const std::int64_t high = bound();
            const std::size_t within = add(ExprKind::within, at, {left});
            expression.nodes[within].value = low;
            expression.nodes[within].high = high;
            return within;
        }
        ExprKind kind;
        switch (token) {
        case Token::equal:
            kind = ExprKind::equal;
            break;
        case Token::unequal:
            kind = ExprKind::unequal;
            break;
        case Token::less:
            kind = ExprKind::less;
            break;
        case Token::lessOrEqual:
            kind = ExprKind::lessOrEqual;
            break;
        case Token::greater:
            kind = ExprKind::greater;
            break;
        case Token::greaterOrEqual:
            kind = ExprKind::greaterOrEqual;
            break;
        default:
            // No operator follows, so this is a plain number or a condition in parentheses, and
            // the caller decides whether it fits.
            return left;
        }
        mustBeNumber(left);
        advance();
        const std::size_t right = sum();
        mustBeNumber(right);
        return add(kind, at, {left, right});
    }

    std::size_t sum() {
        std::size_t left = sign();
        // Looping, with the result so far as the left operand, makes "pond - 3 - 2" mean (pond -
        // 3) - 2.
        while (token == Token::plus || token == Token::minus) {
            mustBeNumber(left);
            const ExprKind kind = token == Token::plus ? ExprKind::add : ExprKind::subtract;
            advance();
            const std::size_t right = sign();
            mustBeNumber(right);
            left = add(kind, expression.nodes[left].start, {left, right});
        }
        return left;
    }

    // Binds tighter than a sum, so "-pond + 3" is (-pond) + 3. Repeated signs recurse, which is
    // why they count as nesting.
    std::size_t sign() {
        if (token == Token::minus) {
            const Deeper deeper(*this);
            const std::size_t at = start;
            advance();
            const std::size_t operand = sign();
            mustBeNumber(operand);
            return add(ExprKind::negate, at, {operand});
        }
        return primary();
    }

    std::size_t primary() {
        const std::size_t at = start;
        if (token == Token::number) {
            const std::size_t node = add(ExprKind::number, at);
            expression.nodes[node].value = number();
            advance();
            return node;
        }
        if (token == Token::open) {
            const Deeper deeper(*this);
            advance();
            const std::size_t inner = either();
            expect(Token::close, "')'");
            // Parentheses add no node. Moving the start of the inner one makes later messages
            // point at the parenthesis: in "(pond = 1) + 2" the misplaced condition is reported at
            // offset 0.
            expression.nodes[inner].start = at;
            return inner;
        }
        const struct {
            const char* name;
            ExprKind kind;
        } names[] = {{"pond", ExprKind::pond},       {"tree", ExprKind::tree},
                     {"tree1", ExprKind::tree1},     {"tree2", ExprKind::tree2},
                     {"tree3", ExprKind::tree3},     {"flower", ExprKind::flower},
                     {"flower1", ExprKind::flower1}, {"flower2", ExprKind::flower2},
                     {"flower3", ExprKind::flower3}, {"flower4", ExprKind::flower4},
                     {"flower5", ExprKind::flower5}, {"abs", ExprKind::abs},
                     {"min", ExprKind::min},         {"max", ExprKind::max}};
        for (const auto& name : names) {
            if (!isWord(name.name))
                continue;
            // Flowers are recognized even where they are not allowed, so that the message can name
            // the option they need instead of treating them as unknown words.
            const bool flower = name.kind >= ExprKind::flower && name.kind <= ExprKind::flower5;
            if (flower && !flowers)
                fail("pond or a tree (a flower needs --flora)");
            // The columns come before abs in ExprKind, while abs, min and max are the names that
            // take arguments.
            if (name.kind < ExprKind::abs) {
                advance();
                return add(name.kind, at);
            }
            const Deeper deeper(*this);
            advance();
            expect(Token::open, "'(' and the arguments");
            std::vector<std::size_t> arguments;
            do {
                // From the second round on, the current token is the comma that kept the loop
                // going. abs stops after one argument, so a comma there fails on the expected ')'.
                if (!arguments.empty())
                    advance();
                arguments.push_back(sum());
                mustBeNumber(arguments.back());
            } while (token == Token::comma && name.kind != ExprKind::abs);
            expect(Token::close, name.kind == ExprKind::abs ? "')'" : "',' or ')'");
            return add(name.kind, at, std::move(arguments));
        }
        const std::string columns = flowers ? "pond, tree, tree1, tree2, tree3, flower, "
                                              "flower1 to flower5"
                                            : "pond, tree, tree1, tree2, tree3";
        // Reached by the end of the text, a stray symbol or an unknown name. fail() does not
        // return, so the function needs no value here.
        fail("a number, a column (" + columns + "), abs, min, max" +
             (conditionMayStart ? ", not or '('" : " or '('"));
    }
};

// The text on one line: a line break or another control character would move the caret's line
// away from it, so each shows as a space.
std::string shownOnOneLine(const std::string& text) {
    std::string shown = text;
    for (char& c : shown) {
        // One byte replaces one byte, so offsets into the original text still fit. Tabs stay
        // because padding() repeats them.
        if (c != '\t' && std::iscntrl(static_cast<unsigned char>(c)) != 0)
            c = ' ';
    }
    return shown;
}

// The columns of the terminal that text takes up to offset: a tab keeps its place, and a
// character of several UTF-8 bytes takes one.
std::string padding(const std::string& text, std::size_t offset) {
    std::string pad;
    for (std::size_t i = 0; i < offset && i < text.size(); i++) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c == '\t')
            pad += '\t';
        else if ((c & 0xc0) != 0x80)
            pad += ' ';
    }
    return pad;
}

} // namespace

ExprError parseExpression(const std::string& text, Expression& expression, bool flowers) {
    expression.nodes.clear();
    try {
        Parser(text, expression, flowers).whole();
    } catch (const ParseFailure& failure) {
        // Drops the nodes built before the failure, so that a caller cannot take a partial tree
        // for a condition.
        expression.nodes.clear();
        return failure.error;
    }
    // An empty expected is the sign of success, and the expression then holds at least one node.
    return {};
}

std::string describeError(const std::string& text, const ExprError& error, std::size_t lead) {
    // What comes before the text is ASCII without tabs: its bytes are its columns, so spaces
    // as many as them, and a tab of the text where the text has one, keep the caret aligned.
    const std::string before = "expected " + error.expected + ": ";
    // With a lead of 7, a prefix of 20 bytes and an error at offset 5 of plain text, the caret
    // follows 32 spaces.
    return before + shownOnOneLine(text) + "\n" + std::string(lead + before.size(), ' ') +
           padding(text, error.position) + "^";
}
