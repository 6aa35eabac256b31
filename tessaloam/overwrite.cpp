#include "overwrite.h"

#include "contents.h"
#include "page.h"
#include "picture.h"
#include "regularfile.h"
#include "tree.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string_view>
#include <sys/stat.h>

namespace {

// The file of the working directory that the file is, or nullptr. "render world/map" for
// "render world/map.png" is an easy slip.
const char* worldFileAt(const struct stat& target) {
    static const char* const FILES[][2] = {{"world/map", "the world"},
                                           {"world/seed", "the world's seed"},
                                           {"game/mods", "the mod list"}};
    for (const auto& file : FILES) {
        struct stat info;
        if (stat(file[0], &info) == 0 && info.st_dev == target.st_dev &&
            info.st_ino == target.st_ino)
            return file[1];
    }
    return nullptr;
}

// What a file that begins with these bytes holds, as a refusal names it.
const char* picturedContentsOf(std::string_view bytes) {
    if (isPng(bytes))
        return "a PNG";
    if (isPage(bytes))
        return "a page";
    return contentsOf(bytes);
}

} // namespace

std::string overwriteRefusal(const std::string& path, const std::string& shown, bool page,
                             bool force) {
    const std::string refusal = std::string("will not write ") + (page ? "a page" : "a PNG");
    struct stat target;
    if (stat(path.c_str(), &target) != 0) {
        if (errno == ENOENT && inTree(path, "mods"))
            return refusal + " to " + shown +
                   ": it would be in mods/, with the mods' definitions; name another FILE";
        return "";
    }
    if (const char* file = worldFileAt(target))
        return refusal + " over " + shown + ": it is " + file + "; name another FILE";
    if (inTree(path, "mods"))
        return refusal + " over " + shown +
               ": it is in mods/, with the mods' definitions; name another FILE";
    // A device or a FIFO is written into, and holds nothing to lose.
    if (force || !S_ISREG(target.st_mode) || target.st_size == 0)
        return "";
    std::string bytes;
    if (!readStart(path, bytes))
        return refusal + " over " + shown + ": cannot tell what it holds (" + std::strerror(errno) +
               "); use --force to replace it";
    if (page ? isPage(bytes) : isPng(bytes))
        return "";
    return refusal + " over " + shown + ": it holds something else (" + picturedContentsOf(bytes) +
           "); use --force to replace it";
}
