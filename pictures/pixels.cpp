#include "pixels.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <utility>

// The viewer's cells are 15 pixels square.
constexpr int CELL_PIXELS = 15;

Pixels::Pixels(const std::uint32_t (&colours)[MAP_SIZE][MAP_SIZE], int scale)
    : cell(CELL_PIXELS * scale), indices() {
    std::vector<std::uint32_t> all;
    for (const auto& column : colours)
        all.insert(all.end(), std::begin(column), std::end(column));
    std::sort(all.begin(), all.end());
    std::vector<std::pair<long, std::uint32_t>> counts; // minus the count, so that most come first
    for (std::size_t i = 0, j; i < all.size(); i = j) {
        for (j = i; j < all.size() && all[j] == all[i];)
            j++;
        counts.emplace_back(-static_cast<long>(j - i), all[i]);
    }
    std::sort(counts.begin(), counts.end());
    palette.reserve(counts.size());
    for (const auto& count : counts)
        palette.push_back(count.second);

    // Each colour's place in the palette, looked up by the colour.
    std::vector<std::pair<std::uint32_t, std::size_t>> placeOf;
    placeOf.reserve(palette.size());
    for (std::size_t i = 0; i < palette.size(); i++)
        placeOf.emplace_back(palette[i], i);
    std::sort(placeOf.begin(), placeOf.end());
    for (int x = 0; x < MAP_SIZE; x++) {
        for (int y = 0; y < MAP_SIZE; y++) {
            const auto found = std::lower_bound(placeOf.begin(), placeOf.end(),
                                                std::make_pair(colours[x][y], std::size_t{0}));
            indices[x][y] = found->second;
        }
    }
}

int Pixels::row(int y, Samples samples, std::uint8_t* out) const {
    const int cellRow = y / cell;
    const std::size_t pixelBytes = samples == Samples::index ? 1 : 3;
    const std::size_t cellBytes = static_cast<std::size_t>(cell) * pixelBytes;
    for (int x = 0; x < MAP_SIZE; x++) {
        std::uint8_t* start = out + static_cast<std::size_t>(x) * cellBytes;
        const std::size_t index = indices[x][cellRow];
        if (samples == Samples::index) {
            std::memset(start, static_cast<int>(index), cellBytes);
            continue;
        }
        const std::uint32_t colour = palette[index];
        start[0] = static_cast<std::uint8_t>(colour >> 16);
        start[1] = static_cast<std::uint8_t>(colour >> 8);
        start[2] = static_cast<std::uint8_t>(colour);
        // The cell's first pixel, doubled until the cell is full.
        for (std::size_t filled = pixelBytes; filled < cellBytes; filled *= 2)
            std::memcpy(start + filled, start, std::min(filled, cellBytes - filled));
    }
    return cell - y % cell;
}
