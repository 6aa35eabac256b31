#ifndef TESSALOAM_MESSAGES_H
#define TESSALOAM_MESSAGES_H

#include <string>

// What the programs tell a user on standard error: one line that starts with the program's name,
// so that it can be told apart in a script's output from that of the programs around it. Each
// returns the exit status for the caller to return: 1 for a run that failed, 2 for a command line
// that is not understood.

// "PROGRAM: MESSAGE"
int fail(const char* program, const std::string& message);

// "PROGRAM: cannot VERB FILE: REASON", as in "worldgen: cannot open game/mods: No such file or
// directory".
int cannot(const char* program, const char* verb, const std::string& file,
           const std::string& reason);

// "PROGRAM: cannot write standard output: REASON", for the errno of the write that failed. The
// output is the answer of the commands that print one, so losing it is a failure like any other.
int cannotWriteOutput(const char* program, int error);

// "PROGRAM: REASON" and then the usage line, which ends in "\n"; an empty reason is left out,
// as when getopt has already said what is wrong.
int usageError(const char* program, const std::string& reason, const std::string& usage);

#endif
