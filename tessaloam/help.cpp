// tessaloam help, and the help of tessaloam itself, made from the table so that it lists every
// command as the command's own help names it.
#include "commands.h"

#include <string>

const char* const USAGE = "usage: tessaloam [-C DIR] COMMAND [OPTION]... [ARG]...\n";

std::string helpEntry(const Command& command) {
    // The summaries start in one column; a synopsis that reaches it has its summary below.
    constexpr std::size_t BEFORE_SUMMARY = 33;
    std::string entry = std::string("  ") + command.synopsis;
    if (entry.size() < BEFORE_SUMMARY)
        entry.append(BEFORE_SUMMARY - entry.size(), ' ');
    else
        entry += "\n" + std::string(BEFORE_SUMMARY, ' ');
    // A summary of several lines keeps its column.
    for (const char* c = command.summary; *c != '\0'; c++)
        entry += *c == '\n' ? "\n" + std::string(BEFORE_SUMMARY, ' ') : std::string(1, *c);
    return entry + "\n";
}

void printHelp(Output& out) {
    out.write(USAGE);
    out.write(
        "       tessaloam help [COMMAND] | --help | --version\n"
        "\n"
        "Checks, lists, draws and rebuilds the world of the working directory, which holds\n"
        "game/mods, mods/ and world/, as worldgen and viewer read them.\n"
        "\n"
        "  -C, --directory=DIR   work in DIR, as if started there (repeated: each from the last)\n"
        "  -h, --help            print this help; COMMAND --help prints the command's\n"
        "      --version         print the version\n"
        "\n"
        "Commands:\n");
    for (const Command* command : COMMANDS)
        out.write(helpEntry(*command));
    out.write(
        "\n"
        "Options may follow operands; '--' ends them. Long options may be abbreviated to any\n"
        "unambiguous prefix. Run 'tessaloam help COMMAND' for the options of a command.\n");
}

const Command* findCommand(const std::string& name) {
    for (const Command* command : COMMANDS) {
        if (name == command->name)
            return command;
    }
    return nullptr;
}

namespace {

// Help is done once its command line is read: it reads nothing, and prints from anywhere.
Work readHelp(CommandLine& line) {
    line.noOptions();
    const std::optional<std::string> name = line.oneOperand();
    if (line.ended())
        return {};
    if (!name) {
        printHelp(line.out);
        return line.end(0);
    }
    const Command* about = findCommand(*name);
    if (about == nullptr)
        return line.refuse("unknown command '" + *name + "'");
    printCommandHelp(*about, line.out);
    return line.end(0);
}

} // namespace

const Command HELP_COMMAND = {"help",
                              "help [COMMAND]",
                              "print this help, or a command's",
                              "Prints the help of tessaloam, or of the command.\n",
                              {},
                              Operand::command,
                              {},
                              Needs::nothing,
                              readHelp};
