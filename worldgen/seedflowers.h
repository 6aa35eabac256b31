#ifndef TESSALOAM_SEEDFLOWERS_H
#define TESSALOAM_SEEDFLOWERS_H

#include "seedsearch.h"

#include <cstdint>

constexpr int FLOWERS = 5;

// Where the flora pass puts a seed's flowers, after its trees, as Mapgen plants them when the
// mods define every name it needs.
struct Flowers {
    std::int8_t columns[FLOWERS]; // in the order planted
};

// The flowers of a planting, its draws taken again from its seed, as srand and rand take them.
Flowers plantFlowers(const Planting& planting);

#endif
