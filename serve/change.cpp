/*
 * Turns two snapshots of the world into one sentence for the page. The cases are tried in a fixed
 * order: the first page, a world that did not open, another seed, changed mods, changed cells, and
 * last a rewrite with no visible difference. The first that fits gives the whole text, so a new
 * seed hides mod changes that came with it. Cells are compared by colour, so a node replaced by
 * another of the same colour counts as unchanged.
 */
#include "change.h"

#include "stroke.h"

#include <map>
#include <vector>

namespace {

std::string plural(long n, const char* one, const char* many) {
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

long changedCells(const WorldSnapshot& before, const WorldSnapshot& after) {
    long cells = 0;
    for (int x = 0; x < MAP_SIZE; x++) {
        for (int y = 0; y < MAP_SIZE; y++)
            cells += after.colours[x][y] != before.colours[x][y];
    }
    return cells;
}

// The mods' change, counted by node name: a node renamed is one less and one more.
std::string describeMods(const WorldSnapshot& before, const WorldSnapshot& after, long cells,
                         const std::vector<std::string>& changedMods) {
    // Starts with the old world's node names, and a match in the new world takes its name out, so
    // what is left at the end is the nodes that went. Old a and b against new a, recoloured, and c
    // gives 1 colour, 1 node more, 1 node less.
    std::map<std::string, std::uint32_t> gone;
    for (const PageNode& node : before.world.nodes)
        gone.emplace(node.name, node.colour);
    long colourChanges = 0, added = 0;
    for (const PageNode& node : after.world.nodes) {
        const auto old = gone.find(node.name);
        if (old == gone.end()) {
            added++;
            continue;
        }
        if (old->second != node.colour)
            colourChanges++;
        gone.erase(old);
    }
    std::string details;
    const auto add = [&](const std::string& part) {
        details += (details.empty() ? ": " : ", ") + part;
    };
    if (colourChanges > 0)
        add(plural(colourChanges, "colour", "colours"));
    if (added > 0)
        add(plural(added, "node more", "nodes more"));
    if (!gone.empty())
        add(plural(static_cast<long>(gone.size()), "node less", "nodes less"));
    if (cells > 0)
        add(plural(cells, "cell changed", "cells changed"));
    std::string what;
    for (std::size_t i = 0; i < changedMods.size(); i++)
        what += (i > 0 ? ", " : "") + changedMods[i];
    return what + " changed" + details + ".";
}

} // namespace

std::string describeChange(const WorldSnapshot* before, const WorldSnapshot& after,
                           const std::set<std::string>& changes) {
    if (before == nullptr)
        return "";
    if (!after.opened) {
        if (after.removed)
            return std::string(WORLD_GONE) + ".";
        return "The world cannot be read now: see the server's messages.";
    }
    // An old world without a seed differs from a new one that has it, so that counts as a new
    // world too.
    if (after.world.seed && after.world.seed != before->world.seed)
        return "A new world, seed " + std::to_string(*after.world.seed) + ".";
    std::vector<std::string> changedMods;
    for (const std::string& change : changes) {
        if (change == "game/mods" || change.compare(0, 5, "mods/") == 0)
            changedMods.push_back(change);
    }
    const long cells = changedCells(*before, after);
    if (!changedMods.empty())
        return describeMods(*before, after, cells, changedMods);
    if (cells > 0)
        return plural(cells, "cell", "cells") + " changed.";
    return "The world was written again; it looks the same.";
}
