/*
 * Finds the seeds whose world meets conditions on its pond, trunks and flowers, and lists or
 * counts them. readFind turns the command line into an Options, refusing combinations that exclude
 * each other, and the work it returns calls find. find reads a seed list if one is named, answers
 * the queries that need no search, and otherwise hands the Options to a Search. That cuts the
 * seeds into chunks for the threads; a listing prints the chunks' matches in order, a count adds
 * them up. A signal sets stopSignal, which the search polls as it updates its progress, to stop
 * and tell where it got to.
 */
#include "commands.h"

#include "flowercondition.h"
#include "matchformat.h"
#include "messages.h"
#include "seed.h"
#include "seedcondition.h"
#include "seedexpr.h"
#include "seedflowers.h"
#include "seedlist.h"
#include "seedreach.h"
#include "seedsearch.h"

#include "parallelmap.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <iterator>
#include <memory>
#include <mutex>
#include <sched.h>
#include <stdexcept>
#include <string>
#include <system_error>
#include <unistd.h>
#include <vector>

namespace {

const char* const HELP =
    "Lists the seeds whose world has its pond and trees where asked, one a line: the seed as\n"
    "generate --seed takes it, the pond's centre column, and the three trunk columns in the\n"
    "order the trees were planted, separated by tabs; with --flora, the five flowers' columns\n"
    "after them. Seeds go up from --from to --to, wrapping from 2147483647 to -2147483648, so\n"
    "that without --to each of the 2^32 seeds is tried once. Columns count from 0 at the left\n"
    "to 49. The worlds are those of mods that define every name worldgen needs, as the shipped\n"
    "base mod does: find reads no mods and needs no working directory.\n"
    "\n"
    "      --pond=A[-B]   the pond's centre column is from A to B (A alone: A)\n"
    "      --tree=A[-B]   a tree's trunk stands in a column from A to B; up to three times,\n"
    "                     each for a different one of the three trees\n"
    "      --where=EXPR   the world meets the condition EXPR; when given more than once, and\n"
    "                     with --pond and --tree, it meets them all\n"
    "      --flora        the worlds of generate --flora, with five flowers after the trees\n"
    "      --from=SEED    the first seed tried, from -2147483648 to 2147483647 (default 0)\n"
    "      --to=SEED      the last seed tried (default: the one before --from, so that all\n"
    "                     2^32 are); one below --from is reached through the wrap, and\n"
    "                     --to equal to --from tries that seed alone\n"
    "      --seeds=FILE   try only the seeds listed in FILE (-: standard input), in order: one\n"
    "                     a line in decimal, or a line as find prints it (the seed, a tab and\n"
    "                     its columns); blank lines and #comments are skipped\n"
    "      --limit=N      stop after N matches (default 20; 0: all of them)\n"
    "      --count        print only the number of matching seeds among those tried\n"
    "      --clock        try the seeds that worldgen takes from the clock, second by second\n"
    "                     from now, each line starting with the time worldgen makes it\n"
    "      --format=F     plain (default), or json: a JSON object a line, such as\n"
    "                     {\"seed\":5,\"pond\":25,\"trees\":[15,10,22]} (with --flora, a\n"
    "                     \"flowers\" list after the trees), and {\"count\":N}\n"
    "      --print=FIELDS the columns of a plain line, in the order given, separated by\n"
    "                     commas: seed, pond, tree1, tree2, tree3, and flower1 to flower5\n"
    "                     with --flora (default: all of them)\n"
    "      --jobs=N       search with N threads, at most one for each CPU it may run on\n"
    "                     (default: one for each)\n"
    "\n"
    "A condition compares columns and sums of them: pond (the pond's centre), tree1, tree2,\n"
    "tree3 (the trunks in the order planted), tree (some one of the three trunks: the\n"
    "comparison holds when it does for one of them), whole numbers, + and -, abs(X),\n"
    "min(X, ...) and max(X, ...) (min(tree) is the leftmost trunk); X in A..B (from A to B),\n"
    "X = Y, X != Y, X < Y, X <= Y, X > Y, X >= Y; and, or, not and parentheses, with and\n"
    "binding before or. With --flora, flower1 to flower5 are the flowers in the order planted\n"
    "and flower some one of them, as tree is of the trunks. For example:\n"
    "\n"
    "  --where='pond in 20..30 and (tree in 5..10 or tree in 40..45) and not tree in 24..26'\n"
    "  --where='abs(tree - pond) <= 3'         a trunk within three columns of the pond\n"
    "  --where='max(tree) - min(tree) <= 6'    the three trunks within seven columns\n"
    "  --flora --where='abs(flower - pond) = 3'  a flower three columns from the pond\n"
    "\n"
    "On a terminal, a long search shows its progress on standard error. Stopped by SIGINT,\n"
    "SIGTERM or SIGHUP, it says the seed it reached and the --from that goes on from there; the\n"
    "matches before that seed have all been printed. A query that no world can meet, such as\n"
    "two trees in one column, is answered at once.\n"
    "\n"
    "Exit status: 0 a match was found, 1 none was, 2 a wrong command line or a list of seeds\n"
    "that cannot be read or holds a line that is not a seed, 128 and the signal's number when\n"
    "stopped by one (130 for SIGINT).\n";

// From 256, as no option of find has a short form; each key has a row in OPTIONS and a case in
// readFind.
enum { POND = 256, TREE, WHERE, FLORA, FROM, TO, SEEDS, LIMIT, COUNT, CLOCK, FORMAT, PRINT, JOBS };

// One more than 32 bits hold, so spans are counted in 64 bits.
constexpr std::uint64_t ALL_SEEDS = std::uint64_t{1} << 32;
// Seeds a thread takes at a time: a few milliseconds of work, so that an interruption is
// answered at once, and few enough chunks that taking one costs nothing. A listing's are
// smaller, as its matches wait in memory until every chunk before them is printed.
constexpr std::uint64_t COUNT_CHUNK = std::uint64_t{1} << 20;
constexpr std::uint64_t LIST_CHUNK = std::uint64_t{1} << 18;
// How far past the first seed not yet printed the threads may search.
constexpr std::uint64_t WINDOW = std::uint64_t{1} << 24;
constexpr int MAX_JOBS = 4096;
// The longest condition, in steps, asked of every planting the rules allow before a search: some
// four million plantings, each a step in a few nanoseconds.
constexpr std::size_t MOST_STEPS_TRIED = 48;

// The signal that stopped the search, 0 for none.
std::atomic<int> stopSignal(0);
// A handler that met a lock held by the thread it interrupted would never return, so the atomic
// must work without one.
static_assert(std::atomic<int>::is_always_lock_free, "the signal handler sets it");

// Stores the signal only over 0, so the first one stands: SIGINT followed by SIGTERM still ends
// with 130. All else is left to the polling in Search, as little may be done inside a handler.
extern "C" void noteStop(int signal) {
    int none = 0;
    (void)stopSignal.compare_exchange_strong(none, signal);
}

const int STOP_SIGNALS[] = {SIGINT, SIGTERM, SIGHUP};

// Catches the signals that end a search, but those ignored when find started, which stay
// ignored, as a shell's background job or nohup asks.
class StopSignals {
  public:
    StopSignals() {
        // Cleared before any handler is set, so a signal that comes as soon as one is in place is
        // kept.
        stopSignal.store(0);
        struct sigaction action = {};
        action.sa_handler = noteStop;
        sigemptyset(&action.sa_mask);
        for (std::size_t i = 0; i < std::size(STOP_SIGNALS); i++) {
            // The old action is read first, as an ignored signal must not be caught even for a
            // moment. caught[i] is true only if the handler was really set, and then previous[i]
            // is valid.
            caught[i] = sigaction(STOP_SIGNALS[i], nullptr, &previous[i]) == 0 &&
                        previous[i].sa_handler != SIG_IGN &&
                        sigaction(STOP_SIGNALS[i], &action, nullptr) == 0;
        }
    }
    ~StopSignals() {
        for (std::size_t i = 0; i < std::size(STOP_SIGNALS); i++) {
            if (caught[i])
                (void)sigaction(STOP_SIGNALS[i], &previous[i], nullptr);
        }
    }
    StopSignals(const StopSignals&) = delete;
    StopSignals& operator=(const StopSignals&) = delete;

