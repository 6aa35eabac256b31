#include "commands.h"

#include "colour.h"
#include "fixedtext.h"
#include "formats.h"
#include "game.h"
#include "load.h"
#include "map.h"
#include "messages.h"
#include "names.h"
#include "overwrite.h"
#include "pageworld.h"
#include "target.h"
#include "world.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <memory>
#include <unistd.h>

namespace {

// What render draws, and where, as its command line asks.
struct Picture {
    Picture(int scale, const std::string& formatName, bool force, const std::string& operand);

    int scale;
    const PictureFormat& format;
    bool force;
    std::string path;  // "-" for standard output
    std::string shown; // the path as messages name it
};

Picture::Picture(int scale, const std::string& formatName, bool force, const std::string& operand)
    : scale(scale), format(formatName.empty() ? formatForPath(operand) : *formatNamed(formatName)),
      force(force), path(!operand.empty() ? operand : format.defaultPath),
      // Named as the user would look for it.
      shown(path == "-" ? "standard output" : path) {}

// What the loading tells render. The mods that the list names are files that no picture may be
// written over; a format that describes the world gets what it tells beyond its pixels: the
// mods the list names and what each cell's entry holds, as the loaders read them.
struct Rendering {
    explicit Rendering(const Picture& picture)
        : picture(picture), overwrite(picture.format, picture.force) {
        mods.context = this;
        mods.listLine = [](void* context, const ModListLine& line) {
            if (!line.ended || line.name.empty() ||
                line.length > static_cast<long long>(MOD_NAME_MAX))
                return;
            auto* rendering = static_cast<Rendering*>(context);
            rendering->overwrite.listed(line.name);
            if (rendering->picture.format.describesWorld())
                rendering->world.mods.push_back(line.name);
        };
    }
    Rendering(const Rendering&) = delete;
    Rendering& operator=(const Rendering&) = delete;

    const Picture picture;
    Overwrite overwrite;
    PageWorld world;
    ModObserver mods;
};

// Said before the world is loaded, so that a refusal does not wait for it.
int refuseToRender(Rendering& rendering) {
    const Picture& picture = rendering.picture;
    if (picture.path == "-" && isatty(STDOUT_FILENO))
        return fail(PROGRAM, std::string("will not write ") + picture.format.called + " to " +
                                 picture.shown + ": it is a terminal; redirect it, or name a FILE");
    if (const std::string refusal =
            picture.path == "-" ? "" : rendering.overwrite.refusal(picture.path, picture.shown);
        !refusal.empty())
        return fail(PROGRAM, refusal);
    return 0;
}

int render(Rendering& rendering, Map& map) {
    const Picture& picture = rendering.picture;
    Overwrite& overwrite = rendering.overwrite;
    PageWorld& world = rendering.world;
    const PictureFormat& format = picture.format;
    const std::string& path = picture.path;
    const std::string& shownPath = picture.shown;
    if (format.describesWorld())
        describeLoadedWorld(world);
    const Node* unknown = Node::getNodeByName(UNKNOWN_NAME);
    std::uint32_t colours[MAP_SIZE][MAP_SIZE];
    for (int x = 0; x < MAP_SIZE; x++) {
        for (int y = 0; y < MAP_SIZE; y++)
            colours[x][y] = cellColour(map.getNode(x, y), unknown);
    }
    const Pixels pixels(colours, picture.scale);

    // Decided again on the files as they are now, and on what the commit replaces.
    Target target;
    const auto guard = [&](const std::string& file, bool replaced) {
        return replaced ? overwrite.replacedRefusal(file, shownPath)
                        : overwrite.refusal(file, shownPath);
    };
    if (!target.open(path, "world", guard))
        return target.refused ? fail(PROGRAM, target.reason)
                              : cannot(PROGRAM, "write", shownPath, target.reason);
    if (std::string reason; !writeFormat(format, target.stream, pixels, world, reason))
        return cannot(PROGRAM, "write", shownPath, reason);
    if (!target.finish())
        return target.refused ? fail(PROGRAM, target.reason)
                              : cannot(PROGRAM, "write", shownPath, target.reason);
    return 0;
}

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
    const std::optional<std::string> file = line.oneOperand();
    if (line.ended())
        return {};
    if (file && file->empty())
        return line.refuse("FILE must not be empty");
    // Shared by the steps before and after the loading and the loading itself, which tells it
    // the listed mods and the world.
    const auto rendering =
        std::make_shared<Rendering>(Picture(scale, format, force, file.value_or("")));
    Work work;
    work.beforeLoading = [rendering] { return refuseToRender(*rendering); };
    work.loading.observer = &rendering->mods;
    if (rendering->picture.format.describesWorld())
        work.ids = &rendering->world.ids;
    work.run = [rendering](Loaded& loaded, Output&) { return render(*rendering, loaded.map); };
    return work;
}

// The values of --format, and the endings of the files that the completion offers.
constexpr std::array<std::string_view, std::size(PICTURE_FORMATS)> formatValues() {
    std::array<std::string_view, std::size(PICTURE_FORMATS)> names = {};
    for (std::size_t i = 0; i < names.size(); i++)
        names[i] = PICTURE_FORMATS[i].name;
    return names;
}

