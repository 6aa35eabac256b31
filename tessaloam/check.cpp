// tessaloam check: follows the programs' own loaders through the mod list, the definition files
// and the world file, and says where what they read differs from what the files look like
// they mean.
#include "commands.h"

#include "game.h"
#include "load.h"
#include "mods.h"
#include "node.h"
#include "regularfile.h"
#include "seed.h"
#include "text.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

namespace {

const char* const UNKNOWN = "tessaloam:unknown";

// The names the programs look up, and what the world shows where each is used.
const struct {
    const char* name;
    const char* shows;
} REQUIRED[] = {
    {"tessaloam:air", "the sky"},
    {"tessaloam:grass", "the grass"},
    {"tessaloam:dirt", "the dirt"},
    {"tessaloam:stone", "the stone"},
    {"tessaloam:water", "the pond"},
    {"tessaloam:wood", "the tree trunks"},
    {"tessaloam:leaves", "the tree crowns"},
};

const char* const COMPONENTS[] = {"red", "green", "blue"};

bool isHex(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

std::string quoted(const std::string& bytes) {
    return "\"" + escaped(bytes) + "\"";
}

std::string componentValue(int value) {
    if (value < 0 || value > 255)
        return std::to_string(value);
    char text[8];
    (void)std::snprintf(text, sizeof text, "0x%02x", static_cast<unsigned>(value));
    return text;
}

class Checker {
  public:
    explicit Checker(std::FILE* out) : out(out) {}

    bool anything() const { return warnings > 0; }

    void listLine(const ModListLine& line);
    void definitions(const std::string& mod, int error);
    void definitionLine(const DefinitionLine& line);
    void afterMods();
    void mapEntry(const MapEntry& entry);
    void mapLineEnd(const MapLineEnd& end);
    void afterMap();
    void seed();
    void unreadable(const char* file, int error) {
        warn(file, "cannot be read: " + openFailure(file, error));
    }

  private:
    void warn(const std::string& where, const std::string& message);
    void colour(const std::string& where, const DefinitionLine& line);
    std::string shownAs(int id) const;

    std::FILE* out;
    long warnings = 0;

    long listLineNumber = 0;
    // The line each mod was first listed on; a mod listed again was reported there.
    std::unordered_map<std::string, long> listedOn;
    bool repeatedMod = false;

    // A line of a definition file; the mod's name is a key of listedOn, which stays put.
    struct Place {
        const std::string* mod;
        long line;
    };
    static std::string where(const Place& place);
    const std::string* currentMod = nullptr;

    // Per definition file: the line that last gave each component its value.
    long componentLine[3] = {0, 0, 0};
    // Where each registered name was first defined: later ones are never found by name.
    std::unordered_map<std::string, Place> firstDefinition;
    Place firstDropped = {nullptr, 0}; // the first definition past a full registry
    long dropped = 0;

    long mapLines = 0;
    long long undefinedIds = 0;
    const Node* unknown = nullptr;
};

void Checker::warn(const std::string& where, const std::string& message) {
    warnings++;
    (void)std::fprintf(out, "%s: warning: %s\n", where.c_str(), message.c_str());
}

void Checker::listLine(const ModListLine& line) {
    const std::string where = "game/mods:" + std::to_string(line.line);
    listLineNumber = line.line;
    repeatedMod = false;
    if (line.zeroBytes)
        warn(where, "zero bytes in the line are skipped");
    if (!line.ended) {
        warn(where, line.length == 0 ? "last line has no newline and is ignored"
                                     : "last line has no newline, so mod " + quoted(line.name) +
                                           " is not loaded");
        return;
    }
    if (line.length == 0) {
        warn(where, "empty line names no mod");
        return;
    }
    if (line.length > static_cast<long long>(MOD_NAME_MAX)) {
        warn(where, "mod name of " + std::to_string(line.length) +
                        " bytes is longer than any path can be, so no mod is loaded");
        return;
    }
    const char last = line.name.back();
    if (last == '\r')
        warn(where, "mod name " + quoted(line.name) +
                        " ends in a carriage return: the file probably has CRLF line ends");
    else if (last == ' ' || last == '\t')
        warn(where, "mod name " + quoted(line.name) + " ends in a space");
}

void Checker::definitions(const std::string& mod, int error) {
    for (int i = 0; i < 3; i++)
        componentLine[i] = 0;
    if (error == 0) {
        // Only mods that load are remembered, so a long list of missing ones costs nothing.
        const auto listed = listedOn.emplace(mod, listLineNumber);
        currentMod = &listed.first->first;
        repeatedMod = !listed.second;
        if (repeatedMod)
            warn("game/mods:" + std::to_string(listLineNumber),
                 "mod " + quoted(mod) + " is listed again (first on line " +
                     std::to_string(listed.first->second) +
                     "): its nodes are registered twice, and the second ones are never found "
                     "by name");
        return;
    }
    // An empty line was reported as such.
    if (mod.empty())
        return;
    const std::string reason = error == EINVAL ? "not a regular file" : std::strerror(error);
    warn("game/mods:" + std::to_string(listLineNumber),
         "mod " + quoted(mod) + " is not loaded: mods/" + escaped(mod) + ": " + reason);
}

bool soundColour(const std::string& token) {
    if (token.size() != 7)
        return false;
    for (std::string::size_type i = 1; i < 7; i++) {
        if (!isHex(token[i]))
            return false;
    }
    return true;
}

void Checker::definitionLine(const DefinitionLine& line) {
    const Place place = {currentMod, line.line};
    if (line.ended && line.node == nullptr) {
        if (dropped++ == 0)
            firstDropped = place;
        return;
    }
    for (int i = 0; i < 3; i++) {
        if (line.fieldRead[i])
            componentLine[i] = line.line;
    }
    // What a mod listed again holds was reported where it was first loaded.
    if (repeatedMod)
        return;
    if (!line.ended) {
        warn(where(place), "last line has no newline, so it is not registered");
        return;
    }
    const auto first = firstDefinition.try_emplace(line.node->name, place);
    const bool duplicate = !first.second;
    // Most lines are sound; they cost no more than this.
    if (!duplicate && line.spaces == 1 && !line.shortName.empty() && soundColour(line.colour))
        return;

    const std::string name = line.node->name;
    const std::string at = where(place);
    const std::string id = "(id " + std::to_string(line.node->id) + ")";
    const bool blank = line.spaces == 0 && line.colour.empty();
    if (line.spaces == 0) {
        const std::string kind = blank ? "blank line" : "line without a space";
        if (line.nameLine == 0)
            warn(at, kind + " registers " + quoted(name) + " " + id +
                         ", with an empty short name, as no line before it has a space");
        else
            warn(at, kind + " registers another " + escaped(name) + " " + id +
                         " under the name of line " + std::to_string(line.nameLine) +
                         "; no name finds it");
    } else {
        if (line.spaces > 1) {
            const std::string words = line.dropped.substr(0, line.dropped.size() - 1);
            warn(at, std::to_string(line.spaces) + " spaces: " + quoted(words) +
                         " is dropped and the node is named " + quoted(name));
        }
        if (line.shortName.empty())
            warn(at, "empty short name: the node is named " + quoted(name));
        if (duplicate) {
            const Place& firstPlace = first.first->second;
            warn(at, escaped(name) + " is already defined " +
                         (firstPlace.mod == place.mod ? "on line " + std::to_string(firstPlace.line)
                                                      : "at " + where(firstPlace)) +
                         "; this one " + id + " is never found by name");
        }
    }
    if (!blank)
        colour(at, line);
}

std::string Checker::where(const Place& place) {
    return "mods/" + escaped(*place.mod) + ":" + std::to_string(place.line);
}

void Checker::colour(const std::string& where, const DefinitionLine& line) {
    const std::string& token = line.colour;
    std::string effects;
    for (int i = 0; i < 3; i++) {
        const std::string::size_type pos = 1 + 2 * static_cast<std::string::size_type>(i);
        if (pos + 1 < token.size() && isHex(token[pos]) && isHex(token[pos + 1]))
            continue;
        if (!effects.empty())
            effects += ", ";
        effects += COMPONENTS[i];
        if (line.fieldRead[i])
            effects += " is " + std::to_string(line.components[i]);
        else if (componentLine[i] == 0)
            effects += " stays 0, as no line before sets it";
        else
            effects += " stays " + componentValue(line.components[i]) + " from line " +
                       std::to_string(componentLine[i]);
    }
    if (!effects.empty() && token.empty()) {
        warn(where, "the line ends in a space, so its colour token is empty: " + effects);
    } else if (!effects.empty()) {
        warn(where, "colour token " + quoted(token) +
                        " is not one character and six hexadecimal digits: " + effects);
    } else if (token.size() == 8 && token.back() == '\r') {
        warn(where, "colour token ends in a carriage return: the file probably has CRLF line ends");
    } else if (token.size() > 7) {
        warn(where, "colour token " + quoted(token) + " is longer than seven characters; " +
                        "the rest is ignored");
    }
}

void Checker::afterMods() {
    if (dropped > 0)
        warn(where(firstDropped), "the registry is full at " + std::to_string(NODELIST_SIZE) +
                                      " nodes: this definition and " + std::to_string(dropped - 1) +
                                      " more are not registered");
    unknown = Node::getNodeByName(UNKNOWN);
    for (const auto& required : REQUIRED) {
        const Node* node = Node::getNodeByName(required.name);
        if (node != nullptr && node->name == required.name)
            continue;
        if (unknown != nullptr)
            warn("mods/tessaloam", std::string("no mod defines ") + required.name +
                                       ": worldgen writes " + UNKNOWN + " for " + required.shows +
                                       " instead");
        else
            warn("mods/tessaloam", std::string("no mod defines ") + required.name + " or " +
                                       UNKNOWN + ": worldgen refuses to run");
    }
    if (unknown == nullptr)
        warn("mods/tessaloam", std::string("no mod defines ") + UNKNOWN +
                                   ": ids that no mod defines, and cells that the world file "
                                   "leaves out, show black");
}

std::string Checker::shownAs(int id) const {
    if (id >= 0 && id < nextid)
        return escaped(nodelist[id]->name);
    return unknown != nullptr ? UNKNOWN : "black";
}

bool plainId(const MapEntry& entry) {
    if (entry.overlong || entry.length == 0)
        return false;
    for (int i = 0; i < entry.length; i++) {
        if (entry.token[i] < '0' || entry.token[i] > '9')
            return false;
    }
    return entry.length == 1 || entry.token[0] != '0';
}

void Checker::mapEntry(const MapEntry& entry) {
    if (entry.line > MAP_SIZE || entry.y >= MAP_SIZE)
        return;
    const bool plain = plainId(entry);
    int id = 0;
    if (plain) {
        for (int i = 0; i < entry.length; i++)
            id = id * 10 + (entry.token[i] - '0');
    } else if (!entry.overlong) {
        id = std::atoi(entry.token);
    }
    const bool defined = !entry.overlong && id >= 0 && id < nextid;
    if (!defined)
        undefinedIds++;
    // Most entries are sound; they cost no more than this.
    if (plain && defined)
        return;

    const std::string where = "world/map:" + std::to_string(entry.line) + ":" +
                              std::to_string(entry.column > 0 ? entry.column : 1);
    const std::string token(entry.token, static_cast<std::size_t>(entry.length));
    const std::string cell =
        "for column " + std::to_string(entry.x) + ", row " + std::to_string(entry.y);
    if (entry.overlong) {
        warn(where, "entry " + quoted(token + "...") + " " + cell +
                        " is longer than any id and shows as " + shownAs(-1));
    } else if (entry.column > 0 && !plain) {
        // An entry begun on the line before was reported with that line's end.
        const std::string what =
            entry.length == 0
                ? "two spaces in a row leave an empty entry " + cell + ", which reads as id 0"
                : "entry " + quoted(token) + " " + cell +
                      " is not a plain decimal id; it reads as id " + std::to_string(id);
        warn(where, what + (defined ? ", " + shownAs(id)
                                    : ", which no mod defines, so it shows as " + shownAs(id)));
    } else if (!defined) {
        warn(where, "id " + std::to_string(id) + " " + cell +
                        " is not defined by any mod; it shows as " + shownAs(id));
    }
}

void Checker::mapLineEnd(const MapLineEnd& end) {
    mapLines = end.line;
    if (end.line > MAP_SIZE) {
        if (end.line == MAP_SIZE + 1)
            warn("world/map:" + std::to_string(end.line),
                 "more than 50 lines: this one and those after it are off the grid");
        return;
    }
    const std::string where = "world/map:" + std::to_string(end.line);
    const std::string rest(end.rest, static_cast<std::size_t>(end.restLength));
    const std::string column = std::to_string(end.line - 1);
    if (end.entries > MAP_SIZE)
        warn(where, std::to_string(end.entries) + " entries, not 50: the last " +
                        std::to_string(end.entries - MAP_SIZE) + " are off the grid");
    else if (end.entries < MAP_SIZE)
        warn(where, std::to_string(end.entries) + " entries, not 50: rows " +
                        std::to_string(end.entries) + " to 49 of column " + column +
                        " are left out and show as " + shownAs(-1));
    if (!end.ended) {
        warn(where, rest.empty() && !end.restOverlong
                        ? "last line has no newline"
                        : "last line has no newline; " + quoted(rest) +
                              " after its last space is dropped");
    } else if (rest == "\r" && !end.restOverlong) {
        warn(where, "line ends in a carriage return: the file probably has CRLF line ends");
    } else if (!rest.empty() || end.restOverlong) {
        warn(where, quoted(rest) + (end.restOverlong ? "..." : "") +
                        " after the last space begins the first entry of line " +
                        std::to_string(end.line + 1));
    }
}

void Checker::afterMap() {
    if (mapLines == 0)
        warn("world/map", "the file is empty: every cell shows as " + shownAs(-1));
    else if (mapLines < MAP_SIZE)
        warn("world/map", "only " + std::to_string(mapLines) + " lines, not 50: columns " +
                              std::to_string(mapLines) + " to 49 are left out and show as " +
                              shownAs(-1));
    if (undefinedIds > 0)
        warn("world/map", std::to_string(undefinedIds) +
                              (undefinedIds == 1 ? " entry names an id" : " entries name ids") +
                              " that no mod defines: a world file written with a different "
                              "mod list is the usual cause");
}

void Checker::seed() {
    std::string text;
    if (!readSeedFile(text)) {
        if (errno != ENOENT)
            unreadable("world/seed", errno);
        return;
    }
    std::int32_t value;
    if (!parseSeed(text, value))
        warn("world/seed", quoted(text.size() > 24 ? text.substr(0, 24) + "..." : text) +
                               " is not a decimal number of at most 32 bits, so "
                               "tessaloam generate cannot rebuild the world from it");
}

} // namespace

int check(std::FILE* out) {
    Checker checker(out);
    modListWatch = [&](const ModListLine& line) { checker.listLine(line); };
    modWatch.definitions = [&](const std::string& mod, int error) {
        checker.definitions(mod, error);
    };
    modWatch.definitionLine = [&](const std::string&, const DefinitionLine& line) {
        checker.definitionLine(line);
    };
    const bool loaded = GameInit();
    const int error = errno;
    modListWatch = nullptr;
    modWatch = ModWatch();
    if (!loaded) {
        (void)std::fprintf(stderr, "tessaloam: cannot open game/mods: %s\n",
                           openFailure("game/mods", error).c_str());
        (void)std::fprintf(stderr, NEW_WORLD_HINT, "tessaloam");
        return 2;
    }
    checker.afterMods();

    mapWatch.entry = [&](const MapEntry& entry) { checker.mapEntry(entry); };
    mapWatch.lineEnd = [&](const MapLineEnd& end) { checker.mapLineEnd(end); };
    Map map;
    errno = 0;
    const bool mapRead = loadMap(&map);
    const int mapError = errno;
    mapWatch = MapWatch();
    if (mapRead)
        checker.afterMap();
    else if (mapError != ENOENT)
        checker.unreadable("world/map", mapError);
    checker.seed();
    return checker.anything() ? 1 : 0;
}
