#ifndef TESSALOAM_CHECK_H
#define TESSALOAM_CHECK_H

#include <cstdio>
#include <vector>

struct Finding; // report.h

// Reports each problem of the mods and the world on out; 0 when there is none, 1 when there
// is, 2 when the mod list cannot be read or the report cannot be written, said on standard
// error after the program's name. With colour, the location is bold and "warning:" magenta, as
// compilers show them on a terminal. told, when given, is handed every finding in the report's
// order, with the checker that said it.
int check(const char* program, std::FILE* out, bool colour, std::vector<Finding>* told = nullptr);

#endif
