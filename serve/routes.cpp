/*
 * Matches a request to a handler by method and path and turns what the world says into HTTP. The
 * handlers that take a body check its content type, parse it, and only then call the one
 * ServedWorld function they stand for, so a malformed body never reaches the world. Changes come
 * back as an Outcome, which answerOutcome translates; reads build their own JSON or HTML. The same
 * table gives the Allow header of a 405, whether the router or the guard refuses the method.
 */
#include "routes.h"

#include "headers.h"

#include <iterator>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <utility>

namespace {

// A GET row also takes HEAD, so a GET handler can be called for either and has to look at
// request.method where the difference matters, as events does.
bool takes(const Route& route, const std::string& method) {
    return method == route.method || (method == "HEAD" && std::string(route.method) == "GET");
}

// A request with a token in its query gets only a redirect to "/". The server adds the cookie to
// that same answer when the token is the right one, and the browser's next request comes without
// the query and gets the page.
Response page(const Request& request, const ServedWorld& world) {
    if (!request.token.empty()) {
        // The token leaves the address bar and the history for the cookie.
        Response response = plain(303, "See Other");
        response.headers.emplace_back("Location", "/");
        return response;
    }
    // The local pointer keeps this page alive while its text is copied and its policy worked out,
    // so both come from the same page.
    const std::shared_ptr<const std::string> html = world.page();
    Response response;
    response.type = "text/html; charset=utf-8";
    response.body = *html;
    // The policy is computed from the HTML being sent. The server adds its stricter default only
    // to an answer without a policy, so this one takes its place.
    response.headers.emplace_back("Content-Security-Policy",
                                  pagePolicy(*html) + "; frame-ancestors 'none'");
    return response;
}

Response events(const Request& request, const ServedWorld&) {
    // An answer to HEAD has no body, so no stream is opened for it.
    if (request.method == "HEAD")
        return plain(200, "OK");
    Response response;
    response.events = true;
    return response;
}

Response stroke(const Request& request, const ServedWorld& world) {
    if (!isJsonType(request.contentType))
        return plain(415, "Unsupported Media Type: a stroke is application/json");
    Stroke stroke;
    std::string reason;
    if (!parseStroke(request.body, stroke, reason))
        return plain(400, "Bad Request: " + reason);
    return answerOutcome(world.stroke(stroke));
}

// Undo and redo share the body format and the checks; the flag alone tells the world which way to
// go.
Response historyChange(const Request& request, const ServedWorld& world, bool redo) {
    if (!isJsonType(request.contentType))
        return plain(415, "Unsupported Media Type: an undo is application/json");
    HistoryRequest asked;
    std::string reason;
    if (!parseHistoryRequest(request.body, asked, reason))
        return plain(400, "Bad Request: " + reason);
    return answerOutcome(world.undo(asked, redo));
}

Response undo(const Request& request, const ServedWorld& world) {
    return historyChange(request, world, false);
}

Response redo(const Request& request, const ServedWorld& world) {
    return historyChange(request, world, true);
}

Response find(const Request& request, const ServedWorld& world) {
    if (!isJsonType(request.contentType))
        return plain(415, "Unsupported Media Type: a search is application/json");
    FindRequest asked;
    std::string reason;
    if (!parseFind(request.body, asked, reason))
        return plain(400, "Bad Request: " + reason);
    const FindAnswer answer = world.find(asked);
    // Every kind but found returns inside the switch, so the code after it deals with a finished
    // search, which may still have no matches and then sends an empty list.
    switch (answer.kind) {
    case FindAnswer::Kind::malformed:
        return plain(422, answer.message);
    case FindAnswer::Kind::cancelled:
        return plain(409, "Conflict: the page asked again, and this search stopped");
    case FindAnswer::Kind::busy:
        return plain(503, "Service Unavailable: other pages are searching; ask again later");
    case FindAnswer::Kind::found:
        break;
    }
    nlohmann::json matches = nlohmann::json::array();
    // The two lists run in parallel: pictures[i] shows matches[i], so there must be a picture for
    // each match.
    for (std::size_t i = 0; i < answer.matches.size(); i++) {
        const Planting& match = answer.matches[i];
        matches.push_back({{"seed", match.seed},
                           {"pond", match.pond},
                           {"trees", {match.trunks[0], match.trunks[1], match.trunks[2]}},
                           {"picture", answer.pictures[i]}});
    }
    Response response;
    response.type = "application/json";
    response.body = nlohmann::json({{"matches", matches}}).dump();
    return response;
}

Response generate(const Request& request, const ServedWorld& world) {
    if (!isJsonType(request.contentType))
        return plain(415, "Unsupported Media Type: a choice of seed is application/json");
    SeedChoice choice;
    std::string reason;
    if (!parseSeedChoice(request.body, choice, reason))
        return plain(400, "Bad Request: " + reason);
    return answerOutcome(world.generate(choice));
}

// The names may be any bytes, which JSON holds only as UTF-8.
Response json(const nlohmann::json& value) {
    Response response;
    response.type = "application/json";
    // The first three arguments ask for compact output and are there to reach the fourth. The
    // default error handler would throw on bytes that are not UTF-8.
    response.body = value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
    return response;
}

Response history(const Request&, const ServedWorld& world) {
    const HistoryList list = world.history();
    if (!list.problem.empty())
        return plain(500, "Internal Server Error: " + list.problem);
    nlohmann::json entries = nlohmann::json::array();
    for (const HistoryEntry& entry : list.newest) {
        nlohmann::json cells = nlohmann::json::array();
        // A cell is sent as a bare array, [x, y, from, to], so the order here is what a reader of
        // the answer depends on.
        for (const HistoryCell& cell : entry.cells)
            cells.push_back({cell.x, cell.y, cell.from, cell.to});
        entries.push_back({{"number", entry.number},
                           {"time", entry.time},
                           {"what", describeWhat(entry.what)},
                           {"by", entry.by},
                           {"cells", std::move(cells)}});
    }
    return json({{"folded", list.folded}, {"last", list.last}, {"entries", std::move(entries)}});
}

// Shared by the handlers that take an entry number. On false the answer to send is in refused;
// choice is meant to be used only on true.
bool entryChoice(const Request& request, EntryChoice& choice, Response& refused) {
    if (!isJsonType(request.contentType)) {
        refused = plain(415, "Unsupported Media Type: a choice of entry is application/json");
        return false;
    }
    std::string reason;
    if (!parseEntryChoice(request.body, choice, reason)) {
        refused = plain(400, "Bad Request: " + reason);
        return false;
    }
    return true;
}

Response preview(const Request& request, const ServedWorld& world) {
    EntryChoice choice;
    Response refused;
    if (!entryChoice(request, choice, refused))
        return refused;
    const std::string picture = world.preview(choice.at);
    // An empty picture is how the world says that it has none for this entry, so it becomes a 404
    // and not an empty image.
    if (picture.empty())
        return plain(404, "Not Found: the history holds no world after entry " +
                              std::to_string(choice.at));
    return json({{"at", choice.at}, {"picture", picture}});
}

Response at(const Request& request, const ServedWorld& world) {
    EntryChoice choice;
    Response refused;
    if (!entryChoice(request, choice, refused))
        return refused;
    return answerOutcome(world.at(choice));
}

// RFC 9110 asks every 405 to say what the path takes.
Response notAllowed(const std::string& path) {
    Response response = plain(405, "Method Not Allowed");
    // A path outside the table yields no methods, and then the header is left out.
    if (const std::string methods = allowedMethods(path); !methods.empty())
        response.headers.emplace_back("Allow", methods);
    return response;
}

const Route TABLE[] = {
    {"GET", "/", page, false},
    {"GET", "/events", events, false},
    {"POST", "/stroke", stroke, true},
    {"POST", "/undo", undo, true},
    {"POST", "/redo", redo, true},
    // Changes nothing, but costs a CPU: only the page's own requests are let in.
    {"POST", "/find", find, false},
    {"POST", "/generate", generate, true},
    {"GET", "/history", history, false},
    // Changes nothing, but draws a world: only the page's own requests are let in.
    {"POST", "/history/world", preview, false},
    {"POST", "/at", at, true},
};

} // namespace

