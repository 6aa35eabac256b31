// tessaloam's command line as a user types it: option forms, -C, help, usage errors, the colour
// of check's output, show against render's picture, and the bash completion.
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

const std::string USAGE = "usage: tessaloam [-C DIR] COMMAND [OPTION]... [ARG]...\n";
const std::string RENDER_USAGE = "usage: tessaloam render [-s N] [FILE]\n";
const std::string GENERATE_USAGE = "usage: tessaloam generate [-s N] [-f]\n";
const std::string CHECK_USAGE = "usage: tessaloam check [--color=WHEN]\n";
const std::string NEW_USAGE = "usage: tessaloam new DIR\n";
const std::string HELP_USAGE = "usage: tessaloam help [COMMAND]\n";

std::vector<std::string> tessaloam(const std::vector<std::string>& args) {
    std::vector<std::string> argv = {TESSALOAM};
    argv.insert(argv.end(), args.begin(), args.end());
    return argv;
}

std::string shown(const std::vector<std::string>& args) {
    std::string what;
    for (const std::string& arg : args)
        what += " '" + arg + "'";
    return what;
}

// The width that a PNG file's header gives, without decoding pictures of thousands of pixels.
long pngWidth(const std::string& path) {
    const std::string file = readFile(path);
    if (file.size() < 24 || file.compare(1, 3, "PNG") != 0)
        return -1;
    long width = 0;
    for (int i = 16; i < 20; i++)
        width = width << 8 | static_cast<unsigned char>(file[static_cast<std::size_t>(i)]);
    return width;
}

class CliTest : public ::testing::Test {
  protected:
    TempDir dir;
};

// Every wrong command line exits 2 and changes nothing, with glibc's message or one in its style,
// and then the usage line of the command.
TEST_F(CliTest, UsageErrorsSayWhyAndPrintTheUsageLine) {
    makeWorkingDir(shippedDefinitions());
    writeFile("world/map", "old map");
    writeFile("world/seed", "7");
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
        {{"render", "--scaleX3"}, "tessaloam: unrecognized option '--scaleX3'\n" + RENDER_USAGE},
        {{"render", "--scale"},
         "tessaloam: option '--scale' requires an argument\n" + RENDER_USAGE},
        {{"render", "-s"}, "tessaloam: option requires an argument -- 's'\n" + RENDER_USAGE},
        {{"render", "--flora"}, "tessaloam: unrecognized option '--flora'\n" + RENDER_USAGE},
        {{"render", "a.png", "b.png"}, "tessaloam: unexpected argument 'b.png'\n" + RENDER_USAGE},
        {{"render", ""}, "tessaloam: FILE must not be empty\n" + RENDER_USAGE},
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
        if (scale[0] != '\0')
            forms.push_back({"render", std::string("-s") + scale});
        for (const std::vector<std::string>& args : forms) {
            const Result result = run(tessaloam(args));
            EXPECT_EQ(result.status, 2) << shown(args);
            EXPECT_EQ(result.err, "tessaloam: --scale must be a whole number from 1 to 16, not '" +
                                      std::string(scale) + "'\n" + RENDER_USAGE)
                << shown(args);
        }
    }
    for (const char* seed :
         {"2147483648", "-2147483649", "1.5", "", "12\n", "+1", "0x10", "--1", " 1"}) {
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
    EXPECT_EQ(listDir("world"), (std::set<std::string>{"map", "seed"}));
}

// help in all its spellings prints the same text on standard output and exits 0.
TEST_F(CliTest, HelpInEveryFormPrintsTheSameText) {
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
    EXPECT_EQ(help.out.rfind(USAGE, 0), 0u) << help.out;
    for (const char* command :
         {"check", "nodes", "render", "show", "generate", "new", "find", "help"}) {
        EXPECT_NE(help.out.find(std::string("\n  ") + command + " "), std::string::npos) << command;
        const Result own = run(tessaloam({"help", command}));
        EXPECT_EQ(own.out.rfind(std::string("usage: tessaloam ") + command, 0), 0u) << own.out;
    }
    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
             {"--version"}, {"--vers"}, {"-C", "x", "--version"}}) {
        const Result version = run(tessaloam(args));
        EXPECT_EQ(version.status, 0) << shown(args);
        EXPECT_EQ(version.out, std::string("tessaloam ") + TESSALOAM_VERSION + "\n") << shown(args);
    }
}

