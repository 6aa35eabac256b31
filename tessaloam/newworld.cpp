// tessaloam new: a ready working directory, from the default data installed beside the
// program.
#include "commands.h"

#include "messages.h"
#include "newfile.h"
#include "regularfile.h"
#include "text.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

const char* const DATA_FILES[] = {"game/mods", "mods/tessaloam"};

bool isFile(const std::string& path) {
    struct stat info;
    return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

bool isDirectory(const std::string& path) {
    struct stat info;
    return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// The default data lies in share/tessaloam beside the program's bin/ when it is installed, and
// in share/tessaloam beside the program itself in a build tree. Both are found from where the
// program really is, so a tree that was moved works too.
std::string findData(std::string& looked) {
    char exe[PATH_MAX];
    const ssize_t length = readlink("/proc/self/exe", exe, sizeof exe - 1);
    if (length <= 0)
        return "";
    std::string dir(exe, static_cast<std::size_t>(length));
    dir.erase(dir.rfind('/') + 1);
    for (const std::string& candidate : {dir + "../share/tessaloam", dir + "share/tessaloam"}) {
        looked += (looked.empty() ? "" : " and ") + candidate;
        if (isFile(candidate + "/" + DATA_FILES[0]) && isFile(candidate + "/" + DATA_FILES[1]))
            return candidate;
    }
    return "";
}

// Why a path that is there cannot be a directory of the working directory: a link says where it
// leads, since "Not a directory" of what looks like one misleads.
std::string notADirectory(const std::string& path) {
    struct stat info;
    if (lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode))
        return std::strerror(ENOTDIR);
    std::vector<char> target(static_cast<std::size_t>(info.st_size > 0 ? info.st_size : PATH_MAX) +
                             1);
    const ssize_t length = readlink(path.c_str(), target.data(), target.size());
    if (length < 0)
        return std::strerror(ENOTDIR);
    const std::string leads =
        "it is a link to " + escaped(std::string(target.data(), static_cast<std::size_t>(length)));
    if (stat(path.c_str(), &info) != 0)
        return leads + ", which does not exist";
    return leads + ", which is not a directory";
}

bool readWhole(const std::string& path, std::string& contents) {
    std::FILE* file = openRegular(path.c_str());
    if (file == nullptr)
        return false;
    char buffer[4096];
    std::size_t got;
    while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0)
        contents.append(buffer, got);
    const bool read = std::ferror(file) == 0;
    const int error = errno;
    (void)std::fclose(file);
    errno = error;
    return read;
}

// The directory as the shell must be given it.
std::string shellWord(const std::string& word) {
    if (word.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789"
                               "-_./~+=:,@%") == std::string::npos &&
        word[0] != '~')
        return word;
    std::string quoted = "'";
    for (const char c : word)
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

} // namespace

int newWorld(const std::string& dir, const std::string& shellPath, Output& out) {
    std::string looked;
    const std::string data = findData(looked);
    if (data.empty())
        return fail(PROGRAM, "cannot find the default mods; looked in " + looked);
    std::string contents[2];
    for (int i = 0; i < 2; i++) {
        const std::string path = data + "/" + DATA_FILES[i];
        if (!readWhole(path, contents[i]))
            return cannot(PROGRAM, "read", path, std::strerror(errno));
    }

    const std::string base = dir.back() == '/' ? dir : dir + "/";
    for (const char* name : {"game/mods", "mods/tessaloam", "world"}) {
        struct stat info;
        if (lstat((base + name).c_str(), &info) == 0)
            return fail(PROGRAM, base + name + " already exists; nothing was changed");
    }

    // What this run made, so that a failure takes it away again and leaves DIR as it was.
    std::vector<std::string> made;
    auto undo = [&](const std::string& path) {
        const int error = errno;
        for (auto it = made.rbegin(); it != made.rend(); ++it) {
            if (unlink(it->c_str()) != 0)
                rmdir(it->c_str());
        }
        return cannot(PROGRAM, "create", path,
                      error == ENOTDIR ? notADirectory(path) : std::strerror(error));
    };
    // A directory that is there already is used; anything else in its place is an error.
    auto makeDir = [&](const std::string& path) {
        if (mkdir(path.c_str(), 0777) == 0) {
            made.push_back(path);
            return true;
        }
        if (errno == EEXIST && !isDirectory(path))
            errno = ENOTDIR;
        return errno == EEXIST;
    };
    // DIR and its parents, as mkdir -p makes them.
    for (std::string::size_type slash = base.find('/', 1); slash != std::string::npos;
         slash = base.find('/', slash + 1)) {
        if (!makeDir(base.substr(0, slash)))
            return undo(base.substr(0, slash));
    }
    for (const char* name : {"game", "mods"}) {
        if (!makeDir(base + name))
            return undo(base + name);
    }
    for (int i = 0; i < 2; i++) {
        const std::string path = base + DATA_FILES[i];
        if (!createFile(path, contents[i]))
            return undo(path);
        made.push_back(path);
    }
    if (mkdir((base + "world").c_str(), 0777) != 0)
        return undo(base + "world");

    // A leading "-" would make the path an option of cd.
    const std::string cdPath = shellPath[0] == '-' ? "./" + shellPath : shellPath;
    const char* display = std::getenv("DISPLAY");
    const bool window = display != nullptr && display[0] != '\0';
    out.write("Made \"" + escaped(dir) + "\" a working directory for a world. Next:\n  cd " +
              shellWord(cdPath) + " && worldgen && " + (window ? "viewer" : "tessaloam show") +
              "\n");
    if (!window)
        out.write("There is no display for the viewer: tessaloam show draws the world in the "
                  "terminal,\nand tessaloam render writes its picture to world/map.png.\n");
    return 0;
}

namespace {

Work readNew(CommandLine& line) {
    line.noOptions();
    const std::optional<std::string> dir = line.oneOperand();
    if (line.ended())
        return {};
    if (!dir)
        return line.refuse("DIR is missing");
    if (dir->empty())
        return line.refuse("DIR must not be empty");
    Work work;
    work.run = [dir = *dir, shellPath = line.fromStart(*dir)](Loaded&, Output& out) {
        return newWorld(dir, shellPath, out);
    };
    return work;
}

} // namespace

const Command NEW_COMMAND = {
    "new",
    "new DIR",
    "make DIR a working directory with the default mods",
    "Makes DIR, and its parents where missing, a working directory: game/mods and\n"
    "mods/tessaloam copied from the default data installed with tessaloam, and an empty\n"
    "world/. Refuses, changing nothing, when DIR already holds any of them.\n",
    {},
    Operand::directory,
    {},
    Needs::nothing,
    readNew};
