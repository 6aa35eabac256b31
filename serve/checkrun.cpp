/*
 * Runs this same executable again with the argument check, both its outputs going into one pipe.
 * The caller waits on descriptor() and calls read() when it is readable; read() gathers the text
 * and, at the end of the pipe, reaps the child and returns the findings. A start() during a run
 * just sets a flag, so the caller has to look at askedAgain() and start the next run itself.
 */
#include "checkrun.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

CheckRun::~CheckRun() {
    if (pid > 0) {
        (void)kill(pid, SIGTERM);
        (void)waitpid(pid, nullptr, 0);
    }
    if (fd >= 0)
        (void)close(fd);
}

void CheckRun::start() {
    if (pid > 0) {
        again = true;
        return;
    }
    int pipeFds[2];
    // The child keeps the copies made by dup2, which do not carry the close-on-exec flag. The
    // parent must close its own write end after the spawn, or read() would not see the end of the
    // pipe.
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
    pid_t spawnedPid;
    const int spawned =
        posix_spawn(&spawnedPid, "/proc/self/exe", &actions, &attributes, argv, environ);
    (void)posix_spawn_file_actions_destroy(&actions);
    (void)posix_spawnattr_destroy(&attributes);
    (void)close(pipeFds[1]);
    if (spawned != 0) {
        (void)close(pipeFds[0]);
        return;
    }
    pid = spawnedPid;
    fd = pipeFds[0];
    out.clear();
    again = false;
}

std::optional<CheckFindings> CheckRun::read() {
    char buffer[65536];
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    // Past the cap the pipe is still drained, since a full one would block the child.
    if (n > 0) {
        // Enough to show; the rest goes unread to the end.
        if (out.size() < (1u << 20))
            out.append(buffer, static_cast<std::size_t>(n));
        return std::nullopt;
    }
    if (n < 0 && (errno == EINTR || errno == EAGAIN))
        return std::nullopt;
    (void)close(fd);
    fd = -1;
    int status = 0;
    (void)waitpid(pid, &status, 0);
    pid = -1;
    // A child ended by a signal reports as in a shell: signal 15 gives 143.
    const int exit = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return CheckFindings{exit, out};
}
