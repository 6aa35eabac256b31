#ifndef TESSALOAM_COMMAND_H
#define TESSALOAM_COMMAND_H

#include <getopt.h>
#include <string>
#include <vector>

// The name that begins every message of tessaloam, getopt's too, whatever path it was run by.
constexpr const char* PROGRAM = "tessaloam";

class CommandLine;

// A command of tessaloam, as the file that implements it defines it. The table of them is in
// commands.h; tessaloam's help and the tests of the manual page and the completion read it.
struct Command {
    const char* name;
    const char* synopsis; // what follows "usage: tessaloam ": "render [-s N] [FILE]"
    const char* summary;  // its line in tessaloam --help
    const char* help;     // what NAME --help prints after the usage line
    // For getopt_long, both with -h and --help. Where several long options have one value, the
    // first is the one that help and the completion offer, the others are its aliases.
    const char* shortOptions;
    const option* longOptions;
    // Reads the command's options and operands from line and, once they are understood, enters
    // the directories of -C and does the work; the exit status.
    int (*run)(CommandLine& line);
};

// What follows the command's name on tessaloam's command line, read as the command's own.
class CommandLine {
  public:
    // The arguments from first to last, after the directories of -C in the order given.
    CommandLine(const Command& command, char** first, char** last,
                std::vector<std::string> directories);

    // The next option by getopt_long, with optarg set to its value; -1 after the last.
    int nextOption();
    // The value of the option nextOption returned, "" for none.
    static std::string value();
    // For an option that the command does not handle itself: -h prints the command's help,
    // anything else is one that getopt has already said is wrong.
    int otherOption(int option) const;
    // "tessaloam: REASON" and the command's usage line; the status of a usage error.
    int usageError(const std::string& reason) const;
    // The usage error for an operand beyond those the command takes.
    int unexpected(const std::string& operand) const;
    // What is left once nextOption returned -1, in order.
    std::vector<std::string> operands() const;

    // Changes into the directories of -C, each from the last; 0, or, after saying why, the status
    // that a directory which cannot be entered ends the command with (2, as make and tar end).
    // Only a command line that is understood changes directory, so a command calls this after
    // its options and operands, that a usage error is said as one wherever it happens.
    int enterDirectories() const;
    // For a command that takes no operands: the usage error for one, else enterDirectories.
    int enterWithoutOperands() const;
    // path, given after -C, as the shell that started tessaloam reaches it.
    std::string fromStart(const std::string& path) const;

    const Command& command;

  private:
    std::vector<char*> args; // getopt's argv: the program's name, the arguments, nullptr
    std::vector<std::string> directories;
};

// The usage line of a command, "usage: tessaloam SYNOPSIS\n".
std::string usageLine(const Command& command);
// NAME --help: the usage line, an empty line, the command's help.
void printCommandHelp(const Command& command);

#endif
