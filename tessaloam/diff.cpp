// tessaloam diff: what changed between two worlds, cell by cell, by the names the cells hold.
#include "commands.h"

#include "colour.h"
#include "editrecord.h"
#include "formats.h"
#include "game.h"
#include "load.h"
#include "mapgen.h"
#include "messages.h"
#include "names.h"
#include "overwrite.h"
#include "regularfile.h"
#include "seed.h"
#include "seedworld.h"
#include "target.h"
#include "text.h"
#include "worlddiff.h"

#include <nlohmann/json.hpp>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Where a side of the comparison comes from, and under which mods it is read: a directory's
// world under that directory's mods; everything else under the mods of the working directory.
struct Side {
    enum class Kind { map, directory, seed, recordedSeed, edits };
    Kind kind = Kind::map;
    std::string path; // of a map file or a directory
    std::int32_t seed = 0;
    bool flora = false;
    std::string shown; // how the output names it
};

const Side WORLD_MAP = {Side::Kind::map, "world/map", 0, false, "world/map"};

std::string seedLabel(std::int32_t seed, bool flora) {
    return "seed:" + std::to_string(seed) + (flora ? "+flora" : "");
}

// "seed:N", "seed:N+flora", "edits", or a path: a directory or a map file. A file named like one
// of the words is reached as ./NAME.
bool parseSide(const std::string& text, Side& side, std::string& reason) {
    side = Side();
    side.shown = text;
    if (text == "edits") {
        side.kind = Side::Kind::edits;
        return true;
    }
    if (text.compare(0, 5, "seed:") == 0) {
        std::string number = text.substr(5);
        const std::string flora = "+flora";
        if (number.size() > flora.size() &&
            number.compare(number.size() - flora.size(), flora.size(), flora) == 0) {
            side.flora = true;
            number.resize(number.size() - flora.size());
        }
        // parseSeed allows the newline of a file, an operand has no such excuse.
        if (!parseSeed(number, side.seed) || number.back() == '\n') {
            reason = "'" + text +
                     "' is not seed:N or seed:N+flora, N a decimal number from "
                     "-2147483648 to 2147483647";
            return false;
        }
        side.kind = Side::Kind::seed;
        return true;
    }
    if (text.empty()) {
        reason = "an operand must not be empty";
        return false;
    }
    struct stat info;
    side.kind = stat(text.c_str(), &info) == 0 && S_ISDIR(info.st_mode) ? Side::Kind::directory
                                                                        : Side::Kind::map;
    side.path = text;
    return true;
}

// The registry is the process's one table of nodes: each side's mods are loaded into it afresh,
// unless the side before was read under the same mods. Messages name the directory's files as
// the user reaches them.
class Registry {
  public:
    explicit Registry(Overwrite* overwrite) : overwrite(overwrite) {}

    // False, once said, when the mod list of dir ("" for the working directory) cannot be read,
    // or a mod it names could not be read whole, since then the names of the side would be
    // wrong.
    bool load(const std::string& dir) {
        if (loaded && *loaded == dir)
            return true;
        loaded.reset();
        nextid = 0;
        ModsRead read;
        ModObserver observer;
        observer.context = overwrite;
        observer.listLine = [](void* context, const ModListLine& line) {
            if (line.ended && !line.name.empty() &&
                line.length <= static_cast<long long>(MOD_NAME_MAX))
                static_cast<Overwrite*>(context)->listed(line.name);
        };
        ModLoading loading;
        loading.program = PROGRAM;
        loading.read = &read;
        if (dir.empty() && overwrite != nullptr)
            loading.observer = &observer;
        const std::string list = inDir(dir, "game/mods");
        if (!GameInit(loading))
            return cannot(PROGRAM, read.listOpened ? "read" : "open", list,
                          read.listOpened ? std::strerror(errno)
                                          : openFailure("game/mods", errno)) == 0;
        if (!read.unreadable.empty()) {
            (void)fail(PROGRAM, "cannot compare under the mods of " +
                                    (dir.empty() ? "the working directory" : dir) + ": " +
                                    inDir(dir, "mods/" + read.unreadable.begin()->first) +
                                    " cannot be read whole");
            return false;
        }
        loaded = dir;
        return true;
    }

