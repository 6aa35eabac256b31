/*
 * Sends server-sent events to the open pages. publish() keeps the latest event of each kind,
 * copies it into each open stream over one not yet sent, and wakes the streams through their
 * eventfds. Each stream's read() waits for that, moves one event into out and hands it over piece
 * by piece. The hub's one lock guards the streams' contents as well as its own.
 */
#include "events.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

EventHub::EventHub(std::size_t maxStreams, std::chrono::seconds keepAlive)
    : maxStreams(maxStreams), keepAlive(keepAlive) {}

std::string EventHub::event(const std::string& kind, const std::string& data) {
    // The data is JSON on one line, so it needs no splitting into lines of the stream.
    return "event: " + kind + "\ndata: " + data + "\n\n";
}

EventStream* EventHub::open(int socket) {
    const std::lock_guard<std::mutex> held(lock);
    if (stopped || open_.size() >= maxStreams)
        return nullptr;
    const int wake = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (wake < 0)
        return nullptr;
    // A list does not move its elements, so the pointer handed out stays good until close()
    // removes the stream.
    EventStream& stream = open_.emplace_back();
    stream.hub = this;
    stream.socket = socket;
    stream.wake = wake;
    // A page that lost the stream asks again soon, not after the browser's default.
    stream.out = "retry: 2000\n\n";
    stream.world = world;
    stream.check = check;
    return &stream;
}

void EventHub::close(EventStream* stream) {
    const std::lock_guard<std::mutex> held(lock);
    open_.remove_if([&](const EventStream& each) { return &each == stream; });
    changed.notify_all();
}

void EventHub::waitClosed(std::chrono::milliseconds most) {
    std::unique_lock<std::mutex> held(lock);
    (void)changed.wait_for(held, most, [&] { return open_.empty(); });
}

void EventHub::publish(const std::string& kind, const std::string& data) {
    const std::lock_guard<std::mutex> held(lock);
    std::string& latest = kind == "world" ? world : check;
    latest = event(kind, data);
    for (EventStream& stream : open_)
        (kind == "world" ? stream.world : stream.check) = latest;
    wakeAll();
}

void EventHub::wakeAll() {
    const std::uint64_t one = 1;
    // A failed write can be ignored: an eventfd whose counter is full is readable already, so the
    // poll returns anyway.
    for (EventStream& stream : open_)
        (void)!write(stream.wake, &one, sizeof one);
}

void EventHub::stop() {
    const std::lock_guard<std::mutex> held(lock);
    stopped = true;
    for (EventStream& stream : open_)
        stream.stopping = true;
    wakeAll();
}

bool EventStream::waitForNews(std::unique_lock<std::mutex>& held) {
    while (world.empty() && check.empty() && !stopping) {
        pollfd fds[] = {{socket, POLLRDHUP, 0}, {wake, POLLIN, 0}};
        // The lock is let go so that publish() can run during the poll. News that comes between
        // the unlock and the poll is not lost, because the eventfd stays readable until it is
        // read.
        held.unlock();
        const int ready = poll(fds, 2, static_cast<int>(hub->keepAlive.count() * 1000));
        std::uint64_t count;
        (void)!::read(wake, &count, sizeof count);
        held.lock();
        if ((fds[0].revents & (POLLRDHUP | POLLHUP | POLLERR)) || (ready < 0 && errno != EINTR))
            return false;
        // A line that starts with a colon is a comment to the browser, which raises no event for
        // it.
        if (ready == 0) {
            out = ": keep-alive\n\n";
            return true;
        }
    }
    return true;
}

long EventStream::read(char* buffer, std::size_t size) {
    std::unique_lock<std::mutex> held(hub->lock);
    // What is left of an event goes out before another is taken, so events do not mix: 25 bytes
    // through a buffer of 10 leave as 10, 10 and 5. Then the world comes before the check, and
    // both before the farewell.
    if (out.empty()) {
        if (!waitForNews(held))
            return -1;
        if (!out.empty()) {
            // the keep-alive
        } else if (!world.empty()) {
            out.swap(world);
        } else if (!check.empty()) {
            out.swap(check);
        } else if (stopping && !over) {
            out = EventHub::event("stopped", "{}");
            over = true;
        } else {
            return -1;
        }
    }
    const std::size_t n = std::min(size, out.size());
    std::memcpy(buffer, out.data(), n);
    out.erase(0, n);
    return static_cast<long>(n);
}

EventStream::~EventStream() {
    if (wake >= 0)
        (void)::close(wake);
}

void EventStream::close() {
    // The hub destroys this stream here, so nothing may touch it afterwards.
    hub->close(this);
}
