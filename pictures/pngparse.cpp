#include "pngparse.h"

#include <algorithm>
#include <utility>

using deflate::Costs;
using deflate::distanceCost;
using deflate::MAX_MATCH;
using deflate::Piece;
using deflate::Token;
using deflate::WINDOW;

namespace {

enum Filter : std::uint8_t { NONE = 0, SUB = 1, UP = 2 };

// The stream's bytes that a row's matches may refer to: the row itself as it is parsed, the row
// before it in the stream, and an earlier new row a whole number of rows back.
struct Context {
    const std::uint8_t* before = nullptr; // the stream's previous row, or none
    const std::uint8_t* earlier = nullptr;
    long earlierDistance = 0;
};

// The cheapest tokens for a row under the costs, by dynamic programming over its bytes: at each
// byte a literal, or a match with the byte before (a run), with the pixel before, with the row
// before or with the earlier row, of its longest length or of a few short ones.
struct RowParser {
    std::vector<long> cost;
    std::vector<std::uint16_t> length, distance;
    std::vector<std::uint16_t> reach[4];

    long parse(const std::uint8_t* row, long n, long pixelBytes, const Context& context,
               const Costs& costs, std::vector<Token>* tokens) {
        long distances[4];
        const std::uint8_t* sources[4]; // the byte a match at i copies is sources[c][i]
        int candidates = 0;
        auto add = [&](long d, const std::uint8_t* source) {
            distances[candidates] = d;
            sources[candidates] = source;
            candidates++;
        };
        if (context.before != nullptr && n <= WINDOW)
            add(n, context.before);
        if (context.earlier != nullptr && context.earlierDistance <= WINDOW &&
            context.earlierDistance != n)
            add(context.earlierDistance, context.earlier);
        const std::size_t size = static_cast<std::size_t>(n) + 1;
        cost.assign(size, 0);
        length.assign(size, 0);
        distance.assign(size, 0);
        for (auto& r : reach)
            r.assign(size, 0);
        // The longest match at each byte, from the end: with a whole row back, and with the
        // byte or pixel before, whose bytes before the row are the previous row's last.
        for (int c = 0; c < candidates; c++)
            for (long i = n - 1; i >= 0; i--)
                reach[c][static_cast<std::size_t>(i)] =
                    row[i] == sources[c][i]
                        ? static_cast<std::uint16_t>(
                              std::min<long>(reach[c][static_cast<std::size_t>(i) + 1] + 1, 65535))
                        : 0;
        const long near[2] = {1, pixelBytes};
        const int nearCount = pixelBytes > 1 ? 2 : 1;
        for (int k = 0; k < nearCount; k++) {
            std::vector<std::uint16_t>& r = reach[candidates + k];
            const long d = near[k];
            for (long i = n - 1; i >= 0; i--) {
                const std::uint8_t* back = i >= d                      ? row + i - d
                                           : context.before != nullptr ? context.before + n - d + i
                                                                       : nullptr;
                r[static_cast<std::size_t>(i)] =
                    back != nullptr && row[i] == *back
                        ? static_cast<std::uint16_t>(
                              std::min<long>(r[static_cast<std::size_t>(i) + 1] + 1, 65535))
                        : 0;
            }
            distances[candidates + k] = d;
        }
        const int all = candidates + nearCount;
        int distanceCosts[4];
        for (int c = 0; c < all; c++)
            distanceCosts[c] = distanceCost(costs, distances[c]);

        constexpr long UNREACHED = 1L << 60;
        std::fill(cost.begin() + 1, cost.end(), UNREACHED);
        for (long i = 0; i < n; i++) {
            const long here = cost[static_cast<std::size_t>(i)];
            auto relax = [&](long to, long value, long len, long dist) {
                if (value < cost[static_cast<std::size_t>(to)]) {
                    cost[static_cast<std::size_t>(to)] = value;
                    length[static_cast<std::size_t>(to)] = static_cast<std::uint16_t>(len);
                    distance[static_cast<std::size_t>(to)] = static_cast<std::uint16_t>(dist);
                }
            };
            relax(i + 1, here + costs.literal[row[i]], 0, row[i]);
            for (int c = 0; c < all; c++) {
                const long longest =
                    std::min<long>({reach[c][static_cast<std::size_t>(i)], MAX_MATCH, n - i});
                if (longest < 3)
                    continue;
                const long base = here + distanceCosts[c];
                relax(i + longest, base + costs.length[longest], longest, distances[c]);
                for (long len = 3; len < longest && len <= 6; len++)
                    relax(i + len, base + costs.length[len], len, distances[c]);
            }
        }
        if (tokens != nullptr) {
            const std::size_t first = tokens->size();
            for (long i = n; i > 0;) {
                const std::size_t at = static_cast<std::size_t>(i);
                tokens->push_back({length[at], distance[at]});
                i -= length[at] == 0 ? 1 : length[at];
            }
            std::reverse(tokens->begin() + static_cast<long>(first), tokens->end());
        }
        return cost[static_cast<std::size_t>(n)];
    }
};

// Bytes that all copy the byte distance back, as matches: of the longest length but for the
// last two, whose lengths are split so that neither is too short to be a match.
long copies(long count, long distance, const Costs& costs, std::vector<Token>* tokens, long* times,
            std::vector<Token>* tail) {
    const int d = distanceCost(costs, distance);
    long full = count / MAX_MATCH;
    const long rest = count % MAX_MATCH;
    std::vector<Token> end;
    long endCost = 0;
    if (rest >= 3) {
        end.push_back({static_cast<std::uint16_t>(rest), static_cast<std::uint16_t>(distance)});
        endCost = costs.length[rest] + d;
    } else if (rest > 0 && full > 0) {
        full--;
        const long both = MAX_MATCH + rest;
        long best = -1;
        for (long a = 3; a <= both - 3 && a <= MAX_MATCH; a++) {
            if (both - a > MAX_MATCH)
                continue;
            const long c = costs.length[a] + costs.length[both - a];
            if (best < 0 || c < endCost) {
                best = a;
                endCost = c;
            }
        }
        endCost += 2L * d;
        end.push_back({static_cast<std::uint16_t>(best), static_cast<std::uint16_t>(distance)});
        end.push_back(
            {static_cast<std::uint16_t>(both - best), static_cast<std::uint16_t>(distance)});
    } else if (rest > 0) {
        return -1; // too few to copy
    }
    if (tokens != nullptr) {
        tokens->assign(full > 0 ? 1 : 0, Token{static_cast<std::uint16_t>(MAX_MATCH),
                                               static_cast<std::uint16_t>(distance)});
        *times = full;
        *tail = end;
    }
    return full * (costs.length[MAX_MATCH] + d) + endCost;
}

// The pieces of count bytes that copy the byte distance back, appended to pieces.
long appendCopies(long count, long distance, const Costs& costs, std::vector<Piece>& pieces) {
    Piece run, tail;
    const long cost = copies(count, distance, costs, &run.tokens, &run.times, &tail.tokens);
    if (!run.tokens.empty())
        pieces.push_back(std::move(run));
    if (!tail.tokens.empty())
        pieces.push_back(std::move(tail));
    return cost;
}

void filterRow(const std::uint8_t* row, const std::uint8_t* above, std::size_t bytes,
               std::size_t pixelBytes, Filter filter, std::vector<std::uint8_t>& out) {
    out.resize(bytes + 1);
    out[0] = filter;
    for (std::size_t i = 0; i < bytes; i++) {
        std::uint8_t value = row[i];
        if (filter == SUB && i >= pixelBytes)
            value = static_cast<std::uint8_t>(value - row[i - pixelBytes]);
        else if (filter == UP && above != nullptr)
            value = static_cast<std::uint8_t>(value - above[i]);
        out[i + 1] = value;
    }
}

// The filter of a group's new row, from the first of a block's passes on, and the cost of the
// row so filtered, which is set in filtered.
long cheapestFilter(RowParser& parser, const RowGroup& group, const std::uint8_t* aboveRaw,
                    std::size_t pixelBytes, const Context& context, const Costs& costs,
                    bool tryFilters, std::uint8_t& filter, std::vector<std::uint8_t>& candidate,
                    std::vector<std::uint8_t>& filtered) {
    const std::size_t rowBytes = group.row.size();
    const long n = static_cast<long>(rowBytes) + 1;
    const Filter filters[3] = {NONE, SUB, UP};
    long newCost = -1;
    for (const Filter tried : filters) {
        if (!tryFilters && tried != filter)
            continue;
        filterRow(group.row.data(), aboveRaw, rowBytes, pixelBytes, tried, candidate);
        const long c = parser.parse(candidate.data(), n, static_cast<long>(pixelBytes), context,
                                    costs, nullptr);
        if (newCost < 0 || c < newCost) {
            newCost = c;
            filter = tried;
            filtered = candidate;
        }
    }
    return newCost;
}

// Repeats of a row of zeros: unfiltered, one run of zeros across the rows, after a literal zero
// where the new row's last byte is not one.
void zeroRepeats(long k, long n, std::uint8_t lastFiltered, const Costs& costs,
                 std::vector<Piece>& pieces) {
    long count = k * n;
    if (lastFiltered != 0) {
        pieces.push_back({{{0, 0}}, 1});
        count--;
    }
    if (appendCopies(count, 1, costs, pieces) < 0)
        pieces.push_back({std::vector<Token>(static_cast<std::size_t>(count), Token{0, 0}), 1});
}

// One repeat filtered Up, its filter byte and zeros: a literal 2 and 0 and then a run, or, with
// copyBefore, a match of the row before and a run.
long upRepeat(long n, bool copyBefore, const Costs& costs, std::vector<Piece>& pieces) {
    const long zerosLeft = n - 2;
    std::vector<Piece> plain;
    long cost = costs.literal[UP] + costs.literal[0];
    plain.push_back({{{0, UP}, {0, 0}}, 1});
    const long run = zerosLeft >= 3 ? appendCopies(zerosLeft, 1, costs, plain) : -1;
    if (run < 0) {
        plain.back().tokens.insert(plain.back().tokens.end(), static_cast<std::size_t>(zerosLeft),
                                   Token{0, 0});
        cost += zerosLeft * costs.literal[0];
    } else {
        cost += run;
    }
    if (copyBefore && n <= WINDOW) {
        for (long m = 3; m <= std::min<long>(MAX_MATCH, n); m++) {
            const long left = n - m;
            if (m > 10 && m != MAX_MATCH && m != n && left % MAX_MATCH != 0 && left % MAX_MATCH > 6)
                continue;
            std::vector<Piece> copied;
            copied.push_back({{{static_cast<std::uint16_t>(m), static_cast<std::uint16_t>(n)}}, 1});
            long c = costs.length[m] + distanceCost(costs, n);
            if (left > 0) {
                const long r = appendCopies(left, 1, costs, copied);
                if (r < 0)
                    continue;
                c += r;
            }
            if (c < cost) {
                cost = c;
                plain = std::move(copied);
            }
        }
    }
    pieces.insert(pieces.end(), plain.begin(), plain.end());
    return cost;
}

// All repeats but the first filtered Up as matches of the longest length laid end to end, best
// where the rows are long: one that holds a row's filter byte, or begins right after it, copies
// the row before; the others run on the zeros. -1 where they cannot be laid so.
long laidRepeats(long k, long n, const Costs& costs, std::vector<Piece>& pieces) {
    const long bytes = (k - 1) * n;
    Piece tokens;
    long cost = 0;
    const int dn = distanceCost(costs, n), d1 = distanceCost(costs, 1);
    for (long at = 0; at < bytes;) {
        long len = std::min<long>(MAX_MATCH, bytes - at);
        if (bytes - at - len > 0 && bytes - at - len < 3)
            len = (bytes - at) / 2;
        if (len < 3)
            return -1;
        // A filter byte within, or just before: the row before it is copied.
        const long next = (at + n - 1) / n * n; // the first at or after at
        const bool holds = next < at + len || at % n == 1 || at % n == 0;
        const long d = holds ? n : 1;
        tokens.tokens.push_back({static_cast<std::uint16_t>(len), static_cast<std::uint16_t>(d)});
        cost += costs.length[len] + (holds ? dn : d1);
        at += len;
    }
    pieces.push_back(std::move(tokens));
    return cost;
}

// The k repeats of a row, each filtered Up: the first after the new row said on its own, the
// others the cheapest of laid matches, copies of the same bytes a row apart across the rows'
// ends, or each said as the first is but for a copy of the row before.
long upRepeats(long k, long n, const Costs& costs, std::vector<Piece>& pieces) {
    long cost = upRepeat(n, false, costs, pieces);
    if (k == 1)
        return cost;
    std::vector<Piece> copiedRest;
    const long copiedCost = n <= WINDOW ? appendCopies((k - 1) * n, n, costs, copiedRest) : -1;
    std::vector<Piece> rest;
    const long one = upRepeat(n, true, costs, rest);
    std::vector<Piece> laid;
    const long laidCost = n <= WINDOW ? laidRepeats(k, n, costs, laid) : -1;
    if (laidCost >= 0 && laidCost < one * (k - 1) && (copiedCost < 0 || laidCost < copiedCost)) {
        cost += laidCost;
        pieces.insert(pieces.end(), laid.begin(), laid.end());
    } else if (copiedCost >= 0 && copiedCost < one * (k - 1)) {
        cost += copiedCost;
        pieces.insert(pieces.end(), copiedRest.begin(), copiedRest.end());
    } else if (cost += one * (k - 1); rest.size() == 1) {
        rest[0].times *= k - 1;
        pieces.push_back(rest[0]);
    } else {
        for (long t = 0; t < k - 1; t++)
            pieces.insert(pieces.end(), rest.begin(), rest.end());
    }
    return cost;
}

} // namespace

