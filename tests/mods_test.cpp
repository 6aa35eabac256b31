/*
 * Checks how mods become nodes in the global registry, nodelist and nextid. A test writes the mod
 * list game/mods and definition files under mods/ in a temporary working directory, loads them
 * with parseFile for one mod or GameInit for the list, and compares the registry in order. Later
 * tests attach an observer to GameInit and compare the events it is told, or call the two line
 * readers directly without registering anything. The registry outlives a test, so it is reset
 * around each one.
 */
#include "game.h"
#include "mods.h"
#include "node.h"
#include "support.h"

#include <cerrno>
#include <cstdio>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <vector>

namespace {

// Components are written as the integers read from the file, which a minus sign can make negative;
// the registry holds them divided by 255.
struct Expected {
    std::string name;
    int red, green, blue;
};

struct Case {
    const char* what;
    std::string definitions;
    std::vector<Expected> nodes;
};

class ModsTest : public ::testing::Test {
  protected:
    // The member dir is constructed before SetUp runs, so the relative paths used here and in the
    // tests fall inside the temporary directory.
    void SetUp() override {
        resetRegistry();
        makeWorkingDir("");
    }
    void TearDown() override { resetRegistry(); }

    TempDir dir;
};

void expectRegistry(const std::vector<Expected>& nodes, const std::string& context) {
    // A wrong count ends the helper here, before the loop could index past the end of nodes. It
    // does not end the calling test.
    ASSERT_EQ(nextid, static_cast<int>(nodes.size())) << context;
    for (int i = 0; i < nextid; i++) {
        const Node* node = nodelist[i];
        const Expected& want = nodes[static_cast<size_t>(i)];
        EXPECT_EQ(node->id, i) << context;
        EXPECT_EQ(node->name, want.name) << context << ", node " << i;
        // Exact comparison of floats works because the expected value comes from the same
        // single-precision division, so 51 must give precisely 51.0f / 255.0f.
        EXPECT_EQ(node->red, static_cast<float>(want.red) / 255.0f) << context << ", node " << i;
        EXPECT_EQ(node->green, static_cast<float>(want.green) / 255.0f)
            << context << ", node " << i;
        EXPECT_EQ(node->blue, static_cast<float>(want.blue) / 255.0f) << context << ", node " << i;
    }
}

TEST_F(ModsTest, DefinitionLines) {
    const std::string longName(300, 'n');
    // A line is a name, a space and a colour token, whose first character is skipped and whose
    // next six are read as three two-character hex fields. A field that gives no number keeps the
    // value of the line before: after #101010, the token #zz20+ leaves red at 16, sets green to 32
    // and leaves blue at 16. Name and colour token carry over in the same way, which is why a
    // blank line registers the previous node again.
    const Case cases[] = {
        {"one definition", "grass #33aa22\n", {{"tessaloam:grass", 0x33, 0xaa, 0x22}}},
        {"upper case digits", "stone #80FfA0\n", {{"tessaloam:stone", 128, 255, 160}}},
        {"lines in order",
         "air #000000\ngrass #010203\n",
         {{"tessaloam:air", 0, 0, 0}, {"tessaloam:grass", 1, 2, 3}}},
        {"the last space-ended token names the node",
         "a b c #010203\n",
         {{"tessaloam:c", 1, 2, 3}}},
        {"a blank line repeats the definition before",
         "stone #808080\n\n",
         {{"tessaloam:stone", 128, 128, 128}, {"tessaloam:stone", 128, 128, 128}}},
        {"a line without a space keeps the name before",
         "a #010203\n#040506\n",
         {{"tessaloam:a", 1, 2, 3}, {"tessaloam:a", 4, 5, 6}}},
        {"a leading space gives an empty short name", " #010203\n", {{"tessaloam:", 1, 2, 3}}},
        {"a space before the newline leaves an empty colour token",
         "a #010203\nb #040506 \n",
         {{"tessaloam:a", 1, 2, 3}, {"tessaloam:#040506", 1, 2, 3}}},
        {"missing fields keep the line before",
         "a #102030\nb #ff\n",
         {{"tessaloam:a", 0x10, 0x20, 0x30}, {"tessaloam:b", 255, 0x20, 0x30}}},
        {"fields no line has set are 0", "a #ff\n", {{"tessaloam:a", 255, 0, 0}}},
        {"a field that is no number keeps the line before",
         "a #101010\nb #zz20+\n",
         {{"tessaloam:a", 16, 16, 16}, {"tessaloam:b", 16, 32, 16}}},
        {"a minus sign negates", "a #-f0000\n", {{"tessaloam:a", -15, 0, 0}}},
        {"a plus sign is accepted", "a #+f0102\n", {{"tessaloam:a", 15, 1, 2}}},
        {"0x reads as zero", "a #0x1020\n", {{"tessaloam:a", 0, 16, 32}}},
        {"a tab before a digit is skipped", "a #\t5\t6\t7\n", {{"tessaloam:a", 5, 6, 7}}},
        {"one hex digit then junk", "a #9g0a0b\n", {{"tessaloam:a", 9, 10, 11}}},
        {"the leading character is never read", "a 9010203\n", {{"tessaloam:a", 1, 2, 3}}},
        {"characters past the seventh are ignored", "a #010203ffff\n", {{"tessaloam:a", 1, 2, 3}}},
        {"zero bytes are skipped",
         std::string("gr\0ass #01\0"
                     "0203\n",
                     17),
         {{"tessaloam:grass", 1, 2, 3}}},
        {"a carriage return belongs to the colour token",
         "a #010203\r\n",
         {{"tessaloam:a", 1, 2, 3}}},
        {"a last line without a newline is not registered",
         "a #010203\nb #040506",
         {{"tessaloam:a", 1, 2, 3}}},
        {"an empty file registers nothing", "", {}},
        {"long names are kept whole",
         longName + " #010203\n",
         {{"tessaloam:" + longName, 1, 2, 3}}},
        {"short names are cut at 4096 bytes",
         std::string(5000, 'n') + " #010203\n",
         {{"tessaloam:" + std::string(4096, 'n'), 1, 2, 3}}},
        {"a colour token of any length reads its first seven characters",
         "a #010203" + std::string(100000, 'f') + "\n",
         {{"tessaloam:a", 1, 2, 3}}},
        {"0x after a line that set the component reads as zero",
         "a #ffffff\nb #0x0x0x\n",
         {{"tessaloam:a", 255, 255, 255}, {"tessaloam:b", 0, 0, 0}}},
        {"a minus sign before a digit",
         "a #102030\nb #-f-1-0\n",
         {{"tessaloam:a", 16, 32, 48}, {"tessaloam:b", -15, -1, 0}}},
        {"tabs around a digit are skipped, tabs alone give no number",
         "a #102030\nb #\t\t5\t\t\t\n",
         {{"tessaloam:a", 16, 32, 48}, {"tessaloam:b", 16, 5, 48}}},
    };
    for (const Case& c : cases) {
        // Ids must start from 0 again for each case, since expectRegistry compares them with the
        // position in the list.
        resetRegistry();
        writeFile("mods/tessaloam", c.definitions);
        parseFile("tessaloam");
        expectRegistry(c.nodes, c.what);
    }
}

// Every pair of characters that can matter converts as sscanf's %x reads it.
TEST_F(ModsTest, FieldsConvertAsSscanfReadsThem) {
    // These 28 characters give 784 pairs, one node each, which fits the registry of 1000. With 32
    // characters there would be 1024, and the surplus definitions would be dropped.
    const std::string chars = "0123456789abcdefABCDEFxX+-\tg";
    std::string definitions;
    std::vector<Expected> nodes;
    // Kept outside both loops because a field that does not convert leaves red as the previous
    // line set it, starting from 0.
    int red = 0;
    for (char high : chars) {
        for (char low : chars) {
            const char field[3] = {high, low, '\0'};
            unsigned int value = 0;
            // %x accepts a sign and wraps the value: "-f" is stored as 4294967281, which the cast
            // turns back into -15.
            if (std::sscanf(field, "%x", &value) == 1)
                red = static_cast<int>(value);
            definitions += std::string("n #") + field + "0000\n";
            nodes.push_back({"tessaloam:n", red, 0, 0});
        }
    }
    writeFile("mods/tessaloam", definitions);
    parseFile("tessaloam");
    expectRegistry(nodes, "all pairs");
}

TEST_F(ModsTest, ComponentsCarryOverOnlyWithinOneFile) {
    writeFile("game/mods", "first\nsecond\n");
    writeFile("mods/first", "a #102030\n");
    // Sets red only. Green and blue must come out as 0, not as the 32 and 48 left by the first
    // file.
    writeFile("mods/second", "b #ff\n");
    ASSERT_TRUE(GameInit());
    expectRegistry({{"first:a", 16, 32, 48}, {"second:b", 255, 0, 0}}, "two files");
}

TEST_F(ModsTest, ModsLoadInListOrderSkippingMissingFilesAndBlankLines) {
    writeFile("game/mods", "tessaloam\nmissing\n\nextra\n");
    writeFile("mods/tessaloam", "air #000000\ngrass #00ff00\n");
    writeFile("mods/extra", "sand #ffff00\n");
    ASSERT_TRUE(GameInit());
    expectRegistry(
        {{"tessaloam:air", 0, 0, 0}, {"tessaloam:grass", 0, 255, 0}, {"extra:sand", 255, 255, 0}},
        "mod list");
}

TEST_F(ModsTest, ModNamesAreTakenWholeFromTheirLines) {
    const std::string longMod(200, 'm');
    writeFile("game/mods", "spaced mod\ncr\r\n" + longMod + "\nlast");
    writeFile("mods/spaced mod", "a #010101\n");
    writeFile("mods/cr\r", "b #020202\n");
    writeFile("mods/" + longMod, "c #030303\n");
    // The file exists, but its line in the list has no newline, so the mod must not be loaded.
    writeFile("mods/last", "d #040404\n");
    ASSERT_TRUE(GameInit());
    expectRegistry({{"spaced mod:a", 1, 1, 1}, {"cr\r:b", 2, 2, 2}, {longMod + ":c", 3, 3, 3}},
                   "mod names");
}

TEST_F(ModsTest, ZeroBytesInTheModListAreSkipped) {
    // The explicit length keeps the zero bytes; built from the bare literal, the string would end
    // at the first one and be empty.
    writeFile("game/mods", std::string("\0ext\0ra\0\n", 10));
    writeFile("mods/extra", "a #010101\n");
    ASSERT_TRUE(GameInit());
    expectRegistry({{"extra:a", 1, 1, 1}}, "zero bytes");
}

// The longest name that still makes a path the system can open loads; one byte more names no
// mod, however long the line.
TEST_F(ModsTest, ModNamesLoadUpToTheLongestOpenablePath) {
    std::string name;
    // Builds the name from directories of 200 characters, because one path component may hold at
    // most 255 bytes on common file systems. The condition leaves between 1 and 201 characters for
    // the file name at the end.
    while (name.size() + 201 < MOD_NAME_MAX) {
        name += std::string(200, 'd');
        // Each level is made before the next is added, since mkdir does not create missing
        // parents.
        ASSERT_EQ(mkdir(("mods/" + name).c_str(), 0755), 0);
        name += "/";
    }
    name += std::string(MOD_NAME_MAX - name.size(), 'f');
    ASSERT_EQ(name.size(), MOD_NAME_MAX);
    writeFile("mods/" + name, "a #010101\n");
    // Only the first line may load: the second is one byte too long, and the third is far beyond
    // any path.
    writeFile("game/mods", name + "\n" + name + "x\n" + std::string(300000, 'm') + "\n");
    ASSERT_TRUE(GameInit());
    expectRegistry({{name + ":a", 1, 1, 1}}, "longest name");
}

TEST_F(ModsTest, AnOverlongModNameIsSkippedLikeAMissingMod) {
    writeFile("game/mods", std::string(5000, 'm') + "\ntessaloam\n");
    writeFile("mods/tessaloam", "air #000000\n");
    ASSERT_TRUE(GameInit());
    // The name after the long line must still be read from its own beginning, so the tail of the
    // long one may not run into it.
    expectRegistry({{"tessaloam:air", 0, 0, 0}}, "overlong mod name");
}

// Reading a device or a pipe would never end.
TEST_F(ModsTest, ModsThatAreNoRegularFileAreSkipped) {
    ASSERT_EQ(mkdir("mods/directory", 0755), 0);
    // Nothing ever writes to this pipe, so a plain blocking open for reading would already hang.
    ASSERT_EQ(mkfifo("mods/pipe", 0644), 0);
    // Surplus .. steps at the root stay at the root, so the path reaches /dev/zero without knowing
    // how deep the temporary directory lies.
    writeFile("game/mods", "directory\npipe\n../../../../../../../../../../dev/zero\ntessaloam\n");
    writeFile("mods/tessaloam", "air #000000\n");
    ASSERT_TRUE(GameInit());
    expectRegistry({{"tessaloam:air", 0, 0, 0}}, "special files");
}

TEST_F(ModsTest, DefinitionsPastAFullRegistryAreDropped) {
    std::string definitions;
    // Registers n0 to n999 and must drop n1000 to n1004, while GameInit still succeeds.
    for (int i = 0; i < NODELIST_SIZE + 5; i++)
        definitions += "n" + std::to_string(i) + " #010203\n";
    writeFile("mods/tessaloam", definitions);
    ASSERT_TRUE(GameInit());
    EXPECT_EQ(nextid, NODELIST_SIZE);
    EXPECT_EQ(nodelist[NODELIST_SIZE - 1]->name, "tessaloam:n999");
}

// What an observer was told, in order.
struct Observed {
    std::vector<std::string> events;

