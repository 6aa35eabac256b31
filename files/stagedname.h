#ifndef TESSALOAM_STAGEDNAME_H
#define TESSALOAM_STAGEDNAME_H

#include <string>

// The name a file is written under beside its destination until it is moved into place:
// DIR/.NAME.XXXXXX.tmp. The leading dot and the fixed suffix make it a name that no user would
// give a file of their own, so that one found without a run to own it is known to be a leftover.

// The template for mkstemps, with STAGED_SUFFIX_LENGTH bytes after the XXXXXX.
std::string stagedTemplate(const std::string& destination);
constexpr int STAGED_SUFFIX_LENGTH = 4;

// The name of the destination that a file named name was staged for ("map" for
// ".map.Ab3dE9.tmp"), or empty when name is not such a name. name has no directory.
std::string stagedFor(const std::string& name);

// The directory that path is in, "." when it names none.
std::string directoryOf(const std::string& path);
// The name of path in that directory.
std::string fileNameOf(const std::string& path);

#endif
