#ifndef TESSALOAM_CHECK_COMMIT_H
#define TESSALOAM_CHECK_COMMIT_H

// What check says about "world/.commit", the record that a run of worldgen or tessaloam
// generate leaves when it is stopped while it moves the new seed and map into place.
#include "commitrecord.h"
#include "report.h"

#include <vector>

class CommitCheck {
  public:
    // Reads the record, under the world's lock.
    explicit CommitCheck(Report& report);

    // Whether some of the files are new and some are not: the seed then names another world
    // than the map.
    bool halfDone() const;
    // The files that the record names, which are not leftovers.
    const std::vector<RecordedFile>& files() const { return recorded; }
    // Says what the record means and what finishes it.
    void finish();

  private:
    Report& report;
    std::vector<RecordedFile> recorded;
    int error = 0; // why the record cannot be read, 0 when it can or there is none
};

#endif
