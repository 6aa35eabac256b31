/*
 * Both accessors check the coordinates before indexing, so column -1 or 50 never reaches the
 * array.
 */
#include "map.h"

static bool onGrid(int x, int y) {
    return x >= 0 && x < MAP_SIZE && y >= 0 && y < MAP_SIZE;
}

Node* Map::getNode(int x, int y) {
    return onGrid(x, y) ? nodes[x][y] : nullptr;
}

void Map::setNode(int x, int y, Node* node) {
    if (onGrid(x, y))
        nodes[x][y] = node;
}
