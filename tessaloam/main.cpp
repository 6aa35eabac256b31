// tessaloam: the companion of worldgen and viewer for modders and keepers of worlds. It reads
// the mods and the world through the same code as the two programs.
#include "commands.h"
#include "seed.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <getopt.h>
#include <optional>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

const char* const USAGE = "usage: tessaloam [-C DIR] COMMAND [OPTION]... [ARG]...\n";

const char* const HELP =
    "usage: tessaloam [-C DIR] COMMAND [OPTION]... [ARG]...\n"
    "       tessaloam help [COMMAND] | --help | --version\n"
    "\n"
    "Checks, lists, draws and rebuilds the world of the working directory, which holds\n"
    "game/mods, mods/ and world/, as worldgen and viewer read them, and finds the seeds of\n"
    "worlds.\n"
    "\n"
    "  -C, --directory=DIR   work in DIR, as if started there (repeated: each from the last)\n"
    "  -h, --help            print this help; COMMAND --help prints the command's\n"
    "      --version         print the version\n"
    "\n"
    "Commands:\n"
    "  check [--color=WHEN]           report problems of the mods and the world\n"
    "  nodes                          list the nodes: id, full name, colour\n"
    "  render [-s N] [FILE]           draw the world as a PNG (default world/map.png)\n"
    "  show                           draw the world in the terminal\n"
    "  generate [-s N] [-f]           make the world of a seed (default world/seed)\n"
    "  new DIR                        make DIR a working directory with the default mods\n"
    "  find [--pond=A-B] [--tree=A-B] list the seeds of a pond and trees where asked\n"
    "  help [COMMAND]                 print this help, or a command's\n"
    "\n"
    "Options may follow operands; '--' ends them. Long options may be abbreviated to any\n"
    "unambiguous prefix. Run 'tessaloam help COMMAND' for the options of a command.\n";

enum Name { CHECK, NODES, RENDER, SHOW, GENERATE, NEW, FIND, HELP_COMMAND };

// Values of long options that have no short form.
enum { COLOR = 256 };

const option HELP_ONLY[] = {{"help", no_argument, nullptr, 'h'}, {}};
const option CHECK_OPTIONS[] = {{"help", no_argument, nullptr, 'h'},
                                {"color", required_argument, nullptr, COLOR},
                                {"colour", required_argument, nullptr, COLOR},
                                {}};
const option RENDER_OPTIONS[] = {
    {"help", no_argument, nullptr, 'h'}, {"scale", required_argument, nullptr, 's'}, {}};
const option GENERATE_OPTIONS[] = {{"help", no_argument, nullptr, 'h'},
                                   {"seed", required_argument, nullptr, 's'},
                                   {"flora", no_argument, nullptr, 'f'},
                                   {}};

struct Command {
    Name name;
    const char* word;
    const char* shortOptions;
    const option* longOptions;
    const char* usage;
    const char* help;
};

const Command COMMANDS[] = {
    {CHECK, "check", "h", CHECK_OPTIONS, "usage: tessaloam check [--color=WHEN]\n",
     "Reports every problem of game/mods, the mod files, world/map and world/seed, one a line\n"
     "on standard output as FILE:LINE: warning: MESSAGE, or FILE: warning: MESSAGE for the\n"
     "whole file. Prints nothing when all is well.\n"
     "\n"
     "      --color=WHEN   auto (the default), always or never: the location in bold and\n"
     "                     \"warning:\" in magenta; auto colours only a terminal whose TERM is\n"
     "                     set and not \"dumb\", and only while NO_COLOR is unset or empty\n"
     "\n"
     "Exit status: 0 nothing found, 1 problems found, 2 game/mods cannot be read or the\n"
     "report cannot be written.\n"},
    {NODES, "nodes", "h", HELP_ONLY, "usage: tessaloam nodes\n",
     "Lists the registered nodes in id order, one a line: the id, a tab, the full name, a tab,\n"
     "the colour the viewer draws as #rrggbb. Bytes outside printable ASCII, and the\n"
     "backslash, are written as \\xHH.\n"},
    {RENDER, "render", "hs:", RENDER_OPTIONS, "usage: tessaloam render [-s N] [FILE]\n",
     "Writes the picture that the viewer shows of world/map as a PNG file, by default\n"
     "world/map.png, without any display; FILE - is standard output. Each of the viewer's\n"
     "pixels becomes N by N pixels.\n"
     "\n"
     "  -s, --scale=N   1 to 16 (default 1), in decimal: the picture is 750 times N pixels\n"
     "                  square\n"},
    {SHOW, "show", "h", HELP_ONLY, "usage: tessaloam show\n",
     "Draws world/map in the terminal in the viewer's colours: 25 lines of 50 characters,\n"
     "each the upper half block in the colour of one cell on the colour of the cell below.\n"
     "Exact colours when COLORTERM is truecolor or 24bit, otherwise the nearest of the\n"
     "256-colour palette. Writes nothing to disk.\n"},
    {GENERATE, "generate", "hs:f", GENERATE_OPTIONS, "usage: tessaloam generate [-s N] [-f]\n",
     "Makes a world as worldgen does, from the given seed instead of the clock, and writes\n"
     "world/seed and world/map. Without --seed it rebuilds the world of the seed recorded in\n"
     "world/seed, under the ids of the mods as they are now.\n"
     "\n"
     "  -s, --seed=N    a decimal number from -2147483648 to 2147483647\n"
     "  -f, --flora     plant flowers after the trees\n"},
    {NEW, "new", "h", HELP_ONLY, "usage: tessaloam new DIR\n",
     "Makes DIR, and its parents where missing, a working directory: game/mods and\n"
     "mods/tessaloam copied from the default data installed with tessaloam, and an empty\n"
     "world/. Refuses, changing nothing, when DIR already holds any of them.\n"},
    {FIND, "find", "h", FIND_OPTIONS, FIND_USAGE, FIND_HELP},
    {HELP_COMMAND, "help", "h", HELP_ONLY, "usage: tessaloam help [COMMAND]\n",
     "Prints the help of tessaloam, or of the command.\n"},
};

