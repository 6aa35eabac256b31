#ifndef TESSALOAM_REPORT_H
#define TESSALOAM_REPORT_H

// What tessaloam check says: "FILE:LINE: warning: MESSAGE" lines, in GCC's colours when asked,
// ordered by where each finding stands rather than by when it was found.
#include <cstdio>
#include <string>
#include <unordered_map>
#include <vector>

// How many of one kind a file shows in full before they are only counted.
constexpr long SHOWN_OF_A_KIND = 3;

// The order of the report, section by section; within one, findings keep the order they were
// found in, which is the order of the files' lines.
enum class Section {
    mods,           // the mod list and the definition files, line by line as they load
    modListSummary, // the mod list's kinds summed up
    registry,       // the definitions past a full registry
    names,          // the names that the programs look up and no mod defines
    links,          // where world/seed and world/map lead, before what they hold
    // What explains the world file's other findings: it is the world of another seed, or of its
    // seed under other ids.
    worldCause,
    lock,       // the world's lock
    mapEntries, // world/map's entries and lines
    seedFile,   // a world/seed that cannot be read, as it always stood, before the map's summary
    mapSummary, // what world/map holds as a whole, or that it cannot be read
    seed,       // what world/seed holds
    edits,      // what world/edits holds, and whether the map holds it
    history,    // what world/history holds, and whether its last world is the map
    commit,     // what world/.commit records
    leftovers,  // files a stopped run left
};

// Who says a finding, and where it stands: the checker's name is how a test picks out its
// findings.
struct Origin {
    const char* check;
    Section section;
};

// A problem that can repeat line after line. Each kind is shown in full a few times a file,
// then counted and summed up once: "and 12 more LINES ARE SO".
struct Kind {
    const char* one;  // "entry is not a plain decimal id"
    const char* many; // "entries are not plain decimal ids"
    // Its checker sums it up in words of its own, so summarise leaves it out.
    bool ownSummary = false;
};

struct Finding {
    const char* check;
    Section section;
    std::string where;
    std::string message;
    // "FILE: note: MESSAGE": worth knowing and no problem, so check's status stays 0.
    bool note = false;
};

class Report {
  public:
    Report(std::FILE* out, bool colour) : out(out), colour(colour) {}

    // A problem said once.
    void warn(const Origin& origin, const std::string& where, const std::string& message);
    // One of a kind that may repeat in file; where is file or begins with it.
    void warn(const Origin& origin, const Kind& kind, const std::string& file,
              const std::string& where, const std::string& message);
    // How many of the kind file has shown in full.
    long shown(const Kind& kind, const std::string& file) const;
    // Sums up the kinds that were cut short in file, once a file, in the origin's section.
    void summarise(const Origin& origin, const std::string& file);
    void unreadable(const Origin& origin, const char* file, int error);
    // Something worth knowing that is no problem.
    void note(const Origin& origin, const std::string& where, const std::string& message);

    bool anything() const { return findings > 0; }
    // Writes what waits, in order, and flushes the report; the reason why a part of it was lost,
    // or 0.
    int finish();

    // When set, every finding is kept here too, in the order of the report.
    std::vector<Finding>* told = nullptr;

  private:
    void add(Finding finding);
    void print(const Finding& finding);

    std::FILE* out;
    bool colour;
    long findings = 0;
    // Those of every section but the first, which nothing precedes and so is written at once.
    std::vector<Finding> waiting;
    // The reason of the first write that failed: a later one that succeeds hides it.
    int writeError = 0;

    struct Count {
        std::string file;
        const Kind* kind;
        const char* check;
        long count;
        // A mod listed again comes back to its file, whose summary was already said.
        bool summarised;
    };
    std::vector<Count> counts; // in the order each kind first appeared
    std::unordered_map<std::string, std::size_t> countIndex;
};

extern const char* const BOM; // UTF-8's byte order mark

std::string quoted(const std::string& bytes);
// Quoted, and cut with "..." past a length that reads on one line.
std::string quotedShort(const std::string& bytes);
// "column 49", or "columns 3 to 49".
std::string span(const char* one, const char* many, long from, long to);
// "1 entry" or "2 entries".
std::string counted(long long n, const char* one, const char* many);

#endif