// The count is taken from the array itself, so a new row reaches the router and allowedMethods
// without another edit.
const RouteTable ROUTES = {TABLE, std::size(TABLE)};

std::string allowedMethods(const std::string& path) {
    std::string methods;
    for (const Route& route : ROUTES) {
        if (path != route.path)
            continue;
        // For "/" this gives "GET, HEAD", for "/stroke" just "POST". Several rows with one path
        // would be joined by commas.
        methods += (methods.empty() ? "" : ", ") + std::string(route.method);
        if (std::string(route.method) == "GET")
            methods += ", HEAD";
    }
    return methods;
}

Response route(const Request& request, const ServedWorld& world) {
    // Remembers that the path matched although the method did not. DELETE on "/undo" thus gets a
    // 405 with "Allow: POST", while an unknown path gets a 404.
    bool served = false;
    for (const Route& route : ROUTES) {
        if (request.path != route.path)
            continue;
        if (takes(route, request.method))
            return route.answer(request, world);
        served = true;
    }
    return served ? notAllowed(request.path) : plain(404, "Not Found");
}

std::optional<Response> guardRefusal(const Request& request, const Guard& guard) {
    std::optional<Response> refused = refusal(request, guard);
    // Only a 405 is built anew, to carry the Allow header; every other refusal goes out as the
    // guard made it.
    if (refused && refused->status == 405)
        return notAllowed(request.path);
    return refused;
}

Response answerOutcome(const Outcome& outcome) {
    // There is no default case, so a compiler that checks switches over enums can point out a new
    // Kind without an answer. The return after the switch covers a value outside the enum.
    switch (outcome.kind) {
    case Outcome::Kind::saved: {
        Response response;
        response.type = "application/json";
        // The serial is always sent; entry and said are added only when they hold something, so a
        // reader must expect them to be absent.
        nlohmann::json answer = {{"serial", outcome.shownIn}};
        // Strokes committed together share a page; each has its own entry of the history.
        if (outcome.entry > 0)
            answer["entry"] = outcome.entry;
        if (!outcome.said.empty())
            answer["said"] = outcome.said;
        // The words may quote a node's name, whose bytes need not be UTF-8.
        response.body =
            answer.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
        return response;
    }
    case Outcome::Kind::nothingToDo:
        return plain(409, "Conflict: " + outcome.reason);
    case Outcome::Kind::badStroke:
        return plain(400, "Bad Request: " + outcome.reason);
    case Outcome::Kind::worldReplaced:
    case Outcome::Kind::recordUnreadable:
    case Outcome::Kind::refused:
        return plain(409, "Conflict: " + outcome.reason);
    case Outcome::Kind::notWritten:
        return plain(500, "Internal Server Error: " + outcome.reason);
    case Outcome::Kind::stopping:
        return plain(503, "Service Unavailable: " + outcome.reason);
    }
    return plain(500, "Internal Server Error");
}
