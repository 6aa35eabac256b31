// Runs a command RUNS times and prints the median CPU time it took, user and system, in
// milliseconds: cpu_time RUNS PROGRAM [ARGS...]. Its output goes to /dev/null; an exit status
// above 1 is a failure, so that diff's "different" counts as a run.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

double milliseconds(const timeval& time) {
    return static_cast<double>(time.tv_sec) * 1e3 + static_cast<double>(time.tv_usec) / 1e3;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 3 || std::atoi(argv[1]) < 1) {
        (void)std::fprintf(stderr, "usage: cpu_time RUNS PROGRAM [ARGS...]\n");
        return 2;
    }
    std::vector<double> times;
    for (int i = 0; i < std::atoi(argv[1]); i++) {
        const pid_t pid = fork();
        if (pid == 0) {
            const int null = open("/dev/null", O_WRONLY);
            dup2(null, 1);
            dup2(null, 2);
            execvp(argv[2], argv + 2);
            _exit(127);
        }
        int status = 0;
        rusage usage = {};
        if (pid < 0 || wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) ||
            WEXITSTATUS(status) > 1) {
            (void)std::fprintf(stderr, "cpu_time: %s failed\n", argv[2]);
            return 1;
        }
        times.push_back(milliseconds(usage.ru_utime) + milliseconds(usage.ru_stime));
    }
    std::sort(times.begin(), times.end());
    (void)std::printf("%.3f\n", times[times.size() / 2]);
    return 0;
}
