#ifndef TESSALOAM_SERVE_STAMPS_H
#define TESSALOAM_SERVE_STAMPS_H

#include <array>
#include <ctime>
#include <sys/types.h>

// What tells a file replaced or written from the same file left alone: its inode, size and
// times. Taken of the files a page is made of right after a commit, under the world's lock, so
// that the watch's news of that commit is told from a later writer's.
struct FileStamp {
    bool found = false;
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    timespec modified = {};
    timespec changed = {};

    bool operator==(const FileStamp& other) const;
};

// world/seed, world/map and world/edits, as they are now.
using WorldStamps = std::array<FileStamp, 3>;
WorldStamps stampWorld();

#endif
