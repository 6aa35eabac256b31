#ifndef TESSALOAM_SERVE_FINDER_H
#define TESSALOAM_SERVE_FINDER_H

// The page's "find a world": the first matches of a condition from a seed on, found by the
// kernels that `tessaloam find` runs, on the requesting connection's own thread. A page has one
// search at a time: its next one cancels the one before.

#include "seedsearch.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

// As many as find lists by default.
constexpr std::size_t FIND_MATCHES = 20;
// Searches running at once, of all pages: each takes a CPU for as long as it runs.
constexpr std::size_t FINDS_MAX = 4;
// The longest page name taken.
constexpr std::size_t PAGE_NAME_MAX = 64;

struct FindRequest {
    std::string page; // names the page that asks, so that its next search cancels this one
    std::string where;
};

struct FindAnswer {
    enum class Kind {
        found,     // matches holds the first, up to FIND_MATCHES
        malformed, // message says where the condition goes wrong, with a caret under it
        cancelled, // the page asked again before this search ended
        busy,      // FINDS_MAX searches of other pages are running
    };
    Kind kind = Kind::found;
    std::string message;
    std::vector<Planting> matches;
    std::vector<std::string> pictures; // of each match's world, "" where none could be drawn
};

class Finder {
  public:
    using Draw = std::function<std::vector<std::string>(const std::vector<std::int32_t>&)>;
    explicit Finder(Draw draw) : draw(std::move(draw)) {}

    // The matches from seed from on, wrapping past 2147483647, over every seed at most.
    FindAnswer find(const FindRequest& request, std::int32_t from);

  private:
    Draw draw;
    std::mutex lock;
    // Each page's running search, by its stop flag.
    std::map<std::string, std::shared_ptr<std::atomic<bool>>> running;
};

#endif
