/*
 * Gathers the findings of the checkers and writes them in the order of their sections. Each goes
 * through add(), which prints those of the mods section at once and holds the others until
 * finish() sorts and prints them. Kinds that repeat are counted by file, and summarise() has to
 * run before finish() for its totals to appear in their place.
 */
#include "report.h"

#include "regularfile.h"
#include "text.h"

#include <algorithm>
#include <cerrno>
#include <utility>

const char* const BOM = "\xef\xbb\xbf";

namespace {

// How much of a name or an entry a message quotes.
constexpr std::size_t QUOTED_MAX = 40;

std::string countKey(const Kind& kind, const std::string& file) {
    // The zero byte keeps the file and the wording apart in the key. Kinds with the same singular
    // wording share one count within a file.
    return file + '\0' + kind.one;
}

} // namespace

std::string quoted(const std::string& bytes) {
    return "\"" + escaped(bytes) + "\"";
}

std::string quotedShort(const std::string& bytes) {
    if (bytes.size() <= QUOTED_MAX)
        return quoted(bytes);
    // The cut is made on the raw bytes, before escaping, so the quoted text can be longer than 40
    // characters.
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

void Report::add(Finding finding) {
    // Notes are left out, so anything() stays false when there is nothing else.
    if (!finding.note)
        findings++;
    if (finding.section != Section::mods) {
        waiting.push_back(std::move(finding));
        return;
    }
    // Printed before the move below, which empties the finding.
    print(finding);
    if (told != nullptr)
        told->push_back(std::move(finding));
}

void Report::print(const Finding& finding) {
    // GCC's colours: magenta for a warning, cyan for a note.
    std::string line;
    if (colour)
        line = "\033[1m" + finding.where + ":\033[0m " +
               (finding.note ? "\033[1;36mnote:" : "\033[1;35mwarning:") + "\033[0m " +
               finding.message + "\n";
    else
        line = finding.where + (finding.note ? ": note: " : ": warning: ") + finding.message + "\n";
    if (std::fputs(line.c_str(), out) < 0 && writeError == 0)
        writeError = errno;
}

void Report::warn(const Origin& origin, const std::string& where, const std::string& message) {
    add({origin.check, origin.section, where, message});
}

void Report::warn(const Origin& origin, const Kind& kind, const std::string& file,
                  const std::string& where, const std::string& message) {
    // For a new key the stored index is the current size, which is the slot that push_back then
    // fills. A known key keeps its index.
    const auto found = countIndex.try_emplace(countKey(kind, file), counts.size());
    if (found.second)
        counts.push_back({file, &kind, origin.check, 0, false});
    // The count goes on rising past the limit, since summarise() needs the full number.
    if (++counts[found.first->second].count <= SHOWN_OF_A_KIND)
        warn(origin, where, message);
}

long Report::shown(const Kind& kind, const std::string& file) const {
    const auto found = countIndex.find(countKey(kind, file));
    return found == countIndex.end() ? 0 : std::min(counts[found->second].count, SHOWN_OF_A_KIND);
}

void Report::summarise(const Origin& origin, const std::string& file) {
    for (Count& count : counts) {
        const long more = count.count - SHOWN_OF_A_KIND;
        if (count.file != file || count.summarised)
            continue;
        // Marked even when nothing was cut short, so a kind is summed up at most once a file. A
        // count of 15 gives "and 12 more".
        count.summarised = true;
        if (more > 0 && !count.kind->ownSummary)
            warn({count.check, origin.section}, file,
                 "and " + counted(more, "more", "more") + " " +
                     (more == 1 ? count.kind->one : count.kind->many));
    }
}

void Report::note(const Origin& origin, const std::string& where, const std::string& message) {
    add({origin.check, origin.section, where, message, true});
}

void Report::unreadable(const Origin& origin, const char* file, int error) {
    warn(origin, file, "cannot be read: " + openFailure(file, error));
}

int Report::finish() {
    // The sort has to be stable, as findings of one section must stay in the order they were
    // found.
    std::stable_sort(waiting.begin(), waiting.end(),
                     [](const Finding& a, const Finding& b) { return a.section < b.section; });
    for (Finding& finding : waiting) {
        print(finding);
        if (told != nullptr)
            told->push_back(std::move(finding));
    }
    waiting.clear();
    if (std::fflush(out) != 0 && writeError == 0)
        writeError = errno;
    // The stream may carry an error for which no reason was kept; EIO then stands for it, so the
    // result is not 0.
    if (writeError == 0 && std::ferror(out) != 0)
        writeError = EIO;
    return writeError;
}
