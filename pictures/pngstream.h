#ifndef TESSALOAM_PNGSTREAM_H
#define TESSALOAM_PNGSTREAM_H

#include <cstdint>
#include <vector>

// The zlib stream of a PNG's image data, built for pictures whose rows mostly repeat the one
// before, as a world's do: each cell row is one new row and then the same row again and again.
// A repeated row is said once with how often it comes, so that neither the time nor the memory
// the stream takes grows with the repeats. Each row gets the filter, and each byte the deflate
// code, that make the stream smallest under a Huffman code fitted to the whole picture: the
// stream is parsed a few times, each time with the code that the parse before it gave.
class PngStream {
  public:
    // rowBytes: the bytes of a row as packed for the PNG, its filter byte left out; pixelBytes:
    // the bytes of a whole pixel, or 1 when a byte holds several.
    PngStream(std::size_t rowBytes, std::size_t pixelBytes);

    // The next row, packed.
    void addRow(const std::uint8_t* row);
    // Ends the stream; output() then holds the rest of it.
    void finish();

    // What of the stream is ready to be written; the caller takes it and clears it.
    std::vector<std::uint8_t>& output() { return ready; }

    // One row and how many times it comes again right after itself.
    struct Group {
        std::vector<std::uint8_t> row;
        long repeats = 0;
    };

  private:
    void flushBlock(bool last);

    std::size_t rowBytes;
    std::size_t pixelBytes;
    std::vector<Group> groups; // of the block not yet written
    std::size_t heldBytes = 0;
    // What the next block's rows may refer to: the stream's last row and the last new one.
    std::vector<std::uint8_t> lastRow;
    std::vector<std::uint8_t> lastNewRow;
    long lastNewDistance = 0;              // bytes back from the next row to lastNewRow; 0: none
    std::vector<std::uint8_t> previousRaw; // the last row as given, for Up and Paeth
    std::uint32_t adlerA = 1, adlerB = 0;
    std::vector<std::uint8_t> ready;
    std::uint64_t bitBuffer = 0;
    int bitCount = 0;
    bool started = false;
};

#endif
