// tessaloam's command line as a user types it: option forms, -C, help, usage errors and the
// colour of check's output.
#include "commands.h"
#include "formats.h"
#include "support.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <map>
#include <pty.h>
#include <set>
#include <sstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

namespace {

// This line follows errors found before a command is known. Once the command is recognised, its
// own usage line takes its place.
const std::string USAGE = "usage: tessaloam [-C DIR] COMMAND [OPTION]... [ARG]...\n";
// render's usage names its picture formats as their table lists them; made when a test runs, since
// the row of render is made from that table as the program starts.
std::string renderUsage() {
    return usageLine(RENDER_COMMAND);
}
const std::string FORMATS = formatNames(", ", " or ");

// The width that a PNG file's header gives, without decoding pictures of thousands of pixels.
long pngWidth(const std::string& path) {
    // Up to the end of the width and height, a PNG has 8 bytes of signature, 8 of chunk length and
    // type, and 8 of size: 24 in all. A shorter file, or one without the letters PNG after its
    // first byte, gives -1, which no case expects. A missing picture therefore cannot pass as one
    // of the right width.
    const std::string file = readFile(path);
    if (file.size() < 24 || file.compare(1, 3, "PNG") != 0)
        return -1;
    // Bytes 16 to 19 hold the width, highest byte first. For 750 they are 0, 0, 2 and 238, and 2 *
    // 256 + 238 = 750. Without the cast, a byte such as 238 could be a negative char, whose sign
    // bits would overwrite the bytes read before it.
    long width = 0;
    for (int i = 16; i < 20; i++)
        width = width << 8 | static_cast<unsigned char>(file[static_cast<std::size_t>(i)]);
    return width;
}

// The directory starts out empty. Tests that need mods or a world make them themselves, and the
// others can check that nothing was made in it.
class CliTest : public ::testing::Test {
  protected:
    TempDir dir;
};

// Every wrong command line exits 2 and changes nothing, with glibc's message or one in its style,
// and then the usage line of the command.
TEST_F(CliTest, UsageErrorsSayWhyAndPrintTheUsageLine) {
    // Each synopsis as its row says it; the manual's test holds the rows to the page.
    const std::string GENERATE_USAGE = usageLine(GENERATE_COMMAND);
    const std::string CHECK_USAGE = usageLine(CHECK_COMMAND);
    const std::string NEW_USAGE = usageLine(NEW_COMMAND);
    const std::string HELP_USAGE = usageLine(HELP_COMMAND);
    // One synopsis is spelled out in full, so that usageLine() is held to a literal text and not
    // only to itself.
    ASSERT_EQ(CHECK_USAGE, "usage: tessaloam check [--color=WHEN]\n");
    makeWorkingDir(shippedDefinitions());
    // These contents are nothing that generate would write, so a refused command line that still
    // reached it would show at the end of the test.
    writeFile("world/map", "old map");
    writeFile("world/seed", "7");
    // The usage line in each expected message shows how far the reading got: the general one up to
    // the command's name, the command's own after it. The words of getopt_long differ for short
    // options ("-- 'x'") and long ones ("'--bogus'"), and both kinds are held to the letter.
    const struct {
        std::vector<std::string> args;
        std::string err;
    } cases[] = {
        {{}, "tessaloam: no command given\n" + USAGE},
        {{"bogus"}, "tessaloam: unknown command 'bogus'\n" + USAGE},
        {{""}, "tessaloam: unknown command ''\n" + USAGE},
        {{"-"}, "tessaloam: unknown command '-'\n" + USAGE},
        {{"--bogus"}, "tessaloam: unrecognized option '--bogus'\n" + USAGE},
        {{"-x", "check"}, "tessaloam: invalid option -- 'x'\n" + USAGE},
        {{"-C"}, "tessaloam: option requires an argument -- 'C'\n" + USAGE},
        {{"--directory"}, "tessaloam: option '--directory' requires an argument\n" + USAGE},
        {{"-C", "", "check"}, "tessaloam: -C DIR must not be empty\n" + USAGE},
        {{"--version=2"}, "tessaloam: option '--version' doesn't allow an argument\n" + USAGE},
        // -C belongs before the command.
        {{"check", "-C", "."}, "tessaloam: invalid option -- 'C'\n" + CHECK_USAGE},
        {{"check", "extra"}, "tessaloam: unexpected argument 'extra'\n" + CHECK_USAGE},
        {{"check", "--", "--color=always"},
         "tessaloam: unexpected argument '--color=always'\n" + CHECK_USAGE},
        {{"check", "-"}, "tessaloam: unexpected argument '-'\n" + CHECK_USAGE},
        {{"check", "--color"}, "tessaloam: option '--color' requires an argument\n" + CHECK_USAGE},
        {{"check", "--color=yes"},
         "tessaloam: --color must be auto, always or never, not 'yes'\n" + CHECK_USAGE},
        {{"check", "--color="},
         "tessaloam: --color must be auto, always or never, not ''\n" + CHECK_USAGE},
        {{"check", "--scale", "2"}, "tessaloam: unrecognized option '--scale'\n" + CHECK_USAGE},
        {{"nodes", "--help=x"},
         "tessaloam: option '--help' doesn't allow an argument\nusage: tessaloam nodes\n"},
        {{"show", "world/map"},
         "tessaloam: unexpected argument 'world/map'\nusage: tessaloam show\n"},
        {{"render", "--scaleX3"}, "tessaloam: unrecognized option '--scaleX3'\n" + renderUsage()},
        {{"render", "--scale"},
         "tessaloam: option '--scale' requires an argument\n" + renderUsage()},
        {{"render", "-s"}, "tessaloam: option requires an argument -- 's'\n" + renderUsage()},
        {{"render", "--flora"}, "tessaloam: unrecognized option '--flora'\n" + renderUsage()},
        {{"render", "a.png", "b.png"}, "tessaloam: unexpected argument 'b.png'\n" + renderUsage()},
        {{"render", ""}, "tessaloam: FILE must not be empty\n" + renderUsage()},
        {{"render", "--format=svg"},
         "tessaloam: --format must be " + FORMATS + ", not 'svg'\n" + renderUsage()},
        {{"render", "--format=HTML"},
         "tessaloam: --format must be " + FORMATS + ", not 'HTML'\n" + renderUsage()},
        {{"render", "--format="},
         "tessaloam: --format must be " + FORMATS + ", not ''\n" + renderUsage()},
        {{"render", "--format"},
         "tessaloam: option '--format' requires an argument\n" + renderUsage()},
        {{"render", "--force=yes"},
         "tessaloam: option '--force' doesn't allow an argument\n" + renderUsage()},
        // Two long options begin "--for".
        {{"render", "--for=png"},
         "tessaloam: option '--for=png' is ambiguous; possibilities: '--format' '--force'\n" +
             renderUsage()},
        {{"generate", "world"}, "tessaloam: unexpected argument 'world'\n" + GENERATE_USAGE},
        {{"generate", "--seed"},
         "tessaloam: option '--seed' requires an argument\n" + GENERATE_USAGE},
        {{"generate", "--flora=1"},
         "tessaloam: option '--flora' doesn't allow an argument\n" + GENERATE_USAGE},
        {{"new"}, "tessaloam: DIR is missing\n" + NEW_USAGE},
        {{"new", ""}, "tessaloam: DIR must not be empty\n" + NEW_USAGE},
        {{"new", "a", "b"}, "tessaloam: unexpected argument 'b'\n" + NEW_USAGE},
        {{"help", "bogus"}, "tessaloam: unknown command 'bogus'\n" + HELP_USAGE},
        {{"help", ""}, "tessaloam: unknown command ''\n" + HELP_USAGE},
        {{"help", "check", "nodes"}, "tessaloam: unexpected argument 'nodes'\n" + HELP_USAGE},
        // A usage error is reported before -C is tried.
        {{"-C", "nowhere", "check", "x"}, "tessaloam: unexpected argument 'x'\n" + CHECK_USAGE},
    };
    // Each refusal has to leave standard output empty, so that a script reading it never takes an
    // error for a result.
    for (const auto& c : cases) {
        const Result result = run(tessaloam(c.args));
        EXPECT_EQ(result.status, 2) << shown(c.args);
        EXPECT_EQ(result.out, "") << shown(c.args);
        EXPECT_EQ(result.err, c.err) << shown(c.args);
    }
    // Numbers are decimal digits and nothing else; leading zeros are allowed.
    for (const char* scale : {"0", "00", "17", "017", "100", "-1", "+3", " 3", "3 ", "3x", "x", "",
                              "0x3", "1e1", "99999999999999999999"}) {
        // An empty attached value is no value at all.
        std::vector<std::vector<std::string>> forms = {{"render", "--scale", scale},
                                                       {"render", std::string("--scale=") + scale}};
        // "-s" with nothing attached has no argument, and gets the message for that, which the
        // table above holds, instead of the one about the range.
        if (scale[0] != '\0')
            forms.push_back({"render", std::string("-s") + scale});
        // Each value is tried detached, attached to the long option and attached to the short one.
        // 017 is out of range as a decimal number, though it would be 15 in octal, and the value
        // of twenty nines is too large for 64 bits, so it must not wrap round to something
        // allowed.
        for (const std::vector<std::string>& args : forms) {
            const Result result = run(tessaloam(args));
            EXPECT_EQ(result.status, 2) << shown(args);
            EXPECT_EQ(result.err, "tessaloam: --scale must be a whole number from 1 to 16, not '" +
                                      std::string(scale) + "'\n" + renderUsage())
                << shown(args);
        }
    }
    for (const char* seed :
         {"2147483648", "-2147483649", "1.5", "", "12\n", "+1", "0x10", "--1", " 1"}) {
        // The value is attached, so an empty seed arrives as an empty value and not as a missing
        // one. The first two seeds lie one past either end of the range. " 1" and "+1" are forms
        // that strtol would accept, so the text has to be checked as well as the number.
        const std::vector<std::string> args = {"generate", std::string("--seed=") + seed};
        const Result result = run(tessaloam(args));
        EXPECT_EQ(result.status, 2) << shown(args);
        EXPECT_EQ(result.err, "tessaloam: --seed must be a decimal number from -2147483648 to "
                              "2147483647, not '" +
                                  std::string(seed) + "'\n" + GENERATE_USAGE)
            << shown(args);
    }
    EXPECT_EQ(readFile("world/map"), "old map");
    EXPECT_EQ(readFile("world/seed"), "7");
    // The listing also shows that no picture and no temporary file was left beside the two.
    EXPECT_EQ(listDir("world"), (std::set<std::string>{"map", "seed"}));
}

// help in all its spellings prints the same text on standard output and exits 0.
TEST_F(CliTest, HelpInEveryFormPrintsTheSameText) {
    // args is the spelling taken as the reference and same the one compared with it. Rows with "-C
    // nowhere" name a directory that does not exist, so they pass only if help is printed without
    // going there.
    const struct {
        std::vector<std::string> args;
        std::vector<std::string> same;
    } cases[] = {
        {{"--help"}, {"-h"}},
        {{"--help"}, {"--he"}},
        {{"--help"}, {"help"}},
        {{"--help"}, {"-C", "nowhere", "--help"}},
        {{"--help"}, {"-C", "nowhere", "help"}},
        {{"render", "--help"}, {"help", "render"}},
        {{"render", "--help"}, {"render", "-h"}},
        {{"render", "--help"}, {"render", "--h"}},
        {{"render", "--help"}, {"render", "x.png", "-s", "4", "--help"}},
        {{"check", "--help"}, {"help", "check"}},
        {{"show", "--help"}, {"help", "show"}},
        {{"generate", "--help"}, {"help", "generate"}},
        {{"new", "--help"}, {"help", "new"}},
        {{"nodes", "--help"}, {"help", "nodes"}},
        {{"find", "--help"}, {"help", "find"}},
        {{"find", "--help"}, {"find", "--pond=3", "--he"}},
        {{"help", "--help"}, {"help", "help"}},
        // Help is the answer once asked for: what follows it is not read.
        {{"new", "--help"}, {"new", "--help", "a", "b"}},
        {{"render", "--help"}, {"render", "-h", "", "b.png", "--format=svg"}},
        {{"help", "--help"}, {"help", "--help", "bogus", "x"}},
    };
    for (const auto& c : cases) {
        const Result expected = run(tessaloam(c.args));
        const Result result = run(tessaloam(c.same));
        EXPECT_EQ(expected.status, 0) << shown(c.args);
        EXPECT_EQ(result.status, 0) << shown(c.same);
        EXPECT_EQ(result.err, "") << shown(c.same);
        EXPECT_EQ(result.out, expected.out) << shown(c.same);
    }
    const Result help = run(tessaloam({"help"}));
    // rfind() with position 0 can match only at the start, so this asks whether the text begins
    // with the usage line.
    EXPECT_EQ(help.out.rfind(USAGE, 0), 0u) << help.out;
    for (const Command* command : COMMANDS) {
        const std::string name = command->name;
        // The newline and two spaces before the name, and the space after it, tie the match to an
        // entry of the list. A bare "new" could be found anywhere in the text.
        EXPECT_NE(help.out.find("\n  " + name + " "), std::string::npos) << name;
        const Result own = run(tessaloam({"help", name}));
        EXPECT_EQ(own.out.rfind("usage: tessaloam " + name, 0), 0u) << own.out;
    }
    // No directory x exists here, so the last form shows that --version, like help, does not
    // change directory.
    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
             {"--version"}, {"--vers"}, {"-C", "x", "--version"}}) {
        const Result version = run(tessaloam(args));
        EXPECT_EQ(version.status, 0) << shown(args);
        EXPECT_EQ(version.out, std::string("tessaloam ") + TESSALOAM_VERSION + "\n") << shown(args);
    }
}

