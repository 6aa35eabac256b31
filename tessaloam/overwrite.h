#ifndef TESSALOAM_OVERWRITE_H
#define TESSALOAM_OVERWRITE_H

#include "formats.h"

#include <map>
#include <string>
#include <sys/types.h>
#include <utility>
#include <vector>

// What render may write its picture over. The files that the programs read (the mod list, every
// file that it leads to as a mod, anything in mods/, the world and its seed) and those they own
// (the record of a commit, and any name that a file is staged under) are never written over, by
// any name or link, nor is a new file made in mods/ or where a listed mod would be. Another
// regular file is replaced only when it is empty or already a picture of the same format,
// unless force says to replace whatever it holds.
//
// The decision is taken before the world is loaded, again when the picture's file is opened,
// and once more on what the commit really replaced, so that a link swapped in meanwhile changes
// nothing. Each look remembers the files it found by their identity, so that one that a commit
// moved aside is still known for what it was.
class Overwrite {
  public:
    Overwrite(const PictureFormat& format, bool force) : format(format), force(force) {}

    // A mod that the mod list names, as the loader reads it.
    void listed(const std::string& mod) { mods.push_back(mod); }
    // Why render must not write at path, which messages name shown: the whole message, or empty
    // when it may.
    std::string refusal(const std::string& path, const std::string& shown);
    // The same of the file at file, which a commit has just put aside for the picture.
    std::string replacedRefusal(const std::string& file, const std::string& shown);

  private:
    using Identity = std::pair<dev_t, ino_t>;

    void look();
    // The refusals of an existing file by what it is and what it holds.
    std::string fileRefusal(const std::string& file, const struct stat& info,
                            const std::string& shown) const;

    const PictureFormat& format;
    const bool force;
    std::vector<std::string> mods;
    // What each file that the programs read or own is, as a refusal says it: "the mod list".
    std::map<Identity, std::string> known;
};

#endif
