// tessaloam show: the world in a terminal, for where there is no window and no way to fetch a
// picture, over SSH or in a CI log.
#include "commands.h"

#include "colour.h"
#include "map.h"
#include "names.h"

#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <unordered_map>

namespace {

int redOf(std::uint32_t colour) {
    return static_cast<int>(colour >> 16 & 0xff);
}
int greenOf(std::uint32_t colour) {
    return static_cast<int>(colour >> 8 & 0xff);
}
int blueOf(std::uint32_t colour) {
    return static_cast<int>(colour & 0xff);
}

// The colours 16 to 255 that terminals agree on: a 6x6x6 cube, then 24 greys. The first 16 are
// left out because each terminal has its own.
std::uint32_t paletteColour(int index) {
    if (index >= 232) {
        const auto grey = static_cast<std::uint32_t>(8 + 10 * (index - 232));
        return grey << 16 | grey << 8 | grey;
    }
    static const std::uint32_t LEVELS[] = {0, 95, 135, 175, 215, 255};
    const int cube = index - 16;
    return LEVELS[cube / 36] << 16 | LEVELS[cube / 6 % 6] << 8 | LEVELS[cube % 6];
}

int nearestPaletteIndex(std::uint32_t colour) {
    int best = 16;
    long bestDistance = -1;
    for (int index = 16; index < 256; index++) {
        const std::uint32_t entry = paletteColour(index);
        const long dr = redOf(colour) - redOf(entry);
        const long dg = greenOf(colour) - greenOf(entry);
        const long db = blueOf(colour) - blueOf(entry);
        const long distance = dr * dr + dg * dg + db * db;
        if (bestDistance < 0 || distance < bestDistance) {
            best = index;
            bestDistance = distance;
        }
    }
    return best;
}

// The escapes that set the foreground (38) or background (48) colour. A world has few colours
// and many cells, and one search of the palette costs more than drawing a whole line, so each
// colour is searched for once.
class Escapes {
  public:
    explicit Escapes(bool exact) : exact(exact) {}

    void append(std::string* text, int plane, std::uint32_t colour) {
        char escape[32];
        if (exact)
            (void)std::snprintf(escape, sizeof escape, "\x1b[%d;2;%d;%d;%dm", plane, redOf(colour),
                                greenOf(colour), blueOf(colour));
        else
            (void)std::snprintf(escape, sizeof escape, "\x1b[%d;5;%dm", plane,
                                paletteIndex(colour));
        *text += escape;
    }

  private:
    int paletteIndex(std::uint32_t colour) {
        const auto found = nearest.find(colour);
        if (found != nearest.end())
            return found->second;
        return nearest[colour] = nearestPaletteIndex(colour);
    }

    bool exact;
    std::unordered_map<std::uint32_t, int> nearest;
};

} // namespace

void show(Map& map, Output& out) {
    const char* colorterm = std::getenv("COLORTERM");
    const bool exact = colorterm != nullptr && (std::strcmp(colorterm, "truecolor") == 0 ||
                                                std::strcmp(colorterm, "24bit") == 0);
    Escapes escapes(exact);
    const Node* unknown = Node::getNodeByName(UNKNOWN_NAME);
    std::string text;
    for (int y = 0; y < MAP_SIZE; y += 2) {
        // A colour is set only where it changes along the line.
        std::optional<std::uint32_t> foreground;
        std::optional<std::uint32_t> background;
        for (int x = 0; x < MAP_SIZE; x++) {
            const std::uint32_t upper = cellColour(map.getNode(x, y), unknown);
            const std::uint32_t lower = cellColour(map.getNode(x, y + 1), unknown);
            if (upper != foreground) {
                foreground = upper;
                escapes.append(&text, 38, upper);
            }
            if (lower != background) {
                background = lower;
                escapes.append(&text, 48, lower);
            }
            text += "\u2580";
        }
        text += "\x1b[0m\n";
    }
    out.write(text);
}

namespace {

Work readShow(CommandLine& line) {
    line.noOptions();
    line.noOperands();
    Work work;
    work.run = [](Loaded& loaded, Output& out) {
        show(loaded.map, out);
        return 0;
    };
    return work;
}

} // namespace

const Command SHOW_COMMAND = {
    "show",
    "show",
    "draw the world in the terminal",
    "Draws world/map in the terminal in the viewer's colours: 25 lines of 50 characters,\n"
    "each the upper half block in the colour of one cell on the colour of the cell below.\n"
    "Exact colours when COLORTERM is truecolor or 24bit, otherwise the nearest of the\n"
    "256-colour palette. Writes nothing to disk.\n",
    {},
    Operand::none,
    {},
    Needs::world,
    readShow};