    static std::string inDir(const std::string& dir, const std::string& file) {
        if (dir.empty())
            return file;
        return dir.back() == '/' ? dir + file : dir + "/" + file;
    }

  private:
    Overwrite* overwrite; // told the working directory's mods, when a picture is written
    std::optional<std::string> loaded;
};

// Enters a directory for as long as it lives, and comes back to where it was.
class InDirectory {
  public:
    explicit InDirectory(const std::string& dir) {
        if (dir.empty()) {
            entered = true;
            return;
        }
        back = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        entered = back >= 0 && chdir(dir.c_str()) == 0;
        error = errno;
    }
    ~InDirectory() {
        if (back < 0)
            return;
        // Coming back to a directory that was open cannot fail but by a fault of the system.
        if (entered && fchdir(back) != 0)
            (void)fail(PROGRAM, std::string("cannot return to the working directory: ") +
                                    std::strerror(errno));
        (void)close(back);
    }
    InDirectory(const InDirectory&) = delete;
    InDirectory& operator=(const InDirectory&) = delete;

    bool entered = false;
    int error = 0;

  private:
    int back = -1;
};

bool readMapFile(const std::string& path, const std::string& shown, NamedWorld& world) {
    Map map;
    WorldIds ids;
    bool opened = false;
    if (!loadMapFile(path.c_str(), &map, nullptr, &opened, &ids))
        return cannot(PROGRAM, opened ? "read" : "open", shown,
                      opened ? std::strerror(errno) : openFailure(path.c_str(), errno)) == 0;
    world = namedWorld(map, &ids);
    return true;
}

bool makeWorldOfSeed(std::int32_t seed, bool flora, NamedWorld& world) {
    if (const char* missing = Mapgen::missingNode(flora))
        return fail(PROGRAM, "cannot make the world of " + seedLabel(seed, flora) +
                                 ": no mod defines " + escaped(missing) + " or " + UNKNOWN_NAME) ==
               0;
    Map map;
    makeSeedWorld(map, seed, flora);
    world = namedWorld(map);
    return true;
}

// The record of the working directory's edits; nullopt, once said, when it is there but cannot
// be read or is not one; a record without cells when there is none.
std::optional<std::optional<EditRecord>> readEdits() {
    std::FILE* file = openRegular(EDIT_RECORD);
    if (file == nullptr) {
        if (nothingAt(EDIT_RECORD, errno))
            return std::optional<EditRecord>();
        (void)cannot(PROGRAM, "open", EDIT_RECORD, openFailure(EDIT_RECORD, errno));
        return std::nullopt;
    }
    std::string text;
    char buffer[65536];
    std::size_t got;
    while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0 && text.size() <= EDIT_RECORD_MAX)
        text.append(buffer, got);
    const bool failed = std::ferror(file) != 0;
    const int error = errno;
    (void)std::fclose(file);
    if (failed) {
        (void)cannot(PROGRAM, "read", EDIT_RECORD, std::strerror(error));
        return std::nullopt;
    }
    EditRecord record;
    long line = 0;
    std::string reason;
    if (text.size() > EDIT_RECORD_MAX) {
        (void)fail(PROGRAM, std::string(EDIT_RECORD) + ": longer than any record of edits");
        return std::nullopt;
    }
    if (!parseEditRecord(text, record, line, reason)) {
        (void)fail(PROGRAM, std::string(EDIT_RECORD) + ":" + std::to_string(line) + ": " + reason);
        return std::nullopt;
    }
    return std::optional<EditRecord>(record);
}

