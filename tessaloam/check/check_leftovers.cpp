#include "check_leftovers.h"

#include "stagedname.h"
#include "text.h"

#include <algorithm>
#include <dirent.h>

std::vector<std::string> findLeftovers(const std::vector<RecordedFile>& recorded) {
    std::vector<std::string> found;
    DIR* dir = opendir("world");
    if (dir == nullptr)
        return found;
    while (const dirent* entry = readdir(dir)) {
        const std::string path = std::string("world/") + entry->d_name;
        if (!stagedFor(entry->d_name).empty() &&
            std::none_of(recorded.begin(), recorded.end(),
                         [&](const RecordedFile& file) { return file.temporary == path; }))
            found.push_back(entry->d_name);
    }
    (void)closedir(dir);
    std::sort(found.begin(), found.end());
    return found;
}

void checkLeftovers(Report& report, const std::vector<std::string>& leftovers) {
    for (const std::string& name : leftovers) {
        report.warn({"leftovers", Section::leftovers}, "world/" + escaped(name),
                    "a run that was writing world/" + escaped(stagedFor(name)) +
                        " was interrupted and left this file; it can be removed");
    }
}
