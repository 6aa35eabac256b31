#include "load.h"

#include "names.h"
#include "regularfile.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

std::string mapFailure(bool opened, int error) {
    return opened ? std::string("cannot read world/map: ") + std::strerror(error)
                  : "cannot open world/map: " + openFailure("world/map", error);
}

namespace {

bool plainId(const char* token, int length) {
    if (length == 0)
        return false;
    for (int i = 0; i < length; i++) {
        if (token[i] < '0' || token[i] > '9')
            return false;
    }
    return length == 1 || token[0] != '0';
}

} // namespace

CellId readEntry(const char* token, int length, bool overlong, bool afterCr) {
    CellId cell;
    if (overlong) {
        cell.holds = CellId::Holds::overlong;
        return cell;
    }
    cell.holds = CellId::Holds::id;
    cell.id = std::atoi(token);
    cell.plain = afterCr ? plainId(token + 1, length - 1) : plainId(token, length);
    return cell;
}

namespace {

// The file is read a buffer at a time, so that past the grid a line can be searched for its end
// instead of being read byte by byte.
constexpr std::size_t READ_SIZE = std::size_t{64} * 1024;

// The spaces in [begin, end), sixteen bytes at a step: past the grid the entries of a line are
// only counted, and that line can be most of a large file.
long long countSpaces(const char* begin, const char* end) {
    using Lanes = signed char __attribute__((vector_size(16)));
    Lanes spaces;
    std::memset(&spaces, ' ', sizeof spaces);
    long long count = 0;
    const char* p = begin;
    while (end - p >= 16) {
        // Each lane counts at most 127 before they are added up, so none overflows.
        Lanes counts = {};
        for (int step = 0; step < 127 && end - p >= 16; step++, p += 16) {
            Lanes bytes;
            std::memcpy(&bytes, p, sizeof bytes);
            counts -= bytes == spaces; // -1 where equal
        }
        for (int lane = 0; lane < 16; lane++)
            count += counts[lane];
    }
    for (; p < end; p++)
        count += *p == ' ';
    return count;
}

// What loadMap has read of the file so far, so that a buffer can be taken byte by byte where an
// entry lands on the grid and skipped through where none can.
class MapReader {
  public:
    MapReader(Map* map, const MapObserver* observer, WorldIds* ids)
        : map(map), observer(observer), ids(ids), unknown(Node::getNodeByName(UNKNOWN_NAME)) {}

    void read(const char* begin, const char* end) {
        const char* p = begin;
        while (p < end) {
            if (row >= MAP_SIZE || column >= MAP_SIZE)
                p = skipLine(p, end);
            else
                take(*p++);
        }
    }

    // At the end of a file that was read whole.
    void finish() {
        if (observer != nullptr && observer->lineEnd != nullptr && lineStarted) {
            token[length] = '\0';
            observer->lineEnd(observer->context,
                              {line, entries, token, length, overlong, false, shown, shownLength});
        }
    }

  private:
    void take(char c) {
        if (c == ' ') {
            space();
        } else if (c == '\n') {
            endLine();
        } else {
            tokenByte(c);
        }
    }

    void tokenByte(char c) {
        if (observer != nullptr) {
            byte++;
            lineStarted = true;
            if (c != '\0' && shownLength <= MAP_SHOWN_MAX)
                shown[shownLength++] = c;
        }
        if (c != '\0') {
            if (length < MAP_TOKEN_MAX)
                token[length++] = c;
            else
                overlong = true;
        }
    }

    void space() {
        token[length] = '\0';
        const bool afterCr = row == 0 && crBefore;
        crBefore = false;
        const CellId value = readEntry(token, length, overlong, afterCr);
        // As getNodeById, with the fallback looked up once rather than for every cell.
        Node* node = value.defined(nextid) ? nodelist[value.id] : unknown;
        map->setNode(column, row, node);
        if (ids != nullptr)
            ids->cells[column][row] = value;
        if (observer != nullptr) {
            byte++;
            lineStarted = true;
            if (observer->entry != nullptr)
                observer->entry(observer->context,
                                {line, tokenStart, column, row, token, length, overlong, afterCr,
                                 value, node, shown, shownLength});
            entries++;
            tokenStart = byte + 1;
            shownLength = 0;
        }
        length = 0;
        overlong = false;
        row++;
    }

