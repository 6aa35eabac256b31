#ifndef TESSALOAM_MAP_H
#define TESSALOAM_MAP_H

#include "node.h"

constexpr int MAP_SIZE = 50;

// The world seen from the side: x is the column from the left, y the row from the top.
// Cells point at registry nodes without owning them, and start empty.
class Map {
  public:
    Node* nodes[MAP_SIZE][MAP_SIZE] = {};

    // Off-grid reads give nullptr and off-grid writes are dropped, so callers may draw shapes
    // that overhang the edges.
    Node* getNode(int x, int y) { return onGrid(x, y) ? nodes[x][y] : nullptr; }
    void setNode(int x, int y, Node* node) {
        if (onGrid(x, y))
            nodes[x][y] = node;
    }

  private:
    static bool onGrid(int x, int y) { return x >= 0 && x < MAP_SIZE && y >= 0 && y < MAP_SIZE; }
};

#endif
