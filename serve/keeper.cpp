#include "keeper.h"

#include "colour.h"
#include "game.h"
#include "load.h"
#include "map.h"
#include "names.h"
#include "node.h"
#include "page.h"
#include "pixels.h"
#include "seed.h"
#include "stroke.h"
#include "world.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <nlohmann/json.hpp>
#include <spawn.h>
#include <sys/eventfd.h>
#include <sys/wait.h>
#include <unistd.h>

extern const char* const LIVE_SCRIPT; // serve/live.js, embedded at build time

namespace {

// The mods are loaded anew each time: the registry is emptied first.
void forgetMods() {
    for (int id = 0; id < nextid; id++) {
        delete nodelist[id];
        nodelist[id] = nullptr;
    }
    nextid = 0;
}

std::string plural(long n, const char* one, const char* many) {
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

std::string text(const nlohmann::json& value) {
    // Names are bytes of any kind; what is not UTF-8 is shown as the replacement character.
    return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

// What the page tells beyond the picture, read as the viewer reads the mods and the world: the
// mods the list names, what each cell's entry holds, the registry and the seed.
bool openPageWorld(const char* program, Map* map, PageWorld* world) {
    ModObserver mods;
    mods.context = world;
    mods.listLine = [](void* context, const ModListLine& line) {
        if (line.ended && !line.name.empty() && line.length <= static_cast<long long>(MOD_NAME_MAX))
            static_cast<PageWorld*>(context)->mods.push_back(line.name);
    };
    ModLoading loading;
    loading.observer = &mods;
    if (!openWorld(program, map, loading, &world->ids))
        return false;
    for (int id = 0; id < nextid; id++)
        world->nodes.push_back({id, nodelist[id]->name, drawnColour(nodelist[id])});
    if (const Node* unknown = Node::getNodeByName(UNKNOWN_NAME))
        world->unknown = PageNode{unknown->id, unknown->name, drawnColour(unknown)};
    std::string text;
    std::int32_t seed;
    if (readSeedFile(text) && parseSeed(text, seed))
        world->seed = seed;
    return true;
}

} // namespace

Keeper::Keeper(EventHub& events, const char* program)
    : events(events), program(program), jobsFd(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {
    current = std::make_shared<const std::string>();
}

Keeper::~Keeper() {
    if (checkPid > 0) {
        (void)kill(checkPid, SIGTERM);
        (void)waitpid(checkPid, nullptr, 0);
    }
    if (checkFd >= 0)
        (void)close(checkFd);
    if (jobsFd >= 0)
        (void)close(jobsFd);
}

std::shared_ptr<const std::string> Keeper::page() {
    const std::lock_guard<std::mutex> held(lock);
    return current;
}

void Keeper::load(const std::set<std::string>& changes) {
    forgetMods();
    Map map;
    PageWorld world;
    const bool opened = openPageWorld(program, &map, &world);
    if (!opened) {
        // The page still shows what there is: the mods, if they were read, and no cells.
        world = PageWorld();
        for (int id = 0; id < nextid; id++)
            world.nodes.push_back({id, nodelist[id]->name, drawnColour(nodelist[id])});
        if (const Node* unknown = Node::getNodeByName(UNKNOWN_NAME))
            world.unknown = PageNode{unknown->id, unknown->name, drawnColour(unknown)};
        map = Map();
    }
    mods.clear();
    for (const std::string& mod : world.mods)
        mods.insert("mods/" + mod);

    const Node* unknown = Node::getNodeByName(UNKNOWN_NAME);
    std::uint32_t colours[MAP_SIZE][MAP_SIZE];
    std::vector<std::uint32_t> newLooks;
    std::string fingerprint = (world.seed ? std::to_string(*world.seed) : "-") + "\n";
    for (const std::string& mod : world.mods)
        fingerprint += mod + "\n";
    for (const PageNode& node : world.nodes)
        fingerprint += node.name + "\t" + std::to_string(node.colour) + "\n";
    for (int x = 0; x < MAP_SIZE; x++) {
        for (int y = 0; y < MAP_SIZE; y++) {
            colours[x][y] = opened ? cellColour(map.getNode(x, y), unknown) : 0;
            newLooks.push_back(colours[x][y]);
            const CellId& cell = world.ids.cells[x][y];
            fingerprint += cell.holds == CellId::Holds::id         ? std::to_string(cell.id)
                           : cell.holds == CellId::Holds::overlong ? "long"
                                                                   : "-";
            fingerprint += ' ';
        }
    }
    // What check says may change though the page does not: a line that registers nothing.
    if (fingerprint == shown && serial > 0) {
        startCheck();
        return;
    }

    // What changed, in the words of someone who watches the page.
    std::string what;
    long cells = 0;
    for (std::size_t i = 0; i < newLooks.size() && i < looks.size(); i++)
        cells += newLooks[i] != looks[i];
    if (serial == 0) {
        what = "";
    } else if (!opened) {
        what = "The world cannot be read now: see the server's messages.";
    } else if (world.seed != seed && world.seed) {
        what = "A new world, seed " + std::to_string(*world.seed) + ".";
    } else {
        std::vector<std::string> changedMods;
        for (const std::string& change : changes) {
            if (change == "game/mods" || change.compare(0, 5, "mods/") == 0)
                changedMods.push_back(change);
        }
        if (!changedMods.empty()) {
            std::map<std::string, std::uint32_t> before(nodes.begin(), nodes.end());
            long colourChanges = 0, added = 0;
            for (const PageNode& node : world.nodes) {
                const auto old = before.find(node.name);
                if (old == before.end())
                    added++;
                else if (old->second != node.colour)
                    colourChanges++;
                if (old != before.end())
                    before.erase(old);
            }
            std::string details;
            const auto add = [&](const std::string& part) {
                details += (details.empty() ? ": " : ", ") + part;
            };
            if (colourChanges > 0)
                add(plural(colourChanges, "colour", "colours"));
            if (added > 0)
                add(plural(added, "node more", "nodes more"));
            if (!before.empty())
                add(plural(static_cast<long>(before.size()), "node less", "nodes less"));
            if (cells > 0)
                add(plural(cells, "cell changed", "cells changed"));
            for (std::size_t i = 0; i < changedMods.size(); i++)
                what += (i > 0 ? ", " : "") + changedMods[i];
            what += std::string(changedMods.size() == 1 ? " changed" : " changed") + details + ".";
        } else if (cells > 0) {
            what = plural(cells, "cell", "cells") + " changed.";
        } else {
            what = "The world was written again; it looks the same.";
        }
    }

    std::string reason;
    PageWorld::Live live;
    live.script = LIVE_SCRIPT;
    serial++;
    live.data = text({{"serial", serial},
                      {"seed", world.seed ? nlohmann::json(*world.seed) : nlohmann::json()}});
    world.live = live;
    char* bytes = nullptr;
    std::size_t length = 0;
    std::FILE* memory = open_memstream(&bytes, &length);
    bool written = memory != nullptr && writePage(memory, Pixels(colours, 1), world, reason);
    if (memory != nullptr && std::fclose(memory) != 0)
        written = false;
    auto made = std::make_shared<const std::string>(bytes != nullptr ? bytes : "", length);
    std::free(bytes);
    if (!written) {
        (void)std::fprintf(stderr, "%s: cannot make the page: %s\n", program,
                           reason.empty() ? std::strerror(errno) : reason.c_str());
        return;
    }
    {
        const std::lock_guard<std::mutex> held(lock);
        current = std::move(made);
    }
    shown = fingerprint;
    seed = world.seed;
    looks = newLooks;
    nodes.clear();
    for (const PageNode& node : world.nodes)
        nodes.emplace_back(node.name, node.colour);
    events.publish("world", text({{"serial", serial}, {"what", what}}));
    startCheck();
}

Response Keeper::stroke(const Stroke& stroke) {
    Job job{&stroke, {}};
    std::future<Response> answer = job.answer.get_future();
    {
        const std::lock_guard<std::mutex> held(lock);
        if (refusing)
            return plain(503, "Service Unavailable: the server is stopping");
        jobs.push_back(&job);
    }
    const std::uint64_t one = 1;
    (void)!write(jobsFd, &one, sizeof one);
    return answer.get();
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
        Response answer = saveStroke(*job->stroke);
        // The other pages are told before this one hears that its stroke is saved.
        if (answer.status == 200)
            load({"world/map"});
        job->answer.set_value(std::move(answer));
    }
}

void Keeper::finishJobs() {
    {
        const std::lock_guard<std::mutex> held(lock);
        refusing = true;
    }
    runJobs();
}

void Keeper::startCheck() {
    if (checkPid > 0) {
        checkAgain = true;
        return;
    }
    int pipeFds[2];
    if (pipe2(pipeFds, O_CLOEXEC) != 0)
        return;
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    (void)posix_spawn_file_actions_init(&actions);
    (void)posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
    (void)posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDERR_FILENO);
    (void)posix_spawnattr_init(&attributes);
    // The signals that the server takes through its own descriptor, and the broken pipe it
    // ignores, are the check's as for any program.
    sigset_t none, defaults;
    sigemptyset(&none);
    sigemptyset(&defaults);
    for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGPIPE})
        sigaddset(&defaults, signal);
    (void)posix_spawnattr_setsigmask(&attributes, &none);
    (void)posix_spawnattr_setsigdefault(&attributes, &defaults);
    (void)posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    char command[] = "check";
    char* argv[] = {const_cast<char*>(program), command, nullptr};
    extern char** environ;
    pid_t pid;
    const int spawned = posix_spawn(&pid, "/proc/self/exe", &actions, &attributes, argv, environ);
    (void)posix_spawn_file_actions_destroy(&actions);
    (void)posix_spawnattr_destroy(&attributes);
    (void)close(pipeFds[1]);
    if (spawned != 0) {
        (void)close(pipeFds[0]);
        return;
    }
    checkPid = pid;
    checkFd = pipeFds[0];
    checkOut.clear();
    checkAgain = false;
}

void Keeper::readCheck() {
    char buffer[65536];
    const ssize_t n = read(checkFd, buffer, sizeof buffer);
    if (n > 0) {
        // Enough to show; the rest goes unread to the end.
        if (checkOut.size() < (1u << 20))
            checkOut.append(buffer, static_cast<std::size_t>(n));
        return;
    }
    if (n < 0 && (errno == EINTR || errno == EAGAIN))
        return;
    (void)close(checkFd);
    checkFd = -1;
    int status = 0;
    (void)waitpid(checkPid, &status, 0);
    checkPid = -1;
    const int exit = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    events.publish("check", text({{"status", exit},
                                  {"text", checkOut.empty() ? "tessaloam check finds nothing "
                                                              "wrong."
                                                            : checkOut}}));
    if (checkAgain)
        startCheck();
}
