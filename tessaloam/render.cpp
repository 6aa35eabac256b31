#include "commands.h"

#include "colour.h"
#include "game.h"
#include "load.h"
#include "map.h"
#include "page.h"
#include "pngwriter.h"
#include "save.h"
#include "seed.h"
#include "world.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

// The viewer's cells are 15 pixels square.
constexpr int CELL_PIXELS = 15;

static int fail(const char* what, const std::string& path, const std::string& reason) {
    (void)std::fprintf(stderr, "tessaloam: %s %s: %s\n", what, path.c_str(), reason.c_str());
    return 1;
}

// The file a chain of symbolic links at path leads to, which need not exist yet: that is the
// file to replace, beside it the temporary one, and the links stay as they are. False, with
// errno set, when a link cannot be read or the chain is longer than the kernel follows.
static bool followLinks(std::string& path) {
    constexpr int KERNEL_LINKS = 40;
    for (int hops = 0;; hops++) {
        struct stat info;
        if (lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode))
            return true;
        if (hops == KERNEL_LINKS) {
            errno = ELOOP;
            return false;
        }
        char target[PATH_MAX];
        const ssize_t length = readlink(path.c_str(), target, sizeof target);
        if (length < 0)
            return false;
        if (static_cast<std::size_t>(length) == sizeof target) {
            errno = ENAMETOOLONG;
            return false;
        }
        std::string next(target, static_cast<std::size_t>(length));
        const std::string::size_type slash = path.rfind('/');
        if (!next.empty() && next[0] != '/' && slash != std::string::npos)
            next.insert(0, path, 0, slash + 1);
        path = next;
    }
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

