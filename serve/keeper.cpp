#include "keeper.h"

#include "change.h"
#include "livepage.h"
#include "regenerate.h"
#include "stroke.h"
#include "worldpicture.h"

#include <cstdio>
#include <sys/eventfd.h>
#include <unistd.h>

Keeper::Keeper(EventHub& events, const char* program)
    : events(events), program(program), current(std::make_shared<const std::string>()),
      jobsFd(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)), check(program) {}

Keeper::~Keeper() {
    if (jobsFd >= 0)
        (void)close(jobsFd);
}

std::shared_ptr<const std::string> Keeper::page() {
    const std::lock_guard<std::mutex> held(lock);
    return current;
}

void Keeper::load(const std::set<std::string>& changes) {
    WorldSnapshot loaded = loadSnapshot(program);
    mods.clear();
    for (const std::string& mod : loaded.world.mods)
        mods.insert("mods/" + mod);
    // What check says may change though the page does not: a line that registers nothing.
    if (shownWorld && loaded.fingerprint == shownWorld->fingerprint) {
        check.start();
        return;
    }
    const std::string what = describeChange(shownWorld ? &*shownWorld : nullptr, loaded, changes);
    std::string reason;
    // The serial stays that of the page served when no new one is made, as a stroke's answer
    // names it.
    std::shared_ptr<const std::string> made = livePage(loaded, serial + 1, reason);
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
    events.publish("world", jsonText({{"serial", serial}, {"what", what}}));
    check.start();
}

std::optional<std::int32_t> Keeper::seed() {
    const std::lock_guard<std::mutex> held(lock);
    return currentSeed;
}

Outcome Keeper::stroke(const Stroke& stroke) {
    return runJob([&stroke] { return saveStroke(stroke); }, {"world/map"});
}

Outcome Keeper::undo(const HistoryRequest& request, bool redo) {
    // A page's undo may be of a seed's world it made: world/seed changes too.
    return runJob([this, &request, redo] { return saveUndo(program, request, redo); },
                  {"world/seed", "world/map"});
}

Outcome Keeper::generate(const SeedChoice& choice) {
    return runJob([this, &choice] { return generateSeedWorld(program, choice.seed, choice.page); },
                  {"world/seed", "world/map"});
}

Outcome Keeper::at(const EntryChoice& choice) {
    return runJob([this, &choice] { return generateAtEntry(program, choice.at, choice.page); },
                  {"world/seed", "world/map"});
}

std::string Keeper::preview(long n) {
    std::string drawn;
    (void)runJob(
        [&] {
            drawn = historyPicture(n);
            return Outcome();
        },
        {});
    return drawn;
}

std::vector<std::string> Keeper::pictures(const std::vector<std::int32_t>& seeds) {
    std::vector<std::string> drawn;
    (void)runJob(
        [&] {
            for (const std::int32_t seed : seeds)
                drawn.push_back(seedPicture(seed));
            return Outcome();
        },
        {}); // nothing changed: the world is not loaded again
    return drawn;
}

Outcome Keeper::runJob(std::function<Outcome()> work, std::set<std::string> changes) {
    Job job{std::move(work), std::move(changes), {}};
    std::future<Outcome> outcome = job.outcome.get_future();
    {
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
    std::uint64_t count;
    (void)!read(jobsFd, &count, sizeof count);
    for (;;) {
        Job* job;
        {
            const std::lock_guard<std::mutex> held(lock);
            if (jobs.empty())
                return;
            job = jobs.front();
            jobs.pop_front();
        }
        Outcome outcome = job->work();
        // The other pages are told before this one hears that its change is saved.
        if (outcome.kind == Outcome::Kind::saved && !job->changes.empty()) {
            load(job->changes);
            outcome.shownIn = serial;
        }
        job->outcome.set_value(std::move(outcome));
    }
}

void Keeper::finishJobs() {
    {
        const std::lock_guard<std::mutex> held(lock);
        refusing = true;
    }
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
