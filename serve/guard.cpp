/*
 * Decides whether a request may go on to the routes. refusal() checks the token, the host, the
 * method, the origin with the marker, and the body's size, in that order; the first that fails
 * gives the reply, and no value means the request passes.
 */
#include "guard.h"

#include "api.h"

#include "token.h"

const char* const MARKER_HEADER = "X-Tessaloam";

Response plain(int status, const std::string& text) {
    Response response;
    response.status = status;
    response.body = text + "\n";
    return response;
}

std::string tokenCookie(int port) {
    // Browsers share cookies between the ports of a host, so the port in the name keeps two
    // servers apart.
    return "tessaloam-" + std::to_string(port);
}

std::string cookieToken(const std::string& cookie, const std::string& cookieName) {
    const std::string name = cookieName + "=";
    for (std::size_t at = 0; at < cookie.size();) {
        std::size_t end = cookie.find(';', at);
        if (end == std::string::npos)
            end = cookie.size();
        std::size_t start = cookie.find_first_not_of(' ', at);
        // The name includes its equals sign, so a longer cookie name does not match. In "a=1;
        // tessaloam-8080=abc" the second part starts at 5 and gives "abc".
        if (start < end && cookie.compare(start, name.size(), name) == 0)
            return cookie.substr(start + name.size(), end - start - name.size());
        at = end + 1;
    }
    return "";
}

std::optional<Response> refusal(const Request& request, const Guard& guard) {
    if (!sameToken(cookieToken(request.cookie, guard.cookie), guard.token) &&
        !sameToken(request.token, guard.token))
        return plain(403, "Forbidden: open the URL that tessaloam serve printed");
    if (!guard.hosts->knows(request.host))
        return plain(403, "Forbidden: this server answers only to its own address");
    // Reads skip the checks below, so a route that changes something has to take POST.
    if (request.method == "GET" || request.method == "HEAD")
        return std::nullopt;
    if (request.method != "POST")
        return plain(405, "Method Not Allowed");
    // A page of another site can make the browser post here, but not with this Origin, and not
    // with a header of its own choosing without asking first, which this server never allows.
    if (request.origin != "http://" + request.host || request.marker != "1")
        return plain(403, "Forbidden: a change must come from the server's own page");
    if (request.bodyTooLarge)
        return plain(413, "Payload Too Large: a request body holds at most " +
                              std::to_string(BODY_MAX) + " bytes");
    return std::nullopt;
}