  private:
    struct sigaction previous[std::size(STOP_SIGNALS)] = {};
    bool caught[std::size(STOP_SIGNALS)] = {};
};

// Decimal digits alone, leading zeros allowed, at most max.
bool parseNumber(const std::string& text, std::uint64_t max, std::uint64_t& value) {
    if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos)
        return false;
    value = 0;
    for (const char digit : text) {
        // value is at most max before each digit, so with the largest max used here, 2^32, the
        // product stays far below 64 bits. With max 49, "050" goes 0, 5, 50 and is refused.
        value = value * 10 + static_cast<std::uint64_t>(digit - '0');
        if (value > max)
            return false;
    }
    return true;
}

// A seed as generate takes it, for the option named; an empty reason when it is one.
std::string parseSeedOption(const char* option, const std::string& text, std::uint32_t& seed) {
    std::int32_t value = 0;
    if (!parseSeed(text, value) || text.back() == '\n')
        return std::string(option) +
               " must be a decimal number from -2147483648 to 2147483647, not '" + text + "'";
    // Kept unsigned so that adding offsets wraps: -1 becomes 4294967295, and the seed after it 0.
    seed = static_cast<std::uint32_t>(value);
    return "";
}

// "A" or "A-B", columns from 0 to 49; an empty reason when it is one.
std::string parseRange(const char* option, const std::string& text, ColumnRange& range) {
    // "10-20" splits into 10 and 20; "10" has no dash and is read twice, as low and high. "-5"
    // fails on its empty first part and "1-2-3" on the dash left in the second.
    const std::string::size_type dash = text.find('-');
    std::uint64_t low = 0;
    std::uint64_t high = 0;
    if (!parseNumber(text.substr(0, dash), 49, low) ||
        !parseNumber(dash == std::string::npos ? text : text.substr(dash + 1), 49, high))
        return std::string(option) +
               " must be a column from 0 to 49 or a range A-B of them, not '" + text + "'";
    if (low > high)
        return std::string(option) + "=" + text + " is an empty range: " + std::to_string(low) +
               " is greater than " + std::to_string(high);
    range = {static_cast<int>(low), static_cast<int>(high)};
    return "";
}