    // The callbacks are static because the observer holds them beside a bare context pointer,
    // which each casts back to the Observed it belongs to.
    static void listLine(void* context, const ModListLine& line) {
        static_cast<Observed*>(context)->events.push_back("list " + std::to_string(line.line) +
                                                          " " + line.name);
    }
    // An error of 0 means the definitions were opened; otherwise it is the errno, such as 2
    // (ENOENT) for a missing file.
    static void definitions(void* context, const std::string& mod, int error) {
        static_cast<Observed*>(context)->events.push_back("open " + mod + " " +
                                                          std::to_string(error));
    }
    static void definitionLine(void* context, const std::string& mod, const DefinitionLine& line) {
        static_cast<Observed*>(context)->events.push_back(
            "line " + mod + ":" + std::to_string(line.line) + " " +
            (!line.ended            ? std::string("unended")
             : line.node != nullptr ? std::to_string(line.node->id)
                                    : std::string("dropped")));
    }
    // The result points at this object, so the Observed must stay in place for as long as the
    // observer is in use.
    ModObserver observer() {
        ModObserver observer;
        observer.context = this;
        observer.listLine = listLine;
        observer.definitions = definitions;
        observer.definitionLine = definitionLine;
        return observer;
    }
};

// How many of the events begin with the prefix.
long countOf(const std::vector<std::string>& events, const std::string& prefix) {
    long n = 0;
    for (const std::string& event : events)
        n += event.compare(0, prefix.size(), prefix) == 0 ? 1 : 0;
    return n;
}

TEST_F(ModsTest, AnObserverIsToldEachLineAsItLoads) {
    writeFile("game/mods", "tessaloam\nmissing\nextra\nlast");
    writeFile("mods/tessaloam", "air #000000\ngrass #00ff00\n");
    writeFile("mods/extra", "sand #ffff00\nrest");
    Observed seen;
    const ModObserver observer = seen.observer();
    ModLoading loading;
    // Only the address is stored, so observer has to outlive the call to GameInit.
    loading.observer = &observer;
    ASSERT_TRUE(GameInit(loading));
    // The events of one mod come between its list line and the next, and ids run on across mods,
    // so sand gets 2. The unended "last" is reported as a list line but never opened.
    const std::vector<std::string> expected = {
        "list 1 tessaloam", "open tessaloam 0",     "line tessaloam:1 0", "line tessaloam:2 1",
        "list 2 missing",   "open missing 2",       "list 3 extra",       "open extra 0",
        "line extra:1 2",   "line extra:2 unended", "list 4 last"};
    EXPECT_EQ(seen.events, expected);
    // Observed, the mods load as they do unobserved.
    expectRegistry(
        {{"tessaloam:air", 0, 0, 0}, {"tessaloam:grass", 0, 255, 0}, {"extra:sand", 255, 255, 0}},
        "observed");
}

// Being observed does not make the loaders read past a full registry, nor the rest of the list.
TEST_F(ModsTest, AnObservedLoadingStopsAtAFullRegistry) {
    writeFile("game/mods", "big\nafter\n");
    std::string definitions;
    for (int i = 0; i < NODELIST_SIZE + 5; i++)
        definitions += "n" + std::to_string(i) + " #010203\n";
    writeFile("mods/big", definitions);
    Observed seen;
    const ModObserver observer = seen.observer();
    ModLoading loading;
    loading.observer = &observer;
    ASSERT_TRUE(GameInit(loading));
    EXPECT_EQ(nextid, NODELIST_SIZE);
    // The five lines past the limit are not even reported, and neither is the next line of the
    // list.
    EXPECT_EQ(countOf(seen.events, "line big:"), NODELIST_SIZE);
    EXPECT_EQ(countOf(seen.events, "list 2 after"), 0);
}

// The formats read alone, as every program reads them: each line handed on until the reader
// asks for no more, and a last line without its newline only when the file was read whole.
TEST_F(ModsTest, TheFormatsAreReadLineByLine) {
    struct Told {
        std::vector<std::string> lines;
        // The callback asks for more while fewer lines than this have arrived; 9 exceeds the lines
        // of any case and so never stops a reader.
        std::size_t stopAfter;
    };
    // The two readers see the same text differently. In "a #01\nb" the last line has no space, so
    // as a definition it keeps the name a and takes b as its colour, while as a list line it is
    // simply b. The length leaves out the newline and skipped zero bytes.
    const struct {
        const char* what;
        std::string text;
        std::size_t stopAfter;
        std::vector<std::string> definitions; // short name, colour, ended
        std::vector<std::string> list;        // name, length, ended
    } cases[] = {
        {"two lines",
         "a #010203\nb #040506\n",
         9,
         {"a #010203 1", "b #040506 1"},
         {"a #010203 9 1", "b #040506 9 1"}},
        {"a last line without a newline",
         "a #01\nb",
         9,
         {"a #01 1", "a b 0"},
         {"a #01 5 1", "b 1 0"}},
        {"stopped after the first", "a #01\nb #02\nc", 1, {"a #01 1"}, {"a #01 5 1"}},
        {"zero bytes skipped",
         std::string("a\0b #0\0"
                     "1\n",
                     9),
         9,
         {"ab #01 1"},
         {"ab #01 6 1"}},
        {"a line of no space reuses the name before",
         "x #01\n#02\n",
         9,
         {"x #01 1", "x #02 1"},
         {"x #01 5 1", "#02 3 1"}},
    };
    for (const auto& c : cases) {
        writeFile("file", c.text);
        Told told{{}, c.stopAfter};
        std::FILE* file = std::fopen("file", "r");
        // Stopping early is not a failure: the reader returns true for the case that asks for one
        // line only.
        ASSERT_TRUE(readDefinitions(
            file,
            [](void* context, DefinitionLine& line) {
                auto& told = *static_cast<Told*>(context);
                told.lines.push_back(line.shortName + " " + line.colour + " " +
                                     std::to_string(line.ended));
                return told.lines.size() < told.stopAfter;
            },
            &told))
            << c.what;
        (void)std::fclose(file);
        EXPECT_EQ(told.lines, c.definitions) << c.what;
        Told listed{{}, c.stopAfter};
        // Opened afresh, because the first reader has moved the position in the file.
        file = std::fopen("file", "r");
        ASSERT_TRUE(readModList(
            file,
            [](void* context, const ModListLine& line) {
                auto& told = *static_cast<Told*>(context);
                told.lines.push_back(line.name + " " + std::to_string(line.length) + " " +
                                     std::to_string(line.ended));
                return told.lines.size() < told.stopAfter;
            },
            &listed))
            << c.what;
        (void)std::fclose(file);
        EXPECT_EQ(listed.lines, c.list) << c.what;
    }
}

TEST_F(ModsTest, AModListThatCannotBeReadIsReported) {
    ASSERT_EQ(remove("game/mods"), 0);
    // Cleared so that a value left by an earlier call cannot satisfy the check below.
    errno = 0;
    EXPECT_FALSE(GameInit());
    EXPECT_EQ(errno, ENOENT);

    // On Linux a directory can be opened for reading and only the read fails, so this covers an
    // error that comes after a successful open.
    ASSERT_EQ(mkdir("game/mods", 0755), 0);
    errno = 0;
    EXPECT_FALSE(GameInit());
    EXPECT_EQ(errno, EISDIR);
    EXPECT_EQ(nextid, 0);
}

} // namespace
