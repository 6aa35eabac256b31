#ifndef TESSALOAM_CHECK_LINKS_H
#define TESSALOAM_CHECK_LINKS_H

#include "report.h"

// What check says of the world's files reached through links (worldlinks.h): one over whose
// target its writers will not write, and, as a note, one that leads outside the working
// directory, as an unpacked archive's links may.
void checkWorldLinks(Report& report);

#endif