// The CPUs this process may run on.
unsigned usableCpus() {
    // Counts the CPUs of the process's affinity mask rather than the machine's. If the mask cannot
    // be read, as when it is larger than cpu_set_t, one thread is used.
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) != 0)
        return 1;
    const int count = CPU_COUNT(&set);
    return count > 0 ? static_cast<unsigned>(count) : 1u;
}

// Filled by readFind and copied into the work; find then completes its own copy with the jobs, the
// listed seeds and their number, and the start of --clock. The conditions are held by shared
// pointers to const, so copies share them.
struct Options {
    SeedQuery query;
    std::vector<Expression> where;
    std::shared_ptr<const SeedCondition> condition; // of where, when it holds any
    bool flora = false;                             // the worlds have flowers
    // The parts of where that read the flowers, asked of the matches of the rest.
    std::shared_ptr<const FlowerCondition> flowers;
    // The first seed as an unsigned number; --clock replaces it with the current time when the
    // search starts.
    std::uint32_t from = 0;
    std::uint64_t span = ALL_SEEDS;   // the seeds tried from --from on: 1 to 2^32
    bool to = false;                  // --to was given
    std::string seedsPath;            // the list of --seeds, "" for a range
    std::vector<std::int32_t> listed; // its seeds, read once the search starts
    MatchFormat format;
    std::uint64_t limit = 20;
    bool count = false;
    bool clock = false;
    // 0 when --jobs is not given, which is why readFind refuses a 0; find then takes the usable
    // CPUs.
    unsigned jobs = 0;
};

