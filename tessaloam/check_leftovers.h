#ifndef TESSALOAM_CHECK_LEFTOVERS_H
#define TESSALOAM_CHECK_LEFTOVERS_H

#include "report.h"

// Says which files in "world/" an interrupted run left behind.
void checkLeftovers(Report& report);

#endif
