/*
 * Writes a PNG to an open FILE, framing the chunks and their checksums itself and leaving the
 * compressed image data to PngStream. The constructor puts out the signature, IHDR and, for
 * indexed pictures, PLTE; each row is then packed if it needs fewer than eight bits a pixel and
 * handed to the stream, whose output leaves as IDAT chunks. finish() must follow the last row, as
 * it flushes the stream and adds IEND. The first failed write is kept in PngState and stops later
 * output.
 */
#include "pngwriter.h"

#include "pngstream.h"

#include <cerrno>
#include <cstring>
#include <memory>

namespace {

std::uint32_t crcTable[256];

// Works out the CRC of each single byte, bit by bit with the lowest bit first, so that crc() needs
// just one lookup a byte. It must have run before the first chunk is written.
void fillCrcTable() {
    for (std::uint32_t n = 0; n < 256; n++) {
        std::uint32_t c = n;
        for (int k = 0; k < 8; k++)
            c = (c & 1) != 0 ? 0xedb88320u ^ (c >> 1) : c >> 1;
        crcTable[n] = c;
    }
}

// Takes and returns the raw running value, so a checksum can go on over several buffers. The
// caller starts it with all bits set and flips the result at the end, as chunk() does.
std::uint32_t crc(std::uint32_t c, const std::uint8_t* bytes, std::size_t length) {
    for (std::size_t i = 0; i < length; i++)
        c = crcTable[(c ^ bytes[i]) & 0xff] ^ (c >> 8);
    return c;
}

void putBig(std::vector<std::uint8_t>& out, std::uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<std::uint8_t>(value >> shift));
}

// The smallest PNG depth that can hold every index: 5 colours need indices up to 4, which is more
// than 2 bits can say, so they get 4.
int bitDepthFor(std::size_t colours) {
    if (colours <= 2)
        return 1;
    if (colours <= 4)
        return 2;
    if (colours <= 16)
        return 4;
    return 8;
}

// IDAT chunks are written once this much of the stream is ready, so that memory stays bounded.
constexpr std::size_t CHUNK_BYTES = 1 << 16;

} // namespace

struct PngState {
    FILE* out = nullptr;
    bool failed = false;
    int error = 0;
    int depth = 8;
    std::size_t width = 0;
    std::size_t pixelBytes = 1;
    bool indexed = false;
    std::vector<std::uint8_t> packed;
    std::vector<std::uint8_t> lastRow; // as given, before packing
    std::unique_ptr<PngStream> stream;

    // The length field counts the data alone, while the CRC covers type and data but not the
    // length, hence the skip of four bytes into head.
    bool chunk(const char* type, const std::uint8_t* data, std::size_t length) {
        std::vector<std::uint8_t> head;
        putBig(head, static_cast<std::uint32_t>(length));
        head.insert(head.end(), type, type + 4);
        std::uint32_t c = crc(0xffffffffu, head.data() + 4, 4);
        c = crc(c, data, length) ^ 0xffffffffu;
        std::vector<std::uint8_t> tail;
        putBig(tail, c);
        if (std::fwrite(head.data(), 1, head.size(), out) != head.size() ||
            (length > 0 && std::fwrite(data, 1, length, out) != length) ||
            std::fwrite(tail.data(), 1, tail.size(), out) != tail.size()) {
            // errno is saved at once, since later library calls may change it before the caller
            // looks.
            error = errno;
            failed = true;
        }
        return !failed;
    }

    // Everything ready goes out as one chunk, so CHUNK_BYTES is the least size of an IDAT before
    // the end, not the greatest. With all set, a smaller remainder is written too, but not an
    // empty one.
    bool writeReady(bool all) {
        std::vector<std::uint8_t>& ready = stream->output();
        if (ready.size() >= CHUNK_BYTES || (all && !ready.empty())) {
            if (!chunk("IDAT", ready.data(), ready.size()))
                return false;
            ready.clear();
        }
        return true;
    }
};

