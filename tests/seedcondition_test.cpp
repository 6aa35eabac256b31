// The compiled conditions: what each holds of a planting, how "tree" is bound, and the pond
// columns that the ranges of the values leave possible or certain.
#include "seedcondition.h"

#include <cstdlib>
#include <functional>
#include <gtest/gtest.h>
#include <random>

namespace {

struct Columns {
    int pond;
    std::int8_t trunks[3];
};

// Plantings as the world allows them: trunks in three columns, none over the pond's water,
// taken at random, with the edges of the grid among them.
std::vector<Columns> plantings() {
    std::vector<Columns> all;
    std::mt19937 random(12345);
    while (all.size() < 60000) {
        const int pond =
            all.size() < 50 ? static_cast<int>(all.size()) : static_cast<int>(random() % 50);
        int t[3];
        for (int& trunk : t)
            trunk = static_cast<int>(random() % 50);
        if (all.size() % 7 == 0)
            t[all.size() % 3] = random() % 2 == 0 ? 0 : 49;
        bool valid = t[0] != t[1] && t[1] != t[2] && t[0] != t[2];
        for (const int trunk : t)
            valid = valid && std::abs(trunk - pond) > 2;
        if (valid)
            all.push_back({pond,
                           {static_cast<std::int8_t>(t[0]), static_cast<std::int8_t>(t[1]),
                            static_cast<std::int8_t>(t[2])}});
    }
    return all;
}

SeedCondition compiled(const std::vector<std::string>& texts) {
    std::vector<Expression> expressions(texts.size());
    for (std::size_t i = 0; i < texts.size(); i++) {
        const ExprError error = parseExpression(texts[i], expressions[i]);
        if (!error.expected.empty())
            throw std::runtime_error(texts[i] + ": expected " + error.expected);
    }
    return SeedCondition(expressions);
}

using Plain = std::function<bool(int pond, const int t[3])>;

bool some(const int t[3], const std::function<bool(int)>& test) {
    return test(t[0]) || test(t[1]) || test(t[2]);
}

TEST(SeedCondition, HoldsWhatThePlainTestSays) {
    const struct {
        std::vector<std::string> texts;
        Plain plain;
    } cases[] = {
        {{"pond in 20..30"}, [](int p, const int*) { return p >= 20 && p <= 30; }},
        {{"pond in 30..20"}, [](int, const int*) { return false; }},
        {{"tree1 = 4"}, [](int, const int* t) { return t[0] == 4; }},
        {{"tree2 != 4 and tree3 > 40"}, [](int, const int* t) { return t[1] != 4 && t[2] > 40; }},
        {{"tree in 10..12"},
         [](int, const int* t) { return some(t, [](int x) { return x >= 10 && x <= 12; }); }},
        {{"not tree in 5..44"},
         [](int, const int* t) { return !some(t, [](int x) { return x >= 5 && x <= 44; }); }},
        {{"tree < pond"},
         [](int p, const int* t) { return some(t, [p](int x) { return x < p; }); }},
        // One tree for both: a tree less itself is 0 for every tree.
        {{"tree - tree = 0"}, [](int, const int*) { return true; }},
        {{"tree + tree = 20"},
         [](int, const int* t) { return some(t, [](int x) { return x == 10; }); }},
        {{"abs(tree - pond) <= 3"},
         [](int p, const int* t) { return some(t, [p](int x) { return std::abs(x - p) <= 3; }); }},
        {{"max(tree) - min(tree) <= 6"},
         [](int, const int* t) {
             return std::max({t[0], t[1], t[2]}) - std::min({t[0], t[1], t[2]}) <= 6;
         }},
        {{"min(tree, pond) = pond"},
         [](int p, const int* t) {
             return p <= std::min({t[0], t[1], t[2]});
         }},
        {{"max(abs(tree - pond)) < 10"},
         [](int p, const int* t) {
             return some(t, [p](int x) { return std::abs(x - p) >= 10; }) == false;
         }},
        // Bound by min, not by the comparison: the leftmost trunk left of one that is.
        {{"min(tree) + 10 < tree"},
         [](int, const int* t) {
             const int low = std::min({t[0], t[1], t[2]});
             return some(t, [low](int x) { return low + 10 < x; });
         }},
        {{"min(tree1, tree2) > tree3"},
         [](int, const int* t) { return std::min(t[0], t[1]) > t[2]; }},
        {{"pond < 10 or pond > 45 and tree1 < 20"},
         [](int p, const int* t) { return p < 10 || (p > 45 && t[0] < 20); }},
        {{"(pond < 10 or pond > 45) and tree1 < 20"},
         [](int p, const int* t) { return (p < 10 || p > 45) && t[0] < 20; }},
        {{"not (pond <= 10 or tree2 >= 3)"},
         [](int p, const int* t) { return p > 10 && t[1] < 3; }},
        {{"-pond + 49 < 3"}, [](int p, const int*) { return 49 - p < 3; }},
        {{"tree1 + tree2 - tree3 = pond"},
         [](int p, const int* t) { return t[0] + t[1] - t[2] == p; }},
        {{"pond = 2147483647 - 2147483647 + 25"}, [](int p, const int*) { return p == 25; }},
        {{"tree1 in 0..20", "tree2 in 30..49"},
         [](int, const int* t) { return t[0] <= 20 && t[1] >= 30; }},
        {{"pond >= 10", "pond <= 12", "not tree = 49"},
         [](int p, const int* t) {
             return p >= 10 && p <= 12 && !some(t, [](int x) { return x == 49; });
         }},
    };
    const std::vector<Columns> all = plantings();
    for (const auto& c : cases) {
        const SeedCondition condition = compiled(c.texts);
        for (const Columns& p : all) {
            const int t[3] = {p.trunks[0], p.trunks[1], p.trunks[2]};
            const bool plain = c.plain(p.pond, t);
            ASSERT_EQ(condition.holds(p.pond, p.trunks), plain)
                << c.texts[0] << " at " << p.pond << " " << t[0] << " " << t[1] << " " << t[2];
            // Every planting it holds of has its pond among the possible ones, and one whose
            // pond is certain is held.
            if (plain) {
                EXPECT_NE(condition.ponds() >> p.pond & 1, 0u) << c.texts[0] << " " << p.pond;
            }
            if ((condition.certainPonds() >> p.pond & 1) != 0) {
                EXPECT_TRUE(plain) << c.texts[0] << " " << p.pond;
            }
        }
        EXPECT_EQ(condition.certainPonds() & ~condition.ponds(), 0u) << c.texts[0];
    }
}

std::uint64_t columns(int low, int high) {
    std::uint64_t bits = 0;
    for (int c = low; c <= high; c++)
        bits |= std::uint64_t{1} << c;
    return bits;
}

// The pond columns that the ranges of the values rule in, and those where nothing else counts.
TEST(SeedCondition, PondColumnsFollowTheRanges) {
    const std::uint64_t every = columns(0, 49);
    const struct {
        std::vector<std::string> texts;
        std::uint64_t possible;
        std::uint64_t certain;
    } cases[] = {
        {{}, every, every},
        {{"pond in 20..30"}, columns(20, 30), columns(20, 30)},
        {{"pond = 7 or pond = 40"},
         columns(7, 7) | columns(40, 40),
         columns(7, 7) | columns(40, 40)},
        {{"not pond in 1..48"}, columns(0, 0) | columns(49, 49), columns(0, 0) | columns(49, 49)},
        {{"pond != 5"}, every & ~columns(5, 5), every & ~columns(5, 5)},
        {{"pond < 3", "pond >= 1"}, columns(1, 2), columns(1, 2)},
        {{"pond > 60"}, 0, 0},
        {{"pond - 10 >= 0 and pond + 10 <= 30"}, columns(10, 20), columns(10, 20)},
        {{"abs(pond - 25) <= 2"}, columns(23, 27), columns(23, 27)},
        {{"-pond >= -3"}, columns(0, 3), columns(0, 3)},
        {{"max(pond, 10) = 10"}, columns(0, 10), columns(0, 10)},
        {{"min(pond, 10) = 10"}, columns(10, 49), columns(10, 49)},
        {{"pond <= 1 and tree1 = 3"}, columns(0, 1), 0},
        {{"pond in 1..3 or tree1 = 7"}, every, columns(1, 3)},
        {{"tree in 0..49"}, every, every},
        {{"tree > 49"}, 0, 0},
        {{"abs(tree - pond) <= 3"}, every, 0},
        {{"tree - pond > 45"}, columns(0, 3), 0},
        {{"tree1 + pond < 5"}, columns(0, 4), 0},
        {{"not tree - pond <= 45"}, columns(0, 3), 0},
        {{"min(tree) > pond"}, columns(0, 48), 0},
        {{"pond > 10 and pond < 5 or tree2 = 3"}, every, 0},
    };
    for (const auto& c : cases) {
        const SeedCondition condition = compiled(c.texts);
        const std::string name = c.texts.empty() ? "(none)" : c.texts[0];
        EXPECT_EQ(condition.ponds(), c.possible) << name;
        EXPECT_EQ(condition.certainPonds(), c.certain) << name;
    }
}

// A "tree" inside min inside a comparison on "tree" is counted three times for each of three:
// such expansions grow as three to the power of the nesting, and a condition that would grow
// past what a program may hold is refused, not compiled.
TEST(SeedCondition, AConditionTooLargeToCompileIsRefused) {
    std::string text = "tree";
    for (int i = 0; i < 20; i++)
        text = "min(tree + " + text + ")";
    EXPECT_THROW(compiled({text + " = 3"}), std::length_error);
    // Long but flat: each step takes back the stack it used, so it compiles however long.
    std::string flat = "tree1 = 0";
    for (int i = 1; i < 2000; i++)
        flat += " or tree1 = " + std::to_string(i * 50);
    const SeedCondition wide = compiled({flat});
    const std::int8_t zero[3] = {0, 10, 20};
    const std::int8_t one[3] = {1, 10, 20};
    EXPECT_TRUE(wide.holds(25, zero));
    EXPECT_FALSE(wide.holds(25, one));
    std::string fine = "tree";
    for (int i = 0; i < 4; i++)
        fine = "min(tree + " + fine + ")";
    EXPECT_NO_THROW(compiled({fine + " = 3"}));
}

} // namespace
