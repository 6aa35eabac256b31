#include "watch.h"

#include "links.h"
#include "stagedname.h"

#include <cerrno>
#include <sys/inotify.h>
#include <unistd.h>

namespace {

// What replacing, writing, removing or making a file does to its directory.
constexpr std::uint32_t EVENTS = IN_CLOSE_WRITE | IN_MOVED_TO | IN_MOVED_FROM | IN_CREATE |
                                 IN_DELETE | IN_ATTRIB | IN_DELETE_SELF | IN_MOVE_SELF;

// Names that make no part of the page: staged files, the commit's record, the lock and an
// editor's own files all begin with a dot.
bool matters(const std::string& dir, const std::string& name) {
    if (name.empty() || name[0] == '.')
        return false;
    if (dir == ".")
        return name == "world" || name == "game" || name == "mods";
    if (dir == "world")
        return name == "map" || name == "seed" || name == "edits";
    if (dir == "game")
        return name == "mods";
    return true;
}

} // namespace

Watch::Watch() : fd(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {}

Watch::~Watch() {
    if (fd >= 0)
        (void)close(fd);
}

void Watch::add(const std::string& dir) {
    const int wd = inotify_add_watch(fd, dir.c_str(), EVENTS | IN_ONLYDIR);
    if (wd >= 0)
        dirs[wd] = dir;
}

void Watch::follow(const std::set<std::string>& modFiles) {
    if (fd < 0)
        return;
    for (const char* dir : {".", "world", "game", "mods"})
        add(dir);
    // A world file that a link leads elsewhere is replaced there, beside its target, which no
    // event of world/ tells.
    linked.clear();
    for (const char* file : {"world/map", "world/seed", "world/edits"}) {
        const std::string target = followLinks(file);
        const std::string dir = directoryOf(target);
        if (target.empty() || target == file)
            continue;
        add(dir);
        linked[dir][fileNameOf(target)] = file;
    }
    for (const std::string& file : modFiles) {
        const std::size_t slash = file.find_last_of('/');
        if (slash != std::string::npos && file.compare(0, slash, "mods") != 0)
            add(file.substr(0, slash));
    }
}

std::set<std::string> Watch::changes() {
    std::set<std::string> changed;
    alignas(inotify_event) char buffer[8192];
    for (;;) {
        const ssize_t n = read(fd, buffer, sizeof buffer);
        if (n <= 0) {
            if (n < 0 && errno == EINTR)
                continue;
            break;
        }
        for (ssize_t at = 0; at < n;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
            at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            const auto dir = dirs.find(event->wd);
            if (dir == dirs.end())
                continue;
            if (event->mask & (IN_IGNORED | IN_DELETE_SELF | IN_MOVE_SELF)) {
                // Its directory went: watched again, if it comes back, by the next follow.
                changed.insert(dir->second);
                if (event->mask & IN_IGNORED)
                    dirs.erase(dir);
                continue;
            }
            const std::string name = event->len > 0 ? event->name : "";
            if (const auto there = linked.find(dir->second); there != linked.end()) {
                if (const auto file = there->second.find(name); file != there->second.end())
                    changed.insert(file->second);
            }
            if (matters(dir->second, name))
                changed.insert(dir->second == "." ? name : dir->second + "/" + name);
        }
    }
    return changed;
}
