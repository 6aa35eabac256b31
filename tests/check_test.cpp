// tessaloam check run as a process on small broken working directories.
#include "commands.h"
#include "support.h"

#include <gtest/gtest.h>
#include <sstream>
#include <sys/stat.h>

namespace {

// A world file of 50 lines of 50 entries, all the id given.
std::string soundMap(int id = 3) {
    std::string line;
    for (int y = 0; y < 50; y++)
        line += std::to_string(id) + " ";
    std::string map;
    for (int x = 0; x < 50; x++)
        map += line + "\n";
    return map;
}

// The sound world with line `line` (from 1) replaced.
std::string mapWithLine(int line, const std::string& text) {
    std::string map = soundMap();
    map.replace(static_cast<std::size_t>(line - 1) * 101, 101, text);
    return map;
}

std::string entries(int count, int id = 3) {
    std::string text;
    for (int i = 0; i < count; i++)
        text += std::to_string(id) + " ";
    return text;
}

// A file that a case removes from the sound data.
const std::string REMOVED = "\x01removed";

struct Case {
    const char* what;
    std::vector<std::pair<std::string, std::string>> files; // written over the sound data
    std::vector<std::string> lines;                         // the whole output, line by line
};

std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> result;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line))
        result.push_back(line);
    return result;
}

// Writes the case's files over the working directory's.
void writeFiles(const std::vector<std::pair<std::string, std::string>>& files) {
    for (const auto& file : files) {
        if (file.second == REMOVED) {
            std::remove(file.first.c_str());
            continue;
        }
        const std::string::size_type slash = file.first.rfind('/');
        if (slash != std::string::npos && slash > 0 && !fileExists(file.first.substr(0, slash)))
            mkdir(file.first.substr(0, slash).c_str(), 0755);
        writeFile(file.first, file.second);
    }
}

// Runs check on each case and compares its whole output.
void expectCases(const std::vector<Case>& cases, const std::string& base) {
    for (const Case& c : cases) {
        TempDir caseDir;
        makeWorkingDir(base);
        writeFile("world/map", soundMap());
        writeFiles(c.files);
        const std::string mapBefore = fileExists("world/map") ? readFile("world/map") : "";

        const Result result = run({TESSALOAM, "check"});
        EXPECT_EQ(result.status, c.lines.empty() ? 0 : 1) << c.what << "\n" << result.out;
        EXPECT_EQ(result.err, "") << c.what;
        EXPECT_EQ(lines(result.out), c.lines) << c.what << ":\n" << result.out;
        EXPECT_EQ(fileExists("world/map") ? readFile("world/map") : "", mapBefore) << c.what;
    }
}

class CheckTest : public ::testing::Test {
  protected:
    void SetUp() override {
        makeWorkingDir(shippedDefinitions());
        writeFile("world/map", soundMap());
        writeFile("world/seed", "1234");
    }
    TempDir dir;
};

TEST_F(CheckTest, SoundDataIsSilent) {
    for (const std::vector<std::string>& writer : std::vector<std::vector<std::string>>{
             {WORLDGEN},
             {TESSALOAM, "generate", "--seed", "7"},
             {TESSALOAM, "generate", "--seed", "7", "--flora"},
             {TESSALOAM, "generate", "--seed", "-2147483648", "--flora"}}) {
        ASSERT_EQ(runAtClock(writer, FIXED_CLOCK, 1700000000).status, 0);
        const Result result = run({TESSALOAM, "check"});
        EXPECT_EQ(result.status, 0) << writer.back() << "\n" << result.out;
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(result.err, "");
    }

    // Neither file of the world is needed.
    std::remove("world/map");
    std::remove("world/seed");
    EXPECT_EQ(run({TESSALOAM, "check"}).out, "");
}

const std::string EXTRA = "tessaloam\nextra\n";

std::string lines(int count, const std::string& format) {
    std::string text;
    for (int i = 0; i < count; i++)
        text += "n" + std::to_string(i) + format;
    return text;
}

