// What check says about "game/mods": each line as GameInit read it, and whether its mod loaded.
#include "checker.h"
#include "regularfile.h"
#include "text.h"

#include <cerrno>
#include <cstring>

const Kind LIST_EMPTY_LINE = {"empty line names no mod", "empty lines name no mod"};
const Kind LIST_ZERO_BYTES = {"line holds zero bytes", "lines hold zero bytes"};
const Kind LIST_CR = {"mod name ends in a carriage return", "mod names end in a carriage return"};
const Kind LIST_BLANK = {"mod name ends in a space or a tab", "mod names end in a space or a tab"};
const Kind LIST_LONG = {"mod name is longer than any path", "mod names are longer than any path"};
const Kind LIST_AGAIN = {"mod is listed again", "mods are listed again"};
const Kind LIST_NOT_LOADED = {"mod is not loaded", "mods are not loaded"};
const Kind LIST_PATH = {"mod name leads out of mods/ or into a folder",
                        "mod names lead out of mods/ or into a folder"};

namespace {

// afterMods passes the same text to summarise, so the two must change together, or the kinds
// counted under this file get no summary.
const char* const LIST = "game/mods";

// Where "mods/" + name leads, when not to a file right in "mods/".
enum class Path { plain, folder, outside };

// Judges the spelling alone, by whole components: "a/b" is folder, "a/../b" is outside although it
// leads back into mods/, and "..a/b" is folder.
Path pathOf(const std::string& name) {
    if (name.find('/') == std::string::npos)
        return name == ".." ? Path::outside : Path::plain;
    std::string::size_type start = 0;
    // start may equal the size, which makes an empty component of what follows a final slash. For
    // "a/.." the first turn compares "a" and the second "..", which returns outside.
    while (start <= name.size()) {
        std::string::size_type end = name.find('/', start);
        if (end == std::string::npos)
            end = name.size();
        if (name.compare(start, end - start, "..") == 0)
            return Path::outside;
        start = end + 1;
    }
    return Path::folder;
}

std::string endsIn(char c) {
    switch (c) {
    case '\r':
        return "a carriage return: the file probably has CRLF line ends";
    case '\t':
        return "a tab";
    // listLine calls this for three characters only, so what remains here is the space.
    default:
        return "a space";
    }
}

} // namespace

// Has to run before definitions for the same line: it sets the line number that definitions
// reports and clears the two flags that definitions may set for the lines of the file.
void Checker::listLine(const ModListLine& line) {
    const std::string where = std::string(LIST) + ":" + std::to_string(line.line);
    listLineNumber = line.line;
    repeatedMod = false;
    skipLines = false;
    // There is no return here, as the rest of the line still serves as the name and goes through
    // the checks below.
    if (line.zeroBytes)
        warn(LIST_ZERO_BYTES, LIST, where, "zero bytes in the line are skipped");
    if (!line.ended) {
        warn(where, line.length == 0 ? "last line has no newline and is ignored"
                                     : "last line has no newline, so mod " +
                                           quotedShort(line.name) + " is not loaded");
        return;
    }
    if (line.length == 0) {
        warn(LIST_EMPTY_LINE, LIST, where, "empty line names no mod");
        return;
    }
    // Lines without a newline or a name have returned by now, but a name that is too long counts.
    // afterMods uses the number to tell an empty list from one whose mods all fail to load.
    listedMods++;
    if (line.length > static_cast<long long>(MOD_NAME_MAX)) {
        warn(LIST_LONG, LIST, where,
             "mod name of " + std::to_string(line.length) +
                 " bytes is longer than any path can be, so no mod is loaded");
        return;
    }
    // bomMod is the name without the mark's three bytes: definitions shows it and afterMods
    // compares it with the base mod's name.
    if (line.line == 1 && line.name.compare(0, 3, BOM) == 0) {
        // Said once its mod loaded or not; the name is all it costs.
        bomInList = true;
        bomMod = line.name.substr(3);
        return;
    }
    const char last = line.name.back();
    if (last == '\r' || last == ' ' || last == '\t')
        warn(last == '\r' ? LIST_CR : LIST_BLANK, LIST, where,
             "mod name " + quotedShort(line.name) + " ends in " + endsIn(last));
}

// error is 0 when the mod's file could be opened. The previous file is summed up first, as its
// last line has been seen; then a mod that loads gets the state that definitionLine reads, and one
// that does not gets its reason reported.
void Checker::definitions(const std::string& mod, int error) {
    if (!currentFile.empty())
        summarise(currentFile);
    currentFile = "mods/" + escaped(mod);
    // Without this reset, colourToken could name a line of the previous file as the source of a
    // value.
    for (long& line : componentLine)
        line = 0;
    const std::string where = std::string(LIST) + ":" + std::to_string(listLineNumber);
    const std::string file = "mods/" + mod;
    const std::string reason = error == 0 ? "" : openFailure(file.c_str(), error);
    if (bomInList && listLineNumber == 1) {
        bomModLoaded = error == 0;
        warn(where, "the file begins with a UTF-8 byte order mark, which is read as part of the "
                    "first mod name: " +
                        (error == 0 ? "mods/" + escaped(mod) + " is loaded"
                                    : quoted(bomMod) + " is not loaded (mods/" + escaped(mod) +
                                          ": " + reason + ")"));
    }
    const Path path = pathOf(mod);
    if (error == 0) {
        // Only mods that load are remembered, so a long list of missing ones costs nothing.
        const auto listed = listedOn.emplace(mod, listLineNumber);
        currentMod = &listed.first->first;
        repeatedMod = !listed.second;
        if (repeatedMod)
            warn(LIST_AGAIN, LIST, where,
                 "mod " + quotedShort(mod) + " is listed again (first on line " +
                     std::to_string(listed.first->second) +
                     "): its nodes are registered twice, and the second ones are never found "
                     "by name");
        else if (path == Path::outside)
            warn(LIST_PATH, LIST, where,
                 "mod name " + quotedShort(mod) +
                     " has a \"..\" component, so a file outside mods/ is read as its "
                     "definitions; its lines are not checked");
        else if (path == Path::folder)
            warn(LIST_PATH, LIST, where,
                 "mod name " + quotedShort(mod) + " holds a \"/\", so mods/" + escaped(mod) +
                     ", in a folder of mods/, is read as its definitions");
        // Set for a repeated mod as well, whose warning took precedence over the one about its
        // path.
        skipLines = path == Path::outside;
        return;
    }
    // An empty line was reported as such, a byte order mark above.
    if (mod.empty() || (bomInList && listLineNumber == 1))
        return;
    std::string message =
        "mod " + quotedShort(mod) + " is not loaded: mods/" + escaped(mod) + ": " + reason;
    if (path == Path::outside)
        message += "; the name has a \"..\" component, which leads outside mods/";
    else if (path == Path::folder)
        message += "; the name holds a \"/\", which leads into a folder of mods/";
    warn(LIST_NOT_LOADED, LIST, where, message);
}

void Checker::definitionsAgain(const std::string& mod, long definitions, long registered) {
    (void)mod;
    const long past = definitions - registered;
    // An earlier loss keeps its place, whether it was noted here or in definitionLine, which adds
    // to the same total.
    if (past > 0 && dropped == 0)
        firstDropped = {currentMod, registered + 1};
    dropped += past;
}
