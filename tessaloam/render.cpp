#include "commands.h"

#include "colour.h"
#include "map.h"
#include "messages.h"
#include "names.h"
#include "picture.h"
#include "target.h"
#include "world.h"

#include <sys/stat.h>
#include <unistd.h>

// The file of the working directory that path is, through any links, or nullptr. A picture
// written there would lose it, and "render world/map" for "render world/map.png" is an easy slip.
static const char* worldFileAt(const std::string& path) {
    static const char* const FILES[][2] = {{"world/map", "the world"},
                                           {"world/seed", "the world's seed"},
                                           {"game/mods", "the mod list"}};
    struct stat target;
    if (stat(path.c_str(), &target) != 0)
        return nullptr;
    for (const auto& file : FILES) {
        struct stat info;
        if (stat(file[0], &info) == 0 && info.st_dev == target.st_dev &&
            info.st_ino == target.st_ino)
            return file[1];
    }
    return nullptr;
}

int render(int scale, const std::string& path) {
    // Named as the user would look for it.
    const std::string shownPath = path == "-" ? "standard output" : path;
    if (path == "-" && isatty(STDOUT_FILENO))
        return fail(PROGRAM, "will not write a PNG to " + shownPath +
                                 ": it is a terminal; redirect it, or name a FILE");
    if (const char* file = path == "-" ? nullptr : worldFileAt(path))
        return fail(PROGRAM, "will not write a PNG over " + shownPath + ": it is " + file +
                                 "; name another FILE");
    Map map;
    if (!openWorld(&map))
        return 1;

    const Node* unknown = Node::getNodeByName(UNKNOWN_NAME);
    std::uint32_t colours[MAP_SIZE][MAP_SIZE];
    for (int x = 0; x < MAP_SIZE; x++) {
        for (int y = 0; y < MAP_SIZE; y++)
            colours[x][y] = cellColour(map.getNode(x, y), unknown);
    }

    Target target;
    if (!target.open(path, "world"))
        return cannot(PROGRAM, "write", shownPath, target.reason);
    std::string reason;
    if (!writePng(target.stream, colours, scale, reason))
        return cannot(PROGRAM, "write", shownPath, reason);
    if (!target.finish())
        return cannot(PROGRAM, "write", shownPath, target.reason);
    return 0;
}

namespace {

const option OPTIONS[] = {
    {"help", no_argument, nullptr, 'h'}, {"scale", required_argument, nullptr, 's'}, {}};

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
    for (int option; (option = line.nextOption()) != -1;) {
        if (option != 's')
            return line.otherOption(option);
        const std::string value = CommandLine::value();
        if (!parseScale(value, scale))
            return line.usageError("--scale must be a whole number from 1 to 16, not '" + value +
                                   "'");
    }
    const std::vector<std::string> operands = line.operands();
    if (operands.size() > 1)
        return line.unexpected(operands[1]);
    if (!operands.empty() && operands[0].empty())
        return line.usageError("FILE must not be empty");
    if (!line.enterDirectories())
        return 1;
    return render(scale, operands.empty() ? "world/map.png" : operands[0]);
}

} // namespace

const Command RENDER_COMMAND = {
    "render",
    "render [-s N] [FILE]",
    "draw the world as a PNG (default world/map.png)",
    "Writes the picture that the viewer shows of world/map as a PNG file, by default\n"
    "world/map.png, without any display; FILE - is standard output. Each of the viewer's\n"
    "pixels becomes N by N pixels.\n"
    "\n"
    "  -s, --scale=N   1 to 16 (default 1), in decimal: the picture is 750 times N pixels\n"
    "                  square\n",
    "hs:",
    OPTIONS,
    runRender};
