// tessaloam check: follows the programs' own loaders through the mod list, the definition files
// and the world file, and says where what they read differs from what the files look like
// they mean.
#include "checker.h"
#include "commands.h"

#include "game.h"
#include "regularfile.h"
#include "text.h"

#include <cerrno>
#include <cstring>

const char* const UNKNOWN = "tessaloam:unknown";
const char* const BOM = "\xef\xbb\xbf";

namespace {

// How much of a name or an entry a message quotes.
constexpr std::size_t QUOTED_MAX = 40;

} // namespace

std::string quoted(const std::string& bytes) {
    return "\"" + escaped(bytes) + "\"";
}

// The limit counts bytes before escaping: 40 are quoted whole, while of 41 the first 40 are
// followed by "...".
std::string quotedShort(const std::string& bytes) {
    if (bytes.size() <= QUOTED_MAX)
        return quoted(bytes);
    return "\"" + escaped(bytes.substr(0, QUOTED_MAX)) + "...\"";
}

std::string span(const char* one, const char* many, long from, long to) {
    if (from == to)
        return std::string(one) + " " + std::to_string(from);
    return std::string(many) + " " + std::to_string(from) + " to " + std::to_string(to);
}

std::string counted(long long n, const char* one, const char* many) {
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

// Counts the warning even while it is held back, so the count does not depend on when the line is
// written.
void Checker::print(const std::string& where, const std::string& message) {
    warnings++;
    std::string line;
    if (colour)
        line = "\033[1m" + where + ":\033[0m \033[1;35mwarning:\033[0m " + message + "\n";
    else
        line = where + ": warning: " + message + "\n";
    if (holding)
        held.push_back(line);
    else
        emit(line);
}

// Keeps the first error only; later lines are still tried, and finishOutput returns what was kept.
void Checker::emit(const std::string& line) {
    if (std::fputs(line.c_str(), out) < 0 && writeError == 0)
        writeError = errno;
}

void Checker::release() {
    holding = false;
    for (const std::string& line : held)
        emit(line);
    held.clear();
}

int Checker::finishOutput() {
    if (std::fflush(out) != 0 && writeError == 0)
        writeError = errno;
    // The stream's error flag can be set without an errno having been kept, so EIO stands in for
    // the unknown cause.
    if (writeError == 0 && std::ferror(out) != 0)
        writeError = EIO;
    return writeError;
}

void Checker::warn(const std::string& where, const std::string& message) {
    print(where, message);
}

void Checker::warn(const Kind& kind, const std::string& file, const std::string& where,
                   const std::string& message) {
    // The NUL between file and kind keeps two different pairs from joining into the same key. The
    // value offered is the index the new Count will have, and it is stored only when the key is
    // new, just as the Count is.
    const auto found = countIndex.try_emplace(file + '\0' + kind.one, counts.size());
    if (found.second)
        counts.push_back({file, &kind, 0, false});
    // Warnings past the limit are counted but not printed; summarise reports how many there were.
    if (++counts[found.first->second].count <= SHOWN_OF_A_KIND)
        print(where, message);
}

// A kind that went 7 over the limit gives "and 7 more" with its plural name. Each Count is
// summarised once. The line goes through print and not warn, which could add to counts during this
// loop.
void Checker::summarise(const std::string& file) {
    for (Count& count : counts) {
        const long more = count.count - SHOWN_OF_A_KIND;
        if (count.file != file || count.summarised)
            continue;
        count.summarised = true;
        // The undefined ids of the world have a total of their own.
        if (more > 0 && count.kind != &MAP_UNDEFINED)
            print(file, "and " + counted(more, "more", "more") + " " +
                            (more == 1 ? count.kind->one : count.kind->many));
    }
}

void Checker::unreadable(const char* file, int error) {
    warn(file, "cannot be read: " + openFailure(file, error));
}

int check(std::FILE* out, bool colour) {
    Checker checker(out, colour);
    // The watches are global and capture this function's checker by reference. They are cleared
    // right after loading, before the early return, so that none outlives it.
    modListWatch = [&](const ModListLine& line) { checker.listLine(line); };
    modWatch.definitions = [&](const std::string& mod, int error) {
        checker.definitions(mod, error);
    };
    modWatch.definitionLine = [&](const std::string&, const DefinitionLine& line) {
        checker.definitionLine(line);
    };
    modWatch.definitionsAgain = [&](const std::string& mod, long definitions, long registered) {
        checker.definitionsAgain(mod, definitions, registered);
    };
    const bool loaded = loadMods("tessaloam");
    modListWatch = nullptr;
    modWatch = ModWatch();
    if (!loaded)
        return 2;
    checker.afterMods();

    mapWatch.entry = [&](const MapEntry& entry) { checker.mapEntry(entry); };
    mapWatch.lineEnd = [&](const MapLineEnd& end) { checker.mapLineEnd(end); };
    Map map;
    // Cleared so that mapError tells of this load only, and copied right after it, before later
    // calls can change errno.
    errno = 0;
    // What the map's entries give rise to is held until the seed has been read and afterMap has
    // run, then released in the order it was found.
    checker.hold();
    const bool mapRead = loadMap(&map);
    const int mapError = errno;
    mapWatch = MapWatch();
    checker.readSeed();
    if (mapRead)
        checker.afterMap();
    else if (!nothingAt("world/map", mapError))
        checker.unreadable("world/map", mapError);
    checker.release();
    checker.afterSeed();
    checker.leftovers();
    // A report that never arrived is no answer either way.
    if (const int error = checker.finishOutput(); error != 0) {
        (void)std::fprintf(stderr, "tessaloam: cannot write standard output: %s\n",
                           std::strerror(error));
        return 2;
    }
    // A mod file cut short by a read error was reported on standard error as the programs do.
    return checker.anything() || modsReadFailed() > 0 ? 1 : 0;
}
