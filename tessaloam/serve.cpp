#include "commands.h"

#include "finder.h"
#include "historylist.h"
#include "hostnames.h"
#include "httplib.h"
#include "keeper.h"
#include "messages.h"
#include "server.h"
#include "token.h"
#include "watch.h"

#include <arpa/inet.h>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <netinet/in.h>
#include <poll.h>
#include <sys/signalfd.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// Chosen to be free on most machines: nothing well known uses it.
constexpr int DEFAULT_PORT = 7750;
// At most this many pages follow the world at once.
constexpr std::size_t STREAMS_MAX = 512;
// Comments on an idle event stream, so that whatever lies between the page and the server keeps
// the connection; rare enough to cost nothing.
constexpr std::chrono::seconds KEEP_ALIVE{20};
// Files that change together, as worldgen's seed and map, are taken as one change.
constexpr int SETTLE_MS = 15;

// Through sigaction, which the start already binds, rather than signal, a symbol more to bind.
void setDisposition(int signal, void (*handler)(int)) {
    struct sigaction action = {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    (void)sigaction(signal, &action, nullptr);
}

struct Address {
    sockaddr_storage socket = {};
    socklen_t length = 0;
    bool loopback = false;
    bool every = false; // 0.0.0.0 or ::, every address of the machine
    std::string shown;  // as a URL writes it, without the port
};

bool parseAddress(const std::string& text, Address& address) {
    sockaddr_in v4 = {};
    sockaddr_in6 v6 = {};
    std::string bare = text;
    if (bare.size() > 2 && bare.front() == '[' && bare.back() == ']')
        bare = bare.substr(1, bare.size() - 2);
    if (inet_pton(AF_INET, bare.c_str(), &v4.sin_addr) == 1) {
        v4.sin_family = AF_INET;
        std::memcpy(&address.socket, &v4, sizeof v4);
        address.length = sizeof v4;
        address.loopback = (ntohl(v4.sin_addr.s_addr) >> 24) == 127;
        address.every = v4.sin_addr.s_addr == htonl(INADDR_ANY);
        address.shown = bare;
        return true;
    }
    if (inet_pton(AF_INET6, bare.c_str(), &v6.sin6_addr) == 1) {
        v6.sin6_family = AF_INET6;
        std::memcpy(&address.socket, &v6, sizeof v6);
        address.length = sizeof v6;
        address.loopback = IN6_IS_ADDR_LOOPBACK(&v6.sin6_addr);
        address.every = IN6_IS_ADDR_UNSPECIFIED(&v6.sin6_addr);
        address.shown = "[" + bare + "]";
        return true;
    }
    return false;
}

// The family must be set already, as it chooses which structure the port is written into.
void setPort(Address& address, int port) {
    if (address.socket.ss_family == AF_INET)
        reinterpret_cast<sockaddr_in*>(&address.socket)->sin_port =
            htons(static_cast<uint16_t>(port));
    else
        reinterpret_cast<sockaddr_in6*>(&address.socket)->sin6_port =
            htons(static_cast<uint16_t>(port));
}

int portOf(const Address& address) {
    return address.socket.ss_family == AF_INET
               ? ntohs(reinterpret_cast<const sockaddr_in*>(&address.socket)->sin_port)
               : ntohs(reinterpret_cast<const sockaddr_in6*>(&address.socket)->sin6_port);
}

// The listening socket, or -1 after saying why.
int listenOn(Address& address, int port) {
    setPort(address, port);
    const std::string where = address.shown + ":" + std::to_string(port);
    const int fd = socket(address.socket.ss_family, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        (void)cannot(PROGRAM, "listen on", where, std::strerror(errno));
        return -1;
    }
    const int on = 1;
    // A server started again at once may take the port that its last run left in TIME_WAIT;
    // a port that another program listens on stays refused.
    (void)setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    // Keeps an IPv6 socket to IPv6 alone, whatever the system's default, so that "::" does not
    // take IPv4 connections as well.
    if (address.socket.ss_family == AF_INET6)
        (void)setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &on, sizeof on);
    if (bind(fd, reinterpret_cast<const sockaddr*>(&address.socket), address.length) != 0 ||
        listen(fd, 128) != 0) {
        // Saved first, since close may overwrite the errno of the failed bind or listen.
        const int error = errno;
        (void)close(fd);
        if (error == EADDRINUSE)
            (void)fail(PROGRAM, "cannot listen on " + where +
                                    ": the port is in use; choose another with --port=N, or "
                                    "--port=0 for any free one");
        else
            (void)cannot(PROGRAM, "listen on", where, std::strerror(error));
        return -1;
    }
    // Asked for port 0, the kernel picks a free one; this writes the real port into address, where
    // portOf finds it.
    socklen_t length = address.length;
    (void)getsockname(fd, reinterpret_cast<sockaddr*>(&address.socket), &length);
    return fd;
}

