#ifndef TESSALOAM_PNGSTREAM_H
#define TESSALOAM_PNGSTREAM_H

#include "deflatecode.h"
#include "pngparse.h"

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
    // The bytes of the distinct rows held for the next block, which stay under a bound however
    // large the picture is.
    std::size_t heldRowBytes() const { return heldBytes; }

  private:
    // Writes the rows held as deflate blocks; the last ends the stream.
    void flushBlock(bool last);
    std::vector<Plan> cheapestParse() const;
    void emitBlocks(const std::vector<Plan>& plans,
                    const std::vector<deflate::Frequencies>& frequencies,
                    const std::vector<std::size_t>& ends, bool last);
    void putBits(std::uint32_t value, int bits);
    void addToAdler(const std::vector<Plan>& plans);

    std::size_t rowBytes;
    std::size_t pixelBytes;
    std::vector<RowGroup> groups; // of the block not yet written
    std::size_t heldBytes = 0;
    StreamTail tail; // what the next block's rows may refer to
    std::uint32_t adlerA = 1, adlerB = 0;
    std::vector<std::uint8_t> ready;
    std::uint64_t bitBuffer = 0;
    int bitCount = 0;
    bool started = false;
};

#endif