PngWriter::PngWriter(FILE* out, int width, int height, const std::vector<std::uint32_t>& palette,
                     Filter)
    : state(new PngState) {
    // The initialiser of a static local runs once, so the table is filled by the first writer and
    // shared by later ones.
    static const bool tabled = (fillCrcTable(), true);
    (void)tabled;
    state->out = out;
    state->width = static_cast<std::size_t>(width);
    // An empty palette, or one of more than 256 colours, gives an RGB picture, whose rows are read
    // as three bytes a pixel.
    state->indexed = !palette.empty() && palette.size() <= 256;
    state->depth = state->indexed ? bitDepthFor(palette.size()) : 8;
    state->pixelBytes = state->indexed ? 1 : 3;
    // Rounded up to whole bytes: 10 pixels of 2 bits are 20 bits, and (20 + 7) / 8 gives 3 bytes.
    const std::size_t rowBytes =
        state->indexed ? (state->width * static_cast<std::size_t>(state->depth) + 7) / 8
                       : state->width * 3;
    state->packed.assign(rowBytes, 0);
    state->stream = std::make_unique<PngStream>(rowBytes, state->pixelBytes);

    static const std::uint8_t SIGNATURE[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    std::vector<std::uint8_t> header;
    putBig(header, static_cast<std::uint32_t>(width));
    putBig(header, static_cast<std::uint32_t>(height));
    header.push_back(static_cast<std::uint8_t>(state->depth));
    header.push_back(state->indexed ? 3 : 2); // palette or RGB
    header.insert(header.end(), {0, 0, 0});   // deflate, adaptive filters, no interlace
    if (std::fwrite(SIGNATURE, 1, sizeof SIGNATURE, out) != sizeof SIGNATURE) {
        state->error = errno;
        state->failed = true;
    }
    if (!state->failed && state->chunk("IHDR", header.data(), header.size()) && state->indexed) {
        std::vector<std::uint8_t> colours;
        for (const std::uint32_t c : palette) {
            colours.push_back(static_cast<std::uint8_t>(c >> 16));
            colours.push_back(static_cast<std::uint8_t>(c >> 8));
            colours.push_back(static_cast<std::uint8_t>(c));
        }
        state->chunk("PLTE", colours.data(), colours.size());
    }
    if (state->failed)
        message = "write failed";
}

PngWriter::~PngWriter() {
    delete state;
}

bool PngWriter::writeRow(const std::uint8_t* row) {
    if (!state->failed) {
        const std::uint8_t* packed = row;
        // A picture's rows mostly repeat: a row packed already is not packed again.
        const bool same =
            !state->lastRow.empty() && std::memcmp(state->lastRow.data(), row, state->width) == 0;
        // lastRow is filled just in the packing branch below, so same can hold only for rows that
        // were packed, and packed still has that row's bytes.
        if (state->indexed && state->depth < 8 && same) {
            packed = state->packed.data();
        } else if (state->indexed && state->depth < 8) {
            state->lastRow.assign(row, row + state->width);
            // Indices packed to the bit depth, the first pixel in the highest bits.
            std::fill(state->packed.begin(), state->packed.end(), 0);
            const int perByte = 8 / state->depth;
            // The bits are ORed in, which is why the row was zeroed first. At depth 2, pixel 5
            // goes to byte 5 / 4 = 1 with shift 8 - 2 * (1 + 1) = 4, the second pair from the top.
            for (std::size_t x = 0; x < state->width; x++) {
                const int shift = 8 - state->depth * (static_cast<int>(x % perByte) + 1);
                state->packed[x / perByte] |= static_cast<std::uint8_t>(row[x] << shift);
            }
            packed = state->packed.data();
        }
        state->stream->addRow(packed);
        if (!state->writeReady(false))
            message = "write failed";
    }
    // Puts back the errno of the write that failed, also on calls that come after it and write
    // nothing.
    if (state->failed)
        errno = state->error;
    return !state->failed;
}

bool PngWriter::finish() {
    if (!state->failed) {
        state->stream->finish();
        if (!state->writeReady(true) || !state->chunk("IEND", nullptr, 0))
            message = "write failed";
    }
    if (state->failed)
        errno = state->error;
    return !state->failed;
}