TEST_F(CheckTest, EachTrapIsReportedWhereItStands) {
    const std::string full = lines(995, " #010203\n");
    const std::string longName(4090, 'm');
    const std::vector<Case> cases = {
        // The mod list.
        {"empty line",
         {{"game/mods", "tessaloam\n\n"}},
         {"game/mods:2: warning: empty line names no mod"}},
        {"missing mod",
         {{"game/mods", "tessaloam\ndesert\n"}},
         {"game/mods:2: warning: mod \"desert\" is not loaded: mods/desert: No such file or "
          "directory"}},
        {"a directory for a mod",
         {{"game/mods", EXTRA}, {"mods/extra/x", ""}},
         {"game/mods:2: warning: mod \"extra\" is not loaded: mods/extra: Is a directory"}},
        {"CRLF mod list",
         {{"game/mods", EXTRA + "more\r\n"}, {"mods/extra", "a #010203\n"}},
         {"game/mods:3: warning: mod name \"more\\x0d\" ends in a carriage return: the file "
          "probably has CRLF line ends",
          "game/mods:3: warning: mod \"more\\x0d\" is not loaded: mods/more\\x0d: No such file or "
          "directory"}},
        {"a space after a mod name",
         {{"game/mods", "tessaloam\nextra \n"}, {"mods/extra ", "a #010203\n"}},
         {"game/mods:2: warning: mod name \"extra \" ends in a space"}},
        {"a tab after a mod name",
         {{"game/mods", "tessaloam\nextra\t\n"}, {"mods/extra\t", "a #010203\n"}},
         {"game/mods:2: warning: mod name \"extra\\x09\" ends in a tab"}},
        {"a zero byte in a mod name",
         {{"game/mods", std::string("tessaloam\next\0ra\n", 17)}, {"mods/extra", "a #010203\n"}},
         {"game/mods:2: warning: zero bytes in the line are skipped"}},
        {"a zero byte does not carry into the next line",
         {{"game/mods", std::string("ext\0ra\ntessaloam\n", 17)}, {"mods/extra", "a #010203\n"}},
         {"game/mods:1: warning: zero bytes in the line are skipped"}},
        {"mod names ending in a tab, one past those shown",
         {{"game/mods", "tessaloam\na\t\nb\t\nc\t\nd\t\n"},
          {"mods/a\t", "a #010203\n"},
          {"mods/b\t", "b #010203\n"},
          {"mods/c\t", "c #010203\n"},
          {"mods/d\t", "d #010203\n"}},
         {"game/mods:2: warning: mod name \"a\\x09\" ends in a tab",
          "game/mods:3: warning: mod name \"b\\x09\" ends in a tab",
          "game/mods:4: warning: mod name \"c\\x09\" ends in a tab",
          "game/mods: warning: and 1 more mod name ends in a space or a tab"}},
        {"last mod-list line without a newline",
         {{"game/mods", "tessaloam\nextra"}, {"mods/extra", "a #010203\n"}},
         {"game/mods:2: warning: last line has no newline, so mod \"extra\" is not loaded"}},
        {"a byte order mark before the mod list",
         {{"game/mods", "\xef\xbb\xbftessaloam\n"}},
         {"game/mods:1: warning: the file begins with a UTF-8 byte order mark, which is read as "
          "part of the first mod name: \"tessaloam\" is not loaded (mods/\\xef\\xbb\\xbftessaloam: "
          "No such file or directory)",
          "world/map:1:1: warning: id 3 for column 0, row 0 is not defined by any mod; it shows as "
          "black",
          "world/map:1:3: warning: id 3 for column 0, row 1 is not defined by any mod; it shows as "
          "black",
          "world/map:1:5: warning: id 3 for column 0, row 2 is not defined by any mod; it shows as "
          "black",
          "world/map: warning: and 2497 more entries name ids that no mod defines, 2500 in all, "
          "as no node is registered"}},
        {"a byte order mark said on line 1 alone",
         {{"game/mods", "\xef\xbb\xbftessaloam\ntessaloam\n"}},
         {"game/mods:1: warning: the file begins with a UTF-8 byte order mark, which is read as "
          "part of the first mod name: \"tessaloam\" is not loaded (mods/\\xef\\xbb\\xbftessaloam: "
          "No such file or directory)"}},
        {"a mod name leading out of mods/",
         {{"game/mods", "tessaloam\n../game/mods\n"}},
         {"game/mods:2: warning: mod name \"../game/mods\" has a \"..\" component, so a file "
          "outside mods/ is read as its definitions; its lines are not checked"}},
        {"the mod after one outside mods/ is checked",
         {{"game/mods", "tessaloam\n../game/mods\nextra\n"}, {"mods/extra", "a #01\n"}},
         {"game/mods:2: warning: mod name \"../game/mods\" has a \"..\" component, so a file "
          "outside mods/ is read as its definitions; its lines are not checked",
          "mods/extra:1: warning: colour token \"#01\" is not one character and six hexadecimal "
          "digits: green stays 0x00, as no line before sets it, blue stays 0x00, as no line "
          "before sets it"}},
        {"a mod named ..",
         {{"game/mods", "tessaloam\n..\n"}},
         {"game/mods:2: warning: mod \"..\" is not loaded: mods/..: Is a directory; the name has a "
          "\"..\" component, which leads outside mods/"}},
        {"a mod name leading out of mods/ to nothing",
         {{"game/mods", "tessaloam\nx/../../none\n"}},
         {"game/mods:2: warning: mod \"x/../../none\" is not loaded: mods/x/../../none: No such "
          "file or directory; the name has a \"..\" component, which leads outside mods/"}},
        {"a mod in a folder",
         {{"game/mods", "tessaloam\nsub/x\n"}, {"mods/sub/x", "a #010203\n"}},
         {"game/mods:2: warning: mod name \"sub/x\" holds a \"/\", so mods/sub/x, in a folder of "
          "mods/, is read as its definitions"}},
        {"a mod name as long as is quoted whole",
         {{"game/mods", "tessaloam\n" + std::string(40, 'q') + "\n"}},
         {"game/mods:2: warning: mod \"" + std::string(40, 'q') + "\" is not loaded: mods/" +
          std::string(40, 'q') + ": No such file or directory"}},
        {"a mod name as long as a path allows",
         {{"game/mods", "tessaloam\n" + longName + "\n"}},
         {"game/mods:2: warning: mod \"mmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmm...\" is not loaded: "
          "mods/" + longName + ": File name too long"}},
        {"a mod name longer than any path",
         {{"game/mods", "tessaloam\n" + longName + "m\n"}},
         {"game/mods:2: warning: mod name of 4091 bytes is longer than any path can be, so no mod "
          "is loaded"}},
        {"the same trap on many lines",
         {{"game/mods", "tessaloam\na\nb\nc\nd\ne\n"}},
         {"game/mods:2: warning: mod \"a\" is not loaded: mods/a: No such file or directory",
          "game/mods:3: warning: mod \"b\" is not loaded: mods/b: No such file or directory",
          "game/mods:4: warning: mod \"c\" is not loaded: mods/c: No such file or directory",
          "game/mods: warning: and 2 more mods are not loaded"}},
        {"an empty mod list",
         {{"game/mods", ""}, {"world/map", REMOVED}},
         {"game/mods: warning: no mod is listed, so no node is registered: worldgen refuses to "
          "run, and every cell of a world shows black"}},
        {"a mod list of empty lines",
         {{"game/mods", "\n"}, {"world/map", REMOVED}},
         {"game/mods:1: warning: empty line names no mod",
          "game/mods: warning: no mod is listed, so no node is registered: worldgen refuses to "
          "run, and every cell of a world shows black"}},
        {"the base mod not listed",
         {{"game/mods", "extra\n"}, {"mods/extra", "a #010203\n"}, {"world/map", REMOVED}},
         {"game/mods: warning: no mod defines tessaloam:air or tessaloam:unknown: worldgen "
          "refuses to run",
          "game/mods: warning: no mod defines tessaloam:grass or tessaloam:unknown: worldgen "
          "refuses to run",
          "game/mods: warning: no mod defines tessaloam:dirt or tessaloam:unknown: worldgen "
          "refuses to run",
          "game/mods: warning: no mod defines tessaloam:stone or tessaloam:unknown: worldgen "
          "refuses to run",
          "game/mods: warning: no mod defines tessaloam:water or tessaloam:unknown: worldgen "
          "refuses to run",
          "game/mods: warning: no mod defines tessaloam:wood or tessaloam:unknown: worldgen "
          "refuses to run",
          "game/mods: warning: no mod defines tessaloam:leaves or tessaloam:unknown: worldgen "
          "refuses to run",
          "game/mods: warning: no mod defines tessaloam:unknown: ids that no mod defines, and "
          "cells that the world file leaves out, show black"}},
        // A definition file, after a sound base mod.
        {"blank line",
         {{"game/mods", EXTRA}, {"mods/extra", "sand #e8d48a\n\n"}},
         {"mods/extra:2: warning: blank line registers another extra:sand (id 11) under the name "
          "of line 1; no name finds it"}},
        {"line without a space",
         {{"game/mods", EXTRA}, {"mods/extra", "sand #e8d48a\nlava#ff4500\n"}},
         {"mods/extra:2: warning: line without a space registers another extra:sand (id 11) under "
          "the name of line 1; no name finds it",
          "mods/extra:2: warning: colour token \"lava#ff4500\" is not one character and six "
          "hexadecimal digits: red is 0x0a, green is 0x0a"}},
        {"several spaces",
         {{"game/mods", EXTRA}, {"mods/extra", "red sand #e8d48a\n"}},
         {"mods/extra:1: warning: 2 spaces: \"red\" is dropped and the node is named "
          "\"extra:sand\""}},
        {"several spaces on two lines",
         {{"game/mods", EXTRA}, {"mods/extra", "red sand #e8d48a\nblue rock #102030\n"}},
         {"mods/extra:1: warning: 2 spaces: \"red\" is dropped and the node is named "
          "\"extra:sand\"",
          "mods/extra:2: warning: 2 spaces: \"blue\" is dropped and the node is named "
          "\"extra:rock\""}},
        {"a space before the newline",
         {{"game/mods", EXTRA}, {"mods/extra", "a #102030\nsand #e8d48a \n"}},
         {"mods/extra:2: warning: 2 spaces: \"sand\" is dropped and the node is named "
          "\"extra:#e8d48a\"",
          "mods/extra:2: warning: the line ends in a space, so its colour token is empty: red "
          "stays 0x10 from line 1, green stays 0x20 from line 1, blue stays 0x30 from line 1"}},
        {"empty short name",
         {{"game/mods", EXTRA}, {"mods/extra", " #e8d48a\n"}},
         {"mods/extra:1: warning: empty short name: the node is named \"extra:\""}},
        {"short colour token",
         {{"game/mods", EXTRA}, {"mods/extra", "a #e8d48a\nb #102030\nc #e8d4\n"}},
         {"mods/extra:3: warning: colour token \"#e8d4\" is not one character and six hexadecimal "
          "digits: blue stays 0x30 from line 2"}},
        {"odd colour fields",
         {{"game/mods", EXTRA}, {"mods/extra", "a #-f0x0e\nb #zz0000\n"}},
         {"mods/extra:1: warning: colour token \"#-f0x0e\" is not one character and six "
          "hexadecimal digits: red is -0x0f, green is 0x00",
          "mods/extra:2: warning: colour token \"#zz0000\" is not one character and six "
          "hexadecimal digits: red stays -0x0f from line 1"}},
        {"a field no line has set",
         {{"game/mods", EXTRA}, {"mods/extra", "a #ff\n"}},
         {"mods/extra:1: warning: colour token \"#ff\" is not one character and six hexadecimal "
          "digits: green stays 0x00, as no line before sets it, blue stays 0x00, as no line "
          "before sets it"}},
        {"CRLF definition file",
         {{"game/mods", EXTRA}, {"mods/extra", "a #010203\r\n"}},
         {"mods/extra:1: warning: colour token ends in a carriage return: the file probably has "
          "CRLF line ends"}},
        {"a long colour token",
         {{"game/mods", EXTRA}, {"mods/extra", "a #0102030\n"}},
         {"mods/extra:1: warning: colour token \"#0102030\" is longer than seven characters; the "
          "rest is ignored"}},
        {"a name defined twice",
         {{"game/mods", EXTRA}, {"mods/extra", "a #010203\nb #010203\na #040506\n"}},
         {"mods/extra:3: warning: extra:a is already defined on line 1; this one (id 12) is never "
          "found by name"}},
        {"a name that another mod defined first",
         {{"game/mods", "tessaloam\nx\nx:y\n"}, {"mods/x", "y:z #010203\n"},
          {"mods/x:y", "z #010203\n"}},
         {"mods/x:y:1: warning: x:y:z is already defined at mods/x:1; this one (id 11) is never "
          "found by name"}},
        {"a byte order mark before a definition file",
         {{"mods/tessaloam", "\xef\xbb\xbf" + shippedDefinitions()}},
         {"mods/tessaloam:1: warning: the file begins with a UTF-8 byte order mark, which is read "
          "as part of the line's first word: the node is named \"tessaloam:\\xef\\xbb\\xbfair\", "
          "not \"tessaloam:air\""}},
        {"a short name as long as it may be",
         {{"game/mods", EXTRA}, {"mods/extra", std::string(4096, 's') + " #010203\n"}},
         {}},
        {"a short name cut",
         {{"game/mods", EXTRA},
          {"mods/extra", std::string(4097, 's') + " #010203\n" + std::string(4098, 's') +
                             " #010203\n"}},
         {"mods/extra:1: warning: short name is longer than 4096 bytes and is cut there: the node "
          "is named \"extra:ssssssssssssssssssssssssssssssssss...\"",
          "mods/extra:2: warning: short name is longer than 4096 bytes and is cut there: the node "
          "is named \"extra:ssssssssssssssssssssssssssssssssss...\"",
          "mods/extra:2: warning: extra:ssssssssssssssssssssssssssssssssss... is already defined "
          "on line 1 (both short names are cut at 4096 bytes); this one (id 11) is never found "
          "by name"}},
        {"a mod listed twice",
         {{"game/mods", "tessaloam\ntessaloam\n"}},
         {"game/mods:2: warning: mod \"tessaloam\" is listed again (first on line 1): its nodes "
          "are registered twice, and the second ones are never found by name"}},
        {"last definition without a newline",
         {{"game/mods", EXTRA}, {"mods/extra", "a #010203\nb #040506"}},
         {"mods/extra:2: warning: last line has no newline, so it is not registered"}},
        {"a registry full to the last node", {{"game/mods", EXTRA}, {"mods/extra", lines(990, " #010203\n")}}, {}},
        {"a registry one node past full",
         {{"game/mods", EXTRA}, {"mods/extra", lines(991, " #010203\n")}},
         {"mods/extra:991: warning: the registry is full at 1000 nodes: this definition is not "
          "registered"}},
        {"a full registry",
         {{"game/mods", EXTRA}, {"mods/extra", full}},
         {"mods/extra:991: warning: the registry is full at 1000 nodes: this definition and 4 "
          "more are not registered"}},
        {"a registry that fills on a mod listed again",
         {{"game/mods", EXTRA + "extra\nextra\n"}, {"mods/extra", lines(400, " #010203\n")}},
         {"game/mods:3: warning: mod \"extra\" is listed again (first on line 2): its nodes are "
          "registered twice, and the second ones are never found by name",
          "game/mods:4: warning: mod \"extra\" is listed again (first on line 2): its nodes are "
          "registered twice, and the second ones are never found by name",
          "mods/extra:191: warning: the registry is full at 1000 nodes: this definition and 209 "
          "more are not registered"}},
        {"a full registry whose mod is listed again",
         {{"game/mods", EXTRA + "extra\n"}, {"mods/extra", full}},
         {"game/mods:3: warning: mod \"extra\" is listed again (first on line 2): its nodes are "
          "registered twice, and the second ones are never found by name",
          "mods/extra:991: warning: the registry is full at 1000 nodes: this definition and 999 "
          "more are not registered"}},
        {"the same trap on many lines of a definition file",
         {{"game/mods", EXTRA}, {"mods/extra", lines(5, " #01\n")}},
         {"mods/extra:1: warning: colour token \"#01\" is not one character and six hexadecimal "
          "digits: green stays 0x00, as no line before sets it, blue stays 0x00, as no line before "
          "sets it",
          "mods/extra:2: warning: colour token \"#01\" is not one character and six hexadecimal "
          "digits: green stays 0x00, as no line before sets it, blue stays 0x00, as no line before "
          "sets it",
          "mods/extra:3: warning: colour token \"#01\" is not one character and six hexadecimal "
          "digits: green stays 0x00, as no line before sets it, blue stays 0x00, as no line before "
          "sets it",
          "mods/extra: warning: and 2 more colour tokens are not one character and six "
          "hexadecimal digits"}},
        {"a summary said once though its mod is listed again",
         {{"game/mods", EXTRA + "tessaloam\nextra\n"}, {"mods/extra", lines(4, " #01\n")}},
         {"mods/extra:1: warning: colour token \"#01\" is not one character and six hexadecimal "
          "digits: green stays 0x00, as no line before sets it, blue stays 0x00, as no line before "
          "sets it",
          "mods/extra:2: warning: colour token \"#01\" is not one character and six hexadecimal "
          "digits: green stays 0x00, as no line before sets it, blue stays 0x00, as no line before "
          "sets it",
          "mods/extra:3: warning: colour token \"#01\" is not one character and six hexadecimal "
          "digits: green stays 0x00, as no line before sets it, blue stays 0x00, as no line before "
          "sets it",
          "mods/extra: warning: and 1 more colour token is not one character and six hexadecimal "
          "digits",
          "game/mods:3: warning: mod \"tessaloam\" is listed again (first on line 1): its nodes "
          "are registered twice, and the second ones are never found by name",
          "game/mods:4: warning: mod \"extra\" is listed again (first on line 2): its nodes are "
          "registered twice, and the second ones are never found by name"}},
        // Names the programs need.
        {"no water",
         {{"mods/tessaloam", "air #000000\ngrass #000000\ndirt #000000\nstone #000000\n"
                             "wood #000000\nleaves #000000\nunknown #ff00ff\n"}},
         {"mods/tessaloam: warning: no mod defines tessaloam:water: worldgen writes "
          "tessaloam:unknown for the pond instead"}},
        {"no unknown",
         {{"mods/tessaloam", "air #000000\ngrass #000000\ndirt #000000\nstone #000000\n"
                             "water #000000\nwood #000000\n"}},
         {"mods/tessaloam: warning: no mod defines tessaloam:leaves or tessaloam:unknown: "
          "worldgen refuses to run",
          "mods/tessaloam: warning: no mod defines tessaloam:unknown: ids that no mod defines, "
          "and cells that the world file leaves out, show black"}},
        // The world file.
        {"51 entries",
         {{"world/map", mapWithLine(4, entries(51) + "\n")}},
         {"world/map:4: warning: 51 entries, not 50: the last entry is off the grid"}},
        {"52 entries",
         {{"world/map", mapWithLine(4, entries(52) + "\n")}},
         {"world/map:4: warning: 52 entries, not 50: the last 2 are off the grid"}},
        {"49 entries",
         {{"world/map", mapWithLine(7, entries(49) + "\n")}},
         {"world/map:7: warning: 49 entries, not 50: row 49 of column 6 is left out and shows as "
          "tessaloam:unknown"}},
        {"1 entry",
         {{"world/map", mapWithLine(7, entries(1) + "\n")}},
         {"world/map:7: warning: 1 entry, not 50: rows 1 to 49 of column 6 are left out and show "
          "as tessaloam:unknown"}},
        {"not a plain id",
         {{"world/map", mapWithLine(2, "3 +4 " + entries(48) + "\n")}},
         {"world/map:2:3: warning: entry \"+4\" for column 1, row 1 is not a plain decimal id; it "
          "reads as id 4, tessaloam:water"}},
        {"two spaces",
         {{"world/map", mapWithLine(2, "3  " + entries(48) + "\n")}},
         {"world/map:2:3: warning: two spaces in a row leave an empty entry for column 1, row 1, "
          "which reads as id 0, tessaloam:air"}},
        {"a space at the start of a line",
         {{"world/map", mapWithLine(3, " " + entries(49) + "\n")}},
         {"world/map:3:1: warning: the line begins with a space, which leaves an empty entry for "
          "column 2, row 0 that reads as id 0, tessaloam:air"}},
        {"an id no mod defines",
         {{"world/map", mapWithLine(3, entries(20) + "57 " + entries(29) + "\n")}},
         {"world/map:3:41: warning: id 57 for column 2, row 20 is not defined by any mod; it shows "
          "as tessaloam:unknown",
          "world/map: warning: 1 entry names an id that no mod defines: a world file written with "
          "a different mod list is the usual cause"}},
        {"ids no mod defines, as many as are shown",
         {{"world/map", mapWithLine(3, entries(3, 10) + entries(47) + "\n")}},
         {"world/map:3:1: warning: id 10 for column 2, row 0 is not defined by any mod; it shows "
          "as tessaloam:unknown",
          "world/map:3:4: warning: id 10 for column 2, row 1 is not defined by any mod; it shows "
          "as tessaloam:unknown",
          "world/map:3:7: warning: id 10 for column 2, row 2 is not defined by any mod; it shows "
          "as tessaloam:unknown",
          "world/map: warning: 3 entries name ids that no mod defines: a world file written with "
          "a different mod list is the usual cause"}},
        {"one more id no mod defines than are shown",
         {{"world/map", mapWithLine(3, entries(4, 10) + entries(46) + "\n")}},
         {"world/map:3:1: warning: id 10 for column 2, row 0 is not defined by any mod; it shows "
          "as tessaloam:unknown",
          "world/map:3:4: warning: id 10 for column 2, row 1 is not defined by any mod; it shows "
          "as tessaloam:unknown",
          "world/map:3:7: warning: id 10 for column 2, row 2 is not defined by any mod; it shows "
          "as tessaloam:unknown",
          "world/map: warning: and 1 more entry names an id that no mod defines, 4 in all: a "
          "world file written with a different mod list is the usual cause"}},
        {"an entry as long as an id can be",
         {{"world/map", mapWithLine(1, "1234 " + entries(49) + "\n")}},
         {"world/map:1:1: warning: id 1234 for column 0, row 0 is not defined by any mod; it "
          "shows as tessaloam:unknown",
          "world/map: warning: 1 entry names an id that no mod defines: a world file written with "
          "a different mod list is the usual cause"}},
        {"a long entry",
         {{"world/map", mapWithLine(1, "12345 " + entries(49) + "\n")}},
         {"world/map:1:1: warning: entry \"12345\" for column 0, row 0 is longer than any id and "
          "shows as tessaloam:unknown",
          "world/map: warning: 1 entry names an id that no mod defines: a world file written with "
          "a different mod list is the usual cause"}},
        {"an entry longer than is quoted",
         {{"world/map", mapWithLine(1, std::string(32, '9') + " " + std::string(33, '8') + " " +
                                           entries(48) + "\n")}},
         {"world/map:1:1: warning: entry \"" + std::string(32, '9') +
              "\" for column 0, row 0 is longer than any id and shows as tessaloam:unknown",
          "world/map:1:34: warning: entry \"" + std::string(32, '8') +
              "...\" for column 0, row 1 is longer than any id and shows as tessaloam:unknown",
          "world/map: warning: 2 entries name ids that no mod defines: a world file written with "
          "a different mod list is the usual cause"}},
        {"text after the last space",
         {{"world/map", mapWithLine(5, entries(50) + "7\n")}},
         {"world/map:5: warning: \"7\" after the last space begins the first entry of line 6",
          "world/map:6:1: warning: id 73 for column 5, row 0 is not defined by any mod; it shows "
          "as tessaloam:unknown",
          "world/map: warning: 1 entry names an id that no mod defines: a world file written with "
          "a different mod list is the usual cause"}},
        {"a one-line world of no entry",
         {{"world/map", "garbage\n"}},
         {"world/map:1: warning: 0 entries, not 50: rows 0 to 49 of column 0 are left out and "
          "show as tessaloam:unknown",
          "world/map:1: warning: \"garbage\", a line without a space, is dropped, as no line "
          "follows",
          "world/map: warning: only 1 line, not 50: columns 1 to 49 are left out and show as "
          "tessaloam:unknown"}},
        {"51 lines",
         {{"world/map", soundMap() + entries(50) + "\n" + entries(50) + "\n"}},
         {"world/map:51: warning: more than 50 lines: this one and those after it are off the "
          "grid"}},
        {"49 lines",
         {{"world/map", soundMap().substr(0, 49 * 101)}},
         {"world/map: warning: only 49 lines, not 50: column 49 is left out and shows as "
          "tessaloam:unknown"}},
        {"48 lines",
         {{"world/map", soundMap().substr(0, 48 * 101)}},
         {"world/map: warning: only 48 lines, not 50: columns 48 to 49 are left out and show as "
          "tessaloam:unknown"}},
        {"CRLF world",
         {{"world/map", mapWithLine(50, entries(50) + "\r\n")}},
         {"world/map:50: warning: line ends in a carriage return: the file probably has CRLF line "
          "ends"}},
        {"a CRLF line, then text after the last space",
         {{"world/map", entries(50) + "\r\n" + entries(50) + "7\n" + soundMap().substr(2 * 101)}},
         {"world/map:1: warning: line ends in a carriage return: the file probably has CRLF line "
          "ends",
          "world/map:2: warning: \"7\" after the last space begins the first entry of line 3",
          "world/map:3:1: warning: id 73 for column 2, row 0 is not defined by any mod; it shows "
          "as tessaloam:unknown",
          "world/map: warning: 1 entry names an id that no mod defines: a world file written with "
          "a different mod list is the usual cause"}},
        {"a bad first entry in a CRLF world",
         {{"world/map", [] {
               std::string map;
               for (int x = 0; x < 50; x++)
                   map += (x == 1 ? "x " + entries(49) : x == 2 ? "007 " + entries(49)
                                                                : entries(50)) +
                          "\r\n";
               return map;
           }()}},
         {"world/map:1: warning: line ends in a carriage return: the file probably has CRLF line "
          "ends",
          "world/map:2:1: warning: entry \"x\" for column 1, row 0 is not a plain decimal id; it "
          "reads as id 0, tessaloam:air",
          "world/map:2: warning: line ends in a carriage return: the file probably has CRLF line "
          "ends",
          "world/map:3:1: warning: entry \"007\" for column 2, row 0 is not a plain decimal id; it "
          "reads as id 7, tessaloam:stil",
          "world/map:3: warning: line ends in a carriage return: the file probably has CRLF line "
          "ends",
          "world/map: warning: and 47 more lines end in a carriage return"}},
        {"last line without a newline",
         {{"world/map", soundMap().substr(0, 50 * 101 - 1)}},
         {"world/map:50: warning: last line has no newline"}},
        {"empty world",
         {{"world/map", ""}},
         {"world/map: warning: the file is empty: every cell shows as tessaloam:unknown"}},
        {"an empty world with a seed",
         {{"world/map", ""}, {"world/seed", "7"}},
         {"world/map: warning: the file is empty: every cell shows as tessaloam:unknown"}},
        // Files an interrupted run left.
        {"files an interrupted run left",
         {{"world/map.Ab3dE9", ""}, {"world/seed.000000", "1"}, {"world/map.png.zZ9aA0", ""},
          {"world/map.Ab3dE", ""}, {"world/map.Ab3dE9x", ""}, {"world/seed.abc-12", ""},
          {"world/map.png", ""}},
         {"world/map.Ab3dE9: warning: a run that was writing world/map was interrupted and left "
          "this file; it can be removed",
          "world/map.png.zZ9aA0: warning: a run that was writing world/map.png was interrupted "
          "and left this file; it can be removed",
          "world/seed.000000: warning: a run that was writing world/seed was interrupted and left "
          "this file; it can be removed"}},
        // The seed, without a world to compare with.
        {"a seed that is not a number",
         {{"world/seed", "12a"}},
         {"world/seed: warning: \"12a\" is not a decimal number of at most 32 bits, so tessaloam "
          "generate cannot rebuild the world from it"}},
        {"a seed beyond 32 bits",
         {{"world/seed", "2147483648"}},
         {"world/seed: warning: \"2147483648\" is not a decimal number of at most 32 bits, so "
          "tessaloam generate cannot rebuild the world from it"}},
        {"a seed below 32 bits",
         {{"world/seed", "-2147483649"}},
         {"world/seed: warning: \"-2147483649\" is not a decimal number of at most 32 bits, so "
          "tessaloam generate cannot rebuild the world from it"}},
        {"the highest seed", {{"world/seed", "2147483647"}, {"world/map", REMOVED}}, {}},
        {"the lowest seed", {{"world/seed", "-2147483648"}, {"world/map", REMOVED}}, {}},
    };
    expectCases(cases, shippedDefinitions());
}

