#ifndef TESSALOAM_SERVE_SERVER_H
#define TESSALOAM_SERVE_SERVER_H

// The HTTP side of tessaloam serve: the library's daemon with its limits on, each request read
// into a Request, passed through the guard and then the routes, every answer with the headers
// that keep a browser from doing more with it than showing it.

#include "api.h"
#include "connections.h"
#include "events.h"
#include "guard.h"
#include "httplib.h"

#include <chrono>
#include <string>

// How long a client may take over a request, its request line and headers included, and how
// many connections are kept open at once: past that, the connection that has waited longest for
// its headers makes room for a new one. The library counts a dropped connection until its thread
// has ended, which under load takes a while, so its own limit leaves room for those.
constexpr std::chrono::seconds REQUEST_TIME{30};
constexpr unsigned CONNECTIONS_MAX = 600;
constexpr unsigned CONNECTIONS_CLOSING = 200;

class Server {
  public:
    // Serves on the listening socket, which it then owns; ready() false, with the reason set,
    // when the daemon cannot start. A client has headerTime for its request line and headers.
    Server(const HttpLibrary& http, int listening, Guard guard, ServedWorld world, EventHub& events,
           std::chrono::milliseconds headerTime = REQUEST_TIME);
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
    const ServedWorld world;
    EventHub& events;
    Connections connections;

  private:
    MHD_Daemon* daemon = nullptr;
};

// The headers of every answer: nothing of it may be framed, sniffed into something else, cached,
// told to another site by the Referer, or share a window with another site's page; and the page
// asks for nothing of the machine (camera, microphone, place).
extern const char* const COMMON_HEADERS[][2];

#endif
