#ifndef TESSALOAM_CHECK_LINKS_H
#define TESSALOAM_CHECK_LINKS_H

#include "report.h"

// What check says of world/seed and world/map as links: a link over whose target worldgen and
// tessaloam generate will not write, and, as a note, one that leads outside the working
// directory, as an unpacked archive's links may.
void checkWorldLinks(Report& report);

#endif