bool readRecordedSeed(std::int32_t& seed) {
    std::string text;
    if (!readSeedFile(text))
        return cannot(PROGRAM, "read", "world/seed", openFailure("world/seed", errno)) == 0;
    if (!parseSeed(text, seed))
        return fail(PROGRAM, "world/seed holds no decimal number of at most 32 bits") == 0;
    return true;
}

// The world of world/seed. With or without flowers as the edit record of that seed says; with
// no such record, whichever of the two is closer to the world it is compared with.
bool makeRecordedSeedWorld(Side& side, const NamedWorld* against, NamedWorld& world) {
    if (!readRecordedSeed(side.seed))
        return false;
    const auto record = readEdits();
    if (!record)
        return false;
    if (*record && (*record)->seed == side.seed) {
        side.flora = (*record)->flowers;
    } else if (against != nullptr && Mapgen::missingNode(true) == nullptr) {
        NamedWorld flowers;
        (void)makeWorldOfSeed(side.seed, true, flowers);
        NamedWorld bare;
        if (!makeWorldOfSeed(side.seed, false, bare))
            return false;
        side.flora = compareWorlds(flowers, *against).cells.size() <
                     compareWorlds(bare, *against).cells.size();
        world = side.flora ? flowers : bare;
        side.shown = seedLabel(side.seed, side.flora);
        return true;
    }
    side.shown = seedLabel(side.seed, side.flora);
    return makeWorldOfSeed(side.seed, side.flora, world);
}

// The seed's world and the edits recorded on it, by name; without a record, the world of
// world/seed.
bool makeEditedWorld(Side& side, const NamedWorld* against, NamedWorld& world) {
    const auto record = readEdits();
    if (!record)
        return false;
    if (!*record)
        return makeRecordedSeedWorld(side, against, world);
    if (!makeWorldOfSeed((*record)->seed, (*record)->flowers, world))
        return false;
    for (const auto& [cell, name] : (*record)->cells)
        paint(world, cell.first, cell.second, name);
    return true;
}

// Reads a side under its mods; against, when given, is the other side, read already.
bool readSide(Side& side, Registry& registry, const NamedWorld* against, NamedWorld& world) {
    if (side.kind == Side::Kind::directory) {
        const InDirectory in(side.path);
        if (!in.entered)
            return cannot(PROGRAM, "change to directory", side.path, std::strerror(in.error)) == 0;
        return registry.load(side.path) &&
               readMapFile("world/map", Registry::inDir(side.path, "world/map"), world);
    }
    if (!registry.load(""))
        return false;
    switch (side.kind) {
    case Side::Kind::map:
        return readMapFile(side.path, side.path, world);
    case Side::Kind::seed:
        return makeWorldOfSeed(side.seed, side.flora, world);
    case Side::Kind::recordedSeed:
        return makeRecordedSeedWorld(side, against, world);
    case Side::Kind::edits:
        return makeEditedWorld(side, against, world);
    case Side::Kind::directory:
        break;
    }
    return false;
}

// What the command line asks.
struct Request {
    Side from, to;
    bool json = false;
    std::string picture; // the file of -o; empty: the lines
    std::string textconv;
};

std::string cellsLine(std::size_t changed, int same) {
    return std::to_string(changed) + (changed == 1 ? " cell differs; " : " cells differ; ") +
           std::to_string(same) + (same == 1 ? " is the same" : " are the same");
}

std::string idsLine(const WorldDiff& diff, const Request& request) {
    const IdChange& first = diff.ids.front();
    std::string line = "ids differ: " + escaped(first.name) + " is " + std::to_string(first.from) +
                       " in " + escaped(request.from.shown) + ", " + std::to_string(first.to) +
                       " in " + escaped(request.to.shown);
    if (diff.ids.size() > 1)
        line += ", and " + std::to_string(diff.ids.size() - 1) +
                (diff.ids.size() == 2 ? " other name" : " other names");
    return line;
}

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
    std::uint32_t result = 0;
    for (int shift = 0; shift <= 16; shift += 8) {
        const std::uint32_t component = colour >> shift & 0xff;
        result |= (255 - (255 - component + 5) / 10) << shift;
    }
    return result;
}