// tessaloam's help lists the commands of the table in its order, each by the synopsis of its
// usage line and its summary, the summaries in one column: below a synopsis that reaches it.
TEST_F(CliTest, HelpListsTheCommandsOfTheTable) {
    // The expected entry is built here without helpEntry(), so that the two check each other.
    // Summaries start after 33 characters.
    auto entry = [](const char* synopsis, const char* lines) {
        // A summary of two lines keeps its column on the second.
        std::string summary = lines;
        // Only the first newline is followed by an indent, so this holds for summaries of at most
        // two lines.
        if (const std::size_t newline = summary.find('\n'); newline != std::string::npos)
            summary.insert(newline + 1, 33, ' ');
        const std::string line = std::string("  ") + synopsis;
        // The line has two spaces before the synopsis. One of 30 characters makes 32 and leaves a
        // single space before the summary. One of 31 makes 33 and leaves none, so the summary goes
        // on the next line.
        if (line.size() >= 33)
            return line + "\n" + std::string(33, ' ') + summary + "\n";
        return line + std::string(33 - line.size(), ' ') + summary + "\n";
    };
    std::string commands = "\nCommands:\n";
    for (const Command* command : COMMANDS) {
        commands += entry(command->synopsis, command->summary);
        // Each entry is compared alone here, which names the one that is wrong. The search in the
        // whole help below then holds their order.
        EXPECT_EQ(helpEntry(*command), entry(command->synopsis, command->summary));
    }
    const Result help = run(tessaloam({"--help"}));
    EXPECT_EQ(help.status, 0);
    // The newline added at the end asks for an empty line right after the last entry, so the help
    // cannot list a command that the table lacks.
    EXPECT_NE(help.out.find(commands + "\n"), std::string::npos) << help.out;

    // The synopses are 32 and 31 characters long. The second is the shortest that has to push its
    // summary to the next line: 2 + 31 = 33.
    for (const char* synopsis :
         {"search [--from=SEED] [--limit=N]", "find [--from=SEED] [--limit=NN]"}) {
        // Rows made for this test cover the widths at the limit whatever the real table holds.
        // They are only formatted, never run.
        const Command wide = {"wide",        synopsis, "its summary",  "",     {},
                              Operand::none, {},       Needs::nothing, nullptr};
        EXPECT_EQ(helpEntry(wide),
                  "  " + std::string(synopsis) + "\n" + std::string(33, ' ') + "its summary\n")
            << synopsis;
    }
    const Command narrow = {"narrow",
                            "search [--from=SEED] [--lim=N]",
                            "its summary",
                            "",
                            {},
                            Operand::none,
                            {},
                            Needs::nothing,
                            nullptr};
    // This synopsis has 30 characters, one fewer than the shortest above, and is the longest that
    // shares its line with the summary.
    EXPECT_EQ(helpEntry(narrow), "  search [--from=SEED] [--lim=N] its summary\n");
}

