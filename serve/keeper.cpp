/*
 * Runs the loads and changes of the world on one thread and publishes the page that results. Other
 * threads queue a job, wake the keeper through an eventfd and block on the job's future. The
 * keeper drains the queue, commits neighbouring strokes together, shows the new world and only
 * then fulfils the promises. The mutex covers the queue, the refusing flag, the current page and
 * its seed; the shown world, the serial and the stamps are used by the keeper's thread without it.
 */
#include "keeper.h"

#include "change.h"
#include "editrecord.h"
#include "history.h"
#include "livepage.h"
#include "regenerate.h"
#include "stroke.h"
#include "worldpicture.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <sys/eventfd.h>
#include <unistd.h>

namespace {

// A burst of strokes is checked once, when it has paused for this long.
constexpr std::chrono::milliseconds CHECK_SETTLE{50};

} // namespace

// The current page starts as an empty string, so page() gives a pointer that is not null even
// before the first load.
Keeper::Keeper(EventHub& events, const char* program)
    : events(events), program(program), current(std::make_shared<const std::string>()),
      jobsFd(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)), check(program) {}

Keeper::~Keeper() {
    if (jobsFd >= 0)
        (void)close(jobsFd);
}

// The caller shares ownership, so its page stays whole while show() puts a newer one in place.
std::shared_ptr<const std::string> Keeper::page() {
    const std::lock_guard<std::mutex> held(lock);
    return current;
}

void Keeper::load(const std::set<std::string>& changes) {
    const bool ownOnly = std::all_of(changes.begin(), changes.end(), [](const std::string& file) {
        return file == "world/map" || file == EDIT_RECORD;
    });
    // The stamps tell the keeper's own commit from a later write by another program, which must be
    // loaded. An empty set has to be ruled out by itself, since all_of is true of it; it asks for
    // a full load.
    if (!changes.empty() && ownOnly && committedStamps && stampWorld() == *committedStamps)
        return;
    reload(changes);
    check.start();
}

void Keeper::reload(const std::set<std::string>& changes) {
    WorldSnapshot loaded = loadSnapshot(program);
    registryLoads++;
    // What is loaded now need not be what the last commit wrote, so its stamps may no longer
    // excuse a load.
    committedStamps.reset();
    mods.clear();
    for (const std::string& mod : loaded.world.mods)
        mods.insert("mods/" + mod);
    show(std::move(loaded), changes);
}

void Keeper::show(WorldSnapshot loaded, const std::set<std::string>& changes) {
    // What check says may change though the page does not: a line that registers nothing.
    if (shownWorld && loaded.fingerprint == shownWorld->fingerprint)
        return;
    // Asked before shownWorld is replaced below, as it compares the old world with the new.
    const std::string what = describeChange(shownWorld ? &*shownWorld : nullptr, loaded, changes);
    std::string reason;
    // The serial stays that of the page served when no new one is made, as a stroke's answer
    // names it.
    std::shared_ptr<const std::string> made = livePage(loaded, serial + 1, reason);
    // The old page, its serial and shownWorld all stay as they were, so a later show of this world
    // still finds a difference.
    if (made == nullptr) {
        (void)std::fprintf(stderr, "%s: cannot make the page: %s\n", program, reason.c_str());
        return;
    }
    serial++;
    {
        const std::lock_guard<std::mutex> held(lock);
        current = std::move(made);
        currentSeed = loaded.world.seed;
    }
    shownWorld = std::move(loaded);
    // Sent once the new page is in place, so a page that fetches on this news does not get the old
    // one.
    events.publish("world", jsonText({{"serial", serial}, {"what", what}}));
}

void Keeper::showCommitted(const std::optional<Committed>& committed,
                           const std::set<std::string>& changes) {
    // The commit's result can be laid over the shown world only if that is the very world the
    // commit started from: the same seed and the same fingerprint of ids. Otherwise another
    // program's change would be missed, and everything is loaded again.
    if (committed && shownWorld && shownWorld->opened && shownWorld->world.seed &&
        *shownWorld->world.seed == committed->seed &&
        fingerprint(shownWorld->world.ids) == committed->found) {
        show(committedSnapshot(*shownWorld, committed->ids,
                               seedWorlds.of(committed->seed, committed->flora, registryLoads)),
             changes);
        // Lets load() pass over the news of this commit when the files are still as it left them.
        committedStamps = committed->stamps;
        return;
    }
    reload(changes);
}

std::optional<std::int32_t> Keeper::seed() {
    const std::lock_guard<std::mutex> held(lock);
    return currentSeed;
}

Outcome Keeper::stroke(const Stroke& stroke) {
    Job job{&stroke, nullptr, {"world/map"}, {}};
    return runJob(job);
}

Outcome Keeper::undo(const HistoryRequest& request, bool redo) {
    // A page's undo may be of a seed's world it made: world/seed changes too.
    Job job{nullptr,
            [this, &request, redo](SaveContext& context) {
                return saveUndo(program, request, redo, context);
            },
            {"world/seed", "world/map"},
            {}};
    return runJob(job);
}

Outcome Keeper::generate(const SeedChoice& choice) {
    // The work leaves its context untouched, so there is no commit to build on and showCommitted
    // loads the world in full.
    Job job{nullptr,
            [this, &choice](SaveContext&) {
                return generateSeedWorld(program, choice.seed, choice.page);
            },
            {"world/seed", "world/map"},
            {}};
    return runJob(job);
}

Outcome Keeper::at(const EntryChoice& choice) {
    Job job{
        nullptr,
        [this, &choice](SaveContext&) { return generateAtEntry(program, choice.at, choice.page); },
        {"world/seed", "world/map"},
        {}};
    return runJob(job);
}

