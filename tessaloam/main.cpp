// tessaloam: the companion of worldgen and viewer for modders and keepers of worlds. It reads
// the mods and the world through the same code as the two programs.
#include "commands.h"
#include "seed.h"

#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

namespace {

const char* const USAGE = "usage: tessaloam COMMAND [OPTION]...\n";

const char* const HELP =
    "usage: tessaloam COMMAND [OPTION]...\n"
    "       tessaloam --help | --version\n"
    "\n"
    "Checks, lists, draws and rebuilds the world of the working directory, which holds\n"
    "game/mods, mods/ and world/, as worldgen and viewer read them.\n"
    "\n"
    "Commands:\n"
    "  check                          report problems of the mods and the world\n"
    "  nodes                          list the nodes: id, full name, colour\n"
    "  render [--scale N] [FILE]      draw the world as a PNG (default world/map.png)\n"
    "  generate [--seed N] [--flora]  make the world of a seed (default world/seed)\n"
    "  new DIR                        make DIR a working directory with the default mods\n"
    "\n"
    "Run 'tessaloam COMMAND --help' for the options of a command.\n";

struct Command {
    const char* name;
    const char* usage;
    const char* help;
};

const Command COMMANDS[] = {
    {"check", "usage: tessaloam check\n",
     "Reports every problem of game/mods, the mod files, world/map and world/seed, one a line\n"
     "on standard output as FILE:LINE: warning: MESSAGE. Prints nothing when all is well.\n"
     "\n"
     "Exit status: 0 nothing found, 1 problems found, 2 game/mods cannot be read.\n"},
    {"nodes", "usage: tessaloam nodes\n",
     "Lists the registered nodes in id order, one a line: the id, a tab, the full name, a tab,\n"
     "the colour the viewer draws as #rrggbb. Bytes outside printable ASCII, and the\n"
     "backslash, are written as \\xHH.\n"},
    {"render", "usage: tessaloam render [--scale N] [FILE]\n",
     "Writes the picture that the viewer shows of world/map as a PNG file, by default\n"
     "world/map.png, without any display. Each of the viewer's pixels becomes N by N pixels.\n"
     "\n"
     "  --scale N   1 to 16 (default 1): the picture is 750 times N pixels square\n"},
    {"generate", "usage: tessaloam generate [--seed N] [--flora]\n",
     "Makes a world as worldgen does, from the given seed instead of the clock, and writes\n"
     "world/seed and world/map. Without --seed it rebuilds the world of the seed recorded in\n"
     "world/seed, under the ids of the mods as they are now.\n"
     "\n"
     "  --seed N    a decimal number from -2147483648 to 2147483647\n"
     "  --flora     plant flowers after the trees\n"},
    {"new", "usage: tessaloam new DIR\n",
     "Makes DIR, and its parents where missing, a working directory: game/mods and\n"
     "mods/tessaloam copied from the default data installed with tessaloam, and an empty\n"
     "world/. Refuses, changing nothing, when DIR already holds any of them.\n"},
};

int usageError(const Command* command, const std::string& reason) {
    (void)std::fprintf(stderr, "tessaloam: %s\n%s", reason.c_str(),
                       command != nullptr ? command->usage : USAGE);
    return 2;
}

// The value of an option given as "--name VALUE" or "--name=VALUE"; false when args[i] is not
// that option. A missing value is left empty, with missing set.
bool optionValue(const std::vector<std::string>& args, std::size_t& i, const std::string& name,
                 std::string& value, bool& missing) {
    const std::string& arg = args[i];
    if (arg == name) {
        missing = i + 1 >= args.size();
        if (!missing)
            value = args[++i];
        return true;
    }
    if (arg.compare(0, name.size() + 1, name + "=") == 0) {
        value = arg.substr(name.size() + 1);
        missing = false;
        return true;
    }
    return false;
}

bool parseScale(const std::string& text, int& scale) {
    if (text.empty() || text.size() > 2 || text.find_first_not_of("0123456789") != text.npos)
        return false;
    scale = std::stoi(text);
    return scale >= 1 && scale <= 16;
}

int run(const Command& command, const std::vector<std::string>& args) {
    const std::string name = command.name;
    int scale = 1;
    std::string path = "world/map.png";
    bool pathGiven = false;
    std::optional<std::int32_t> seed;
    bool flora = false;
    bool optionsEnded = false;
    for (std::size_t i = 0; i < args.size(); i++) {
        const std::string& arg = args[i];
        std::string value;
        bool missing = false;
        if (!optionsEnded && arg == "--help") {
            (void)std::printf("%s\n%s", command.usage, command.help);
            return 0;
        }
        if (!optionsEnded && arg == "--") {
            optionsEnded = true;
        } else if (!optionsEnded && name == "render" &&
                   optionValue(args, i, "--scale", value, missing)) {
            if (missing)
                return usageError(&command, "--scale needs a number");
            if (!parseScale(value, scale))
                return usageError(&command, "--scale must be a whole number from 1 to 16, not '" +
                                                value + "'");
        } else if (!optionsEnded && name == "generate" &&
                   optionValue(args, i, "--seed", value, missing)) {
            std::int32_t parsed;
            if (missing)
                return usageError(&command, "--seed needs a number");
            if (!parseSeed(value, parsed) || value.back() == '\n')
                return usageError(&command, "--seed must be a decimal number from -2147483648 "
                                            "to 2147483647, not '" +
                                                value + "'");
            seed = parsed;
        } else if (!optionsEnded && name == "generate" && arg == "--flora") {
            flora = true;
        } else if (!optionsEnded && arg.size() > 1 && arg[0] == '-') {
            return usageError(&command, "unknown option '" + arg + "'");
        } else if ((name == "render" || name == "new") && !pathGiven) {
            if (arg.empty())
                return usageError(&command, (name == "new" ? "DIR" : "FILE") +
                                                std::string(" must not be empty"));
            path = arg;
            pathGiven = true;
        } else {
            return usageError(&command, "unexpected argument '" + arg + "'");
        }
    }
    if (name == "check")
        return check(stdout, false);
    if (name == "nodes")
        return nodes(stdout);
    if (name == "render")
        return render(scale, path);
    if (name == "new")
        return pathGiven ? newWorld(path) : usageError(&command, "DIR is missing");
    return generate(seed, flora);
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2)
        return usageError(nullptr, "no command given");
    const std::string first = argv[1];
    if (first == "--help") {
        (void)std::fputs(HELP, stdout);
        return 0;
    }
    if (first == "--version") {
        (void)std::puts(TESSALOAM_VERSION);
        return 0;
    }
    for (const Command& command : COMMANDS) {
        if (first == command.name)
            return run(command, std::vector<std::string>(argv + 2, argv + argc));
    }
    return usageError(nullptr, "unknown command '" + first + "'");
}
