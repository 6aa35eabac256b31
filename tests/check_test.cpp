// tessaloam check run as a process on small broken working directories.
#include "commands.h"
#include "support.h"

#include <gtest/gtest.h>
#include <ostream>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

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

// Definition lines n0, n1, ... each followed by the text given.
std::string definitions(int count, const std::string& rest) {
    std::string text;
    for (int i = 0; i < count; i++)
        text += "n" + std::to_string(i) + rest;
    return text;
}

// A file that a case removes from the sound data.
const std::string REMOVED = "\x01removed";

const std::string EXTRA = "tessaloam\nextra\n";

// The lines that check says, built from the sentences that many cases share.

std::string warning(const std::string& where, const std::string& message) {
    return where + ": warning: " + message;
}

std::string notLoaded(const std::string& where, const std::string& mod, const std::string& reason) {
    return warning(where, "mod \"" + mod + "\" is not loaded: mods/" + mod + ": " + reason);
}

std::string listedAgain(const std::string& where, const std::string& mod, int first) {
    return warning(where, "mod \"" + mod + "\" is listed again (first on line " +
                              std::to_string(first) +
                              "): its nodes are registered twice, and the second ones are never "
                              "found by name");
}

std::string noNodes(const std::string& why) {
    return warning("game/mods", why + ", so no node is registered: worldgen refuses to run, and "
                                      "every cell of a world shows black");
}

std::string refusesToRun(const std::string& where, const std::string& name) {
    return warning(where,
                   "no mod defines " + name + " or tessaloam:unknown: worldgen refuses to run");
}

std::string noUnknown(const std::string& where) {
    return warning(where, "no mod defines tessaloam:unknown: ids that no mod defines, and cells "
                          "that the world file leaves out, show black");
}

// What check says when no mod defines any name of the base mod: the first three of the seven
// the world needs, and the rest counted.
std::vector<std::string> noBaseNames(std::vector<std::string> before = {}) {
    for (const char* name : {"air", "grass", "dirt"})
        before.push_back(refusesToRun("game/mods", std::string("tessaloam:") + name));
    before.push_back(warning("game/mods", "and 4 more names the world needs are not defined"));
    before.push_back(noUnknown("game/mods"));
    return before;
}

std::string writesUnknown(const std::string& where, const std::string& name,
                          const std::string& makes) {
    return warning(where, "no mod defines " + name + ": worldgen writes tessaloam:unknown for " +
                              makes + " instead");
}

std::string badColour(const std::string& where, const std::string& token,
                      const std::string& effects) {
    return warning(where, "colour token \"" + token +
                              "\" is not one character and six hexadecimal digits: " + effects);
}

// What a colour token of one field leaves of a file's first line.
const std::string GREEN_AND_BLUE_UNSET =
    "green stays 0x00, as no line before sets it, blue stays 0x00, as no line before sets it";

std::string registryFull(const std::string& where, long more) {
    return warning(where, "the registry is full at 1000 nodes: " +
                              (more == 0 ? std::string("this definition is not registered")
                                         : "this definition and " + std::to_string(more) +
                                               " more are not registered"));
}

const std::string BOM_IN_BASE_MOD = warning(
    "mods/tessaloam:1",
    "the file begins with a UTF-8 byte order mark, which is read as part of the line's first "
    "word: the node is named \"tessaloam:\\xef\\xbb\\xbfair\", not \"tessaloam:air\"");

std::string undefinedId(const std::string& where, int id, int x, int y,
                        const std::string& shows = "tessaloam:unknown") {
    return warning(where, "id " + std::to_string(id) + " for column " + std::to_string(x) +
                              ", row " + std::to_string(y) +
                              " is not defined by any mod; it shows as " + shows);
}

const std::string DIFFERENT_MODS =
    ": a world file written with a different mod list is the usual cause";

std::string undefinedIds(long count) {
    return warning("world/map", std::to_string(count) +
                                    (count == 1 ? " entry names an id" : " entries name ids") +
                                    " that no mod defines" + DIFFERENT_MODS);
}

std::string undefinedIdsMore(long more, long all, const std::string& cause = DIFFERENT_MODS) {
    return warning("world/map", "and " + std::to_string(more) + " more " +
                                    (more == 1 ? "entry names an id" : "entries name ids") +
                                    " that no mod defines, " + std::to_string(all) + " in all" +
                                    cause);
}

std::string tooLong(const std::string& where, const std::string& entry, int x, int y) {
    return warning(where, "entry \"" + entry + "\" for column " + std::to_string(x) + ", row " +
                              std::to_string(y) +
                              " is longer than any id and shows as tessaloam:unknown");
}

std::string notPlain(const std::string& where, const std::string& entry, int x, int y,
                     const std::string& reads) {
    return warning(where, "entry \"" + entry + "\" for column " + std::to_string(x) + ", row " +
                              std::to_string(y) + " is not a plain decimal id; it reads as " +
                              reads);
}

std::string crlfWorld(int line) {
    return warning("world/map:" + std::to_string(line),
                   "line ends in a carriage return: the file probably has CRLF line ends");
}

std::string seedNotANumber(const std::string& text) {
    return warning("world/seed", "\"" + text +
                                     "\" is not a decimal number of at most 32 bits, so "
                                     "tessaloam generate cannot rebuild the world from it");
}

// The line that says the world is not the one its seed gives: how many cells differ, the first
// of them and what the seed gives there, and the command that rebuilds it.
std::string staleWorld(const std::string& where, const std::string& differ, const std::string& seed,
                       const std::string& first, const std::string& given,
                       const std::string& command = "tessaloam generate") {
    return warning(where, differ + " from the world of seed " + seed +
                              " under the current mods; the first, " + first +
                              " where the seed gives " + given +
                              ": if the mods changed since the world was made, " + command +
                              " rebuilds it under the current ids; if not, the map and the seed "
                              "come from different runs");
}

// The line that says the world is the seed's under other ids: which world, the renaming, and
// what generate keeps of it.
std::string renamedWorld(const std::string& world, const std::string& renaming,
                         const std::string& kept = "") {
    return warning("world/map", "this is the world of seed " + world +
                                    ", with its ids renamed: " + renaming +
                                    "; the mods changed since it was made, and tessaloam generate "
                                    "rebuilds it under the current ids" +
                                    kept);
}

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

