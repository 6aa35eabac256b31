/*
 * Reports what is odd about each line of the mod list while the mods load. line() has to run
 * before loaded() for the same line, because it sets the line number and clears the flags that
 * loaded() may then set. A mod that loads is remembered in listedOn with its first line, which is
 * how a second listing is recognised. finish() comes last and sums up the kinds of problem that
 * were shown only in part.
 */
#include "check_modlist.h"

#include "regularfile.h"
#include "text.h"

namespace {

const Kind LIST_EMPTY_LINE = {"empty line names no mod", "empty lines name no mod"};
const Kind LIST_ZERO_BYTES = {"line holds zero bytes", "lines hold zero bytes"};
const Kind LIST_CR = {"mod name ends in a carriage return", "mod names end in a carriage return"};
const Kind LIST_BLANK = {"mod name ends in a space or a tab", "mod names end in a space or a tab"};
const Kind LIST_LONG = {"mod name is longer than any path", "mod names are longer than any path"};
const Kind LIST_AGAIN = {"mod is listed again", "mods are listed again"};
const Kind LIST_NOT_LOADED = {"mod is not loaded", "mods are not loaded"};
const Kind LIST_PATH = {"mod name leads out of mods/ or into a folder",
                        "mod names lead out of mods/ or into a folder"};

const char* const LIST = "game/mods";

const Origin MOD_LIST = {"modlist", Section::mods};

// Where "mods/" + name leads, when not to a file right in "mods/".
enum class Path { plain, folder, outside };

// Decides by the text of the name alone, without looking at the disk. One ".." component anywhere
// makes it outside, so "a/../b" is outside, while "..a/b" is a folder because components are
// compared whole.
Path pathOf(const std::string& name) {
    if (name.find('/') == std::string::npos)
        return name == ".." ? Path::outside : Path::plain;
    std::string::size_type start = 0;
    // start may equal the size, so that what follows a final slash is compared too. For "a/" the
    // second round starts at 2 and compares an empty component, then start becomes 3 and the loop
    // ends.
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
    default:
        return "a space";
    }
}

} // namespace

void ModListCheck::line(const ModListLine& line) {
    const std::string where = std::string(LIST) + ":" + std::to_string(line.line);
    lineNumber = line.line;
    // loaded() sets these two only for a mod that opens, so without the reset a line whose mod
    // fails would keep the answers of an earlier one.
    repeatedMod = false;
    outside = false;
    if (line.zeroBytes)
        report.warn(MOD_LIST, LIST_ZERO_BYTES, LIST, where, "zero bytes in the line are skipped");
    if (!line.ended) {
        // Said without a Kind, as only the last line can lack its newline. The return comes before
        // modLines is raised, so such a line does not count as naming a mod.
        report.warn(MOD_LIST, where,
                    line.length == 0 ? "last line has no newline and is ignored"
                                     : "last line has no newline, so mod " +
                                           quotedShort(line.name) + " is not loaded");
        return;
    }
    if (line.length == 0) {
        report.warn(MOD_LIST, LIST_EMPTY_LINE, LIST, where, "empty line names no mod");
        return;
    }
    // Raised before the tests below, so names that are too long or follow a byte order mark are
    // counted too.
    modLines++;
    if (line.length > static_cast<long long>(MOD_NAME_MAX)) {
        report.warn(MOD_LIST, LIST_LONG, LIST, where,
                    "mod name of " + std::to_string(line.length) +
                        " bytes is longer than any path can be, so no mod is loaded");
        return;
    }
    // A name shorter than three bytes simply compares unequal. The return below also skips the
    // test of the name's last byte.
    if (line.line == 1 && line.name.compare(0, 3, BOM) == 0) {
        // Said once its mod loaded or not; the name is all it costs.
        bomInList = true;
        bomMod = line.name.substr(3);
        return;
    }
    const char last = line.name.back();
    if (last == '\r' || last == ' ' || last == '\t')
        report.warn(MOD_LIST, last == '\r' ? LIST_CR : LIST_BLANK, LIST, where,
                    "mod name " + quotedShort(line.name) + " ends in " + endsIn(last));
}

void ModListCheck::loaded(const std::string& mod, int error) {
    const std::string where = std::string(LIST) + ":" + std::to_string(lineNumber);
    const std::string file = "mods/" + mod;
    const std::string reason = error == 0 ? "" : openFailure(file.c_str(), error);
    if (bomInList && lineNumber == 1) {
        bomModLoaded = error == 0;
        report.warn(MOD_LIST, where,
                    "the file begins with a UTF-8 byte order mark, which is read as part of the "
                    "first mod name: " +
                        (error == 0 ? "mods/" + escaped(mod) + " is loaded"
                                    : quoted(bomMod) + " is not loaded (mods/" + escaped(mod) +
                                          ": " + reason + ")"));
    }
    const Path path = pathOf(mod);
    if (error == 0) {
        // Only mods that load are remembered, so a long list of missing ones costs nothing.
        const auto listed = listedOn.emplace(mod, lineNumber);
        current = &listed.first->first;
        repeatedMod = !listed.second;
        // A repeat is tested first, so the path of a mod listed twice is not reported a second
        // time.
        if (repeatedMod)
            report.warn(
                MOD_LIST, LIST_AGAIN, LIST, where,
                "mod " + quotedShort(mod) + " is listed again (first on line " +
                    std::to_string(listed.first->second) +
                    "): its nodes are registered twice, and the second ones are never found "
                    "by name");
        else if (path == Path::outside)
            report.warn(MOD_LIST, LIST_PATH, LIST, where,
                        "mod name " + quotedShort(mod) +
                            " has a \"..\" component, so a file outside mods/ is read as its "
                            "definitions; its lines are not checked");
        else if (path == Path::folder)
            report.warn(MOD_LIST, LIST_PATH, LIST, where,
                        "mod name " + quotedShort(mod) + " holds a \"/\", so mods/" + escaped(mod) +
                            ", in a folder of mods/, is read as its definitions");
        // Set for repeats as well, since linesChecked() reads it for whichever mod loaded last.
        outside = path == Path::outside;
        return;
    }
    // An empty line was reported as such, a byte order mark above.
    if (mod.empty() || (bomInList && lineNumber == 1))
        return;
    std::string message =
        "mod " + quotedShort(mod) + " is not loaded: mods/" + escaped(mod) + ": " + reason;
    if (path == Path::outside)
        message += "; the name has a \"..\" component, which leads outside mods/";
    else if (path == Path::folder)
        message += "; the name holds a \"/\", which leads into a folder of mods/";
    report.warn(MOD_LIST, LIST_NOT_LOADED, LIST, where, message);
}

void ModListCheck::finish() {
    // Findings in the mods section are printed at once, while these totals carry a later section
    // and so wait for Report::finish().
    report.summarise({MOD_LIST.check, Section::modListSummary}, LIST);
}
