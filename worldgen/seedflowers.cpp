#include "seedflowers.h"

#include <algorithm>
#include <cstdlib>

namespace {

constexpr int COLUMNS = 50;
// The size of the state that srand and rand keep, which random_r then draws the same from.
constexpr std::size_t RAND_STATE = 128;

// rand's own generator on a state of its own, so that threads each draw their seed's.
class SeedDraws {
  public:
    explicit SeedDraws(std::int32_t seed) {
        (void)initstate_r(static_cast<unsigned>(seed), state, RAND_STATE, &data);
    }
    int column() {
        std::int32_t value = 0;
        (void)random_r(&data, &value);
        return value % COLUMNS;
    }

  private:
    char state[RAND_STATE] = {};
    random_data data = {};
};

} // namespace

// The draws of the pond and trees are taken again, rejected ones included, to reach the
// flowers' first: a planting does not keep how many its trees took.
Flowers plantFlowers(const Planting& planting) {
    SeedDraws draws(planting.seed);
    const int pond = draws.column();
    int taken[3 + FLOWERS];
    const auto near = [&](int c, int count) {
        return overPondWater(c, pond) || std::find(taken, taken + count, c) != taken + count;
    };
    Flowers flowers = {};
    for (int i = 0; i < 3 + FLOWERS; i++) {
        int c;
        do {
            c = draws.column();
        } while (near(c, i));
        taken[i] = c;
        if (i >= 3)
            flowers.columns[i - 3] = static_cast<std::int8_t>(c);
    }
    return flowers;
}
