/*
 * Keeps world/history: a header, a world line with the state before the oldest kept entry, then an
 * entry a line, each with the fingerprint of the world before and after it. The fingerprints chain
 * the entries to each other and to the map on disk. settleHistory belongs before a HistoryWrite:
 * it drops an unfinished line and the entries of a commit that never reached the map. HistoryWrite
 * then appends new entries or folds old ones into the world line. readHistory loads and checks the
 * whole file, while readNewestEntries reads from its end.
 */
#include "history.h"

#include "editrecord.h"
#include "map.h"
#include "names.h"
#include "node.h"
#include "regularfile.h"

#include <algorithm>
#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

const char* const HISTORY_FILE = "world/history";

namespace {

constexpr char HEADER[] = "tessaloam history";
// A name as one field of a line. Space and comma separate fields, so they are escaped on top of
// what escapedName does: "a b" becomes "a\x20b". An empty name is "-", and a name that really is
// "-" becomes "\x2d" so that untoken can tell them apart.
std::string token(const std::string& name) {
    if (name.empty())
        return "-";
    std::string text;
    for (const char c : escapedName(name)) {
        if (c == ' ' || c == ',')
            text += c == ' ' ? "\\x20" : "\\x2c";
        else
            text += c;
    }
    return text == "-" ? "\\x2d" : text;
}

// Undoes token. An empty field is refused, since unescapedName takes no empty text; "-" alone
// stands for an empty name.
bool untoken(const std::string& text, std::string& name) {
    if (text == "-") {
        name.clear();
        return true;
    }
    return unescapedName(text, name);
}

// Into parts, whose strings are reused: a history of 100000 entries is split into a million
// fields, whose allocations would otherwise be most of the reading.
void splitInto(const std::string& text, char by, std::vector<std::string>& parts) {
    std::size_t count = 0;
    std::size_t from = 0;
    for (std::size_t at = 0;; from = at + 1, count++) {
        at = text.find(by, from);
        const std::size_t length = (at == std::string::npos ? text.size() : at) - from;
        if (count < parts.size())
            parts[count].assign(text, from, length);
        else
            parts.emplace_back(text, from, length);
        if (at == std::string::npos)
            break;
    }
    // Drops the strings left from a longer line; without this, the callers' checks of parts.size()
    // would count stale fields.
    parts.resize(count + 1);
}

std::vector<std::string> split(const std::string& text, char by) {
    std::vector<std::string> parts;
    splitInto(text, by, parts);
    return parts;
}

std::string hex(std::uint64_t value) {
    char text[17];
    (void)std::snprintf(text, sizeof text, "%016" PRIx64, value);
    return text;
}

// Digits with an optional "-" and nothing else, unlike strtoll, which skips spaces and takes a "+"
// or trailing text. value may be changed even when the result is false.
bool number(const std::string& text, long long& value) {
    if (text.empty() || text.size() > 19)
        return false;
    std::size_t i = text[0] == '-' ? 1 : 0;
    if (i == text.size())
        return false;
    value = 0;
    for (; i < text.size(); i++) {
        if (text[i] < '0' || text[i] > '9')
            return false;
        value = value * 10 + (text[i] - '0');
    }
    if (text[0] == '-')
        value = -value;
    return true;
}

bool hexNumber(const std::string& text, std::uint64_t& value) {
    if (text.size() != 16)
        return false;
    value = 0;
    for (const char c : text) {
        const int digit = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
        if (digit < 0)
            return false;
        value = value * 16 + static_cast<unsigned>(digit);
    }
    return true;
}

// Accepts "stroke", "outside", "undo:12", "redo:12", "at:12" and "generate:424242", the last with
// or without "+flora". A new kind of entry must be added here, or parseHistoryEntry will reject
// the lines that have it.
bool whatIsKnown(const std::string& what) {
    long long n;
    if (what == "stroke" || what == "outside")
        return true;
    for (const char* kind : {"undo:", "redo:", "at:"}) {
        const std::string start = kind;
        if (what.compare(0, start.size(), start) == 0)
            return number(what.substr(start.size()), n) && n >= 0;
    }
    if (what.compare(0, 9, "generate:") != 0)
        return false;
    std::string seed = what.substr(9);
    if (seed.size() > 6 && seed.compare(seed.size() - 6, 6, "+flora") == 0)
        seed.resize(seed.size() - 6);
    return number(seed, n) && n >= INT32_MIN && n <= INT32_MAX;
}

// The world line: "world FOLDED FINGERPRINT [NAMES]".
bool parseWorldLine(const std::string& line, HistoryRead& read, std::string& reason) {
    // Three parts and no names stand for a world whose cells are all empty; otherwise there must
    // be 3 + 50 * 50 = 2503 parts. read.baseFingerprint may be set even when the line is refused.
    const std::vector<std::string> parts = split(line, ' ');
    long long folded;
    if (parts.size() < 3 || parts[0] != "world" || !number(parts[1], folded) || folded < 0 ||
        !hexNumber(parts[2], read.baseFingerprint) ||
        (parts.size() != 3 && parts.size() != 3 + MAP_SIZE * MAP_SIZE)) {
        reason = "not \"world FOLDED FINGERPRINT\" and the 2500 cells' names";
        return false;
    }
    read.folded = static_cast<long>(folded);
    read.base.clear();
    for (std::size_t i = 3; i < parts.size(); i++) {
        std::string name;
        if (!untoken(parts[i], name)) {
            reason = "a cell's name has an escape other than \\xHH";
            return false;
        }
        read.base.push_back(name);
    }
    return true;
}

std::string worldLine(long folded, std::uint64_t print, const CellNames& world) {
    std::string line = "world " + std::to_string(folded) + " " + hex(print);
    for (const std::string& name : world)
        line += " " + token(name);
    return line + "\n";
}

// The whole file, or false with errno set.
bool readAll(std::string& text, bool& found) {
    found = false;
    std::FILE* file = openRegular(HISTORY_FILE);
    if (file == nullptr)
        return errno == ENOENT;
    found = true;
    struct stat info;
    if (fstat(fileno(file), &info) == 0 && info.st_size > 0)
        text.reserve(static_cast<std::size_t>(info.st_size));
    char buffer[65536];
    for (std::size_t length; (length = std::fread(buffer, 1, sizeof buffer, file)) > 0;)
        text.append(buffer, length);
    const bool failed = std::ferror(file) != 0;
    const int error = errno;
    (void)std::fclose(file);
    errno = error;
    return !failed;
}

// The last lines of the file, up to count, each with the offset it starts at, the last first;
// whether the file ends with its newline. Read from the end, so that it costs what it reads.
struct Tail {
    std::vector<std::pair<std::string, off_t>> lines;
    bool whole = true;
    off_t size = 0;
    off_t lastNewline = -1; // where the last complete line ends, -1 for none
};

// Gathers complete lines only: bytes after the last newline stay out of tail.lines and show as
// whole being false. A missing file gives an empty tail and true.
bool readTail(int count, Tail& tail) {
    std::FILE* file = openRegular(HISTORY_FILE);
    if (file == nullptr)
        return errno == ENOENT;
    const int fd = fileno(file);
    struct stat info;
    if (fstat(fd, &info) != 0) {
        (void)std::fclose(file);
        return false;
    }
    tail.size = info.st_size;
    // The chunks read, the last first, joined once: a line of many megabytes (a stroke of every
    // cell) costs its bytes, not its bytes times its chunks.
    std::vector<std::string> chunks;
    off_t start = tail.size;
    int newlines = 0;
    bool failed = false;
    // count lines need count + 1 newlines, one to end each and one before the first, so reading
    // goes on until there are more than count or the start of the file is reached.
    while (start > 0 && newlines <= count) {
        const off_t from = std::max<off_t>(0, start - 65536);
        std::string chunk(static_cast<std::size_t>(start - from), '\0');
        if (pread(fd, chunk.data(), chunk.size(), from) != static_cast<ssize_t>(chunk.size())) {
            failed = true;
            break;
        }
        newlines += static_cast<int>(std::count(chunk.begin(), chunk.end(), '\n'));
        chunks.push_back(std::move(chunk));
        start = from;
    }
    std::string text; // the bytes from start to the end
    for (auto chunk = chunks.rbegin(); chunk != chunks.rend(); ++chunk)
        text += *chunk;
    const int error = errno;
    (void)std::fclose(file);
    if (failed) {
        errno = error != 0 ? error : EIO;
        return false;
    }
    tail.whole = text.empty() || text.back() == '\n';
    std::size_t end = text.rfind('\n');
    tail.lastNewline = end == std::string::npos ? -1 : start + static_cast<off_t>(end);
    // end is the newline that closes a line, before the one ahead of it. In "a\nbb\n", end is 4
    // and before is 1, so "bb" starts at 2; then end is 1 with no newline before it, and "a"
    // starts at 0.
    while (end != std::string::npos && static_cast<int>(tail.lines.size()) < count) {
        const std::size_t before = end == 0 ? std::string::npos : text.rfind('\n', end - 1);
        const std::size_t from = before == std::string::npos ? 0 : before + 1;
        if (before == std::string::npos && start > 0)
            break; // a line longer than what was read
        tail.lines.emplace_back(text.substr(from, end - from), start + static_cast<off_t>(from));
        if (before == std::string::npos)
            break;
        end = before;
    }
    return true;
}

// The number of entries folded into the world line, from the head of the file alone.
long foldedCount() {
    std::FILE* file = openRegular(HISTORY_FILE);
    if (file == nullptr)
        return 0;
    // 63 bytes are enough: the header and "world " take 24 and leave 39 for the number, at whose
    // end strtol stops.
    char head[64] = {};
    const std::size_t length = std::fread(head, 1, sizeof head - 1, file);
    (void)std::fclose(file);
    const std::string text(head, length);
    const std::string start = std::string(HEADER) + "\nworld ";
    if (text.compare(0, start.size(), start) != 0)
        return 0;
    return std::strtol(text.c_str() + start.size(), nullptr, 10);
}

// The world is taken by value, so that a caller can move it in and spare a copy. The cells' places
// are not checked here; parseHistoryEntry has done so for entries that were read.
CellNames changedWorld(CellNames world, const HistoryEntry& entry) {
    if (world.empty())
        world.assign(cellIndex(MAP_SIZE, 0), "");
    for (const HistoryCell& cell : entry.cells)
        world[cellIndex(cell.x, cell.y)] = cell.to;
    return world;
}

} // namespace

