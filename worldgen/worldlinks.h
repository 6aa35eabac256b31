#ifndef TESSALOAM_WORLDLINKS_H
#define TESSALOAM_WORLDLINKS_H

#include <string>
#include <vector>

// The files that a run of worldgen or tessaloam generate writes, as the user names them: the
// only destinations that a record of its commit may have (commitrecord.h).
extern const std::vector<std::string> WORLD_FILES;
// Every file of world/ that a program replaces, each with its rule below: what a record left in
// world/ may name, whichever program left it.
extern const std::vector<std::string> COMMITTED_FILES;

// A world directory may come from a stranger's archive, whose links are the sender's. A world
// file reached through a link anywhere on its path (the file itself, or world/ leading to
// another directory) is replaced only when the file it leads to is missing, empty or already a
// file of that kind: a seed (an optional "-", digits, an optional newline); a map (lines of
// decimal integers, each with an optional "-", separated by spaces); a record of edits (its
// first line "tessaloam edits"); a history (its first line "tessaloam history"). A history is
// appended in place, so a link at its own name is refused whatever it leads to; a world/ that
// leads to another directory holds it as it holds the others. A directory, which no rename
// replaces, is left to the write to say. A name of world/ that has no such rule is never
// replaced, so that a new world file must be given one before any program writes it.

// Whether the path to name passes through a symbolic link.
bool reachedThroughLink(const std::string& name);

// The programs that replace name, for check to say who refuses: "worldgen and tessaloam
// generate".
std::string writersOf(const std::string& name);

// Why a run must not write name, one of COMMITTED_FILES: "will not write NAME: it leads to
// TARGET, which holds something else (text); remove the link to make a new world", or empty.
std::string linkRefusal(const std::string& name);

// The first of linkRefusal's refusals of names, or empty.
std::string linkRefusal(const std::vector<std::string>& names);

// The same of the file at path, which held what the links at name lead to (target) until a
// commit moved it aside: the look at what was really replaced.
std::string replacedRefusal(const std::string& name, const std::string& target,
                            const std::string& path);

#endif
