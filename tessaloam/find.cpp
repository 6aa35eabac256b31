#include "commands.h"

#include "messages.h"
#include "seed.h"
#include "seedsearch.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <mutex>
#include <sched.h>
#include <string>
#include <system_error>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

const char* const HELP =
    "Lists the seeds whose world has its pond and trees where asked, one a line: the seed as\n"
    "generate --seed takes it, the pond's centre column, and the three trunk columns in the\n"
    "order the trees were planted, separated by tabs. Seeds go up from --from, wrapping from\n"
    "2147483647 to -2147483648, until each of the 2^32 seeds was tried once. Columns count\n"
    "from 0 at the left to 49. The worlds are those of mods that define every name worldgen\n"
    "needs, as the shipped base mod does: find reads no mods and needs no working directory.\n"
    "\n"
    "      --pond=A[-B]   the pond's centre column is from A to B (A alone: A)\n"
    "      --tree=A[-B]   a tree's trunk stands in a column from A to B; up to three times,\n"
    "                     each for a different one of the three trees\n"
    "      --from=SEED    the first seed tried, from -2147483648 to 2147483647 (default 0)\n"
    "      --limit=N      stop after N matches (default 20; 0: all of them)\n"
    "      --count        print only the number of matching seeds among all 2^32\n"
    "      --clock        try the seeds that worldgen takes from the clock, second by second\n"
    "                     from now, each line starting with the time worldgen makes it\n"
    "      --jobs=N       search with N threads (default: one for each CPU it may run on)\n"
    "\n"
    "On a terminal, a long search shows its progress on standard error. Interrupted, it says\n"
    "the seed it reached and the --from that goes on from there; the matches before that seed\n"
    "have all been printed.\n"
    "\n"
    "Exit status: 0 a match was found, 1 none was, 2 a wrong command line, 130 interrupted.\n";

enum { POND = 256, TREE, FROM, LIMIT, COUNT, CLOCK, JOBS };

constexpr std::uint64_t ALL_SEEDS = std::uint64_t{1} << 32;
// Seeds a worker takes at a time: small enough that an interruption is answered at once and the
// matches of the chunks waiting to be printed stay small, large enough to walk in lanes.
constexpr std::uint64_t CHUNK = 1 << 14;
constexpr std::uint64_t CHUNKS = ALL_SEEDS / CHUNK;
constexpr int MAX_JOBS = 4096;

std::atomic<bool> interrupted(false);
static_assert(std::atomic<bool>::is_always_lock_free, "the signal handler sets it");

extern "C" void noteInterrupt(int) {
    interrupted.store(true);
}

// Decimal digits alone, leading zeros allowed, at most max.
bool parseNumber(const std::string& text, std::uint64_t max, std::uint64_t& value) {
    if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos)
        return false;
    value = 0;
    for (const char digit : text) {
        value = value * 10 + static_cast<std::uint64_t>(digit - '0');
        if (value > max)
            return false;
    }
    return true;
}

// "A" or "A-B", columns from 0 to 49; an empty reason when it is one.
std::string parseRange(const char* option, const std::string& text, ColumnRange& range) {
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
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) != 0)
        return 1;
    const int count = CPU_COUNT(&set);
    return count > 0 ? static_cast<unsigned>(count) : 1u;
}

struct Options {
    SeedQuery query;
    std::uint32_t from = 0;
    std::uint64_t limit = 20;
    bool count = false;
    bool clock = false;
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
    iso.insert(iso.size() - 2, ":");
    return iso;
}

double secondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// What a worker found in one chunk.
struct Chunk {
    bool done = false;
    std::vector<Planting> found;
    std::uint64_t matches = 0;
};

// The progress line on a terminal, redrawn at most ten times a second and cleared before
// anything else is written there.
class Progress {
  public:
    explicit Progress(bool shown) : shown(shown), start(std::chrono::steady_clock::now()) {}