// FNV-1a over the ids, column by column, each as four bytes from the lowest up, so that the
// machine's byte order does not matter. Histories on disk hold these values: a change of order,
// width or constants would cut them off from their maps. A result of 0 is turned into 1.
std::uint64_t fingerprint(const int ids[MAP_SIZE][MAP_SIZE]) {
    std::uint64_t hash = 14695981039346656037u;
    for (int x = 0; x < MAP_SIZE; x++) {
        for (int y = 0; y < MAP_SIZE; y++) {
            const auto value = static_cast<std::uint32_t>(ids[x][y]);
            for (int byte = 0; byte < 4; byte++) {
                hash ^= (value >> (8 * byte)) & 0xff;
                hash *= 1099511628211u;
            }
        }
    }
    return hash == 0 ? 1 : hash;
}

// Cells without an id get numbers of their own, -1 for nothing and -2 for the rest, so that they
// count in the fingerprint and differ from each other.
std::uint64_t fingerprint(const WorldIds& world) {
    int ids[MAP_SIZE][MAP_SIZE];
    for (int x = 0; x < MAP_SIZE; x++) {
        for (int y = 0; y < MAP_SIZE; y++) {
            const CellId& cell = world.cells[x][y];
            ids[x][y] = cell.holds == CellId::Holds::id        ? cell.id
                        : cell.holds == CellId::Holds::nothing ? -1
                                                               : -2;
        }
    }
    return fingerprint(ids);
}

