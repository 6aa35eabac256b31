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
const Kind DEF_UNSEEN = {"name holds characters that are not seen",
                         "names hold characters that are not seen"};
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

// A name as a message shows it: whole unless it is too long to read.
std::string shown(const std::string& name) {
    const std::string text = quotedShort(name);
    return text.substr(1, text.size() - 2);
}

// The characters of a name that show nothing where it is read, each as U+XXXX: control characters
// (C0, DEL and C1) and the controls of bidirectional text, which also turn the text around the
// name where it is shown. Bytes that are not UTF-8 are readable()'s to show, not these.
std::string unseenCharacters(const std::string& name) {
    std::string found;
    const auto add = [&](unsigned code) {
        char text[16];
        (void)std::snprintf(text, sizeof text, "U+%04X", code);
        found += (found.empty() ? "" : ", ") + std::string(text);
    };
    for (std::size_t i = 0; i < name.size(); i++) {
        const auto byte = [&](std::size_t at) {
            return at < name.size() ? static_cast<unsigned char>(name[at]) : 0u;
        };
        const unsigned first = byte(i);
        if (first < 0x20 || first == 0x7f) {
            add(first);
        } else if (first == 0xc2 && byte(i + 1) >= 0x80 && byte(i + 1) <= 0x9f) {
            add(byte(i + 1));
            i++;
        } else if (first == 0xd8 && byte(i + 1) == 0x9c) {
            add(0x61c);
            i++;
        } else if (first == 0xe2 && (byte(i + 1) == 0x80 || byte(i + 1) == 0x81)) {
            const unsigned code = 0x2000 + ((byte(i + 1) & 0x3f) << 6) + (byte(i + 2) & 0x3f);
            const bool bidi = code == 0x200e || code == 0x200f ||
                              (code >= 0x202a && code <= 0x202e) ||
                              (code >= 0x2066 && code <= 0x2069);
            if (bidi && (byte(i + 2) & 0xc0) == 0x80) {
                add(code);
                i += 2;
            }
        }
    }
    return found;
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

void DefinitionsCheck::countDropped(long definitions, long registered) {
    const long past = definitions - registered;
    if (past > 0 && dropped == 0)
        firstDropped = {list.currentMod(), registered + 1};
    dropped += past;
}

namespace {

// What the rules see of one ended definition line: the line as the loader read it, and what the
// file said before it.
struct DefinitionFacts {
    const DefinitionLine& line;
    const std::string& mod;
    const std::string& name; // the node's full name
    std::string id;          // "(id N)"
    bool blank;              // no space and no colour token
    // Where the name was defined first, "on line 3" or "at mods/x:1", when this line defines it
    // again.
    std::string definedBefore;
    const long* componentLine; // the line that last gave each component its value, 0: none
};

std::string noSpace(const DefinitionFacts& f) {
    const std::string kind = f.blank ? "blank line" : "line without a space";
    if (f.line.nameLine == 0)
        return kind + " registers " + quotedShort(f.name) + " " + f.id +
               ", with an empty short name, as no line before it has a space";
    return kind + " registers another " + shown(f.name) + " " + f.id + " under the name of line " +
           std::to_string(f.line.nameLine) + "; no name finds it";
}

std::string severalSpaces(const DefinitionFacts& f) {
    const std::string words = f.line.dropped.substr(0, f.line.dropped.size() - 1);
    return std::to_string(f.line.spaces) + " spaces: " + quotedShort(words) +
           " is dropped and the node is named " + quotedShort(f.name);
}

std::string definedAgain(const DefinitionFacts& f) {
    return shown(f.name) + " is already defined " + f.definedBefore +
           (f.line.shortNameCut
                ? " (both short names are cut at " + std::to_string(SHORT_NAME_MAX) + " bytes)"
                : "") +
           "; this one " + f.id + " is never found by name";
}

// Whether the field of the colour token at pos is two hexadecimal digits.
bool soundField(const std::string& token, std::string::size_type pos) {
    return pos + 1 < token.size() && isHex(token[pos]) && isHex(token[pos + 1]);
}

bool soundFields(const std::string& token) {
    return soundField(token, 1) && soundField(token, 3) && soundField(token, 5);
}

// What each unsound field of the colour token leaves of its component.
std::string fieldEffects(const DefinitionFacts& f) {
    const DefinitionLine& line = f.line;
    std::string effects;
    for (int i = 0; i < 3; i++) {
        if (soundField(line.colour, 1 + 2 * static_cast<std::string::size_type>(i)))
            continue;
        if (!effects.empty())
            effects += ", ";
        effects += COMPONENTS[i];
        if (line.fieldRead[i])
            effects += " is " + componentValue(line.components[i]);
        else if (f.componentLine[i] == 0)
            effects += " stays 0x00, as no line before sets it";
        else
            effects += " stays " + componentValue(line.components[i]) + " from line " +
                       std::to_string(f.componentLine[i]);
    }
    return effects;
}

std::string badColour(const DefinitionFacts& f) {
    if (f.line.colour.empty())
        return "the line ends in a space, so its colour token is empty: " + fieldEffects(f);
    return "colour token " + quotedShort(f.line.colour) +
           " is not one character and six hexadecimal digits: " + fieldEffects(f);
}

bool crColour(const DefinitionFacts& f) {
    return !f.blank && soundFields(f.line.colour) && f.line.colour.size() == 8 &&
           f.line.colour.back() == '\r';
}

// A rule of a definition line: what it finds when it applies, counted by its kind. The checker
// it names is the one a case of the tests holds it to, so a new rule with a checker of its own
// disturbs no case of the others.
struct DefinitionRule {
    const char* check;
    const Kind* kind;
    bool (*applies)(const DefinitionFacts& facts);
    std::string (*message)(const DefinitionFacts& facts);
};

// In the order they are said of a line.
const DefinitionRule DEFINITION_RULES[] = {
    {"definitions", &DEF_NO_SPACE, [](const DefinitionFacts& f) { return f.line.spaces == 0; },
     noSpace},
    {"definitions", &DEF_SPACES, [](const DefinitionFacts& f) { return f.line.spaces > 1; },
     severalSpaces},
    {"definitions", &DEF_EMPTY_NAME,
     [](const DefinitionFacts& f) { return f.line.spaces > 0 && f.line.shortName.empty(); },
     [](const DefinitionFacts& f) {
         return "empty short name: the node is named " + quoted(f.name);
     }},
    {"definitions", &DEF_CUT,
     [](const DefinitionFacts& f) {
         return f.line.spaces > 0 && f.line.shortNameCut && f.line.nameLine == f.line.line;
     },
     [](const DefinitionFacts& f) {
         return "short name is longer than " + std::to_string(SHORT_NAME_MAX) +
                " bytes and is cut there: the node is named " + quotedShort(f.name);
     }},
    {"definitions", &DEF_DUPLICATE,
     [](const DefinitionFacts& f) { return f.line.spaces > 0 && !f.definedBefore.empty(); },
     definedAgain},
    {"definitions", &DEF_COLOUR,
     [](const DefinitionFacts& f) { return !f.blank && !soundFields(f.line.colour); }, badColour},
    {"definitions", &DEF_CR, crColour,
     [](const DefinitionFacts&) {
         return std::string(
             "colour token ends in a carriage return: the file probably has CRLF line ends");
     }},
    {"definitions", &DEF_LONG_COLOUR,
     [](const DefinitionFacts& f) {
         return !f.blank && soundFields(f.line.colour) && f.line.colour.size() > 7 && !crColour(f);
     },
     [](const DefinitionFacts& f) {
         return "colour token " + quotedShort(f.line.colour) +
                " is longer than seven characters; the rest is ignored";
     }},
    {"characters", &DEF_UNSEEN,
     [](const DefinitionFacts& f) {
         return f.line.spaces > 0 && !unseenCharacters(f.line.shortName).empty();
     },
     [](const DefinitionFacts& f) {
         return "name holds control or bidirectional characters (" +
                unseenCharacters(f.line.shortName) +
                ") that are not seen where it is shown and may turn the text around it: the node "
                "is named " +
                quotedShort(f.name);
     }},
};

} // namespace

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
    const std::string at = where(place);
    if (!line.ended) {
        report.warn(DEFINITIONS, at, "last line has no newline, so it is not registered");
        return;
    }
    const std::string& name = line.node->name;
    const auto first = firstDefinition.try_emplace(name, place);
    std::string definedBefore;
    if (!first.second) {
        const Place& firstPlace = first.first->second;
        definedBefore = firstPlace.mod == place.mod ? "on line " + std::to_string(firstPlace.line)
                                                    : "at " + where(firstPlace);
    }
    if (line.line == 1)
        byteOrderMark(at, line);
    const DefinitionFacts facts = {line,
                                   *mod,
                                   name,
                                   "(id " + std::to_string(line.node->id) + ")",
                                   line.spaces == 0 && line.colour.empty(),
                                   definedBefore,
                                   componentLine};
    for (const DefinitionRule& rule : DEFINITION_RULES) {
        if (rule.applies(facts))
            report.warn({rule.check, Section::mods}, *rule.kind, file, at, rule.message(facts));
    }
}

// A byte order mark before the first word: said where it stands, and the name it hid kept, so
// that the names the programs miss are explained here.
void DefinitionsCheck::byteOrderMark(const std::string& at, const DefinitionLine& line) {
    const std::string& firstWord = line.spaces == 0  ? line.colour
                                   : line.spaces > 1 ? line.dropped
                                                     : line.shortName;
    if (firstWord.compare(0, 3, BOM) != 0)
        return;
    std::string message = "the file begins with a UTF-8 byte order mark, which is read as part of "
                          "the line's first word";
    if (line.spaces == 1) {
        const std::string meant = *list.currentMod() + ":" + line.shortName.substr(3);
        bomNames.insert(meant);
        message +=
            ": the node is named " + quotedShort(line.node->name) + ", not " + quotedShort(meant);
    }
    report.warn(DEFINITIONS, at, message);
}

std::string DefinitionsCheck::where(const Place& place) {
    return "mods/" + escaped(*place.mod) + ":" + std::to_string(place.line);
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
