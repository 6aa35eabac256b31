/*
 * Turns a world's cell colours into a counted palette and one palette index a cell, from which
 * rows of pixels are made on request. The constructor does all the counting and looking up, so
 * row() only reads what it stored and no full picture is held in memory. An outline colour goes
 * through the same palette as the cells, so an indexed encoder needs no special case for borders.
 */
#include "pixels.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <utility>

// The viewer's cells are 15 pixels square.
constexpr int CELL_PIXELS = 15;

namespace {

// The distinct colours, the commonest first and among as many the lower.
std::vector<std::uint32_t> paletteOf(std::vector<std::uint32_t> all) {
    // Sorting brings equal colours together, so each run's length is its count: 5, 5, 9, 3 gives
    // the palette 5, 3, 9.
    std::sort(all.begin(), all.end());
    std::vector<std::pair<long, std::uint32_t>> counts; // minus the count, so that most come first
    for (std::size_t i = 0, j; i < all.size(); i = j) {
        for (j = i; j < all.size() && all[j] == all[i];)
            j++;
        counts.emplace_back(-static_cast<long>(j - i), all[i]);
    }
    std::sort(counts.begin(), counts.end());
    std::vector<std::uint32_t> palette;
    palette.reserve(counts.size());
    for (const auto& count : counts)
        palette.push_back(count.second);
    return palette;
}

} // namespace

// The empty braces make an array of all false, so no cell is bordered and the outline colour 0 is
// not counted.
Pixels::Pixels(const std::uint32_t (&colours)[MAP_SIZE][MAP_SIZE], int scale)
    : Pixels(colours, scale, {}, 0) {}

Pixels::Pixels(const std::uint32_t (&colours)[MAP_SIZE][MAP_SIZE], int scale,
               const bool (&outlined)[MAP_SIZE][MAP_SIZE], std::uint32_t outline)
    : cell(CELL_PIXELS * scale), indices() {
    std::vector<std::uint32_t> all;
    for (const auto& column : colours)
        all.insert(all.end(), std::begin(column), std::end(column));
    // A border is counted as one more cell of its colour.
    for (int x = 0; x < MAP_SIZE; x++) {
        for (int y = 0; y < MAP_SIZE; y++) {
            borders[x][y] = outlined[x][y];
            if (outlined[x][y])
                all.push_back(outline);
        }
    }
    palette = paletteOf(all);

    // Each colour's place in the palette, looked up by the colour.
    std::vector<std::pair<std::uint32_t, std::size_t>> placeOf;
    placeOf.reserve(palette.size());
    for (std::size_t i = 0; i < palette.size(); i++)
        placeOf.emplace_back(palette[i], i);
    std::sort(placeOf.begin(), placeOf.end());
    // Places are 0 or more, so the search for (colour, 0) stops at the colour's own pair. The
    // colour must be in the palette, or the result is another's place or the end.
    const auto place = [&](std::uint32_t colour) {
        return std::lower_bound(placeOf.begin(), placeOf.end(),
                                std::make_pair(colour, std::size_t{0}))
            ->second;
    };
    for (int x = 0; x < MAP_SIZE; x++) {
        for (int y = 0; y < MAP_SIZE; y++)
            indices[x][y] = place(colours[x][y]);
    }
    // With no cell outlined the colour may be missing from the palette and must not be looked up;
    // outlineIndex then stays 0, which row() uses for bordered cells alone.
    if (std::find(all.begin(), all.end(), outline) != all.end())
        outlineIndex = place(outline);
}

int Pixels::row(int y, Samples samples, std::uint8_t* out) const {
    const int cellRow = y / cell;
    const int inCell = y % cell;
    const bool edge = inCell == 0 || inCell == cell - 1;
    const std::size_t pixelBytes = samples == Samples::index ? 1 : 3;
    const std::size_t cellBytes = static_cast<std::size_t>(cell) * pixelBytes;
    const auto pixel = [&](std::uint8_t* at, std::size_t index) {
        if (samples == Samples::index) {
            at[0] = static_cast<std::uint8_t>(index);
            return;
        }
        const std::uint32_t colour = palette[index];
        at[0] = static_cast<std::uint8_t>(colour >> 16);
        at[1] = static_cast<std::uint8_t>(colour >> 8);
        at[2] = static_cast<std::uint8_t>(colour);
    };
    bool bordered = false;
    for (int x = 0; x < MAP_SIZE; x++) {
        std::uint8_t* start = out + static_cast<std::size_t>(x) * cellBytes;
        const bool border = borders[x][cellRow];
        bordered = bordered || border;
        const std::size_t index = border && edge ? outlineIndex : indices[x][cellRow];
        if (samples == Samples::index) {
            std::memset(start, static_cast<int>(index), cellBytes);
        } else {
            // At 45 bytes a cell the filled part grows 3, 6, 12, 24, and the last copy is cut to
            // the 21 bytes left.
            pixel(start, index);
            // The cell's first pixel, doubled until the cell is full.
            for (std::size_t filled = pixelBytes; filled < cellBytes; filled *= 2)
                std::memcpy(start + filled, start, std::min(filled, cellBytes - filled));
        }
        if (border) {
            pixel(start, outlineIndex);
            pixel(start + cellBytes - pixelBytes, outlineIndex);
        }
    }
    // A bordered cell's first and last rows differ from those between them.
    if (!bordered)
        return cell - inCell;
    // One bordered cell splits the whole row of cells: with cells of 15 pixels the counts are 1,
    // then 13 from the second row, then 1.
    return edge ? 1 : cell - 1 - inCell;
}
