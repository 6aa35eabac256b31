// tessaloam diff: what changed between two worlds, cell by cell, by the names the cells hold.
#include "commands.h"

#include "colour.h"
#include "formats.h"
#include "game.h"
#include "lock.h"
#include "messages.h"
#include "names.h"
#include "node.h"
#include "overwrite.h"
#include "target.h"
#include "text.h"
#include "worlddiff.h"
#include "worldside.h"

#include <nlohmann/json.hpp>

#include <memory>
#include <unistd.h>

namespace {

// What the command line asks.
struct Request {
    // B is world/map unless two operands are given, as readDiff sets to before it parses them; A
    // is the recorded seed's world when there are none.
    Side from, to;
    bool json = false;
    std::string picture; // the file of -o; empty: the lines
    std::string textconv;
};

std::string cellsLine(std::size_t changed, int same) {
    return std::to_string(changed) + (changed == 1 ? " cell differs; " : " cells differ; ") +
           std::to_string(same) + (same == 1 ? " is the same" : " are the same");
}

// Needs at least one entry in diff.ids, as it reads the front; diff asks for the line under that
// condition. It spells out the first name alone and counts the rest.
std::string idsLine(const WorldDiff& diff, const Request& request) {
    const IdChange& first = diff.ids.front();
    std::string line = "ids differ: " + escaped(first.name) + " is " + std::to_string(first.from) +
                       " in " + escaped(request.from.shown) + ", " + std::to_string(first.to) +
                       " in " + escaped(request.to.shown);
    // The first name is already told, so the count is one less: two entries give ", and 1 other
    // name", three ", and 2 other names".
    if (diff.ids.size() > 1)
        line += ", and " + std::to_string(diff.ids.size() - 1) +
                (diff.ids.size() == 2 ? " other name" : " other names");
    return line;
}

// Names go through escaped as in the text lines, so both formats write a name alike. The sides are
// a and b, at the top and in each entry of ids, while a cell's names are from and to.
std::string jsonText(const WorldDiff& diff, const Request& request) {
    nlohmann::json cells = nlohmann::json::array();
    for (const CellChange& cell : diff.cells)
        cells.push_back(
            {{"x", cell.x}, {"y", cell.y}, {"from", escaped(cell.from)}, {"to", escaped(cell.to)}});
    nlohmann::json ids = nlohmann::json::array();
    for (const IdChange& id : diff.ids)
        ids.push_back({{"name", escaped(id.name)}, {"a", id.from}, {"b", id.to}});
    const nlohmann::json document = {{"a", escaped(request.from.shown)},
                                     {"b", escaped(request.to.shown)},
                                     {"cells", cells},
                                     {"same", diff.same},
                                     {"ids", ids}};
    return document.dump() + "\n";
}

// B's colours: a cell that changed as it is, with a black border, the others a tenth of their
// colour on white, so that what changed stands out.
std::uint32_t faded(std::uint32_t colour) {
    // The distance from 255 shrinks to a tenth, the added 5 rounding it to the nearest: 0 becomes
    // 255 - 26 = 229, 100 becomes 255 - 16 = 239, and 255 stays, as 5 / 10 is 0. The three shifts
    // cover the low 24 bits; higher bits end as 0.
    std::uint32_t result = 0;
    for (int shift = 0; shift <= 16; shift += 8) {
        const std::uint32_t component = colour >> shift & 0xff;
        result |= (255 - (255 - component + 5) / 10) << shift;
    }
    return result;
}

// What a picture of the difference is written with, from before the loading to its end.
// The mods that the working directory's list names are files that no picture may be written
// over.
struct Drawing {
    // overwrite is built from the member format, so format must stay declared before it: members
    // are initialised in the order of their declaration.
    explicit Drawing(const std::string& path)
        : format(formatForPath(path)), path(path), shown(path == "-" ? "standard output" : path),
          overwrite(format, false) {
        // The callback captures nothing and gets back to this object's overwrite through context,
        // so the Drawing must stay where it is for as long as mods is in use.
        mods.context = &overwrite;
        mods.listLine = [](void* context, const ModListLine& line) {
            if (line.ended && !line.name.empty() &&
                line.length <= static_cast<long long>(MOD_NAME_MAX))
                static_cast<Overwrite*>(context)->listed(line.name);
        };
    }
    // A copy's mods.context would still point at the overwrite of the original, so copying is
    // ruled out; readDiff shares one Drawing by pointer.
    Drawing(const Drawing&) = delete;
    Drawing& operator=(const Drawing&) = delete;

