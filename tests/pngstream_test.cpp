// The zlib stream of a picture's rows, apart from the zlib tests: its deflate code and zlib's
// deflate function share a name.
#include "pngstream.h"

#include <algorithm>
#include <cstdint>
#include <gtest/gtest.h>
#include <vector>

// A picture of rows that never repeat is written out block by block: what the stream holds stays
// near one block of 4 MiB, however many rows come.
TEST(PngTest, AStreamOfDistinctRowsHoldsAtMostABlock) {
    const std::size_t rowBytes = 3 * 1000;
    PngStream stream(rowBytes, 3);
    std::vector<std::uint8_t> row(rowBytes, 0);
    std::size_t most = 0;
    for (std::uint32_t i = 0; i < 5000; i++) {
        for (int b = 0; b < 4; b++)
            row[static_cast<std::size_t>(b)] = static_cast<std::uint8_t>(i >> (8 * b));
        stream.addRow(row.data());
        most = std::max(most, stream.heldRowBytes());
        stream.output().clear();
    }
    stream.finish();
    EXPECT_LE(most, (std::size_t{4} << 20) + rowBytes);
    EXPECT_GE(most, std::size_t{4} << 20);
}
