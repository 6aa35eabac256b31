#ifndef TESSALOAM_SERVE_REQUEST_H
#define TESSALOAM_SERVE_REQUEST_H

#include <string>
#include <utility>
#include <vector>

// What the handlers are shown of a request: no more than the few headers they decide by, so that
// they can be called, and fuzzed, without a server.
struct Request {
    std::string method;
    std::string path;  // without the query
    std::string token; // the query's token=, if any
    std::string host;
    std::string origin;
    std::string cookie;
    std::string marker; // the page's own header, which no cross-site form can send
    std::string contentType;
    std::string body;
    bool bodyTooLarge = false;
};

struct Response {
    int status = 200;
    std::string type = "text/plain; charset=utf-8";
    std::string body;
    std::vector<std::pair<std::string, std::string>> headers;
    // The event stream, which the server keeps open instead of sending a body.
    bool events = false;
};

// A short plain-text answer, as every refusal is.
Response plain(int status, const std::string& text);

#endif