    const PictureFormat& format;
    const std::string path;
    const std::string shown;
    Overwrite overwrite;
    ModObserver mods;
};

// Runs as beforeLoading, before diff reads a side, so a picture that cannot be written costs no
// reading. The names of listed mods are not known to overwrite yet; that is why the guard in draw
// asks again.
int refuseToDraw(Drawing& drawing) {
    if (drawing.path == "-" && isatty(STDOUT_FILENO))
        return fail(PROGRAM, std::string("will not write ") + drawing.format.called + " to " +
                                 drawing.shown + ": it is a terminal; redirect it, or name a FILE");
    if (drawing.path == "-")
        return 0;
    if (const std::string refusal = drawing.overwrite.refusal(drawing.path, drawing.shown);
        !refusal.empty())
        return fail(PROGRAM, refusal);
    return 0;
}

// Returns false once it has said why; the status of fail or cannot is compared with 0 to make that
// bool. diff then ends with TROUBLE, whatever the status was.
bool draw(Drawing& drawing, const NamedWorld& to, const WorldDiff& diff) {
    std::uint32_t colours[MAP_SIZE][MAP_SIZE];
    // Starts all false, so a cell that compareWorlds did not list is drawn faded and without a
    // border.
    bool changed[MAP_SIZE][MAP_SIZE] = {};
    for (const CellChange& cell : diff.cells)
        changed[cell.x][cell.y] = true;
    for (int x = 0; x < MAP_SIZE; x++) {
        for (int y = 0; y < MAP_SIZE; y++)
            colours[x][y] = changed[x][y] ? to.colours[x][y] : faded(to.colours[x][y]);
    }
    const Pixels pixels(colours, 1, changed, 0x000000);
    // The registry holds B's mods now: B is read last, or, against the seed's world, under the
    // same mods.
    PageWorld world;
    world.ids = to.entries;
    for (int id = 0; id < nextid; id++)
        world.nodes.push_back({id, nodelist[id]->name, drawnColour(nodelist[id])});
    if (const Node* unknown = Node::getNodeByName(UNKNOWN_NAME))
        world.unknown = PageNode{unknown->id, unknown->name, drawnColour(unknown)};
    for (const CellChange& cell : diff.cells)
        world.changes.push_back({cell.x, cell.y, cell.from, cell.to});
    Target target;
    // Both checks are those of the Overwrite that the mod list has been reported to while the
    // sides were read, so here a listed mod's file counts too.
    const auto guard = [&](const std::string& file, bool replaced) {
        return replaced ? drawing.overwrite.replacedRefusal(file, drawing.shown)
                        : drawing.overwrite.refusal(file, drawing.shown);
    };
    // A refusal's reason is a whole message and goes out as it stands; another failure's reason is
    // put after what could not be written.
    if (!target.open(drawing.path, "world", guard))
        return (target.refused ? fail(PROGRAM, target.reason)
                               : cannot(PROGRAM, "write", drawing.shown, target.reason)) == 0;
    if (std::string reason; !writeFormat(drawing.format, target.stream, pixels, world, reason))
        return cannot(PROGRAM, "write", drawing.shown, reason) == 0;
    if (!target.finish())
        return (target.refused ? fail(PROGRAM, target.reason)
                               : cannot(PROGRAM, "write", drawing.shown, target.reason)) == 0;
    return true;
}

// Trouble ends diff with 2, as it ends diff(1).
constexpr int TROUBLE = 2;

// Gives TROUBLE rather than the status of cannotWriteOutput, since a 1 from diff means that the
// worlds differ.
int finishOutput(Output& out) {
    if (const int error = out.finish(); error != 0) {
        (void)cannotWriteOutput(PROGRAM, error);
        return TROUBLE;
    }
    return 0;
}

// FILE's cells by name, one a line, for git's textconv: each line says its cell, so that a diff
// of two such texts shows exactly the cells that changed.
int textconv(const std::string& path, Output& out) {
    Registry registry;
    NamedWorld world;
    if (!registry.load("") || !readMapFile(path, path, world))
        return TROUBLE;
    // The text is gathered whole and in a fixed order, x outside and y inside, so the same cell is
    // on the same line of each such text.
    std::string text;
    for (int x = 0; x < MAP_SIZE; x++) {
        for (int y = 0; y < MAP_SIZE; y++)
            text += std::to_string(x) + " " + std::to_string(y) + " " + escaped(world.cells[x][y]) +
                    "\n";
    }
    out.write(text);
    return finishOutput(out);
}

// The two sides, read under the world's shared lock, as check reads: world/map, world/seed and
// world/edits are then of one state, never half of a stroke's commit. The lock is let go before
// anything is written, as a picture written into world/ takes the world's lock itself. A
// directory with no world/ has nothing of its own to read.
bool readSides(Request& request, Registry& registry, NamedWorld& from, NamedWorld& to) {
    const DirectoryLock lock("world", DirectoryLock::shared);
    // The seed's world is chosen to match the other side, so that side is read first.
    if (request.from.kind == Side::Kind::recordedSeed)
        return readSide(request.to, registry, nullptr, to) &&
               readSide(request.from, registry, &to, from);
    return readSide(request.from, registry, nullptr, from) &&
           readSide(request.to, registry, &from, to);
}

// drawing is null when no picture is asked. Returns 0 for no changed cell, 1 for some and TROUBLE
// for a failure; ids that differ alone leave it 0.
int diff(Request& request, Drawing* drawing, Output& out) {
    Registry registry(drawing != nullptr ? &drawing->mods : nullptr);
    NamedWorld from, to;
    if (!readSides(request, registry, from, to))
        return TROUBLE;
    const WorldDiff diff = compareWorlds(from, to);
    const int status = diff.cells.empty() ? 0 : 1;
    // The document already holds the count and the ids, so this way returns before the two lines
    // on standard error. readDiff has refused -o together with json.
    if (request.json) {
        out.write(jsonText(diff, request));
        return finishOutput(out) != 0 ? TROUBLE : status;
    }
    if (drawing != nullptr) {
        if (!draw(*drawing, to, diff))
            return TROUBLE;
    } else {
        std::string text;
        for (const CellChange& cell : diff.cells)
            text += std::to_string(cell.x) + " " + std::to_string(cell.y) + " " +
                    escaped(cell.from) + " -> " + escaped(cell.to) + "\n";
        out.write(text);
        // Checked before the summary, so that a count is not announced for lines that were not
        // written.
        if (finishOutput(out) != 0)
            return TROUBLE;
    }
    if (!diff.ids.empty())
        (void)std::fprintf(stderr, "%s\n", idsLine(diff, request).c_str());
    (void)std::fprintf(stderr, "%s\n", cellsLine(diff.cells.size(), diff.same).c_str());
    return status;
}

// From 256, so that no key equals a character such as 'o'.
enum { FORMAT = 256, TEXTCONV };

Work readDiff(CommandLine& line) {
    // Shared, because the work outlives this call and std::function copies its lambda: every copy
    // then reads the same request.
    auto request = std::make_shared<Request>();
    // Remembers a --format=text, which leaves json false like no option at all, so that --textconv
    // can refuse it.
    bool textFormat = false;
    for (GivenOption option; line.next(option);) {
        if (option.key == FORMAT) {
            request->json = option.value == "json";
            textFormat = !request->json;
        } else if (option.key == 'o') {
            if (option.value.empty())
                return line.refuse("-o FILE must not be empty");
            request->picture = option.value;
        } else {
            if (option.value.empty())
                return line.refuse("--textconv FILE must not be empty");
            request->textconv = option.value;
        }
    }
    // After -h or a usage error next returns false too and the code below still runs; its refusals
    // then say nothing, as the first end stands.
    const std::vector<std::string> operands = line.operands();
    if (!request->textconv.empty()) {
        if (request->json || textFormat || !request->picture.empty())
            return line.refuse("--textconv takes no other option");
        if (!operands.empty())
            return line.unexpected(operands[0]);
    } else if (request->json && !request->picture.empty()) {
        return line.refuse("--format=json and -o exclude each other");
    }
    if (operands.size() > 2)
        return line.unexpected(operands[2]);
    std::string reason;
    // Set first, so that with fewer than two operands B stays world/map; a second operand replaces
    // it.
    request->to = worldMap();
    if (operands.empty()) {
        request->from.kind = Side::Kind::recordedSeed;
    } else if (!parseSide(operands[0], request->from, reason) ||
               (operands.size() == 2 && !parseSide(operands[1], request->to, reason))) {
        return line.refuse(reason);
    }
    Work work;
    if (!request->textconv.empty()) {
        work.run = [request](Loaded&, Output& out) { return textconv(request->textconv, out); };
        return work;
    }
    std::shared_ptr<Drawing> drawing;
    if (!request->picture.empty()) {
        drawing = std::make_shared<Drawing>(request->picture);
        // Any refusal becomes TROUBLE, as a status of 1 would read as worlds that differ.
        work.beforeLoading = [drawing] { return refuseToDraw(*drawing) != 0 ? TROUBLE : 0; };
    }
    // Holding drawing here keeps it at one address until the work is done, as the observer's
    // context requires; it is null without -o.
    work.run = [request, drawing](Loaded&, Output& out) {
        return diff(*request, drawing.get(), out);
    };
    return work;
}

constexpr std::string_view FORMATS[] = {"text", "json"};
// onlyThese is true for format, so readDiff can take whatever is not "json" as text.
constexpr CommandOption OPTIONS[] = {
    {"format", FORMAT, true, FORMATS, true}, {"output", 'o', true}, {"textconv", TEXTCONV, true}};

} // namespace

