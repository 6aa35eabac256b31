#ifndef TESSALOAM_COMMAND_H
#define TESSALOAM_COMMAND_H

#include "load.h"
#include "map.h"
#include "mods.h"
#include "output.h"
#include "worldids.h"

#include <array>
#include <cstddef>
#include <functional>
#include <getopt.h>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The name that begins every message of tessaloam, getopt's too, whatever path it was run by.
constexpr const char* PROGRAM = "tessaloam";

class CommandLine;

// A constant table as a row holds it: where its items start and how many there are. The rows are
// built by the compiler from arrays, so that nothing of them runs when tessaloam starts.
template <typename Item> class List {
  public:
    constexpr List() = default;
    template <std::size_t N>
    constexpr List(const Item (&items)[N]) : first(items), count(N) {} // NOLINT: as an array
    template <std::size_t N>
    constexpr List(const std::array<Item, N>& items) : first(items.data()), count(N) {} // NOLINT
    List(const std::vector<Item>& items) : first(items.data()), count(items.size()) {}  // NOLINT

    constexpr const Item* begin() const { return first; }
    constexpr const Item* end() const { return first + count; }
    constexpr std::size_t size() const { return count; }
    constexpr bool empty() const { return count == 0; }
    constexpr const Item& operator[](std::size_t i) const { return first[i]; }
    constexpr const Item& front() const { return first[0]; }
    constexpr const Item& back() const { return first[count - 1]; }

  private:
    const Item* first = nullptr;
    std::size_t count = 0;
};

// What is loaded, in the directory of -C, before a command's work: nothing, the mods as the
// programs load them, or the mods and then the world as the viewer loads them. A failure to
// load them is said on standard error and ends the command with status 1.
enum class Needs { nothing, mods, world };

// What a command's operands are, for the completion: nothing it offers, files (with one of the
// endings of the row, in any case, where it names some), directories, or the commands.
enum class Operand { none, file, directory, command };

// An option of a command, as getopt_long reads it and as the help, the manual page and the
// completion name it. Options of one key are one: the first is the one that the help and the
// completion offer, the others are its aliases. The fields stand in the order a row names them,
// which a few bytes of padding in a table of a dozen rows do not outweigh.
struct CommandOption { // NOLINT(clang-analyzer-optin.performance.Padding)
    const char* name;  // the long form, without "--"
    int key;           // the short form, or from 256 for an option that has none
    bool takesValue = false;
    // The values offered for it, in order. With onlyThese, the only ones it takes: another is
    // a usage error that names them, before the command sees it.
    List<std::string_view> values = {};
    bool onlyThese = false;
};

// What the loading gave the work, as the row asked for it.
struct Loaded {
    Map map;
    ModsRead read;
};

// What a command line asks of its command, once understood.
struct Work {
    // Run first in the directory of -C, before anything is loaded: 0 to go on, or the status
    // that the command ends with, so that a refusal does not wait for a large world to load.
    std::function<int()> beforeLoading;
    // How the mods load for a command that observes them, and, for one that asks, what each
    // cell's entry of the world holds.
    ModLoading loading;
    WorldIds* ids = nullptr;
    // The work, on what was loaded; the exit status, its failures said on standard error. What
    // it writes on out is checked after it returns.
    std::function<int(Loaded& loaded, Output& out)> run;
};

// A command of tessaloam, as the file that implements it defines it. The table of them is in
// commands.h; tessaloam's help, its completion and the test of the manual page read it.
struct Command {
    const char* name;
    const char* synopsis; // what follows "usage: tessaloam ": "render [-s N] [FILE]"
    const char* summary;  // its line in tessaloam --help
    const char* help;     // what NAME --help prints after the usage line
    // Its options in the order that getopt_long tries them; -h, --help is every command's.
    List<CommandOption> options;
    Operand operand;
    List<std::string_view> endings; // of a file operand, without the dot
    Needs needs;
    // Reads the command line through line: the options one by one as they come, then the
    // operands; the work that it asks for. Once line has ended (the help printed, a usage
    // error said), what it returns is not run.
    Work (*read)(CommandLine& line);
};

// An option as the command line gave it.
struct GivenOption {
    int key = 0;
    std::string value; // "" for an option that takes none
};

// What follows the command's name on tessaloam's command line, read as the command's own.
class CommandLine {
  public:
    // The arguments from first to last, after the directories of -C in the order given.
    CommandLine(const Command& command, char** first, char** last,
                std::vector<std::string> directories, Output& out);

    // The next option of the row: false after the last, and when the line ended at this one:
    // at -h, once the command's help is printed, or at a usage error, once it is said (getopt's
    // own, or a value that the option does not take).
    bool next(GivenOption& option);
    // For a command whose only option is --help: reads the options all the same.
    void noOptions();
    // Says "tessaloam: REASON" and the command's usage line, and ends the line with the status
    // of a usage error; the first end stands, so once ended this says nothing.
    Work refuse(const std::string& reason);
    // The usage error for an operand beyond those the command takes.
    Work unexpected(const std::string& operand);
    // Ends the line with status, its answer given: help has printed what was asked.
    Work end(int status);
    bool ended() const { return endedWith >= 0; }
    int status() const { return endedWith; }

    // What is left once next returned false, in order.
    std::vector<std::string> operands() const;
    // For a command that takes no operands: the usage error for one.
    void noOperands();
    // For a command that takes at most one operand: it, or nothing where none is given; a second
    // is the usage error for it, and then nothing is returned either.
    std::optional<std::string> oneOperand();
    // path, given after -C, as the shell that started tessaloam reaches it.
    std::string fromStart(const std::string& path) const;

    // Changes into the directories of -C, each from the last; 0, or, after saying why, the status
    // that a directory which cannot be entered ends the command with (2, as make and tar end).
    int enterDirectories() const;

    const Command& command;
    Output& out;

  private:
    std::vector<char*> args; // getopt's argv: the program's name, the arguments, nullptr
    std::vector<std::string> directories;
    std::string shortOptions;
    std::vector<option> longOptions;
    int endedWith = -1;
};

// Reads the command line through the row, and then enters the directories of -C, loads what
// the row needs and runs the work; the exit status. Standard output is the caller's to check.
int runCommand(CommandLine& line);

// Every option of a command, -h and --help first.
std::vector<CommandOption> optionsOf(const Command& command);
// The option that help and the completion name for key: the first of that key.
const CommandOption* primaryOption(const Command& command, int key);

// The usage line of a command, "usage: tessaloam SYNOPSIS\n".
std::string usageLine(const Command& command);
// NAME --help: the usage line, an empty line, the command's help.
void printCommandHelp(const Command& command, Output& out);

#endif
