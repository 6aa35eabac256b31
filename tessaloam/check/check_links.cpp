/*
 * Warns of each committed world file whose link its writers refuse, and notes those whose target
 * lies outside the working directory.
 */
#include "check_links.h"

#include "links.h"
#include "text.h"
#include "worldlinks.h"

#include <sys/stat.h>

namespace {

const Origin LINKS = {"links", Section::links};

} // namespace

void checkWorldLinks(Report& report) {
    for (const std::string& name : COMMITTED_FILES) {
        // A file that is not there, not even as a link, leads nowhere.
        struct stat info;
        if (lstat(name.c_str(), &info) != 0 || !reachedThroughLink(name))
            continue;
        if (const std::string refusal = linkRefusal(name); !refusal.empty()) {
            report.warn(LINKS, name, writersOf(name) + " " + escaped(refusal));
            // A refused link gets the warning alone, without the note about where it leads.
            continue;
        }
        const std::string target = followLinks(name);
        // An empty target gives no path to compare.
        if (!target.empty() && !under(target, "."))
            report.note(LINKS, name,
                        "leads to " + escaped(absolutePath(target)) +
                            ", outside the working directory");
    }
}
