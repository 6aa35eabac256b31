#ifndef TESSALOAM_SERVE_EVENTS_H
#define TESSALOAM_SERVE_EVENTS_H

// The event streams of the open pages. A page only needs the latest of each kind of news (it
// fetches the world the news is about), so a stream holds no queue: a slow reader costs one
// string of each kind, however much happens. A stream waits for news in its connection's own
// thread, which the HTTP library does not poll meanwhile; so the stream watches the page's
// socket itself, and a page that leaves gives its thread back at once, not at the next
// keep-alive.

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <list>
#include <mutex>
#include <string>

class EventHub;

class EventStream {
  public:
    EventStream() = default;
    ~EventStream();
    EventStream(const EventStream&) = delete;
    EventStream& operator=(const EventStream&) = delete;

    // Waits for news, or for the keep-alive's time, and writes what it has into the buffer; the
    // bytes written, 0 for none yet, or -1 when the stream is over.
    long read(char* buffer, std::size_t size);
    // Once the page has gone.
    void close();

  private:
    friend class EventHub;
    // Under the lock, released while waiting: until there is news or the keep-alive is due (in
    // out), or false when the page has gone.
    bool waitForNews(std::unique_lock<std::mutex>& held);

    EventHub* hub = nullptr;
    int socket = -1;   // the page's connection, watched for its end
    int wake = -1;     // an eventfd, written when there is news for this stream
    std::string out;   // written in part, the rest still to go
    std::string world; // the latest news of each kind not yet sent
    std::string check;
    bool stopping = false; // the server is stopping: say so, then end
    bool over = false;
};

class EventHub {
  public:
    EventHub(std::size_t maxStreams, std::chrono::seconds keepAlive);

    // A stream to the page on the socket that starts with the news as it stands, or nullptr
    // past the cap, once stopped or without a descriptor to wait on.
    EventStream* open(int socket);
    void close(EventStream* stream);

    // News for every stream: "world" when the world changed, "check" for check's findings.
    void publish(const std::string& kind, const std::string& data);
    // Every stream says that the server stops, then ends; no stream opens after.
    void stop();
    // Waits until every stream has said so and ended, for at most the time given.
    void waitClosed(std::chrono::milliseconds most);

  private:
    friend class EventStream;
    static std::string event(const std::string& kind, const std::string& data);
    // Under the lock: each stream's eventfd, so that its poll returns.
    void wakeAll();

    std::mutex lock;
    std::condition_variable changed;
    std::list<EventStream> open_;
    std::size_t maxStreams;
    std::chrono::seconds keepAlive;
    std::string world; // the latest of each, for a stream that opens
    std::string check;
    bool stopped = false;
};

#endif