// Where the picture goes: standard output, a file that is written through because it is not a
// regular file (a device, a FIFO), or a regular file replaced by a staged one.
class Target {
  public:
    // False, with the reason set, when the picture cannot go there.
    bool open(const std::string& path) {
        if (path == "-") {
            stream = stdout;
            return true;
        }
        struct stat info;
        if (stat(path.c_str(), &info) == 0 && !S_ISREG(info.st_mode)) {
            if (S_ISDIR(info.st_mode) || S_ISSOCK(info.st_mode)) {
                reason = S_ISDIR(info.st_mode) ? std::strerror(EISDIR) : "is a socket";
                return false;
            }
            // Through the kernel's own resolution, which also follows the links in /proc that
            // name no path, such as /dev/stdout on a pipe.
            const int fd = ::open(path.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
            direct = fd >= 0 ? fdopen(fd, "w") : nullptr;
            if (direct == nullptr) {
                reason = std::strerror(errno);
                if (fd >= 0)
                    close(fd);
                return false;
            }
            stream = direct;
            return true;
        }
        std::string destination = path;
        if (!followLinks(destination)) {
            reason = std::strerror(errno);
            return false;
        }
        std::optional<mode_t> permissions;
        if (stat(destination.c_str(), &info) == 0)
            permissions = info.st_mode & 0777;
        staged = std::make_unique<StagedFile>(destination, permissions);
        if (staged->stream == nullptr) {
            reason = std::strerror(errno);
            return false;
        }
        stream = staged->stream;
        return true;
    }

    // Closes the stream and, for a staged file, moves it into place; false with the reason set.
    bool finish() {
        bool done;
        if (staged != nullptr)
            done = staged->close() && staged->replaceable() && staged->commit();
        else if (direct != nullptr)
            done = std::fclose(direct) == 0;
        else
            done = std::fflush(stdout) == 0 && std::ferror(stdout) == 0;
        direct = nullptr;
        if (!done)
            reason = std::strerror(errno);
        return done;
    }

    ~Target() {
        if (direct != nullptr)
            (void)std::fclose(direct);
    }

    std::FILE* stream = nullptr;
    std::string reason;

  private:
    std::unique_ptr<StagedFile> staged;
    std::FILE* direct = nullptr;
};

// A FILE named *.html or *.htm, in any case, gets the page; any other name the PNG.
static bool namesPage(const std::string& path) {
    std::string name = path.substr(path.find_last_of('/') + 1);
    std::transform(name.begin(), name.end(), name.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    const auto endsWith = [&](const std::string& end) {
        return name.size() > end.size() &&
               name.compare(name.size() - end.size(), end.size(), end) == 0;
    };
    return endsWith(".html") || endsWith(".htm");
}

// Writes the picture of the cells' colours, x-major, each unit scale by scale pixels. The
// palette is in order of how many cells have each colour, so that index 0, all zero bits, is the
// commonest one, which the flat filter leaves in runs of zeros.
static bool writePng(std::FILE* out, const std::uint32_t (&colours)[MAP_SIZE][MAP_SIZE], int scale,
                     std::string& reason) {
    std::vector<std::uint32_t> all;
    for (const auto& column : colours)
        all.insert(all.end(), std::begin(column), std::end(column));
    std::sort(all.begin(), all.end());
    std::vector<std::pair<long, std::uint32_t>> counts; // minus the count, so that most come first
    for (std::size_t i = 0, j; i < all.size(); i = j) {
        for (j = i; j < all.size() && all[j] == all[i];)
            j++;
        counts.emplace_back(-static_cast<long>(j - i), all[i]);
    }
    // Most cells first, and among as many the lower colour, so that the file depends on the
    // picture alone.
    std::sort(counts.begin(), counts.end());
    std::vector<std::uint32_t> palette;
    palette.reserve(counts.size());
    for (const auto& count : counts)
        palette.push_back(count.second);
    // Beyond 256 colours a pixel is written as its red, green and blue.
    const bool indexed = palette.size() <= 256;
    std::vector<std::uint32_t> sorted = palette;
    std::vector<std::uint8_t> indexOf;
    if (indexed) {
        std::sort(sorted.begin(), sorted.end());
        indexOf.resize(sorted.size());
        for (std::size_t i = 0; i < palette.size(); i++)
            indexOf[static_cast<std::size_t>(
                std::lower_bound(sorted.begin(), sorted.end(), palette[i]) - sorted.begin())] =
                static_cast<std::uint8_t>(i);
    } else {
        palette.clear();
    }
    auto pixel = [&](std::uint32_t colour, std::uint8_t* at) {
        if (indexed) {
            at[0] = indexOf[static_cast<std::size_t>(
                std::lower_bound(sorted.begin(), sorted.end(), colour) - sorted.begin())];
        } else {
            at[0] = static_cast<std::uint8_t>(colour >> 16);
            at[1] = static_cast<std::uint8_t>(colour >> 8);
            at[2] = static_cast<std::uint8_t>(colour);
        }
    };

    const int cell = CELL_PIXELS * scale;
    const int size = MAP_SIZE * cell;
    const std::size_t bytesPerPixel = indexed ? 1 : 3;
    std::vector<std::uint8_t> row(static_cast<std::size_t>(size) * bytesPerPixel);
    errno = 0;
    PngWriter writer(out, size, size, palette, PngWriter::Filter::Flat);
    for (int y = 0; y < MAP_SIZE; y++) {
        for (int x = 0; x < MAP_SIZE; x++) {
            std::uint8_t* start = &row[static_cast<std::size_t>(x * cell) * bytesPerPixel];
            pixel(colours[x][y], start);
            for (int i = 1; i < cell; i++)
                std::copy(start, start + bytesPerPixel, start + i * bytesPerPixel);
        }
        for (int i = 0; i < cell; i++)
            writer.writeRow(row.data());
    }
    if (writer.finish())
        return true;
    reason = errno != 0 ? std::strerror(errno) : writer.error();
    return false;
}

// What the page shows beyond the picture, gathered while the mods and the world load: the mods
// the list names and the id each cell holds, as the loaders read them.
static bool openWorldForPage(Map* map, PageWorld* world) {
    modListWatch = [world](const ModListLine& line) {
        if (line.ended && !line.name.empty() && line.length <= static_cast<long long>(MOD_NAME_MAX))
            world->mods.push_back(line.name);
    };
    mapWatch.entry = [world](const MapEntry& entry) {
        if (entry.x >= 0 && entry.x < MAP_SIZE && entry.y >= 0 && entry.y < MAP_SIZE)
            world->cells[entry.x][entry.y] = entry.overlong ? -1 : std::atoi(entry.token);
    };
    mapWatch.lineEnd = [](const MapLineEnd&) {};
    const bool opened = openWorld(map);
    modListWatch = nullptr;
    mapWatch = MapWatch();
    if (!opened)
        return false;
    for (int id = 0; id < nextid; id++)
        world->nodes.push_back({id, nodelist[id]->name, drawnColour(nodelist[id])});
    if (const Node* unknown = Node::getNodeByName("tessaloam:unknown"))
        world->unknown = PageNode{unknown->id, unknown->name, drawnColour(unknown)};
    std::string text;
    std::int32_t seed;
    if (readSeedFile(text) && parseSeed(text, seed))
        world->seed = seed;
    return true;
}

int render(int scale, const std::string& format, const std::string& operand) {
    const bool page = format.empty() ? namesPage(operand) : format == "html";
    const std::string path = !operand.empty() ? operand : page ? "world/map.html" : "world/map.png";
    const char* const what = page ? "a page" : "a PNG";
    // Named as the user would look for it.
    const std::string shownPath = path == "-" ? "standard output" : path;
    if (path == "-" && isatty(STDOUT_FILENO))
        return fail((std::string("will not write ") + what + " to").c_str(), shownPath,
                    "it is a terminal; redirect it, or name a FILE");
    if (const char* file = path == "-" ? nullptr : worldFileAt(path))
        return fail((std::string("will not write ") + what + " over").c_str(), shownPath,
                    std::string("it is ") + file + "; name another FILE");
    Map map;
    PageWorld world;
    if (!(page ? openWorldForPage(&map, &world) : openWorld(&map)))
        return 1;

    const Node* unknown = Node::getNodeByName("tessaloam:unknown");
    std::uint32_t colours[MAP_SIZE][MAP_SIZE];
    for (int x = 0; x < MAP_SIZE; x++) {
        for (int y = 0; y < MAP_SIZE; y++)
            colours[x][y] = cellColour(map.getNode(x, y), unknown);
    }

    std::string reason;
    if (page) {
        // The page carries the picture, so the picture is made first, in memory.
        char* bytes = nullptr;
        std::size_t length = 0;
        std::FILE* memory = open_memstream(&bytes, &length);
        const bool drawn = memory != nullptr && writePng(memory, colours, scale, reason);
        if (memory == nullptr)
            reason = std::strerror(errno);
        if (memory != nullptr && std::fclose(memory) != 0 && drawn)
            reason = std::strerror(errno);
        if (bytes != nullptr)
            world.png.assign(bytes, length);
        std::free(bytes);
        if (!reason.empty())
            return fail("cannot write", shownPath, reason);
    }
    Target target;
    if (!target.open(path))
        return fail("cannot write", shownPath, target.reason);
    if (page) {
        const std::string html = ::page(world);
        if (std::fwrite(html.data(), 1, html.size(), target.stream) != html.size())
            return fail("cannot write", shownPath, std::strerror(errno));
    } else if (!writePng(target.stream, colours, scale, reason)) {
        return fail("cannot write", shownPath, reason);
    }
    if (!target.finish())
        return fail("cannot write", shownPath, target.reason);
    return 0;
}