// Each form of an option has the same effect, before or after the operand, abbreviated or not;
// "--" ends the options, so what follows is an operand even when it looks like one.
TEST_F(CliTest, EachOptionFormHasItsEffect) {
    makeWorkingDir(shippedDefinitions());
    ASSERT_EQ(run({WORLDGEN}).status, 0);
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
        std::remove(c.file);
    }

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
    EXPECT_NE(maps[std::make_pair(std::string("5"), true)],
              maps[std::make_pair(std::string("5"), false)]);
}

// -C DIR runs the command in DIR, from anywhere; messages name files as they are found from DIR,
// and the cd that new suggests works from where the user is.
TEST_F(CliTest, DirectoryOptionRunsTheCommandThere) {
    ASSERT_EQ(mkdir("w", 0755), 0);
    ASSERT_EQ(chdir("w"), 0);
    makeWorkingDir(shippedDefinitions());
    ASSERT_EQ(run({WORLDGEN}).status, 0);
    ASSERT_EQ(chdir(dir.path.c_str()), 0);
    ASSERT_EQ(mkdir("empty", 0755), 0);
    ASSERT_EQ(mkdir("other", 0755), 0);
    const std::string nodes = [] {
        TempDir shipped;
        makeWorkingDir(shippedDefinitions());
        return run(tessaloam({"nodes"})).out;
    }();
    ASSERT_NE(nodes, "");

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
         1,
         "",
         "tessaloam: cannot change to directory nowhere: No such file or directory\n",
         nullptr},
        {{"-C", "w/game/mods", "nodes"},
         1,
         "",
         "tessaloam: cannot change to directory w/game/mods: Not a directory\n",
         nullptr},
        {{"-C", "other", "new", "x"},
         0,
         "Made x a working directory for a world. Next:\n  cd other/x && worldgen && viewer\n",
         "",
         "other/x/game/mods"},
        {{"-C", "other/", "new", "--", "-y"},
         0,
         "Made -y a working directory for a world. Next:\n  cd other/-y && worldgen && viewer\n",
         "",
         "other/-y/game/mods"},
        {{"-C", "other", "-C", "..", "new", "z z"},
         0,
         "Made z z a working directory for a world. Next:\n  cd 'other/../z z' && worldgen && "
         "viewer\n",
         "",
         "z z/game/mods"},
        {{"-C", "other", "new", dir.path + "/abs"},
         0,
         "Made " + dir.path + "/abs a working directory for a world. Next:\n  cd " + dir.path +
             "/abs && worldgen && viewer\n",
         "",
         "abs/game/mods"},
    };
    for (const auto& c : cases) {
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
    EXPECT_EQ(listDir("empty"), std::set<std::string>{});
}

