/*
 * Keeps a fixed table of paths that a signal handler unlinks before the process dies. Registering
 * the first path installs the handler; a slot is free while its held flag is 0. The handler reads
 * the table without a lock, so it must be changed while a SignalsHeld blocks the signals.
 */
#include "signals.h"

#include <cerrno>
#include <climits>
#include <cstring>
#include <unistd.h>

namespace {

const int SIGNALS[] = {SIGINT, SIGTERM, SIGHUP, SIGPIPE};

// A run stages two files at most; the paths are copied beforehand because the handler may
// call nothing that allocates.
constexpr int SLOTS = 4;
char paths[SLOTS][PATH_MAX];
volatile sig_atomic_t held[SLOTS];

sigset_t fatalSignals() {
    sigset_t set;
    sigemptyset(&set);
    for (int signal : SIGNALS)
        sigaddset(&set, signal);
    return set;
}

// Only async-signal-safe calls.
void removeAndDie(int signal) {
    const int error = errno;
    for (int i = 0; i < SLOTS; i++) {
        if (held[i] != 0)
            (void)unlink(paths[i]);
    }
    struct sigaction fallback = {};
    fallback.sa_handler = SIG_DFL;
    sigemptyset(&fallback.sa_mask);
    (void)sigaction(signal, &fallback, nullptr);
    (void)raise(signal);
    // The signal being handled is blocked while its handler runs, so the raise above only leaves
    // it pending; unblocking it delivers it, now with the default action, which ends the process.
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, signal);
    (void)sigprocmask(SIG_UNBLOCK, &set, nullptr);
    errno = error;
}

void installOnce() {
    static bool installed = false;
    if (installed)
        return;
    installed = true;
    for (int signal : SIGNALS) {
        struct sigaction old = {};
        if (sigaction(signal, nullptr, &old) != 0 || old.sa_handler == SIG_IGN)
            continue;
        struct sigaction action = {};
        action.sa_handler = removeAndDie;
        action.sa_mask = fatalSignals();
        (void)sigaction(signal, &action, nullptr);
    }
}

} // namespace

SignalsHeld::SignalsHeld() {
    const sigset_t set = fatalSignals();
    (void)sigprocmask(SIG_BLOCK, &set, &previous);
}

// Puts back the saved mask instead of unblocking, so that holders nest: when StagedFile::commit
// calls rollback, the end of the inner holder leaves the signals blocked for the outer one.
SignalsHeld::~SignalsHeld() {
    (void)sigprocmask(SIG_SETMASK, &previous, nullptr);
}

bool removeOnSignal(const char* path) {
    const std::size_t size = std::strlen(path) + 1;
    if (size > PATH_MAX)
        return false;
    installOnce();
    for (int i = 0; i < SLOTS; i++) {
        if (held[i] == 0) {
            std::memcpy(paths[i], path, size);
            held[i] = 1;
            return true;
        }
    }
    return false;
}

void forgetOnSignal(const char* path) {
    for (int i = 0; i < SLOTS; i++) {
        if (held[i] != 0 && std::strcmp(paths[i], path) == 0)
            held[i] = 0;
    }
}
