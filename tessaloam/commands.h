#ifndef TESSALOAM_COMMANDS_H
#define TESSALOAM_COMMANDS_H

#include "command.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// The commands, each defined in a file of its own, and the table of them in the order
// that help lists them. A command is its file and a row here.
extern const Command CHECK_COMMAND;
extern const Command NODES_COMMAND;
extern const Command RENDER_COMMAND;
extern const Command SHOW_COMMAND;
extern const Command GENERATE_COMMAND;
extern const Command NEW_COMMAND;
extern const Command FIND_COMMAND;
extern const Command DIFF_COMMAND;
extern const Command SERVE_COMMAND;
extern const Command LOG_COMMAND;
extern const Command HELP_COMMAND;

inline const Command* const COMMANDS[] = {
    &CHECK_COMMAND, &NODES_COMMAND, &RENDER_COMMAND, &SHOW_COMMAND, &GENERATE_COMMAND, &NEW_COMMAND,
    &FIND_COMMAND,  &DIFF_COMMAND,  &SERVE_COMMAND,  &LOG_COMMAND,  &HELP_COMMAND,
};

// The command of that name, or nullptr.
const Command* findCommand(const std::string& name);

// tessaloam's own options, before the command, as getopt_long and the completion take them.
enum { DIRECTORY = 'C', VERSION = 256 };
inline constexpr CommandOption GLOBAL_OPTIONS[] = {
    {"directory", DIRECTORY, true}, {"help", 'h'}, {"version", VERSION}};
// tessaloam's own usage line, which its help begins with.
extern const char* const USAGE;
// tessaloam --help: what it does, its own options and the entry of each command of the table.
void printHelp(Output& out);
// A command's entry in that help: its synopsis and its summary, the summary in the column where
// all of them start.
std::string helpEntry(const Command& command);

// tessaloam --complete [COMMAND]: what the shell's completion offers, from the table (see
// completion.cpp); the exit status.
int printCompletion(const std::vector<std::string>& arguments, Output& out);

// The work of the commands, once their command line is read, in the working directory, on what
// their row needs loaded. Each returns the exit status and reports failures on standard error.

// The registry as a table: id, full name, the colour the viewer draws.
void nodes(Output& out);
// The world in the terminal: two rows of cells a line, in the viewer's colours.
void show(Map& map, Output& out);
// A new world from the seed, or from the one recorded in "world/seed", with the cells of
// world/edits painted again when withEdits and it is that seed's record; read is what the mods'
// loading met.
int log(bool json, Output& out);
int generate(std::optional<std::int32_t> seed, bool flora, bool withEdits, const ModsRead& read,
             std::optional<long> at = std::nullopt);
// Makes dir a ready working directory from the default data installed with the program; the
// command it suggests changes to shellPath, dir as reached from where the user started.
int newWorld(const std::string& dir, const std::string& shellPath, Output& out);
// Serves the world's live page on the address and port (0: any free one) until a signal stops
// it, and then ends by that signal; 1 when it cannot start. The URL goes to out.
int serve(int port, const std::string& bind, Output& out);

#endif
