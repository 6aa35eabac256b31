// tessaloam: the companion of worldgen and viewer for modders and keepers of worlds. It reads
// the mods and the world through the same code as the two programs.
#include "commands.h"

#include "messages.h"

#include <cerrno>
#include <cstdio>
#include <getopt.h>
#include <string>
#include <vector>

namespace {

// Help, the version and what new prints are answers too: lost on the way, they are a failure.
// The commands that report on standard output say so themselves, with their own status.
int outputArrived(int status) {
    errno = 0;
    if ((std::fflush(stdout) != 0 || std::ferror(stdout) != 0) && status == 0)
        // A write that failed before the flush left no reason that is still known.
        return cannotWriteOutput(PROGRAM, errno != 0 ? errno : EIO);
    return status;
}

// tessaloam's own options, and then the command, which reads the rest.
int parseAndRun(int argc, char** argv) {
    const option globalOptions[] = {{"directory", required_argument, nullptr, 'C'},
                                    {"help", no_argument, nullptr, 'h'},
                                    {"version", no_argument, nullptr, 'V'},
                                    {}};
    std::vector<std::string> directories;
    // getopt's messages name the program as the user calls it, not by the path it was found at.
    argv[0] = const_cast<char*>(PROGRAM);
    // "+": the first operand is the command, and what follows it is the command's.
    for (int c; (c = getopt_long(argc, argv, "+C:h", globalOptions, nullptr)) != -1;) {
        switch (c) {
        case 'C':
            if (optarg[0] == '\0')
                return usageError(PROGRAM, "-C DIR must not be empty", USAGE);
            directories.emplace_back(optarg);
            break;
        case 'h':
            printHelp();
            return 0;
        case 'V':
            (void)std::puts("tessaloam " TESSALOAM_VERSION);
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
    CommandLine line(*command, argv + optind + 1, argv + argc, directories);
    return command->run(line);
}

} // namespace

int main(int argc, char** argv) {
    return outputArrived(parseAndRun(argc, argv));
}
