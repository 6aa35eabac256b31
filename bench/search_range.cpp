// Counts the seeds that meet conditions in a fixed range from seed 0, single-threaded, so that
// callgrind's instructions over two ranges give what a seed costs, whatever the load:
//   search_range COUNT [EXPR]...
#include "seedcondition.h"
#include "seedsearch.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    if (argc < 2) {
        (void)std::fputs("usage: search_range COUNT [EXPR]...\n", stderr);
        return 2;
    }
    std::vector<Expression> expressions(static_cast<std::size_t>(argc - 2));
    for (int i = 2; i < argc; i++) {
        const ExprError error =
            parseExpression(argv[i], expressions[static_cast<std::size_t>(i - 2)]);
        if (!error.expected.empty()) {
            (void)std::fprintf(
                stderr, "search_range: %s\n",
                describeError(argv[i], error, std::strlen("search_range: ")).c_str());
            return 2;
        }
    }
    const SeedSearch search(SeedQuery{}, std::make_shared<const SeedCondition>(expressions));
    const std::uint64_t count = std::strtoull(argv[1], nullptr, 10);
    (void)std::printf("%llu\n",
                      static_cast<unsigned long long>(search.countMatches(1u << 20, count)));
    return 0;
}