// A name for ctest's list: the description with anything but letters and digits as "_".
std::string testName(const char* what) {
    std::string name;
    for (const char* c = what; *c != '\0'; c++)
        name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
    return name;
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

// A trap in the sound data: the files written over it, and the whole output, line by line.
struct Trap {
    const char* what;
    std::vector<std::pair<std::string, std::string>> files;
    std::vector<std::string> lines;
};

void PrintTo(const Trap& trap, std::ostream* out) {
    *out << trap.what;
}

class CheckTrap : public ::testing::TestWithParam<Trap> {
  protected:
    TempDir dir;
};

// Each trap is reported where it stands, and check changes no file.
TEST_P(CheckTrap, IsReportedWhereItStands) {
    const Trap& c = GetParam();
    makeWorkingDir(shippedDefinitions());
    writeFile("world/map", soundMap());
    writeFiles(c.files);
    const std::string mapBefore = fileExists("world/map") ? readFile("world/map") : "";

    const Result result = run({TESSALOAM, "check"});
    EXPECT_EQ(result.status, c.lines.empty() ? 0 : 1) << c.what << "\n" << result.out;
    EXPECT_EQ(result.err, "") << c.what;
    EXPECT_EQ(lines(result.out), c.lines) << c.what << ":\n" << result.out;
    EXPECT_EQ(fileExists("world/map") ? readFile("world/map") : "", mapBefore) << c.what;
}

std::string trapName(const ::testing::TestParamInfo<Trap>& info) {
    return testName(info.param.what);
}

std::vector<Trap> modListTraps() {
    const std::string longName(4090, 'm');
    return {
        {"empty line",
         {{"game/mods", "tessaloam\n\n"}},
         {warning("game/mods:2", "empty line names no mod")}},
        {"missing mod",
         {{"game/mods", "tessaloam\ndesert\n"}},
         {notLoaded("game/mods:2", "desert", "No such file or directory")}},
        {"a directory for a mod",
         {{"game/mods", EXTRA}, {"mods/extra/x", ""}},
         {notLoaded("game/mods:2", "extra", "Is a directory")}},
        {"CRLF mod list",
         {{"game/mods", EXTRA + "more\r\n"}, {"mods/extra", "a #010203\n"}},
         {warning("game/mods:3", "mod name \"more\\x0d\" ends in a carriage return: the file "
                                 "probably has CRLF line ends"),
          notLoaded("game/mods:3", "more\\x0d", "No such file or directory")}},
        {"a space after a mod name",
         {{"game/mods", "tessaloam\nextra \n"}, {"mods/extra ", "a #010203\n"}},
         {warning("game/mods:2", "mod name \"extra \" ends in a space")}},
        {"a tab after a mod name",
         {{"game/mods", "tessaloam\nextra\t\n"}, {"mods/extra\t", "a #010203\n"}},
         {warning("game/mods:2", "mod name \"extra\\x09\" ends in a tab")}},
        {"a zero byte in a mod name",
         {{"game/mods", std::string("tessaloam\next\0ra\n", 17)}, {"mods/extra", "a #010203\n"}},
         {warning("game/mods:2", "zero bytes in the line are skipped")}},
        {"a zero byte does not carry into the next line",
         {{"game/mods", std::string("ext\0ra\ntessaloam\n", 17)}, {"mods/extra", "a #010203\n"}},
         {warning("game/mods:1", "zero bytes in the line are skipped")}},
        {"mod names ending in a tab, one past those shown",
         {{"game/mods", "tessaloam\na\t\nb\t\nc\t\nd\t\n"},
          {"mods/a\t", "a #010203\n"},
          {"mods/b\t", "b #010203\n"},
          {"mods/c\t", "c #010203\n"},
          {"mods/d\t", "d #010203\n"}},
         {warning("game/mods:2", "mod name \"a\\x09\" ends in a tab"),
          warning("game/mods:3", "mod name \"b\\x09\" ends in a tab"),
          warning("game/mods:4", "mod name \"c\\x09\" ends in a tab"),
          warning("game/mods", "and 1 more mod name ends in a space or a tab")}},
        {"last mod-list line without a newline",
         {{"game/mods", "tessaloam\nextra"}, {"mods/extra", "a #010203\n"}},
         {warning("game/mods:2", "last line has no newline, so mod \"extra\" is not loaded")}},
        {"a byte order mark before the mod list",
         {{"game/mods", "\xef\xbb\xbftessaloam\n"}},
         {warning("game/mods:1",
                  "the file begins with a UTF-8 byte order mark, which is read as part of the "
                  "first mod name: \"tessaloam\" is not loaded (mods/\\xef\\xbb\\xbftessaloam: No "
                  "such file or directory)"),
          undefinedId("world/map:1:1", 3, 0, 0, "black"),
          undefinedId("world/map:1:3", 3, 0, 1, "black"),
          undefinedId("world/map:1:5", 3, 0, 2, "black"),
          undefinedIdsMore(2497, 2500, ", as no node is registered")}},
        {"a byte order mark said on line 1 alone",
         {{"game/mods", "\xef\xbb\xbftessaloam\ntessaloam\n"}},
         {warning("game/mods:1",
                  "the file begins with a UTF-8 byte order mark, which is read as part of the "
                  "first mod name: \"tessaloam\" is not loaded (mods/\\xef\\xbb\\xbftessaloam: No "
                  "such file or directory)")}},
        // The mod named with the mark loads, but under names that the programs do not look up.
        {"a byte order mark before a mod that loads",
         {{"game/mods", "\xef\xbb\xbftessaloam\n"},
          {"mods/\xef\xbb\xbftessaloam", shippedDefinitions()}},
         noBaseNames({warning("game/mods:1", "the file begins with a UTF-8 byte order mark, which "
                                             "is read as part of the first mod name: "
                                             "mods/\\xef\\xbb\\xbftessaloam is loaded")})},
        {"a mod name leading out of mods/",
         {{"game/mods", "tessaloam\n../game/mods\n"}},
         {warning("game/mods:2", "mod name \"../game/mods\" has a \"..\" component, so a file "
                                 "outside mods/ is read as its definitions; its lines are not "
                                 "checked")}},
        {"the mod after one outside mods/ is checked",
         {{"game/mods", "tessaloam\n../game/mods\nextra\n"}, {"mods/extra", "a #01\n"}},
         {warning("game/mods:2", "mod name \"../game/mods\" has a \"..\" component, so a file "
                                 "outside mods/ is read as its definitions; its lines are not "
                                 "checked"),
          badColour("mods/extra:1", "#01", GREEN_AND_BLUE_UNSET)}},
        {"a mod named ..",
         {{"game/mods", "tessaloam\n..\n"}},
         {notLoaded("game/mods:2", "..",
                    "Is a directory; the name has a \"..\" component, which leads outside "
                    "mods/")}},
        {"a mod name leading out of mods/ to nothing",
         {{"game/mods", "tessaloam\nx/../../none\n"}},
         {notLoaded("game/mods:2", "x/../../none",
                    "No such file or directory; the name has a \"..\" component, which leads "
                    "outside mods/")}},
        {"a mod in a folder",
         {{"game/mods", "tessaloam\nsub/x\n"}, {"mods/sub/x", "a #010203\n"}},
         {warning("game/mods:2", "mod name \"sub/x\" holds a \"/\", so mods/sub/x, in a folder "
                                 "of mods/, is read as its definitions")}},
        {"the lines of a mod in a folder are checked",
         {{"game/mods", "tessaloam\nsub/x\n"}, {"mods/sub/x", "a #01\n"}},
         {warning("game/mods:2", "mod name \"sub/x\" holds a \"/\", so mods/sub/x, in a folder "
                                 "of mods/, is read as its definitions"),
          badColour("mods/sub/x:1", "#01", GREEN_AND_BLUE_UNSET)}},
        {"a mod name as long as is quoted whole",
         {{"game/mods", "tessaloam\n" + std::string(40, 'q') + "\n"}},
         {notLoaded("game/mods:2", std::string(40, 'q'), "No such file or directory")}},
        {"a mod name as long as a path allows",
         {{"game/mods", "tessaloam\n" + longName + "\n"}},
         {warning("game/mods:2", "mod \"" + std::string(40, 'm') + "...\" is not loaded: mods/" +
                                     longName + ": File name too long")}},
        {"a mod name longer than any path",
         {{"game/mods", "tessaloam\n" + longName + "m\n"}},
         {warning("game/mods:2", "mod name of 4091 bytes is longer than any path can be, so no "
                                 "mod is loaded")}},
        {"the same trap on many lines",
         {{"game/mods", "tessaloam\na\nb\nc\nd\ne\n"}},
         {notLoaded("game/mods:2", "a", "No such file or directory"),
          notLoaded("game/mods:3", "b", "No such file or directory"),
          notLoaded("game/mods:4", "c", "No such file or directory"),
          warning("game/mods", "and 2 more mods are not loaded")}},
        {"an empty mod list",
         {{"game/mods", ""}, {"world/map", REMOVED}},
         {noNodes("no mod is listed")}},
        {"a mod list of empty lines",
         {{"game/mods", "\n"}, {"world/map", REMOVED}},
         {warning("game/mods:1", "empty line names no mod"), noNodes("no mod is listed")}},
    };
}
INSTANTIATE_TEST_SUITE_P(ModList, CheckTrap, ::testing::ValuesIn(modListTraps()), trapName);

std::vector<Trap> definitionTraps() {
    const std::string full = definitions(995, " #010203\n");
    const std::string cutName = "extra:" + std::string(34, 's') + "...";
    return {
        {"blank line",
         {{"game/mods", EXTRA}, {"mods/extra", "sand #e8d48a\n\n"}},
         {warning("mods/extra:2", "blank line registers another extra:sand (id 11) under the "
                                  "name of line 1; no name finds it")}},
        {"line without a space",
         {{"game/mods", EXTRA}, {"mods/extra", "sand #e8d48a\nlava#ff4500\n"}},
         {warning("mods/extra:2", "line without a space registers another extra:sand (id 11) "
                                  "under the name of line 1; no name finds it"),
          badColour("mods/extra:2", "lava#ff4500", "red is 0x0a, green is 0x0a")}},
        {"several spaces",
         {{"game/mods", EXTRA}, {"mods/extra", "red sand #e8d48a\n"}},
         {warning("mods/extra:1",
                  "2 spaces: \"red\" is dropped and the node is named \"extra:sand\"")}},
        {"several spaces on two lines",
         {{"game/mods", EXTRA}, {"mods/extra", "red sand #e8d48a\nblue rock #102030\n"}},
         {warning("mods/extra:1",
                  "2 spaces: \"red\" is dropped and the node is named \"extra:sand\""),
          warning("mods/extra:2",
                  "2 spaces: \"blue\" is dropped and the node is named \"extra:rock\"")}},
        {"a space before the newline",
         {{"game/mods", EXTRA}, {"mods/extra", "a #102030\nsand #e8d48a \n"}},
         {warning("mods/extra:2",
                  "2 spaces: \"sand\" is dropped and the node is named \"extra:#e8d48a\""),
          warning("mods/extra:2", "the line ends in a space, so its colour token is empty: red "
                                  "stays 0x10 from line 1, green stays 0x20 from line 1, blue "
                                  "stays 0x30 from line 1")}},
        {"empty short name",
         {{"game/mods", EXTRA}, {"mods/extra", " #e8d48a\n"}},
         {warning("mods/extra:1", "empty short name: the node is named \"extra:\"")}},
        {"short colour token",
         {{"game/mods", EXTRA}, {"mods/extra", "a #e8d48a\nb #102030\nc #e8d4\n"}},
         {badColour("mods/extra:3", "#e8d4", "blue stays 0x30 from line 2")}},
        // Each component carries from the line that last set it, not from the line before.
        {"components carried from different lines",
         {{"game/mods", EXTRA}, {"mods/extra", "a #102030\nb #4050\nc #60\n"}},
         {badColour("mods/extra:2", "#4050", "blue stays 0x30 from line 1"),
          badColour("mods/extra:3", "#60",
                    "green stays 0x50 from line 2, blue stays 0x30 from line 1")}},
        {"odd colour fields",
         {{"game/mods", EXTRA}, {"mods/extra", "a #-f0x0e\nb #zz0000\n"}},
         {badColour("mods/extra:1", "#-f0x0e", "red is -0x0f, green is 0x00"),
          badColour("mods/extra:2", "#zz0000", "red stays -0x0f from line 1")}},
        {"a field no line has set",
         {{"game/mods", EXTRA}, {"mods/extra", "a #ff\n"}},
         {badColour("mods/extra:1", "#ff", GREEN_AND_BLUE_UNSET)}},
        {"CRLF definition file",
         {{"game/mods", EXTRA}, {"mods/extra", "a #010203\r\n"}},
         {warning("mods/extra:1", "colour token ends in a carriage return: the file probably has "
                                  "CRLF line ends")}},
        // Past line 1, where a sound line costs least, the line ends are looked at all the same.
        {"CRLF definition file of two lines",
         {{"game/mods", EXTRA}, {"mods/extra", "a #010203\r\nb #040506\r\n"}},
         {warning("mods/extra:1", "colour token ends in a carriage return: the file probably has "
                                  "CRLF line ends"),
          warning("mods/extra:2", "colour token ends in a carriage return: the file probably has "
                                  "CRLF line ends")}},
        {"a long colour token",
         {{"game/mods", EXTRA}, {"mods/extra", "a #0102030\n"}},
         {warning("mods/extra:1", "colour token \"#0102030\" is longer than seven characters; "
                                  "the rest is ignored")}},
        {"a long colour token on a later line",
         {{"game/mods", EXTRA}, {"mods/extra", "a #010203\nb #0405060\n"}},
         {warning("mods/extra:2", "colour token \"#0405060\" is longer than seven characters; "
                                  "the rest is ignored")}},
        {"upper-case colour digits",
         {{"game/mods", EXTRA}, {"mods/extra", "a #FFAAFF\nb #AbCdEf\n"}},
         {}},
        {"a name defined twice",
         {{"game/mods", EXTRA}, {"mods/extra", "a #010203\nb #010203\na #040506\n"}},
         {warning("mods/extra:3",
                  "extra:a is already defined on line 1; this one (id 12) is never found by "
                  "name")}},
        {"a name that another mod defined first",
         {{"game/mods", "tessaloam\nx\nx:y\n"},
          {"mods/x", "y:z #010203\n"},
          {"mods/x:y", "z #010203\n"}},
         {warning("mods/x:y:1", "x:y:z is already defined at mods/x:1; this one (id 11) is never "
                                "found by name")}},
        {"a byte order mark before a definition file",
         {{"mods/tessaloam", "\xef\xbb\xbf" + shippedDefinitions()}},
         {BOM_IN_BASE_MOD}},
        {"a short name as long as it may be",
         {{"game/mods", EXTRA}, {"mods/extra", std::string(4096, 's') + " #010203\n"}},
         {}},
        {"a short name cut",
         {{"game/mods", EXTRA},
          {"mods/extra",
           std::string(4097, 's') + " #010203\n" + std::string(4098, 's') + " #010203\n"}},
         {warning("mods/extra:1", "short name is longer than 4096 bytes and is cut there: the "
                                  "node is named \"" +
                                      cutName + "\""),
          warning("mods/extra:2", "short name is longer than 4096 bytes and is cut there: the "
                                  "node is named \"" +
                                      cutName + "\""),
          warning("mods/extra:2", cutName +
                                      " is already defined on line 1 (both short names are cut "
                                      "at 4096 bytes); this one (id 11) is never found by name")}},
        {"a mod listed twice",
         {{"game/mods", "tessaloam\ntessaloam\n"}},
         {listedAgain("game/mods:2", "tessaloam", 1)}},
        {"last definition without a newline",
         {{"game/mods", EXTRA}, {"mods/extra", "a #010203\nb #040506"}},
         {warning("mods/extra:2", "last line has no newline, so it is not registered")}},
        {"a registry full to the last node",
         {{"game/mods", EXTRA}, {"mods/extra", definitions(990, " #010203\n")}},
         {}},
        {"a registry one node past full",
         {{"game/mods", EXTRA}, {"mods/extra", definitions(991, " #010203\n")}},
         {registryFull("mods/extra:991", 0)}},
        {"a full registry",
         {{"game/mods", EXTRA}, {"mods/extra", full}},
         {registryFull("mods/extra:991", 4)}},
        {"a registry that fills on a mod listed again",
         {{"game/mods", EXTRA + "extra\nextra\n"}, {"mods/extra", definitions(400, " #010203\n")}},
         {listedAgain("game/mods:3", "extra", 2), listedAgain("game/mods:4", "extra", 2),
          registryFull("mods/extra:191", 209)}},
        {"a full registry whose mod is listed again",
         {{"game/mods", EXTRA + "extra\n"}, {"mods/extra", full}},
         {listedAgain("game/mods:3", "extra", 2), registryFull("mods/extra:991", 999)}},
        {"the same trap on many lines of a definition file",
         {{"game/mods", EXTRA}, {"mods/extra", definitions(5, " #01\n")}},
         {badColour("mods/extra:1", "#01", GREEN_AND_BLUE_UNSET),
          badColour("mods/extra:2", "#01", GREEN_AND_BLUE_UNSET),
          badColour("mods/extra:3", "#01", GREEN_AND_BLUE_UNSET),
          warning("mods/extra", "and 2 more colour tokens are not one character and six "
                                "hexadecimal digits")}},
        {"a summary said once though its mod is listed again",
         {{"game/mods", EXTRA + "tessaloam\nextra\n"}, {"mods/extra", definitions(4, " #01\n")}},
         {badColour("mods/extra:1", "#01", GREEN_AND_BLUE_UNSET),
          badColour("mods/extra:2", "#01", GREEN_AND_BLUE_UNSET),
          badColour("mods/extra:3", "#01", GREEN_AND_BLUE_UNSET),
          warning("mods/extra", "and 1 more colour token is not one character and six "
                                "hexadecimal digits"),
          listedAgain("game/mods:3", "tessaloam", 1), listedAgain("game/mods:4", "extra", 2)}},
    };
}
INSTANTIATE_TEST_SUITE_P(Definitions, CheckTrap, ::testing::ValuesIn(definitionTraps()), trapName);

// Names the programs need.
std::vector<Trap> nameTraps() {
    return {
        {"the base mod not listed",
         {{"game/mods", "extra\n"}, {"mods/extra", "a #010203\n"}, {"world/map", REMOVED}},
         noBaseNames()},
        {"no water",
         {{"mods/tessaloam", "air #000000\ngrass #000000\ndirt #000000\nstone #000000\n"
                             "wood #000000\nleaves #000000\nunknown #ff00ff\n"}},
         {writesUnknown("mods/tessaloam", "tessaloam:water", "the pond")}},
        {"no unknown",
         {{"mods/tessaloam", "air #000000\ngrass #000000\ndirt #000000\nstone #000000\n"
                             "water #000000\nwood #000000\n"}},
         {refusesToRun("mods/tessaloam", "tessaloam:leaves"), noUnknown("mods/tessaloam")}},
        {"four names the world needs missing, one past those shown",
         {{"mods/tessaloam", "air #000000\ngrass #000000\ndirt #000000\n"}, {"world/map", REMOVED}},
         {refusesToRun("mods/tessaloam", "tessaloam:stone"),
          refusesToRun("mods/tessaloam", "tessaloam:water"),
          refusesToRun("mods/tessaloam", "tessaloam:wood"),
          warning("mods/tessaloam", "and 1 more name the world needs is not defined"),
          noUnknown("mods/tessaloam")}},
        {"nothing but tessaloam:unknown",
         {{"mods/tessaloam", "unknown #ff00ff\n"}, {"world/map", REMOVED}},
         {writesUnknown("mods/tessaloam", "tessaloam:air", "the sky"),
          writesUnknown("mods/tessaloam", "tessaloam:grass", "the grass"),
          writesUnknown("mods/tessaloam", "tessaloam:dirt", "the dirt"),
          warning("mods/tessaloam", "and 4 more names the world needs are not defined")}},
    };
}
INSTANTIATE_TEST_SUITE_P(Names, CheckTrap, ::testing::ValuesIn(nameTraps()), trapName);

std::vector<Trap> worldTraps() {
    std::string crlfWithBadEntries;
    for (int x = 0; x < 50; x++)
        crlfWithBadEntries += (x == 1   ? "x " + entries(49)
                               : x == 2 ? "007 " + entries(49)
                                        : entries(50)) +
                              "\r\n";
    return {
        {"51 entries",
         {{"world/map", mapWithLine(4, entries(51) + "\n")}},
         {warning("world/map:4", "51 entries, not 50: the last entry is off the grid")}},
        {"52 entries",
         {{"world/map", mapWithLine(4, entries(52) + "\n")}},
         {warning("world/map:4", "52 entries, not 50: the last 2 are off the grid")}},
        {"49 entries",
         {{"world/map", mapWithLine(7, entries(49) + "\n")}},
         {warning("world/map:7", "49 entries, not 50: row 49 of column 6 is left out and shows "
                                 "as tessaloam:unknown")}},
        {"1 entry",
         {{"world/map", mapWithLine(7, entries(1) + "\n")}},
         {warning("world/map:7", "1 entry, not 50: rows 1 to 49 of column 6 are left out and "
                                 "show as tessaloam:unknown")}},
        {"not a plain id",
         {{"world/map", mapWithLine(2, "3 +4 " + entries(48) + "\n")}},
         {notPlain("world/map:2:3", "+4", 1, 1, "id 4, tessaloam:water")}},
        {"two spaces",
         {{"world/map", mapWithLine(2, "3  " + entries(48) + "\n")}},
         {warning("world/map:2:3", "two spaces in a row leave an empty entry for column 1, row "
                                   "1, which reads as id 0, tessaloam:air")}},
        {"a space at the start of a line",
         {{"world/map", mapWithLine(3, " " + entries(49) + "\n")}},
         {warning("world/map:3:1", "the line begins with a space, which leaves an empty entry for "
                                   "column 2, row 0 that reads as id 0, tessaloam:air")}},
        {"an id no mod defines",
         {{"world/map", mapWithLine(3, entries(20) + "57 " + entries(29) + "\n")}},
         {undefinedId("world/map:3:41", 57, 2, 20), undefinedIds(1)}},
        {"ids no mod defines, as many as are shown",
         {{"world/map", mapWithLine(3, entries(3, 10) + entries(47) + "\n")}},
         {undefinedId("world/map:3:1", 10, 2, 0), undefinedId("world/map:3:4", 10, 2, 1),
          undefinedId("world/map:3:7", 10, 2, 2), undefinedIds(3)}},
        {"one more id no mod defines than are shown",
         {{"world/map", mapWithLine(3, entries(4, 10) + entries(46) + "\n")}},
         {undefinedId("world/map:3:1", 10, 2, 0), undefinedId("world/map:3:4", 10, 2, 1),
          undefinedId("world/map:3:7", 10, 2, 2), undefinedIdsMore(1, 4)}},
        {"an entry as long as an id can be",
         {{"world/map", mapWithLine(1, "1234 " + entries(49) + "\n")}},
         {undefinedId("world/map:1:1", 1234, 0, 0), undefinedIds(1)}},
        {"a long entry",
         {{"world/map", mapWithLine(1, "12345 " + entries(49) + "\n")}},
         {tooLong("world/map:1:1", "12345", 0, 0), undefinedIds(1)}},
        {"an entry longer than is quoted",
         {{"world/map", mapWithLine(1, std::string(32, '9') + " " + std::string(33, '8') + " " +
                                           entries(48) + "\n")}},
         {tooLong("world/map:1:1", std::string(32, '9'), 0, 0),
          tooLong("world/map:1:34", std::string(32, '8') + "...", 0, 1), undefinedIds(2)}},
        {"text after the last space",
         {{"world/map", mapWithLine(5, entries(50) + "7\n")}},
         {warning("world/map:5", "\"7\" after the last space begins the first entry of line 6"),
          undefinedId("world/map:6:1", 73, 5, 0), undefinedIds(1)}},
        {"a one-line world of no entry",
         {{"world/map", "garbage\n"}},
         {warning("world/map:1", "0 entries, not 50: rows 0 to 49 of column 0 are left out and "
                                 "show as tessaloam:unknown"),
          warning("world/map:1",
                  "\"garbage\", a line without a space, is dropped, as no line follows"),
          warning("world/map", "only 1 line, not 50: columns 1 to 49 are left out and show as "
                               "tessaloam:unknown")}},
        {"51 lines",
         {{"world/map", soundMap() + entries(50) + "\n" + entries(50) + "\n"}},
         {warning("world/map:51",
                  "more than 50 lines: this one and those after it are off the grid")}},
        {"49 lines",
         {{"world/map", soundMap().substr(0, 49 * 101)}},
         {warning("world/map", "only 49 lines, not 50: column 49 is left out and shows as "
                               "tessaloam:unknown")}},
        {"48 lines",
         {{"world/map", soundMap().substr(0, 48 * 101)}},
         {warning("world/map", "only 48 lines, not 50: columns 48 to 49 are left out and show "
                               "as tessaloam:unknown")}},
        {"CRLF world", {{"world/map", mapWithLine(50, entries(50) + "\r\n")}}, {crlfWorld(50)}},
        {"a CRLF line, then text after the last space",
         {{"world/map", entries(50) + "\r\n" + entries(50) + "7\n" + soundMap().substr(2 * 101)}},
         {crlfWorld(1),
          warning("world/map:2", "\"7\" after the last space begins the first entry of line 3"),
          undefinedId("world/map:3:1", 73, 2, 0), undefinedIds(1)}},
        {"a bad first entry in a CRLF world",
         {{"world/map", crlfWithBadEntries}},
         {crlfWorld(1), notPlain("world/map:2:1", "x", 1, 0, "id 0, tessaloam:air"), crlfWorld(2),
          notPlain("world/map:3:1", "007", 2, 0, "id 7, tessaloam:stil"), crlfWorld(3),
          warning("world/map", "and 47 more lines end in a carriage return")}},
        {"last line without a newline",
         {{"world/map", soundMap().substr(0, 50 * 101 - 1)}},
         {warning("world/map:50", "last line has no newline")}},
        {"empty world",
         {{"world/map", ""}},
         {warning("world/map", "the file is empty: every cell shows as tessaloam:unknown")}},
        {"an empty world with a seed",
         {{"world/map", ""}, {"world/seed", "7"}},
         {warning("world/map", "the file is empty: every cell shows as tessaloam:unknown")}},
    };
}
INSTANTIATE_TEST_SUITE_P(World, CheckTrap, ::testing::ValuesIn(worldTraps()), trapName);

std::string leftBehind(const std::string& file, const std::string& writing) {
    return warning(file, "a run that was writing " + writing +
                             " was interrupted and left this file; it can be removed");
}

// Files an interrupted run left: hidden, with six letters or digits and ".tmp" after the name
// they were staged for. Names a user gives backups are none of them.
std::vector<Trap> leftoverTraps() {
    return {
        {"files an interrupted run left",
         {{"world/.map.Ab3dE9.tmp", ""},
          {"world/.seed.000000.tmp", "1"},
          {"world/.map.png.zZ9aA0.tmp", ""},
          {"world/..commit.q1W2e3.tmp", ""},
          {"world/.map.Ab3dE.tmp", ""},
          {"world/.map.Ab3dE9x.tmp", ""},
          {"world/.seed.abc-12.tmp", ""},
          {"world/.map.Ab3dE9.tmpx", ""},
          {"world/..Ab3dE9.tmp", ""},
          {"world/map.Ab3dE9", ""},
          {"world/map.backup", ""},
          {"world/seed.2024ok", "1"},
          {"world/map.png", ""}},
         {leftBehind("world/..commit.q1W2e3.tmp", "world/.commit"),
          leftBehind("world/.map.Ab3dE9.tmp", "world/map"),
          leftBehind("world/.map.png.zZ9aA0.tmp", "world/map.png"),
          leftBehind("world/.seed.000000.tmp", "world/seed")}},
        {"a record of a commit that is not one",
         {{"world/.commit", "tessaloam commit 1\n"}},
         {warning("world/.commit", "is not a record of a commit that worldgen or tessaloam "
                                   "generate can finish: both refuse to run until it is "
                                   "removed")}},
    };
}
INSTANTIATE_TEST_SUITE_P(Leftovers, CheckTrap, ::testing::ValuesIn(leftoverTraps()), trapName);

// The seed, without a world to compare with.
std::vector<Trap> seedTraps() {
    return {
        {"a seed that is not a number", {{"world/seed", "12a"}}, {seedNotANumber("12a")}},
        {"a seed beyond 32 bits", {{"world/seed", "2147483648"}}, {seedNotANumber("2147483648")}},
        {"a seed below 32 bits", {{"world/seed", "-2147483649"}}, {seedNotANumber("-2147483649")}},
        {"a seed as long as is quoted whole",
         {{"world/seed", "123456789012345678901234"}},
         {seedNotANumber("123456789012345678901234")}},
        {"a seed longer than is quoted",
         {{"world/seed", "1234567890123456789012345"}},
         {seedNotANumber("123456789012345678901234...")}},
        {"the highest seed", {{"world/seed", "2147483647"}, {"world/map", REMOVED}}, {}},
        {"the lowest seed", {{"world/seed", "-2147483648"}, {"world/map", REMOVED}}, {}},
    };
}
INSTANTIATE_TEST_SUITE_P(Seed, CheckTrap, ::testing::ValuesIn(seedTraps()), trapName);

// A world written by writer, under the files before when given, then changed: by the files
// written over it and by edit.
struct StaleWorld {
    const char* what;
    std::vector<std::string> writer;
    std::vector<std::pair<std::string, std::string>> files;
    std::vector<std::string> lines;
    std::string (*edit)(std::string map) = nullptr; // of the written world, when not null
    std::vector<std::pair<std::string, std::string>> before = {};
};

// The last cell, stone, made air or water, which no renaming of the seed's world gives.
std::string lastCellAir(std::string map) {
    return map.replace(map.size() - 3, 1, "0");
}
std::string lastCellWater(std::string map) {
    return map.replace(map.size() - 3, 1, "4");
}

void PrintTo(const StaleWorld& world, std::ostream* out) {
    *out << world.what;
}

class CheckStaleWorld : public ::testing::TestWithParam<StaleWorld> {
  protected:
    TempDir dir;
};

// A world that is not the one its seed gives under the current mods, said once.
TEST_P(CheckStaleWorld, IsSaidOnce) {
    const StaleWorld& c = GetParam();
    makeWorkingDir(shippedDefinitions());
    writeFiles(c.before);
    ASSERT_EQ(run(c.writer).status, 0) << c.what;
    if (c.edit != nullptr)
        writeFile("world/map", c.edit(readFile("world/map")));
    writeFiles(c.files);
    const Result result = run({TESSALOAM, "check"});
    EXPECT_EQ(result.status, c.lines.empty() ? 0 : 1) << c.what << "\n" << result.out;
    EXPECT_EQ(lines(result.out), c.lines) << c.what << ":\n" << result.out;
}

std::vector<StaleWorld> staleWorlds() {
    // Dirt and stone trade ids.
    std::string swapped = shippedDefinitions();
    swapped.replace(swapped.find("dirt"), 4, "ston");
    swapped.replace(swapped.find("stone"), 5, "dirt");
    swapped.replace(swapped.find("ston "), 5, "stone ");
    // Its first line defines air.
    const std::string noAir = shippedDefinitions().substr(shippedDefinitions().find('\n') + 1);
    const std::vector<std::string> seven = {TESSALOAM, "generate", "--seed", "7"};
    const std::vector<std::string> sevenWithFlora = {TESSALOAM, "generate", "--seed", "7",
                                                     "--flora"};
    const std::string air = "id 0 (tessaloam:air)";
    const std::vector<std::pair<std::string, std::string>> front = {
        {"game/mods", "front\ntessaloam\n"}, {"mods/front", "sand #e8d48a\n"}};
    return {
        {"a mod added in front of a world with flowers",
         sevenWithFlora,
         front,
         {renamedWorld("7 with flowers",
                       "id 0 is now 1 (tessaloam:air), id 1 is now 2 (tessaloam:grass), id 2 is "
                       "now 3 (tessaloam:dirt) and 6 more",
                       ", flowers included")}},
        {"a mod added in front of a world without flowers",
         seven,
         front,
         {renamedWorld("7 without flowers",
                       "id 0 is now 1 (tessaloam:air), id 1 is now 2 (tessaloam:grass), id 2 is "
                       "now 3 (tessaloam:dirt) and 4 more")}},
        // Its stems and flowers have ids that no mod defines now, which the renaming explains.
        {"two mods taken from in front of a world with flowers",
         {TESSALOAM, "generate", "--seed", "7", "--flora"},
         {{"game/mods", "tessaloam\n"}},
         {renamedWorld("7 with flowers",
                       "id 2 is now 0 (tessaloam:air), id 3 is now 1 (tessaloam:grass), id 4 is "
                       "now 2 (tessaloam:dirt) and 6 more",
                       ", flowers included"),
          undefinedId("world/map:1:59", 10, 0, 29), undefinedId("world/map:4:59", 10, 3, 29),
          undefinedId("world/map:16:59", 10, 15, 29), undefinedIdsMore(2, 5)},
         nullptr,
         {{"game/mods", "two\ntessaloam\n"}, {"mods/two", "a #010203\nb #040506\n"}}},
        {"two ids swapped",
         seven,
         {{"mods/tessaloam", swapped}},
         {renamedWorld("7 without flowers",
                       "id 2 is now 3 (tessaloam:dirt), id 3 is now 2 (tessaloam:stone)")}},
        {"two ids swapped under a world with flowers",
         sevenWithFlora,
         {{"mods/tessaloam", swapped}},
         {renamedWorld("7 with flowers",
                       "id 2 is now 3 (tessaloam:dirt), id 3 is now 2 (tessaloam:stone)",
                       ", flowers included")}},
        // One cell that no renaming explains leaves the count of cells that differ.
        {"a mod added in front, and one cell changed besides",
         sevenWithFlora,
         front,
         {staleWorld("world/map:1:1", "2500 cells differ", "7",
                     "column 0, row 0, holds id 0 (front:sand)", "id 1 (tessaloam:air)",
                     "tessaloam generate, with --flora if the world has flowers,")},
         lastCellAir},
        {"two ids swapped, and one cell changed besides",
         seven,
         {{"mods/tessaloam", swapped}},
         {staleWorld("world/map:1:65", "897 cells differ", "7",
                     "column 0, row 32, holds id 2 (tessaloam:stone)", "id 3 (tessaloam:dirt)")},
         lastCellWater},
        {"two ids swapped under a world with flowers, and one cell changed besides",
         sevenWithFlora,
         {{"mods/tessaloam", swapped}},
         {staleWorld("world/map:1:65", "897 cells differ", "7 with flora",
                     "column 0, row 32, holds id 2 (tessaloam:stone)", "id 3 (tessaloam:dirt)",
                     "tessaloam generate --flora")},
         lastCellWater},
        {"the seed of another run",
         seven,
         {{"world/seed", "8"}},
         {staleWorld("world/map:11:53", "48 cells differ", "8",
                     "column 10, row 26, holds id 0 (tessaloam:air)", "id 6 (tessaloam:leaves)")}},
        {"one cell changed",
         seven,
         {},
         {staleWorld("world/map:4:21", "1 cell differs", "7",
                     "column 3, row 10, holds id 4 (tessaloam:water)", air)},
         [](std::string map) { return map.replace(3 * 101 + 2 * 10, 1, "4"); }},
        // Said before the warnings about the entries, which it explains; 10 is the first id
        // past the registry.
        {"a first differing cell that no mod defines",
         seven,
         {},
         {staleWorld("world/map:1:1", "1 cell differs", "7",
                     "column 0, row 0, holds id 10 (which no mod defines)", air),
          undefinedId("world/map:1:1", 10, 0, 0), undefinedIds(1)},
         [](std::string map) { return map.replace(0, 1, "10"); }},
        {"a first differing cell too long to be an id",
         seven,
         {},
         {staleWorld("world/map:1:1", "1 cell differs", "7",
                     "column 0, row 0, holds an entry too long to be an id", air),
          tooLong("world/map:1:1", "12345", 0, 0), undefinedIds(1)},
         [](std::string map) { return map.replace(0, 1, "12345"); }},
        // "-1" is an id like any other, not a mark for an entry that names none.
        {"a first differing cell holding -1",
         seven,
         {},
         {staleWorld("world/map:1:1", "1 cell differs", "7",
                     "column 0, row 0, holds id -1 (which no mod defines)", air),
          notPlain("world/map:1:1", "-1", 0, 0,
                   "id -1, which no mod defines, so it shows as tessaloam:unknown"),
          undefinedIds(1)},
         [](std::string map) { return map.replace(0, 1, "-1"); }},
        // generate would put the stand-in where the world has the sky: the missing name is the
        // whole story.
        {"a name the world needs no longer defined",
         seven,
         {{"mods/tessaloam", noAir}},
         {writesUnknown("mods/tessaloam", "tessaloam:air", "the sky")}},
        {"a byte order mark before the name the world needs",
         seven,
         {{"mods/tessaloam", "\xef\xbb\xbf" + shippedDefinitions()}},
         {BOM_IN_BASE_MOD}},
        {"a first differing cell left out",
         seven,
         {},
         {staleWorld("world/map", "50 cells differ", "7", "column 49, row 0, is left out", air),
          warning("world/map", "only 49 lines, not 50: column 49 is left out and shows as "
                               "tessaloam:unknown")},
         [](std::string map) { return map.substr(0, map.rfind('\n', map.size() - 2) + 1); }},
        {"a sound world and no world file", seven, {{"world/map", REMOVED}}, {}},
    };
}
INSTANTIATE_TEST_SUITE_P(Seed, CheckStaleWorld, ::testing::ValuesIn(staleWorlds()),
                         [](const ::testing::TestParamInfo<StaleWorld>& info) {
                             return testName(info.param.what);
                         });

// A commit that a stopped run left, made as the run leaves it: each new file under its
// temporary name, or already in place with the earlier one under the temporary name, or gone.
enum class Stood { waiting, inPlace, gone };

void stopCommit(const std::string& oldMap, const std::string& newMap, Stood seed, Stood map) {
    writeFile("world/seed", "7");
    writeFile("world/map", oldMap);
    const struct {
        const char* temporary;
        const char* destination;
        std::string earlier, made;
        Stood stood;
    } files[] = {{"world/.seed.AAAAAA.tmp", "world/seed", "7", "8", seed},
                 {"world/.map.BBBBBB.tmp", "world/map", oldMap, newMap, map}};
    std::vector<Staged> staged;
    for (const auto& file : files) {
        writeFile(file.temporary, file.made);
        staged.push_back({file.temporary, file.destination, false});
    }
    writeCommitRecord(staged);
    for (const auto& file : files) {
        if (file.stood == Stood::gone) {
            std::remove(file.temporary);
        } else if (file.stood == Stood::inPlace) {
            // As the exchange leaves them.
            ASSERT_EQ(std::rename(file.temporary, "swap"), 0);
            writeFile(file.temporary, file.earlier);
            ASSERT_EQ(std::rename("swap", file.destination), 0);
        }
    }
}

TEST_F(CheckTest, ACommitThatAStoppedRunLeftIsSaidExactly) {
    ASSERT_EQ(run({TESSALOAM, "generate", "--seed", "8"}).status, 0);
    const std::string newMap = readFile("world/map");
    ASSERT_EQ(run({TESSALOAM, "generate", "--seed", "7"}).status, 0);
    const std::string oldMap = readFile("world/map");
    const std::string stopped =
        "world/.commit: warning: a run of worldgen or tessaloam generate was stopped while it "
        "replaced world/seed and world/map: ";
    const std::string finishes = "; tessaloam generate finishes it and then makes the same world "
                                 "again (add --flora if the stopped run planted flowers)";
    const std::string refuses = "; worldgen and tessaloam generate refuse to run until this record "
                                "is removed, which keeps the files as they are";
    const struct {
        const char* what;
        Stood seed, map;
        std::string line;
    } cases[] = {
        {"nothing moved yet", Stood::waiting, Stood::waiting,
         stopped +
             "world/seed and world/map are the earlier ones, and the new ones wait in "
             "world/.seed.AAAAAA.tmp and world/.map.BBBBBB.tmp" +
             finishes},
        // The seed names the world that waits: no stale world.
        {"the seed moved", Stood::inPlace, Stood::waiting,
         stopped +
             "world/seed is the new one, and the new world/map waits in "
             "world/.map.BBBBBB.tmp" +
             finishes},
        {"both moved", Stood::inPlace, Stood::inPlace,
         stopped + "world/seed and world/map are the new ones; nothing waits, and the next run of "
                   "worldgen or tessaloam generate removes this record and the earlier files"},
        {"the new map gone", Stood::inPlace, Stood::gone,
         stopped +
             "world/seed is the new one, and the new world/map, world/.map.BBBBBB.tmp, is "
             "gone" +
             refuses},
        {"both gone", Stood::gone, Stood::gone,
         stopped +
             "the new world/seed and world/map, world/.seed.AAAAAA.tmp and "
             "world/.map.BBBBBB.tmp, are gone" +
             refuses},
    };
    for (const auto& c : cases) {
        stopCommit(oldMap, newMap, c.seed, c.map);
        const auto before = snapshot();
        const Result result = run({TESSALOAM, "check"});
        EXPECT_EQ(result.status, 1) << c.what;
        EXPECT_EQ(result.out, c.line + "\n") << c.what;
        EXPECT_EQ(snapshot(), before) << c.what;
        for (const char* name :
             {"world/.seed.AAAAAA.tmp", "world/.map.BBBBBB.tmp", "world/.commit"})
            std::remove(name);
    }
}

// A record that no run can finish is said, and worldgen and generate stop before they change
// anything, as guessing could mix two worlds.
TEST_F(CheckTest, ARecordThatCannotBeFinishedStopsTheWriters) {
    ASSERT_EQ(run({TESSALOAM, "generate", "--seed", "8"}).status, 0);
    const std::string newMap = readFile("world/map");
    ASSERT_EQ(run({TESSALOAM, "generate", "--seed", "7"}).status, 0);
    const std::string oldMap = readFile("world/map");
    const struct {
        const char* what;
        void (*make)(const std::string& oldMap, const std::string& newMap);
        std::string reason;
    } cases[] = {
        {"a new file gone",
         [](const std::string& oldMap, const std::string& newMap) {
             stopCommit(oldMap, newMap, Stood::inPlace, Stood::gone);
         },
         "cannot finish world/.commit: world/.map.BBBBBB.tmp, the new world/map, is gone; remove "
         "world/.commit to keep the files as they are"},
        {"not a record",
         [](const std::string&, const std::string&) {
             writeFile("world/.commit", std::string("tessaloam commit 1\0world/x\0world/map\0"
                                                    "12\0",
                                                    40));
         },
         "cannot finish world/.commit: it is not a record of a commit; look at it, and remove it "
         "to go on"},
        {"a temporary file beside another destination",
         [](const std::string&, const std::string&) {
             writeFile("mods/.map.AAAAAA.tmp", "not a map");
             writeCommitRecord({{"mods/.map.AAAAAA.tmp", "world/map", false}});
         },
         "cannot finish world/.commit: it is not a record of a commit; look at it, and remove it "
         "to go on"},
        {"a directory",
         [](const std::string&, const std::string&) { mkdir("world/.commit", 0755); },
         "cannot read world/.commit: Is a directory"},
    };
    for (const auto& c : cases) {
        for (const std::vector<std::string>& writer : std::vector<std::vector<std::string>>{
                 {WORLDGEN}, {TESSALOAM, "generate"}, {TESSALOAM, "generate", "--seed", "9"}}) {
            const std::string what = std::string(c.what) + ", " + writer.back();
            c.make(oldMap, newMap);
            writeFile("world/.map.png.CCCCCC.tmp", "a stray");
            const auto before = snapshot();
            const Result result = run(writer);
            const std::string program = writer[0] == WORLDGEN ? "worldgen" : "tessaloam";
            EXPECT_EQ(result.status, 1) << what;
            EXPECT_EQ(result.err, program + ": " + c.reason + "\n") << what;
            EXPECT_EQ(snapshot(), before) << what;
            for (const char* name :
                 {"world/.seed.AAAAAA.tmp", "world/.map.BBBBBB.tmp", "world/.commit",
                  "world/.map.png.CCCCCC.tmp", "mods/.map.AAAAAA.tmp"})
                std::remove(name);
            rmdir("world/.commit");
        }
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