    void endLine() {
        // The token is kept: what follows the last space of a line starts the next line's first
        // entry, which is how a carriage return before "\n" gets skipped as blank.
        crBefore = !overlong && length == 1 && token[0] == '\r';
        if (observer != nullptr) {
            token[length] = '\0';
            if (observer->lineEnd != nullptr)
                observer->lineEnd(observer->context, {line, entries, token, length, overlong, true,
                                                      shown, shownLength});
            line++;
            byte = 0;
            tokenStart = length == 0 && !overlong ? 1 : 0;
            entries = 0;
            lineStarted = false;
        }
        row = 0;
        // Lines past the grid are only counted; stopping here keeps the column from
        // overflowing on a huge file.
        if (column < MAP_SIZE)
            column++;
    }

    // Past the grid no entry is stored, so up to the end of the line only what follows its last
    // space matters, which begins the next line, and for an observer the number of entries.
    // Returns where reading goes on.
    const char* skipLine(const char* begin, const char* end) {
        const auto size = static_cast<std::size_t>(end - begin);
        const auto* newline = static_cast<const char*>(std::memchr(begin, '\n', size));
        const char* stop = newline != nullptr ? newline : end;
        const char* p = begin;
        if (const auto* last = static_cast<const char*>(
                memrchr(begin, ' ', static_cast<std::size_t>(stop - begin)))) {
            if (observer != nullptr) {
                entries += countSpaces(begin, last + 1);
                byte += last + 1 - begin;
                lineStarted = true;
                tokenStart = byte + 1;
                shownLength = 0;
            }
            length = 0;
            overlong = false;
            p = last + 1;
        }
        for (; p < stop; p++) {
            // Once the token and what an observer is shown of it are full, no byte before the
            // next space changes them.
            if (overlong && (observer == nullptr || shownLength > MAP_SHOWN_MAX)) {
                if (observer != nullptr) {
                    byte += stop - p;
                    lineStarted = true;
                }
                break;
            }
            tokenByte(*p);
        }
        if (newline == nullptr)
            return end;
        endLine();
        return newline + 1;
    }

    Map* map;
    const MapObserver* observer; // null when unwatched
    WorldIds* ids;               // null when not asked for
    Node* unknown;
    char token[MAP_TOKEN_MAX + 1] = {};
    int length = 0;
    bool overlong = false;
    // What followed the last space of the line before was a carriage return alone: it begins
    // this line's first entry.
    bool crBefore = false;
    char shown[MAP_SHOWN_MAX + 1] = {};
    int shownLength = 0;
    // Stops at MAP_SIZE: past the grid the rest of the line is skipped.
    int column = 0;
    int row = 0;
    long line = 1;
    long byte = 0;
    long tokenStart = 1;
    long long entries = 0;
    bool lineStarted = false;
};

} // namespace

bool loadMap(Map* map, const MapObserver* observer, bool* opened, WorldIds* ids) {
    return loadMapFile("world/map", map, observer, opened, ids);
}

bool loadMapFile(const char* path, Map* map, const MapObserver* observer, bool* opened,
                 WorldIds* ids) {
    if (ids != nullptr)
        *ids = WorldIds();
    FILE* file = openRegular(path);
    if (opened != nullptr)
        *opened = file != nullptr;
    if (file == nullptr)
        return false;

    const bool watched =
        observer != nullptr && (observer->entry != nullptr || observer->lineEnd != nullptr);
    MapReader reader(map, watched ? observer : nullptr, ids);
    std::vector<char> buffer(READ_SIZE);
    std::size_t got;
    while ((got = std::fread(buffer.data(), 1, buffer.size(), file)) > 0)
        reader.read(buffer.data(), buffer.data() + got);
    // A read error, which only a failing disk gives a regular file, fails like the open.
    const bool readFailed = std::ferror(file) != 0;
    const int readError = errno;
    (void)std::fclose(file);
    if (!readFailed)
        reader.finish();
    errno = readError;
    return !readFailed;
}
