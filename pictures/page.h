#ifndef TESSALOAM_PAGE_H
#define TESSALOAM_PAGE_H

#include "map.h"
#include "pixels.h"
#include "worldids.h"

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// A node as the page shows it: its id, its full name as the mod wrote it, and the colour the
// viewer draws (0xRRGGBB).
struct PageNode {
    int id = -1;
    std::string name;
    std::uint32_t colour = 0;
};

// A cell that differs between two worlds, with what it held and what it holds, as names.
struct PageChange {
    int x = 0, y = 0;
    std::string from, to;
};

// What the page of a world is made from.
struct PageWorld {
    // What each cell's entry holds, as world/map was read.
    WorldIds ids;
    // The registry in id order.
    std::vector<PageNode> nodes;
    // What an id that no mod defines, or a cell without one, is drawn as; none: black.
    std::optional<PageNode> unknown;
    std::optional<std::int32_t> seed;
    // The mods the mod list names, in order.
    std::vector<std::string> mods;
    // For a page that a server keeps up to date: its script, the style of the parts it adds,
    // and the data the script starts from. The legend then lists every node of the registry, a
    // count of 0 where the world has none, and the page may connect to where it came from.
    struct Live {
        std::string script;
        std::string style;
        std::string data; // JSON
    };
    std::optional<Live> live;
    // For the page of what changed between two worlds: the cells that differ, in the order of
    // the world file. The page names each cell's from and to and lists them.
    std::vector<PageChange> changes;
};

// The page: one self-contained HTML file that shows the picture, a PNG file of the whole world
// size pixels square, and, for the cell pointed at, where it is, its id, name and colour, with a
// legend of the nodes the world holds. Names are shown as text whatever bytes they hold, each
// isolated from the text beside it, whichever way it runs. Empty when nettle, which names its
// script and style, cannot be loaded.
std::string page(const PageWorld& world, const std::string& png, int size);

// The page of the world with its pixels as the picture, on out. False, with the reason set, when
// the picture cannot be made or a write fails; the stream is left open.
bool writePage(std::FILE* out, const Pixels& pixels, const PageWorld& world, std::string& reason);

// Every page begins with these bytes, which mark it as one that render wrote.
constexpr std::string_view PAGE_START = "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n"
                                        "<meta charset=\"utf-8\">\n"
                                        "<meta name=\"generator\" content=\"tessaloam render\">\n";

// Whether a file that begins with these bytes is such a page; PAGE_START.size() bytes suffice.
bool isPage(std::string_view firstBytes);

#endif
