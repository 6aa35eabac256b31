#ifndef TESSALOAM_CHECK_LEFTOVERS_H
#define TESSALOAM_CHECK_LEFTOVERS_H

#include "commitrecord.h"
#include "report.h"

#include <string>
#include <vector>

// A staged file that an interrupted run left behind (leftovers.h).
struct Leftover {
    std::string path;    // as check shows it
    std::string writing; // the file that the run was writing, as the user names it
};

// The leftovers in "world/", and beside the files that world/seed and world/map lead to, where a
// run writes through the links; not those that a record of a commit names, which are the
// record's. Under the world's lock.
std::vector<Leftover> findLeftovers(const std::vector<RecordedFile>& recorded);
void checkLeftovers(Report& report, const std::vector<Leftover>& leftovers);

#endif
