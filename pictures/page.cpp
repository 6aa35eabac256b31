#include "page.h"

#include "pngfile.h"
#include "text.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <nettle/base64.h>
#include <nettle/sha2.h>
#include <set>
#include <utility>

namespace {

// Shown beside the picture; the swatches' colours are added per world.
const char* const STYLE =
    "body{margin:16px;font:15px/1.5 system-ui,sans-serif;color:#222;background:#fff}"
    "h1{margin:0;font-size:1.4em}header p{margin:0 0 12px}"
    "#mods span+span::before{content:\", \"}"
    "main{display:flex;flex-wrap:wrap;gap:16px;align-items:flex-start}"
    "#world{position:relative;line-height:0;max-width:100%}"
    "#picture{display:block;max-width:100%;height:auto;image-rendering:pixelated}"
    "#picture:focus{outline:3px solid #1a5fb4;outline-offset:3px}"
    "svg{position:absolute;left:0;top:0;width:100%;height:100%;pointer-events:none}"
    "#cell,#marked{vector-effect:non-scaling-stroke}"
    "use{fill:none}.under{stroke:#000;stroke-width:4px}.over{stroke:#fff;stroke-width:2px}"
    "#info{margin:0 0 12px;min-height:3em;max-width:32em;overflow-wrap:anywhere}"
    "table{border-collapse:collapse}td,th{padding:2px 8px;text-align:left}"
    "td:nth-child(2),td:nth-child(5){text-align:right}"
    "td:nth-child(3){overflow-wrap:anywhere}"
    "tbody tr:hover,tbody tr:focus{background:#e8eef8;outline:none}"
    "i{display:inline-block;width:1em;height:1em;vertical-align:middle;border:1px solid #0004}";

// Reads the cells from the data block and the names and colours from the legend's text, so that
// names reach the script as text only.
const char* const SCRIPT = R"js("use strict";
(() => {
  const N = 50;
  const picture = document.getElementById("picture");
  const info = document.getElementById("info");
  const cell = document.getElementById("cell");
  const cursor = document.getElementById("cursor");
  const marked = document.getElementById("marked");
  const marks = document.getElementById("marks");
  const kinds = new Uint16Array(N * N);
  let data, rows;
  let x = -1, y = -1;

  function point(toX, toY) {
    x = Math.min(N - 1, Math.max(0, toX));
    y = Math.min(N - 1, Math.max(0, toY));
    const kind = kinds[x * N + y];
    const id = data.ids[kind];
    const row = rows[data.rows[kind]];
    const drawn = row.cells[2].textContent + ", " + row.cells[3].textContent;
    let what;
    if (id === null) what = "no id in world/map, drawn as " + drawn;
    else if (id === "long") what = "an entry longer than any id, drawn as " + drawn;
    else if (data.rows[kind] === data.undefinedRow)
      what = "id " + id + ", which no mod defines, drawn as " + drawn;
    else what = "id " + id + ", " + drawn;
    info.textContent = "x " + x + ", y " + y + ": " + what;
    cell.setAttribute("x", x);
    cell.setAttribute("y", y);
    cursor.setAttribute("visibility", "visible");
  }

  function pointAt(event) {
    const box = picture.getBoundingClientRect();
    point(Math.floor(((event.clientX - box.left) * N) / box.width),
          Math.floor(((event.clientY - box.top) * N) / box.height));
  }
  picture.addEventListener("pointermove", pointAt);
  picture.addEventListener("pointerdown", pointAt);
  picture.addEventListener("focus", () => { if (x < 0) point(0, 0); });
  const steps = { ArrowLeft: [-1, 0], ArrowRight: [1, 0], ArrowUp: [0, -1], ArrowDown: [0, 1] };
  picture.addEventListener("keydown", (event) => {
    if (x < 0) point(0, 0);
    if (event.key in steps) point(x + steps[event.key][0], y + steps[event.key][1]);
    else if (event.key === "Home") point(0, y);
    else if (event.key === "End") point(N - 1, y);
    else return;
    event.preventDefault();
  });

  // One path of a rectangle for each run of the row's cells down a column.
  function mark(index) {
    let path = "";
    for (let column = 0; column < N && index >= 0; column++) {
      for (let top = 0; top < N; ) {
        let bottom = top;
        while (bottom < N && data.rows[kinds[column * N + bottom]] === index) bottom++;
        if (bottom > top) path += "M" + column + " " + top + "h1v" + (bottom - top) + "h-1z";
        top = Math.max(bottom, top + 1);
      }
    }
    marked.setAttribute("d", path);
    marks.setAttribute("visibility", index >= 0 ? "visible" : "hidden");
  }

  // The cells and the legend as the page holds them now; a live page puts in another world's
  // and says so with the event "tessaloam:world".
  function read() {
    data = JSON.parse(document.getElementById("cells").textContent);
    rows = document.getElementById("legend").tBodies[0].rows;
    for (let i = 0, at = 0; i < data.runs.length; i += 2)
      kinds.fill(data.runs[i], at, (at += data.runs[i + 1]));
    for (let index = 0; index < rows.length; index++) {
      const row = rows[index];
      row.addEventListener("pointerenter", () => mark(index));
      row.addEventListener("pointerleave", () => mark(-1));
      row.addEventListener("focus", () => mark(index));
      row.addEventListener("blur", () => mark(-1));
    }
  }
  read();
  document.addEventListener("tessaloam:world", () => {
    read();
    mark(-1);
    if (x >= 0) point(x, y);
  });
})();
)js";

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

