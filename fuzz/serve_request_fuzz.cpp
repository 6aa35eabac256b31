// Feeds the guard and the routes of tessaloam serve a request: the input's lines are the method,
// the path with its query, Host, Origin, Cookie, X-Tessaloam, Content-Type and "large" when the
// body was too large to read; the rest of the input is the body.
#include "api.h"
#include "guard.h"
#include "headers.h"
#include "map.h"
#include "routes.h"

#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <strings.h>

namespace {

const char* const TOKEN = "0123456789abcdef0123456789abcdef";
const char* const REPLACED = "the world was replaced";
const char* const PAGE = "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src "
                         "'none'\"><p>world</p>";

// Aborts, so that the fuzzer keeps the input.
void require(bool holds) {
    if (!holds)
        std::abort();
}

// Returns the text up to the next newline and moves at past it. Once the input is used up it
// returns an empty string and leaves at alone, so a short input gives a request whose later fields
// are empty.
std::string nextLine(const std::string& input, std::size_t& at) {
    if (at >= input.size())
        return "";
    std::size_t end = input.find('\n', at);
    if (end == std::string::npos)
        end = input.size();
    std::string line = input.substr(at, end - at);
    // For a last line without a newline this is size + 1, so callers must compare at with the size
    // before they use it.
    at = end + 1;
    return line;
}

// Takes the first parameter that begins with "token=", without decoding it. In "a=1&token=ab" the
// second round has at = 4 and end = 12, so the value is the 12 - 4 - 6 = 2 characters from 10 on,
// "ab".
std::string queryToken(const std::string& query) {
    for (std::size_t at = 0; at < query.size();) {
        std::size_t end = query.find('&', at);
        if (end == std::string::npos)
            end = query.size();
        if (query.compare(at, 6, "token=") == 0)
            return query.substr(at + 6, end - at - 6);
        at = end + 1;
    }
    return "";
}

Request readRequest(const std::string& input) {
    std::size_t at = 0;
    Request request;
    request.method = nextLine(input, at);
    const std::string target = nextLine(input, at);
    const std::size_t question = target.find('?');
    request.path = target.substr(0, question);
    if (question != std::string::npos)
        request.token = queryToken(target.substr(question + 1));
    request.host = nextLine(input, at);
    request.origin = nextLine(input, at);
    request.cookie = nextLine(input, at);
    request.marker = nextLine(input, at);
    request.contentType = nextLine(input, at);
    request.bodyTooLarge = nextLine(input, at) == "large";
    if (at < input.size())
        request.body = input.substr(at);
    return request;
}

bool isGet(const Request& request) {
    return request.method == "GET" || request.method == "HEAD";
}

// States what a parsed stroke must satisfy: at least one cell, no more cells than the map has,
// each inside the map and with a name. Repeated cells are not looked for.
void checkStroke(const Stroke& stroke) {
    require(!stroke.cells.empty() &&
            stroke.cells.size() <= static_cast<std::size_t>(MAP_SIZE) * MAP_SIZE);
    for (const StrokeCell& cell : stroke.cells)
        require(cell.x >= 0 && cell.x < MAP_SIZE && cell.y >= 0 && cell.y < MAP_SIZE &&
                !cell.name.empty());
}

void checkRefusal(const Request& request, const Guard& guard,
                  const std::optional<Response>& refused) {
    // The whole header, not up to a NUL that a raw request may carry: such a Host is a stranger.
    const auto named = [&](const char* host) {
        return request.host.size() == strlen(host) && strcasecmp(request.host.c_str(), host) == 0;
    };
    const bool ownHost = named("127.0.0.1:8080") || named("localhost:8080");
    // Any cookie that carries the token holds it whole, whatever else it says.
    const bool mayHoldToken =
        request.token == guard.token || request.cookie.find(guard.token) != std::string::npos;
    if (!mayHoldToken)
        require(refused && refused->status == 403);
    if (!ownHost)
        require(refused && refused->status == 403);
    if (request.token == guard.token && ownHost && isGet(request))
        require(!refused);
    if (refused) {
        const int status = refused->status;
        require(status == 403 || status == 405 || status == 413);
        require(!refused->body.empty() && refused->body.back() == '\n' && !refused->events);
        return;
    }
    require(mayHoldToken && ownHost);
    if (isGet(request))
        return;
    require(request.method == "POST");
    require(request.origin == "http://" + request.host && request.marker == "1");
    require(!request.bodyTooLarge);
}

bool safeHeader(const std::string& text) {
    // The length 3 keeps the NUL in the set; built from the literal alone, the string would end
    // before it.
    return text.find_first_of(std::string("\r\n\0", 3)) == std::string::npos;
}

// The route of the table that the request names, whatever its method: nullptr for none.
const Route* routeAt(const std::string& path) {
    for (const Route& route : ROUTES) {
        if (path == route.path)
            return &route;
    }
    return nullptr;
}

bool takes(const Route& route, const std::string& method) {
    return method == route.method || (method == "HEAD" && std::string(route.method) == "GET");
}

// The route that answers the request, if one does.
const Route* answering(const Request& request) {
    for (const Route& route : ROUTES) {
        if (request.path == route.path && takes(route, request.method))
            return &route;
    }
    return nullptr;
}

void checkRoute(const Request& request, const Response& response, int strokesSaved,
                bool strokeParsed) {
    for (const auto& [name, value] : response.headers)
        require(safeHeader(name) && safeHeader(value));
    if (routeAt(request.path) == nullptr)
        require(response.status == 404);
    const Route* route = answering(request);
    if (route == nullptr && routeAt(request.path) != nullptr) {
        // Allow lists every method of the path's routes, each one once.
        require(response.status == 405 && response.headers.size() == 1 &&
                response.headers[0].first == "Allow");
        const std::string allow = ", " + response.headers[0].second + ", ";
        for (const Route& each : ROUTES) {
            if (request.path == each.path)
                require(allow.find(", " + std::string(each.method) + ", ") != std::string::npos);
        }
        require(allow.find(", " + request.method + ", ") == std::string::npos);
    }
    // A change of the world passed the guard's checks for a change.
    if (route != nullptr && route->changesWorld)
        require(request.method == "POST" && request.origin == "http://" + request.host &&
                request.marker == "1" && !request.bodyTooLarge);
    require(!response.events || (request.method == "GET" && request.path == "/events"));
    if (response.status == 303)
        require(request.path == "/" && !request.token.empty() && response.headers.size() == 1 &&
                response.headers[0].second == "/");
    const bool strokeWanted = route != nullptr && request.path == "/stroke" &&
                              route->changesWorld && isJsonType(request.contentType);
    require(strokesSaved == (strokeWanted && strokeParsed ? 1 : 0));
    if (strokesSaved == 1) {
        // The world's outcome, as the routes say it.
        require(response.status == 409 &&
                response.body == "Conflict: " + std::string(REPLACED) + "\n");
        return;
    }
    const int status = response.status;
    require(status == 200 || status == 303 || status == 400 || status == 404 || status == 405 ||
            status == 415 ||
            (status == 500 && (request.path == "/generate" || request.path == "/at")));
    if (status == 200 && !response.events && response.body != "OK\n" && request.path != "/find" &&
        request.path != "/history")
        require(response.body == PAGE && isGet(request) && request.path == "/");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const Request request = readRequest(std::string(reinterpret_cast<const char*>(data), size));
    const Guard guard = {
        TOKEN,
        std::make_shared<KnownHosts>(std::vector<std::string>{"127.0.0.1", "localhost"}, 8080),
        tokenCookie(8080)};

    Stroke parsed;
    std::string reason;
    const bool strokeParsed = parseStroke(request.body, parsed, reason);
    if (strokeParsed)
        checkStroke(parsed);
    else
        require(!reason.empty());

    const std::optional<Response> refused = refusal(request, guard);
    checkRefusal(request, guard, refused);

    int strokesSaved = 0;
    ServedWorld world;
    world.page = [] { return std::make_shared<const std::string>(PAGE); };
    world.stroke = [&](const Stroke& stroke) {
        checkStroke(stroke);
        require(stroke.seed == parsed.seed && stroke.cells.size() == parsed.cells.size());
        strokesSaved++;
        // An outcome that no route makes of itself, so that a saved stroke is told apart.
        return Outcome{Outcome::Kind::worldReplaced, REPLACED};
    };
    world.undo = [&](const HistoryRequest& asked, bool) {
        require(!asked.page.empty() && asked.page.size() <= 32);
        return Outcome{Outcome::Kind::worldReplaced, REPLACED};
    };
    // No search finds anything, and no seed's world is made: the routes' parsing is what is
    // fuzzed here.
    world.find = [](const FindRequest& asked) {
        require(!asked.page.empty() && asked.page.size() <= PAGE_NAME_MAX);
        return FindAnswer();
    };
    world.generate = [](const SeedChoice& choice) {
        require(choice.page == "-" || (!choice.page.empty() && choice.page.size() <= 32));
        return Outcome{Outcome::Kind::notWritten, "not here"};
    };
    world.history = [] { return HistoryList(); };
    world.preview = [](long n) {
        require(n >= 0);
        return std::string();
    };
    world.at = [](const EntryChoice& choice) {
        require(choice.at >= 0);
        return Outcome{Outcome::Kind::notWritten, "not here"};
    };
    const std::optional<Response> guarded = guardRefusal(request, guard);
    require(guarded.has_value() == refused.has_value());
    if (refused) {
        const Response& response = *guarded;
        // The guard's refusal, with what the path takes when it is a method's.
        require(response.status == refused->status && response.body == refused->body);
        if (response.status == 405 && routeAt(request.path) != nullptr)
            require(response.headers.size() == 1 && response.headers[0].first == "Allow" &&
                    response.headers[0].second == allowedMethods(request.path));
        else
            require(response.headers == refused->headers);
        return 0;
    }
    checkRoute(request, route(request, world), strokesSaved, strokeParsed);
    return 0;
}
