// What check says about the definition files, line by line as parseFile read them, and about
// the names the programs need once every mod is loaded.
#include "checker.h"
#include "node.h"
#include "text.h"

// The extern declarations in checker.h have to come before these definitions: without them, const
// objects at namespace scope would be local to this file.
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

namespace {

// The names the programs look up, and what the world shows where each is used.
const struct {
    const char* name;
    // Completes afterMods' sentence, as in "for the sky instead", so each text has to read well
    // after "for".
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

// Indexed like fieldRead, components and componentLine: 0 is red, 1 green, 2 blue.
const char* const COMPONENTS[] = {"red", "green", "blue"};

bool isHex(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// In hexadecimal, as the colour token writes it; a field such as "-f" reads below zero.
std::string componentValue(int value) {
    // %x takes an unsigned value, so the sign is written apart: -15 gives "-0x0f", not
    // "0xfffffff1". A sign, "0x", eight digits and the final zero need 12 bytes.
    char text[16];
    (void)std::snprintf(text, sizeof text, "%s0x%02x", value < 0 ? "-" : "",
                        static_cast<unsigned>(value < 0 ? -value : value));
    return text;
}

// The first character may be anything, so the loop starts at 1: "#a0B1c2" passes and so does
// "xa0B1c2", while "#a0B1c" fails on its length.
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
    // quotedShort does the cutting; its first and last characters, the quote marks, are then taken
    // off so that the name can stand inside a sentence.
    const std::string text = quotedShort(name);
    return text.substr(1, text.size() - 2);
}

} // namespace

// Sorts a line by what became of it: lost to a full registry, left out for want of a newline, or
// registered. The early returns come after the bookkeeping that later lines and afterMods rely on,
// so a line that causes no warning still leaves its trace.
void Checker::definitionLine(const DefinitionLine& line) {
    const Place place = {currentMod, line.line};
    if (line.ended && line.node == nullptr) {
        // Only the first lost line keeps its place; afterMods reports it once, with the total.
        // Lines of repeated mods and of files outside mods/ count too, as those are sorted out
        // further down.
        if (dropped++ == 0)
            firstDropped = place;
        return;
    }
    // Has to run for sound lines as well: a later line whose field cannot be read keeps the
    // earlier value, and colourToken names the line it came from.
    for (int i = 0; i < 3; i++) {
        if (line.fieldRead[i])
            componentLine[i] = line.line;
    }
    // What a mod listed again holds was reported where it was first loaded.
    if (repeatedMod || skipLines)
        return;
    if (!line.ended) {
        warn(where(place), "last line has no newline, so it is not registered");
        return;
    }
    // try_emplace leaves an existing entry alone, so the iterator leads to the earliest place of
    // the name and the flag is false for a duplicate. The map is not cleared between files, so
    // clashes across mods show too.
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
    // The word that opens the line sits in a different field for each case: without a space the
    // line is all colour token, and with several the leading words are in dropped.
    const std::string& firstWord = line.spaces == 0  ? line.colour
                                   : line.spaces > 1 ? line.dropped
                                                     : line.shortName;
    // A sound first line gets past the shortcut above for this test. compare stops at the end of
    // the string, so a word under three bytes just does not match.
    if (line.line == 1 && firstWord.compare(0, 3, BOM) == 0) {
        std::string message = "the file begins with a UTF-8 byte order mark, which is read as "
                              "part of the line's first word";
        // Only with one space is the marked word the short name. The name without the mark's three
        // bytes goes into bomNames, so that afterMods does not report it a second time.
        if (line.spaces == 1) {
            const std::string meant = *currentMod + ":" + line.shortName.substr(3);
            bomNames.insert(meant);
            message += ": the node is named " + quotedShort(name) + ", not " + quotedShort(meant);
        }
        warn(at, message);
    }
    if (line.spaces == 0) {
        const std::string kind = blank ? "blank line" : "line without a space";
        // nameLine 0 means that no earlier line gave a name to reuse. Otherwise the node repeats
        // that line's name, which is said here and not as DEF_DUPLICATE below.
        if (line.nameLine == 0)
            warn(DEF_NO_SPACE, currentFile, at,
                 kind + " registers " + quotedShort(name) + " " + id +
                     ", with an empty short name, as no line before it has a space");
        else
            warn(DEF_NO_SPACE, currentFile, at,
                 kind + " registers another " + shown(name) + " " + id +
                     " under the name of line " + std::to_string(line.nameLine) +
                     "; no name finds it");
    } else {
        if (line.spaces > 1) {
            // dropped ends in the space before the next word, which the message leaves out.
            const std::string words = line.dropped.substr(0, line.dropped.size() - 1);
            warn(DEF_SPACES, currentFile, at,
                 std::to_string(line.spaces) + " spaces: " + quotedShort(words) +
                     " is dropped and the node is named " + quotedShort(name));
        }
        if (line.shortName.empty())
            warn(DEF_EMPTY_NAME, currentFile, at,
                 "empty short name: the node is named " + quoted(name));
        if (line.shortNameCut && line.nameLine == line.line)
            warn(DEF_CUT, currentFile, at,
                 "short name is longer than " + std::to_string(SHORT_NAME_MAX) +
                     " bytes and is cut there: the node is named " + quotedShort(name));
        if (duplicate) {
            // try_emplace kept the earlier place here. Comparing the mod pointers is enough, as a
            // loaded mod has a single key in listedOn.
            const Place& firstPlace = first.first->second;
            warn(DEF_DUPLICATE, currentFile, at,
                 shown(name) + " is already defined " +
                     (firstPlace.mod == place.mod ? "on line " + std::to_string(firstPlace.line)
                                                  : "at " + where(firstPlace)) +
                     (line.shortNameCut ? " (both short names are cut at " +
                                              std::to_string(SHORT_NAME_MAX) + " bytes)"
                                        : "") +
                     "; this one " + id + " is never found by name");
        }
    }
    // A blank line has no colour token to judge, and the warning above covers it.
    if (!blank)
        colourToken(at, line);
}

// place.mod must not be null: firstDropped starts out that way, so it may be passed only once
// dropped is above zero.
std::string Checker::where(const Place& place) {
    return "mods/" + escaped(*place.mod) + ":" + std::to_string(place.line);
}

// Gathers in effects what each malformed pair of digits does to its component; the length is
// judged only when all three pairs are good. In "#12-f56" red and blue pass, and if green was read
// as -15 the text is "green is -0x0f".
void Checker::colourToken(const std::string& where, const DefinitionLine& line) {
    const std::string& token = line.colour;
    std::string effects;
    for (int i = 0; i < 3; i++) {
        // The pairs start at 1, 3 and 5, behind the leading character. A token that ends inside a
        // pair fails the size test before the missing character is read.
        const std::string::size_type pos = 1 + 2 * static_cast<std::string::size_type>(i);
        if (pos + 1 < token.size() && isHex(token[pos]) && isHex(token[pos + 1]))
            continue;
        if (!effects.empty())
            effects += ", ";
        effects += COMPONENTS[i];
        // A field can be read without being two hexadecimal digits, so its value is shown. One
        // that was not read keeps the value it had.
        if (line.fieldRead[i])
            effects += " is " + componentValue(line.components[i]);
        else if (componentLine[i] == 0)
            effects += " stays 0x00, as no line before sets it";
        else
            effects += " stays " + componentValue(line.components[i]) + " from line " +
                       std::to_string(componentLine[i]);
    }
    if (!effects.empty() && token.empty()) {
        warn(DEF_COLOUR, currentFile, where,
             "the line ends in a space, so its colour token is empty: " + effects);
    } else if (!effects.empty()) {
        warn(DEF_COLOUR, currentFile, where,
             "colour token " + quotedShort(token) +
                 " is not one character and six hexadecimal digits: " + effects);
    } else if (token.size() == 8 && token.back() == '\r') {
        // This case has to come before the next one, which a token of eight characters would also
        // meet.
        warn(DEF_CR, currentFile, where,
             "colour token ends in a carriage return: the file probably has CRLF line ends");
    } else if (token.size() > 7) {
        warn(DEF_LONG_COLOUR, currentFile, where,
             "colour token " + quotedShort(token) +
                 " is longer than seven characters; the rest is ignored");
    }
}

// Sums up the last definition file, which definitions does only when another mod follows, then
// checks the finished registry and leaves unknown and namesMissing for the world's checks.
// listedOn holds only mods that loaded, so a base mod that is listed but fails to load puts the
// blame on game/mods.
void Checker::afterMods() {
    if (!currentFile.empty())
        summarise(currentFile);
    summarise("game/mods");
    // With 5 definitions lost, the message stands at the first and counts 4 more.
    if (dropped > 0)
        warn(where(firstDropped),
             "the registry is full at " + std::to_string(NODELIST_SIZE) + " nodes: " +
                 (dropped == 1 ? "this definition is not registered"
                               : "this definition and " + std::to_string(dropped - 1) +
                                     " more are not registered"));
    unknown = Node::getNodeByName(UNKNOWN);
    // A byte order mark that kept the base mod from loading was said where it stands.
    if (bomInList && !bomModLoaded && bomMod == "tessaloam") {
        namesMissing = true;
        return;
    }
    // With an empty registry every required name would be missing; one message takes the place of
    // that list.
    if (nextid == 0) {
        warn("game/mods",
             std::string(listedMods == 0 ? "no mod is listed" : "no listed mod loads") +
                 ", so no node is registered: worldgen refuses to run, and every "
                 "cell of a world shows black");
        return;
    }
    // The names belong to the base mod; when it is not listed, the list is where to look.
    const std::string blame = listedOn.count("tessaloam") > 0 ? "mods/tessaloam" : "game/mods";
    for (const auto& required : REQUIRED) {
        const Node* node = Node::getNodeByName(required.name);
        // A node that comes back under another name does not count as a definition of this one.
        if (node != nullptr && node->name == required.name)
            continue;
        // Set before the test below: a name spoilt by a byte order mark is still missing, though
        // already reported.
        namesMissing = true;
        if (bomNames.count(required.name) > 0)
            continue;
        if (unknown != nullptr)
            warn(blame, std::string("no mod defines ") + required.name + ": worldgen writes " +
                            UNKNOWN + " for " + required.shows + " instead");
        else
            warn(blame, std::string("no mod defines ") + required.name + " or " + UNKNOWN +
                            ": worldgen refuses to run");
    }
    if (unknown == nullptr && bomNames.count(UNKNOWN) == 0)
        warn(blame, std::string("no mod defines ") + UNKNOWN +
                        ": ids that no mod defines, and cells that the world file leaves out, "
                        "show black");
}
