#ifndef TESSALOAM_COMMITRECORD_H
#define TESSALOAM_COMMITRECORD_H

// Staged files that must change together, as a world's seed and map must, are moved into place
// under a record of the commit, DIR/.commit: written and synced once every file is whole and
// synced, and removed once every file is in place. A run stopped at any moment, by SIGKILL or a
// power cut, leaves either no record, and at most staged files that nothing needs, or a record
// from which the next run that takes the directory's lock finishes the commit.

#include "stagedfile.h"

#include <string>
#include <sys/types.h>
#include <vector>

extern const char* const COMMIT_RECORD; // the record's name in its directory

// A file that a record names, and where it stands now.
struct RecordedFile {
    std::string temporary;
    std::string destination;
    // The new file's, which tells which of the two names holds it: the rename of an exchange
    // leaves the replaced file under the temporary name.
    ino_t inode;
    enum State { waiting, inPlace, lost } state;
};

// Reads DIR/.commit and finds where each file it names stands; false, with errno set, when there
// is none (ENOENT), when the file is not such a record (EBADMSG), or when it cannot be read.
bool readCommitRecord(const std::string& dir, std::vector<RecordedFile>& files);

// Moves the closed staged files, all in dir, into place in their order. On failure false, with
// errno set and failed naming the file to report: the files are as they were before, or, when
// they cannot all be put back, the record stays and names them for the next run to finish.
bool commitTogether(const std::string& dir, const std::vector<StagedFile*>& files,
                    std::string& failed);

// For a writer that holds dir's lock, before it writes anything: finishes the commit that a
// stopped run recorded there, then removes every staged file in dir that no live run holds
// (leftovers.h). What to tell the user when it cannot ("cannot write world/map: REASON"), or empty.
std::string finishCommit(const std::string& dir);

#endif
