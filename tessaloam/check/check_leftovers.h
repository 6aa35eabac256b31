#ifndef TESSALOAM_CHECK_LEFTOVERS_H
#define TESSALOAM_CHECK_LEFTOVERS_H

#include "commitrecord.h"
#include "report.h"

#include <string>
#include <vector>

// Which files in "world/" an interrupted run left behind: staged files that no run holds, as
// the world's lock shows, and that no record of a commit names.
class LeftoversCheck {
  public:
    // Looks, under the world's lock.
    LeftoversCheck(Report& report, const std::vector<RecordedFile>& recorded);
    void finish();

  private:
    Report& report;
    std::vector<std::string> found;
};

#endif
