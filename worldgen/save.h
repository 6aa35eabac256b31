#ifndef TESSALOAM_SAVE_H
#define TESSALOAM_SAVE_H

#include "map.h"

#include <cstdio>
#include <string>

// Writes the map as the world map file: line x holds the ids of rows 0 to 49 of column x, each
// followed by one space. Every cell must hold a node. Returns false, with errno set, when a
// write fails.
bool save(Map* map, FILE* out);

// A file written under a temporary name beside its destination and moved into place only by
// commit(), so that the file it replaces survives every failure before that.
class StagedFile {
  public:
    // The temporary file is open on stream, or stream is nullptr with errno set.
    explicit StagedFile(std::string path);
    // Removes the temporary file unless it was committed.
    ~StagedFile();
    StagedFile(const StagedFile&) = delete;
    StagedFile& operator=(const StagedFile&) = delete;

    const std::string path;
    FILE* stream = nullptr;

    // Flushes the data to the disk and closes the stream; false, with errno set, on failure.
    bool close();
    // False, with errno set to EISDIR, when the destination is a directory, which no rename can
    // replace; checking first lets a caller that commits several files fail before any of them.
    bool replaceable() const;
    // Renames the closed temporary file onto the destination; false, with errno set, on failure.
    bool commit();
    // Puts back what a commit replaced, for a caller whose later file failed to commit.
    void rollback();

  private:
    std::string tempPath;
    bool committed = false;
    bool exchanged = false; // the replaced file waits under tempPath
};

#endif
