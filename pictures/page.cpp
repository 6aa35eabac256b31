#include "page.h"

#include "nettle.h"
#include "pageassets.h"
#include "pngfile.h"
#include "text.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>
#include <utility>

namespace {

// A name or a mod as text in markup: readable, then with the characters that markup gives a
// meaning to written as references. Every byte that reaches the page from a file passes here.
std::string markupText(const std::string& bytes) {
    const std::string text = readable(bytes);
    std::string markup;
    markup.reserve(text.size());
    for (const char c : text) {
        switch (c) {
        case '&':
            markup += "&amp;";
            break;
        case '<':
            markup += "&lt;";
            break;
        case '>':
            markup += "&gt;";
            break;
        case '"':
            markup += "&quot;";
            break;
        case '\'':
            markup += "&#39;";
            break;
        default:
            markup += c;
        }
    }
    return markup;
}

// The policy's name of an inline script or style, so that it runs and nothing else does.
std::string sha256Source(const std::string& source) {
    return "'sha256-" + sha256Base64(source) + "'";
}

std::string hexColour(std::uint32_t colour) {
    char text[8];
    (void)std::snprintf(text, sizeof text, "#%06x", static_cast<unsigned>(colour & 0xffffff));
    return text;
}

// A row of the legend: one node the world holds, or what the ids that no mod defines are drawn
// as, with those ids.
struct LegendRow {
    PageNode node;
    std::string ids;
    long cells = 0;
};

// Each distinct id of the cells is a kind: defined ids in id order, then the others, then an entry
// too long to be an id, and a cell without an entry last. The legend has a row for each defined
// id and one for the rest.
struct Legend {
    std::vector<LegendRow> rows;
    // By what the cell holds, and its id when it holds one.
    std::map<std::pair<CellId::Holds, int>, std::size_t> kindOf;
    // For the script, by kind: the id ("long" for an entry too long to be one, "null" for none)
    // and the row, each followed by a comma.
    std::string ids, rowOfKind;
    std::size_t undefinedRow = 0;
};

std::pair<CellId::Holds, int> kindKey(const CellId& cell) {
    return {cell.holds, cell.holds == CellId::Holds::id ? cell.id : 0};
}

Legend legendOf(const PageWorld& world) {
    const int registered = static_cast<int>(world.nodes.size());
    std::map<int, long> defined;
    if (world.live) {
        for (int id = 0; id < registered; id++)
            defined.emplace(id, 0);
    }
    std::set<int> undefined;
    long others = 0;
    bool overlong = false;
    bool missing = false;
    for (const auto& column : world.ids.cells) {
        for (const CellId& cell : column) {
            if (cell.defined(registered)) {
                defined[cell.id]++;
                continue;
            }
            others++;
            if (cell.holds == CellId::Holds::id)
                undefined.insert(cell.id);
            else if (cell.holds == CellId::Holds::overlong)
                overlong = true;
            else
                missing = true;
        }
    }
    Legend legend;
    const auto addKind = [&](CellId::Holds holds, int id, std::size_t row) {
        legend.kindOf.emplace(std::make_pair(holds, id), legend.kindOf.size());
        legend.ids += (holds == CellId::Holds::id         ? std::to_string(id)
                       : holds == CellId::Holds::overlong ? std::string("\"long\"")
                                                          : std::string("null")) +
                      ",";
        legend.rowOfKind += std::to_string(row) + ",";
    };
    for (const auto& [id, count] : defined) {
        addKind(CellId::Holds::id, id, legend.rows.size());
        legend.rows.push_back(
            {world.nodes[static_cast<std::size_t>(id)], std::to_string(id), count});
    }
    legend.undefinedRow = legend.rows.size();
    if (!undefined.empty() || overlong || missing) {
        LegendRow rest{world.unknown.value_or(PageNode{-1, "(no node)", 0}), "", others};
        for (const int id : undefined) {
            addKind(CellId::Holds::id, id, legend.undefinedRow);
            rest.ids += (rest.ids.empty() ? "" : ", ") + std::to_string(id);
        }
        // As check says of it.
        if (overlong) {
            addKind(CellId::Holds::overlong, 0, legend.undefinedRow);
            rest.ids += rest.ids.empty() ? "too long" : ", too long";
        }
        if (missing) {
            addKind(CellId::Holds::nothing, 0, legend.undefinedRow);
            rest.ids += rest.ids.empty() ? "none" : ", none";
        }
        rest.ids += " (undefined)";
        legend.rows.push_back(rest);
    }
    return legend;
}

// The cells down each column, as the world file holds them, in runs of one kind: kind, length,
// kind, length...
std::string cellRuns(const PageWorld& world, const Legend& legend) {
    std::string runs;
    std::size_t runKind = 0;
    long runLength = 0;
    for (int x = 0; x < MAP_SIZE; x++) {
        for (int y = 0; y < MAP_SIZE; y++) {
            const std::size_t kind = legend.kindOf.at(kindKey(world.ids.cells[x][y]));
            if (runLength > 0 && kind != runKind) {
                runs += std::to_string(runKind) + "," + std::to_string(runLength) + ",";
                runLength = 0;
            }
            runKind = kind;
            runLength++;
        }
    }
    return runs + std::to_string(runKind) + "," + std::to_string(runLength);
}

std::string legendMarkup(const Legend& legend) {
    std::string html;
    for (std::size_t row = 0; row < legend.rows.size(); row++) {
        const LegendRow& entry = legend.rows[row];
        const std::string name = markupText(entry.node.name);
        const std::string colour = hexColour(entry.node.colour);
        const std::string count = std::to_string(entry.cells);
        // Named for those who hear the focused row; the name whole on hover where it is cut.
        html += "<tr tabindex=\"0\" aria-label=\"";
        html += name;
        html += ", ";
        html += colour;
        html += ", ";
        html += count;
        html += entry.cells == 1 ? " cell" : " cells";
        html += "\"><td><i></i></td><td>";
        html += entry.ids;
        html += "</td><td title=\"";
        html += name;
        html += "\"><bdi>";
        html += name;
        html += "</bdi></td><td>";
        html += colour;
        html += "</td><td>";
        html += count;
        html += "</td></tr>\n";
    }
    return html;
}

// Where each cell that differs is, down the columns, in the order of the table of changes.
std::string changedCells(const PageWorld& world) {
    std::string cells;
    for (const PageChange& change : world.changes)
        cells += (cells.empty() ? "" : ",") + std::to_string(change.x * MAP_SIZE + change.y);
    return cells;
}

// The table of the cells that differ, for a page of what changed, with where each is and the
// script that names them on pointing, reading the names from the table's text.
std::string changesMarkup(const PageWorld& world) {
    if (world.changes.empty())
        return "";
    std::string html = "<table id=\"changes\">\n<caption>Cells that differ</caption>\n"
                       "<thead><tr><th scope=\"col\">x</th><th scope=\"col\">y</th>"
                       "<th scope=\"col\">from</th><th scope=\"col\">to</th></tr></thead>\n"
                       "<tbody>\n";
    for (const PageChange& change : world.changes)
        html += "<tr><td>" + std::to_string(change.x) + "</td><td>" + std::to_string(change.y) +
                "</td><td><bdi>" + markupText(change.from) + "</bdi></td><td><bdi>" +
                markupText(change.to) + "</bdi></td></tr>\n";
    return html + "</tbody>\n</table>\n<script type=\"application/json\" id=\"changed\">[" +
           changedCells(world) + "]</script>\n<script>" + std::string(PAGE_CHANGES_JS) +
           "</script>\n";
}

// The template with each marker {{NAME}} replaced by the value of that name; a marker that is
// not in the list stays as it is, which the tests of the page see.
std::string filled(std::string_view text,
                   std::initializer_list<std::pair<std::string_view, std::string>> values) {
    std::string result;
    for (std::size_t at = 0;;) {
        const std::size_t start = text.find("{{", at);
        const std::size_t end = text.find("}}", start);
        if (start == text.npos || end == text.npos) {
            result += text.substr(at);
            return result;
        }
        result += text.substr(at, start - at);
        const std::string_view name = text.substr(start + 2, end - start - 2);
        const auto found = std::find_if(values.begin(), values.end(),
                                        [&](const auto& value) { return value.first == name; });
        result += found != values.end() ? found->second
                                        : std::string(text.substr(start, end + 2 - start));
        at = end + 2;
    }
}

} // namespace

