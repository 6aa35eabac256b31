#ifndef TESSALOAM_PNGWRITER_H
#define TESSALOAM_PNGWRITER_H

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

struct PngState;

// Writes a PNG picture through libpng one row at a time, so that the memory it takes does not
// depend on the picture's height. With a palette (at most 256 colours, 0xRRGGBB) a row holds one
// palette index a pixel, and the file uses the fewest bits a pixel that the palette allows;
// without one a row holds three bytes a pixel, red, green and blue.
class PngWriter {
  public:
    // Flat suits pictures of a few flat colours in large squares, whose rows mostly repeat the
    // one before: each row gets the filter that leaves the longest runs of zeros, and the data
    // is compressed as hard as zlib can.
    enum class Filter { Default, Flat };

    PngWriter(FILE* out, int width, int height, const std::vector<std::uint32_t>& palette = {},
              Filter filter = Filter::Default);
    ~PngWriter();
    PngWriter(const PngWriter&) = delete;
    PngWriter& operator=(const PngWriter&) = delete;

    // Each returns false once anything failed; error() then says what.
    bool writeRow(const std::uint8_t* row);
    // Writes the end of the file after the last row; the stream is left open.
    bool finish();
    const std::string& error() const { return message; }

  private:
    PngState* state;
    std::string message;
};

#endif