// A world that is not the one its seed gives under the current mods, said once.
TEST_F(CheckTest, AWorldThatIsNotTheWorldOfItsSeed) {
    // Dirt and stone trade ids.
    std::string swapped = shippedDefinitions();
    swapped.replace(swapped.find("dirt"), 4, "ston");
    swapped.replace(swapped.find("stone"), 5, "dirt");
    swapped.replace(swapped.find("ston "), 5, "stone ");
    // Its first line defines air.
    const std::string noAir = shippedDefinitions().substr(shippedDefinitions().find('\n') + 1);
    struct {
        const char* what;
        std::vector<std::string> writer; // run before the files are written
        std::vector<std::pair<std::string, std::string>> files;
        std::vector<std::string> lines;
        std::string (*edit)(std::string map) = nullptr; // of the written world, when not null
    } cases[] = {
        {"a mod added in front",
         {TESSALOAM, "generate", "--seed", "7", "--flora"},
         {{"game/mods", "front\ntessaloam\n"}, {"mods/front", "sand #e8d48a\n"}},
         {"world/map:1:1: warning: 2500 cells differ from the world of seed 7 under the current "
          "mods; the first, column 0, row 0, holds id 0 (front:sand) where the seed gives id 1 "
          "(tessaloam:air): if the mods changed since the world was made, tessaloam generate, "
          "with --flora if the world has flowers, rebuilds it under the current ids; if not, the "
          "map and the seed come from different runs"}},
        {"two ids swapped",
         {TESSALOAM, "generate", "--seed", "7"},
         {{"mods/tessaloam", swapped}},
         {"world/map:1:65: warning: 897 cells differ from the world of seed 7 under the current "
          "mods; the first, column 0, row 32, holds id 2 (tessaloam:stone) where the seed gives "
          "id 3 (tessaloam:dirt): if the mods changed since the world was made, tessaloam "
          "generate rebuilds it under the current ids; if not, the map and the seed come from "
          "different runs"}},
        {"two ids swapped under a world with flora",
         {TESSALOAM, "generate", "--seed", "7", "--flora"},
         {{"mods/tessaloam", swapped}},
         {"world/map:1:65: warning: 897 cells differ from the world of seed 7 with flora under "
          "the current mods; the first, column 0, row 32, holds id 2 (tessaloam:stone) where the "
          "seed gives id 3 (tessaloam:dirt): if the mods changed since the world was made, "
          "tessaloam generate --flora rebuilds it under the current ids; if not, the map and the "
          "seed come from different runs"}},
        {"the seed of another run",
         {TESSALOAM, "generate", "--seed", "7"},
         {{"world/seed", "8"}},
         {"world/map:11:53: warning: 48 cells differ from the world of seed 8 under the current "
          "mods; the first, column 10, row 26, holds id 0 (tessaloam:air) where the seed gives id "
          "6 (tessaloam:leaves): if the mods changed since the world was made, tessaloam generate "
          "rebuilds it under the current ids; if not, the map and the seed come from different "
          "runs"}},
        {"one cell changed",
         {TESSALOAM, "generate", "--seed", "7"},
         {},
         {"world/map:4:21: warning: 1 cell differs from the world of seed 7 under the current "
          "mods; the first, column 3, row 10, holds id 4 (tessaloam:water) where the seed gives "
          "id 0 (tessaloam:air): if the mods changed since the world was made, tessaloam generate "
          "rebuilds it under the current ids; if not, the map and the seed come from different "
          "runs"},
         [](std::string map) { return map.replace(3 * 101 + 2 * 10, 1, "4"); }},
        // Said before the warnings about the entries, which it explains; 10 is the first id
        // past the registry.
        {"a first differing cell that no mod defines",
         {TESSALOAM, "generate", "--seed", "7"},
         {},
         {"world/map:1:1: warning: 1 cell differs from the world of seed 7 under the current "
          "mods; the first, column 0, row 0, holds id 10 (which no mod defines) where the seed "
          "gives id 0 (tessaloam:air): if the mods changed since the world was made, tessaloam "
          "generate rebuilds it under the current ids; if not, the map and the seed come from "
          "different runs",
          "world/map:1:1: warning: id 10 for column 0, row 0 is not defined by any mod; it shows "
          "as tessaloam:unknown",
          "world/map: warning: 1 entry names an id that no mod defines: a world file written with "
          "a different mod list is the usual cause"},
         [](std::string map) { return map.replace(0, 1, "10"); }},
        {"a first differing cell too long to be an id",
         {TESSALOAM, "generate", "--seed", "7"},
         {},
         {"world/map:1:1: warning: 1 cell differs from the world of seed 7 under the current "
          "mods; the first, column 0, row 0, holds an entry too long to be an id where the seed "
          "gives id 0 (tessaloam:air): if the mods changed since the world was made, tessaloam "
          "generate rebuilds it under the current ids; if not, the map and the seed come from "
          "different runs",
          "world/map:1:1: warning: entry \"12345\" for column 0, row 0 is longer than any id and "
          "shows as tessaloam:unknown",
          "world/map: warning: 1 entry names an id that no mod defines: a world file written with "
          "a different mod list is the usual cause"},
         [](std::string map) { return map.replace(0, 1, "12345"); }},
        // "-1" is an id like any other, not a mark for an entry that names none.
        {"a first differing cell holding -1",
         {TESSALOAM, "generate", "--seed", "7"},
         {},
         {"world/map:1:1: warning: 1 cell differs from the world of seed 7 under the current "
          "mods; the first, column 0, row 0, holds id -1 (which no mod defines) where the seed "
          "gives id 0 (tessaloam:air): if the mods changed since the world was made, tessaloam "
          "generate rebuilds it under the current ids; if not, the map and the seed come from "
          "different runs",
          "world/map:1:1: warning: entry \"-1\" for column 0, row 0 is not a plain decimal id; it "
          "reads as id -1, which no mod defines, so it shows as tessaloam:unknown",
          "world/map: warning: 1 entry names an id that no mod defines: a world file written with "
          "a different mod list is the usual cause"},
         [](std::string map) { return map.replace(0, 1, "-1"); }},
        // generate would put the stand-in where the world has the sky: the missing name is the
        // whole story.
        {"a name the world needs no longer defined",
         {TESSALOAM, "generate", "--seed", "7"},
         {{"mods/tessaloam", noAir}},
         {"mods/tessaloam: warning: no mod defines tessaloam:air: worldgen writes "
          "tessaloam:unknown for the sky instead"}},
        {"a byte order mark before the name the world needs",
         {TESSALOAM, "generate", "--seed", "7"},
         {{"mods/tessaloam", "\xef\xbb\xbf" + shippedDefinitions()}},
         {"mods/tessaloam:1: warning: the file begins with a UTF-8 byte order mark, which is read "
          "as part of the line's first word: the node is named \"tessaloam:\\xef\\xbb\\xbfair\", "
          "not \"tessaloam:air\""}},
        {"a first differing cell left out",
         {TESSALOAM, "generate", "--seed", "7"},
         {},
         {"world/map: warning: 50 cells differ from the world of seed 7 under the current mods; "
          "the first, column 49, row 0, is left out where the seed gives id 0 (tessaloam:air): if "
          "the mods changed since the world was made, tessaloam generate rebuilds it under the "
          "current ids; if not, the map and the seed come from different runs",
          "world/map: warning: only 49 lines, not 50: column 49 is left out and shows as "
          "tessaloam:unknown"},
         [](std::string map) { return map.substr(0, map.rfind('\n', map.size() - 2) + 1); }},
        {"a sound world and no world file",
         {TESSALOAM, "generate", "--seed", "7"},
         {{"world/map", REMOVED}},
         {}},
    };
    for (const auto& c : cases) {
        TempDir caseDir;
        makeWorkingDir(shippedDefinitions());
        ASSERT_EQ(run(c.writer).status, 0) << c.what;
        if (c.edit != nullptr)
            writeFile("world/map", c.edit(readFile("world/map")));
        writeFiles(c.files);
        const Result result = run({TESSALOAM, "check"});
        EXPECT_EQ(result.status, c.lines.empty() ? 0 : 1) << c.what << "\n" << result.out;
        EXPECT_EQ(lines(result.out), c.lines) << c.what << ":\n" << result.out;
    }
}

