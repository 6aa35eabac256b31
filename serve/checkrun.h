#ifndef TESSALOAM_SERVE_CHECKRUN_H
#define TESSALOAM_SERVE_CHECKRUN_H

#include <optional>
#include <string>
#include <sys/types.h>

// What a run of tessaloam check said: its exit status and its output.
struct CheckFindings {
    int status;
    std::string text;
};

// tessaloam check on the files as they are, run as a program of its own, so that the registry
// of the caller stays as it is. One runs at a time: one asked for while another runs starts when
// that one has ended.
class CheckRun {
  public:
    // program is the name the check runs under, which its messages begin with.
    explicit CheckRun(const char* program) : program(program) {}
    ~CheckRun();
    CheckRun(const CheckRun&) = delete;
    CheckRun& operator=(const CheckRun&) = delete;

    void start();
    // Readable while a check runs; -1 when none does.
    int descriptor() const { return fd; }
    // Reads what the check wrote; its findings once it has ended.
    std::optional<CheckFindings> read();
    // A check was asked for while the last one ran, on files that may have changed since.
    bool askedAgain() const { return again; }

  private:
    const char* program;
    pid_t pid = -1;
    int fd = -1;
    std::string out;
    bool again = false;
};

#endif
