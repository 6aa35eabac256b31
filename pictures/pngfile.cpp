#include "pngfile.h"

#include "pngwriter.h"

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
    const int size = pixels.size();
    const Pixels::Samples samples = indexed ? Pixels::Samples::index : Pixels::Samples::rgb;
    std::vector<std::uint8_t> row(static_cast<std::size_t>(size) * (indexed ? 1 : 3));
    errno = 0;
    PngWriter writer(out, size, size, indexed ? colours : std::vector<std::uint32_t>(),
                     PngWriter::Filter::Flat);
    for (int y = 0; y < size;) {
        for (int alike = pixels.row(y, samples, row.data()); alike > 0; alike--, y++)
            writer.writeRow(row.data());
    }
    if (!writer.finish()) {
        reason = errno != 0 ? std::strerror(errno) : writer.error();
        return false;
    }
    return true;
}
