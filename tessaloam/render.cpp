#include "commands.h"

#include "colour.h"
#include "formats.h"
#include "game.h"
#include "load.h"
#include "map.h"
#include "messages.h"
#include "names.h"
#include "overwrite.h"
#include "seed.h"
#include "target.h"
#include "world.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <unistd.h>

// The mods and the world, loaded as the viewer loads them. The mods that the list names are
// files that no picture may be written over; a format that describes the world (world not null)
// gets what it tells beyond its pixels: the mods the list names and what each cell's entry holds,
// as the loaders read them.
static bool openDescribedWorld(Map* map, PageWorld* world, Overwrite& overwrite) {
    struct Listed {
        PageWorld* world;
        Overwrite* overwrite;
    } listed = {world, &overwrite};
    ModObserver mods;
    mods.context = &listed;
    mods.listLine = [](void* context, const ModListLine& line) {
        if (!line.ended || line.name.empty() || line.length > static_cast<long long>(MOD_NAME_MAX))
            return;
        static_cast<Listed*>(context)->overwrite->listed(line.name);
        if (PageWorld* world = static_cast<Listed*>(context)->world)
            world->mods.push_back(line.name);
    };
    ModLoading loading;
    loading.observer = &mods;
    if (!openWorld(map, loading, world != nullptr ? &world->ids : nullptr))
        return false;
    if (world == nullptr)
        return true;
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

int render(int scale, const std::string& formatName, bool force, const std::string& operand) {
    const PictureFormat& format =
        formatName.empty() ? formatForPath(operand) : *formatNamed(formatName);
    const std::string path = !operand.empty() ? operand : format.defaultPath;
    // Named as the user would look for it.
    const std::string shownPath = path == "-" ? "standard output" : path;
    if (path == "-" && isatty(STDOUT_FILENO))
        return fail(PROGRAM, std::string("will not write ") + format.called + " to " + shownPath +
                                 ": it is a terminal; redirect it, or name a FILE");
    Overwrite overwrite(format, force);
    if (const std::string refusal = path == "-" ? "" : overwrite.refusal(path, shownPath);
        !refusal.empty())
        return fail(PROGRAM, refusal);
    Map map;
    PageWorld world;
    if (!openDescribedWorld(&map, format.describesWorld ? &world : nullptr, overwrite))
        return 1;

    const Node* unknown = Node::getNodeByName(UNKNOWN_NAME);
    std::uint32_t colours[MAP_SIZE][MAP_SIZE];
    for (int x = 0; x < MAP_SIZE; x++) {
        for (int y = 0; y < MAP_SIZE; y++)
            colours[x][y] = cellColour(map.getNode(x, y), unknown);
    }
    const Pixels pixels(colours, scale);

    // Decided again on the files as they are now, and on what the commit replaces.
    Target target;
    const auto guard = [&](const std::string& file, bool replaced) {
        return replaced ? overwrite.replacedRefusal(file, shownPath)
                        : overwrite.refusal(file, shownPath);
    };
    if (!target.open(path, "world", guard))
        return target.refused ? fail(PROGRAM, target.reason)
                              : cannot(PROGRAM, "write", shownPath, target.reason);
    if (std::string reason; !format.write(target.stream, pixels, world, reason))
        return cannot(PROGRAM, "write", shownPath, reason);
    if (!target.finish())
        return target.refused ? fail(PROGRAM, target.reason)
                              : cannot(PROGRAM, "write", shownPath, target.reason);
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
            if (formatNamed(value) == nullptr)
                return line.usageError("--format must be " + formatNames(", ", " or ") + ", not '" +
                                       value + "'");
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

// The text of an option in the help, in lines of at most 80 characters after the column where
// all of them start.
std::string optionHelp(const std::string& option, const std::string& text) {
    constexpr std::size_t COLUMN = 21, WIDTH = 80;
    std::string help = option + std::string(COLUMN - option.size(), ' ');
    std::size_t lineStart = 0;
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t end = std::min(text.find(' ', at), text.size());
        if (at > 0) {
            if (help.size() - lineStart + 1 + (end - at) > WIDTH) {
                help += "\n";
                lineStart = help.size();
                help += std::string(COLUMN, ' ');
            } else {
                help += " ";
            }
        }
        help.append(text, at, end - at);
        at = end + 1;
    }
    return help + "\n";
}

// --format's text: the formats, and where each but the first goes without a FILE.
std::string formatHelp() {
    std::string text = formatNames(", ", " or ") + ", whatever FILE's name";
    for (std::size_t i = 1; i < std::size(PICTURE_FORMATS); i++)
        text += std::string("; ") + std::string(PICTURE_FORMATS[i].name) + " without FILE writes " +
                PICTURE_FORMATS[i].defaultPath;
    return optionHelp("      --format=F", text);
}

const std::string SYNOPSIS = "render [-f] [-s N] [--format=" + formatNames("|", "|") + "] [FILE]";

const std::string HELP =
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
    "                     square\n" +
    formatHelp();

} // namespace

const Command RENDER_COMMAND = {"render",
                                SYNOPSIS.c_str(),
                                "draw the world as a PNG (default world/map.png), or as a\n"
                                "web page that tells each cell's node (FILE.html)",
                                HELP.c_str(),
                                "hfs:",
                                OPTIONS,
                                runRender};
