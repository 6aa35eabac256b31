#include "check_definitions.h"

#include "names.h"
#include "node.h"
#include "text.h"

namespace {

const Kind DEF_NO_SPACE = {"line registers a node that no name finds",
                           "lines register nodes that no name finds"};
const Kind DEF_SPACES = {"line has more than one space", "lines have more than one space"};
const Kind DEF_EMPTY_NAME = {"node has an empty short name", "nodes have an empty short name"};
const Kind DEF_CUT = {"short name is cut", "short names are cut"};
const Kind DEF_DUPLICATE = {"name is already defined", "names are already defined"};
const Kind DEF_COLOUR = {"colour token is not one character and six hexadecimal digits",
                         "colour tokens are not one character and six hexadecimal digits"};
const Kind DEF_CR = {"line ends in a carriage return", "lines end in a carriage return"};
const Kind DEF_LONG_COLOUR = {"colour token is longer than seven characters",
                              "colour tokens are longer than seven characters"};
const Kind NAME_MISSING = {"name the world needs is not defined",
                           "names the world needs are not defined"};

const Origin DEFINITIONS = {"definitions", Section::mods};
const Origin NAMES = {"names", Section::names};

const char* const COMPONENTS[] = {"red", "green", "blue"};

bool isHex(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// In hexadecimal, as the colour token writes it; a field such as "-f" reads below zero.
std::string componentValue(int value) {
    char text[16];
    (void)std::snprintf(text, sizeof text, "%s0x%02x", value < 0 ? "-" : "",
                        static_cast<unsigned>(value < 0 ? -value : value));
    return text;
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

// A name as a message shows it: whole unless it is too long to read.
std::string shown(const std::string& name) {
    const std::string text = quotedShort(name);
    return text.substr(1, text.size() - 2);
}

} // namespace

void DefinitionsCheck::beginFile(const std::string& mod) {
    endFile();
    file = "mods/" + escaped(mod);
    for (long& componentSet : componentLine)
        componentSet = 0;
}

void DefinitionsCheck::endFile() {
    if (!file.empty())
        report.summarise(DEFINITIONS, file);
}

void DefinitionsCheck::again(long definitions, long registered) {
    const long past = definitions - registered;
    if (past > 0 && dropped == 0)
        firstDropped = {list.currentMod(), registered + 1};
    dropped += past;
}

void DefinitionsCheck::line(const DefinitionLine& line) {
    const std::string* mod = list.currentMod();
    const Place place = {mod, line.line};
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
    if (!list.linesChecked())
        return;
    if (!line.ended) {
        report.warn(DEFINITIONS, where(place), "last line has no newline, so it is not registered");
        return;
    }
    const auto first = firstDefinition.try_emplace(line.node->name, place);
    const bool duplicate = !first.second;
    // Most lines are sound; they cost no more than this.
    if (line.line > 1 && !duplicate && line.spaces == 1 && !line.shortName.empty() &&
        !line.shortNameCut && soundColour(line.colour))
        return;

    const std::string& name = line.node->name;
    const std::string at = where(place);
    const std::string id = "(id " + std::to_string(line.node->id) + ")";
    const bool blank = line.spaces == 0 && line.colour.empty();
    const std::string& firstWord = line.spaces == 0  ? line.colour
                                   : line.spaces > 1 ? line.dropped
                                                     : line.shortName;
    if (line.line == 1 && firstWord.compare(0, 3, BOM) == 0) {
        std::string message = "the file begins with a UTF-8 byte order mark, which is read as "
                              "part of the line's first word";
        if (line.spaces == 1) {
            const std::string meant = *mod + ":" + line.shortName.substr(3);
            bomNames.insert(meant);
            message += ": the node is named " + quotedShort(name) + ", not " + quotedShort(meant);
        }
        report.warn(DEFINITIONS, at, message);
    }
    if (line.spaces == 0) {
        const std::string kind = blank ? "blank line" : "line without a space";
        if (line.nameLine == 0)
            report.warn(DEFINITIONS, DEF_NO_SPACE, file, at,
                        kind + " registers " + quotedShort(name) + " " + id +
                            ", with an empty short name, as no line before it has a space");
        else
            report.warn(DEFINITIONS, DEF_NO_SPACE, file, at,
                        kind + " registers another " + shown(name) + " " + id +
                            " under the name of line " + std::to_string(line.nameLine) +
                            "; no name finds it");
    } else {
        if (line.spaces > 1) {
            const std::string words = line.dropped.substr(0, line.dropped.size() - 1);
            report.warn(DEFINITIONS, DEF_SPACES, file, at,
                        std::to_string(line.spaces) + " spaces: " + quotedShort(words) +
                            " is dropped and the node is named " + quotedShort(name));
        }
        if (line.shortName.empty())
            report.warn(DEFINITIONS, DEF_EMPTY_NAME, file, at,
                        "empty short name: the node is named " + quoted(name));
        if (line.shortNameCut && line.nameLine == line.line)
            report.warn(DEFINITIONS, DEF_CUT, file, at,
                        "short name is longer than " + std::to_string(SHORT_NAME_MAX) +
                            " bytes and is cut there: the node is named " + quotedShort(name));
        if (duplicate) {
            const Place& firstPlace = first.first->second;
            report.warn(DEFINITIONS, DEF_DUPLICATE, file, at,
                        shown(name) + " is already defined " +
                            (firstPlace.mod == place.mod
                                 ? "on line " + std::to_string(firstPlace.line)
                                 : "at " + where(firstPlace)) +
                            (line.shortNameCut ? " (both short names are cut at " +
                                                     std::to_string(SHORT_NAME_MAX) + " bytes)"
                                               : "") +
                            "; this one " + id + " is never found by name");
        }
    }
    if (!blank)
        colourToken(at, line);
}

std::string DefinitionsCheck::where(const Place& place) {
    return "mods/" + escaped(*place.mod) + ":" + std::to_string(place.line);
}

void DefinitionsCheck::colourToken(const std::string& where, const DefinitionLine& line) {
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
            effects += " is " + componentValue(line.components[i]);
        else if (componentLine[i] == 0)
            effects += " stays 0x00, as no line before sets it";
        else
            effects += " stays " + componentValue(line.components[i]) + " from line " +
                       std::to_string(componentLine[i]);
    }
    if (!effects.empty() && token.empty()) {
        report.warn(DEFINITIONS, DEF_COLOUR, file, where,
                    "the line ends in a space, so its colour token is empty: " + effects);
    } else if (!effects.empty()) {
        report.warn(DEFINITIONS, DEF_COLOUR, file, where,
                    "colour token " + quotedShort(token) +
                        " is not one character and six hexadecimal digits: " + effects);
    } else if (token.size() == 8 && token.back() == '\r') {
        report.warn(DEFINITIONS, DEF_CR, file, where,
                    "colour token ends in a carriage return: the file probably has CRLF line ends");
    } else if (token.size() > 7) {
        report.warn(DEFINITIONS, DEF_LONG_COLOUR, file, where,
                    "colour token " + quotedShort(token) +
                        " is longer than seven characters; the rest is ignored");
    }
}

void DefinitionsCheck::finish() {
    endFile();
    if (dropped > 0)
        report.warn({DEFINITIONS.check, Section::registry}, where(firstDropped),
                    "the registry is full at " + std::to_string(NODELIST_SIZE) + " nodes: " +
                        (dropped == 1 ? "this definition is not registered"
                                      : "this definition and " + std::to_string(dropped - 1) +
                                            " more are not registered"));
}

bool checkNames(Report& report, const ModListCheck& list, const DefinitionsCheck& definitions) {
    // A byte order mark that kept the base mod from loading was said where it stands.
    if (list.bomHidMod(BASE_MOD))
        return true;
    if (nextid == 0) {
        report.warn(
            NAMES, "game/mods",
            std::string(list.listedMods() == 0 ? "no mod is listed" : "no listed mod loads") +
                ", so no node is registered: worldgen refuses to run, and every "
                "cell of a world shows black");
        return false;
    }
    const Node* unknown = Node::getNodeByName(UNKNOWN_NAME);
    bool missing = false;
    // The names belong to the base mod; when it is not listed, the list is where to look.
    const std::string blame =
        list.loadedMod(BASE_MOD) ? std::string("mods/") + BASE_MOD : "game/mods";
    for (const RequiredName& required : REQUIRED_NAMES) {
        if (required.floraOnly)
            continue;
        const Node* node = Node::getNodeByName(required.name);
        if (node != nullptr && node->name == required.name)
            continue;
        missing = true;
        if (definitions.bomHid(required.name))
            continue;
        if (unknown != nullptr)
            report.warn(NAMES, NAME_MISSING, blame, blame,
                        std::string("no mod defines ") + required.name + ": worldgen writes " +
                            UNKNOWN_NAME + " for " + required.makes + " instead");
        else
            report.warn(NAMES, NAME_MISSING, blame, blame,
                        std::string("no mod defines ") + required.name + " or " + UNKNOWN_NAME +
                            ": worldgen refuses to run");
    }
    report.summarise(NAMES, blame);
    if (unknown == nullptr && !definitions.bomHid(UNKNOWN_NAME))
        report.warn(NAMES, blame,
                    std::string("no mod defines ") + UNKNOWN_NAME +
                        ": ids that no mod defines, and cells that the world file leaves "
                        "out, show black");
    return missing;
}
