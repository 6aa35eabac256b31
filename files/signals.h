#ifndef TESSALOAM_SIGNALS_H
#define TESSALOAM_SIGNALS_H

#include <csignal>

// Temporary files that SIGINT, SIGTERM, SIGHUP or SIGPIPE must not leave behind: the handler
// removes every path still held, then ends the process by the same signal with its default
// action, so that the exit status still says what ended the run. A signal that was ignored when
// the program started (nohup, a shell's background job) stays ignored.

// Blocks those signals while alive, so that a file is never created or renamed without the
// handler knowing of it.
class SignalsHeld {
  public:
    SignalsHeld();
    ~SignalsHeld();
    SignalsHeld(const SignalsHeld&) = delete;
    SignalsHeld& operator=(const SignalsHeld&) = delete;

  private:
    sigset_t previous;
};

// Hands the handler a copy of path to remove; false when the path is too long or every slot is
// taken, in which case the file is not removed on a signal. Call with the signals held.
bool removeOnSignal(const char* path);
// Takes path back, once its file is renamed or removed. Call with the signals held.
void forgetOnSignal(const char* path);

#endif
