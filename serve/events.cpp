#include "events.h"

#include <algorithm>
#include <cstring>

EventHub::EventHub(std::size_t maxStreams, std::chrono::seconds keepAlive)
    : maxStreams(maxStreams), keepAlive(keepAlive) {}

std::string EventHub::event(const std::string& kind, const std::string& data) {
    // The data is JSON on one line, so it needs no splitting into lines of the stream.
    return "event: " + kind + "\ndata: " + data + "\n\n";
}

EventStream* EventHub::open() {
    const std::lock_guard<std::mutex> held(lock);
    if (stopped || open_.size() >= maxStreams)
        return nullptr;
    EventStream& stream = open_.emplace_back();
    stream.hub = this;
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
    changed.notify_all();
}

void EventHub::stop() {
    const std::lock_guard<std::mutex> held(lock);
    stopped = true;
    for (EventStream& stream : open_)
        stream.stopping = true;
    changed.notify_all();
}

long EventStream::read(char* buffer, std::size_t size) {
    std::unique_lock<std::mutex> held(hub->lock);
    if (out.empty()) {
        const auto news = [&] { return !world.empty() || !check.empty() || stopping; };
        if (!news() && !hub->changed.wait_for(held, hub->keepAlive, news))
            out = ": keep-alive\n\n";
        else if (!world.empty())
            out.swap(world);
        else if (!check.empty())
            out.swap(check);
        else if (stopping && !over) {
            out = EventHub::event("stopped", "{}");
            over = true;
        } else
            return -1;
    }
    const std::size_t n = std::min(size, out.size());
    std::memcpy(buffer, out.data(), n);
    out.erase(0, n);
    return static_cast<long>(n);
}

void EventStream::close() {
    hub->close(this);
}