// The cd that new prints must reach DIR whatever it is called, and without a display it points
// at what works in a terminal instead of the viewer.
TEST_F(CliTest, NewSuggestsACdThatWorksAndWhatRunsWithoutADisplay) {
    const std::string noDisplay = "There is no display for the viewer: tessaloam show draws the "
                                  "world in the terminal,\nand tessaloam render writes its picture "
                                  "to world/map.png.\n";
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
        const Result result =
            c.display != nullptr
                ? run(tessaloam({"new", "--", c.dir}), {std::string("DISPLAY=") + c.display})
                : run({"env", "-u", "DISPLAY", TESSALOAM, "new", "--", c.dir});
        EXPECT_EQ(result.status, 0) << c.dir << ": " << result.err;
        EXPECT_EQ(result.out, "Made " + std::string(c.dir) +
                                  " a working directory for a world. Next:\n  " + c.next)
            << c.dir;
        // What it says to type really gets there.
        const std::string cd = c.next.substr(0, c.next.find(" && "));
        const Result shell = run({"/bin/sh", "-c", cd + " && test -f game/mods && pwd"});
        EXPECT_EQ(shell.status, 0) << cd << ": " << shell.err;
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
        const std::string::size_type at = line.find(": warning: ");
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
    const pid_t pid = forkpty(&master, nullptr, &raw, nullptr);
    if (pid < 0)
        throw std::runtime_error(std::string("forkpty: ") + std::strerror(errno));
    if (pid == 0) {
        alarm(30);
        execve(args[0], args.data(), envp.data());
        _exit(127);
    }
    Result result;
    char buffer[4096];
    for (;;) {
        const ssize_t n = read(master, buffer, sizeof buffer);
        if (n > 0)
            result.out.append(buffer, static_cast<std::size_t>(n));
        else if (n == 0 || errno != EINTR)
            break; // EIO once the program has closed its side
    }
    close(master);
    int status = 0;
    waitpid(pid, &status, 0);
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

TEST_F(CliTest, CheckColoursItsWarningsWhereAPersonReadsThem) {
    makeWorkingDir(shippedDefinitions() + "\n");
    writeFile("world/seed", "x");
    const Result plainRun = run(tessaloam({"check", "--color=never"}));
    ASSERT_EQ(plainRun.status, 1) << plainRun.err;
    const std::string plain = plainRun.out;
    ASSERT_NE(plain.find("mods/tessaloam:"), std::string::npos) << plain;
    ASSERT_NE(plain.find("world/seed: warning: "), std::string::npos) << plain;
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
    for (const auto& c : piped) {
        const Result result = run(tessaloam(c.args), c.env);
        EXPECT_EQ(result.status, 1) << shown(c.args);
        EXPECT_EQ(result.out, c.colour ? colour : plain) << shown(c.args);
    }

    // On a terminal, auto looks at TERM and NO_COLOR; absent means unset.
    const std::string path = "PATH=/usr/bin:/bin";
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
        for (const std::string& entry : c.env)
            what += " " + entry;
        EXPECT_EQ(result.status, 1) << what;
        EXPECT_EQ(result.out, c.colour ? colour : plain) << what;
    }
    // Piped on from a terminal, as into a pager: standard error is still the terminal.
    const Result paged =
        runOnTerminal({"/bin/sh", "-c", "\"$0\" check | cat", TESSALOAM}, {path, "TERM=xterm"});
    EXPECT_EQ(paged.out, plain);
}

// show.

// The colours 16 to 255 of the 256-colour palette: a 6x6x6 cube, then 24 greys.
unsigned paletteEntry(int index) {
    if (index >= 232) {
        const unsigned grey = 8 + 10 * static_cast<unsigned>(index - 232);
        return grey << 16 | grey << 8 | grey;
    }
    const unsigned levels[] = {0, 95, 135, 175, 215, 255};
    const int i = index - 16;
    return levels[i / 36] << 16 | levels[i / 6 % 6] << 8 | levels[i % 6];
}

long distance(unsigned a, unsigned b) {
    long sum = 0;
    for (int shift = 0; shift <= 16; shift += 8) {
        const long d = static_cast<long>(a >> shift & 0xff) - static_cast<long>(b >> shift & 0xff);
        sum += d * d;
    }
    return sum;
}

// A colour that show set: exact (0xRRGGBB) or a palette index; -1 where none is set.
struct Shown {
    long exact = -1;
    int index = -1;
};

struct Cells {
    std::string error;
    Shown cell[50][50]; // [x][y]
};

