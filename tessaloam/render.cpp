#include "commands.h"

#include "colour.h"
#include "game.h"
#include "load.h"
#include "map.h"
#include "messages.h"
#include "names.h"
#include "overwrite.h"
#include "page.h"
#include "picture.h"
#include "seed.h"
#include "target.h"
#include "world.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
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

namespace {

// What render draws, and where, as its command line asks.
struct Picture {
    Picture(int scale, const std::string& format, bool force, const std::string& operand);

    int scale;
    bool page; // the page rather than the PNG
    bool force;
    std::string path;  // "-" for standard output
    std::string shown; // the path as messages name it
};

// What the page shows beyond the picture, gathered while the mods and the world load: the mods
// the list names and the id each cell holds, as the loaders read them.
struct PageLoading {
    PageWorld world;
    ModObserver mods;
    MapObserver cells;

    PageLoading() {
        mods.context = &world;
        mods.listLine = [](void* context, const ModListLine& line) {
            if (line.ended && !line.name.empty() &&
                line.length <= static_cast<long long>(MOD_NAME_MAX))
                static_cast<PageWorld*>(context)->mods.push_back(line.name);
        };
        cells.context = &world;
        cells.entry = [](void* context, const MapEntry& entry) {
            if (entry.x >= 0 && entry.x < MAP_SIZE && entry.y >= 0 && entry.y < MAP_SIZE)
                static_cast<PageWorld*>(context)->cells[entry.x][entry.y] =
                    entry.overlong ? -1 : std::atoi(entry.token);
        };
        cells.lineEnd = [](void*, const MapLineEnd&) {};
    }
    PageLoading(const PageLoading&) = delete;
    PageLoading& operator=(const PageLoading&) = delete;
};

// The rest of what the page shows, once the mods and the world are loaded.
void completePage(PageWorld& world) {
    for (int id = 0; id < nextid; id++)
        world.nodes.push_back({id, nodelist[id]->name, drawnColour(nodelist[id])});
    if (const Node* unknown = Node::getNodeByName(UNKNOWN_NAME))
        world.unknown = PageNode{unknown->id, unknown->name, drawnColour(unknown)};
    std::string text;
    std::int32_t seed;
    if (readSeedFile(text) && parseSeed(text, seed))
        world.seed = seed;
}

} // namespace

// The page carries the picture, so the picture is made first, in memory. False, with the
// reason set, when it cannot be.
static bool drawForPage(const std::uint32_t (&colours)[MAP_SIZE][MAP_SIZE], int scale,
                        PageWorld& world, std::string& reason) {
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

Picture::Picture(int scale, const std::string& format, bool force, const std::string& operand)
    : scale(scale), page(format.empty() ? namesPage(operand) : format == "html"), force(force),
      path(!operand.empty() ? operand
           : page           ? "world/map.html"
                            : "world/map.png"),
      // Named as the user would look for it.
      shown(path == "-" ? "standard output" : path) {}

static int refuseToRender(const Picture& picture) {
    const std::string what = picture.page ? "a page" : "a PNG";
    if (picture.path == "-" && isatty(STDOUT_FILENO))
        return fail(PROGRAM, "will not write " + what + " to " + picture.shown +
                                 ": it is a terminal; redirect it, or name a FILE");
    if (const std::string refusal =
            picture.path == "-"
                ? ""
                : overwriteRefusal(picture.path, picture.shown, picture.page, picture.force);
        !refusal.empty())
        return fail(PROGRAM, refusal);
    return 0;
}

static int render(const Picture& picture, Map& map, PageWorld& world) {
    const int scale = picture.scale;
    const bool page = picture.page;
    const std::string& path = picture.path;
    const std::string& shownPath = picture.shown;
    const Node* unknown = Node::getNodeByName(UNKNOWN_NAME);
    std::uint32_t colours[MAP_SIZE][MAP_SIZE];
    for (int x = 0; x < MAP_SIZE; x++) {
        for (int y = 0; y < MAP_SIZE; y++)
            colours[x][y] = cellColour(map.getNode(x, y), unknown);
    }

    std::string reason;
    if (page)
        completePage(world);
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

Work readRender(CommandLine& line) {
    int scale = 1;
    std::string format; // empty: by the file's name
    bool force = false;
    for (GivenOption option; line.next(option);) {
        if (option.key == 's') {
            if (!parseScale(option.value, scale))
                return line.refuse("--scale must be a whole number from 1 to 16, not '" +
                                   option.value + "'");
        } else if (option.key == FORMAT) {
            format = option.value;
        } else {
            force = true;
        }
    }
    const std::vector<std::string> operands = line.operands();
    if (operands.size() > 1)
        return line.unexpected(operands[1]);
    if (!operands.empty() && operands[0].empty())
        return line.refuse("FILE must not be empty");
    const Picture picture(scale, format, force, operands.empty() ? "" : operands[0]);
    // Shared by the loading, which fills it, and the work, which shows it.
    const auto page = std::make_shared<PageLoading>();
    Work work;
    work.first = [picture] { return refuseToRender(picture); };
    if (picture.page) {
        work.loading.observer = &page->mods;
        work.cells = &page->cells;
    }
    work.run = [picture, page](Loaded& loaded, Output&) {
        return render(picture, loaded.map, page->world);
    };
    return work;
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
    {{"scale",
      's',
      true,
      {"1", "2", "3", "4", "5", "6", "7", "8", "9", "10", "11", "12", "13", "14", "15", "16"}},
     {"format", FORMAT, true, {"png", "html"}, true},
     {"force", 'f'}},
    Operand::file,
    {"png", "html", "htm"},
    Needs::world,
    readRender};
