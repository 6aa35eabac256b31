#ifndef TESSALOAM_WORLDDIFF_H
#define TESSALOAM_WORLDDIFF_H

// Two worlds compared cell by cell by what their cells hold, by full name, so that a world
// written under other ids is not a different world.
#include "map.h"
#include "worldids.h"

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

// A world as the names its cells hold under its own mods, with the colours those mods draw.
// A cell's label is the full name of its node; "id N" for an id that no mod defines,
// "overlong" for an entry longer than any id and "nothing" for a cell that the file does not
// reach. Full names hold a colon, so no label is taken for a name.
struct NamedWorld {
    // std::array: the copy of a built-in array of strings is a loop over reserved names, which
    // clang-tidy refuses.
    std::array<std::array<std::string, MAP_SIZE>, MAP_SIZE> cells;
    std::uint32_t colours[MAP_SIZE][MAP_SIZE] = {};
    // What each cell would hold as an entry of a world file under those mods, for a page.
    WorldIds entries;
    // The id of each name that the cells hold, under the mods the world was read with.
    std::map<std::string, int> ids;
};

// The world in map, under the registry as it is now. ids, when given, says what each cell's
// entry of the file held, so that an undefined id keeps its number; without it every cell is
// the node that map holds.
NamedWorld namedWorld(Map& map, const WorldIds* ids = nullptr);
// Puts the node of that full name in a cell, as an edit does; its colour is the registry's for
// that name, or the unknown node's.
void paint(NamedWorld& world, int x, int y, const std::string& name);

struct CellChange {
    int x, y;
    std::string from, to;
};

// A name that both worlds hold under different ids.
struct IdChange {
    std::string name;
    int from, to;
};

struct WorldDiff {
    // In the order of the world file: down each column, the columns from the left.
    std::vector<CellChange> cells;
    int same = 0;
    // In the order of the names.
    std::vector<IdChange> ids;
};

WorldDiff compareWorlds(const NamedWorld& from, const NamedWorld& to);

#endif
