#ifndef TESSALOAM_LINKS_H
#define TESSALOAM_LINKS_H

#include <string>

// The file that a chain of symbolic links at path leads to, which need not exist yet: a file
// written at path replaces that one, the links staying as they are. A link's relative target is
// taken from the link's own directory. path itself when it is no link; empty, with errno set,
// when a link cannot be read or the chain is longer than the kernel follows.
std::string followLinks(const std::string& path);

#endif
