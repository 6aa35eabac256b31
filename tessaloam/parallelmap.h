#ifndef TESSALOAM_PARALLELMAP_H
#define TESSALOAM_PARALLELMAP_H

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

// Work cut into chunks 0, 1, ... that threads take in turn from a counter, none waiting for
// another while it has work: a search over many numbers, say.

// Runs body on jobs threads, and tick on this one ten times a second until they all returned.
// Fewer threads run when no more can start; none throws std::system_error.
void runThreads(unsigned jobs, const std::function<void()>& body,
                const std::function<void()>& tick);

// The sum of work(chunk) over the chunks, each thread keeping its own until it ends.
class ChunkSum {
  public:
    explicit ChunkSum(std::uint64_t chunks) : chunks(chunks) {}

    // Returns the sum over the chunks done: all of them, or, after stop, those before the
    // first not taken, every chunk taken being finished.
    std::uint64_t run(unsigned jobs, const std::function<std::uint64_t(std::uint64_t)>& work,
                      const std::function<void()>& tick);
    // Takes no more chunks. Any thread but a signal handler.
    void stop() { stopping.store(true); }
    // The chunks finished so far, in any order; once run returned, the first of them all.
    std::uint64_t done() const { return finished.load(); }

  private:
    const std::uint64_t chunks;
    std::atomic<std::uint64_t> next{0};
    std::atomic<std::uint64_t> finished{0};
    std::atomic<bool> stopping{false};
};

// work(chunk) on any thread; deliver(chunk, result) takes the results in the order of the
// chunks, one call at a time on whichever thread finished the next one, and returns false to
// stop. A thread takes no chunk more than window chunks past the first not delivered, so that
// what waits is bounded; within that, no thread waits for another.
template <typename Result> class OrderedMap {
  public:
    using Work = std::function<Result(std::uint64_t)>;
    using Deliver = std::function<bool(std::uint64_t, Result&)>;

    OrderedMap(std::uint64_t chunks, std::uint64_t window, Work work, Deliver deliver)
        : chunks(chunks), window(window), work(std::move(work)), deliver(std::move(deliver)),
          slots(window) {}

    // Returns the chunks delivered: every one, or, after stop, all that were taken, or, after a
    // deliver that returned false, those up to it.
    std::uint64_t run(unsigned jobs, const std::function<void()>& tick) {
        runThreads(
            jobs, [this] { take(); }, tick);
        deliverReady();
        return delivered.load();
    }
    // Takes no more chunks; those under way are finished and delivered. Any thread but a
    // signal handler.
    void stop() { stopping.store(true); }
    std::uint64_t deliveredSoFar() const { return delivered.load(); }

  private:
    struct Slot {
        std::atomic<std::uint64_t> chunk{~std::uint64_t{0}}; // the chunk whose result it holds
        Result result;
    };
    const std::uint64_t chunks;
    const std::uint64_t window;
    Work work;
    Deliver deliver;
    std::vector<Slot> slots; // chunk i in slots[i % window]
    std::atomic<std::uint64_t> next{0};
    std::atomic<std::uint64_t> delivered{0};
    std::atomic<bool> stopping{false};
    std::mutex delivering;
    bool refused = false; // a deliver returned false

    void take() {
        for (;;) {
            std::uint64_t chunk = next.load();
            for (;;) {
                if (stopping.load() || chunk >= chunks)
                    return;
                if (chunk >= delivered.load() + window) {
                    // Only a slow reader of the results fills the window: wait for it.
                    std::this_thread::sleep_for(std::chrono::microseconds(200));
                    chunk = next.load();
                } else if (next.compare_exchange_weak(chunk, chunk + 1)) {
                    break;
                }
            }
            Slot& slot = slots[chunk % window];
            slot.result = work(chunk);
            slot.chunk.store(chunk, std::memory_order_release);
            deliverReady();
        }
    }

    bool nextReady() const {
        const std::uint64_t first = delivered.load();
        return first < chunks &&
               slots[first % window].chunk.load(std::memory_order_acquire) == first;
    }

    // Whoever holds the lock delivers every result ready in order; a thread that finds it held
    // leaves its result to the holder, who looks again after letting go.
    void deliverReady() {
        while (nextReady()) {
            std::unique_lock<std::mutex> lock(delivering, std::try_to_lock);
            if (!lock.owns_lock())
                return;
            while (!refused && nextReady()) {
                const std::uint64_t chunk = delivered.load();
                Slot& slot = slots[chunk % window];
                if (!deliver(chunk, slot.result)) {
                    refused = true;
                    stopping.store(true);
                }
                slot.result = Result();
                delivered.store(chunk + 1);
            }
            if (refused)
                return;
        }
    }
};

#endif
