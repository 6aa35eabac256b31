/*
 * Sends text through stdio and keeps the first failure's errno until the final flush.
 */
#include "output.h"

#include <cerrno>

void Output::write(const std::string& text) {
    if (std::fwrite(text.data(), 1, text.size(), stream) != text.size() && error == 0)
        error = errno != 0 ? errno : EIO;
}

int Output::finish() {
    // A stale errno would otherwise pass for the flush's reason.
    errno = 0;
    if (std::fflush(stream) != 0 && error == 0)
        error = errno != 0 ? errno : EIO;
    if (error == 0 && std::ferror(stream) != 0)
        error = EIO;
    return error;
}
