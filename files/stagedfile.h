#ifndef TESSALOAM_STAGEDFILE_H
#define TESSALOAM_STAGEDFILE_H

// files/ is the one place where the programs open their files (see regularfile.h): every file
// they replace is written through a StagedFile, under the lock of its directory (lock.h) where
// files must change together, and removed on a signal (signals.h) while unfinished.

#include <cstdio>
#include <functional>
#include <string>
#include <sys/types.h>

// A file written under a temporary name beside its destination (stagedname.h) and moved into
// place only by commit(), so that the file it replaces survives every failure before that. A
// fatal signal removes the temporary file (see signals.h), never the committed one; what a run
// stopped by SIGKILL leaves, the next StagedFile of the same destination removes, since the
// temporary file is locked for as long as its writer lives (leftovers.h). Where the
// destination is a symbolic link, the file it leads to is the one replaced, as opening the link
// for writing would write that one; the link stays. A rename keeps neither the owner nor the
// other hard links of the file replaced, only its permissions. Files that
// must change together are committed through a record of the commit (commitrecord.h).
class StagedFile {
  public:
    // The temporary file is open on stream, or stream is nullptr with errno set. It gets every
    // permission bit of the file it replaces, else those that creating it directly would give.
    explicit StagedFile(const std::string& destination);
    // Removes the temporary file unless it was committed.
    ~StagedFile();
    StagedFile(const StagedFile&) = delete;
    StagedFile& operator=(const StagedFile&) = delete;

    // The file replaced: the destination, through its links; empty when they cannot be followed.
    const std::string path;
    FILE* stream = nullptr;

    // Why the file at a path must not be replaced, or empty; replaced says that it is the file
    // that an exchange has just moved under the temporary name, else it is path before a rename.
    // Asked at the moment of the commit, so that what is decided on is what is really replaced,
    // whatever links changed since. A refused file is put back.
    std::function<std::string(const std::string& file, bool replaced)> guard;
    // Why commit() failed with EPERM: what guard said.
    std::string refusal;

    // Flushes the data to the disk, gives the file its permissions and closes the stream; false,
    // with errno set, on failure, and where there is no stream: errno then says why it could not
    // be made.
    bool close();
    // False, with errno set to EISDIR, when the destination is a directory, which no rename can
    // replace; checking first lets a caller that commits several files fail before any of them.
    bool replaceable() const;
    // Renames the closed temporary file onto the destination and syncs the directory, so that
    // the new name survives a power cut; false, with errno set and nothing changed, on failure
    // (EPERM when the guard refused the file).
    bool commit();
    // commit() without the sync of the directory, for a caller that renames several files into
    // place under a record of the commit and syncs each of their directories once, after the
    // last rename and before it relies on any of them (syncDirectory).
    bool place();
    // Puts back what a commit replaced, for a caller whose later file failed to commit; false
    // when it cannot.
    bool rollback();
    // Leaves the temporary file where it is, whatever it holds, for a record that names it.
    void keep();
    // After a commit, removes the file it replaced, which waits under the temporary name; false,
    // with errno set, when that file is still there.
    bool removeReplaced();

    // The temporary file's name; empty once it is removed or kept.
    const std::string& temporary() const { return tempPath; }

  private:
    void discard();

    std::string tempPath; // empty once removed
    mode_t permissions = 0;
    int openError = 0; // why stream could not be made
    int lockFd = -1;   // holds the temporary file's lock (leftovers.h) from its making on
    bool committed = false;
    bool exchanged = false; // the replaced file waits under tempPath until the object goes
};

// Writes the names in dir, as renames and removals left them, to the disk; false, with errno
// set, on failure.
bool syncDirectory(const std::string& dir);

#endif
