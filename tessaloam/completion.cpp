// tessaloam --complete: the table as the shell's completion reads it, so that the completion
// offers what this very program takes, whatever was installed or built.
#include "commands.h"

#include "messages.h"

#include <string>
#include <vector>

namespace {

// What the operands complete to: "none", "files" and the endings, "directories", or
// "commands" and their names.
std::string operandLine(Operand operand, List<std::string_view> endings) {
    std::string line;
    switch (operand) {
    case Operand::none:
        return "none\n";
    case Operand::directory:
        return "directories\n";
    case Operand::file:
        line = "files";
        for (const std::string_view ending : endings)
            line.append(" ").append(ending);
        return line + "\n";
    case Operand::command:
        line = "commands";
        for (const Command* command : COMMANDS)
            line += std::string(" ") + command->name;
        return line + "\n";
    }
    return "none\n";
}

// One line for each option: its short form, its long forms, the one offered first and "="
// after each when it takes a value, and then the values offered for it, which never begin
// with "-".
std::string optionLines(List<CommandOption> options) {
    std::string lines;
    std::vector<int> done;
    for (const CommandOption& option : options) {
        bool seen = false;
        for (const int key : done)
            seen = seen || key == option.key;
        if (seen)
            continue;
        done.push_back(option.key);
        std::string line;
        if (option.key < 256)
            line = std::string("-") + static_cast<char>(option.key) + " ";
        for (const CommandOption& alias : options) {
            if (alias.key == option.key)
                line += std::string("--") + alias.name + (alias.takesValue ? "= " : " ");
        }
        for (const std::string_view value : option.values)
            line.append(value).append(" ");
        line.pop_back();
        lines += line + "\n";
    }
    return lines;
}

} // namespace

int printCompletion(const std::vector<std::string>& arguments, Output& out) {
    if (arguments.empty()) {
        out.write(operandLine(Operand::command, {}) + optionLines(GLOBAL_OPTIONS));
        return 0;
    }
    const Command* command = findCommand(arguments[0]);
    if (arguments.size() > 1 || command == nullptr)
        return usageError(PROGRAM, "--complete takes at most one command", USAGE);
    out.write(operandLine(command->operand, command->endings) + optionLines(optionsOf(*command)));
    return 0;
}
