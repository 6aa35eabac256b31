/*
 * Appends the registry to a PageWorld and adds the unknown node and the stored seed, leaving
 * either field untouched when there is none to be had.
 */
#include "pageworld.h"

#include "colour.h"
#include "names.h"
#include "node.h"
#include "seed.h"

void describeLoadedWorld(PageWorld& world) {
    for (int id = 0; id < nextid; id++)
        world.nodes.push_back({id, nodelist[id]->name, drawnColour(nodelist[id])});
    if (const Node* unknown = Node::getNodeByName(UNKNOWN_NAME))
        world.unknown = PageNode{unknown->id, unknown->name, drawnColour(unknown)};
    std::string text;
    std::int32_t seed;
    if (readSeedFile(text) && parseSeed(text, seed))
        world.seed = seed;
}
