// tessaloam check run as a process on small broken working directories.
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

struct Warning {
    std::string where;   // the FILE:LINE: (or FILE:LINE:COLUMN:, or FILE:) the line starts with
    std::string message; // a part of the message
};

struct Case {
    const char* what;
    std::vector<std::pair<std::string, std::string>> files; // written over the sound data
    std::vector<Warning> warnings;                          // in the order they are printed
};

std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> result;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line))
        result.push_back(line);
    return result;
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
    ASSERT_EQ(run({WORLDGEN}).status, 0);
    const Result result = run({TESSALOAM, "check"});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, "");

    // Neither file of the world is needed.
    std::remove("world/map");
    std::remove("world/seed");
    EXPECT_EQ(run({TESSALOAM, "check"}).out, "");
}

TEST_F(CheckTest, EachTrapIsReportedWhereItStands) {
    std::string full = "";
    for (int i = 0; i < 995; i++)
        full += "n" + std::to_string(i) + " #010203\n";
    const std::string base = shippedDefinitions();
    const std::string extra = "tessaloam\nextra\n";
    const Case cases[] = {
        // The mod list.
        {"empty line", {{"game/mods", "tessaloam\n\n"}}, {{"game/mods:2:", "empty line"}}},
        {"missing mod",
         {{"game/mods", "tessaloam\ndesert\n"}},
         {{"game/mods:2:", "\"desert\" is not loaded: mods/desert: No such file or directory"}}},
        {"a directory for a mod",
         {{"game/mods", "tessaloam\nextra\n"}, {"mods/extra/x", ""}},
         {{"game/mods:2:", "mods/extra: Is a directory"}}},
        {"CRLF mod list",
         {{"game/mods", extra + "more\r\n"}, {"mods/extra", "a #010203\n"}},
         {{"game/mods:3:", "\"more\\x0d\" ends in a carriage return: the file probably has CRLF"},
          {"game/mods:3:", "not loaded"}}},
        {"a space after a mod name",
         {{"game/mods", "tessaloam\nextra \n"}, {"mods/extra ", "a #010203\n"}},
         {{"game/mods:2:", "\"extra \" ends in a space"}}},
        {"a zero byte in a mod name",
         {{"game/mods", std::string("tessaloam\next\0ra\n", 17)}, {"mods/extra", "a #010203\n"}},
         {{"game/mods:2:", "zero bytes"}}},
        {"last mod-list line without a newline",
         {{"game/mods", "tessaloam\nextra"}, {"mods/extra", "a #010203\n"}},
         {{"game/mods:2:", "no newline, so mod \"extra\" is not loaded"}}},
        // A definition file, after a sound base mod.
        {"blank line",
         {{"game/mods", extra}, {"mods/extra", "sand #e8d48a\n\n"}},
         {{"mods/extra:2:", "blank line registers another extra:sand (id 11) under the name of "
                            "line 1; no name finds it"}}},
        {"line without a space",
         {{"game/mods", extra}, {"mods/extra", "sand #e8d48a\nlava#ff4500\n"}},
         {{"mods/extra:2:", "line without a space registers another extra:sand (id 11)"},
          {"mods/extra:2:", "colour token \"lava#ff4500\""}}},
        {"several spaces",
         {{"game/mods", extra}, {"mods/extra", "red sand #e8d48a\n"}},
         {{"mods/extra:1:", "2 spaces: \"red\" is dropped and the node is named \"extra:sand\""}}},
        {"a space before the newline",
         {{"game/mods", extra}, {"mods/extra", "a #102030\nsand #e8d48a \n"}},
         {{"mods/extra:2:", "2 spaces: \"sand\" is dropped"},
          {"mods/extra:2:", "colour token is empty: red stays 0x10 from line 1, green stays "
                            "0x20 from line 1, blue stays 0x30 from line 1"}}},
        {"empty short name",
         {{"game/mods", extra}, {"mods/extra", " #e8d48a\n"}},
         {{"mods/extra:1:", "empty short name: the node is named \"extra:\""}}},
        {"short colour token",
         {{"game/mods", extra}, {"mods/extra", "a #e8d48a\nb #102030\nc #e8d4\n"}},
         {{"mods/extra:3:", "colour token \"#e8d4\" is not one character and six hexadecimal "
                            "digits: blue stays 0x30 from line 2"}}},
        {"odd colour fields",
         {{"game/mods", extra}, {"mods/extra", "a #-f0x00\nb #zz0000\n"}},
         {{"mods/extra:1:", "red is -15, green is 0"},
          {"mods/extra:2:", "red stays -15 from line 1"}}},
        {"a field no line has set",
         {{"game/mods", extra}, {"mods/extra", "a #ff\n"}},
         {{"mods/extra:1:", "green stays 0, as no line before sets it, blue stays 0"}}},
        {"CRLF definition file",
         {{"game/mods", extra}, {"mods/extra", "a #010203\r\n"}},
         {{"mods/extra:1:", "carriage return: the file probably has CRLF line ends"}}},
        {"a name defined twice",
         {{"game/mods", extra}, {"mods/extra", "a #010203\nb #010203\na #040506\n"}},
         {{"mods/extra:3:", "extra:a is already defined on line 1; this one (id 12) is never "
                            "found by name"}}},
        {"a mod listed twice",
         {{"game/mods", "tessaloam\ntessaloam\n"}},
         {{"game/mods:2:", "mod \"tessaloam\" is listed again (first on line 1): its nodes are "
                           "registered twice"}}},
        {"last definition without a newline",
         {{"game/mods", extra}, {"mods/extra", "a #010203\nb #040506"}},
         {{"mods/extra:2:", "no newline, so it is not registered"}}},
        {"a full registry",
         {{"game/mods", extra}, {"mods/extra", full}},
         {{"mods/extra:991:", "registry is full at 1000 nodes: this definition and 4 more are "
                              "not registered"}}},
        // Names the programs need.
        {"no water",
         {{"mods/tessaloam", "air #000000\ngrass #000000\ndirt #000000\nstone #000000\n"
                             "wood #000000\nleaves #000000\nunknown #ff00ff\n"}},
         {{"mods/tessaloam:",
           "no mod defines tessaloam:water: worldgen writes tessaloam:unknown for the pond"}}},
        {"no unknown",
         {{"mods/tessaloam", "air #000000\ngrass #000000\ndirt #000000\nstone #000000\n"
                             "water #000000\nwood #000000\n"}},
         {{"mods/tessaloam:", "tessaloam:leaves or tessaloam:unknown: worldgen refuses"},
          {"mods/tessaloam:", "no mod defines tessaloam:unknown: ids that no mod "
                              "defines, and cells that the world file leaves out, "
                              "show black"}}},
        // The world file.
        {"51 entries",
         {{"world/map", mapWithLine(4, entries(51) + "\n")}},
         {{"world/map:4:", "51 entries, not 50: the last 1 are off the grid"}}},
        {"49 entries",
         {{"world/map", mapWithLine(7, entries(49) + "\n")}},
         {{"world/map:7:", "49 entries, not 50: rows 49 to 49 of column 6"}}},
        {"not a plain id",
         {{"world/map", mapWithLine(2, "3 +4 " + entries(48) + "\n")}},
         {{"world/map:2:3:", "entry \"+4\" for column 1, row 1 is not a plain decimal id; it "
                             "reads as id 4, tessaloam:water"}}},
        {"two spaces",
         {{"world/map", mapWithLine(2, "3  " + entries(48) + "\n")}},
         {{"world/map:2:3:", "empty entry for column 1, row 1, which reads as id 0"}}},
        {"an id no mod defines",
         {{"world/map", mapWithLine(3, entries(20) + "57 " + entries(29) + "\n")}},
         {{"world/map:3:41:", "id 57 for column 2, row 20 is not defined by any mod; it shows as "
                              "tessaloam:unknown"},
          {"world/map:", "1 entry names an id that no mod defines: a world file "
                         "written with a different mod list is the usual cause"}}},
        {"a long entry",
         {{"world/map", mapWithLine(1, "123456 " + entries(49) + "\n")}},
         {{"world/map:1:1:", "\"1234...\" for column 0, row 0 is longer than any id"},
          {"world/map:", "1 entry names an id"}}},
        {"text after the last space",
         {{"world/map", mapWithLine(5, entries(50) + "7\n")}},
         {{"world/map:5:", "\"7\" after the last space begins the first entry of line 6"},
          {"world/map:6:1:", "id 73 for column 5, row 0 is not defined"},
          {"world/map:", "1 entry names an id"}}},
        {"51 lines",
         {{"world/map", soundMap() + entries(50) + "\n" + entries(50) + "\n"}},
         {{"world/map:51:", "more than 50 lines"}}},
        {"49 lines",
         {{"world/map", soundMap().substr(0, 49 * 101)}},
         {{"world/map:", "only 49 lines, not 50: columns 49 to 49"}}},
        {"CRLF world",
         {{"world/map", mapWithLine(50, entries(50) + "\r\n")}},
         {{"world/map:50:", "carriage return: the file probably has CRLF line ends"}}},
        {"last line without a newline",
         {{"world/map", soundMap().substr(0, 50 * 101 - 1)}},
         {{"world/map:50:", "last line has no newline"}}},
        {"empty world", {{"world/map", ""}}, {{"world/map:", "the file is empty"}}},
        // The seed.
        {"a seed that is not a number",
         {{"world/seed", "12a"}},
         {{"world/seed:", "\"12a\" is not a decimal number of at most 32 bits"}}},
        {"a seed beyond 32 bits", {{"world/seed", "2147483648"}}, {{"world/seed:", ""}}},
        {"a sound negative seed", {{"world/seed", "-2147483648"}}, {}},
    };
    for (const Case& c : cases) {
        TempDir caseDir;
        makeWorkingDir(base);
        writeFile("world/map", soundMap());
        writeFile("world/seed", "1234");
        for (const auto& file : c.files) {
            const std::string::size_type slash = file.first.rfind('/');
            if (slash != std::string::npos && slash > 0 && !fileExists(file.first.substr(0, slash)))
                mkdir(file.first.substr(0, slash).c_str(), 0755);
            writeFile(file.first, file.second);
        }
        const std::string mapBefore = fileExists("world/map") ? readFile("world/map") : "";

        const Result result = run({TESSALOAM, "check"});
        EXPECT_EQ(result.status, c.warnings.empty() ? 0 : 1) << c.what << "\n" << result.out;
        EXPECT_EQ(result.err, "") << c.what;
        const std::vector<std::string> got = lines(result.out);
        ASSERT_EQ(got.size(), c.warnings.size()) << c.what << ":\n" << result.out;
        for (std::size_t i = 0; i < got.size(); i++) {
            const Warning& want = c.warnings[i];
            const std::string prefix = want.where + " warning: ";
            EXPECT_EQ(got[i].rfind(prefix, 0), 0u) << c.what << ": " << got[i];
            EXPECT_NE(got[i].find(want.message), std::string::npos) << c.what << ": " << got[i];
        }
        EXPECT_EQ(readFile("world/map"), mapBefore) << c.what;
    }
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
