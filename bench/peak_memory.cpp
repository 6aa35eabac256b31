// Runs a command and prints the most memory it held at once, its peak resident set in
// kilobytes: peak_memory PROGRAM [ARGS...]. Its output goes to /dev/null.
#include <cstdio>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

int main(int argc, char** argv) {
    if (argc < 2) {
        (void)std::fprintf(stderr, "usage: peak_memory PROGRAM [ARGS...]\n");
        return 2;
    }
    const pid_t pid = fork();
    if (pid == 0) {
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, 1);
        execvp(argv[1], argv + 1);
        _exit(127);
    }
    int status = 0;
    rusage usage = {};
    if (pid < 0 || wait4(pid, &status, 0, &usage) != pid) {
        (void)std::fprintf(stderr, "peak_memory: cannot run %s\n", argv[1]);
        return 1;
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        (void)std::fprintf(stderr, "peak_memory: %s failed\n", argv[1]);
        return 1;
    }
    (void)std::printf("%ld\n", usage.ru_maxrss);
    return 0;
}
