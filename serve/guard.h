#ifndef TESSALOAM_SERVE_GUARD_H
#define TESSALOAM_SERVE_GUARD_H

// What a request must show before it reaches any handler: the token, the server's own Host, and
// for a change the page's own Origin and header.

#include "hostnames.h"
#include "request.h"

#include <memory>
#include <optional>
#include <string>

// The header that the page's changes carry.
extern const char* const MARKER_HEADER;

struct Guard {
    std::string token;
    // Host headers the server answers to: ADDR:PORT and localhost:PORT, and for a server on
    // every address, each of the machine's names and addresses with the port. Shared, since
    // it learns new ones while the server answers.
    std::shared_ptr<KnownHosts> hosts;
    // The name of the cookie that the token becomes (tokenCookie).
    std::string cookie;
};

// The cookie of the server on a port. Cookies do not tell ports apart, so a name of its own
// keeps the cookie of one server from replacing another's in a browser that opens both.
std::string tokenCookie(int port);

// The refusal of a request that may not go further, or nothing. The token comes first, so that
// without it nothing, not even whether a path exists, is told.
std::optional<Response> refusal(const Request& request, const Guard& guard);

// The token that a Cookie header carries in the cookie of that name, or "".
std::string cookieToken(const std::string& cookie, const std::string& name);

#endif
