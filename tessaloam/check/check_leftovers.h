#ifndef TESSALOAM_CHECK_LEFTOVERS_H
#define TESSALOAM_CHECK_LEFTOVERS_H

#include "commitrecord.h"
#include "report.h"

#include <string>
#include <vector>

// The staged files in "world/" that no record of a commit names: under the world's lock no run
// holds them, so an interrupted run left them. Sorted by name.
std::vector<std::string> findLeftovers(const std::vector<RecordedFile>& recorded);
void checkLeftovers(Report& report, const std::vector<std::string>& leftovers);

#endif
