/*
 * Failure messages funnel down to fail, which writes the prefixed line and supplies status 1; only
 * the usage text bypasses it.
 */
#include "messages.h"

#include <cstdio>
#include <cstring>

int fail(const char* program, const std::string& message) {
    (void)std::fprintf(stderr, "%s: %s\n", program, message.c_str());
    return 1;
}

int cannot(const char* program, const char* verb, const std::string& file,
           const std::string& reason) {
    return fail(program, std::string("cannot ") + verb + " " + file + ": " + reason);
}

int cannotWriteOutput(const char* program, int error) {
    return cannot(program, "write", "standard output", std::strerror(error));
}

int usageError(const char* program, const std::string& reason, const std::string& usage) {
    // The 1 that fail returns is dropped, because a command line error has to end in 2.
    if (!reason.empty())
        (void)fail(program, reason);
    (void)std::fputs(usage.c_str(), stderr);
    return 2;
}
