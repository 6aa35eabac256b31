#ifndef TESSALOAM_CHECK_LEFTOVERS_H
#define TESSALOAM_CHECK_LEFTOVERS_H

#include "commitrecord.h"
#include "report.h"

#include <string>
#include <vector>

// Which staged files an interrupted run left behind (leftovers.h): in "world/", and beside the
// files that world/seed and world/map lead to, where a run writes through the links. Those that
// a record of a commit names are the record's, which check describes on its own.
class LeftoversCheck {
  public:
    // Looks, under the world's lock.
    LeftoversCheck(Report& report, const std::vector<RecordedFile>& recorded);
    void finish();

  private:
    struct Found {
        std::string path;    // as check shows it
        std::string writing; // the file that the run was writing, as the user names it
    };

    Report& report;
    std::vector<Found> found;
};

#endif