int usageError(const Command* command, const std::string& reason) {
    if (!reason.empty())
        (void)std::fprintf(stderr, "tessaloam: %s\n", reason.c_str());
    (void)std::fputs(command != nullptr ? command->usage : USAGE, stderr);
    return 2;
}

int printHelp(const Command* command) {
    if (command == nullptr)
        (void)std::fputs(HELP, stdout);
    else
        (void)std::printf("%s\n%s", command->usage, command->help);
    return 0;
}

const Command* findCommand(const std::string& word) {
    for (const Command& command : COMMANDS) {
        if (word == command.word)
            return &command;
    }
    return nullptr;
}

// Digits only, so a sign, a space or a suffix is refused; leading zeros are allowed and the
// number is always decimal ("010" is ten).
bool parseScale(const std::string& text, int& scale) {
    if (text.empty() || text.find_first_not_of("0123456789") != text.npos)
        return false;
    const std::string digits = text.substr(std::min(text.find_first_not_of('0'), text.size()));
    if (digits.size() > 2)
        return false;
    scale = digits.empty() ? 0 : std::stoi(digits);
    return scale >= 1 && scale <= 16;
}

// The directories of -C in order, joined as the user's shell would reach the last one.
std::string joinPath(const std::string& from, const std::string& path) {
    if (from.empty() || path[0] == '/')
        return path;
    return from.back() == '/' ? from + path : from + "/" + path;
}

struct Options {
    int scale = 1;
    std::optional<std::int32_t> seed;
    bool flora = false;
    std::string color = "auto";
};

// The colour of check's output by --color and, for auto, by the terminal and the environment.
bool useColour(const std::string& when) {
    if (when != "auto")
        return when == "always";
    const char* term = std::getenv("TERM");
    const char* noColor = std::getenv("NO_COLOR");
    return isatty(STDOUT_FILENO) == 1 && term != nullptr && term[0] != '\0' &&
           std::strcmp(term, "dumb") != 0 && (noColor == nullptr || noColor[0] == '\0');
}

