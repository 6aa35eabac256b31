#ifndef TESSALOAM_NETTLE_H
#define TESSALOAM_NETTLE_H

#include <string>

// The page's hashes and base64 through nettle, which is loaded when the first page is made:
// linked, it made every command pay for its relocations at start, though only the page uses it.

// Loads nettle if it is not loaded yet; false, with the reason, when it cannot be.
bool loadNettle(std::string& reason);

// Once nettle is loaded: the bytes in base64, and their SHA-256 in base64.
std::string base64(const std::string& bytes);
std::string sha256Base64(const std::string& bytes);

#endif
