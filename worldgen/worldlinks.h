#ifndef TESSALOAM_WORLDLINKS_H
#define TESSALOAM_WORLDLINKS_H

#include <string>
#include <vector>

// The files that a run of worldgen or tessaloam generate writes, as the user names them: the
// only destinations that a record of its commit may have (commitrecord.h).
extern const std::vector<std::string> WORLD_FILES;
// Those, and the record of the edits that tessaloam serve commits with the map: what a record
// left in world/ may name, whichever of them left it.
extern const std::vector<std::string> COMMITTED_FILES;

// A world directory may come from a stranger's archive, whose links are the sender's: a world
// file reached through a link is replaced only when the file it leads to is missing, empty or
// already a file of that kind (a seed: an optional "-", digits, an optional newline; a map:
// lines of decimal integers, each with an optional "-", separated by spaces). A directory, which
// no rename replaces, is left to the write to say.

// Why a run must not write name, one of WORLD_FILES: "will not write NAME: it leads to TARGET,
// which holds something else (text); remove the link to make a new world", or empty.
std::string linkRefusal(const std::string& name);

// The same of the file at path, which held what the links at name lead to (target) until a
// commit moved it aside: the look at what was really replaced.
std::string replacedRefusal(const std::string& name, const std::string& target,
                            const std::string& path);

#endif
