#ifndef TESSALOAM_CHECK_COMMIT_H
#define TESSALOAM_CHECK_COMMIT_H

// What check says about "world/.commit", the record that a run of worldgen or tessaloam
// generate leaves when it is stopped while it moves the new seed and map into place.
#include "commitrecord.h"
#include "report.h"

#include <vector>

// What check read of world/.commit, under the world's lock.
struct CommitRead {
    std::vector<RecordedFile> files;
    int error = 0; // why the record cannot be read, 0 when it can or there is none
};

CommitRead readCommit();
// Whether some of the files are new and some are not: the seed then names another world than
// the map.
bool halfDone(const CommitRead& commit);
// Says what the record means and what finishes it.
void checkCommit(Report& report, const CommitRead& commit);

#endif
