// tessaloam: the companion of worldgen and viewer for modders and keepers of worlds. It reads
// the mods and the world through the same code as the two programs.
#include "commands.h"

#include "messages.h"
#include "output.h"

#include <cstdio>
#include <cstring>
#include <getopt.h>
#include <string>
#include <vector>

namespace {

// tessaloam's own options, and then the command, which reads the rest.
int parseAndRun(int argc, char** argv, Output& out) {
    // Asked by the shell's completion, not by a user: hidden from help and from getopt, whose
    // abbreviations would otherwise take "--c" for it.
    if (argc >= 2 && std::strcmp(argv[1], "--complete") == 0)
        return printCompletion(std::vector<std::string>(argv + 2, argv + argc), out);
    // "+": the first operand is the command, and what follows it is the command's.
    std::string shortOptions = "+";
    std::vector<option> globalOptions;
    for (const CommandOption& global : GLOBAL_OPTIONS) {
        globalOptions.push_back({global.name, global.takesValue ? required_argument : no_argument,
                                 nullptr, global.key});
        if (global.key < 256)
            shortOptions +=
                std::string(1, static_cast<char>(global.key)) + (global.takesValue ? ":" : "");
    }
    globalOptions.push_back({});
    std::vector<std::string> directories;
    // getopt's messages name the program as the user calls it, not by the path it was found at.
    argv[0] = const_cast<char*>(PROGRAM);
    for (int c; (c = getopt_long(argc, argv, shortOptions.c_str(), globalOptions.data(),
                                 nullptr)) != -1;) {
        switch (c) {
        case DIRECTORY:
            if (optarg[0] == '\0')
                return usageError(PROGRAM, "-C DIR must not be empty", USAGE);
            directories.emplace_back(optarg);
            break;
        case 'h':
            printHelp(out);
            return 0;
        case VERSION:
            out.write("tessaloam " TESSALOAM_VERSION "\n");
            return 0;
        default:
            return usageError(PROGRAM, "", USAGE);
        }
    }
    if (optind >= argc)
        return usageError(PROGRAM, "no command given", USAGE);
    const Command* command = findCommand(argv[optind]);
    if (command == nullptr)
        return usageError(PROGRAM, std::string("unknown command '") + argv[optind] + "'", USAGE);
    CommandLine line(*command, argv + optind + 1, argv + argc, directories, out);
    return runCommand(line);
}

} // namespace

int main(int argc, char** argv) {
    Output out(stdout);
    const int status = parseAndRun(argc, argv, out);
    // Standard output is checked here once, for every command: help, the version and the
    // answers of the commands are all lost if it failed. A command that failed has said why
    // already, and those that stop at a lost answer (find, check's report, render to "-") say
    // it themselves.
    if (const int error = out.finish(); error != 0 && status == 0)
        return cannotWriteOutput(PROGRAM, error);
    return status;
}
