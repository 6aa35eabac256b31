#ifndef TESSALOAM_LOCK_H
#define TESSALOAM_LOCK_H

// A flock on a directory itself, held while the object lives: a lock file would be one more file
// in the directory, and a run killed while holding it would leave it behind. Runs that write the
// same world hold it exclusive and wait for each other, so that their seed and map never mix; a
// reader holds it shared, so that what it reads is a state that no run is in the middle of.
//
// Shared holders alone would keep a writer out for as long as their reads overlap, and readers
// that never stop would keep it out for ever. So every taker first passes a turnstile, a flock on
// the directory's parent held only while it waits for the lock itself: a writer holds the
// turnstile exclusive while it waits, which keeps the readers that come after it out, and waits
// only for the reads already under way. The parent is reached through the directory, so that
// every name of a world, through any link, meets the same turnstile. None of this makes a file:
// the programs create no lock file, and the only other files they lock are their own staged files
// (stagedfile.h).
class DirectoryLock {
  public:
    enum Mode { exclusive, shared };

    // Waits for the lock; on failure locked() is false with errno set.
    explicit DirectoryLock(const char* dir, Mode mode = exclusive);
    ~DirectoryLock();
    DirectoryLock(const DirectoryLock&) = delete;
    DirectoryLock& operator=(const DirectoryLock&) = delete;

    bool locked() const { return fd >= 0; }

  private:
    int fd;
};

#endif
