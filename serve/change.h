#ifndef TESSALOAM_SERVE_CHANGE_H
#define TESSALOAM_SERVE_CHANGE_H

#include "snapshot.h"

#include <set>
#include <string>

// What changed from the world a page showed (before; nullptr for the first page) to the world
// loaded now, in the words of someone who watches the page: changes names the files that did.
// "" for the first page.
std::string describeChange(const WorldSnapshot* before, const WorldSnapshot& after,
                           const std::set<std::string>& changes);

#endif
