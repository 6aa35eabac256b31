#include "overwrite.h"

#include "commitrecord.h"
#include "contents.h"
#include "links.h"
#include "stagedname.h"
#include "tree.h"

#include <cerrno>
#include <cstring>
#include <string_view>
#include <sys/stat.h>

namespace {

// "render world/map" for "render world/map.png" is an easy slip.
const char* const READ[][2] = {
    {"world/map", "the world"}, {"world/seed", "the world's seed"}, {"game/mods", "the mod list"}};

// The names in a directory of the working directory that the programs own, whether or not the
// file is there now.
const char* const OWNED[][3] = {
    {"world", COMMIT_RECORD,
     "the record of a commit that worldgen and tessaloam generate leave when they are stopped"}};

std::string nameOf(const std::string& path) {
    const std::string::size_type slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool sameFile(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Whether path, were it made, would be the file named name in dir.
bool wouldBe(const std::string& path, const std::string& dir, const std::string& name) {
    struct stat here, there;
    return nameOf(path) == name && stat(directoryOf(path).c_str(), &here) == 0 &&
           stat(dir.c_str(), &there) == 0 && sameFile(here, there);
}

const char* heldContentsOf(std::string_view bytes) {
    for (const PictureFormat& format : PICTURE_FORMATS) {
        if (format.holds(bytes))
            return format.called;
    }
    return contentsOf(bytes);
}

} // namespace

void Overwrite::look() {
    struct stat info;
    for (const auto& file : READ) {
        if (stat(file[0], &info) == 0)
            known.emplace(Identity{info.st_dev, info.st_ino}, file[1]);
    }
    for (const auto& file : OWNED) {
        if (stat((std::string(file[0]) + "/" + file[1]).c_str(), &info) == 0)
            known.emplace(Identity{info.st_dev, info.st_ino}, file[2]);
    }
    for (const std::string& mod : mods) {
        if (stat(("mods/" + mod).c_str(), &info) == 0)
            known.emplace(Identity{info.st_dev, info.st_ino},
                          "the definitions of the mod " + mod + ", which game/mods lists");
    }
}

std::string Overwrite::refusal(const std::string& path, const std::string& shown) {
    look();
    const std::string refusal = std::string("will not write ") + format.called;
    const auto to = [&](const std::string& why) {
        return refusal + " to " + shown + ": " + why + "; name another FILE";
    };
    const std::string destination = followLinks(path);
    // A staged name found without its run is removed by the next writer, and the record stops
    // every writer: by their names, whether the files are there or not.
    for (const std::string& name : {path, destination}) {
        if (!stagedFor(nameOf(name)).empty())
            return to("it is a name that the programs write a file under before they move it into "
                      "place, and remove");
        for (const auto& file : OWNED) {
            if (wouldBe(name, file[0], file[1]))
                return to(std::string("it is ") + file[2]);
        }
    }
    struct stat target;
    if (stat(path.c_str(), &target) != 0) {
        if (errno != ENOENT)
            return "";
        if (inTree(path, "mods"))
            return to("it would be in mods/, with the mods' definitions");
        for (const std::string& mod : mods) {
            const std::string file = followLinks("mods/" + mod);
            if (!destination.empty() && !file.empty() &&
                wouldBe(destination, directoryOf(file), nameOf(file)))
                return to("it would be the definitions of the mod " + mod +
                          ", which game/mods lists");
        }
        return "";
    }
    return fileRefusal(path, target, shown);
}

std::string Overwrite::replacedRefusal(const std::string& file, const std::string& shown) {
    struct stat info;
    // A link put in the picture's place is replaced itself, and what it leads to is not written.
    if (lstat(file.c_str(), &info) != 0 || S_ISLNK(info.st_mode))
        return "";
    return fileRefusal(file, info, shown);
}

std::string Overwrite::fileRefusal(const std::string& file, const struct stat& info,
                                   const std::string& shown) const {
    const std::string refusal = std::string("will not write ") + format.called;
    if (const auto found = known.find({info.st_dev, info.st_ino}); found != known.end())
        return refusal + " over " + shown + ": it is " + found->second + "; name another FILE";
    if (inTree(file, "mods"))
        return refusal + " over " + shown +
               ": it is in mods/, with the mods' definitions; name another FILE";
    // A device or a FIFO is written into, and holds nothing to lose.
    if (force || !S_ISREG(info.st_mode) || info.st_size == 0)
        return "";
    std::string bytes;
    if (!readStart(file, bytes))
        return refusal + " over " + shown + ": cannot tell what it holds (" + std::strerror(errno) +
               "); use --force to replace it";
    if (format.holds(bytes))
        return "";
    return refusal + " over " + shown + ": it holds something else (" + heldContentsOf(bytes) +
           "); use --force to replace it";
}
