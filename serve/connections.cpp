/*
 * Shuts down connections that are too slow with their headers, or too many. The calls started,
 * headed, answered and closed move an entry through its life, while the timer thread in dropLate()
 * sleeps until the nearest deadline; one mutex guards all they share. A dropped entry stays in the
 * map until closed() removes it, but no longer counts in live.
 */
#include "connections.h"

#include <sys/socket.h>

// The timer is the last member declared, so the mutex, the map and the flags exist before its
// thread uses them.
Connections::Connections(std::chrono::milliseconds headerTime, unsigned room)
    : headerTime(headerTime), room(room), timer([this] { dropLate(); }) {}

Connections::~Connections() {
    {
        const std::lock_guard<std::mutex> lock(mutex);
        stopping = true;
    }
    changed.notify_one();
    timer.join();
}

// Under the lock, which closed() takes too: the socket is still the connection's, since the
// library closes it only after saying so.
void Connections::drop(Entry& entry) {
    (void)shutdown(entry.socket, SHUT_RDWR);
    entry.dropped = true;
    live--;
}

void Connections::started(const void* key, int socket) {
    const std::lock_guard<std::mutex> lock(mutex);
    open[key] = {socket, std::chrono::steady_clock::now(), false, false};
    live++;
    // With room for 2, a newcomer beside one connection waiting and one headed makes 3, and the
    // waiting one goes. If both others are headed nothing can be dropped, and live stays above
    // room.
    while (live > room) {
        Entry* oldest = nullptr;
        for (auto& [other, waiting] : open)
            if (!waiting.headed && !waiting.dropped && other != key &&
                (oldest == nullptr || waiting.waitingSince < oldest->waitingSince))
                oldest = &waiting;
        if (oldest == nullptr)
            break;
        drop(*oldest);
    }
    changed.notify_one();
}

void Connections::headed(const void* key) {
    const std::lock_guard<std::mutex> lock(mutex);
    const auto found = open.find(key);
    // The timer needs no wakeup here: at the old deadline it finds the entry headed and passes
    // over it.
    if (found != open.end())
        found->second.headed = true;
}

void Connections::answered(const void* key) {
    const std::lock_guard<std::mutex> lock(mutex);
    const auto found = open.find(key);
    if (found == open.end())
        return;
    found->second.headed = false;
    found->second.waitingSince = std::chrono::steady_clock::now();
    changed.notify_one();
}

void Connections::closed(const void* key) {
    const std::lock_guard<std::mutex> lock(mutex);
    const auto found = open.find(key);
    if (found == open.end())
        return;
    // drop() has already taken a dropped connection out of live, so it must not be subtracted
    // twice.
    if (!found->second.dropped)
        live--;
    open.erase(found);
}

void Connections::dropLate() {
    std::unique_lock<std::mutex> lock(mutex);
    while (!stopping) {
        const auto now = std::chrono::steady_clock::now();
        auto next = std::chrono::steady_clock::time_point::max();
        for (auto& [key, entry] : open) {
            if (entry.headed || entry.dropped)
                continue;
            const auto deadline = entry.waitingSince + headerTime;
            if (deadline <= now)
                drop(entry);
            else if (deadline < next)
                next = deadline;
        }
        // Asleep until the next deadline, or until a connection comes: no wakeup at rest.
        if (next == std::chrono::steady_clock::time_point::max())
            changed.wait(lock);
        else
            changed.wait_until(lock, next);
    }
}