// Needs::nothing, as the sides are read through a Registry made in diff or textconv, not through
// what runCommand loads.
const Command DIFF_COMMAND = {
    "diff",
    "diff [--format=text|json] [-o FILE] [A [B]] | diff --textconv FILE",
    "say which cells differ between two worlds (default: the\n"
    "seed's world and world/map)",
    "Compares two worlds cell by cell by the full names of their nodes, so that a world\n"
    "written under other ids is not a different world, and writes one line for each cell\n"
    "that differs, in the order of world/map, as \"X Y FROM -> TO\"; then a line on standard\n"
    "error says how many cells differ and how many are the same. A cell whose id no mod\n"
    "defines is \"id N\", one that the file does not reach \"nothing\", an entry longer than\n"
    "any id \"overlong\"; names are written as nodes writes them. When the mods of the two\n"
    "sides give one name different ids, a line on standard error says so.\n"
    "\n"
    "A and B are each a map file or a working directory DIR (its world/map under its own\n"
    "mods), seed:N or seed:N+flora (that seed's world), or edits (the world of the seed of\n"
    "world/edits with the edits recorded there), or @N (the world after entry N of\n"
    "world/history, @0 the world before the first); all but DIR are read under the mods of\n"
    "the working directory. A file named like these is given as ./NAME. Without B, B is\n"
    "world/map; without A too, A is the world of world/seed, with flowers as world/edits\n"
    "records or, without a record of that seed, as is closer to world/map.\n"
    "\n"
    "Exits 0 when the worlds are the same, 1 when they differ, 2 on trouble: a file that\n"
    "cannot be read, mods that cannot be loaded, a usage error.\n"
    "\n"
    "      --format=F        text (default) or json: one JSON document of the sides, the\n"
    "                        cells that differ, the number that are the same and the ids\n"
    "                        that differ\n"
    "  -o, --output=FILE     draw B instead, as a PNG or a page (FILE.html): the cells\n"
    "                        that differ in their colour with a black border, the others\n"
    "                        faded\n"
    "      --textconv=FILE   write FILE's cells by name, one a line, for git diff\n",
    OPTIONS,
    Operand::file,
    {},
    Needs::nothing,
    readDiff};
