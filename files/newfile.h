#ifndef TESSALOAM_NEWFILE_H
#define TESSALOAM_NEWFILE_H

#include <string>

// Creates a file that must not exist yet, holding contents: O_EXCL refuses an existing one, a
// symbolic link included, so nothing already there is written. False, with errno set, when it
// cannot, and then nothing of it is left at path.
bool createFile(const std::string& path, const std::string& contents);

#endif
