#include "plain_planting.h"

#include <cstdlib>

namespace {

// After srand: the pond's draw, then each tree's until one stands neither over the pond's
// water nor on another trunk.
Planting drawPlanting(std::int32_t seed) {
    Planting planting = {seed, static_cast<std::int8_t>(std::rand() % 50), {}};
    for (int tree = 0; tree < 3; tree++) {
        int c;
        bool rejected;
        do {
            c = std::rand() % 50;
            rejected = std::abs(c - planting.pond) <= 2;
            for (int other = 0; other < tree; other++)
                rejected = rejected || planting.trunks[other] == c;
        } while (rejected);
        planting.trunks[tree] = static_cast<std::int8_t>(c);
    }
    return planting;
}

} // namespace

Planting plainPlanting(std::int32_t seed) {
    std::srand(static_cast<unsigned>(seed));
    return drawPlanting(seed);
}

// Each flower is drawn again while its column holds a trunk or another flower's stem, or is
// over the pond's water.
PlainFlora plainFlora(std::int32_t seed) {
    std::srand(static_cast<unsigned>(seed));
    PlainFlora world = {drawPlanting(seed), {}};
    for (int flower = 0; flower < 5; flower++) {
        int c;
        bool rejected;
        do {
            c = std::rand() % 50;
            rejected = std::abs(c - world.planting.pond) <= 2;
            for (const std::int8_t trunk : world.planting.trunks)
                rejected = rejected || trunk == c;
            for (int other = 0; other < flower; other++)
                rejected = rejected || world.flowers[other] == c;
        } while (rejected);
        world.flowers[flower] = c;
    }
    return world;
}