// Names in the order x * MAP_SIZE + y, which HistoryWrite relies on when it compares worlds. A
// cell without an id gets an empty name whatever it holds, so two worlds can differ in fingerprint
// and still have the same names.
CellNames namesOf(const WorldIds& ids) {
    CellNames names;
    for (int x = 0; x < MAP_SIZE; x++) {
        for (int y = 0; y < MAP_SIZE; y++) {
            const CellId& cell = ids.cells[x][y];
            const Node* node =
                cell.holds == CellId::Holds::id ? Node::getNodeById(cell.id) : nullptr;
            names.push_back(cell.holds != CellId::Holds::id ? ""
                            : node != nullptr               ? node->name
                                                            : UNKNOWN_NAME);
        }
    }
    return names;
}

// Writes the line that parseHistoryEntry reads back. what and by go in as they are, so neither may
// be empty or hold a space or newline; names go through token. Stone painted on an empty cell
// reads "12,30,-,tessaloam:stone".
std::string historyEntryText(const HistoryEntry& entry) {
    std::string line = std::to_string(entry.number) + " " + std::to_string(entry.time) + " " +
                       entry.what + " " + entry.by + " " + hex(entry.before) + " " +
                       hex(entry.after);
    for (const HistoryCell& cell : entry.cells)
        line += " " + std::to_string(cell.x) + "," + std::to_string(cell.y) + "," +
                token(cell.from) + "," + token(cell.to);
    return line + "\n";
}

