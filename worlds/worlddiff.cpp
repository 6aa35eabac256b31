/*
 * Turns a map into a label, colour and entry for each cell, then compares two such worlds by label
 * alone. Names and ids come from the registry as it stands when namedWorld or paint runs, so build
 * each world while its own mods are loaded; compareWorlds reads only the stored copies. A node
 * whose id moved from 5 to 9 therefore counts as the same cell and appears among the id changes.
 */
#include "worlddiff.h"

#include "colour.h"
#include "names.h"
#include "node.h"

namespace {

std::string entryLabel(const CellId& cell) {
    switch (cell.holds) {
    case CellId::Holds::nothing:
        return "nothing";
    case CellId::Holds::overlong:
        return "overlong";
    case CellId::Holds::id:
        break;
    }
    return "id " + std::to_string(cell.id);
}

} // namespace

NamedWorld namedWorld(Map& map, const WorldIds* ids) {
    NamedWorld world;
    const Node* unknown = Node::getNodeByName(UNKNOWN_NAME);
    for (int x = 0; x < MAP_SIZE; x++) {
        for (int y = 0; y < MAP_SIZE; y++) {
            const Node* node = map.getNode(x, y);
            world.colours[x][y] = cellColour(node, unknown);
            if (ids != nullptr)
                world.entries.cells[x][y] = ids->cells[x][y];
            else if (node != nullptr)
                world.entries.cells[x][y] = {CellId::Holds::id, node->id, true};
            // An entry not defined under nextid is labelled from the file, whatever node the map
            // holds there: an undefined 300 reads "id 300".
            if (ids != nullptr && !ids->cells[x][y].defined(nextid)) {
                world.cells[x][y] = entryLabel(ids->cells[x][y]);
            } else if (node == nullptr) {
                world.cells[x][y] = "nothing";
            } else {
                world.cells[x][y] = node->name;
                world.ids.emplace(node->name, node->id);
            }
        }
    }
    return world;
}

void paint(NamedWorld& world, int x, int y, const std::string& name) {
    const Node* node = Node::getNodeByName(name);
    world.cells[x][y] = name;
    world.colours[x][y] = drawnColour(node);
    // Only a registered node of that very name has an id here.
    if (node != nullptr && node->name == name)
        world.ids.emplace(name, node->id);
    // A name no mod defines any more has no id to be written as: the page shows it as unknown.
    world.entries.cells[x][y] = {CellId::Holds::id, node != nullptr ? node->id : -1, true};
}

WorldDiff compareWorlds(const NamedWorld& from, const NamedWorld& to) {
    WorldDiff diff;
    for (int x = 0; x < MAP_SIZE; x++) {
        for (int y = 0; y < MAP_SIZE; y++) {
            // Labels count like names here, so two cells that both read "id 300" are the same.
            if (from.cells[x][y] == to.cells[x][y])
                diff.same++;
            else
                diff.cells.push_back({x, y, from.cells[x][y], to.cells[x][y]});
        }
    }
    // Names found only in one world are no id change; a name with id 3 in from and 7 in to gives
    // {name, 3, 7}.
    for (const auto& [name, id] : from.ids) {
        const auto other = to.ids.find(name);
        if (other != to.ids.end() && other->second != id)
            diff.ids.push_back({name, id, other->second});
    }
    return diff;
}
