#ifndef TESSALOAM_PIXELS_H
#define TESSALOAM_PIXELS_H

#include "map.h"

#include <cstdint>
#include <vector>

// The viewer's picture of a world, which every picture format encodes: each cell a square of
// 15 by 15 pixels, the viewer's, times scale, in the cell's colour. The colours are counted once
// here, so that no format orders them its own way.
class Pixels {
  public:
    // colours[x][y] is the cell's colour, 0xRRGGBB; scale is from 1 up.
    Pixels(const std::uint32_t (&colours)[MAP_SIZE][MAP_SIZE], int scale);
    // The same with the cells marked in outlined drawn with a one-pixel border in outline, as a
    // picture of what changed marks its cells.
    Pixels(const std::uint32_t (&colours)[MAP_SIZE][MAP_SIZE], int scale,
           const bool (&outlined)[MAP_SIZE][MAP_SIZE], std::uint32_t outline);

    // The picture's width and height, in pixels.
    int size() const { return MAP_SIZE * cell; }
    // The distinct colours of the cells, the commonest first and among as many the lower, so
    // that the order depends on the picture alone.
    const std::vector<std::uint32_t>& colours() const { return palette; }
    // The index in colours() of the colour of the cell at column x, row y.
    std::size_t colourOf(int x, int y) const { return indices[x][y]; }

    // How an encoder lays a pixel out in bytes: its index in colours() (which then holds at most
    // 256), or its red, green and blue.
    enum class Samples { index, rgb };
    // The row of pixels y, from the top, on out: size() pixels of one byte or three. Returns how
    // many rows from y on, y's own included, are the same, so that a writer asks once for each.
    int row(int y, Samples samples, std::uint8_t* out) const;

  private:
    int cell;
    std::vector<std::uint32_t> palette;
    std::size_t indices[MAP_SIZE][MAP_SIZE];
    bool borders[MAP_SIZE][MAP_SIZE] = {};
    std::size_t outlineIndex = 0;
};

#endif
