#include "mapgen.h"

#include "names.h"

#include <cstdlib>

static int drawColumn() {
    return std::rand() % MAP_SIZE;
}

// Draws columns until one is not rejected. Only when names are missing and resolve to the same
// node can every column be rejected; drawing would then never end, so nothing is drawn and the
// caller leaves that tree or flower out.
template <typename Rejected> static bool chooseColumn(Rejected rejected, int& column) {
    int c = 0;
    while (c < MAP_SIZE && rejected(c))
        c++;
    if (c == MAP_SIZE)
        return false;
    do {
        column = drawColumn();
    } while (rejected(column));
    return true;
}

Mapgen::Mapgen(Map* map) : map(map) {
    base();
    water();
    tree();
}

const char* Mapgen::missingNode(bool flora) {
    for (const RequiredName& required : REQUIRED_NAMES) {
        if ((flora || !required.floraOnly) && Node::getNodeByName(required.name) == nullptr)
            return required.name;
    }
    return nullptr;
}

// Nodes are compared by id; a name that resolves to nothing matches no cell.
bool Mapgen::holds(int x, int y, const Node* node) {
    const Node* cell = map->getNode(x, y);
    return cell != nullptr && node != nullptr && cell->id == node->id;
}

// The registry does not change once the mods are loaded, so each pass looks its nodes up once
// instead of once per cell; the cells come out the same.
void Mapgen::base() {
    Node* air = Node::getNodeByName(AIR_NAME);
    Node* grass = Node::getNodeByName(GRASS_NAME);
    Node* dirt = Node::getNodeByName(DIRT_NAME);
    Node* stone = Node::getNodeByName(STONE_NAME);
    for (int x = 0; x < MAP_SIZE; x++) {
        for (int y = 0; y < MAP_SIZE; y++) {
            if (y < SURFACE_ROW)
                map->setNode(x, y, air);
            else if (y == SURFACE_ROW)
                map->setNode(x, y, grass);
            else if (y <= SURFACE_ROW + 5)
                map->setNode(x, y, dirt);
            else
                map->setNode(x, y, stone);
        }
    }
}

void Mapgen::water() {
    Node* water = Node::getNodeByName(WATER_NAME);
    const int c = drawColumn();
    for (int dx = 2; dx >= -2; dx--)
        map->setNode(c + dx, SURFACE_ROW, water);
    for (int dx = 1; dx >= -1; dx--)
        map->setNode(c + dx, SURFACE_ROW + 1, water);
}

void Mapgen::tree() {
    const Node* water = Node::getNodeByName(WATER_NAME);
    Node* wood = Node::getNodeByName(WOOD_NAME);
    Node* leaves = Node::getNodeByName(LEAVES_NAME);
    const int trunk = SURFACE_ROW - 1;
    auto rejected = [&](int c) { return holds(c, trunk, wood) || holds(c, SURFACE_ROW, water); };

    for (int i = 0; i < 3; i++) {
        int c;
        if (!chooseColumn(rejected, c))
            continue;
        map->setNode(c, trunk, wood);
        map->setNode(c, trunk - 1, wood);
        for (int dx : {0, -1, 1}) {
            for (int y = trunk - 2; y >= trunk - 4; y--)
                map->setNode(c + dx, y, leaves);
        }
    }
}

void Mapgen::flora() {
    const Node* water = Node::getNodeByName(WATER_NAME);
    const Node* wood = Node::getNodeByName(WOOD_NAME);
    Node* stil = Node::getNodeByName(STIL_NAME);
    Node* flower = Node::getNodeByName(FLOWER_NAME);
    const int stem = SURFACE_ROW - 1;
    auto rejected = [&](int c) {
        return holds(c, stem, wood) || holds(c, stem, stil) || holds(c, SURFACE_ROW, water);
    };

    for (int i = 0; i < 5; i++) {
        int c;
        if (!chooseColumn(rejected, c))
            continue;
        map->setNode(c, stem, stil);
        map->setNode(c, stem - 1, flower);
    }
}
