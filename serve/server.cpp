/*
 * Connects libmicrohttpd to the guard and the routes. The library calls handle several times for
 * each request: first with the headers, then with pieces of the body, and at last with none left,
 * when the route is run. A Pending carries the request between these calls until completed frees
 * it. Each connection has its own thread, so the callbacks share one Server across threads.
 * Stopping ends the event streams before the daemon.
 */
#include "server.h"

#include "headers.h"
#include "routes.h"
#include "token.h"

#include <cstring>
#include <unistd.h>
#include <utility>

const char* const COMMON_HEADERS[][2] = {
    {"X-Content-Type-Options", "nosniff"},
    {"Referrer-Policy", "no-referrer"},
    {"X-Frame-Options", "DENY"},
    {"Cache-Control", "no-store"},
    {"Cross-Origin-Resource-Policy", "same-origin"},
    {"Cross-Origin-Opener-Policy", "same-origin"},
    {"Permissions-Policy", "camera=(), microphone=(), geolocation=(), payment=(), usb=()"},
};

namespace {

// A request as its parts arrive.
struct Pending {
    Request request;
    // Taken at the first call of handle, when the headers are in, so it times the body and not the
    // wait for the headers.
    std::chrono::steady_clock::time_point started = std::chrono::steady_clock::now();
    // Set when a refusal is answered at the headers, so that a later call for the same request
    // discards its input instead of answering twice.
    bool answered = false;
};

// A missing value and an empty one both come out as "", so callers cannot tell them apart.
std::string lookup(const Server& server, MHD_Connection* connection, MHD_ValueKind kind,
                   const char* name) {
    const char* value = server.http.lookup_connection_value(connection, kind, name);
    return value != nullptr ? value : "";
}

// A negative count from the stream means that it is over, which the library has to be told by its
// own constant.
ssize_t readEvents(void* context, std::uint64_t, char* buffer, std::size_t size) {
    const long n = static_cast<EventStream*>(context)->read(buffer, size);
    return n < 0 ? MHD_CONTENT_READER_END_OF_STREAM : static_cast<ssize_t>(n);
}

// The library calls this when it frees the streaming response, so the stream must stay usable
// until then.
void closeEvents(void* context) {
    static_cast<EventStream*>(context)->close();
}

// Builds and queues the one answer to a request. The response is taken by value because a refused
// event stream turns it into a 503 here. Returning MHD_NO makes the library drop the connection.
MHD_Result answer(Server& server, MHD_Connection* connection, const Request& request,
                  Response response) {
    const HttpLibrary& http = server.http;
    MHD_Response* made = nullptr;
    if (response.events) {
        const MHD_ConnectionInfo* info =
            http.get_connection_info(connection, MHD_CONNECTION_INFO_CONNECTION_FD);
        EventStream* stream = info != nullptr ? server.events.open(info->connect_fd) : nullptr;
        // With no stream to be had, made stays null and the 503 goes out below as an ordinary
        // answer with a body.
        if (stream == nullptr) {
            response = plain(503, "Service Unavailable: too many pages are open");
        } else {
            made = http.create_response_from_callback(MHD_SIZE_UNKNOWN, 4096, readEvents, stream,
                                                      closeEvents);
            if (made == nullptr) {
                // Without a response the library will never call closeEvents, so the stream is
                // closed by hand.
                stream->close();
                return MHD_NO;
            }
            response.type = "text/event-stream";
        }
    }
    // The body is copied because response ends with this function, while the library may still be
    // sending.
    if (made == nullptr)
        made = http.create_response_from_buffer(response.body.size(), response.body.data(),
                                                MHD_RESPMEM_MUST_COPY);
    if (made == nullptr)
        return MHD_NO;
    (void)http.add_response_header(made, "Content-Type", response.type.c_str());
    for (const auto& header : COMMON_HEADERS)
        (void)http.add_response_header(made, header[0], header[1]);
    // Browsers enforce every policy they are sent, so the default beside the page's own would
    // block the page's script. It is added only when the route gave none.
    bool policy = false;
    for (const auto& [name, value] : response.headers) {
        policy = policy || name == "Content-Security-Policy";
        (void)http.add_response_header(made, name.c_str(), value.c_str());
    }
    if (!policy)
        (void)http.add_response_header(made, "Content-Security-Policy",
                                       "default-src 'none'; frame-ancestors 'none'");
    // The token of the printed URL becomes the cookie that every later request carries, which
    // no script can read and no other site can make the browser send.
    if (sameToken(request.token, server.guard.token))
        (void)http.add_response_header(
            made, "Set-Cookie",
            (server.guard.cookie + "=" + server.guard.token + "; Path=/; HttpOnly; SameSite=Strict")
                .c_str());
    const MHD_Result queued =
        http.queue_response(connection, static_cast<unsigned>(response.status), made);
    // Queuing takes the library's own reference; this gives up ours. The response, and with it an
    // event stream, lives on until it has been sent.
    http.destroy_response(made);
    return queued;
}

MHD_Result collectField(void* context, MHD_ValueKind, const char* name, const char* value) {
    static_cast<HeaderFields*>(context)->emplace_back(name, value != nullptr ? value : "");
    return MHD_YES;
}

// A null *state marks the first call for a request. After that, a nonzero *uploadSize means a
// piece of body, and zero means that the body is complete. Setting *uploadSize to 0 tells the
// library that the piece has been consumed.
MHD_Result handle(void* context, MHD_Connection* connection, const char* url, const char* method,
                  const char*, const char* upload, std::size_t* uploadSize, void** state) {
    Server& server = *static_cast<Server*>(context);
    auto* pending = static_cast<Pending*>(*state);
    if (pending == nullptr) {
        server.connections.headed(connection);
        pending = new Pending;
        *state = pending;
        Request& request = pending->request;
        request.method = method;
        request.path = url;
        request.token = lookup(server, connection, MHD_GET_ARGUMENT_KIND, "token");
        request.host = lookup(server, connection, MHD_HEADER_KIND, "Host");
        request.origin = lookup(server, connection, MHD_HEADER_KIND, "Origin");
        request.cookie = lookup(server, connection, MHD_HEADER_KIND, "Cookie");
        request.marker = lookup(server, connection, MHD_HEADER_KIND, MARKER_HEADER);
        request.contentType = lookup(server, connection, MHD_HEADER_KIND, "Content-Type");
        const std::string length = lookup(server, connection, MHD_HEADER_KIND, "Content-Length");
        // More than nine characters count as too large unparsed, which also keeps std::stoul
        // within range: "1000000000" has ten. A value that is not all digits is read as 0 here,
        // and the body is then measured as it arrives.
        request.bodyTooLarge =
            length.size() > 9 ||
            (!length.empty() &&
             std::stoul(length.find_first_not_of("0123456789") == std::string::npos
                            ? length
                            : "0") > BODY_MAX);
        HeaderFields fields;
        (void)server.http.get_connection_values(connection, MHD_HEADER_KIND, collectField, &fields);
        // Checked before the guard. The connection is closed with the refusal, since doubtful
        // framing leaves unclear where the next request would begin.
        if (const std::string fault = framingFault(fields); !fault.empty()) {
            Response refused = plain(400, "Bad Request: " + fault);
            refused.headers.emplace_back("Connection", "close");
            pending->answered = true;
            return answer(server, connection, request, std::move(refused));
        }
        // Before the body, and before a client that asked whether to send it is told to: what
        // the guard refuses is never read.
        if (std::optional<Response> refused = guardRefusal(request, server.guard)) {
            pending->answered = true;
            return answer(server, connection, request, std::move(*refused));
        }
        // Returning without an answer lets the library go on to the body, or to the final call if
        // there is none.
        return MHD_YES;
    }
    Request& request = pending->request;
    if (pending->answered) {
        *uploadSize = 0;
        return MHD_YES;
    }
    if (*uploadSize > 0) {
        // The whole request in its time, not only some bytes now and then.
        if (std::chrono::steady_clock::now() - pending->started > REQUEST_TIME)
            return MHD_NO;
        // The size is checked before the piece is added, so the body never grows past BODY_MAX.
        // Once the flag is set it stays set: what was gathered is dropped and later pieces are
        // ignored.
        if (!request.bodyTooLarge && request.body.size() + *uploadSize <= BODY_MAX)
            request.body.append(upload, *uploadSize);
        else
            request.bodyTooLarge = true, request.body.clear();
        *uploadSize = 0;
        return MHD_YES;
    }
    // Asked again: a chunked body is known to be too large only now.
    if (std::optional<Response> refused = guardRefusal(request, server.guard))
        return answer(server, connection, request, std::move(*refused));
    return answer(server, connection, request, route(request, server.world));
}

void completed(void* context, MHD_Connection* connection, void** state,
               MHD_RequestTerminationCode) {
    // The state is still null if the request ended before handle saw it, and deleting null does
    // nothing.
    delete static_cast<Pending*>(*state);
    *state = nullptr;
    static_cast<Server*>(context)->connections.answered(connection);
}

void noticeConnection(void* context, MHD_Connection* connection, void**,
                      MHD_ConnectionNotificationCode code) {
    Server& server = *static_cast<Server*>(context);
    // The library reports both the start and the end of a connection here; anything but the end is
    // taken as a start.
    if (code == MHD_CONNECTION_NOTIFY_CLOSED) {
        server.connections.closed(connection);
        return;
    }
    const MHD_ConnectionInfo* info =
        server.http.get_connection_info(connection, MHD_CONNECTION_INFO_CONNECTION_FD);
    if (info != nullptr)
        server.connections.started(connection, info->connect_fd);
}

} // namespace

