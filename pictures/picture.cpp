#include "picture.h"

#include "pngwriter.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

// The viewer's cells are 15 pixels square.
constexpr int CELL_PIXELS = 15;

bool isPng(std::string_view firstBytes) {
    return firstBytes.substr(0, PNG_SIGNATURE.size()) == PNG_SIGNATURE;
}

// The palette is in order of how many cells have each colour, so that index 0, all zero bits, is
// the commonest one, which the flat filter leaves in runs of zeros.
bool writePng(std::FILE* out, const std::uint32_t (&colours)[MAP_SIZE][MAP_SIZE], int scale,
              std::string& reason) {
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
    // Most cells first, and among as many the lower colour, so that the file depends on the
    // picture alone.
    std::sort(counts.begin(), counts.end());
    std::vector<std::uint32_t> palette;
    palette.reserve(counts.size());
    for (const auto& count : counts)
        palette.push_back(count.second);
    // Beyond 256 colours a pixel is written as its red, green and blue.
    const bool indexed = palette.size() <= 256;
    std::vector<std::uint32_t> sorted = palette;
    std::vector<std::uint8_t> indexOf;
    if (indexed) {
        std::sort(sorted.begin(), sorted.end());
        indexOf.resize(sorted.size());
        for (std::size_t i = 0; i < palette.size(); i++)
            indexOf[static_cast<std::size_t>(
                std::lower_bound(sorted.begin(), sorted.end(), palette[i]) - sorted.begin())] =
                static_cast<std::uint8_t>(i);
    } else {
        palette.clear();
    }
    auto pixel = [&](std::uint32_t colour, std::uint8_t* at) {
        if (indexed) {
            at[0] = indexOf[static_cast<std::size_t>(
                std::lower_bound(sorted.begin(), sorted.end(), colour) - sorted.begin())];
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
    errno = 0;
    PngWriter writer(out, size, size, palette, PngWriter::Filter::Flat);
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
