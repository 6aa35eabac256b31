/*
 * Makes the random token as hexadecimal text and compares a given one with it.
 */
#include "token.h"

#include <cerrno>
#include <sys/random.h>

bool makeToken(std::string& token) {
    unsigned char bytes[16];
    std::size_t got = 0;
    while (got < sizeof bytes) {
        // May give fewer bytes than asked or be interrupted, so the loop continues from got.
        const ssize_t n = getrandom(bytes + got, sizeof bytes - got, 0);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        got += static_cast<std::size_t>(n);
    }
    static const char digits[] = "0123456789abcdef";
    token.clear();
    for (const unsigned char byte : bytes) {
        // High half first: 0x3f becomes "3f".
        token += digits[byte >> 4];
        token += digits[byte & 0xf];
    }
    return true;
}

bool sameToken(const std::string& given, const std::string& token) {
    // An empty token matches nothing, not even an empty given.
    if (given.size() != token.size() || token.empty())
        return false;
    unsigned char difference = 0;
    for (std::size_t i = 0; i < token.size(); i++)
        difference |= static_cast<unsigned char>(given[i] ^ token[i]);
    return difference == 0;
}
