#ifndef TESSALOAM_SERVE_GUARD_H
#define TESSALOAM_SERVE_GUARD_H

// What a request must show before it reaches any handler: the token, the server's own Host, and
// for a change the page's own Origin and header.

#include "request.h"

#include <optional>
#include <string>
#include <vector>

// The cookie that the token becomes, and the header that the page's changes carry.
extern const char* const TOKEN_COOKIE;
extern const char* const MARKER_HEADER;

struct Guard {
    std::string token;
    // Host headers the server answers to: ADDR:PORT and localhost:PORT.
    std::vector<std::string> hosts;
};

// The refusal of a request that may not go further, or nothing. The token comes first, so that
// without it nothing, not even whether a path exists, is told.
std::optional<Response> refusal(const Request& request, const Guard& guard);

// The token that a Cookie header carries, or "".
std::string cookieToken(const std::string& cookie);

#endif
