#include "check_leftovers.h"

#include "leftovers.h"
#include "links.h"
#include "stagedname.h"
#include "text.h"

#include <algorithm>
#include <sys/stat.h>

namespace {

bool sameDirectory(const std::string& a, const std::string& b) {
    struct stat first, second;
    return stat(a.c_str(), &first) == 0 && stat(b.c_str(), &second) == 0 &&
           first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

// Whether the record names the file called name in dir, by whatever path it was written.
bool recordedFile(const std::vector<RecordedFile>& recorded, const std::string& dir,
                  const std::string& name) {
    return std::any_of(recorded.begin(), recorded.end(), [&](const RecordedFile& file) {
        return fileNameOf(file.temporary) == name &&
               sameDirectory(directoryOf(file.temporary), dir);
    });
}

// The directory as the user would name it: a link's target relative to world/ is shown from the
// working directory, where world/ is a directory and no link of its own.
std::string shownDirectory(const std::string& dir) {
    const bool fromWorld = dir == "world/.." || dir.compare(0, 9, "world/../") == 0;
    struct stat world;
    if (!fromWorld || lstat("world", &world) != 0 || !S_ISDIR(world.st_mode))
        return dir;
    return dir.size() == 8 ? "." : dir.substr(9);
}

} // namespace

std::vector<Leftover> findLeftovers(const std::vector<RecordedFile>& recorded) {
    std::vector<Leftover> found;
    for (const std::string& name : leftoversIn("world")) {
        if (!recordedFile(recorded, "world", name))
            found.push_back({"world/" + name, "world/" + stagedFor(name)});
    }
    for (const char* file : {"world/seed", "world/map"}) {
        const std::string target = followLinks(file);
        const std::string dir = directoryOf(target);
        if (target.empty() || target == file || sameDirectory(dir, "world"))
            continue;
        for (const std::string& name : leftoversIn(dir, fileNameOf(target))) {
            if (!recordedFile(recorded, dir, name))
                found.push_back({shownDirectory(dir) + "/" + name, file});
        }
    }
    return found;
}

void checkLeftovers(Report& report, const std::vector<Leftover>& leftovers) {
    for (const Leftover& file : leftovers) {
        report.warn({"leftovers", Section::leftovers}, escaped(file.path),
                    "a run that was writing " + escaped(file.writing) +
                        " was interrupted and left this file; it can be removed");
    }
}