// Reads show's output as a terminal would: the escapes set the colours that each half block is
// drawn in, and ESC[0m at the end of each line resets them.
Cells parseShow(const std::string& out) {
    Cells cells;
    std::istringstream lines(out);
    int row = 0;
    for (std::string line; std::getline(lines, line); row++) {
        if (row >= 25) {
            cells.error = "more than 25 lines";
            return cells;
        }
        const std::string end = std::string(ESC) + "[0m";
        if (line.size() < end.size() || line.compare(line.size() - end.size(), end.size(), end)) {
            cells.error = "line " + std::to_string(row) + " does not end in ESC[0m";
            return cells;
        }
        line.erase(line.size() - end.size());
        Shown fg, bg;
        int x = 0;
        std::size_t i = 0;
        while (i < line.size()) {
            if (line.compare(i, 3, "\xe2\x96\x80") == 0) {
                if (x >= 50 || (fg.exact < 0 && fg.index < 0) || (bg.exact < 0 && bg.index < 0)) {
                    cells.error = "line " + std::to_string(row) + ": a block past 50 or uncoloured";
                    return cells;
                }
                cells.cell[x][2 * row] = fg;
                cells.cell[x][2 * row + 1] = bg;
                x++;
                i += 3;
                continue;
            }
            const std::size_t m = line.find('m', i);
            if (line.compare(i, 2, std::string(ESC) + "[") != 0 || m == std::string::npos) {
                cells.error = "unexpected byte in line " + std::to_string(row);
                return cells;
            }
            std::vector<long> numbers;
            std::istringstream codes(line.substr(i + 2, m - i - 2));
            for (std::string code; std::getline(codes, code, ';');)
                numbers.push_back(std::stol(code));
            Shown colour;
            if (numbers.size() == 5 && numbers[1] == 2)
                colour.exact = numbers[2] << 16 | numbers[3] << 8 | numbers[4];
            else if (numbers.size() == 3 && numbers[1] == 5)
                colour.index = static_cast<int>(numbers[2]);
            else
                numbers.clear();
            if (!numbers.empty() && numbers[0] == 38)
                fg = colour;
            else if (!numbers.empty() && numbers[0] == 48)
                bg = colour;
            else {
                cells.error = "unexpected escape " + line.substr(i + 1, m - i);
                return cells;
            }
            i = m + 1;
        }
        if (x != 50) {
            cells.error = "line " + std::to_string(row) + " has " + std::to_string(x) + " blocks";
            return cells;
        }
    }
    if (row != 25)
        cells.error = std::to_string(row) + " lines";
    return cells;
}

TEST_F(CliTest, ShowDrawsEachCellInTheColourRenderGivesIt) {
    // Many colours, ids that no mod defines, an overlong entry, and lines that stop short or are
    // missing, so that cells are left out.
    std::string many;
    for (int i = 0; i < 60; i++) {
        char line[32];
        std::snprintf(line, sizeof line, "n%d #%02x%02x%02x\n", i, (i * 37) % 256,
                      (i * 91 + 40) % 256, (i * 53 + 7) % 256);
        many += line;
    }
    std::string patchy;
    for (int x = 0; x < 48; x++) {
        const int entries = x % 7 == 3 ? 31 : 50;
        for (int y = 0; y < entries; y++)
            patchy += std::to_string(x == 5 && y == 5 ? 77777 : (x * 13 + y * 7) % 70) + " ";
        patchy += "\n";
    }
    const struct {
        const char* what;
        std::string definitions;
        std::string map; // empty: worldgen's
    } worlds[] = {
        {"worldgen's world", shippedDefinitions(), ""},
        {"many colours, with unknown", many + "unknown #ff00ff\n", patchy},
        {"many colours, no unknown", many, patchy},
    };
    for (const auto& world : worlds) {
        TempDir worldDir;
        makeWorkingDir(world.definitions);
        if (world.map.empty())
            ASSERT_EQ(run({WORLDGEN}).status, 0);
        else
            writeFile("world/map", world.map);
        ASSERT_EQ(run(tessaloam({"render", "../picture.png"})).status, 0) << world.what;
        Picture picture;
        ASSERT_TRUE(readPng("../picture.png", picture)) << world.what;
        const std::set<std::string> before[] = {listDir("."), listDir("world")};
        for (const char* colorterm : {"truecolor", "24bit", "", "yes", "256"}) {
            const Result result = run(tessaloam({"show"}), {std::string("COLORTERM=") + colorterm});
            const std::string what = std::string(world.what) + ", COLORTERM=" + colorterm;
            ASSERT_EQ(result.status, 0) << what << ": " << result.err;
            EXPECT_EQ(result.err, "") << what;
            const Cells cells = parseShow(result.out);
            ASSERT_EQ(cells.error, "") << what;
            const bool exact =
                std::string(colorterm) == "truecolor" || std::string(colorterm) == "24bit";
            int failures = 0;
            for (int x = 0; x < 50 && failures < 5; x++) {
                for (int y = 0; y < 50 && failures < 5; y++) {
                    const unsigned drawn = picture.pixel(x * 15 + 7, y * 15 + 7);
                    const Shown& cell = cells.cell[x][y];
                    std::string wrong;
                    if (exact && cell.exact != static_cast<long>(drawn))
                        wrong = "not the exact colour";
                    if (!exact && (cell.index < 16 || cell.index > 255))
                        wrong = "not a palette colour from 16 to 255";
                    for (int other = 16; wrong.empty() && !exact && other < 256; other++) {
                        if (distance(paletteEntry(other), drawn) <
                            distance(paletteEntry(cell.index), drawn))
                            wrong = "palette colour " + std::to_string(other) + " is nearer";
                    }
                    if (!wrong.empty()) {
                        failures++;
                        ADD_FAILURE() << what << ": cell " << x << "," << y << " drawn #"
                                      << std::hex << drawn << ": " << wrong;
                    }
                }
            }
            EXPECT_EQ(listDir("."), before[0]) << what;
            EXPECT_EQ(listDir("world"), before[1]) << what;
        }
    }
}

