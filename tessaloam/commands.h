#ifndef TESSALOAM_COMMANDS_H
#define TESSALOAM_COMMANDS_H

#include <cstdint>
#include <cstdio>
#include <getopt.h>
#include <optional>
#include <string>

// The subcommands of tessaloam, each run in the working directory after its options were read;
// each returns the exit status and reports failures on standard error.

// Reports each problem of the mods and the world on out; 0 when there is none, 1 when there
// is, 2 when the mod list cannot be read or the report cannot be written. With colour, the
// location is bold and "warning:" magenta, as compilers show them on a terminal.
int check(std::FILE* out, bool colour);
// The registry as a table: id, full name, the colour the viewer draws.
int nodes(std::FILE* out);
// The viewer's picture of the world as a PNG, each unit scale by scale pixels.
int render(int scale, const std::string& path);
// The world in the terminal: two rows of cells a line, in the viewer's colours.
int show(std::FILE* out);
// A new world from the seed, or from the one recorded in "world/seed".
int generate(std::optional<std::int32_t> seed, bool flora);
// Makes dir a ready working directory from the default data installed with the program; the
// command it suggests changes to shellPath, dir as reached from where the user started.
int newWorld(const std::string& dir, const std::string& shellPath);

// The seeds whose world has its pond and trees where asked. Parses its own arguments (argv[0]
// names the program for getopt's messages) and needs no working directory.
extern const char* const FIND_USAGE;
extern const char* const FIND_HELP;
extern const option FIND_OPTIONS[];
int findSeeds(int argc, char** argv);

#endif