// Splits off six fixed fields, then takes a cell from each further one. entry may be partly filled
// when the result is false. The check of x and y against the grid is needed beyond the message:
// changedWorld indexes with them unchecked.
bool parseHistoryEntry(const std::string& line, HistoryEntry& entry, std::string& reason) {
    std::vector<std::string> parts;
    parts.reserve(static_cast<std::size_t>(std::count(line.begin(), line.end(), ' ')) + 1);
    splitInto(line, ' ', parts);
    long long n, when;
    if (parts.size() < 6 || !number(parts[0], n) || n < 1 || !number(parts[1], when) ||
        !whatIsKnown(parts[2]) || parts[3].empty() || !hexNumber(parts[4], entry.before) ||
        !hexNumber(parts[5], entry.after)) {
        reason = "not \"NUMBER TIME WHAT BY BEFORE AFTER\" and the cells changed";
        return false;
    }
    entry.number = static_cast<long>(n);
    entry.time = when;
    entry.what = parts[2];
    entry.by = parts[3];
    entry.cells.clear();
    entry.cells.reserve(parts.size() - 6);
    std::vector<std::string> fields;
    fields.reserve(4);
    for (std::size_t i = 6; i < parts.size(); i++) {
        splitInto(parts[i], ',', fields);
        long long x, y;
        HistoryCell cell;
        if (fields.size() != 4 || !number(fields[0], x) || !number(fields[1], y) || x < 0 ||
            x >= MAP_SIZE || y < 0 || y >= MAP_SIZE || !untoken(fields[2], cell.from) ||
            !untoken(fields[3], cell.to)) {
            reason = "the cell \"" + parts[i] + "\" is not X,Y,FROM,TO on the grid";
            return false;
        }
        cell.x = static_cast<int>(x);
        cell.y = static_cast<int>(y);
        entry.cells.push_back(std::move(cell));
    }
    return true;
}

// Matches on the prefix: "undo:12" becomes "undo of 12", and "generate:424242+flora" becomes
// "generate --seed=424242 --flora". A form with no case here, such as "stroke", comes back
// unchanged.
std::string describeWhat(const std::string& what) {
    if (what.compare(0, 5, "undo:") == 0)
        return "undo of " + what.substr(5);
    if (what.compare(0, 5, "redo:") == 0)
        return "redo of " + what.substr(5);
    if (what.compare(0, 3, "at:") == 0)
        return "generate --at=" + what.substr(3);
    if (what.compare(0, 9, "generate:") == 0) {
        std::string seed = what.substr(9);
        const bool flora = seed.size() > 6 && seed.compare(seed.size() - 6, 6, "+flora") == 0;
        if (flora)
            seed.resize(seed.size() - 6);
        return "generate --seed=" + seed + (flora ? " --flora" : "");
    }
    if (what == "outside")
        return "written by another program";
    return what;
}

