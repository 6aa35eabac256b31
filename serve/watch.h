#ifndef TESSALOAM_SERVE_WATCH_H
#define TESSALOAM_SERVE_WATCH_H

// The files of a working directory that make the page, watched through inotify: world/map,
// world/seed and world/edits, game/mods and the mods. Their directories are watched rather than
// the files, since every program replaces a file by renaming another onto it; where a world file
// is a link, the directory of the file it leads to is watched too.

#include <map>
#include <set>
#include <string>

class Watch {
  public:
    // ready() false, with errno set, when inotify cannot be had.
    Watch();
    ~Watch();
    Watch(const Watch&) = delete;
    Watch& operator=(const Watch&) = delete;

    bool ready() const { return fd >= 0; }
    // For poll: readable when something changed.
    int descriptor() const { return fd; }

    // Watches the working directory, world/, game/, mods/ and the directory of each listed mod
    // outside mods/, as they are now; those already watched stay so.
    void follow(const std::set<std::string>& modFiles);

    // Reads what happened since the last call, without waiting: the files that changed, as
    // "world/map", "game/mods", "mods/NAME" or a directory's name.
    std::set<std::string> changes();

  private:
    void add(const std::string& dir);

    int fd;
    std::map<int, std::string> dirs; // by watch descriptor
    // The directory and name of each world file's target where a link leads elsewhere, to the
    // world file ("world/map").
    std::map<std::string, std::map<std::string, std::string>> linked;
};

#endif
