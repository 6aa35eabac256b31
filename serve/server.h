#ifndef TESSALOAM_SERVE_SERVER_H
#define TESSALOAM_SERVE_SERVER_H

// The HTTP side of tessaloam serve: the library's daemon with its limits on, each request read
// into a Request, passed through the guard and then the routes, every answer with the headers
// that keep a browser from doing more with it than showing it.

#include "api.h"
#include "events.h"
#include "guard.h"
#include "httplib.h"

#include <chrono>
#include <string>

// How long a client may take over a request, and how many connections are served at once.
constexpr std::chrono::seconds REQUEST_TIME{30};
constexpr unsigned CONNECTIONS_MAX = 600;

class Server {
  public:
    // Serves on the listening socket, which it then owns; ready() false, with the reason set,
    // when the daemon cannot start.
    Server(const HttpLibrary& http, int listening, Guard guard, Site site, EventHub& events);
    ~Server();
    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;

    bool ready() const { return daemon != nullptr; }
    std::string reason;

    // Answers the requests under way, then closes every connection.
    void stop();

    // For the library's callbacks.
    const HttpLibrary& http;
    const Guard guard;
    const Site site;
    EventHub& events;

  private:
    MHD_Daemon* daemon = nullptr;
};

// The headers of every answer: nothing of it may be framed, sniffed into something else, cached,
// or told to another site by the Referer.
extern const char* const COMMON_HEADERS[][2];

#endif