// What check writes to a file, called in this process on a fresh registry.
std::string checkOutput(bool colour) {
    resetRegistry();
    std::FILE* out = std::tmpfile();
    EXPECT_EQ(check(out, colour), 1);
    std::rewind(out);
    std::string text;
    int c;
    while ((c = std::getc(out)) != EOF)
        text += static_cast<char>(c);
    (void)std::fclose(out);
    return text;
}

TEST_F(CheckTest, ColourMarksTheLocationAndTheWordWarning) {
    writeFile("world/map", mapWithLine(3, entries(20) + "57 " + entries(29) + "\n"));
    std::remove("world/seed");
    EXPECT_EQ(checkOutput(true),
              "\033[1mworld/map:3:41:\033[0m \033[1;35mwarning:\033[0m id 57 for column 2, row 20 "
              "is not defined by any mod; it shows as tessaloam:unknown\n"
              "\033[1mworld/map:\033[0m \033[1;35mwarning:\033[0m 1 entry names an id that no "
              "mod defines: a world file written with a different mod list is the usual cause\n");
    // Without colour, byte for byte what the program prints.
    EXPECT_EQ(checkOutput(false), run({TESSALOAM, "check"}).out);
}

TEST_F(CheckTest, AModListThatCannotBeReadIsAnError) {
    std::remove("game/mods");
    const Result result = run({TESSALOAM, "check"});
    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(
        result.err,
        "tessaloam: cannot open game/mods: No such file or directory\n"
        "tessaloam: to make a working directory with the default mods, run: tessaloam new DIR\n");
}

} // namespace
