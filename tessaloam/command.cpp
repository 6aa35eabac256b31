#include "command.h"

#include "messages.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <unistd.h>
#include <utility>

CommandLine::CommandLine(const Command& command, char** first, char** last,
                         std::vector<std::string> directories)
    : command(command), args(first, last), directories(std::move(directories)) {
    // getopt's own messages name the program, whatever the command.
    args.insert(args.begin(), const_cast<char*>(PROGRAM));
    args.push_back(nullptr);
    optind = 0; // starts getopt afresh, as it was used on the global options already
    opterr = 1;
}

int CommandLine::nextOption() {
    return getopt_long(static_cast<int>(args.size()) - 1, args.data(), command.shortOptions,
                       command.longOptions, nullptr);
}

std::string CommandLine::value() {
    return optarg != nullptr ? optarg : "";
}

int CommandLine::otherOption(int option) const {
    if (option != 'h')
        return usageError(""); // getopt said why
    printCommandHelp(command);
    return 0;
}

int CommandLine::usageError(const std::string& reason) const {
    return ::usageError(PROGRAM, reason, usageLine(command));
}

int CommandLine::unexpected(const std::string& operand) const {
    return usageError("unexpected argument '" + operand + "'");
}

std::vector<std::string> CommandLine::operands() const {
    return std::vector<std::string>(args.begin() + optind, args.end() - 1);
}

int CommandLine::enterDirectories() const {
    for (const std::string& dir : directories) {
        if (chdir(dir.c_str()) != 0) {
            (void)cannot(PROGRAM, "change to directory", dir, std::strerror(errno));
            return 2;
        }
    }
    return 0;
}

int CommandLine::enterWithoutOperands() const {
    const std::vector<std::string> rest = operands();
    return rest.empty() ? enterDirectories() : unexpected(rest[0]);
}

std::string CommandLine::fromStart(const std::string& path) const {
    // The directories of -C in order, joined as the user's shell would reach the last one.
    auto join = [](const std::string& from, const std::string& next) {
        if (from.empty() || next[0] == '/')
            return next;
        return from.back() == '/' ? from + next : from + "/" + next;
    };
    std::string from;
    for (const std::string& dir : directories)
        from = join(from, dir);
    return join(from, path);
}

std::string usageLine(const Command& command) {
    return std::string("usage: tessaloam ") + command.synopsis + "\n";
}

void printCommandHelp(const Command& command) {
    (void)std::printf("%s\n%s", usageLine(command).c_str(), command.help);
}
