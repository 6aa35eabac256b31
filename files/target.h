#ifndef TESSALOAM_TARGET_H
#define TESSALOAM_TARGET_H

// files/ is the one place where the programs open their files (see regularfile.h): what a
// command writes to a file the user names goes through a Target.

#include "lock.h"
#include "stagedfile.h"

#include <cstdio>
#include <functional>
#include <memory>
#include <string>

// Where a file that a command writes goes, whatever its format: "-" is standard output, a file
// that is not a regular one (a device, a FIFO) is written through, and a regular file is
// replaced by a staged one, through any symbolic links to it, keeping its permissions.
class Target {
  public:
    Target() = default;
    ~Target();
    Target(const Target&) = delete;
    Target& operator=(const Target&) = delete;

    // Why a file must not be written, or empty: asked of path when it is opened, once the lock
    // is held, and of what the commit really replaces (see StagedFile::guard).
    using Guard = std::function<std::string(const std::string& file, bool replaced)>;

    // False, with the reason set, when nothing can be written to path; else stream is open. A
    // file staged inside lockedDirectory takes that directory's lock first and holds it until
    // the object goes, so that the writers and readers that lock it never see the staged file.
    bool open(const std::string& path, const char* lockedDirectory = nullptr, Guard guard = {});
    // Closes the stream and, for a staged file, moves it into place; false with the reason set.
    bool finish();

    std::FILE* stream = nullptr;
    std::string reason;
    // Whether the reason is the guard's refusal, a whole message, rather than an error's text.
    bool refused = false;

  private:
    std::unique_ptr<DirectoryLock> lock; // outlives the staged file
    std::unique_ptr<StagedFile> staged;
    std::FILE* direct = nullptr;
};

#endif
