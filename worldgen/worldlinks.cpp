#include "worldlinks.h"

#include "contents.h"
#include "links.h"
#include "regularfile.h"
#include "stagedname.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

const std::vector<std::string> WORLD_FILES = {"world/seed", "world/map"};
const std::vector<std::string> COMMITTED_FILES = {"world/seed", "world/map", "world/edits",
                                                  "world/history"};

namespace {

enum class Kind { seed, map, edits, history };

// What a world file may hold where a link leads, and who writes it.
struct Rule {
    const char* name;
    Kind kind;
    const char* writers;
};

const Rule RULES[] = {
    {"world/seed", Kind::seed, "worldgen and tessaloam generate"},
    {"world/map", Kind::map, "worldgen, tessaloam generate and tessaloam serve"},
    {"world/edits", Kind::edits, "tessaloam serve"},
    {"world/history", Kind::history, "tessaloam generate and tessaloam serve"},
};

const Rule* ruleOf(const std::string& name) {
    for (const Rule& rule : RULES) {
        if (name == rule.name)
            return &rule;
    }
    return nullptr;
}

// What the first line of a record of edits is (worlds/editrecord.h).
constexpr char EDITS_HEADER[] = "tessaloam edits\n";
// What the first line of a history is (worlds/history.h).
constexpr char HISTORY_HEADER[] = "tessaloam history\n";

// Reads a file byte by byte against the shape of a seed, a map or the start of a record.
class Shape {
  public:
    explicit Shape(Kind kind) : kind(kind) {}

    // False once a byte does not fit.
    bool take(char c) {
        if (const char* header = headerOf(kind)) {
            // Past the header, the file is the reader's to judge, not the link rule's.
            if (state >= static_cast<int>(std::strlen(header)))
                return true;
            return header[state++] == c;
        }
        const bool digit = c >= '0' && c <= '9';
        if (kind == Kind::seed) {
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
    bool whole() const {
        if (const char* header = headerOf(kind))
            return state >= static_cast<int>(std::strlen(header));
        return kind == Kind::map ? state != 1 : state >= 2;
    }

  private:
    static const char* headerOf(Kind kind) {
        return kind == Kind::edits     ? EDITS_HEADER
               : kind == Kind::history ? HISTORY_HEADER
                                       : nullptr;
    }

    Kind kind;
    int state = 0;
};

// Whether the file at path is empty or holds nothing but a file of its kind; false, with errno
// set, when it cannot be read.
bool ofItsKind(const std::string& path, Kind kind, bool& fits) {
    std::FILE* file = openRegular(path.c_str());
    if (file == nullptr)
        return false;
    Shape shape(kind);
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
    const Rule* rule = ruleOf(name);
    if (rule == nullptr)
        return "will not write " + name + ": no rule says what it may replace";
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
    if (!ofItsKind(path, rule->kind, fits))
        return start + ", which cannot be read (" + std::strerror(errno) + ")" + advice;
    if (fits)
        return "";
    std::string bytes;
    (void)readStart(path, bytes);
    return start + ", which holds something else (" + contentsOf(bytes) + ")" + advice;
}

} // namespace

bool reachedThroughLink(const std::string& name) {
    struct stat info;
    if (lstat(name.c_str(), &info) == 0 && S_ISLNK(info.st_mode))
        return true;
    // The directories on the way: their real path is the one their names spell only without a
    // link among them.
    char resolved[PATH_MAX];
    char here[PATH_MAX];
    const std::string dir = directoryOf(name);
    if (dir == "." || realpath(dir.c_str(), resolved) == nullptr ||
        getcwd(here, sizeof here) == nullptr)
        return false;
    return std::string(here) + "/" + dir != resolved;
}

std::string writersOf(const std::string& name) {
    const Rule* rule = ruleOf(name);
    return rule == nullptr ? "no program" : rule->writers;
}

namespace {

// A history is appended in place, never replaced, so an append through a link at its name
// would change the file outside: such a link is refused whatever it leads to.
std::string appendedRefusal(const std::string& name) {
    const Rule* rule = ruleOf(name);
    struct stat info;
    if (rule == nullptr || rule->kind != Kind::history || lstat(name.c_str(), &info) != 0 ||
        !S_ISLNK(info.st_mode))
        return "";
    return "will not write " + name + ": it is a symbolic link, and a history is appended in " +
           "place; remove the link, or put the file it leads to in its place";
}

} // namespace

std::string linkRefusal(const std::string& name) {
    if (ruleOf(name) == nullptr)
        return refusalOf(name, name, name);
    if (std::string refusal = appendedRefusal(name); !refusal.empty())
        return refusal;
    if (!reachedThroughLink(name))
        return "";
    const std::string target = followLinks(name);
    return target.empty() ? "" : refusalOf(name, target, target);
}

std::string linkRefusal(const std::vector<std::string>& names) {
    for (const std::string& name : names) {
        if (std::string refusal = linkRefusal(name); !refusal.empty())
            return refusal;
    }
    return "";
}

std::string replacedRefusal(const std::string& name, const std::string& target,
                            const std::string& path) {
    if (ruleOf(name) == nullptr)
        return refusalOf(name, target, path);
    if (std::string refusal = appendedRefusal(name); !refusal.empty())
        return refusal;
    return target == name && !reachedThroughLink(name) ? "" : refusalOf(name, target, path);
}
