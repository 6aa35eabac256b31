// tessaloam check's command line; the checking is the check library's.
#include "check.h"
#include "commands.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

namespace {

// Values of long options that have no short form.
enum { COLOR = 256 };

// The colour of check's output by --color and, for auto, by the terminal and the environment.
bool useColour(const std::string& when) {
    if (when != "auto")
        return when == "always";
    const char* term = std::getenv("TERM");
    const char* noColor = std::getenv("NO_COLOR");
    return isatty(STDOUT_FILENO) == 1 && term != nullptr && term[0] != '\0' &&
           std::strcmp(term, "dumb") != 0 && (noColor == nullptr || noColor[0] == '\0');
}

Work readCheck(CommandLine& line) {
    std::string when = "auto";
    for (GivenOption option; line.next(option);)
        when = option.value;
    line.noOperands();
    Work work;
    // check loads the mods and the world itself: how they load, observed, is what it reports.
    work.run = [when](Loaded&, Output& out) { return check(PROGRAM, out.stream, useColour(when)); };
    return work;
}

constexpr std::string_view WHEN[] = {"auto", "always", "never"};
constexpr CommandOption OPTIONS[] = {{"color", COLOR, true, WHEN, true}, {"colour", COLOR, true}};

} // namespace

const Command CHECK_COMMAND = {
    "check",
    "check [--color=WHEN]",
    "report problems of the mods and the world",
    "Reports every problem of game/mods, the mod files, world/map and world/seed, and what\n"
    "an interrupted run left in world/ or beside the files its links lead to, one a line on\n"
    "standard output as FILE:LINE: warning: MESSAGE, or FILE: warning: MESSAGE for the whole\n"
    "file. Prints nothing when all is well.\n"
    "\n"
    "      --color=WHEN   auto (the default), always or never: the location in bold and\n"
    "                     \"warning:\" in magenta; auto colours only a terminal whose TERM is\n"
    "                     set and not \"dumb\", and only while NO_COLOR is unset or empty\n"
    "\n"
    "Exit status: 0 nothing found, 1 problems found, 2 game/mods cannot be read, the report\n"
    "cannot be written or the directory of -C cannot be entered.\n",
    OPTIONS,
    Operand::none,
    {},
    Needs::nothing,
    readCheck};
