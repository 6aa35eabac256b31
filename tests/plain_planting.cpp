#include "plain_planting.h"

#include <cstdlib>

Planting plainPlanting(std::int32_t seed) {
    std::srand(static_cast<unsigned>(seed));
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
