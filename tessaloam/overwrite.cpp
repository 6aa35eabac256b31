#include "overwrite.h"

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

// What a file that begins with these bytes holds, as a refusal names it: text is what has no
// control characters but those of lines and pages.
const char* contentsOf(std::string_view bytes) {
    for (const PictureFormat& format : PICTURE_FORMATS) {
        if (format.holds(bytes))
            return format.called;
    }
    constexpr std::string_view TEXT_CONTROLS = "\t\n\r\f";
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        if ((byte < 0x20 && TEXT_CONTROLS.find(c) == std::string_view::npos) || byte == 0x7f)
            return "data";
    }
    return "text";
}

// The first bytes of the file at path, enough to tell what it holds; false, with errno set, when
// they cannot be read.
bool readStart(const std::string& path, std::string& bytes) {
    std::FILE* file = openRegular(path.c_str());
    if (file == nullptr)
        return false;
    char buffer[512];
    bytes.assign(buffer, std::fread(buffer, 1, sizeof buffer, file));
    const bool read = std::ferror(file) == 0;
    const int error = errno;
    (void)std::fclose(file);
    errno = error;
    return read;
}

} // namespace

std::string overwriteRefusal(const std::string& path, const std::string& shown,
                             const PictureFormat& format, bool force) {
    const std::string refusal = std::string("will not write ") + format.called;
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
    if (format.holds(bytes))
        return "";
    return refusal + " over " + shown + ": it holds something else (" + contentsOf(bytes) +
           "); use --force to replace it";
}