// The picture comes back through the captured string, which the keeper's thread fills before the
// outcome is set. A refused job leaves it empty.
std::string Keeper::preview(long n) {
    std::string drawn;
    Job job{nullptr,
            [&](SaveContext&) {
                drawn = historyPicture(n);
                return Outcome();
            },
            {}, // nothing changed: the world is not loaded again
            {}};
    (void)runJob(job);
    return drawn;
}

std::vector<std::string> Keeper::pictures(const std::vector<std::int32_t>& seeds) {
    std::vector<std::string> drawn;
    Job job{nullptr,
            [&](SaveContext&) {
                for (const std::int32_t seed : seeds)
                    drawn.push_back(seedPicture(seed));
                return Outcome();
            },
            {}, // nothing changed: the world is not loaded again
            {}};
    (void)runJob(job);
    return drawn;
}

// Must not be called on the keeper's own thread, which would then wait for itself.
Outcome Keeper::runJob(Job& job) {
    std::future<Outcome> outcome = job.outcome.get_future();
    {
        // Refusing and queueing share one lock, so a job is either refused or in the queue before
        // finishJobs makes its last run; none is left waiting for an answer.
        const std::lock_guard<std::mutex> held(lock);
        if (refusing)
            return {Outcome::Kind::stopping, "the server is stopping"};
        jobs.push_back(&job);
    }
    const std::uint64_t one = 1;
    (void)!write(jobsFd, &one, sizeof one);
    return outcome.get();
}

void Keeper::runJobs() {
    // Reading sets the eventfd back to zero. It comes before the queue is drained, so a job queued
    // later makes the descriptor readable again; at worst the keeper wakes once to an empty queue.
    // The descriptor does not block, so finishJobs may come here with nothing written.
    std::uint64_t count;
    (void)!read(jobsFd, &count, sizeof count);
    bool changed = false;
    for (;;) {
        // The strokes at the head of the queue, all of them, or the one job before them: what
        // came while the last commit was written goes into the next.
        std::vector<Job*> taken;
        {
            const std::lock_guard<std::mutex> held(lock);
            // A queue of stroke, stroke, undo, stroke is taken in three turns: the two strokes,
            // the undo, the last stroke. The order of arrival is kept.
            while (!jobs.empty() && (taken.empty() || (taken[0]->stroke != nullptr &&
                                                       jobs.front()->stroke != nullptr))) {
                taken.push_back(jobs.front());
                jobs.pop_front();
            }
        }
        if (taken.empty())
            break;
        const bool saved = taken[0]->stroke != nullptr ? runStrokes(taken) : runWork(*taken[0]);
        changed = changed || (saved && !taken[0]->changes.empty());
    }
    // After the answers, and once the strokes pause: a check holds the world's lock while it
    // reads, which the next stroke of a burst would wait for.
    if (changed)
        checkDue = std::chrono::steady_clock::now() + CHECK_SETTLE;
}

int Keeper::checkWait() const {
    if (!checkDue)
        return -1;
    // Rounded up, so that 0.4 ms left gives a wait of 1 and not 0, which would have the poll spin
    // until the time came. A time already past gives 0.
    const auto left =
        std::chrono::ceil<std::chrono::milliseconds>(*checkDue - std::chrono::steady_clock::now());
    return static_cast<int>(std::max<std::chrono::milliseconds::rep>(0, left.count()));
}

void Keeper::startCheckWhenDue() {
    if (checkDue && std::chrono::steady_clock::now() >= *checkDue) {
        // Cleared first, so checkWait() goes back to -1 and one due time starts one check.
        checkDue.reset();
        check.start();
    }
}

bool Keeper::runStrokes(const std::vector<Job*>& strokes) {
    std::vector<const Stroke*> asked;
    asked.reserve(strokes.size());
    for (const Job* job : strokes)
        asked.push_back(job->stroke);
    SaveContext context{seedWorlds, registryLoads, std::nullopt};
    std::vector<Outcome> outcomes = saveStrokes(asked, context);
    // The other pages are told before these hear that their strokes are saved.
    if (context.committed)
        showCommitted(context.committed, strokes[0]->changes);
    // Outcomes are matched to strokes by position. The serial is read after the world was shown,
    // so it names the page that holds the strokes.
    for (std::size_t i = 0; i < strokes.size(); i++) {
        if (outcomes[i].kind == Outcome::Kind::saved)
            outcomes[i].shownIn = serial;
        strokes[i]->outcome.set_value(std::move(outcomes[i]));
    }
    return context.committed.has_value();
}

bool Keeper::runWork(Job& job) {
    SaveContext context{seedWorlds, registryLoads, std::nullopt};
    Outcome outcome = job.work(context);
    if (outcome.kind == Outcome::Kind::saved && !job.changes.empty()) {
        showCommitted(context.committed, job.changes);
        outcome.shownIn = serial;
    }
    // Noted before the outcome is moved into the promise.
    const bool saved = outcome.kind == Outcome::Kind::saved;
    job.outcome.set_value(std::move(outcome));
    return saved;
}

void Keeper::finishJobs() {
    {
        const std::lock_guard<std::mutex> held(lock);
        refusing = true;
    }
    // From here the queue can only shrink, so this run empties it for good.
    runJobs();
}

void Keeper::readCheck() {
    const std::optional<CheckFindings> findings = check.read();
    if (!findings)
        return;
    events.publish(
        "check", jsonText({{"status", findings->status},
                           {"text", findings->text.empty() ? "tessaloam check finds nothing wrong."
                                                           : findings->text}}));
    if (check.askedAgain())
        check.start();
}