    void update(std::uint64_t done) {
        const double elapsed = secondsSince(start);
        if (!shown || elapsed < 0.1 || elapsed - drawnAt < 0.1 || done == 0)
            return;
        drawnAt = elapsed;
        const double rate = static_cast<double>(done) / elapsed;
        const double left = static_cast<double>(ALL_SEEDS - done) / rate;
        char line[128];
        const int length = std::snprintf(
            line, sizeof line, "\rfind: %llu of 4294967296 seeds (%.1f%%), %.0f M/s, %.0f s left",
            static_cast<unsigned long long>(done), 100.0 * static_cast<double>(done) / 4294967296.0,
            rate / 1e6, left);
        if (length <= 0)
            return;
        (void)std::fputs(line, stderr);
        const int visible = length - 1;
        for (int i = visible; i < width; i++)
            (void)std::fputc(' ', stderr);
        width = visible;
    }
    void clear() {
        if (width == 0)
            return;
        (void)std::fprintf(stderr, "\r%*s\r", width, "");
        width = 0;
    }

  private:
    bool shown;
    std::chrono::steady_clock::time_point start;
    double drawnAt = 0;
    int width = 0;
};

class Search {
  public:
    Search(const Options& options, std::time_t now)
        : options(options), seeds(options.query), now(now),
          window(4 * static_cast<std::size_t>(options.jobs)), chunks(window) {}

    int run();

  private:
    const Options& options;
    SeedSearch seeds;
    std::time_t now;
    std::size_t window;

    std::mutex mutex;
    std::condition_variable ready; // a chunk is done
    std::condition_variable space; // a chunk was printed, so another may be taken
    std::vector<Chunk> chunks;     // chunk i in chunks[i % window]
    std::uint64_t taken = 0;
    std::uint64_t printed = 0;
    bool stopped = false;

    void work();
    std::uint32_t firstSeed(std::uint64_t chunk) const {
        return options.from + static_cast<std::uint32_t>(chunk * CHUNK);
    }
    void print(const Planting& planting, std::string& out) const;
};

void Search::work() {
    std::unique_lock<std::mutex> lock(mutex);
    for (;;) {
        space.wait(lock, [&] { return stopped || taken >= CHUNKS || taken < printed + window; });
        if (stopped || taken >= CHUNKS || interrupted.load())
            return;
        const std::uint64_t chunk = taken++;
        lock.unlock();
        Chunk result;
        if (options.count)
            result.matches = seeds.countMatches(firstSeed(chunk), CHUNK);
        else
            seeds.find(firstSeed(chunk), CHUNK, result.found);
        result.done = true;
        lock.lock();
        chunks[chunk % window] = std::move(result);
        // The printer waits for the next chunk in order only; later ones it takes along.
        if (chunk == printed)
            ready.notify_one();
    }
}

void Search::print(const Planting& planting, std::string& out) const {
    if (options.clock) {
        const std::uint32_t offset = static_cast<std::uint32_t>(planting.seed) - options.from;
        out += isoTime(now + static_cast<std::time_t>(offset));
        out += '\t';
    }
    char line[64];
    (void)std::snprintf(line, sizeof line, "%d\t%d\t%d\t%d\t%d\n", planting.seed, planting.pond,
                        planting.trunks[0], planting.trunks[1], planting.trunks[2]);
    out += line;
}

