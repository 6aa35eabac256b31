/*
 * Builds and takes apart the names of staged files by plain string work, without looking at the
 * disk. stagedFor undoes stagedTemplate, so a change to the layout in one must be made in the
 * other.
 */
#include "stagedname.h"

#include <algorithm>

namespace {

const char SUFFIX[] = ".tmp";
// mkstemps's six characters, which it takes from letters and digits.
constexpr std::size_t UNIQUE = 6;

bool uniqueCharacter(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

} // namespace

std::string stagedTemplate(const std::string& destination) {
    const std::string::size_type slash = destination.rfind('/');
    const std::string::size_type name = slash == std::string::npos ? 0 : slash + 1;
    return destination.substr(0, name) + "." + destination.substr(name) + "." +
           std::string(UNIQUE, 'X') + SUFFIX;
}

std::string stagedFor(const std::string& name) {
    const std::size_t suffix = sizeof SUFFIX - 1;
    // A dot, a name of one byte at least, a dot, the unique part, the suffix.
    if (name.size() < 1 + 1 + 1 + UNIQUE + suffix || name[0] != '.' ||
        name.compare(name.size() - suffix, suffix, SUFFIX) != 0)
        return "";
    // For ".map.Ab3dE9.tmp", 15 bytes long, this is 15 - 4 - 6 = 5: byte 4 is the second dot, and
    // the 3 bytes from byte 1 are "map".
    const std::size_t unique = name.size() - suffix - UNIQUE;
    if (name[unique - 1] != '.' ||
        !std::all_of(name.begin() + static_cast<long>(unique),
                     name.end() - static_cast<long>(suffix), uniqueCharacter))
        return "";
    return name.substr(1, unique - 2);
}

std::string directoryOf(const std::string& path) {
    const std::string::size_type slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    // For "/map" the part before the slash is empty, so the root is named outright.
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string fileNameOf(const std::string& path) {
    const std::string::size_type slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}
