#ifndef TESSALOAM_REPORT_H
#define TESSALOAM_REPORT_H

// What tessaloam check says, in the order it is said: "FILE:LINE: warning: MESSAGE" lines, in
// GCC's colours when asked.
#include <cstdio>
#include <string>
#include <unordered_map>
#include <vector>

// How many of one kind a file shows in full before they are only counted.
constexpr long SHOWN_OF_A_KIND = 3;

// A problem that can repeat line after line. Each kind is shown in full a few times a file,
// then counted and summed up once: "and 12 more LINES ARE SO".
struct Kind {
    const char* one;  // "entry is not a plain decimal id"
    const char* many; // "entries are not plain decimal ids"
    // Its checker sums it up in words of its own, so summarise leaves it out.
    bool ownSummary = false;
};

class Report {
  public:
    Report(std::FILE* out, bool colour) : out(out), colour(colour) {}

    // A problem said once.
    void warn(const std::string& where, const std::string& message);
    // One of a kind that may repeat in file; where is file or begins with it.
    void warn(const Kind& kind, const std::string& file, const std::string& where,
              const std::string& message);
    // How many of the kind file has shown in full.
    long shown(const Kind& kind, const std::string& file) const;
    // Sums up the kinds that were cut short in file, once a file.
    void summarise(const std::string& file);
    void unreadable(const char* file, int error);
    // "FILE: note: MESSAGE": worth knowing, and no problem, so the status stays 0.
    void note(const std::string& where, const std::string& message);

    // While held, warnings wait, so that one that explains them all can come first.
    void hold() { holding = true; }
    // Said before the warnings that are held.
    void warnFirst(const std::string& where, const std::string& message);
    void release();

    bool anything() const { return warnings > 0; }
    // Flushes the report; the reason why a part of it was lost, or 0.
    int finish();

  private:
    void print(const std::string& where, const std::string& message, bool held);
    void emit(const std::string& line);

    std::FILE* out;
    bool colour;
    long warnings = 0;
    bool holding = false;
    std::vector<std::string> heldLines;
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