// Indexed loops: GCC takes a range over a row's array in a constant expression for a change.
constexpr std::size_t endingCount() {
    std::size_t count = 0;
    for (const PictureFormat& format : PICTURE_FORMATS) {
        for (std::size_t i = 0; i < std::size(format.endings); i++)
            count += format.endings[i].empty() ? 0 : 1;
    }
    return count;
}

constexpr std::array<std::string_view, endingCount()> formatEndings() {
    std::array<std::string_view, endingCount()> endings = {};
    std::size_t count = 0;
    for (const PictureFormat& format : PICTURE_FORMATS) {
        for (std::size_t i = 0; i < std::size(format.endings); i++) {
            if (!format.endings[i].empty())
                endings[count++] = format.endings[i].substr(1);
        }
    }
    return endings;
}

constexpr auto FORMAT_VALUES = formatValues();
constexpr auto FORMAT_ENDINGS = formatEndings();

constexpr std::string_view SCALES[] = {"1", "2",  "3",  "4",  "5",  "6",  "7",  "8",
                                       "9", "10", "11", "12", "13", "14", "15", "16"};

// Room for the texts below, which the compiler refuses to write past.
constexpr std::size_t TEXT_MAX = 2048;
using Text = FixedText<TEXT_MAX>;

// The formats' names, with the separator between two, and the last between the last two, as
// formatNames gives them.
constexpr void appendFormatNames(Text& text, std::string_view separator, std::string_view last) {
    const std::size_t count = std::size(PICTURE_FORMATS);
    for (std::size_t i = 0; i < count; i++) {
        if (i > 0)
            text.append(i + 1 == count ? last : separator);
        text.append(PICTURE_FORMATS[i].name);
    }
}

// The text of an option in the help, in lines of at most 80 characters after the column where
// all of them start.
constexpr void appendOptionHelp(Text& help, std::string_view option, std::string_view text) {
    constexpr std::size_t COLUMN = 21, WIDTH = 80;
    std::size_t lineStart = help.size();
    help.append(option).append(COLUMN - option.size(), ' ');
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t end = std::min(text.find(' ', at), text.size());
        if (at > 0) {
            if (help.size() - lineStart + 1 + (end - at) > WIDTH) {
                help.append("\n");
                lineStart = help.size();
                help.append(COLUMN, ' ');
            } else {
                help.append(" ");
            }
        }
        help.append(text.substr(at, end - at));
        at = end + 1;
    }
    help.append("\n");
}

// --format's text: the formats, and where each but the first goes without a FILE.
constexpr void appendFormatHelp(Text& help) {
    Text text;
    appendFormatNames(text, ", ", " or ");
    text.append(", whatever FILE's name");
    for (std::size_t i = 1; i < std::size(PICTURE_FORMATS); i++)
        text.append("; ")
            .append(PICTURE_FORMATS[i].name)
            .append(" without FILE writes ")
            .append(PICTURE_FORMATS[i].defaultPath);
    appendOptionHelp(help, "      --format=F", std::string_view(text.c_str(), text.size()));
}

constexpr Text synopsis() {
    Text text;
    text.append("render [-f] [-s N] [--format=");
    appendFormatNames(text, "|", "|");
    text.append("] [FILE]");
    return text;
}

constexpr Text help() {
    Text text;
    text.append(
        "Writes the picture that the viewer shows of world/map as a PNG file, by default\n"
        "world/map.png, without any display; FILE - is standard output. Each of the viewer's\n"
        "pixels becomes N by N pixels. A FILE whose name ends in .html or .htm (in any case)\n"
        "gets a web page instead: the same picture, and for the cell pointed at (mouse, tap or\n"
        "arrow keys) its column, row, id, node and colour, with a legend of the world's nodes.\n"
        "The page is one file that needs no network.\n"
        "\n"
        "It never writes over game/mods, a mod that it lists, a file in mods/, world/map or\n"
        "world/seed, by any name or link, nor to world/.commit or a staged name\n"
        "(.NAME.XXXXXX.tmp). Another existing file is replaced only when it is empty or\n"
        "already a picture of the same format (a PNG, or a page that render wrote).\n"
        "\n"
        "  -f, --force        replace FILE whatever it holds, but for the files above\n"
        "  -s, --scale=N      1 to 16 (default 1), in decimal: the picture is 750 times N pixels\n"
        "                     square\n");
    appendFormatHelp(text);
    return text;
}

constexpr Text SYNOPSIS = synopsis();
constexpr Text HELP = help();

constexpr CommandOption OPTIONS[] = {
    {"scale", 's', true, SCALES}, {"format", FORMAT, true, FORMAT_VALUES, true}, {"force", 'f'}};

} // namespace

const Command RENDER_COMMAND = {"render",
                                SYNOPSIS.c_str(),
                                "draw the world as a PNG (default world/map.png), or as a\n"
                                "web page that tells each cell's node (FILE.html)",
                                HELP.c_str(),
                                OPTIONS,
                                Operand::file,
                                FORMAT_ENDINGS,
                                Needs::world,
                                readRender};
