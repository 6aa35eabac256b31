#ifndef TESSALOAM_SERVE_KEEPER_H
#define TESSALOAM_SERVE_KEEPER_H

// The world as the server shows it, kept by one thread, the one that loads the mods: the
// registry is a global of the programs, so every load and every stroke's save happens there,
// one after the other. Other threads take the page it last made, and hand it strokes.

#include "api.h"
#include "checkrun.h"
#include "events.h"
#include "seedworlds.h"
#include "snapshot.h"
#include "stamps.h"
#include "stroke.h"

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

class Keeper {
  public:
    // program is the name that the keeper's messages on standard error begin with.
    Keeper(EventHub& events, const char* program);
    ~Keeper();
    Keeper(const Keeper&) = delete;
    Keeper& operator=(const Keeper&) = delete;

    // Loads the mods and the world again and, when the page would show anything else, makes
    // the new page and tells the open pages what changed: changes names the files that did.
    // News of the keeper's own commit alone, of files as it left them, is shown already.
    void load(const std::set<std::string>& changes);
    // The mod files the last load read, for the watch to follow.
    const std::set<std::string>& modFiles() const { return mods; }

    // From any thread: the page as last made.
    std::shared_ptr<const std::string> page();
    // From a server's thread: the stroke saved by the keeper's thread, and what became of it,
    // told once it is on disk; refused once the server stops. Strokes handed in while another
    // commit is written are committed together, in the order they came.
    Outcome stroke(const Stroke& stroke);
    // The same of an undo (redo false) or a redo of a page's change.
    Outcome undo(const HistoryRequest& request, bool redo);
    // From a server's thread: the world of the seed made the world on disk, as generate --seed
    // makes it, by the keeper's thread.
    Outcome generate(const SeedChoice& choice);
    // The same of the world after an entry of the history, as generate --at makes it.
    Outcome at(const EntryChoice& choice);
    // From a server's thread: the world after an entry of the history drawn by the keeper's
    // thread (worldpicture.h), "" when there is none.
    std::string preview(long n);
    // From a server's thread: the pictures of the seeds' worlds (worldpicture.h), drawn by the
    // keeper's thread under the mods it loaded; empty once the server stops.
    std::vector<std::string> pictures(const std::vector<std::int32_t>& seeds);
    // From any thread: the seed of the world as last loaded, if it has one.
    std::optional<std::int32_t> seed();

    // For the keeper's poll: readable when strokes wait, then runs them.
    int jobsDescriptor() const { return jobsFd; }
    void runJobs();
    // Runs the strokes already handed in; later ones are refused.
    void finishJobs();

    // check's findings on the files as they are, told to the pages; readable on
    // checkDescriptor() while it runs (-1 when none does).
    int checkDescriptor() const { return check.descriptor(); }
    void readCheck();
    // A change's check waits until the changes pause: for the poll, the milliseconds until it is
    // due (-1 when none waits); then startCheckWhenDue starts it.
    int checkWait() const;
    void startCheckWhenDue();

  private:
    // Work that needs the registry, run by the keeper's thread; a job that changed the world on
    // disk has the world shown before its outcome is told.
    struct Job {
        const Stroke* stroke;                      // a stroke, committed with those beside it
        std::function<Outcome(SaveContext&)> work; // else the work
        std::set<std::string> changes;             // the files it changes, for the pages
        std::promise<Outcome> outcome;
    };
    Outcome runJob(Job& job);
    // Runs the strokes of jobs in one commit, or the one job that is not a stroke: whether the
    // world was changed.
    bool runStrokes(const std::vector<Job*>& strokes);
    bool runWork(Job& job);
    // The world a commit wrote shown to the pages: made of what it wrote when the page showed
    // the world it found, else loaded again.
    void showCommitted(const std::optional<Committed>& committed,
                       const std::set<std::string>& changes);
    void reload(const std::set<std::string>& changes);
    void show(WorldSnapshot loaded, const std::set<std::string>& changes);

    EventHub& events;
    const char* program;
    std::mutex lock;
    std::shared_ptr<const std::string> current;
    std::optional<std::int32_t> currentSeed;
    std::deque<Job*> jobs;
    bool refusing = false;
    int jobsFd;

    // The world that the page last made shows, to tell what changed.
    std::optional<WorldSnapshot> shownWorld;
    std::set<std::string> mods;
    long serial = 0;
    long registryLoads = 0;
    SeedWorlds seedWorlds;
    // world/seed, world/map and world/edits as the keeper's last commit left them.
    std::optional<WorldStamps> committedStamps;

    CheckRun check;
    std::optional<std::chrono::steady_clock::time_point> checkDue;
};

#endif
