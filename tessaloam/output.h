#ifndef TESSALOAM_OUTPUT_H
#define TESSALOAM_OUTPUT_H

#include <cstdio>
#include <string>

// Standard output as a command answers on it. An answer lost in part is lost: the reason kept is
// that of the first write that failed, since a later one that succeeds would hide it, and the
// stream's error flag still tells of a write that failed on the stream itself.
class Output {
  public:
    explicit Output(std::FILE* stream) : stream(stream) {}

    // Writes on after a failure, as a device that fails once may take the rest.
    void write(const std::string& text);
    // Flushes; the errno of the first call that failed, EIO when only the stream's error flag
    // tells of one, or 0 when the whole answer went out.
    int finish();

    std::FILE* const stream;

  private:
    int error = 0;
};

#endif
