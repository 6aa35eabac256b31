/*
 * Puts staged world files under the link rule.
 */
#include "worldfile.h"

#include "worldlinks.h"

// The guard captures this, so name and path are read when it runs.
WorldFile::WorldFile(const std::string& name) : StagedFile(name), name(name) {
    guard = [this](const std::string& file, bool replaced) {
        return replaced ? replacedRefusal(this->name, path, file) : linkRefusal(this->name);
    };
}
