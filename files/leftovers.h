#ifndef TESSALOAM_LEFTOVERS_H
#define TESSALOAM_LEFTOVERS_H

// Staged files (stagedname.h) that no run will move into place any more. A writer holds
// flock(LOCK_EX) on its staged file from the moment it makes it until the rename, so one that
// can be locked was left by a run that ended without finishing: killed, or cut off by a power
// cut. Where files must change together, what a record of a commit names is the record's to
// finish (commitrecord.h), and is left to it.

#include <string>
#include <vector>

// Takes the staged file just made on fd, at path, for its writer, through a descriptor of its own,
// lock, which the writer keeps open until the file is renamed: closing fd once the data is
// written must not let the file go. lock is -1 where the file cannot be locked, which no remover
// can then do either. False when the file is no longer there to take, because a remover took
// it for a leftover in the moment before, and the writer must make another.
bool holdStaged(int fd, const std::string& path, int& lock);

// The staged files in dir that no writer holds, by name, sorted: those staged for the
// destination named name, or all of them when name is empty. A file that cannot be opened to
// see counts as held by none.
std::vector<std::string> leftoversIn(const std::string& dir, const std::string& name = "");

// Removes the staged files in dir that no writer holds: those staged for name, or all when name
// is empty. What cannot be removed stays for check to name.
void removeLeftovers(const std::string& dir, const std::string& name = "");

#endif
