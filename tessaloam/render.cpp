#include "commands.h"

#include "colour.h"
#include "game.h"
#include "load.h"
#include "map.h"
#include "messages.h"
#include "names.h"
#include "overwrite.h"
#include "page.h"
#include "pageworld.h"
#include "picture.h"
#include "seed.h"
#include "target.h"
#include "world.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

// A FILE named *.html or *.htm, in any case, gets the page; any other name the PNG.
static bool namesPage(const std::string& path) {
    std::string name = path.substr(path.find_last_of('/') + 1);
    std::transform(name.begin(), name.end(), name.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    const auto endsWith = [&](const std::string& end) {
        return name.size() > end.size() &&
               name.compare(name.size() - end.size(), end.size(), end) == 0;
    };
    return endsWith(".html") || endsWith(".htm");
}

bool openWorldForPage(Map* map, PageWorld* world) {
    ModObserver mods;
    mods.context = world;
    mods.listLine = [](void* context, const ModListLine& line) {
        if (line.ended && !line.name.empty() && line.length <= static_cast<long long>(MOD_NAME_MAX))
            static_cast<PageWorld*>(context)->mods.push_back(line.name);
    };
    MapObserver cells;
    cells.context = world;
    cells.entry = [](void* context, const MapEntry& entry) {
        if (entry.x >= 0 && entry.x < MAP_SIZE && entry.y >= 0 && entry.y < MAP_SIZE)
            static_cast<PageWorld*>(context)->cells[entry.x][entry.y] =
                entry.overlong ? -1 : std::atoi(entry.token);
    };
    cells.lineEnd = [](void*, const MapLineEnd&) {};
    ModLoading loading;
    loading.observer = &mods;
    if (!openWorld(map, loading, &cells))
        return false;
    for (int id = 0; id < nextid; id++)
        world->nodes.push_back({id, nodelist[id]->name, drawnColour(nodelist[id])});
    if (const Node* unknown = Node::getNodeByName(UNKNOWN_NAME))
        world->unknown = PageNode{unknown->id, unknown->name, drawnColour(unknown)};
    std::string text;
    std::int32_t seed;
    if (readSeedFile(text) && parseSeed(text, seed))
        world->seed = seed;
    return true;
}

// The page carries the picture, so the picture is made first, in memory.
bool drawForPage(const std::uint32_t (&colours)[MAP_SIZE][MAP_SIZE], int scale, PageWorld& world,
                 std::string& reason) {
    char* bytes = nullptr;
    std::size_t length = 0;
    std::FILE* memory = open_memstream(&bytes, &length);
    if (memory == nullptr) {
        reason = std::strerror(errno);
        return false;
    }
    const bool drawn = writePng(memory, colours, scale, reason);
    if (std::fclose(memory) != 0 && drawn)
        reason = std::strerror(errno);
    if (bytes != nullptr)
        world.png.assign(bytes, length);
    std::free(bytes);
    return reason.empty();
}

int render(int scale, const std::string& format, bool force, const std::string& operand) {
    const bool page = format.empty() ? namesPage(operand) : format == "html";
    const std::string path = !operand.empty() ? operand : page ? "world/map.html" : "world/map.png";
    const std::string what = page ? "a page" : "a PNG";
    // Named as the user would look for it.
    const std::string shownPath = path == "-" ? "standard output" : path;
    if (path == "-" && isatty(STDOUT_FILENO))
        return fail(PROGRAM, "will not write " + what + " to " + shownPath +
                                 ": it is a terminal; redirect it, or name a FILE");
    if (const std::string refusal =
            path == "-" ? "" : overwriteRefusal(path, shownPath, page, force);
        !refusal.empty())
        return fail(PROGRAM, refusal);
    Map map;
    PageWorld world;
    if (!(page ? openWorldForPage(&map, &world) : openWorld(&map)))
        return 1;

    const Node* unknown = Node::getNodeByName(UNKNOWN_NAME);
    std::uint32_t colours[MAP_SIZE][MAP_SIZE];
    for (int x = 0; x < MAP_SIZE; x++) {
        for (int y = 0; y < MAP_SIZE; y++)
            colours[x][y] = cellColour(map.getNode(x, y), unknown);
    }

    std::string reason;
    if (page && !drawForPage(colours, scale, world, reason))
        return cannot(PROGRAM, "write", shownPath, reason);
    Target target;
    if (!target.open(path, "world"))
        return cannot(PROGRAM, "write", shownPath, target.reason);
    if (page) {
        const std::string html = ::page(world);
        if (std::fwrite(html.data(), 1, html.size(), target.stream) != html.size())
            return cannot(PROGRAM, "write", shownPath, std::strerror(errno));
    } else if (!writePng(target.stream, colours, scale, reason)) {
        return cannot(PROGRAM, "write", shownPath, reason);
    }
    if (!target.finish())
        return cannot(PROGRAM, "write", shownPath, target.reason);
    return 0;
}

namespace {

// Values of long options that have no short form.
enum { FORMAT = 256 };

const option OPTIONS[] = {{"help", no_argument, nullptr, 'h'},
                          {"scale", required_argument, nullptr, 's'},
                          {"format", required_argument, nullptr, FORMAT},
                          {"force", no_argument, nullptr, 'f'},
                          {}};

// Digits only, so a sign, a space or a suffix is refused; leading zeros are allowed and the
// number is always decimal ("010" is ten).
bool parseScale(const std::string& text, int& scale) {
    if (text.empty() || text.find_first_not_of("0123456789") != text.npos)
        return false;
    const std::string digits = text.substr(std::min(text.find_first_not_of('0'), text.size()));
    if (digits.size() > 2)
        return false;
    scale = digits.empty() ? 0 : std::stoi(digits);
    return scale >= 1 && scale <= 16;
}

int runRender(CommandLine& line) {
    int scale = 1;
    std::string format; // empty: by the file's name
    bool force = false;
    for (int option; (option = line.nextOption()) != -1;) {
        const std::string value = CommandLine::value();
        if (option == 's') {
            if (!parseScale(value, scale))
                return line.usageError("--scale must be a whole number from 1 to 16, not '" +
                                       value + "'");
        } else if (option == FORMAT) {
            if (value != "png" && value != "html")
                return line.usageError("--format must be png or html, not '" + value + "'");
            format = value;
        } else if (option == 'f') {
            force = true;
        } else {
            return line.otherOption(option);
        }
    }
    const std::vector<std::string> operands = line.operands();
    if (operands.size() > 1)
        return line.unexpected(operands[1]);
    if (!operands.empty() && operands[0].empty())
        return line.usageError("FILE must not be empty");
    if (const int status = line.enterDirectories(); status != 0)
        return status;
    return render(scale, format, force, operands.empty() ? "" : operands[0]);
}

} // namespace

const Command RENDER_COMMAND = {
    "render",
    "render [-f] [-s N] [--format=png|html] [FILE]",
    "draw the world as a PNG (default world/map.png), or as a\n"
    "web page that tells each cell's node (FILE.html)",
    "Writes the picture that the viewer shows of world/map as a PNG file, by default\n"
    "world/map.png, without any display; FILE - is standard output. Each of the viewer's\n"
    "pixels becomes N by N pixels. A FILE whose name ends in .html or .htm (in any case)\n"
    "gets a web page instead: the same picture, and for the cell pointed at (mouse, tap or\n"
    "arrow keys) its column, row, id, node and colour, with a legend of the world's nodes.\n"
    "The page is one file that needs no network.\n"
    "\n"
    "It never writes over game/mods, a file in mods/, world/map or world/seed, by any\n"
    "name or link. Another existing file is replaced only when it is empty or already\n"
    "a picture of the same format (a PNG, or a page that render wrote).\n"
    "\n"
    "  -f, --force        replace FILE whatever it holds, but for the files above\n"
    "  -s, --scale=N      1 to 16 (default 1), in decimal: the picture is 750 times N pixels\n"
    "                     square\n"
    "      --format=F     png or html, whatever FILE's name; html without FILE writes\n"
    "                     world/map.html\n",
    "hfs:",
    OPTIONS,
    runRender};
