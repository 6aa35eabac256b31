/*
 * Answers the log command in two steps: readLog turns the command line into a Work, and its run
 * calls log to read the history and write it as text or as one JSON document. Both forms walk the
 * entries from the back, so the last one read is written first. Entries that cannot be read become
 * warnings on standard error; the rest are still written, but the exit status is then 1.
 */
#include "commands.h"

#include "history.h"
#include "lock.h"
#include "messages.h"
#include "regularfile.h"

#include <ctime>
#include <nlohmann/json.hpp>
#include <string>

namespace {

// The time as log shows it, in UTC, so that two machines show one history alike.
std::string shownTime(std::int64_t seconds) {
    const auto at = static_cast<std::time_t>(seconds);
    std::tm parts{};
    char text[32];
    // gmtime_r fails when the year does not fit an int, and strftime gives 0 when the text does
    // not fit the 32 bytes. The bare number is shown then, so the entry keeps its line. Seconds 0
    // give "1970-01-01 00:00:00".
    if (gmtime_r(&at, &parts) == nullptr ||
        std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &parts) == 0)
        return std::to_string(seconds);
    return text;
}

std::string cellCount(std::size_t cells) {
    return std::to_string(cells) + (cells == 1 ? " cell" : " cells");
}

} // namespace

int log(bool json, Output& out) {
    // Under the world's shared lock, as diff reads, so that no writer's append is half read: a
    // line cut short there would be said as one.
    HistoryRead history;
    {
        // The block ends the lock's lifetime once the entries are in memory, so warnings and
        // output are written without it.
        const DirectoryLock lock("world", DirectoryLock::shared);
        history = readHistory();
    }
    if (history.error != 0)
        return cannot(PROGRAM, "read", HISTORY_FILE, openFailure(HISTORY_FILE, history.error));
    // An entry that cannot be read is said, and the others are listed still.
    for (const HistoryRead::Problem& problem : history.problems)
        (void)std::fprintf(stderr, "%s:%ld: warning: %s\n", HISTORY_FILE, problem.line,
                           problem.reason.c_str());
    if (json) {
        nlohmann::json entries = nlohmann::json::array();
        for (auto entry = history.entries.rbegin(); entry != history.entries.rend(); ++entry) {
            nlohmann::json cells = nlohmann::json::array();
            for (const HistoryCell& cell : entry->cells)
                cells.push_back(
                    {{"x", cell.x}, {"y", cell.y}, {"from", cell.from}, {"to", cell.to}});
            entries.push_back({{"number", entry->number},
                               {"time", entry->time},
                               {"what", describeWhat(entry->what)},
                               {"by", entry->by},
                               {"cells", std::move(cells)}});
        }
        // -1 keeps the document on one line. With replace, bytes that are not UTF-8 become U+FFFD;
        // the default handler would throw and lose the whole answer.
        out.write(nlohmann::json{{"folded", history.folded}, {"entries", std::move(entries)}}.dump(
                      -1, ' ', false, nlohmann::json::error_handler_t::replace) +
                  "\n");
        return history.problems.empty() ? 0 : 1;
    }
    std::string text;
    for (auto entry = history.entries.rbegin(); entry != history.entries.rend(); ++entry)
        text += std::to_string(entry->number) + " " + shownTime(entry->time) + " " +
                describeWhat(entry->what) + " " + cellCount(entry->cells.size()) + "\n";
    out.write(text);
    return history.problems.empty() ? 0 : 1;
}

namespace {

// Past the range of a character, so the key cannot equal a short option's letter.
enum { FORMAT = 256 };
constexpr std::string_view FORMATS[] = {"text", "json"};

Work readLog(CommandLine& line) {
    bool json = false;
    // The last --format wins: json and then text leaves json false.
    for (GivenOption option; line.next(option);)
        json = option.value == "json";
    line.noOperands();
    Work work;
    // json is captured by value, since run is called after readLog has returned.
    work.run = [json](Loaded&, Output& out) { return log(json, out); };
    return work;
}

constexpr CommandOption OPTIONS[] = {{"format", FORMAT, true, FORMATS, true}};

} // namespace

const Command LOG_COMMAND = {
    "log",
    "log [--format=text|json]",
    "list the changes of the world, newest first",
    "Lists the entries of world/history, newest first, one a line: the number, the date and\n"
    "time (UTC), what made the change (a stroke of tessaloam serve, an undo or a redo of\n"
    "an entry, generate) and how many cells it changed. tessaloam generate --at=N puts the\n"
    "world after an entry back.\n"
    "\n"
    "      --format=json  one JSON document, each entry with its cells, from and to\n",
    OPTIONS,
    Operand::none,
    {},
    Needs::nothing,
    readLog};