std::vector<Plan> parseGroups(const std::vector<RowGroup>& groups, std::size_t rowBytes,
                              std::size_t pixelBytes, const std::vector<Costs>& costs,
                              const StreamTail& tail, bool tryFilters,
                              std::vector<std::uint8_t>& filters) {
    const long n = static_cast<long>(rowBytes) + 1;
    RowParser parser;
    std::vector<std::uint8_t> candidate;
    std::vector<Plan> plans(groups.size());
    std::vector<std::uint8_t> before = tail.lastRow, earlier = tail.lastNewRow;
    long earlierDistance = tail.lastNewDistance;
    const std::uint8_t* aboveRaw = tail.previousRaw.empty() ? nullptr : tail.previousRaw.data();
    for (std::size_t g = 0; g < groups.size(); g++) {
        const RowGroup& group = groups[g];
        const Costs& groupCosts = costs[g];
        Plan& plan = plans[g];
        Context context;
        context.before = before.empty() ? nullptr : before.data();
        context.earlier = earlier.empty() ? nullptr : earlier.data();
        context.earlierDistance = earlierDistance;
        long newCost = cheapestFilter(parser, group, aboveRaw, pixelBytes, context, groupCosts,
                                      tryFilters, filters[g], candidate, plan.filtered);
        // Unfiltered, the new row can be copied whole by its repeats.
        std::vector<std::uint8_t> unfiltered;
        long noneCost = newCost;
        if (group.repeats > 0 && filters[g] != NONE && n <= WINDOW) {
            filterRow(group.row.data(), aboveRaw, rowBytes, pixelBytes, NONE, unfiltered);
            noneCost = parser.parse(unfiltered.data(), n, static_cast<long>(pixelBytes), context,
                                    groupCosts, nullptr);
        }

        const bool zeros =
            std::all_of(group.row.begin(), group.row.end(), [](std::uint8_t b) { return b == 0; });
        const long k = group.repeats;
        std::vector<Piece> repeatPieces;
        if (k > 0 && zeros) {
            plan.repeated.assign(static_cast<std::size_t>(n), 0);
            zeroRepeats(k, n, plan.filtered.back(), groupCosts, repeatPieces);
        } else if (k > 0) {
            std::vector<Piece> upPieces;
            const long upCost = upRepeats(k, n, groupCosts, upPieces);
            // Or unfiltered repeats of an unfiltered new row, copied whole from a row back.
            std::vector<Piece> copyPieces;
            const long copyCost = n <= WINDOW ? appendCopies(k * n, n, groupCosts, copyPieces) : -1;
            if (copyCost >= 0 && noneCost + copyCost < newCost + upCost) {
                if (filters[g] != NONE) {
                    filters[g] = NONE;
                    plan.filtered = unfiltered;
                }
                repeatPieces = std::move(copyPieces);
                plan.repeated = plan.filtered;
            } else {
                repeatPieces = std::move(upPieces);
                plan.repeated.assign(static_cast<std::size_t>(n), 0);
                plan.repeated[0] = UP;
            }
        }
        Piece first;
        parser.parse(plan.filtered.data(), n, static_cast<long>(pixelBytes), context, groupCosts,
                     &first.tokens);
        plan.pieces.push_back(std::move(first));
        plan.pieces.insert(plan.pieces.end(), repeatPieces.begin(), repeatPieces.end());

        earlier = plan.filtered;
        earlierDistance = (k + 1) * n;
        before = k > 0 ? plan.repeated : plan.filtered;
        aboveRaw = group.row.data();
    }
    return plans;
}
