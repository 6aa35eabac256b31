/*
 * Reads a seed in two steps: readSeedFile fetches the raw text and parseSeed judges it, leaving
 * seed untouched on refusal.
 */
#include "seed.h"

#include "regularfile.h"

#include <cerrno>
#include <cstdio>

bool parseSeed(const std::string& text, std::int32_t& seed) {
    std::string::size_type end = text.size();
    if (end > 0 && text[end - 1] == '\n')
        end--;
    std::string::size_type i = 0;
    const bool negative = i < end && text[i] == '-';
    if (negative)
        i++;
    if (i == end)
        return false;
    long long value = 0;
    for (; i < end; i++) {
        if (text[i] < '0' || text[i] > '9')
            return false;
        value = value * 10 + (text[i] - '0');
        // Checked at each digit, so value cannot overflow. 2147483648 itself passes here, since
        // with a minus sign it is the lowest seed; without one it is refused below.
        if (value > 2147483648LL)
            return false;
    }
    if (negative)
        value = -value;
    if (value > 2147483647LL)
        return false;
    seed = static_cast<std::int32_t>(value);
    return true;
}

bool readSeedFile(std::string& text) {
    FILE* file = openRegular("world/seed");
    if (file == nullptr)
        return false;
    // Longer than any seed, so that a longer file is seen to be one.
    char buffer[32];
    const std::size_t length = std::fread(buffer, 1, sizeof buffer, file);
    const bool failed = std::ferror(file) != 0;
    const int error = errno;
    (void)std::fclose(file);
    // Closing may change errno, and the caller needs the read's.
    errno = error;
    text.assign(buffer, length);
    return !failed;
}
