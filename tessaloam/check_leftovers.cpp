/*
 * Finds the files that interrupted writes left in "world" and, where links lead world/seed or
 * world/map elsewhere, beside their targets. The constructor does the whole search and leaves out
 * files that the record names. finish only turns what was found into warnings, in the order of the
 * search.
 */
#include "check_leftovers.h"

#include "leftovers.h"
#include "links.h"
#include "stagedname.h"
#include "text.h"

#include <algorithm>
#include <sys/stat.h>

namespace {

// Device and inode decide, so different spellings of one directory match; if either cannot be
// examined, the answer is false.
bool sameDirectory(const std::string& a, const std::string& b) {
    struct stat first, second;
    return stat(a.c_str(), &first) == 0 && stat(b.c_str(), &second) == 0 &&
           first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

// Whether the record names the file called name in dir, by whatever path it was written.
bool recordedFile(const std::vector<RecordedFile>& recorded, const std::string& dir,
                  const std::string& name) {
    // Names are compared first, so directories are looked up only for a matching name.
    return std::any_of(recorded.begin(), recorded.end(), [&](const RecordedFile& file) {
        return fileNameOf(file.temporary) == name &&
               sameDirectory(directoryOf(file.temporary), dir);
    });
}

} // namespace

LeftoversCheck::LeftoversCheck(Report& report, const std::vector<RecordedFile>& recorded)
    : report(report) {
    for (const std::string& name : leftoversIn("world")) {
        if (!recordedFile(recorded, "world", name))
            found.push_back({"world/" + name, "world/" + stagedFor(name)});
    }
    for (const char* file : {"world/seed", "world/map"}) {
        const std::string target = followLinks(file);
        const std::string dir = directoryOf(target);
        // Without a link, or with one that stays in "world", the search above has covered the
        // directory, and a second one would report its files twice.
        if (target.empty() || target == file || sameDirectory(dir, "world"))
            continue;
        for (const std::string& name : leftoversIn(dir, fileNameOf(target))) {
            if (!recordedFile(recorded, dir, name))
                found.push_back({dir + "/" + name, file});
        }
    }
}

void LeftoversCheck::finish() {
    for (const Found& file : found) {
        report.warn(escaped(file.path), "a run that was writing " + escaped(file.writing) +
                                            " was interrupted and left this file; it can be "
                                            "removed");
    }
}
