/*
 * Encodes the picture one row of cells at a time: a single pixel row is filled from the cells'
 * colours, then given to the PngWriter once for each pixel of the cell's height. The palette's
 * size decides whether a pixel takes one byte or three.
 */
#include "pngfile.h"

#include "pngwriter.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

bool isPng(std::string_view firstBytes) {
    // substr stops at the end of the input, so a shorter one compares unequal.
    return firstBytes.substr(0, PNG_SIGNATURE.size()) == PNG_SIGNATURE;
}

// The commonest colour is index 0, all zero bits, which the flat filter leaves in runs of zeros.
bool writePng(std::FILE* out, const Pixels& pixels, std::string& reason) {
    // Beyond 256 colours a pixel is written as its red, green and blue.
    const std::vector<std::uint32_t>& colours = pixels.colours();
    const bool indexed = colours.size() <= 256;
    const int cell = pixels.cellSize();
    const int size = pixels.size();
    const std::size_t bytesPerPixel = indexed ? 1 : 3;
    std::vector<std::uint8_t> row(static_cast<std::size_t>(size) * bytesPerPixel);
    // Cleared so that an earlier call's error is not given as the reason below.
    errno = 0;
    PngWriter writer(out, size, size, indexed ? colours : std::vector<std::uint32_t>(),
                     PngWriter::Filter::Flat);
    for (int y = 0; y < MAP_SIZE; y++) {
        for (int x = 0; x < MAP_SIZE; x++) {
            // At scale 2 a cell is 30 pixels wide, so x = 3 starts at byte 90 indexed, 270
            // otherwise.
            std::uint8_t* start = &row[static_cast<std::size_t>(x * cell) * bytesPerPixel];
            const std::size_t index = pixels.colourOf(x, y);
            if (indexed) {
                // Fits a byte, as 256 colours at most give indices up to 255.
                start[0] = static_cast<std::uint8_t>(index);
            } else {
                const std::uint32_t colour = colours[index];
                start[0] = static_cast<std::uint8_t>(colour >> 16);
                start[1] = static_cast<std::uint8_t>(colour >> 8);
                start[2] = static_cast<std::uint8_t>(colour);
            }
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
