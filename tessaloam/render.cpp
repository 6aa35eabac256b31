#include "commands.h"

#include "colour.h"
#include "map.h"
#include "names.h"
#include "pngwriter.h"
#include "save.h"
#include "world.h"

#include <algorithm>
#include <cerrno>
#include <climits>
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

    const Node* unknown = Node::getNodeByName(UNKNOWN_NAME);
    std::uint32_t colours[MAP_SIZE][MAP_SIZE];
    std::vector<std::uint32_t> palette;
    for (int x = 0; x < MAP_SIZE; x++) {
        for (int y = 0; y < MAP_SIZE; y++) {
            colours[x][y] = cellColour(map.getNode(x, y), unknown);
            palette.push_back(colours[x][y]);
        }
    }
    std::sort(palette.begin(), palette.end());
    palette.erase(std::unique(palette.begin(), palette.end()), palette.end());
    // Beyond 256 colours a pixel is written as its red, green and blue.
    const bool indexed = palette.size() <= 256;
    if (!indexed)
        palette.clear();
    auto pixel = [&](std::uint32_t colour, std::uint8_t* at) {
        if (indexed) {
            at[0] = static_cast<std::uint8_t>(
                std::lower_bound(palette.begin(), palette.end(), colour) - palette.begin());
        } else {
            at[0] = static_cast<std::uint8_t>(colour >> 16);
            at[1] = static_cast<std::uint8_t>(colour >> 8);
            at[2] = static_cast<std::uint8_t>(colour);
        }
    };

    Target target;
    if (!target.open(path))
        return fail("cannot write", shownPath, target.reason);
    const int cell = CELL_PIXELS * scale;
    const int size = MAP_SIZE * cell;
    const std::size_t bytesPerPixel = indexed ? 1 : 3;
    std::vector<std::uint8_t> row(static_cast<std::size_t>(size) * bytesPerPixel);
    // Every pixel row of a row of cells is the same, and the Up filter turns each repeated row
    // into zeros, which compress to almost nothing.
    errno = 0;
    PngWriter writer(target.stream, size, size, palette, PngWriter::Filter::Up);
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
    if (!writer.finish())
        return fail("cannot write", shownPath, errno != 0 ? std::strerror(errno) : writer.error());
    if (!target.finish())
        return fail("cannot write", shownPath, target.reason);
    return 0;
}