// Replays the entries from base up to and including n, so n equal to folded gives base itself.
// Anything older has been folded away: the result is false and world is untouched. The early break
// relies on ascending numbers.
bool HistoryRead::worldAfter(long n, CellNames& world) const {
    if (n < folded || n > last())
        return false;
    world = base;
    for (const HistoryEntry& entry : entries) {
        if (entry.number > n)
            break;
        world = changedWorld(std::move(world), entry);
    }
    return true;
}

HistoryNewest readNewestEntries(int count) {
    HistoryNewest newest;
    Tail tail;
    // Two lines more than the entries asked for: the header and the world line of a short one.
    if (!readTail(count + 2, tail)) {
        newest.error = errno != 0 ? errno : EIO;
        return newest;
    }
    newest.folded = foldedCount();
    std::string reason;
    // Goes from the newest back. The header and the world line do not parse as entries and are
    // passed over, as is a damaged line, so fewer than count may come back.
    for (const auto& line : tail.lines) {
        if (static_cast<int>(newest.entries.size()) == count)
            break;
        HistoryEntry entry;
        if (parseHistoryEntry(line.first, entry, reason))
            newest.entries.push_back(std::move(entry));
    }
    newest.last = newest.entries.empty() ? newest.folded : newest.entries.front().number;
    return newest;
}

