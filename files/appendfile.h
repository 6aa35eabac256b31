#ifndef TESSALOAM_APPENDFILE_H
#define TESSALOAM_APPENDFILE_H

#include <string>
#include <sys/types.h>

// A file added to at its end, in place, for a log whose entries must cost their own bytes and
// not the log's: the one kind of write in files/ that changes a file instead of replacing it. So
// it is written only where it is a regular file of its directory: a symbolic link is refused
// when opening it (O_NOFOLLOW), whatever it leads to, since an append would change the file
// outside. A missing file is made (O_EXCL), and the directory synced once it is written.
class AppendedFile {
  public:
    // Open, or descriptor < 0 with errno set (ELOOP for a link, EINVAL for a file that is not
    // regular).
    explicit AppendedFile(const std::string& path);
    ~AppendedFile();
    AppendedFile(const AppendedFile&) = delete;
    AppendedFile& operator=(const AppendedFile&) = delete;

    const std::string path;
    int descriptor = -1;
    off_t size = 0;       // what it held when opened, which cutBack() goes back to
    bool created = false; // made by this object

    // Writes bytes at the end and syncs them to the disk; false, with errno set, on failure,
    // when what was written of them stays until cutBack().
    bool append(const std::string& bytes);
    // Closes it, before the commit that it is part of: a close that fails (a quota, a file
    // system over the network) fails the write, as it does for a staged file. Once closed, the
    // file is reached by its path again.
    bool close();
    // Takes the file back to the size it had when opened (a file it made, removed), and syncs it.
    bool cutBack();
};

// Cuts the regular file at path, reached by no link, to length bytes and syncs it; false, with
// errno set, on failure.
bool truncateFile(const std::string& path, off_t length);

#endif
