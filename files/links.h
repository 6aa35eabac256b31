#ifndef TESSALOAM_LINKS_H
#define TESSALOAM_LINKS_H

#include <string>

// The file that a chain of symbolic links at path leads to, which need not exist yet: a file
// written at path replaces that one, the links staying as they are. A link's relative target is
// taken from the link's own directory. path itself when it is no link; empty, with errno set,
// when a link cannot be read or the chain is longer than the kernel follows.
std::string followLinks(const std::string& path);

// path as an absolute name whose directories are no links, for a message that says where a file
// lies: its directory resolved, its own name kept. path itself when the directory cannot be.
std::string absolutePath(const std::string& path);

// Whether path, by absolutePath, lies in dir or below it.
bool under(const std::string& path, const std::string& dir);

#endif
