#include "commands.h"

#include "colour.h"
#include "map.h"
#include "picture.h"
#include "target.h"
#include "world.h"

#include <sys/stat.h>
#include <unistd.h>

static int fail(const char* what, const std::string& path, const std::string& reason) {
    (void)std::fprintf(stderr, "tessaloam: %s %s: %s\n", what, path.c_str(), reason.c_str());
    return 1;
}

// The file of the working directory that path is, through any links, or nullptr. A picture
// written there would lose it, and "render world/map" for "render world/map.png" is an easy slip.
static const char* worldFileAt(const std::string& path) {
    static const char* const FILES[][2] = {{"world/map", "the world"},
                                           {"world/seed", "the world's seed"},
                                           {"game/mods", "the mod list"}};
    struct stat target;
    if (stat(path.c_str(), &target) != 0)
        return nullptr;
    for (const auto& file : FILES) {
        struct stat info;
        if (stat(file[0], &info) == 0 && info.st_dev == target.st_dev &&
            info.st_ino == target.st_ino)
            return file[1];
    }
    return nullptr;
}

int render(int scale, const std::string& path) {
    // Named as the user would look for it.
    const std::string shownPath = path == "-" ? "standard output" : path;
    if (path == "-" && isatty(STDOUT_FILENO))
        return fail("will not write a PNG to", shownPath,
                    "it is a terminal; redirect it, or name a FILE");
    if (const char* file = path == "-" ? nullptr : worldFileAt(path))
        return fail("will not write a PNG over", shownPath,
                    std::string("it is ") + file + "; name another FILE");
    Map map;
    if (!openWorld(&map))
        return 1;

    const Node* unknown = Node::getNodeByName("tessaloam:unknown");
    std::uint32_t colours[MAP_SIZE][MAP_SIZE];
    for (int x = 0; x < MAP_SIZE; x++) {
        for (int y = 0; y < MAP_SIZE; y++)
            colours[x][y] = cellColour(map.getNode(x, y), unknown);
    }

    Target target;
    if (!target.open(path))
        return fail("cannot write", shownPath, target.reason);
    std::string reason;
    if (!writePng(target.stream, colours, scale, reason))
        return fail("cannot write", shownPath, reason);
    if (!target.finish())
        return fail("cannot write", shownPath, target.reason);
    return 0;
}