// render's usage line and its --format help name the formats of the table, each once, joined
// as a reader expects: "png|html" in the usage line, "png or html" in the help.
TEST_F(CliTest, RenderNamesTheFormatsOfTheTable) {
    const Result help = run(tessaloam({"render", "--help"}));
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.out.substr(0, help.out.find('\n') + 1),
              "usage: tessaloam render [-f] [-s N] [--format=" + formatNames("|", "|") +
                  "] [FILE]\n");
    std::string said = FORMATS + ", whatever FILE's name";
    for (std::size_t i = 1; i < std::size(PICTURE_FORMATS); i++)
        said += "; " + std::string(PICTURE_FORMATS[i].name) + " without FILE writes " +
                PICTURE_FORMATS[i].defaultPath;
    // The help wraps the text in its column: read back as one line.
    const std::size_t option = help.out.find("      --format=F");
    ASSERT_NE(option, std::string::npos) << help.out;
    std::string text;
    std::istringstream lines(help.out.substr(option));
    for (std::string line; std::getline(lines, line);) {
        ASSERT_GT(line.size(), 21U) << line;
        text += (text.empty() ? "" : " ") + line.substr(21);
        EXPECT_LE(line.size(), 80U) << line;
    }
    EXPECT_EQ(text, said);
}

// Each form of an option has the same effect, before or after the operand, abbreviated or not;
// "--" ends the options, so what follows is an operand even when it looks like one.
TEST_F(CliTest, EachOptionFormHasItsEffect) {
    makeWorkingDir(shippedDefinitions());
    ASSERT_EQ(run({WORLDGEN}).status, 0);
    // The picture is 750 pixels wide for each step of the scale, so the width tells which scale
    // was understood: 3 gives 2250 and 16 gives 12000. Read as octal, 010 would give 8 * 750 =
    // 6000 instead of 7500. Where -s is given twice, the last one counts.
    const struct {
        std::vector<std::string> args;
        const char* file;
        long width;
    } renders[] = {
        {{"render"}, "world/map.png", 750},
        {{"render", "--scale", "2", "a.png"}, "a.png", 1500},
        {{"render", "--scale=2", "a.png"}, "a.png", 1500},
        {{"render", "a.png", "--scale", "3"}, "a.png", 2250},
        {{"render", "--sc=3", "a.png"}, "a.png", 2250},
        {{"render", "--s", "2", "a.png"}, "a.png", 1500},
        {{"render", "-s", "2", "a.png"}, "a.png", 1500},
        {{"render", "-s3", "a.png"}, "a.png", 2250},
        {{"render", "-s", "02", "a.png"}, "a.png", 1500},
        // Decimal, not octal.
        {{"render", "-s", "010", "a.png"}, "a.png", 7500},
        {{"render", "-s", "0016", "a.png"}, "a.png", 12000},
        {{"render", "-s", "1", "-s", "2", "a.png"}, "a.png", 1500},
        {{"render", "--", "--scale"}, "--scale", 750},
        {{"render", "-s", "2", "--", "-s"}, "-s", 1500},
        {{"render", "--", "-"}, nullptr, 750},
    };
    for (const auto& c : renders) {
        const Result result = run(tessaloam(c.args));
        ASSERT_EQ(result.status, 0) << shown(c.args) << ": " << result.err;
        EXPECT_EQ(result.err, "") << shown(c.args);
        // A null file marks the one case whose operand is "-". It has no fixed place to look, so
        // it is handled apart from the others.
        if (c.file == nullptr) {
            // "-" reaches render as its FILE, which it writes as standard output.
            if (result.out.empty())
                EXPECT_EQ(pngWidth("-"), 750) << shown(c.args);
            else
                EXPECT_EQ(result.out.compare(0, 4, "\x89PNG"), 0) << shown(c.args);
            std::remove("-");
            continue;
        }
        EXPECT_EQ(pngWidth(c.file), c.width) << shown(c.args);
        // Most cases write a.png. Removing it makes sure that each one is judged by its own
        // picture and not by an earlier one of the same width.
        std::remove(c.file);
    }

    // seed is the text that world/seed must hold, which is the number and not what was typed: -0
    // becomes 0, 007 becomes 7 and -0012 becomes -12. In "-fs5", -f takes no value, so s5 is read
    // as the next option with its value.
    const struct {
        std::vector<std::string> args;
        const char* seed;
        bool flora;
    } generates[] = {
        {{"-s", "5"}, "5", false},         {{"-s5"}, "5", false},
        {{"--seed=5"}, "5", false},        {{"--se", "5"}, "5", false},
        {{"--seed", "-5"}, "-5", false},   {{"-s", "-0"}, "0", false},
        {{"-s", "007"}, "7", false},       {{"--seed=-0012"}, "-12", false},
        {{"-f", "-s", "5"}, "5", true},    {{"-fs5"}, "5", true},
        {{"--fl", "--seed=5"}, "5", true},
    };
    // The first case with a given seed and flora sets the map that later ones with the same pair
    // must reproduce. Four spellings of seed 5 without flowers share one map, and three with
    // flowers share another.
    std::map<std::pair<std::string, bool>, std::string> maps;
    for (const auto& c : generates) {
        std::vector<std::string> args = {"generate"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const Result result = run(tessaloam(args));
        ASSERT_EQ(result.status, 0) << shown(args) << ": " << result.err;
        EXPECT_EQ(readFile("world/seed"), c.seed) << shown(args);
        const auto key = std::make_pair(std::string(c.seed), c.flora);
        if (maps.count(key) == 0)
            maps[key] = readFile("world/map");
        EXPECT_EQ(readFile("world/map"), maps[key]) << shown(args);
    }
    // world/seed is the same with flowers and without, so only the maps can show that the flora
    // option had an effect.
    EXPECT_NE(maps[std::make_pair(std::string("5"), true)],
              maps[std::make_pair(std::string("5"), false)]);
}

// -C DIR runs the command in DIR, from anywhere; messages name files as they are found from DIR,
// and the cd that new suggests works from where the user is.
TEST_F(CliTest, DirectoryOptionRunsTheCommandThere) {
    // w becomes a full working directory with a world, empty stays without mods, and other is a
    // place to start from. The test then goes back to the top, from which the relative paths in
    // the cases are meant.
    ASSERT_EQ(mkdir("w", 0755), 0);
    ASSERT_EQ(chdir("w"), 0);
    makeWorkingDir(shippedDefinitions());
    ASSERT_EQ(run({WORLDGEN}).status, 0);
    ASSERT_EQ(chdir(dir.path.c_str()), 0);
    ASSERT_EQ(mkdir("empty", 0755), 0);
    ASSERT_EQ(mkdir("other", 0755), 0);
    // The expected list comes from a run without -C in a directory of its own. The cases below use
    // w as a relative path, so the current directory has to be the earlier one again once shipped
    // is gone.
    const std::string nodes = [] {
        TempDir shipped;
        makeWorkingDir(shippedDefinitions());
        return run(tessaloam({"nodes"})).out;
    }();
    // An empty text would make the comparisons below pass for a command that prints nothing.
    ASSERT_NE(nodes, "");

    // Several -C options add up, each taken from where the one before led: other and then ../w is
    // w. A directory that cannot be entered gives status 2, and a command that fails inside it
    // gives 1. In the cd line the -C path goes before DIR, with no second slash for "other/",
    // unless DIR is absolute and stands alone.
    const struct {
        std::vector<std::string> args;
        int status;
        std::string out;
        std::string err;
        const char* made; // a file the command must have made, or nullptr
    } cases[] = {
        {{"-C", "w", "nodes"}, 0, nodes, "", nullptr},
        {{"-Cw", "nodes"}, 0, nodes, "", nullptr},
        {{"--directory=w", "nodes"}, 0, nodes, "", nullptr},
        {{"--directory", "w", "nodes"}, 0, nodes, "", nullptr},
        {{"--dir=w/", "nodes"}, 0, nodes, "", nullptr},
        {{"-C", dir.path + "/w", "nodes"}, 0, nodes, "", nullptr},
        {{"-C", "other", "-C", "../w", "nodes"}, 0, nodes, "", nullptr},
        {{"-C", "w", "--", "nodes"}, 0, nodes, "", nullptr},
        {{"-C", "w", "check"}, 0, "", "", nullptr},
        {{"-C", "w", "render"}, 0, "", "", "w/world/map.png"},
        {{"-C", "w", "render", "pic.png"}, 0, "", "", "w/pic.png"},
        {{"-C", "w", "generate", "-s", "3"}, 0, "", "", "w/world/seed"},
        {{"-C", "empty", "nodes"},
         1,
         "",
         "tessaloam: cannot open game/mods: No such file or directory\n"
         "tessaloam: to make a working directory with the default mods, run: tessaloam new DIR\n",
         nullptr},
        {{"-C", "w", "render", "nowhere/pic.png"},
         1,
         "",
         "tessaloam: cannot write nowhere/pic.png: No such file or directory\n",
         nullptr},
        {{"-C", "nowhere", "nodes"},
         2,
         "",
         "tessaloam: cannot change to directory nowhere: No such file or directory\n",
         nullptr},
        {{"-C", "w/game/mods", "nodes"},
         2,
         "",
         "tessaloam: cannot change to directory w/game/mods: Not a directory\n",
         nullptr},
        {{"-C", "other", "new", "x"},
         0,
         "Made \"x\" a working directory for a world. Next:\n  cd other/x && worldgen && viewer\n",
         "",
         "other/x/game/mods"},
        {{"-C", "other/", "new", "--", "-y"},
         0,
         "Made \"-y\" a working directory for a world. Next:\n  cd other/-y && worldgen && "
         "viewer\n",
         "",
         "other/-y/game/mods"},
        {{"-C", "other", "-C", "..", "new", "z z"},
         0,
         "Made \"z z\" a working directory for a world. Next:\n  cd 'other/../z z' && worldgen && "
         "viewer\n",
         "",
         "z z/game/mods"},
        {{"-C", "other", "new", dir.path + "/abs"},
         0,
         "Made \"" + dir.path + "/abs\" a working directory for a world. Next:\n  cd " + dir.path +
             "/abs && worldgen && viewer\n",
         "",
         "abs/game/mods"},
    };
    for (const auto& c : cases) {
        // With DISPLAY set, new suggests the viewer wherever the tests run. Otherwise its text
        // would depend on the machine.
        const Result result = run(tessaloam(c.args), {"DISPLAY=:7"});
        EXPECT_EQ(result.status, c.status) << shown(c.args);
        EXPECT_EQ(result.out, c.out) << shown(c.args);
        EXPECT_EQ(result.err, c.err) << shown(c.args);
        if (c.made != nullptr) {
            EXPECT_TRUE(fileExists(c.made)) << shown(c.args);
            std::remove(c.made);
        }
    }
    // Nothing was written where tessaloam was started.
    EXPECT_EQ(listDir("."), (std::set<std::string>{"w", "empty", "other", "z z", "abs"}));
    // The nodes command that failed in this directory must not have made anything there.
    EXPECT_EQ(listDir("empty"), std::set<std::string>{});
}

// Each command of the table reads its own command line before it changes directory, so that a
// usage error is said as one wherever -C points, and its help is printed from anywhere; a
// command line that is understood goes into the directory first.
TEST_F(CliTest, EachCommandChangesDirectoryOnceItsCommandLineIsUnderstood) {
    // A command understood without arguments goes there, and says so when -C leads nowhere; the
    // others are given arguments, and help stays where it is.
    const std::string nowhere =
        "tessaloam: cannot change to directory nowhere: No such file or directory\n";
    // The key is the command's name, and the value is the arguments to give it and the result to
    // expect. help is the one command here that succeeds, as it never needs the directory.
    const std::map<std::string, std::pair<std::vector<std::string>, Result>> understood = {
        {"render", {{"a.png"}, {2, 0, "", nowhere}}},
        {"generate", {{"--seed=1"}, {2, 0, "", nowhere}}},
        {"new", {{"x"}, {2, 0, "", nowhere}}},
        {"help", {{"new"}, {0, 0, "usage: tessaloam new DIR\n", ""}}},
    };
    for (const Command* command : COMMANDS) {
        // A command without an entry is run with no arguments and must fail at the directory. One
        // added to the table that requires an operand needs an entry here, or it would stop at a
        // usage error instead.
        const auto found = understood.find(command->name);
        std::vector<std::string> args = {"-C", "nowhere", command->name};
        Result expected = {2, 0, "", nowhere};
        if (found != understood.end()) {
            args.insert(args.end(), found->second.first.begin(), found->second.first.end());
            expected = found->second.second;
        }

        const Result result = run(tessaloam(args));
        EXPECT_EQ(result.status, expected.status) << shown(args);
        // Only the start is compared, because the entry for help gives just the first line of a
        // longer text.
        EXPECT_EQ(result.out.substr(0, expected.out.size()), expected.out) << shown(args);
        EXPECT_EQ(result.err, expected.err) << shown(args);

        // The unknown option comes last, after arguments that are fine. The error about it, and
        // not the one about nowhere, shows that the whole command line is read before the
        // directory is changed.
        std::vector<std::string> wrong = args;
        wrong.emplace_back("--no-such-option");
        const Result refused = run(tessaloam(wrong));
        EXPECT_EQ(refused.status, 2) << shown(wrong);
        EXPECT_EQ(refused.out, "") << shown(wrong);
        EXPECT_EQ(refused.err,
                  "tessaloam: unrecognized option '--no-such-option'\n" + usageLine(*command))
            << shown(wrong);

        // The same arguments with --help after them have to print the help of the command itself.
        // For "help new --help" that is the help of help, not of new.
        std::vector<std::string> help = args;
        help.emplace_back("--help");
        const Result helped = run(tessaloam(help));
        EXPECT_EQ(helped.status, 0) << shown(help);
        // The usage line ends in a newline, so the one added here makes the empty line between it
        // and the text.
        EXPECT_EQ(helped.out, usageLine(*command) + "\n" + command->help) << shown(help);
        EXPECT_EQ(helped.err, "") << shown(help);
    }
    // Neither nowhere nor the x given to new may have been made along the way.
    EXPECT_EQ(listDir("."), std::set<std::string>{});
}

// The cd that new prints must reach DIR whatever it is called, and without a display it points
// at what works in a terminal instead of the viewer.
TEST_F(CliTest, NewSuggestsACdThatWorksAndWhatRunsWithoutADisplay) {
    const std::string noDisplay = "There is no display for the viewer: tessaloam show draws the "
                                  "world in the terminal,\nand tessaloam render writes its picture "
                                  "to world/map.png.\n";
    // The names are ones that a shell or cd would take for something else: "-" is the previous
    // directory, "-dash" looks like options, and "~x" is a user's home. A leading dash gets "./"
    // before it, and other special characters get quotes. In "it's" the quote is closed, an
    // escaped one added, and the quote opened again. An empty DISPLAY counts as none.
    const struct {
        const char* dir;
        const char* display; // nullptr: unset
        std::string next;
    } cases[] = {
        {"plain", ":1", "cd plain && worldgen && viewer\n"},
        {"-dash", ":1", "cd ./-dash && worldgen && viewer\n"},
        {"-", ":1", "cd ./- && worldgen && viewer\n"},
        {"--", ":1", "cd ./-- && worldgen && viewer\n"},
        {"-a b", ":1", "cd './-a b' && worldgen && viewer\n"},
        {"~x", ":1", "cd '~x' && worldgen && viewer\n"},
        {"it's", ":1", "cd 'it'\\''s' && worldgen && viewer\n"},
        {"plain2", "", "cd plain2 && worldgen && tessaloam show\n" + noDisplay},
        {"-dash2", "", "cd ./-dash2 && worldgen && tessaloam show\n" + noDisplay},
        {"plain3", nullptr, "cd plain3 && worldgen && tessaloam show\n" + noDisplay},
    };
    for (const auto& c : cases) {
        // The second argument of run() can set a variable but not take one away, so env -u does
        // that for the case without DISPLAY. The "--" lets names with a leading dash through as
        // operands.
        const Result result =
            c.display != nullptr
                ? run(tessaloam({"new", "--", c.dir}), {std::string("DISPLAY=") + c.display})
                : run({"env", "-u", "DISPLAY", TESSALOAM, "new", "--", c.dir});
        EXPECT_EQ(result.status, 0) << c.dir << ": " << result.err;
        EXPECT_EQ(result.out, "Made \"" + std::string(c.dir) + "\"" +
                                  " a working directory for a world. Next:\n  " + c.next)
            << c.dir;
        // What it says to type really gets there.
        const std::string cd = c.next.substr(0, c.next.find(" && "));
        const Result shell = run({"/bin/sh", "-c", cd + " && test -f game/mods && pwd"});
        EXPECT_EQ(shell.status, 0) << cd << ": " << shell.err;
        // pwd has to print the new directory and nothing else, so a cd that went to another place,
        // or printed a path of its own as "cd -" does, fails here.
        EXPECT_EQ(shell.out, dir.path + "/" + c.dir + "\n") << cd;
    }
}

// Colour of check's output.

const char* const ESC = "\x1b";

// check's plain output as GCC colours it: the location in bold, "warning:" in bold magenta.
std::string coloured(const std::string& plain) {
    std::istringstream lines(plain);
    std::string result;
    for (std::string line; std::getline(lines, line);) {
        // In "world/seed: warning: x" the match is at 10. The first 11 characters, colon included,
        // go in bold. ": warning:" is 10 characters long, so the rest is taken from 20 and starts
        // with the space.
        const std::string::size_type at = line.find(": warning: ");
        // The text returned here cannot equal the program's output, so the comparison fails and
        // shows the line that was not a warning.
        if (at == std::string::npos)
            return "no warning in: " + line;
        result += std::string(ESC) + "[1m" + line.substr(0, at + 1) + ESC + "[0m " + ESC +
                  "[1;35mwarning:" + ESC + "[0m" + line.substr(at + 10) + "\n";
    }
    return result;
}

// Runs argv on a pseudo-terminal with exactly the environment given, and returns what it wrote
// there and its exit status.
Result runOnTerminal(const std::vector<std::string>& argv, const std::vector<std::string>& env) {
    // The pointers refer to the strings of argv and env, which outlive the call. execve() takes
    // char* without changing the text, hence the const_cast, and needs a null pointer at the end
    // of both lists.
    std::vector<char*> args;
    for (const std::string& arg : argv)
        args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    std::vector<char*> envp;
    for (const std::string& entry : env)
        envp.push_back(const_cast<char*>(entry.c_str()));
    envp.push_back(nullptr);
    // Raw, so that the terminal hands over the bytes as written, "\n" not turned into "\r\n".
    termios raw = {};
    cfmakeraw(&raw);
    int master = -1;
    // The child gets the new terminal as its standard input, output and error. The parent reads
    // and writes the other side through master.
    const pid_t pid = forkpty(&master, nullptr, &raw, nullptr);
    if (pid < 0)
        throw std::runtime_error(std::string("forkpty: ") + std::strerror(errno));
    if (pid == 0) {
        // The alarm outlasts execve(), so a program that hangs is ended after 30 seconds instead
        // of holding up the tests. Its status is then -1.
        alarm(30);
        // execve() does not search PATH, so the first argument has to be a path. It returns only
        // if it fails, and _exit() then ends the child without running the test program's exit
        // handlers or flushing its copied buffers.
        execve(args[0], args.data(), envp.data());
        _exit(127);
    }
    Result result;
    char buffer[4096];
    for (;;) {
        // errno means something only when read() returned -1. An interrupted read is tried again,
        // and any other end stops the loop with what was read so far.
        const ssize_t n = read(master, buffer, sizeof buffer);
        if (n > 0)
            result.out.append(buffer, static_cast<std::size_t>(n));
        else if (n == 0 || errno != EINTR)
            break; // EIO once the program has closed its side
    }
    close(master);
    int status = 0;
    // The wait comes after all output is read. A program that fills the terminal's buffer blocks
    // until someone reads, so waiting first could last until the alarm.
    waitpid(pid, &status, 0);
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

TEST_F(CliTest, CheckColoursItsWarningsWhereAPersonReadsThem) {
    // The added newline gives check something to warn of in the mod's file, and the seed "x" does
    // so in the world. With two files at fault, the colours are tested on more than one line.
    makeWorkingDir(shippedDefinitions() + "\n");
    writeFile("world/seed", "x");
    const Result plainRun = run(tessaloam({"check", "--color=never"}));
    ASSERT_EQ(plainRun.status, 1) << plainRun.err;
    const std::string plain = plainRun.out;
    ASSERT_NE(plain.find("mods/tessaloam:"), std::string::npos) << plain;
    ASSERT_NE(plain.find("world/seed: warning: "), std::string::npos) << plain;
    // The coloured text is derived from the plain one, so the two may differ in nothing but the
    // escape sequences.
    const std::string colour = coloured(plain);

    // Through a pipe: auto never colours.
    const struct {
        std::vector<std::string> args;
        std::vector<std::string> env;
        bool colour;
    } piped[] = {
        {{"check"}, {"TERM=xterm", "NO_COLOR="}, false},
        {{"check", "--color=auto"}, {"TERM=xterm", "NO_COLOR="}, false},
        {{"check", "--color=always"}, {"TERM=xterm", "NO_COLOR="}, true},
        {{"check", "--color", "always"}, {"TERM=dumb", "NO_COLOR=1"}, true},
        {{"check", "--colour=always"}, {"TERM=xterm"}, true},
        {{"check", "--col=always", "--color=never"}, {"TERM=xterm"}, false},
        {{"-C", ".", "check", "--color=always"}, {"TERM=xterm"}, true},
    };
    // --color=always wins over TERM=dumb and NO_COLOR=1, and the last of several --color options
    // counts. --colour is accepted as another spelling.
    for (const auto& c : piped) {
        const Result result = run(tessaloam(c.args), c.env);
        EXPECT_EQ(result.status, 1) << shown(c.args);
        EXPECT_EQ(result.out, c.colour ? colour : plain) << shown(c.args);
    }

    // On a terminal, auto looks at TERM and NO_COLOR; absent means unset.
    const std::string path = "PATH=/usr/bin:/bin";
    // NO_COLOR turns colour off with any value that is not empty, "0" included, while an empty one
    // counts as unset. TERM has to be set, not empty and not dumb. An explicit always or never
    // overrides both.
    const struct {
        std::vector<std::string> args;
        std::vector<std::string> env;
        bool colour;
    } terminal[] = {
        {{"check"}, {path, "TERM=xterm"}, true},
        {{"check", "--color=auto"}, {path, "TERM=xterm-256color"}, true},
        {{"check"}, {path, "TERM=xterm", "NO_COLOR="}, true},
        {{"check"}, {path, "TERM=xterm", "NO_COLOR=1"}, false},
        {{"check"}, {path, "TERM=xterm", "NO_COLOR=0"}, false},
        {{"check"}, {path, "TERM=dumb"}, false},
        {{"check"}, {path}, false},
        {{"check"}, {path, "TERM="}, false},
        {{"check", "--color=never"}, {path, "TERM=xterm"}, false},
        {{"check", "--color=always"}, {path, "TERM=dumb", "NO_COLOR=1"}, true},
    };
    for (const auto& c : terminal) {
        const Result result = runOnTerminal(tessaloam(c.args), c.env);
        std::string what = shown(c.args);
        // Many cases share the same arguments, so the environment is added to tell them apart in a
        // failure.
        for (const std::string& entry : c.env)
            what += " " + entry;
        EXPECT_EQ(result.status, 1) << what;
        EXPECT_EQ(result.out, c.colour ? colour : plain) << what;
    }
    // Piped on from a terminal, as into a pager: standard error is still the terminal.
    const Result paged =
        runOnTerminal({"/bin/sh", "-c", "\"$0\" check | cat", TESSALOAM}, {path, "TERM=xterm"});
    // Only standard output is a pipe here, so plain text shows that the choice rests on it and not
    // on standard error. The program is passed as "$0", which spares quoting its path. The shell's
    // status is that of cat, so it says nothing about check.
    EXPECT_EQ(paged.out, plain);
}

} // namespace
