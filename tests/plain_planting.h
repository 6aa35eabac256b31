#ifndef TESSALOAM_TESTS_PLAIN_PLANTING_H
#define TESSALOAM_TESTS_PLAIN_PLANTING_H

#include "seedsearch.h"

#include <cstdint>

// Where a seed puts the pond and trees, the plain way: the C library's generator seeded and
// drawn as Mapgen draws. The search and its kernels are held to it.
Planting plainPlanting(std::int32_t seed);

// The same with the flowers that the flora pass plants after the trees.
struct PlainFlora {
    Planting planting;
    int flowers[5];
};
PlainFlora plainFlora(std::int32_t seed);

#endif
