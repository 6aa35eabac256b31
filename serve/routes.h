#ifndef TESSALOAM_SERVE_ROUTES_H
#define TESSALOAM_SERVE_ROUTES_H

// The paths the server answers, once a request has passed the guard (guard.h), in one table that
// the router, the answer to a method a path does not take and the fuzzer all read. No part of a
// path names a file: the paths are these, and nothing else.

#include "api.h"
#include "guard.h"
#include "outcome.h"
#include "request.h"

#include <cstddef>
#include <optional>
#include <string>

struct Route {
    const char* method; // GET answers HEAD too
    const char* path;
    Response (*answer)(const Request& request, const ServedWorld& world);
    // Only a request that the guard let through as a change may reach it (a POST).
    bool changesWorld;
};

// The table, as long as routes.cpp makes it: a route is its handler and its row there alone.
struct RouteTable {
    const Route* first;
    std::size_t count;
    const Route* begin() const { return first; }
    const Route* end() const { return first + count; }
};
extern const RouteTable ROUTES;

// The methods that a path takes, as an Allow header lists them; "" for a path not served.
std::string allowedMethods(const std::string& path);

// The answer of the route the request names, 404 for a path not served, and 405 with Allow for
// a method the path does not take.
Response route(const Request& request, const ServedWorld& world);

// The guard's refusal (guard.h), or nothing; a 405 of a path that is served says what it takes.
std::optional<Response> guardRefusal(const Request& request, const Guard& guard);

// An outcome of the world as HTTP says it.
Response answerOutcome(const Outcome& outcome);

#endif
