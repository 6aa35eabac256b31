#ifndef TESSALOAM_SERVE_CONNECTIONS_H
#define TESSALOAM_SERVE_CONNECTIONS_H

// The connections that have not yet sent a whole request line and its headers. The HTTP library
// times a connection out only when it goes quiet, so a client that sends one byte now and then
// would keep its slot for ever, and enough of them would keep the owner's page out. Here each
// gets a deadline for its headers, however slowly it dribbles, and when the slots run short the
// one that has waited longest gives its slot to the newcomer. A connection is dropped by shutting
// its socket down, which its own thread then sees as the client gone.

#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>

class Connections {
  public:
    // Drops a connection whose headers took longer than headerTime, and the oldest still waiting
    // for headers whenever more than room are open.
    Connections(std::chrono::milliseconds headerTime, unsigned room);
    ~Connections();
    Connections(const Connections&) = delete;
    Connections& operator=(const Connections&) = delete;

    // A connection accepted on the socket, which stays open until closed(key).
    void started(const void* key, int socket);
    // Its request line and headers are in; the body, if any, is timed by the library.
    void headed(const void* key);
    // A request of it answered: the next one's headers are awaited.
    void answered(const void* key);
    void closed(const void* key);

  private:
    struct Entry {
        int socket;
        std::chrono::steady_clock::time_point waitingSince;
        bool headed;
        bool dropped;
    };

    void dropLate();
    void drop(Entry& entry);

    const std::chrono::milliseconds headerTime;
    const unsigned room;
    std::mutex mutex;
    std::condition_variable changed;
    std::map<const void*, Entry> open;
    unsigned live = 0; // open and not dropped
    bool stopping = false;
    std::thread timer;
};

#endif
