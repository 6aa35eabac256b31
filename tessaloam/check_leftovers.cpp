#include "check_leftovers.h"

#include "text.h"

#include <algorithm>
#include <cstring>
#include <dirent.h>
#include <string>
#include <vector>

// The world's writers stage each file as DEST.XXXXXX (mkstemp) and rename it into place; a run
// killed before the rename leaves it behind.
void checkLeftovers(Report& report) {
    DIR* dir = opendir("world");
    if (dir == nullptr)
        return;
    std::vector<std::string> found;
    while (const dirent* entry = readdir(dir)) {
        const std::string name = entry->d_name;
        for (const char* dest : {"map.", "seed.", "map.png."}) {
            const std::size_t prefix = std::strlen(dest);
            if (name.size() != prefix + 6 || name.compare(0, prefix, dest) != 0)
                continue;
            if (std::all_of(name.begin() + static_cast<long>(prefix), name.end(), [](char c) {
                    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') ||
                           (c >= 'A' && c <= 'Z');
                }))
                found.push_back(name);
        }
    }
    (void)closedir(dir);
    std::sort(found.begin(), found.end());
    for (const std::string& name : found) {
        const std::string dest = name.substr(0, name.size() - 7);
        report.warn("world/" + escaped(name),
                    "a run that was writing world/" + dest +
                        " was interrupted and left this file; it can be removed");
    }
}
