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

    // The picture's width and height, in pixels.
    int size() const { return MAP_SIZE * cell; }
    // The side of a cell, in pixels.
    int cellSize() const { return cell; }
    // The distinct colours of the cells, the commonest first and among as many the lower, so
    // that the order depends on the picture alone.
    const std::vector<std::uint32_t>& colours() const { return palette; }
    // The index in colours() of the colour of the cell at column x, row y.
    std::size_t colourOf(int x, int y) const { return indices[x][y]; }

  private:
    int cell;
    std::vector<std::uint32_t> palette;
    std::size_t indices[MAP_SIZE][MAP_SIZE];
};

#endif
