// The rows of pixels that the encoders are handed: each cell a square of its colour, in either
// layout, and the count of rows alike that lets a writer ask once for each.
#include "pixels.h"

#include <cstdint>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

TEST(PixelsTest, EachRowIsItsCellsColoursAndSaysHowManyRowsAreAlike) {
    const struct {
        Pixels::Samples samples;
        int kinds; // distinct colours: an index is a byte, red, green and blue take any number
    } layouts[] = {{Pixels::Samples::index, 200}, {Pixels::Samples::rgb, 2500}};
    for (const auto& layout : layouts) {
        // Neighbours apart in every column and row, so that a pixel of the wrong cell shows.
        static std::uint32_t colours[MAP_SIZE][MAP_SIZE];
        for (int x = 0; x < MAP_SIZE; x++)
            for (int y = 0; y < MAP_SIZE; y++)
                colours[x][y] =
                    static_cast<std::uint32_t>((x * 53 + y * 17) % layout.kinds) * 0x1a2bu;
        const std::size_t pixelBytes = layout.samples == Pixels::Samples::index ? 1 : 3;
        for (const int scale : {1, 2, 16}) {
            const Pixels pixels(colours, scale);
            const int cell = 15 * scale;
            ASSERT_EQ(pixels.size(), MAP_SIZE * cell);
            const std::vector<std::uint32_t>& palette = pixels.colours();
            // One byte past the last pixel, which the row must leave alone.
            std::vector<std::uint8_t> row(static_cast<std::size_t>(pixels.size()) * pixelBytes + 1,
                                          0xa5);
            for (const int y : {0, 1, cell - 1, cell, 7 * cell + 3, pixels.size() - 1}) {
                const std::string where = "scale " + std::to_string(scale) + ", " +
                                          (pixelBytes == 1 ? "index" : "rgb") + ", row " +
                                          std::to_string(y);
                EXPECT_EQ(pixels.row(y, layout.samples, row.data()), cell - y % cell) << where;
                EXPECT_EQ(row.back(), 0xa5) << where;
                int wrong = 0;
                for (int px = 0; px < pixels.size() && wrong < 3; px++) {
                    const std::uint8_t* pixel = &row[static_cast<std::size_t>(px) * pixelBytes];
                    const std::uint32_t got =
                        pixelBytes == 3
                            ? static_cast<std::uint32_t>(pixel[0] << 16 | pixel[1] << 8 | pixel[2])
                        : pixel[0] < palette.size() ? palette[pixel[0]]
                                                    : ~0u;
                    const std::uint32_t want = colours[px / cell][y / cell];
                    if (got != want) {
                        ADD_FAILURE() << where << ", pixel " << px << ": " << std::hex << got
                                      << " instead of " << want;
                        wrong++;
                    }
                }
            }
        }
    }
}

} // namespace
