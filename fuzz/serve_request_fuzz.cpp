// Feeds the guard and the routes of tessaloam serve a request: the input's lines are the method,
// the path with its query, Host, Origin, Cookie, X-Tessaloam, Content-Type and "large" when the
// body was too large to read; the rest of the input is the body.
#include "api.h"
#include "guard.h"
#include "headers.h"
#include "map.h"

#include <cstdlib>
#include <optional>
#include <string>
#include <strings.h>

namespace {

const char* const TOKEN = "0123456789abcdef0123456789abcdef";
const char* const PAGE = "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src "
                         "'none'\"><p>world</p>";

// Aborts, so that the fuzzer keeps the input.
void require(bool holds) {
    if (!holds)
        std::abort();
}

std::string nextLine(const std::string& input, std::size_t& at) {
    if (at >= input.size())
        return "";
    std::size_t end = input.find('\n', at);
    if (end == std::string::npos)
        end = input.size();
    std::string line = input.substr(at, end - at);
    at = end + 1;
    return line;
}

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

void checkStroke(const Stroke& stroke) {
    require(!stroke.cells.empty() &&
            stroke.cells.size() <= static_cast<std::size_t>(MAP_SIZE) * MAP_SIZE);
    for (const StrokeCell& cell : stroke.cells)
        require(cell.x >= 0 && cell.x < MAP_SIZE && cell.y >= 0 && cell.y < MAP_SIZE &&
                !cell.name.empty());
}

void checkRefusal(const Request& request, const Guard& guard,
                  const std::optional<Response>& refused) {
    const bool ownHost = strcasecmp(request.host.c_str(), guard.hosts[0].c_str()) == 0 ||
                         strcasecmp(request.host.c_str(), guard.hosts[1].c_str()) == 0;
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
    return text.find_first_of(std::string("\r\n\0", 3)) == std::string::npos;
}

void checkRoute(const Request& request, const Response& response, int strokesSaved,
                bool strokeParsed) {
    for (const auto& [name, value] : response.headers)
        require(safeHeader(name) && safeHeader(value));
    const bool known =
        request.path == "/" || request.path == "/events" || request.path == "/stroke";
    if (!known)
        require(response.status == 404);
    require(!response.events || (request.method == "GET" && request.path == "/events"));
    if (response.status == 303)
        require(request.path == "/" && !request.token.empty() && response.headers.size() == 1 &&
                response.headers[0].second == "/");
    const bool strokeWanted =
        request.method == "POST" && request.path == "/stroke" && isJsonType(request.contentType);
    require(strokesSaved == (strokeWanted && strokeParsed ? 1 : 0));
    if (strokesSaved == 1) {
        require(response.status == 299);
        return;
    }
    const int status = response.status;
    require(status == 200 || status == 303 || status == 400 || status == 404 || status == 405 ||
            status == 415);
    if (status == 200 && !response.events && response.body != "OK\n")
        require(response.body == PAGE && isGet(request) && request.path == "/");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const Request request = readRequest(std::string(reinterpret_cast<const char*>(data), size));
    const Guard guard = {TOKEN, {"127.0.0.1:8080", "localhost:8080"}, tokenCookie(8080)};

    Stroke parsed;
    std::string reason;
    const bool strokeParsed = parseStroke(request.body, parsed, reason);
    if (strokeParsed)
        checkStroke(parsed);
    else
        require(!reason.empty());

    const std::optional<Response> refused = refusal(request, guard);
    checkRefusal(request, guard, refused);
    if (refused)
        return 0;

    int strokesSaved = 0;
    Site site;
    site.page = [] { return std::make_shared<const std::string>(PAGE); };
    site.stroke = [&](const Stroke& stroke) {
        checkStroke(stroke);
        require(stroke.seed == parsed.seed && stroke.cells.size() == parsed.cells.size());
        strokesSaved++;
        // A status that no route makes of itself, so that a saved stroke is told apart.
        Response response;
        response.status = 299;
        return response;
    };
    checkRoute(request, route(request, site), strokesSaved, strokeParsed);
    return 0;
}
