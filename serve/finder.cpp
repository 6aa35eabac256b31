/*
 * Answers a page's search for seeds that meet a condition. find() parses the condition, enters a
 * stop flag under the page's name, and tries the seeds chunk by chunk on the calling thread. The
 * lock is held just to enter and remove the flag, so searches run side by side, and a newer one of
 * the same page can raise the flag of the older.
 */
#include "finder.h"

#include "seedcondition.h"
#include "seedexpr.h"

#include <stdexcept>

namespace {

// Seeds tried between two looks at the stop flag: a few milliseconds of the slowest kernel.
constexpr std::uint64_t CHUNK = std::uint64_t{1} << 16;
constexpr std::uint64_t ALL_SEEDS = std::uint64_t{1} << 32;

} // namespace

FindAnswer Finder::find(const FindRequest& request, std::int32_t from) {
    FindAnswer answer;
    std::vector<Expression> where(1);
    if (const ExprError error = parseExpression(request.where, where[0]); !error.expected.empty()) {
        answer.kind = FindAnswer::Kind::malformed;
        answer.message = describeError(request.where, error, 0);
        return answer;
    }
    std::shared_ptr<const SeedCondition> condition;
    try {
        condition = std::make_shared<const SeedCondition>(where);
    } catch (const std::length_error&) {
        answer.kind = FindAnswer::Kind::malformed;
        answer.message = "the condition is too large once each tree in it is written out";
        return answer;
    }
    const SeedSearch search(SeedQuery(), condition);

    const auto stop = std::make_shared<std::atomic<bool>>(false);
    {
        const std::lock_guard<std::mutex> held(lock);
        const auto before = running.find(request.page);
        if (before != running.end()) {
            // The newer search takes over the entry, so a page that replaces its own search is not
            // told busy.
            before->second->store(true);
            before->second = stop;
        } else if (running.size() >= FINDS_MAX) {
            answer.kind = FindAnswer::Kind::busy;
            return answer;
        } else {
            running.emplace(request.page, stop);
        }
    }
    // Unsigned sums wrap round: after seed 2147483647 comes -2147483648. The count itself needs 64
    // bits to reach 2^32.
    const std::uint32_t first = static_cast<std::uint32_t>(from);
    for (std::uint64_t done = 0; search.possible() && done < ALL_SEEDS &&
                                 answer.matches.size() < FIND_MATCHES && !stop->load();
         done += CHUNK)
        search.find(first + static_cast<std::uint32_t>(done), CHUNK, answer.matches);
    {
        const std::lock_guard<std::mutex> held(lock);
        const auto mine = running.find(request.page);
        // After a takeover the entry belongs to the newer search and must stay.
        if (mine != running.end() && mine->second == stop)
            running.erase(mine);
    }
    if (stop->load()) {
        answer.kind = FindAnswer::Kind::cancelled;
        answer.matches.clear();
        return answer;
    }
    // The loop looks at the count between chunks, so the last can overshoot: 18 matches and 5 more
    // make 23, cut to 20.
    if (answer.matches.size() > FIND_MATCHES)
        answer.matches.resize(FIND_MATCHES);
    std::vector<std::int32_t> seeds;
    for (const Planting& match : answer.matches)
        seeds.push_back(match.seed);
    answer.pictures = draw(seeds);
    // Keeps one picture for each match even if fewer were drawn; the added ones are empty.
    answer.pictures.resize(seeds.size());
    return answer;
}