// The time as date --iso-8601=seconds writes it: local, with the offset as +HH:MM.
std::string isoTime(std::time_t when) {
    std::tm local = {};
    char text[64];
    if (localtime_r(&when, &local) == nullptr ||
        std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S%z", &local) == 0)
        return std::to_string(static_cast<long long>(when));
    std::string iso = text;
    // %z writes the offset without a colon, so one goes before the last two digits: +0200 becomes
    // +02:00.
    iso.insert(iso.size() - 2, ":");
    return iso;
}

double secondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The progress line on a terminal, redrawn at most ten times a second, and cleared before
// matches are written to the same terminal and drawn again after them.
class Progress {
  public:
    Progress(bool shown, std::uint64_t total)
        : shown(shown), total(total), start(std::chrono::steady_clock::now()) {}

    void update(std::uint64_t done) {
        const double elapsed = secondsSince(start);
        // Nothing shows in the first tenth of a second, so a short search leaves no trace; done of
        // 0 would make the rate 0 and the time left a division by it.
        if (!shown || elapsed < 0.1 || elapsed - drawnAt < 0.1 || done == 0)
            return;
        draw(done, elapsed);
    }
    // After matches: at once, if it was there before them.
    void redraw(std::uint64_t done) {
        // drawnAt is 0 until the first draw, which update makes at 0.1 or later, so above 0 means
        // that a line was shown.
        if (shown && drawnAt > 0 && done > 0)
            draw(done, secondsSince(start));
    }
    void clear() {
        if (width == 0)
            return;
        (void)std::fprintf(stderr, "\r%*s\r", width, "");
        width = 0;
    }

  private:
    bool shown;
    std::uint64_t total; // the seeds to try
    std::chrono::steady_clock::time_point start;
    double drawnAt = 0;
    int width = 0;

    void draw(std::uint64_t done, double elapsed) {
        drawnAt = elapsed;
        // Both callers ensure that done and elapsed are above 0. With 1000 million of 4000 million
        // seeds done in 10 s, rate is 100 million a second and left 30 s.
        const double rate = static_cast<double>(done) / elapsed;
        const double left = static_cast<double>(total - done) / rate;
        char line[128];
        const int length = std::snprintf(
            line, sizeof line, "\rfind: %llu of %llu seeds (%.1f%%), %.0f M/s, %.0f s left",
            static_cast<unsigned long long>(done), static_cast<unsigned long long>(total),
            100.0 * static_cast<double>(done) / static_cast<double>(total), rate / 1e6, left);
        if (length <= 0)
            return;
        (void)std::fputs(line, stderr);
        const int visible = length - 1;
        // A line shorter than the last is padded with spaces, so no end of the old one stays
        // behind it.
        for (int i = visible; i < width; i++)
            (void)std::fputc(' ', stderr);
        width = visible;
    }
};

// The count and its status, 1 for none, as grep -c gives them.
int printCount(const MatchFormat& format, std::uint64_t count, Output& out) {
    out.write(countLine(format, count));
    if (const int error = out.finish(); error != 0)
        return cannotWriteOutput(PROGRAM, error);
    return count > 0 ? 0 : 1;
}

// One search, run once: matches and writeError build up over the run. It refers to the Options and
// the Output it is given, which must outlive it.
class Search {
  public:
    Search(const Options& options, std::time_t now, Output& out)
        : options(options), seeds(options.query, options.condition), now(now), out(out),
          progress(isatty(STDERR_FILENO) == 1, options.span),
          sharesTerminal(isatty(STDOUT_FILENO) == 1 && isatty(STDERR_FILENO) == 1) {}

    int run();

  private:
    const Options& options;
    SeedSearch seeds;
    std::time_t now;
    Output& out;
    // The terminal's lines, matches and progress, drawn by one thread at a time.
    std::mutex terminal;
    Progress progress;
    bool sharesTerminal; // matches are written where the progress line is
    std::uint64_t matches = 0;
    // print returns false for a full limit and for a failed write alike; this tells list which it
    // was.
    int writeError = 0; // the errno of the write to standard output that failed

    int count();
    int list();
    bool print(const std::vector<Planting>& found, std::uint64_t seedsDone);
    void tick(std::uint64_t seedsDone);
    int stopped(std::uint64_t reached) const;
    // An offset counts from the first seed tried. In a range the sum wraps at 2^32: from
    // 2147483647, offset 1 is 2147483648, which as a signed seed is -2147483648. In a list it is
    // the index, and must be below its size.
    std::uint32_t seedAt(std::uint64_t offset) const {
        return options.seedsPath.empty() ? options.from + static_cast<std::uint32_t>(offset)
                                         : static_cast<std::uint32_t>(options.listed[offset]);
    }
    void findIn(std::uint64_t offset, std::uint64_t count, std::vector<Planting>& found) const;
    std::uint64_t countIn(std::uint64_t offset, std::uint64_t count) const;
    // The seeds of a chunk of chunkSize from the first, the last one cut to the span.
    std::uint64_t seedsIn(std::uint64_t chunk, std::uint64_t chunkSize) const {
        // chunk must start inside the span, or the subtraction would wrap. For 600000 seeds in
        // chunks of 262144, chunks 0 and 1 are full and chunk 2 has 600000 - 524288 = 75712.
        return std::min(chunkSize, options.span - chunk * chunkSize);
    }
    std::uint64_t seedsBefore(std::uint64_t chunks, std::uint64_t chunkSize) const {
        // The last chunk may be short, so the product is cut: three such chunks are 786432, but
        // 600000 seeds.
        return std::min(options.span, chunks * chunkSize);
    }
    void line(const Planting& planting, std::string& out) const;
};

// A list's seeds are planted one by one, as they come in no order that the kernels' blocks of
// consecutive seeds could take; the flowers, only for the matches of the rest of the condition.
void Search::findIn(std::uint64_t offset, std::uint64_t count, std::vector<Planting>& found) const {
    // found may already hold matches, so what was there before is left out of the flower test.
    const std::size_t before = found.size();
    if (options.seedsPath.empty()) {
        seeds.find(seedAt(offset), count, found);
    } else {
        for (std::uint64_t i = offset; i < offset + count; i++) {
            if (const Planting planting = plant(options.listed[i]); seeds.matches(planting))
                found.push_back(planting);
        }
    }
    if (!options.flowers)
        return;
    // Survivors move to the front in their order, which the listing relies on, and erase drops the
    // rest.
    const auto kept = std::remove_if(
        found.begin() + static_cast<std::ptrdiff_t>(before), found.end(),
        [this](const Planting& p) { return !options.flowers->holds(p, plantFlowers(p)); });
    found.erase(kept, found.end());
}

std::uint64_t Search::countIn(std::uint64_t offset, std::uint64_t count) const {
    if (options.flowers) {
        // A listing's chunks at a time, so that the matches of the rest stay few in memory.
        std::uint64_t matches = 0;
        std::vector<Planting> found;
        for (std::uint64_t done = 0; done < count; done += LIST_CHUNK) {
            found.clear();
            findIn(offset + done, std::min(LIST_CHUNK, count - done), found);
            matches += found.size();
        }
        return matches;
    }
    if (options.seedsPath.empty())
        return seeds.countMatches(seedAt(offset), count);
    std::uint64_t matches = 0;
    for (std::uint64_t i = offset; i < offset + count; i++)
        matches += seeds.matches(plant(options.listed[i])) ? 1 : 0;
    return matches;
}

void Search::line(const Planting& planting, std::string& out) const {
    std::string time;
    if (options.clock) {
        // Unsigned subtraction gives back the seconds from now even across the wrap: from
        // 2147483647, seed -2147483648 is at offset 1.
        const std::uint32_t offset = static_cast<std::uint32_t>(planting.seed) - options.from;
        time = isoTime(now + static_cast<std::time_t>(offset));
    }
    if (options.flora) {
        const Flowers flowers = plantFlowers(planting);
        return writeMatch(options.format, planting, &flowers, time, out);
    }
    writeMatch(options.format, planting, nullptr, time, out);
}

// Prints a chunk's matches up to the limit, flushed at once for a reader that waits on them;
// false once the limit is reached or standard output failed.
bool Search::print(const std::vector<Planting>& found, std::uint64_t seedsDone) {
    std::string text;
    bool full = false;
    for (const Planting& planting : found) {
        line(planting, text);
        matches++;
        // Cuts within a chunk: with a limit of 20, 15 printed so far and 10 found, the fifth makes
        // matches 20 and the other five are dropped. A limit of 0 is none at all.
        if (options.limit != 0 && matches >= options.limit) {
            full = true;
            break;
        }
    }
    // The lock is taken after the text is made, so formatting does not hold up the progress line.
    const std::lock_guard<std::mutex> lock(terminal);
    if (!text.empty()) {
        // The progress line must be gone before matches are written over it; when the limit is
        // full, it is not drawn again, as list is about to end.
        if (sharesTerminal)
            progress.clear();
        out.write(text);
        writeError = out.finish();
        if (writeError != 0)
            return false;
        if (!full)
            progress.redraw(seedsDone);
    }
    return !full;
}

void Search::tick(std::uint64_t seedsDone) {
    const std::lock_guard<std::mutex> lock(terminal);
    progress.update(seedsDone);
}

// The line that says where a stopped search got to, and the status of the signal.
int Search::stopped(std::uint64_t reached) const {
    // reached is the offset of the first seed not yet answered, below the span, as both callers
    // check before the call. It is thus the seed to go on from, and nothing is skipped or tried
    // twice.
    const auto seed = static_cast<std::int32_t>(seedAt(reached));
    char text[160];
    // The order of the cases matters: a list is told by its position, since --from cannot go on in
    // it, and list and clock come before the plain count and range.
    if (!options.seedsPath.empty() && options.count)
        (void)std::snprintf(text, sizeof text,
                            "find stopped at seed %d, number %llu of the list, after %llu "
                            "matching seeds",
                            seed, static_cast<unsigned long long>(reached) + 1,
                            static_cast<unsigned long long>(matches));
    else if (!options.seedsPath.empty())
        (void)std::snprintf(text, sizeof text, "find stopped at seed %d, number %llu of the list",
                            seed, static_cast<unsigned long long>(reached) + 1);
    else if (options.clock)
        (void)std::snprintf(text, sizeof text,
                            "find stopped at seed %d, which worldgen takes at %s", seed,
                            isoTime(now + static_cast<std::time_t>(reached)).c_str());
    else if (options.count)
        (void)std::snprintf(text, sizeof text,
                            "find stopped at seed %d, after %llu matching seeds from --from=%d",
                            seed, static_cast<unsigned long long>(matches),
                            static_cast<std::int32_t>(options.from));
    else if (options.to)
        (void)std::snprintf(text, sizeof text,
                            "find stopped at seed %d; go on with --from=%d --to=%d", seed, seed,
                            static_cast<std::int32_t>(seedAt(options.span - 1)));
    else
        (void)std::snprintf(text, sizeof text, "find stopped at seed %d; go on with --from=%d",
                            seed, seed);
    (void)fail(PROGRAM, text);
    // The shell's convention for an end by signal: SIGINT is 2, so 130.
    return 128 + stopSignal.load();
}

int Search::count() {
    // Rounds up, so a last short chunk counts: 2^20 + 1 seeds make 2 chunks, and an empty list
    // makes none.
    ChunkSum sum((options.span + COUNT_CHUNK - 1) / COUNT_CHUNK);
    matches = sum.run(
        options.jobs,
        [this](std::uint64_t chunk) {
            return countIn(chunk * COUNT_CHUNK, seedsIn(chunk, COUNT_CHUNK));
        },
        [&] {
            // The handler only sets a number; this callback, run during the search, turns it into
            // a stop.
            if (stopSignal.load() != 0)
                sum.stop();
            tick(seedsBefore(sum.done(), COUNT_CHUNK));
        });
    {
        const std::lock_guard<std::mutex> lock(terminal);
        progress.clear();
    }
    // Judged by the seeds done, not by the signal: one that comes after the last chunk changes
    // nothing, and the full count is printed.
    if (const std::uint64_t done = seedsBefore(sum.done(), COUNT_CHUNK); done < options.span)
        return stopped(done);
    return printCount(options.format, matches, out);
}

int Search::list() {
    const std::uint64_t chunks = (options.span + LIST_CHUNK - 1) / LIST_CHUNK;
    // WINDOW / LIST_CHUNK is 64 chunks; above 32 threads it grows to two chunks for each, so that
    // threads do not wait for the one in front.
    const std::uint64_t window =
        std::max<std::uint64_t>(WINDOW / LIST_CHUNK, 2 * std::uint64_t{options.jobs});
    OrderedMap<std::vector<Planting>> map(
        chunks, window,
        [this](std::uint64_t chunk) {
            std::vector<Planting> found;
            findIn(chunk * LIST_CHUNK, seedsIn(chunk, LIST_CHUNK), found);
            return found;
        },
        [this](std::uint64_t chunk, std::vector<Planting>& found) {
            return print(found, seedsBefore(chunk + 1, LIST_CHUNK));
        });
    const std::uint64_t done = map.run(options.jobs, [&] {
        if (stopSignal.load() != 0)
            map.stop();
        tick(seedsBefore(map.deliveredSoFar(), LIST_CHUNK));
    });
    {
        const std::lock_guard<std::mutex> lock(terminal);
        progress.clear();
    }
    // Must come before the test for a stop, as a failed write also leaves chunks undone.
    if (writeError != 0)
        return cannotWriteOutput(PROGRAM, writeError);
    // A full limit ends the run early as well, so it is told apart here from a stop by a signal.
    const bool full = options.limit != 0 && matches >= options.limit;
    if (!full && done < chunks)
        return stopped(seedsBefore(done, LIST_CHUNK));
    if (matches > 0)
        return 0;
    // Seeds of a list say nothing about all others, however many it holds, so the stronger message
    // needs a full range.
    return fail(PROGRAM, options.span == ALL_SEEDS && options.seedsPath.empty()
                             ? "no seed makes such a world"
                             : "none of the seeds tried makes such a world");
}

int Search::run() {
    // Starting a std::thread throws system_error when the system has none to give; it becomes a
    // message and a status rather than the end of the program.
    try {
        return options.count ? count() : list();
    } catch (const std::system_error& error) {
        return fail(PROGRAM, std::string("cannot start a thread: ") + error.what());
    }
}

// The search that the command line asks for, once understood.
int find(Options options, Output& out);

// Only reads and checks; the list's file and the CPUs are left to find. Conflicts between options
// are looked for after the loop, as options come in any order.
Work readFind(CommandLine& line) {
    Options options;
    bool from = false;
    std::uint32_t to = 0;
    bool limit = false;
    bool print = false;
    std::string printed;             // the fields of --print
    std::vector<std::string> wheres; // the conditions, read once --flora is known
    for (GivenOption option; line.next(option);) {
        const std::string& value = option.value;
        std::string reason;
        std::uint64_t number = 0;
        switch (option.key) {
        case POND:
            reason = parseRange("--pond", value, options.query.pond);
            break;
        case TREE:
            if (options.query.trees.size() == 3)
                return line.refuse("--tree is given more than three times, and there are three "
                                   "trees");
            options.query.trees.emplace_back();
            reason = parseRange("--tree", value, options.query.trees.back());
            break;
        case WHERE:
            wheres.push_back(value);
            break;
        case FLORA:
            options.flora = true;
            break;
        case FROM:
            reason = parseSeedOption("--from", value, options.from);
            from = true;
            break;
        case TO:
            reason = parseSeedOption("--to", value, to);
            options.to = true;
            break;
        case SEEDS:
            options.seedsPath = value;
            if (value.empty())
                reason = "--seeds needs a file, or - for standard input";
            break;
        case FORMAT:
            options.format.json = value == "json";
            break;
        case PRINT:
            printed = value;
            print = true;
            break;
        case LIMIT:
            if (!parseNumber(value, ALL_SEEDS, number))
                reason = "--limit must be a whole number from 0 to 4294967296, not '" + value + "'";
            options.limit = number;
            limit = true;
            break;
        case COUNT:
            options.count = true;
            break;
        case CLOCK:
            options.clock = true;
            break;
        case JOBS:
            if (!parseNumber(value, MAX_JOBS, number) || number == 0)
                reason = "--jobs must be a whole number from 1 to 4096, not '" + value + "'";
            options.jobs = static_cast<unsigned>(number);
            break;
        }
        if (!reason.empty())
            return line.refuse(reason);
    }
    if (const std::vector<std::string> operands = line.operands(); !operands.empty())
        return line.unexpected(operands[0]);
    for (const std::string& text : wheres) {
        options.where.emplace_back();
        if (const ExprError error = parseExpression(text, options.where.back(), options.flora);
            !error.expected.empty()) {
            const char* const option = "--where: ";
            // The caret's line starts where the usage error's line does, before the program's
            // name.
            const std::size_t lead = std::strlen(PROGRAM) + std::strlen(": ") + std::strlen(option);
            // For the program's name, ": " and "--where: " lead is 9 + 2 + 9 = 20, the columns
            // before the condition's text on the error's first line.
            return line.refuse(option + describeError(text, error, lead));
        }
    }
    // Every field is the default; --print replaces it, and both depend on --flora, which is known
    // only now.
    options.format.fields = allMatchFields(options.flora);
    if (print) {
        if (const std::string reason =
                readMatchFields(printed, options.flora, options.format.fields);
            !reason.empty())
            return line.refuse(reason);
    }
    // limit, like from and print, records that the option was given: the defaults 20 and 0 look
    // the same as given ones.
    if (options.count && limit)
        return line.refuse("--count counts every seed and takes no --limit");
    if (options.clock && from)
        return line.refuse("--clock starts at the current second and takes no --from");
    if (options.clock && options.count)
        return line.refuse("--clock takes no --count");
    if (options.clock && options.to)
        return line.refuse("--clock goes on from the current second and takes no --to");
    if (!options.seedsPath.empty() && (from || options.to || options.clock))
        return line.refuse("--seeds tries the seeds listed and takes no --from, --to or --clock");
    if (print && options.format.json)
        return line.refuse("--format=json writes every field and takes no --print");
    if (print && options.count)
        return line.refuse("--count prints a number and takes no --print");
    // The difference is taken in 32 bits, where it wraps, and widened before 1 is added. From
    // 2147483646 to -2147483647 it is 3, so 4 seeds; equal ends give 1, and a --to just before
    // --from gives 2^32.
    if (options.to)
        options.span = std::uint64_t{to - options.from} + 1;
    if (!options.where.empty()) {
        // Set around the flower condition alone, so that the handler knows which of the two
        // constructors found the condition too large.
        bool flowersTooLarge = false;
        try {
            std::vector<Expression> planting = options.where;
            if (std::any_of(options.where.begin(), options.where.end(), readsFlowers)) {
                FlowerSplit split = splitOnFlowers(options.where);
                flowersTooLarge = true;
                options.flowers = std::make_shared<const FlowerCondition>(std::move(split.flowers));
                flowersTooLarge = false;
                planting = std::move(split.planting);
            }
            if (!planting.empty())
                options.condition = std::make_shared<const SeedCondition>(planting);
        } catch (const std::length_error&) {
            if (flowersTooLarge)
                return line.refuse("--where: the condition is too large once each tree and "
                                   "flower in it is counted for each of the trunks and flowers");
            return line.refuse("--where: the condition is too large once each tree in it is "
                               "counted for each of the three trunks");
        }
    }
    Work work;
    work.run = [options](Loaded&, Output& out) { return find(options, out); };
    return work;
}

// The order matters: the list is read first, so that a bad one is reported even where the query
// can have no match, and the signals are caught last.
int find(Options options, Output& out) {
    // More threads than CPUs would only take turns on them.
    options.jobs = options.jobs == 0 ? usableCpus() : std::min(options.jobs, usableCpus());
    if (!options.seedsPath.empty()) {
        if (const int status = readSeedList(options.seedsPath, options.listed); status != 0)
            return status;
        // The list's length takes the place of the range, so every loop over the span serves both;
        // an empty list gives 0.
        options.span = options.listed.size();
    }

    if (!cLibraryRandAgrees())
        return fail(PROGRAM, "find cannot search here: this C library's rand draws otherwise "
                             "than the one whose worlds it computes");
    // The answers known without a search: every seed makes some world, and none makes one
    // whose trunks cannot stand where asked.
    constexpr std::uint64_t EVERY_POND = (std::uint64_t{1} << 50) - 1;
    // Holds when nothing restricts the seeds: EVERY_POND has bits 0 to 49 set, one for each pond
    // column, and the condition must be certain for all of them. The pond range counts as no
    // restriction only when it is the whole 0 to 49.
    const bool every = options.query.pond.low == 0 && options.query.pond.high == 49 &&
                       options.query.trees.empty() &&
                       (!options.condition || options.condition->certainPonds() == EVERY_POND) &&
                       (!options.flowers || options.flowers->certain());
    const SeedSearch search(options.query, options.condition);
    // Every planting the rules allow is tried where the condition is short enough that even
    // trying them all takes a fraction of a second.
    const bool tryPlantings =
        !options.condition || options.condition->steps().size() <= MOST_STEPS_TRIED;
    // The two possible() tests come first; somePlantingMatches, which tries the plantings, runs
    // only if they settle nothing.
    const bool none = !search.possible() || (options.flowers && !options.flowers->possible()) ||
                      (tryPlantings && !somePlantingMatches(search));
    // A listing still has to produce its seeds when every one matches, so every shortens a count
    // alone; the count is then the span.
    if (options.count && (every || none)) {
        return printCount(options.format, every ? options.span : 0, out);
    }
    if (none)
        return fail(PROGRAM, "no seed makes such a world");

    std::time_t now = 0;
    // The time is read here and not in readFind, so that it is that of the search's start; as a
    // seed it keeps the low 32 bits.
    if (options.clock) {
        now = std::time(nullptr);
        options.from = static_cast<std::uint32_t>(now);
    }
    // Caught only from here, so a signal during the reading of the list still has its usual
    // effect; the object must live until run returns.
    const StopSignals signals;
    return Search(options, now, out).run();
}

// readFind tests for "json" alone, which is enough as OPTIONS lets no other value than these
// through.
constexpr std::string_view OUTPUT_FORMATS[] = {"plain", "json"};
constexpr CommandOption OPTIONS[] = {{"pond", POND, true},
                                     {"tree", TREE, true},
                                     {"where", WHERE, true},
                                     {"flora", FLORA},
                                     {"from", FROM, true},
                                     {"to", TO, true},
                                     {"seeds", SEEDS, true},
                                     {"limit", LIMIT, true},
                                     {"count", COUNT},
                                     {"clock", CLOCK},
                                     {"format", FORMAT, true, OUTPUT_FORMATS, true},
                                     {"print", PRINT, true},
                                     {"jobs", JOBS, true}};

} // namespace

const Command FIND_COMMAND = {
    "find",
    "find [--pond=A[-B]] [--tree=A[-B]]... [--where=EXPR]... [--flora] [--from=SEED] [--to=SEED] "
    "[--seeds=FILE] "
    "[--limit=N | --count] [--clock] [--format=plain|json] [--print=FIELDS] "
    "[--jobs=N]",
    "list the seeds of a pond and trees where asked",
    HELP,
    OPTIONS,
    Operand::none,
    {},
    // It reads nothing in the directory of -C, but one that cannot be entered is a mistake all
    // the same, and said.
    Needs::nothing,
    readFind};
