#ifndef TESSALOAM_COMMANDS_H
#define TESSALOAM_COMMANDS_H

#include "command.h"

#include <cstdint>
#include <cstdio>
#include <getopt.h>
#include <optional>
#include <string>

// The commands, each defined in a file of its own, and the table of them in the order
// that help lists them. A command is its file and a row here.
extern const Command CHECK_COMMAND;
extern const Command NODES_COMMAND;
extern const Command RENDER_COMMAND;
extern const Command SHOW_COMMAND;
extern const Command GENERATE_COMMAND;
extern const Command NEW_COMMAND;
extern const Command FIND_COMMAND;
extern const Command SERVE_COMMAND;
extern const Command HELP_COMMAND;

inline const Command* const COMMANDS[] = {
    &CHECK_COMMAND, &NODES_COMMAND, &RENDER_COMMAND, &SHOW_COMMAND, &GENERATE_COMMAND,
    &NEW_COMMAND,   &FIND_COMMAND,  &SERVE_COMMAND,  &HELP_COMMAND,
};

// The command of that name, or nullptr.
const Command* findCommand(const std::string& name);

// tessaloam's own usage line, which its help begins with.
extern const char* const USAGE;
// tessaloam --help: what it does, its own options and the entry of each command of the table.
void printHelp();
// A command's entry in that help: its synopsis and its summary, the summary in the column where
// all of them start.
std::string helpEntry(const Command& command);

// The work of the commands, once their command line is read, in the working directory. Each
// returns the exit status and reports failures on standard error.

// Reports each problem of the mods and the world on out; 0 when there is none, 1 when there
// is, 2 when the mod list cannot be read or the report cannot be written. With colour, the
// location is bold and "warning:" magenta, as compilers show them on a terminal.
int check(std::FILE* out, bool colour);
// The registry as a table: id, full name, the colour the viewer draws.
int nodes(std::FILE* out);
// The viewer's picture of the world as a PNG, each unit scale by scale pixels, or the page that
// shows it with what each cell is: format "png" or "html", or empty to choose by the file's name;
// an empty path is the default file of the format. An existing file that is no such picture is
// replaced only when forced (see overwrite.h).
int render(int scale, const std::string& format, bool force, const std::string& path);
// The world in the terminal: two rows of cells a line, in the viewer's colours.
int show(std::FILE* out);
// A new world from the seed, or from the one recorded in "world/seed".
int generate(std::optional<std::int32_t> seed, bool flora);
// Makes dir a ready working directory from the default data installed with the program; the
// command it suggests changes to shellPath, dir as reached from where the user started.
int newWorld(const std::string& dir, const std::string& shellPath);
// Serves the world's live page on the address and port (0: any free one) until a signal stops
// it, and then ends by that signal; 1 when it cannot start.
int serve(int port, const std::string& bind);

#endif
