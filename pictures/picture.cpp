#include "picture.h"

#include "pngwriter.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

// The viewer's cells are 15 pixels square.
constexpr int CELL_PIXELS = 15;

bool writePng(std::FILE* out, const std::uint32_t (&colours)[MAP_SIZE][MAP_SIZE], int scale,
              std::string& reason) {
    std::vector<std::uint32_t> palette;
    for (int x = 0; x < MAP_SIZE; x++) {
        for (int y = 0; y < MAP_SIZE; y++)
            palette.push_back(colours[x][y]);
    }
    std::sort(palette.begin(), palette.end());
    palette.erase(std::unique(palette.begin(), palette.end()), palette.end());
    // Beyond 256 colours a pixel is written as its red, green and blue.
    const bool indexed = palette.size() <= 256;
    if (!indexed)
        palette.clear();
    auto pixel = [&](std::uint32_t colour, std::uint8_t* at) {
        if (indexed) {
            at[0] = static_cast<std::uint8_t>(
                std::lower_bound(palette.begin(), palette.end(), colour) - palette.begin());
        } else {
            at[0] = static_cast<std::uint8_t>(colour >> 16);
            at[1] = static_cast<std::uint8_t>(colour >> 8);
            at[2] = static_cast<std::uint8_t>(colour);
        }
    };

    const int cell = CELL_PIXELS * scale;
    const int size = MAP_SIZE * cell;
    const std::size_t bytesPerPixel = indexed ? 1 : 3;
    std::vector<std::uint8_t> row(static_cast<std::size_t>(size) * bytesPerPixel);
    // Every pixel row of a row of cells is the same, and the Up filter turns each repeated row
    // into zeros, which compress to almost nothing.
    errno = 0;
    PngWriter writer(out, size, size, palette, PngWriter::Filter::Up);
    for (int y = 0; y < MAP_SIZE; y++) {
        for (int x = 0; x < MAP_SIZE; x++) {
            std::uint8_t* start = &row[static_cast<std::size_t>(x * cell) * bytesPerPixel];
            pixel(colours[x][y], start);
            for (int i = 1; i < cell; i++)
                std::copy(start, start + bytesPerPixel, start + i * bytesPerPixel);
        }
        for (int i = 0; i < cell; i++)
            writer.writeRow(row.data());
    }
    if (!writer.finish()) {
        reason = errno != 0 ? std::strerror(errno) : writer.error();
        return false;
    }
    return true;
}