Server::Server(const HttpLibrary& http, int listening, Guard guard, ServedWorld world,
               EventHub& events, std::chrono::milliseconds headerTime)
    : http(http), guard(std::move(guard)), world(std::move(world)), events(events),
      connections(headerTime, CONNECTIONS_MAX) {
    // A thread for each connection, so that an event stream may wait for news in its own.
    const unsigned flags =
        MHD_USE_THREAD_PER_CONNECTION | MHD_USE_INTERNAL_POLLING_THREAD | MHD_USE_POLL;
    // Callbacks may run before this returns, so the members they use are set in the initializer
    // list. They are given this, so the Server must stay where it is. The port is 0 because the
    // listening socket is passed in.
    daemon = http.start_daemon(
        flags, 0, nullptr, nullptr, handle, this, MHD_OPTION_LISTEN_SOCKET, listening,
        MHD_OPTION_CONNECTION_LIMIT, CONNECTIONS_MAX + CONNECTIONS_CLOSING,
        MHD_OPTION_CONNECTION_TIMEOUT, static_cast<unsigned>(REQUEST_TIME.count()),
        MHD_OPTION_CONNECTION_MEMORY_LIMIT, static_cast<std::size_t>(64 * 1024),
        MHD_OPTION_THREAD_STACK_SIZE, static_cast<std::size_t>(512 * 1024),
        MHD_OPTION_NOTIFY_COMPLETED, completed, this, MHD_OPTION_NOTIFY_CONNECTION,
        noticeConnection, this, MHD_OPTION_END);
    // The Server owns the socket from the start, so it closes it when no daemon has taken it over.
    if (daemon == nullptr) {
        reason = "the HTTP server did not start";
        (void)::close(listening);
    }
}

Server::~Server() {
    stop();
}

// May be called more than once: the null daemon makes a later call, such as the destructor's, do
// nothing.
void Server::stop() {
    if (daemon == nullptr)
        return;
    // The streams are ended first because stop_daemon waits for the connection threads, and one of
    // them may be waiting for news.
    events.stop();
    // Each page hears that the server stops before its connection closes; one that does not
    // read cannot hold the stop for long.
    events.waitClosed(std::chrono::milliseconds(2000));
    http.stop_daemon(daemon);
    daemon = nullptr;
}
