#ifndef TESSALOAM_LOCK_H
#define TESSALOAM_LOCK_H

// An exclusive flock on a directory itself, held while the object lives: a lock file would be
// one more file in the directory, and a run killed while holding it would leave it behind.
// Runs that write the same world wait for each other, so that their seed and map never mix.
class DirectoryLock {
  public:
    // Waits for the lock; on failure locked() is false with errno set.
    explicit DirectoryLock(const char* dir);
    ~DirectoryLock();
    DirectoryLock(const DirectoryLock&) = delete;
    DirectoryLock& operator=(const DirectoryLock&) = delete;

    bool locked() const { return fd >= 0; }

  private:
    int fd;
};

#endif
