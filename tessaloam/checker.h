#ifndef TESSALOAM_CHECKER_H
#define TESSALOAM_CHECKER_H

// What tessaloam check learns as the loaders' watchers feed it the mod list, the definition
// files and the world, and what it says about them.
#include "game.h"
#include "load.h"
#include "map.h"
#include "mods.h"

#include <cstdint>
#include <cstdio>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

// A problem that can repeat line after line. Each kind is shown in full a few times a file,
// then counted and summed up once: "and 12 more LINES ARE SO".
// How many of one kind a file shows in full before they are only counted.
constexpr long SHOWN_OF_A_KIND = 3;

struct Kind {
    const char* one;  // "entry is not a plain decimal id"
    const char* many; // "entries are not plain decimal ids"
};

// One checker lives for one run, so the order of its fields follows their subjects, not their
// sizes.
class Checker { // NOLINT(clang-analyzer-optin.performance.Padding)
  public:
    Checker(std::FILE* out, bool colour) : out(out), colour(colour) {}

    bool anything() const { return warnings > 0; }

    // The mod list and its mods (check_modlist.cpp).
    void listLine(const ModListLine& line);
    void definitions(const std::string& mod, int error);
    void definitionsAgain(const std::string& mod, long definitions, long registered);
    // The definition files (check_definitions.cpp).
    void definitionLine(const DefinitionLine& line);
    void afterMods();
    // The world (check_world.cpp).
    void mapEntry(const MapEntry& entry);
    void mapLineEnd(const MapLineEnd& end);
    void readSeed();
    void afterMap();
    void afterSeed();
    void leftovers();

    void unreadable(const char* file, int error);

    // While the world file is read, its warnings are held, so that one that explains them all
    // can come first.
    void hold() { holding = true; }
    void release();
    // Flushes the report; the reason why a part of it was lost, or 0.
    int finishOutput();

  private:
    // A problem said once.
    void warn(const std::string& where, const std::string& message);
    // One of a kind that may repeat in file; where is file or begins with it.
    void warn(const Kind& kind, const std::string& file, const std::string& where,
              const std::string& message);
    // The summaries of the kinds that were cut short in file.
    void summarise(const std::string& file);
    void print(const std::string& where, const std::string& message);
    void emit(const std::string& line);

    void colourToken(const std::string& where, const DefinitionLine& line);
    std::string shownAs(int id) const;
    std::string restText(const MapLineEnd& end) const;
    void pendingRest(bool followed);
    void staleWorld(std::int32_t seed);

    std::FILE* out;
    bool colour;
    long warnings = 0;
    bool holding = false;
    std::vector<std::string> held;
    // The reason of the first write that failed: a later one that succeeds hides it.
    int writeError = 0;

    struct Count {
        std::string file;
        const Kind* kind;
        long count;
        // A mod listed again comes back to its file, whose summary was already said.
        bool summarised;
    };
    std::vector<Count> counts; // in the order each kind first appeared
    std::unordered_map<std::string, std::size_t> countIndex;

    // The mod list.
    long listLineNumber = 0;
    // The line each mod was first listed on; a mod listed again was reported there.
    std::unordered_map<std::string, long> listedOn;
    bool repeatedMod = false;
    // Lines of a file outside mods/ are not definitions worth checking.
    bool skipLines = false;
    // The mod named on line 1 behind a byte order mark, and whether it loaded.
    bool bomInList = false;
    std::string bomMod;
    bool bomModLoaded = false;
    long listedMods = 0; // lines that name a mod

    // A line of a definition file; the mod's name is a key of listedOn, which stays put.
    struct Place {
        const std::string* mod;
        long line;
    };
    static std::string where(const Place& place);
    const std::string* currentMod = nullptr;
    std::string currentFile; // "mods/" and the mod's name, escaped

    // Per definition file: the line that last gave each component its value.
    long componentLine[3] = {0, 0, 0};
    // Where each registered name was first defined: later ones are never found by name.
    std::unordered_map<std::string, Place> firstDefinition;
    Place firstDropped = {nullptr, 0}; // the first definition past a full registry
    long dropped = 0;
    // Names that a byte order mark kept from being defined, reported where it stands.
    std::set<std::string> bomNames;

    // The world.
    long mapLines = 0;
    long long undefinedIds = 0;
    const Node* unknown = nullptr;
    bool namesMissing = false; // a name the world needs is not defined
    // What each cell of the world file holds. Any int is an id that an entry can name, "-1"
    // included, so the entries that name none are told apart by what they hold.
    enum class Holds { id, tooLong, nothing };
    struct Cell {
        Holds holds = Holds::nothing;
        int id = 0;
        long line = 0;
        long column = 0;
    };
    Cell cells[MAP_SIZE][MAP_SIZE];
    bool restAfterCr = false; // the line before ended in "\r", which begins this line's entry
    // Text after the last space of a line, said once it is known whether a line follows.
    bool restPending = false;
    long restLine = 0;
    std::string restMessage;

    // The seed.
    std::optional<std::int32_t> seed;
    std::string seedProblem;
};

// Kinds that each part of the checker reports.
extern const Kind LIST_EMPTY_LINE, LIST_ZERO_BYTES, LIST_CR, LIST_BLANK, LIST_LONG, LIST_AGAIN,
    LIST_NOT_LOADED, LIST_PATH;
extern const Kind DEF_NO_SPACE, DEF_SPACES, DEF_EMPTY_NAME, DEF_CUT, DEF_DUPLICATE, DEF_COLOUR,
    DEF_CR, DEF_LONG_COLOUR;
extern const Kind MAP_UNDEFINED, MAP_NOT_PLAIN, MAP_EMPTY, MAP_LONG, MAP_COUNT, MAP_CR, MAP_REST;

extern const char* const UNKNOWN;
extern const char* const BOM; // UTF-8's byte order mark

std::string quoted(const std::string& bytes);
// Quoted, and cut with "..." past a length that reads on one line.
std::string quotedShort(const std::string& bytes);
// "column 49", or "columns 3 to 49".
std::string span(const char* one, const char* many, long from, long to);
// "1 entry" or "2 entries".
std::string counted(long long n, const char* one, const char* many);

#endif
