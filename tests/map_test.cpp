/*
 * Checks the map's grid through getNode and setNode: a new map holds null, positions outside the
 * grid read as null and ignore writes, and x picks the first index of nodes.
 */
#include "map.h"
#include "support.h"

#include <gtest/gtest.h>

TEST(MapTest, NewCellsAreEmpty) {
    Map map;
    for (int x = 0; x < MAP_SIZE; x++)
        for (int y = 0; y < MAP_SIZE; y++)
            ASSERT_EQ(map.getNode(x, y), nullptr);
}

TEST(MapTest, OffGridReadsGiveNullAndWritesAreDropped) {
    resetRegistry();
    Node* m = new Node("m:m", 0, 0, 0);
    Node* n = new Node("m:n", 0, 0, 0);
    Map map;
    fill(map, m);

    const struct {
        int x, y;
    } offGrid[] = {{50, 0}, {0, 50}, {-1, 0}, {0, -1}, {-1, 5}, {3, 50}, {1000000, 1000000}};
    for (const auto& c : offGrid) {
        map.setNode(c.x, c.y, n);
        EXPECT_EQ(map.getNode(c.x, c.y), nullptr) << c.x << "," << c.y;
    }
    // A dropped write must not land in another cell either: unchecked, nodes[3][50] would be the
    // storage of column 4, row 0, so the whole grid is searched for strays.
    for (int x = 0; x < MAP_SIZE; x++)
        for (int y = 0; y < MAP_SIZE; y++)
            ASSERT_EQ(map.getNode(x, y), m) << x << "," << y;
    resetRegistry();
}

TEST(MapTest, CellsAreAddressedByColumnThenRow) {
    resetRegistry();
    Node* m = new Node("m:m", 0, 0, 0);
    Node* n = new Node("m:n", 0, 0, 0);
    Map map;
    fill(map, m);
    map.setNode(3, 40, n);
    map.setNode(49, 49, n);
    EXPECT_EQ(map.getNode(3, 40), n);
    EXPECT_EQ(map.getNode(40, 3), m);
    EXPECT_EQ(map.getNode(49, 49), n);
    EXPECT_EQ(map.nodes[3][40], n);
    resetRegistry();
}