// The time a client has for its request line and headers: the tests shorten it, so as not to
// wait the whole of it, with a number of seconds in the environment; it is never made longer.
std::chrono::milliseconds headerTime() {
    const char* given = std::getenv("TESSALOAM_SERVE_HEADER_SECONDS");
    if (given == nullptr || std::strlen(given) > 2 ||
        std::strspn(given, "0123456789") != std::strlen(given))
        return REQUEST_TIME;
    const int seconds = std::atoi(given);
    if (seconds < 1 || seconds > REQUEST_TIME.count())
        return REQUEST_TIME;
    return std::chrono::seconds(seconds);
}

} // namespace

int serve(int port, const std::string& bind, Output& out) {
    Address address;
    if (!parseAddress(bind, address))
        return fail(PROGRAM, "cannot listen on " + bind + ": not an IPv4 or IPv6 address");
    std::string reason;
    const HttpLibrary* http = httpLibrary(reason);
    if (http == nullptr)
        return fail(PROGRAM, "cannot load the HTTP server library: " + reason);
    std::string token;
    if (!makeToken(token))
        return cannot(PROGRAM, "make", "the token", std::strerror(errno));

    // The stopping signals arrive through a descriptor, never in the middle of a save; every
    // thread started from here on holds them blocked.
    sigset_t stopping;
    sigemptyset(&stopping);
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
        struct sigaction old = {};
        // One ignored from the start (nohup) stays ignored.
        if (sigaction(signal, nullptr, &old) == 0 && old.sa_handler != SIG_IGN)
            sigaddset(&stopping, signal);
    }
    sigset_t all = stopping;
    sigaddset(&all, SIGINT);
    sigaddset(&all, SIGTERM);
    sigaddset(&all, SIGHUP);
    (void)sigprocmask(SIG_BLOCK, &all, nullptr);
    setDisposition(SIGPIPE, SIG_IGN);
    const int signals = signalfd(-1, &stopping, SFD_CLOEXEC | SFD_NONBLOCK);
    if (signals < 0)
        return cannot(PROGRAM, "take", "the signals", std::strerror(errno));

    const int listening = listenOn(address, port);
    if (listening < 0)
        return 1;
    port = portOf(address);
    if (!address.loopback)
        (void)fail(PROGRAM, "warning: " + address.shown +
                                " is not a loopback address: anyone who can reach it and knows "
                                "the token can change the world");

    Watch watch;
    if (!watch.ready())
        return cannot(PROGRAM, "watch", "the working directory", std::strerror(errno));
    EventHub events(STREAMS_MAX, KEEP_ALIVE);
    Keeper keeper(events, PROGRAM);
    watch.follow({});
    keeper.load({});
    watch.follow(keeper.modFiles());

    // Listening on every address, it is reached by any of the machine's, which may change while
    // it serves, and the URL names one that another machine can use.
    const std::string suffix = ":" + std::to_string(port);
    Guard guard;
    guard.token = token;
    guard.cookie = tokenCookie(port);
    if (address.every) {
        const int family = address.socket.ss_family;
        guard.hosts = std::make_shared<KnownHosts>([family] { return machineHosts(family); }, port);
    } else {
        guard.hosts = std::make_shared<KnownHosts>(
            std::vector<std::string>{address.shown, "localhost"}, port);
    }
    const std::string reached =
        address.every ? machineAddress(address.socket.ss_family) : address.shown;
    ServedWorld world;
    world.page = [&keeper] { return keeper.page(); };
    world.stroke = [&keeper](const Stroke& stroke) { return keeper.stroke(stroke); };
    world.undo = [&keeper](const HistoryRequest& request, bool redo) {
        return keeper.undo(request, redo);
    };
    Finder finder(
        [&keeper](const std::vector<std::int32_t>& seeds) { return keeper.pictures(seeds); });
    world.find = [&keeper, &finder](const FindRequest& request) {
        return finder.find(request, keeper.seed().value_or(0));
    };
    world.generate = [&keeper](const SeedChoice& choice) { return keeper.generate(choice); };
    HistoryLister historyLister;
    world.history = [&historyLister] { return historyLister.list(); };
    world.preview = [&keeper](long n) { return keeper.preview(n); };
    world.at = [&keeper](const EntryChoice& choice) { return keeper.at(choice); };
    Server server(*http, listening, guard, world, events, headerTime());
    if (!server.ready())
        return fail(PROGRAM, "cannot serve on " + address.shown + ":" + std::to_string(port) +
                                 ": " + server.reason);

    out.write("http://" + reached + suffix + "/?token=" + token + "\n");
    if (const int error = out.finish(); error != 0)
        return cannotWriteOutput(PROGRAM, error);

    int stopSignal = 0;
    std::set<std::string> changes;
    while (stopSignal == 0) {
        pollfd fds[] = {{signals, POLLIN, 0},
                        {watch.descriptor(), POLLIN, 0},
                        {keeper.jobsDescriptor(), POLLIN, 0},
                        {keeper.checkDescriptor(), POLLIN, 0}};
        // Nothing to do, nothing to wake for, but when files changed a moment ago or a check is
        // due.
        const int settle = changes.empty() ? -1 : SETTLE_MS;
        const int check = keeper.checkWait();
        const int ready = poll(fds, keeper.checkDescriptor() >= 0 ? 4 : 3,
                               settle < 0 || (check >= 0 && check < settle) ? check : settle);
        if (ready < 0 && errno != EINTR)
            break;
        if (fds[0].revents & POLLIN) {
            signalfd_siginfo info;
            if (read(signals, &info, sizeof info) == static_cast<ssize_t>(sizeof info))
                stopSignal = static_cast<int>(info.ssi_signo);
        }
        if (fds[2].revents & POLLIN)
            keeper.runJobs();
        if (keeper.checkDescriptor() >= 0 && (fds[3].revents & (POLLIN | POLLHUP)))
            keeper.readCheck();
        keeper.startCheckWhenDue();
        if (fds[1].revents & POLLIN) {
            const std::set<std::string> more = watch.changes();
            changes.insert(more.begin(), more.end());
        } else if (ready == 0 && !changes.empty()) {
            keeper.load(changes);
            watch.follow(keeper.modFiles());
            changes.clear();
        }
    }

    // A stroke handed in is saved; then every page is told, and every connection closed.
    keeper.finishJobs();
    server.stop();
    if (stopSignal == 0)
        return 1;
    // Ended by the signal, as a shell expects of a program it interrupted.
    setDisposition(stopSignal, SIG_DFL);
    sigset_t one;
    sigemptyset(&one);
    sigaddset(&one, stopSignal);
    (void)raise(stopSignal);
    (void)sigprocmask(SIG_UNBLOCK, &one, nullptr);
    return 128 + stopSignal;
}