// What a picture of the difference is written with, from before the loading to its end.
struct Drawing {
    explicit Drawing(const std::string& path)
        : format(formatForPath(path)), path(path), shown(path == "-" ? "standard output" : path),
          overwrite(format, false) {}

    const PictureFormat& format;
    const std::string path;
    const std::string shown;
    Overwrite overwrite;
};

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

bool draw(Drawing& drawing, const NamedWorld& to, const WorldDiff& diff) {
    std::uint32_t colours[MAP_SIZE][MAP_SIZE];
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
    const auto guard = [&](const std::string& file, bool replaced) {
        return replaced ? drawing.overwrite.replacedRefusal(file, drawing.shown)
                        : drawing.overwrite.refusal(file, drawing.shown);
    };
    if (!target.open(drawing.path, "world", guard))
        return (target.refused ? fail(PROGRAM, target.reason)
                               : cannot(PROGRAM, "write", drawing.shown, target.reason)) == 0;
    if (std::string reason; !drawing.format.write(target.stream, pixels, world, reason))
        return cannot(PROGRAM, "write", drawing.shown, reason) == 0;
    if (!target.finish())
        return (target.refused ? fail(PROGRAM, target.reason)
                               : cannot(PROGRAM, "write", drawing.shown, target.reason)) == 0;
    return true;
}

// Trouble ends diff with 2, as it ends diff(1).
constexpr int TROUBLE = 2;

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
    Registry registry(nullptr);
    NamedWorld world;
    if (!registry.load("") || !readMapFile(path, path, world))
        return TROUBLE;
    std::string text;
    for (int x = 0; x < MAP_SIZE; x++) {
        for (int y = 0; y < MAP_SIZE; y++)
            text += std::to_string(x) + " " + std::to_string(y) + " " + escaped(world.cells[x][y]) +
                    "\n";
    }
    out.write(text);
    return finishOutput(out);
}

int diff(Request& request, Drawing* drawing, Output& out) {
    Registry registry(drawing != nullptr ? &drawing->overwrite : nullptr);
    NamedWorld from, to;
    // The seed's world is chosen to match the other side, so that side is read first.
    if (request.from.kind == Side::Kind::recordedSeed) {
        if (!readSide(request.to, registry, nullptr, to) ||
            !readSide(request.from, registry, &to, from))
            return TROUBLE;
    } else if (!readSide(request.from, registry, nullptr, from) ||
               !readSide(request.to, registry, &from, to)) {
        return TROUBLE;
    }
    const WorldDiff diff = compareWorlds(from, to);
    const int status = diff.cells.empty() ? 0 : 1;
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
        if (finishOutput(out) != 0)
            return TROUBLE;
    }
    if (!diff.ids.empty())
        (void)std::fprintf(stderr, "%s\n", idsLine(diff, request).c_str());
    (void)std::fprintf(stderr, "%s\n", cellsLine(diff.cells.size(), diff.same).c_str());
    return status;
}

enum { FORMAT = 256, TEXTCONV };

Work readDiff(CommandLine& line) {
    auto request = std::make_shared<Request>();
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
    request->to = WORLD_MAP;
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
        work.first = [drawing] { return refuseToDraw(*drawing) != 0 ? TROUBLE : 0; };
    }
    work.run = [request, drawing](Loaded&, Output& out) {
        return diff(*request, drawing.get(), out);
    };
    return work;
}

} // namespace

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
    "world/edits with the edits recorded there); all but DIR are read under the mods of\n"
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
    {{"format", FORMAT, true, {"text", "json"}, true},
     {"output", 'o', true},
     {"textconv", TEXTCONV, true}},
    Operand::file,
    {},
    Needs::nothing,
    readDiff};