std::string base64(const std::string& bytes) {
    std::string text(BASE64_ENCODE_RAW_LENGTH(bytes.size()), '\0');
    base64_encode_raw(&text[0], bytes.size(), reinterpret_cast<const std::uint8_t*>(bytes.data()));
    return text;
}

// The policy's name of an inline script or style, so that it runs and nothing else does.
std::string sha256Source(const std::string& source) {
    sha256_ctx context;
    sha256_init(&context);
    sha256_update(&context, source.size(), reinterpret_cast<const std::uint8_t*>(source.data()));
    std::uint8_t digest[SHA256_DIGEST_SIZE];
    sha256_digest(&context, sizeof digest, digest);
    return "'sha256-" + base64(std::string(reinterpret_cast<char*>(digest), sizeof digest)) + "'";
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
        html += "<tr tabindex=\"0\"><td><i class=\"s" + std::to_string(row) + "\"></i></td><td>" +
                entry.ids + "</td><td>" + markupText(entry.node.name) + "</td><td>" +
                hexColour(entry.node.colour) + "</td><td>" + std::to_string(entry.cells) +
                "</td></tr>\n";
    }
    return html;
}

} // namespace

bool isPage(std::string_view firstBytes) {
    return firstBytes.substr(0, PAGE_START.size()) == PAGE_START;
}

std::string page(const PageWorld& world, const std::string& png) {
    const Legend legend = legendOf(world);
    std::string ids = legend.ids, rows = legend.rowOfKind;
    ids.pop_back();
    rows.pop_back();

    std::string style = STYLE;
    for (std::size_t row = 0; row < legend.rows.size(); row++)
        style += ".s" + std::to_string(row) +
                 "{background:" + hexColour(legend.rows[row].node.colour) + "}";
    const std::string script = SCRIPT;
    // A live page may ask where it came from for the world as it changes, and nothing else.
    const std::string live =
        world.live ? " " + sha256Source(world.live->script) + "; connect-src 'self'" : "";
    const std::string seed = world.seed ? std::to_string(*world.seed) : "";

    std::string html(PAGE_START);
    html += "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; img-src "
            "data:; style-src " +
            sha256Source(style) + "; script-src " + sha256Source(script) + live +
            "; base-uri 'none'; form-action 'none'\">\n"
            "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
            "<link rel=\"icon\" href=\"data:,\">\n"
            "<title>Tessaloam" +
            (seed.empty() ? "" : " " + seed) + "</title>\n<style>" + style +
            "</style>\n</head>\n<body>\n<header>\n<h1>Tessaloam</h1>\n<p>";
    if (!seed.empty())
        html += "Seed " + seed + ". ";
    html += "Mods: <span id=\"mods\">";
    for (const std::string& mod : world.mods)
        html += "<span>" + markupText(mod) + "</span>";
    html += "</span></p>\n</header>\n<main>\n<div id=\"world\">\n";
    html += "<img id=\"picture\" tabindex=\"0\" alt=\"The world, 50 by 50 cells: point at a "
            "cell, or use the arrow keys, to see what it is\" src=\"data:image/png;base64," +
            base64(png) + "\">\n";
    html += "<svg viewBox=\"0 0 50 50\" aria-hidden=\"true\"><defs><rect id=\"cell\" "
            "width=\"1\" height=\"1\"/><path id=\"marked\"/></defs>"
            "<g id=\"cursor\" visibility=\"hidden\"><use href=\"#cell\" class=\"under\"/>"
            "<use href=\"#cell\" class=\"over\"/></g>"
            "<g id=\"marks\" visibility=\"hidden\"><use href=\"#marked\" class=\"under\"/>"
            "<use href=\"#marked\" class=\"over\"/></g></svg>\n</div>\n";
    html += "<div>\n<p id=\"info\" aria-live=\"polite\">Point at a cell of the picture, or focus "
            "it and use the arrow keys, Home and End.</p>\n"
            "<table id=\"legend\">\n<thead><tr><th></th><th>id</th><th>node</th><th>colour</th>"
            "<th>cells</th></tr></thead>\n<tbody>\n" +
            legendMarkup(legend) + "</tbody>\n</table>\n</div>\n</main>\n";
    html += "<script type=\"application/json\" id=\"cells\">{\"ids\":[" + ids + "],\"rows\":[" +
            rows + "],\"undefinedRow\":" + std::to_string(legend.undefinedRow) + ",\"runs\":[" +
            cellRuns(world, legend) + "]}</script>\n<script>" + script + "</script>\n";
    if (world.live)
        html += "<script type=\"application/json\" id=\"live\">" + world.live->data +
                "</script>\n<script>" + world.live->script + "</script>\n";
    html += "</body>\n</html>\n";
    return html;
}

bool writePage(std::FILE* out, const Pixels& pixels, const PageWorld& world, std::string& reason) {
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
    const std::string html = page(world, png);
    if (std::fwrite(html.data(), 1, html.size(), out) != html.size()) {
        reason = std::strerror(errno);
        return false;
    }
    return true;
}