namespace {

// Starts above any character's value, so that these keys cannot meet that of a short option.
enum { PORT = 256, BIND };

// Refuses bad values while the command line is read, before any of the work begins.
Work readServe(CommandLine& line) {
    int port = DEFAULT_PORT;
    std::string bind = "127.0.0.1";
    for (GivenOption option; line.next(option);) {
        const std::string& value = option.value;
        if (option.key == PORT) {
            // The tests run in this order for stoi's sake: it sees only 1 to 5 digits, so it can
            // neither throw nor overflow. "00080" is port 80, "99999" fails the last test, and
            // "+80" the one for digits.
            if (value.empty() || value.size() > 5 ||
                value.find_first_not_of("0123456789") != std::string::npos ||
                std::stoi(value) > 65535)
                return line.refuse("--port must be a whole number from 0 to 65535, not '" + value +
                                   "'");
            port = std::stoi(value);
        } else {
            // Parsed only to refuse a bad one early; the text is what is passed on, and serve
            // parses it again.
            Address address;
            if (!parseAddress(value, address))
                return line.refuse("--bind must be an IPv4 or IPv6 address, not '" + value + "'");
            bind = value;
        }
    }
    line.noOperands();
    Work work;
    // Captured by value, since the work runs after this function has returned.
    work.run = [port, bind](Loaded&, Output& out) { return serve(port, bind, out); };
    return work;
}

constexpr CommandOption OPTIONS[] = {{"port", PORT, true}, {"bind", BIND, true}};

} // namespace

const Command SERVE_COMMAND = {
    "serve",
    "serve [--port=N] [--bind=ADDR]",
    "serve the world's page, live and editable, to a browser",
    "Serves the page that render writes of the world, kept live: when world/map,\n"
    "world/seed, game/mods or a listed mod changes, every open page shows the new world\n"
    "and what changed, with the findings of tessaloam check. A legend row (click or Enter)\n"
    "chooses a node as the brush; a click, a drag, or Space or Enter on the cell under the\n"
    "keyboard's cursor paints; Ctrl+Z undoes a page's stroke, Ctrl+Shift+Z and Ctrl+Y redo.\n"
    "Each stroke is saved at once into world/map, with world/edits, the record of the\n"
    "cells painted on the world of its seed.\n"
    "\n"
    "The first line on standard output is the URL to open, with a secret token in it;\n"
    "without the token nothing is served. It runs until interrupted (SIGINT, SIGTERM or\n"
    "SIGHUP), finishing a stroke being saved, and then ends by that signal.\n"
    "\n"
    "      --port=N     the port, 7750 by default; 0 for any free one\n"
    "      --bind=ADDR  the address, 127.0.0.1 by default; any other than loopback lets\n"
    "                   anyone who can reach it and knows the token change the world\n",
    OPTIONS,
    Operand::none,
    {},
    Needs::mods,
    readServe};
