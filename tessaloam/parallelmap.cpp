/*
 * Shares numbered chunks of work among threads while the calling thread keeps a tick going.
 * ChunkSum::run gives runThreads a body that draws chunks from an atomic counter until they run
 * out or stop is called, then adds the thread's own sum to the total under a lock. Every thread is
 * joined before the total is returned.
 */
#include "parallelmap.h"

#include <condition_variable>
#include <system_error>

void runThreads(unsigned jobs, const std::function<void()>& body,
                const std::function<void()>& tick) {
    std::mutex mutex;
    std::condition_variable ended;
    unsigned running = 0;
    std::vector<std::thread> threads;
    for (unsigned i = 0; i < jobs; i++) {
        {
            const std::lock_guard<std::mutex> lock(mutex);
            // Counted before the thread starts: a quick body would otherwise decrement first and
            // wrap the unsigned count.
            running++;
        }
        try {
            threads.emplace_back([&] {
                body();
                const std::lock_guard<std::mutex> lock(mutex);
                running--;
                ended.notify_one();
            });
        } catch (const std::system_error&) {
            {
                const std::lock_guard<std::mutex> lock(mutex);
                running--;
            }
            if (threads.empty())
                throw;
            break;
        }
    }
    std::unique_lock<std::mutex> lock(mutex);
    while (!ended.wait_for(lock, std::chrono::milliseconds(100), [&] { return running == 0; })) {
        // Released during tick, so that threads ending meanwhile can count themselves off.
        lock.unlock();
        tick();
        lock.lock();
    }
    lock.unlock();
    for (std::thread& thread : threads)
        thread.join();
}

std::uint64_t ChunkSum::run(unsigned jobs, const std::function<std::uint64_t(std::uint64_t)>& work,
                            const std::function<void()>& tick) {
    std::mutex mutex;
    std::uint64_t total = 0;
    runThreads(
        jobs,
        [&] {
            std::uint64_t own = 0;
            while (!stopping.load()) {
                // Unless stopped, each thread overshoots once: 4 threads over 10 chunks leave next
                // at 14.
                const std::uint64_t chunk = next.fetch_add(1);
                if (chunk >= chunks)
                    break;
                own += work(chunk);
                finished.fetch_add(1);
            }
            const std::lock_guard<std::mutex> lock(mutex);
            total += own;
        },
        tick);
    return total;
}