bool isPage(std::string_view firstBytes) {
    return firstBytes.substr(0, PAGE_START.size()) == PAGE_START;
}

std::string page(const PageWorld& world, const std::string& png, int size) {
    std::string unloaded;
    if (!loadNettle(unloaded))
        return "";
    const Legend legend = legendOf(world);
    std::string ids = legend.ids, rows = legend.rowOfKind, colours;
    ids.pop_back();
    rows.pop_back();
    for (const LegendRow& row : legend.rows)
        colours += (colours.empty() ? "\"" : ",\"") + hexColour(row.node.colour) + "\"";
    const std::string seed = world.seed ? std::to_string(*world.seed) : "";
    std::string mods;
    for (const std::string& mod : world.mods)
        mods += "<bdi>" + markupText(mod) + "</bdi>";
    const std::string style = std::string(PAGE_CSS) + (world.live ? world.live->style : "");
    const std::string script(PAGE_JS);
    return filled(
        PAGE_HTML,
        {{"style-hash", sha256Source(style)},
         {"script-hash", sha256Source(script)},
         {"title", "Tessaloam" + (seed.empty() ? "" : " " + seed)},
         {"description", seed.empty() ? "A world" : "The world of seed " + seed},
         {"style", style},
         {"seed", seed.empty() ? "" : "Seed " + seed + ". "},
         {"mods", mods},
         {"picture", base64(png)},
         {"size", std::to_string(size)},
         {"legend", legendMarkup(legend)},
         {"changes", changesMarkup(world)},
         {"data", "{\"ids\":[" + ids + "],\"rows\":[" + rows +
                      "],\"undefinedRow\":" + std::to_string(legend.undefinedRow) +
                      ",\"colours\":[" + colours + "],\"runs\":[" + cellRuns(world, legend) + "]}"},
         {"script", script},
         // A live page may ask where it came from for the world as it changes.
         {"live-policy",
          (world.changes.empty() ? "" : " " + sha256Source(std::string(PAGE_CHANGES_JS))) +
              (world.live ? " " + sha256Source(world.live->script) + "; connect-src 'self'" : "")},
         {"live", world.live ? "<script type=\"application/json\" id=\"live\">" + world.live->data +
                                   "</script>\n<script>" + world.live->script + "</script>\n"
                             : ""}});
}

bool writePage(std::FILE* out, const Pixels& pixels, const PageWorld& world, std::string& reason) {
    if (!loadNettle(reason))
        return false;
    // The page carries the picture, so the picture is made first, in memory.
    char* bytes = nullptr;
    std::size_t length = 0;
    std::FILE* memory = open_memstream(&bytes, &length);
    if (memory == nullptr) {
        reason = std::strerror(errno);
        return false;
    }
    const bool drawn = writePng(memory, pixels, reason);
    if (std::fclose(memory) != 0 && drawn)
        reason = std::strerror(errno);
    std::string png;
    if (bytes != nullptr)
        png.assign(bytes, length);
    std::free(bytes);
    if (!reason.empty())
        return false;
    const std::string html = page(world, png, pixels.size());
    if (std::fwrite(html.data(), 1, html.size(), out) != html.size()) {
        reason = std::strerror(errno);
        return false;
    }
    return true;
}