HistoryRead readHistory() {
    HistoryRead read;
    std::string text;
    if (!readAll(text, read.found)) {
        read.error = errno;
        return read;
    }
    if (text.empty()) {
        read.found = false;
        return read;
    }
    // The lines as offsets into the text, each copied into one buffer when it is parsed, so
    // that a history costs its bytes once and not a string a line besides.
    std::vector<std::pair<std::size_t, std::size_t>> lines;
    lines.reserve(static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')) + 1);
    for (std::size_t from = 0; from < text.size();) {
        std::size_t end = text.find('\n', from);
        if (end == std::string::npos)
            end = text.size();
        lines.emplace_back(from, end - from);
        from = end + 1;
    }
    if (text.back() != '\n') {
        read.cutShort = true;
        read.problems.push_back({static_cast<long>(lines.size()),
                                 "the last entry is cut short (a run was stopped while it was "
                                 "written; the next change cuts it back)"});
    }
    std::string line;
    // Returns a reference to the one shared buffer, good only until the next call.
    const auto lineAt = [&](std::size_t i) -> const std::string& {
        return line.assign(text, lines[i].first, lines[i].second);
    };
    if (lineAt(0) != HEADER) {
        read.problems.push_back({1, "not a history: it begins with no \"tessaloam history\""});
        return read;
    }
    std::string reason;
    if (lines.size() < 2 || !parseWorldLine(lineAt(1), read, reason)) {
        read.problems.push_back({2, lines.size() < 2 ? "no world line" : reason});
        return read;
    }
    long expected = read.folded + 1;
    read.entries.reserve(lines.size());
    read.lines.reserve(lines.size());
    // Only a cut last line can have added a problem by now. It is already reported, and what is
    // left of it might still parse as a shorter entry, so the loop leaves it out.
    const std::size_t complete = read.problems.empty() ? lines.size() : lines.size() - 1;
    for (std::size_t i = 2; i < complete; i++) {
        const long number = static_cast<long>(i) + 1;
        HistoryEntry entry;
        if (!parseHistoryEntry(lineAt(i), entry, reason)) {
            read.problems.push_back({number, reason});
            continue;
        }
        if (entry.number != expected)
            read.problems.push_back({number, "entry " + std::to_string(entry.number) +
                                                 " follows entry " + std::to_string(expected - 1)});
        // Goes on from the number found, so that a gap is reported once. After a line that did not
        // parse, the next entry is reported too: 5, a bad line, 7 gives "entry 7 follows entry 5".
        expected = entry.number + 1;
        read.entries.push_back(std::move(entry));
        read.lines.push_back(number);
    }
    std::sort(read.problems.begin(), read.problems.end(),
              [](const HistoryRead::Problem& a, const HistoryRead::Problem& b) {
                  return a.line < b.line;
              });
    return read;
}

// Brings the end of the history back in line with the map on disk, whose fingerprint is disk,
// after a run that stopped between writing the two. Returns an empty string, or why the file could
// not be read or cut.
std::string settleHistory(std::uint64_t disk) {
    Tail tail;
    if (!readTail(HISTORY_ENTRIES_A_COMMIT_MAX, tail))
        return std::string("cannot read ") + HISTORY_FILE + ": " + openFailure(HISTORY_FILE, errno);
    // A last line without its newline goes in any case. If the file has no newline at all,
    // lastNewline is -1 and the cut falls at 0.
    off_t cut = tail.whole ? tail.size : tail.lastNewline + 1;
    // The entries of a commit that was not made: chained from the world on disk, to a world
    // that is not on disk.
    std::uint64_t next = 0;
    bool chained = false;
    // Say the map is at A and the last entries go A to B and B to C. The newest does not end at A,
    // so the walk goes on; the one before it ends at B, as chained, and starts from A, so the cut
    // falls at its start and both go. If the chain breaks or runs out before it reaches the map,
    // no whole entry is cut.
    for (const auto& [line, start] : tail.lines) {
        HistoryEntry entry;
        std::string reason;
        if (!parseHistoryEntry(line, entry, reason) || entry.after == disk ||
            (chained && entry.after != next))
            break;
        chained = true;
        next = entry.before;
        if (entry.before == disk) {
            cut = start;
            break;
        }
    }
    if (cut != tail.size && !truncateFile(HISTORY_FILE, cut))
        return std::string("cannot write ") + HISTORY_FILE + ": " +
               openFailure(HISTORY_FILE, errno);
    return "";
}

// The walk of settleHistory over entries already in memory, changing nothing. The two must keep
// the same rules, or this would report a stopped commit that the other does not cut.
bool endsInStoppedCommit(const HistoryRead& history, std::uint64_t disk) {
    std::uint64_t next = 0;
    bool chained = false;
    int seen = 0;
    for (auto entry = history.entries.rbegin();
         entry != history.entries.rend() && seen < HISTORY_ENTRIES_A_COMMIT_MAX; ++entry, ++seen) {
        if (entry->after == disk || (chained && entry->after != next))
            return false;
        if (entry->before == disk)
            return true;
        chained = true;
        next = entry->before;
    }
    return false;
}

// The work is done while problem is set, and write fills appended and rewritten, so those two must
// be declared ahead of problem in the class.
HistoryWrite::HistoryWrite(std::vector<HistoryEntry>& entries, const CellNames& disk,
                           std::uint64_t diskFingerprint)
    : problem(write(entries, disk, diskFingerprint)) {}

// Returns an empty string, or why the entries are not in the file, and numbers the caller's
// entries on the way. It relies on settleHistory having run: it looks at the last complete line
// only, and a cut line after that would run into the new text. entries must hold at least one, as
// added.back() is used below.
std::string HistoryWrite::write(std::vector<HistoryEntry>& entries, const CellNames& disk,
                                std::uint64_t diskFingerprint) {
    const auto failed = [](const char* verb) {
        return std::string("cannot ") + verb + " " + HISTORY_FILE + ": " +
               openFailure(HISTORY_FILE, errno);
    };
    Tail tail;
    if (!readTail(1, tail)) {
        return failed("read");
    }
    long last = 0;
    std::uint64_t lastPrint = 0;
    std::string text;
    // With no line yet, the file starts from the map as it is on disk with nothing folded, so the
    // first entry is number 1.
    if (tail.lines.empty()) {
        text = std::string(HEADER) + "\n" + worldLine(0, diskFingerprint, disk);
        lastPrint = diskFingerprint;
    } else {
        HistoryEntry entry;
        HistoryRead world;
        std::string reason;
        if (parseHistoryEntry(tail.lines[0].first, entry, reason)) {
            last = entry.number;
            lastPrint = entry.after;
        } else if (parseWorldLine(tail.lines[0].first, world, reason)) {
            // No entry follows the world line, so the numbers and fingerprints go on from that
            // line itself.
            last = world.folded;
            lastPrint = world.baseFingerprint;
        } else {
            return std::string(HISTORY_FILE) + ": the last entry is no entry (" + reason +
                   "); fix or remove it";
        }
    }
    const std::time_t now = std::time(nullptr);
    HistoryRead whole;
    bool wholeRead = false;
    // Reads the file at most once, and only for an outside change or a fold, so that a plain
    // append does not cost the whole history.
    const auto readWhole = [&]() {
        if (!wholeRead)
            whole = readHistory();
        wholeRead = true;
        return whole.sound();
    };
    std::vector<HistoryEntry> added;
    // The map is not as the last entry left it, so something else wrote it. An extra entry for
    // that change closes the gap in the chain of fingerprints.
    if (!tail.lines.empty() && lastPrint != diskFingerprint) {
        CellNames was;
        if (!readWhole() || !whole.worldAfter(whole.last(), was)) {
            return std::string(HISTORY_FILE) + " cannot be read whole; see tessaloam check";
        }
        HistoryEntry outside;
        outside.what = "outside";
        outside.before = lastPrint;
        outside.after = diskFingerprint;
        // i runs column by column: 630 is x 630 / 50 = 12 and y 630 % 50 = 30. An empty vector on
        // either side counts as all cells empty.
        for (int i = 0; i < MAP_SIZE * MAP_SIZE; i++) {
            const auto at = static_cast<std::size_t>(i);
            const std::string from = was.empty() ? "" : was[at];
            const std::string to = disk.empty() ? "" : disk[at];
            if (from != to)
                outside.cells.push_back({i / MAP_SIZE, i % MAP_SIZE, from, to});
        }
        added.push_back(std::move(outside));
    }
    for (HistoryEntry& entry : entries)
        added.push_back(entry);
    for (std::size_t i = 0; i < added.size(); i++) {
        added[i].number = last + 1 + static_cast<long>(i);
        added[i].time = now;
    }
    // Hands the numbers back, skipping the outside entry if there is one: after entry 7 that one
    // takes 8, and two entries of the caller get 9 and 10, from added[3 - 2 + i].
    for (std::size_t i = 0; i < entries.size(); i++)
        entries[i].number = added[added.size() - entries.size() + i].number;
    for (const HistoryEntry& entry : added)
        text += historyEntryText(entry);

    // The world line at the head says how many were folded: the history is read whole only
    // when it is over the cap, a fold in so many appends.
    if (!tail.lines.empty() && added.back().number - foldedCount() > HISTORY_CAP + HISTORY_FOLD &&
        readWhole()) {
        // The world after keepFrom becomes the new base, and the HISTORY_CAP newest entries stay.
        // With a cap of 1000 and a fold of 100, say, entry 1101 sets this off: keepFrom is 101,
        // and 102 to 1101 are kept. The margin of HISTORY_FOLD spares the following writes a
        // rewrite each.
        const long keepFrom = added.back().number - HISTORY_CAP;
        CellNames base;
        (void)whole.worldAfter(keepFrom, base);
        std::uint64_t basePrint = whole.baseFingerprint;
        std::string rest;
        for (const HistoryEntry& entry : whole.entries) {
            // The base needs the fingerprint that keepFrom ended at, or the oldest kept entry
            // would not chain on to it.
            if (entry.number == keepFrom)
                basePrint = entry.after;
            if (entry.number > keepFrom)
                rest += historyEntryText(entry);
        }
        const std::string folded =
            std::string(HEADER) + "\n" + worldLine(keepFrom, basePrint, base) + rest + text;
        rewritten = std::make_unique<WorldFile>(HISTORY_FILE);
        if (rewritten->stream == nullptr ||
            std::fwrite(folded.data(), 1, folded.size(), rewritten->stream) != folded.size() ||
            !rewritten->close())
            return failed("write");
        return "";
    }
    appended = std::make_unique<AppendedFile>(HISTORY_FILE);
    if (appended->descriptor < 0) {
        return failed("open");
    }
    if (!appended->append(text) || !appended->close()) {
        // The message is made first, since failed reads errno and cutBack may change it.
        std::string problem = failed("write");
        (void)appended->cutBack();
        return problem;
    }
    return "";
}

HistoryWrite::~HistoryWrite() = default;

// Reaches an append only: after a fold, appended is null and this does nothing.
void HistoryWrite::cutBack() {
    if (appended != nullptr)
        (void)appended->cutBack();
}
