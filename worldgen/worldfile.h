#ifndef TESSALOAM_WORLDFILE_H
#define TESSALOAM_WORLDFILE_H

#include "stagedfile.h"

#include <string>

// A file of world/ staged for a commit under the link rule of worldlinks.h, which its guard asks
// again of the file the commit really replaces: every program that replaces a world file writes
// it as one, so that no file of the world escapes the rule.
class WorldFile : public StagedFile {
  public:
    // name as the user knows it ("world/map"), whatever links lead from there.
    explicit WorldFile(const std::string& name);

    const std::string name;
};

#endif
