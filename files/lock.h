#ifndef TESSALOAM_LOCK_H
#define TESSALOAM_LOCK_H

// A flock on a directory itself, held while the object lives: a lock file would be one more file
// in the directory, and a run killed while holding it would leave it behind. Runs that write the
// same world hold it exclusive and wait for each other, so that their seed and map never mix; a
// reader holds it shared, so that what it reads is a state that no run is in the middle of.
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