int Search::run() {
    std::vector<std::thread> workers;
    for (unsigned i = 0; i < options.jobs; i++) {
        try {
            workers.emplace_back([this] { work(); });
        } catch (const std::system_error& error) {
            if (workers.empty()) {
                return fail(PROGRAM, std::string("cannot start a thread: ") + error.what());
            }
            break;
        }
    }

    Progress progress(isatty(STDERR_FILENO) == 1);
    std::uint64_t matches = 0;
    bool full = false;
    bool failed = false;
    std::unique_lock<std::mutex> lock(mutex);
    while (printed < CHUNKS && !full && !failed) {
        ready.wait_for(lock, std::chrono::milliseconds(100),
                       [&] { return chunks[printed % window].done || interrupted.load(); });
        std::vector<Chunk> next;
        while (printed < CHUNKS && chunks[printed % window].done) {
            next.push_back(std::move(chunks[printed % window]));
            chunks[printed % window] = Chunk();
            printed++;
        }
        space.notify_all();
        lock.unlock();
        std::string out;
        for (const Chunk& chunk : next) {
            matches += chunk.matches;
            for (const Planting& planting : chunk.found) {
                print(planting, out);
                matches++;
                if (matches == options.limit)
                    break;
            }
            if (options.limit != 0 && matches >= options.limit && !options.count) {
                full = true;
                break;
            }
        }
        if (!out.empty()) {
            progress.clear();
            failed = std::fwrite(out.data(), 1, out.size(), stdout) != out.size() ||
                     std::fflush(stdout) != 0;
        }
        progress.update(printed * CHUNK);
        lock.lock();
        if (interrupted.load() && printed < CHUNKS && !chunks[printed % window].done)
            break;
    }
    stopped = true;
    space.notify_all();
    lock.unlock();
    for (std::thread& worker : workers)
        worker.join();
    progress.clear();

    if (failed)
        return cannotWriteOutput(PROGRAM, errno != 0 ? errno : EIO);
    if (!full && printed < CHUNKS) {
        const auto reached = static_cast<std::int32_t>(firstSeed(printed));
        if (options.clock)
            (void)std::fprintf(
                stderr, "tessaloam: find stopped at seed %d, which worldgen takes at %s\n", reached,
                isoTime(now + static_cast<std::time_t>(printed * CHUNK)).c_str());
        else if (options.count)
            (void)std::fprintf(stderr,
                               "tessaloam: find stopped at seed %d, after %llu matching seeds "
                               "from --from=%d\n",
                               reached, static_cast<unsigned long long>(matches),
                               static_cast<std::int32_t>(options.from));
        else
            (void)std::fprintf(stderr, "tessaloam: find stopped at seed %d; go on with --from=%d\n",
                               reached, reached);
        return 130;
    }
    if (options.count) {
        if (std::printf("%llu\n", static_cast<unsigned long long>(matches)) < 0 ||
            std::fflush(stdout) != 0)
            return cannotWriteOutput(PROGRAM, errno);
        return matches > 0 ? 0 : 1;
    }
    return matches == 0 ? fail(PROGRAM, "no seed makes such a world") : 0;
}

// The search that the command line asks for, once understood.
int find(Options options);

Work readFind(CommandLine& line) {
    Options options;
    bool from = false;
    bool limit = false;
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
        case FROM: {
            std::int32_t seed = 0;
            if (!parseSeed(value, seed) || value.back() == '\n')
                reason = "--from must be a decimal number from -2147483648 to 2147483647, not '" +
                         value + "'";
            options.from = static_cast<std::uint32_t>(seed);
            from = true;
            break;
        }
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
    if (options.count && limit)
        return line.refuse("--count counts every seed and takes no --limit");
    if (options.clock && from)
        return line.refuse("--clock starts at the current second and takes no --from");
    if (options.clock && options.count)
        return line.refuse("--clock takes no --count");
    Work work;
    work.run = [options](Loaded&, Output&) { return find(options); };
    return work;
}

int find(Options options) {
    if (options.jobs == 0)
        options.jobs = usableCpus();

    if (!cLibraryRandAgrees())
        return fail(PROGRAM, "find cannot search here: this C library's rand draws otherwise "
                             "than the one whose worlds it computes");
    if (options.count && options.query.pond.low == 0 && options.query.pond.high == 49 &&
        options.query.trees.empty()) {
        // Every seed makes some world.
        return std::printf("%llu\n", static_cast<unsigned long long>(ALL_SEEDS)) < 0 ? 1 : 0;
    }

    std::time_t now = 0;
    if (options.clock) {
        now = std::time(nullptr);
        options.from = static_cast<std::uint32_t>(now);
    }
    struct sigaction action = {};
    struct sigaction previous = {};
    action.sa_handler = noteInterrupt;
    sigemptyset(&action.sa_mask);
    interrupted.store(false);
    (void)sigaction(SIGINT, &action, &previous);
    const int status = Search(options, now).run();
    (void)sigaction(SIGINT, &previous, nullptr);
    return status;
}

} // namespace

const Command FIND_COMMAND = {
    "find",
    "find [--pond=A[-B]] [--tree=A[-B]]... [--from=SEED] [--limit=N | --count] [--clock] "
    "[--jobs=N]",
    "list the seeds of a pond and trees where asked",
    HELP,
    {{"pond", POND, true},
     {"tree", TREE, true},
     {"from", FROM, true},
     {"limit", LIMIT, true},
     {"count", COUNT},
     {"clock", CLOCK},
     {"jobs", JOBS, true}},
    Operand::none,
    {},
    // It reads nothing in the directory of -C, but one that cannot be entered is a mistake all
    // the same, and said.
    Needs::nothing,
    readFind};
