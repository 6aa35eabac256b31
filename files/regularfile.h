#ifndef TESSALOAM_REGULARFILE_H
#define TESSALOAM_REGULARFILE_H

// files/ is the one place where the programs open their files: what they read of a working
// directory, through openRegular here; what they write, as a file that must be new (newfile.h),
// staged beside the file it replaces (stagedfile.h), or through an output target (target.h).

#include <cstdio>
#include <string>

// Opens path for reading only when it is a regular file; nullptr, with errno set, otherwise:
// EISDIR for a directory, EINVAL for any other file that is not regular (a FIFO, a device, a
// socket). Every file the programs read is named by the user or by a mod, and may be a pipe or
// "/dev/zero", where reading would never end; opening without blocking keeps a FIFO from
// stalling the open itself.
std::FILE* openRegular(const char* path);

// What users read after "cannot open PATH: " when opening path failed with error: a FIFO, a
// device or a socket is "not a regular file", a symbolic link that leads nowhere says so, and
// anything else is strerror's text.
std::string openFailure(const char* path, int error);

// Whether opening path failed with error because nothing at all is there: not even a symbolic
// link, whose target a user would be surprised to find taken for no file.
bool nothingAt(const char* path, int error);

#endif
