#ifndef TESSALOAM_TREE_H
#define TESSALOAM_TREE_H

#include <string>

// Whether writing path would change what lies in dir's tree: path, through its symbolic links,
// is a regular file below dir by any name or hard link, or does not exist yet and would be
// created in dir or in a directory below it. The tree is walked through symbolic links as a
// reader of it would follow them, each directory once, so that a link back up ends the walk
// instead of looping.
bool inTree(const std::string& path, const std::string& dir);

#endif