int run(const Command& command, std::vector<char*> args, const std::vector<std::string>& dirs) {
    // getopt's own messages name the program, whatever the command.
    args.insert(args.begin(), const_cast<char*>("tessaloam"));
    args.push_back(nullptr);
    const int argc = static_cast<int>(args.size()) - 1;
    // find reads no file, so it has no use for -C.
    if (command.name == FIND)
        return findSeeds(argc, args.data());
    Options options;
    optind = 0; // starts getopt afresh, as it was used on the global options already
    opterr = 1;
    for (int c; (c = getopt_long(argc, args.data(), command.shortOptions, command.longOptions,
                                 nullptr)) != -1;) {
        const std::string value = optarg != nullptr ? optarg : "";
        switch (c) {
        case 'h':
            return printHelp(&command);
        case 's':
            if (command.name == RENDER && !parseScale(value, options.scale))
                return usageError(&command, "--scale must be a whole number from 1 to 16, not '" +
                                                value + "'");
            if (command.name == GENERATE) {
                std::int32_t seed;
                if (!parseSeed(value, seed) || value.back() == '\n')
                    return usageError(&command, "--seed must be a decimal number from "
                                                "-2147483648 to 2147483647, not '" +
                                                    value + "'");
                options.seed = seed;
            }
            break;
        case 'f':
            options.flora = true;
            break;
        case COLOR:
            if (value != "auto" && value != "always" && value != "never")
                return usageError(&command,
                                  "--color must be auto, always or never, not '" + value + "'");
            options.color = value;
            break;
        default:
            return usageError(&command, ""); // getopt said why
        }
    }
    const std::vector<std::string> operands(args.begin() + optind, args.begin() + argc);
    const bool takesOperand =
        command.name == RENDER || command.name == NEW || command.name == HELP_COMMAND;
    if (operands.size() > (takesOperand ? 1u : 0u))
        return usageError(&command, "unexpected argument '" + operands[takesOperand] + "'");
    if (command.name == NEW && operands.empty())
        return usageError(&command, "DIR is missing");
    if (!operands.empty() && operands[0].empty() && command.name != HELP_COMMAND)
        return usageError(&command, (command.name == NEW ? "DIR" : "FILE") +
                                        std::string(" must not be empty"));
    if (command.name == HELP_COMMAND) {
        if (operands.empty())
            return printHelp(nullptr);
        const Command* about = findCommand(operands[0]);
        if (about == nullptr)
            return usageError(&command, "unknown command '" + operands[0] + "'");
        return printHelp(about);
    }

    // Only a command line that is understood changes directory, so that a usage error is
    // reported as one wherever it happens.
    std::string from;
    for (const std::string& dir : dirs) {
        if (chdir(dir.c_str()) != 0) {
            (void)std::fprintf(stderr, "tessaloam: cannot change to directory %s: %s\n",
                               dir.c_str(), std::strerror(errno));
            return 1;
        }
        from = joinPath(from, dir);
    }
    switch (command.name) {
    case CHECK:
        return check(stdout, useColour(options.color));
    case NODES:
        return nodes(stdout);
    case RENDER:
        return render(options.scale, operands.empty() ? "world/map.png" : operands[0]);
    case SHOW:
        return show(stdout);
    case GENERATE:
        return generate(options.seed, options.flora);
    case NEW:
        return newWorld(operands[0], joinPath(from, operands[0]));
    case FIND:
    case HELP_COMMAND:
        break;
    }
    return 0;
}

// Help, the version and what new prints are answers too: lost on the way, they are a failure.
// The commands that report on standard output say so themselves, with their own status.
int outputArrived(int status) {
    errno = 0;
    if ((std::fflush(stdout) != 0 || std::ferror(stdout) != 0) && status == 0) {
        // A write that failed before the flush left no reason that is still known.
        (void)std::fprintf(stderr, "tessaloam: cannot write standard output: %s\n",
                           std::strerror(errno != 0 ? errno : EIO));
        return 1;
    }
    return status;
}

int parseAndRun(int argc, char** argv) {
    const option globalOptions[] = {{"directory", required_argument, nullptr, 'C'},
                                    {"help", no_argument, nullptr, 'h'},
                                    {"version", no_argument, nullptr, 'V'},
                                    {}};
    std::vector<std::string> dirs;
    // getopt's messages name the program as the user calls it, not by the path it was found at.
    argv[0] = const_cast<char*>("tessaloam");
    // "+": the first operand is the command, and what follows it is the command's.
    for (int c; (c = getopt_long(argc, argv, "+C:h", globalOptions, nullptr)) != -1;) {
        switch (c) {
        case 'C':
            if (optarg[0] == '\0')
                return usageError(nullptr, "-C DIR must not be empty");
            dirs.emplace_back(optarg);
            break;
        case 'h':
            return printHelp(nullptr);
        case 'V':
            (void)std::puts("tessaloam " TESSALOAM_VERSION);
            return 0;
        default:
            return usageError(nullptr, "");
        }
    }
    if (optind >= argc)
        return usageError(nullptr, "no command given");
    const Command* command = findCommand(argv[optind]);
    if (command == nullptr)
        return usageError(nullptr, std::string("unknown command '") + argv[optind] + "'");
    return run(*command, std::vector<char*>(argv + optind + 1, argv + argc), dirs);
}

} // namespace

int main(int argc, char** argv) {
    return outputArrived(parseAndRun(argc, argv));
}
