/*
 * Words and prints the warnings and notes of a check, and keeps count of those that repeat. Both
 * forms of warn end in print, which counts the warning and either emits it or, between hold and
 * release, queues it. Repeats are tallied by file and kind, so that summarise can say how many
 * were left out. A failed write is remembered rather than reported at once, and finish returns its
 * reason.
 */
#include "report.h"

#include "regularfile.h"
#include "text.h"

#include <algorithm>
#include <cerrno>

const char* const BOM = "\xef\xbb\xbf";

namespace {

// How much of a name or an entry a message quotes.
constexpr std::size_t QUOTED_MAX = 40;

// The zero byte keeps the two parts apart: without it, "ab" with "c" and "a" with "bc" would share
// a key.
std::string countKey(const Kind& kind, const std::string& file) {
    return file + '\0' + kind.one;
}

} // namespace

std::string quoted(const std::string& bytes) {
    return "\"" + escaped(bytes) + "\"";
}

std::string quotedShort(const std::string& bytes) {
    // The limit is on the raw bytes, before escaping: 40 are quoted whole, 41 are cut to 40 and
    // "...".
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

void Report::print(const std::string& where, const std::string& message, bool held) {
    // Counted even when held, so anything() is already true before release.
    warnings++;
    std::string line;
    if (colour)
        line = "\033[1m" + where + ":\033[0m \033[1;35mwarning:\033[0m " + message + "\n";
    else
        line = where + ": warning: " + message + "\n";
    if (held)
        heldLines.push_back(line);
    else
        emit(line);
}

void Report::emit(const std::string& line) {
    if (std::fputs(line.c_str(), out) < 0 && writeError == 0)
        writeError = errno;
}

void Report::warn(const std::string& where, const std::string& message) {
    print(where, message, holding);
}

void Report::warn(const Kind& kind, const std::string& file, const std::string& where,
                  const std::string& message) {
    // The index stored is the place the new entry is about to take, so the push_back must follow
    // at once whenever the key is new.
    const auto found = countIndex.try_emplace(countKey(kind, file), counts.size());
    if (found.second)
        counts.push_back({file, &kind, 0, false});
    // The first three are printed; from the fourth on, only the count grows.
    if (++counts[found.first->second].count <= SHOWN_OF_A_KIND)
        print(where, message, holding);
}

long Report::shown(const Kind& kind, const std::string& file) const {
    const auto found = countIndex.find(countKey(kind, file));
    return found == countIndex.end() ? 0 : std::min(counts[found->second].count, SHOWN_OF_A_KIND);
}

void Report::summarise(const std::string& file) {
    for (Count& count : counts) {
        // With 15 of a kind, 3 were shown and this is 12; it is zero or less when nothing was cut
        // short.
        const long more = count.count - SHOWN_OF_A_KIND;
        if (count.file != file || count.summarised)
            continue;
        count.summarised = true;
        if (more > 0 && !count.kind->ownSummary)
            print(file,
                  "and " + counted(more, "more", "more") + " " +
                      (more == 1 ? count.kind->one : count.kind->many),
                  holding);
    }
}

void Report::unreadable(const char* file, int error) {
    warn(file, "cannot be read: " + openFailure(file, error));
}

void Report::note(const std::string& where, const std::string& message) {
    // GCC's colour for a note.
    if (colour)
        emit("\033[1m" + where + ":\033[0m \033[1;36mnote:\033[0m " + message + "\n");
    else
        emit(where + ": note: " + message + "\n");
}

void Report::warnFirst(const std::string& where, const std::string& message) {
    // Goes out even while holding, ahead of the queued lines.
    print(where, message, false);
}

void Report::release() {
    holding = false;
    for (const std::string& line : heldLines)
        emit(line);
    // Emptied so that a second release does not say them again.
    heldLines.clear();
}

int Report::finish() {
    if (std::fflush(out) != 0 && writeError == 0)
        writeError = errno;
    // The stream can be marked as failed with no errno kept here, so a general I/O error stands in
    // for the reason.
    if (writeError == 0 && std::ferror(out) != 0)
        writeError = EIO;
    return writeError;
}
