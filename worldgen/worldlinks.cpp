#include "worldlinks.h"

#include "contents.h"
#include "links.h"
#include "regularfile.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>

const std::vector<std::string> WORLD_FILES = {"world/seed", "world/map"};
const std::vector<std::string> COMMITTED_FILES = {"world/seed", "world/map", "world/edits",
                                                  "world/history"};

namespace {

// Reads a file byte by byte against the shape of a seed or of a map.
class Shape {
  public:
    explicit Shape(bool map) : map(map) {}

    // False once a byte does not fit.
    bool take(char c) {
        const bool digit = c >= '0' && c <= '9';
        if (!map) {
            // 0 nothing yet, 1 the sign, 2 digits, 3 the newline.
            if (c == '-' && state == 0)
                state = 1;
            else if (digit && state < 3)
                state = 2;
            else if (c == '\n' && state == 2)
                state = 3;
            else
                return false;
            return true;
        }
        // 0 between entries, 1 the sign, 2 digits.
        if (c == '-' && state == 0)
            state = 1;
        else if (digit)
            state = 2;
        else if ((c == ' ' || c == '\n') && state != 1)
            state = 0;
        else
            return false;
        return true;
    }
    bool whole() const { return map ? state != 1 : state >= 2; }

  private:
    bool map;
    int state = 0;
};

// Whether the file at path is empty or holds nothing but a seed or a map; false, with errno
// set, when it cannot be read.
bool ofItsKind(const std::string& path, bool map, bool& fits) {
    std::FILE* file = openRegular(path.c_str());
    if (file == nullptr)
        return false;
    Shape shape(map);
    fits = true;
    bool empty = true;
    char buffer[65536];
    for (std::size_t length; fits && (length = std::fread(buffer, 1, sizeof buffer, file)) > 0;) {
        empty = false;
        for (std::size_t i = 0; fits && i < length; i++)
            fits = shape.take(buffer[i]);
    }
    const bool failed = std::ferror(file) != 0;
    const int error = errno;
    (void)std::fclose(file);
    fits = fits && (empty || shape.whole());
    errno = error;
    return !failed;
}

std::string refusalOf(const std::string& name, const std::string& target, const std::string& path) {
    struct stat info;
    if (stat(path.c_str(), &info) != 0 || S_ISDIR(info.st_mode))
        return "";
    const std::string start = "will not write " + name + ": it leads to " + absolutePath(target);
    const std::string advice = "; remove the link to make a new world";
    if (!S_ISREG(info.st_mode))
        return start + ", which is not a regular file" + advice;
    if (info.st_size == 0)
        return "";
    bool fits = false;
    if (!ofItsKind(path, name == "world/map", fits))
        return start + ", which cannot be read (" + std::strerror(errno) + ")" + advice;
    if (fits)
        return "";
    std::string bytes;
    (void)readStart(path, bytes);
    return start + ", which holds something else (" + contentsOf(bytes) + ")" + advice;
}

} // namespace

std::string linkRefusal(const std::string& name) {
    struct stat info;
    if (lstat(name.c_str(), &info) != 0 || !S_ISLNK(info.st_mode))
        return "";
    const std::string target = followLinks(name);
    return target.empty() ? "" : refusalOf(name, target, target);
}

std::string replacedRefusal(const std::string& name, const std::string& target,
                            const std::string& path) {
    return target == name ? "" : refusalOf(name, target, path);
}
