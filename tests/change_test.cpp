/*
 * Checks the sentence describeChange makes from two world snapshots and the set of changed paths.
 * One helper builds a uniform grey world; the test copies and alters it, then compares each result
 * with a fixed "before" of seed 7. Every case also runs with no earlier snapshot, where the answer
 * must be empty.
 */
#include "change.h"

#include <gtest/gtest.h>

namespace {

// A world of one seed whose cells are all of one colour, with the nodes given.
WorldSnapshot world(std::int32_t seed, std::vector<PageNode> nodes) {
    WorldSnapshot snapshot;
    snapshot.opened = true;
    snapshot.world.seed = seed;
    snapshot.world.nodes = std::move(nodes);
    // The grey is fixed, whatever nodes are passed in, so a case that recolours a node must also
    // repaint a cell by hand to have a cell change counted.
    for (auto& column : snapshot.colours) {
        for (std::uint32_t& colour : column)
            colour = 0x808080;
    }
    return snapshot;
}

const std::vector<PageNode> NODES = {{0, "m:air", 0xffffff}, {1, "m:stone", 0x808080}};

} // namespace

TEST(ChangeTest, SaysWhatAPageWatcherSees) {
    struct Case {
        const char* what;
        WorldSnapshot after;
        std::set<std::string> changes;
        std::string said;
    };
    WorldSnapshot oneCell = world(7, NODES);
    oneCell.colours[3][4] = 0xffffff;
    // Copied from oneCell, so the cell at 3,4 still differs and the one below makes two.
    WorldSnapshot twoCells = oneCell;
    twoCells.colours[49][0] = 0;
    WorldSnapshot unread = world(7, NODES);
    unread.opened = false;
    // Still unopened like unread; only the removed flag selects the other message.
    WorldSnapshot removed = unread;
    removed.removed = true;
    WorldSnapshot noSeed = world(7, NODES);
    noSeed.world.seed.reset();
    WorldSnapshot recoloured = world(7, {{0, "m:air", 0xfffffe}, {1, "m:stone", 0x808080}});
    recoloured.colours[0][0] = 0xfffffe;
    // Nodes count by name, not by id: m:rock and m:sand are the 2 more, m:stone the 1 less, though
    // m:rock takes over id 1. The cells stay grey, so no cell count is expected.
    WorldSnapshot renamed = world(7, {{0, "m:air", 0xffffff}, {1, "m:rock", 0}, {2, "m:sand", 1}});
    const Case cases[] = {
        {"the same world written again",
         world(7, NODES),
         {"world/map"},
         "The world was written again; it looks the same."},
        {"one cell", oneCell, {"world/map"}, "1 cell changed."},
        {"two cells", twoCells, {"world/map"}, "2 cells changed."},
        {"another seed", world(8, NODES), {"world/map", "world/seed"}, "A new world, seed 8."},
        {"another seed, told before the mods", world(8, NODES), {"mods/m"}, "A new world, seed 8."},
        {"no seed is no new world",
         noSeed,
         {"world/seed"},
         "The world was written again; it looks the same."},
        {"a world that cannot be read",
         unread,
         {"world/map"},
         "The world cannot be read now: see the server's messages."},
        {"a world whose directory was removed",
         removed,
         {"world/map"},
         "world/ was removed while it was served: to go on, run `mkdir world && tessaloam "
         "generate` in the served directory."},
        {"a colour of a mod",
         recoloured,
         {"mods/m", "world/map"},
         "mods/m changed: 1 colour, 1 cell changed."},
        {"nodes renamed, by the list and a mod",
         renamed,
         {"game/mods", "mods/m"},
         "game/mods, mods/m changed: 2 nodes more, 1 node less."},
        {"a mod that changes nothing seen", world(7, NODES), {"mods/m"}, "mods/m changed."},
    };
    const WorldSnapshot before = world(7, NODES);
    for (const Case& c : cases) {
        EXPECT_EQ(describeChange(&before, c.after, c.changes), c.said) << c.what;
        // The first page has nothing to tell.
        EXPECT_EQ(describeChange(nullptr, c.after, c.changes), "") << c.what;
    }
}
