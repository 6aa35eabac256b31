/*
 * Checks world generation against the draws of std::rand: several tests seed it, work out from the
 * raw draws where things must stand, seed it again and compare the map. Constructing a Mapgen
 * already lays the ground and places one pond and then three trees, while flowers come only from
 * flora. Tests of a single pass therefore call base first, to cover that world with bare layers,
 * and seed just before the pass. The registry and the random sequence are global, so the order of
 * seeding, constructing and drawing matters.
 */
#include "mapgen.h"
#include "support.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <set>

namespace {

const char* const BASE_NAMES[] = {"air",  "grass",  "dirt", "stone",  "water",
                                  "wood", "leaves", "stil", "flower", "unknown"};

class MapgenTest : public ::testing::Test {
  protected:
    void SetUp() override {
        resetRegistry();
        // Constructing a Node registers it, which is how getNodeByName finds it later. The colours
        // can all be 0 because these tests compare pointers.
        for (const char* name : BASE_NAMES)
            new Node(std::string("tessaloam:") + name, 0, 0, 0);
    }
    void TearDown() override { resetRegistry(); }

    // Cells are compared by pointer, so a name that resolves to the fallback node counts the
    // fallback's cells.
    static int count(Map& map, const char* name) {
        const Node* node = Node::getNodeByName(name);
        int n = 0;
        for (int x = 0; x < MAP_SIZE; x++)
            for (int y = 0; y < MAP_SIZE; y++)
                n += map.getNode(x, y) == node;
        return n;
    }
    static bool holds(Map& map, int x, int y, const char* name) {
        return map.getNode(x, y) == Node::getNodeByName(name);
    }
    // A seed whose first draw gives the column.
    static unsigned seedForColumn(int column) {
        // The search has no upper bound, so column must lie in 0 to MAP_SIZE - 1. It leaves the
        // generator one draw past the seed, which is why callers pass the result to srand again.
        for (unsigned seed = 1;; seed++) {
            std::srand(seed);
            if (std::rand() % MAP_SIZE == column)
                return seed;
        }
    }
};

TEST_F(MapgenTest, BaseLayersEveryColumn) {
    Map map;
    Mapgen mapgen(&map);
    mapgen.base();
    for (int x = 0; x < MAP_SIZE; x++) {
        for (int y = 0; y < MAP_SIZE; y++) {
            // Row 0 is the top: air fills rows 0 to 30, grass row 31, dirt rows 32 to 36 and stone
            // the rest.
            const char* want = y < 31    ? "tessaloam:air"
                               : y == 31 ? "tessaloam:grass"
                               : y < 37  ? "tessaloam:dirt"
                                         : "tessaloam:stone";
            ASSERT_TRUE(holds(map, x, y, want)) << x << "," << y << " should be " << want;
        }
    }
}

TEST_F(MapgenTest, PondsAtTheEdgesLoseTheCellsOffTheGrid) {
    // A whole pond is five cells wide in row 31 and three in row 32, so centre 20 fills columns 18
    // to 22 and 19 to 21. Centre 0 loses columns -2 and -1 of the upper row and -1 of the lower,
    // which leaves 3 + 2 cells.
    const struct {
        int centre;
        std::set<std::pair<int, int>> cells;
    } cases[] = {
        {0, {{0, 31}, {1, 31}, {2, 31}, {0, 32}, {1, 32}}},
        {49, {{49, 31}, {48, 31}, {47, 31}, {49, 32}, {48, 32}}},
        {20, {{18, 31}, {19, 31}, {20, 31}, {21, 31}, {22, 31}, {19, 32}, {20, 32}, {21, 32}}},
    };
    for (const auto& c : cases) {
        Map map;
        Mapgen mapgen(&map);
        mapgen.base();
        // Seeding must follow the constructor, which takes draws of its own; otherwise the pond
        // would not stand at the wanted centre.
        std::srand(seedForColumn(c.centre));
        mapgen.water();
        std::set<std::pair<int, int>> water;
        for (int x = 0; x < MAP_SIZE; x++)
            for (int y = 0; y < MAP_SIZE; y++)
                if (holds(map, x, y, "tessaloam:water"))
                    water.insert({x, y});
        EXPECT_EQ(water, c.cells) << "centre " << c.centre;
    }
}

TEST_F(MapgenTest, TreeAtColumnZeroKeepsTheCrownColumnsOnTheGrid) {
    Map map;
    Mapgen mapgen(&map);
    mapgen.base();
    std::srand(seedForColumn(0));
    mapgen.tree();
    EXPECT_TRUE(holds(map, 0, 30, "tessaloam:wood"));
    EXPECT_TRUE(holds(map, 0, 29, "tessaloam:wood"));
    // The crown spans the trunk's column and one on either side; at column 0 the left one, -1,
    // falls off the grid.
    for (int x : {0, 1})
        for (int y = 26; y <= 28; y++)
            EXPECT_TRUE(holds(map, x, y, "tessaloam:leaves")) << x << "," << y;
}

// Replays the pond's and the trees' draws for seeds whose tree draws are rejected, over the
// pond or on a trunk, and checks that the trees stand at exactly the accepted draws and that
// the generator took exactly those draws, no more and no fewer.
TEST_F(MapgenTest, RejectedTreeColumnsAreDrawnAgain) {
    int overPond = 0;
    int sharedTrunk = 0;
    // Stops once both kinds of rejection have turned up in three seeds, or at the limit if they
    // are too rare.
    for (unsigned seed = 1; seed < 3000 && (overPond < 3 || sharedTrunk < 3); seed++) {
        std::srand(seed);
        const int pond = std::rand() % MAP_SIZE;
        // The range is not clipped to the grid: c is always a valid column, so the part beyond an
        // edge matches nothing.
        auto overWater = [&](int c) { return c >= pond - 2 && c <= pond + 2; };
        std::set<int> trunks;
        bool rejectedOverPond = false;
        bool rejectedOnTrunk = false;
        for (int tree = 0; tree < 3; tree++) {
            for (;;) {
                const int c = std::rand() % MAP_SIZE;
                if (overWater(c)) {
                    rejectedOverPond = true;
                } else if (trunks.count(c) != 0) {
                    rejectedOnTrunk = true;
                } else {
                    trunks.insert(c);
                    break;
                }
            }
        }
        // The draw after the last accepted one serves as a marker: a generator that drew once too
        // often or too seldom would go on with a different number.
        const int next = std::rand();
        if (!rejectedOverPond && !rejectedOnTrunk)
            continue;
        // Each flag adds 0 or 1, so a seed counts once per kind however many draws it rejected.
        overPond += rejectedOverPond;
        sharedTrunk += rejectedOnTrunk;

        // The same seed replays the sequence from the start, so the constructor sees the draws the
        // model has just used.
        std::srand(seed);
        Map map;
        Mapgen mapgen(&map);
        std::set<int> planted;
        for (int x = 0; x < MAP_SIZE; x++)
            if (holds(map, x, 30, "tessaloam:wood"))
                planted.insert(x);
        EXPECT_EQ(planted, trunks) << "seed " << seed;
        EXPECT_EQ(std::rand(), next) << "seed " << seed << ": draws taken";
    }
    // Without these the test would pass having compared nothing, if no seed led to a rejection.
    EXPECT_GE(overPond, 3);
    EXPECT_GE(sharedTrunk, 3);
}

TEST_F(MapgenTest, GeneratedWorldsHoldOnePondAndThreeTrees) {
    for (unsigned seed = 0; seed < 2000; seed++) {
        std::srand(seed);
        // The first draw is the pond's centre. Peeking at it uses it up, hence the second srand
        // before the constructor.
        const int pond = std::rand() % MAP_SIZE;
        std::srand(seed);
        Map map;
        Mapgen mapgen(&map);

        // Centres 2 to 47 fit whole, 5 + 3 cells. Centre 1 loses column -1 of the upper row only,
        // which leaves 4 + 3, and centre 48 mirrors it; 0 and 49 keep 3 + 2.
        const int wantWater = pond >= 2 && pond <= 47 ? 8 : pond == 1 || pond == 48 ? 7 : 5;
        ASSERT_EQ(count(map, "tessaloam:water"), wantWater) << "seed " << seed;
        ASSERT_EQ(count(map, "tessaloam:wood"), 6) << "seed " << seed;
        const int leaves = count(map, "tessaloam:leaves");
        // Crowns are three rows high and may overlap. Trees at columns 0, 1 and 2 cover only
        // columns 0 to 3, giving 4 * 3 = 12 leaves; three separate crowns give 3 * 9 = 27.
        ASSERT_GE(leaves, 12) << "seed " << seed;
        ASSERT_LE(leaves, 27) << "seed " << seed;
        ASSERT_EQ(count(map, "tessaloam:stil") + count(map, "tessaloam:flower"), 0);
        for (int x = 0; x < MAP_SIZE; x++) {
            if (holds(map, x, 30, "tessaloam:wood")) {
                ASSERT_TRUE(holds(map, x, 29, "tessaloam:wood")) << "seed " << seed;
                ASSERT_TRUE(holds(map, x, 31, "tessaloam:grass")) << "seed " << seed;
            }
            // Nothing but trees grows in the air, and only in rows 26 to 30.
            for (int y = 0; y < 26; y++)
                ASSERT_TRUE(holds(map, x, y, "tessaloam:air")) << "seed " << seed;
        }
    }
}

TEST_F(MapgenTest, FloraPlantsFiveFlowersAwayFromTrunksAndThePond) {
    for (unsigned seed = 0; seed < 300; seed++) {
        std::srand(seed);
        Map map;
        Mapgen mapgen(&map);
        // Taken before planting, so the loop can tell that a stem replaced air and not a trunk.
        Map before = map;
        mapgen.flora();
        // Exactly five stems also means that no two flowers share a column, since the second would
        // overwrite the first.
        ASSERT_EQ(count(map, "tessaloam:stil"), 5) << "seed " << seed;
        ASSERT_EQ(count(map, "tessaloam:flower"), 5) << "seed " << seed;
        for (int x = 0; x < MAP_SIZE; x++) {
            if (holds(map, x, 30, "tessaloam:stil")) {
                ASSERT_TRUE(holds(map, x, 29, "tessaloam:flower"));
                ASSERT_TRUE(holds(before, x, 30, "tessaloam:air")) << "seed " << seed;
                ASSERT_FALSE(holds(map, x, 31, "tessaloam:water")) << "seed " << seed;
            }
        }
    }
}

// With only the unknown node registered every name resolves to it, so every column looks like it
// holds a trunk: no tree can be planted, and none may be drawn for.
TEST_F(MapgenTest, PassesEndWhenEveryColumnIsRejected) {
    resetRegistry();
    Node* unknown = new Node("tessaloam:unknown", 255, 0, 255);
    std::srand(7);
    // Discards the pond's draw, the only one expected here, so that the next one is what must
    // follow generation and flora together.
    std::rand();
    const int afterPond = std::rand();

    std::srand(7);
    Map map;
    Mapgen mapgen(&map);
    mapgen.flora();
    EXPECT_EQ(std::rand(), afterPond);
    for (int x = 0; x < MAP_SIZE; x++)
        for (int y = 0; y < MAP_SIZE; y++)
            ASSERT_EQ(map.getNode(x, y), unknown);
}

// Names that resolve to no node at all match no cell, so every column is acceptable and the
// cells they would fill are left empty.
TEST_F(MapgenTest, NamesThatResolveToNothingMatchNoCell) {
    resetRegistry();
    // The unknown node is left out on purpose: with it registered, missing names would resolve to
    // it and not to null.
    for (const char* name : {"air", "grass", "dirt", "stone"})
        new Node(std::string("tessaloam:") + name, 0, 0, 0);
    std::srand(11);
    // One draw for the pond, three for trees and five for flowers are taken in that order. None is
    // drawn again, even where columns coincide, because nothing is rejected.
    const int pond = std::rand() % MAP_SIZE;
    int trunks[3];
    for (int& trunk : trunks)
        trunk = std::rand() % MAP_SIZE;
    int flowers[5];
    for (int& flower : flowers)
        flower = std::rand() % MAP_SIZE;

    std::srand(11);
    Map map;
    Mapgen mapgen(&map);
    mapgen.flora();
    EXPECT_EQ(map.getNode(pond, 31), nullptr);
    EXPECT_EQ(map.getNode(pond, 32), nullptr);
    for (int trunk : trunks) {
        EXPECT_EQ(map.getNode(trunk, 29), nullptr);
        EXPECT_EQ(map.getNode(trunk, 26), nullptr);
    }
    for (int flower : flowers)
        EXPECT_EQ(map.getNode(flower, 29), nullptr);
    // The top and bottom rows lie outside the reach of ponds, trees and flowers, so they show that
    // the registered names still fill their layers.
    EXPECT_TRUE(holds(map, 25, 0, "tessaloam:air"));
    EXPECT_TRUE(holds(map, 25, 49, "tessaloam:stone"));
}

TEST_F(MapgenTest, MissingNodeNamesWhatResolvesToNothing) {
    EXPECT_EQ(Mapgen::missingNode(), nullptr);

    resetRegistry();
    new Node("tessaloam:grass", 0, 0, 0);
    // Several names are missing here, and the one reported is air.
    EXPECT_STREQ(Mapgen::missingNode(), "tessaloam:air");

    // With the fallback registered every name resolves.
    new Node("tessaloam:unknown", 0, 0, 0);
    EXPECT_EQ(Mapgen::missingNode(), nullptr);
}

} // namespace