TEST_F(CliTest, ShowFailuresAreReported) {
    const struct {
        const char* what;
        bool world;
        std::vector<std::string> argv;
        const char* err;
    } cases[] = {
        {"no mod list",
         false,
         {TESSALOAM, "show"},
         "tessaloam: cannot open game/mods: No such file or directory\n"
         "tessaloam: to make a working directory with the default mods, run: tessaloam new DIR\n"},
        {"no world",
         true,
         {TESSALOAM, "show"},
         "tessaloam: cannot open world/map: No such file or directory\n"},
        {"a full standard output",
         true,
         {"/bin/sh", "-c", "exec \"$0\" show >/dev/full", TESSALOAM},
         "tessaloam: cannot write standard output: No space left on device\n"},
    };
    for (const auto& c : cases) {
        TempDir caseDir;
        if (c.world) {
            makeWorkingDir(shippedDefinitions());
            if (std::string(c.what) != "no world") {
                ASSERT_EQ(run({WORLDGEN}).status, 0);
            }
        }
        const Result result = run(c.argv);
        EXPECT_EQ(result.status, 1) << c.what;
        EXPECT_EQ(result.out, "") << c.what;
        EXPECT_EQ(result.err, c.err) << c.what;
    }
}

// The completion, called as bash calls it for the line typed so far, in a directory with a few
// files: bash splits "--opt=value" into three words, as its COMP_WORDBREAKS has "=". Outside a
// real completion compopt cannot be asked, so a stand-in notes the one option that a user sees,
// no space after a completed "--opt=". The completion runs in the user's own shell, so it must
// leave that shell in the directory it found it in.
TEST_F(CliTest, BashCompletesCommandsOptionsAndFiles) {
    ASSERT_EQ(mkdir("w", 0755), 0);
    ASSERT_EQ(mkdir("w/shots", 0755), 0);
    ASSERT_EQ(mkdir("sub", 0755), 0);
    for (const char* file : {"a.png", "B.PNG", "notes.txt", "w/in.png", "w/map", "sub/c.png"})
        writeFile(file, "");
    const char* const script = R"sh(
source /usr/share/bash-completion/bash_completion || exit 3
source "$0" || exit 3
complete -p tessaloam | grep -q -- '-F _tessaloam' || exit 4
nospace=
compopt() { [[ " $* " == *" -o nospace "* ]] && nospace=1; return 0; }
start=$PWD
line=$1
COMP_LINE=$line
COMP_POINT=${#line}
COMP_WORDS=()
read -ra parts <<<"$line"
for part in "${parts[@]}"; do
    if [[ $part == *=* ]]; then
        COMP_WORDS+=("${part%%=*}" "=" "${part#*=}")
    else
        COMP_WORDS+=("$part")
    fi
done
[[ $line == *" " ]] && COMP_WORDS+=("")
COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
_tessaloam tessaloam "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
((${#COMPREPLY[@]} == 0)) || printf '%s\n' "${COMPREPLY[@]}" | LC_ALL=C sort
[[ -z $nospace ]] || echo "(nospace)"
[[ $PWD == "$start" ]] || echo "(left in $PWD)"
)sh";
    const struct {
        const char* line;
        const char* expected; // sorted, one a line
    } cases[] = {
        {"tessaloam ", "check\nfind\ngenerate\nhelp\nnew\nnodes\nrender\nshow\n"},
        {"tessaloam re", "render\n"},
        {"tessaloam n", "new\nnodes\n"},
        {"tessaloam --", "--directory=\n--help\n--version\n(nospace)\n"},
        {"tessaloam --d", "--directory=\n(nospace)\n"},
        {"tessaloam -C ", "sub\nw\n"},
        {"tessaloam -C w ", "check\nfind\ngenerate\nhelp\nnew\nnodes\nrender\nshow\n"},
        {"tessaloam --directory=", "sub\nw\n"},
        {"tessaloam render ", "B.PNG\na.png\nsub\nw\n"},
        {"tessaloam render s", "sub\n"},
        {"tessaloam render -s 2 ", "B.PNG\na.png\nsub\nw\n"},
        {"tessaloam -C w render ", "in.png\nshots\n"},
        {"tessaloam --directory=w render i", "in.png\n"},
        {"tessaloam -Cw render ", "in.png\nshots\n"},
        {"tessaloam -C ~/w render ", "in.png\nshots\n"},
        // Each -C from the last, as tessaloam takes them.
        {"tessaloam -C sub -C ../w render ", "in.png\nshots\n"},
        {"tessaloam -C sub --directory=../w -C . render ", "in.png\nshots\n"},
        {"tessaloam -C sub -C ~/w render ", "in.png\nshots\n"},
        {"tessaloam render -", "--help\n--scale=\n-h\n-s\n"},
        {"tessaloam render --scale=1", "1\n10\n11\n12\n13\n14\n15\n16\n"},
        {"tessaloam render --sc", "--scale=\n(nospace)\n"},
        // An abbreviated option takes its value as the whole one does.
        {"tessaloam render --sc=", "1\n10\n11\n12\n13\n14\n15\n16\n2\n3\n4\n5\n6\n7\n8\n9\n"},
        {"tessaloam render --sc 1", "1\n10\n11\n12\n13\n14\n15\n16\n"},
        {"tessaloam --dir w render ", "in.png\nshots\n"},
        {"tessaloam --dir=w render ", "in.png\nshots\n"},
        {"tessaloam --dir ", "sub\nw\n"},
        {"tessaloam check --col ", "always\nauto\nnever\n"},
        {"tessaloam generate --se -", ""},
        // The value of an option it does not know is not taken for the FILE.
        {"tessaloam render --bogus=", ""},
        {"tessaloam render -s 9", "9\n"},
        {"tessaloam new ", "sub\nw\n"},
        {"tessaloam -C w new ", "shots\n"},
        {"tessaloam check --", "--color=\n--help\n"},
        {"tessaloam check --color=", "always\nauto\nnever\n"},
        {"tessaloam check --color=a", "always\nauto\n"},
        {"tessaloam check --c", "--color=\n(nospace)\n"},
        {"tessaloam generate --", "--flora\n--help\n--seed=\n"},
        {"tessaloam generate --s", "--seed=\n(nospace)\n"},
        {"tessaloam generate --seed=", ""},
        {"tessaloam find --",
         "--clock\n--count\n--from=\n--help\n--jobs=\n--limit=\n--pond=\n--tree=\n"},
        {"tessaloam find --p", "--pond=\n(nospace)\n"},
        {"tessaloam find --c", "--clock\n--count\n"},
        {"tessaloam find --tr=", ""},
        {"tessaloam find --jobs ", ""},
        {"tessaloam find ", ""},
        {"tessaloam help f", "find\n"},
        {"tessaloam check ", ""},
        {"tessaloam help ", "check\nfind\ngenerate\nhelp\nnew\nnodes\nrender\nshow\n"},
        {"tessaloam help s", "show\n"},
        {"tessaloam help check ", ""},
        {"tessaloam -C w help render s", ""},
    };
    for (const auto& c : cases) {
        const Result result =
            run({"bash", "--norc", "-c", script, COMPLETION, c.line}, {"HOME=" + dir.path});
        EXPECT_EQ(result.status, 0) << c.line << ": " << result.err;
        EXPECT_EQ(result.out, c.expected) << "'" << c.line << "'";
        EXPECT_EQ(result.err, "") << "'" << c.line << "'";
    }
}

} // namespace
