// The structure of the PNG that tessaloam render writes, read from the file itself: the chunks,
// the header's colour type and bit depth, the palette, and each row's filter byte and pixels
// after inflating the image data here.
#include "support.h"

#include "pngwriter.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <gtest/gtest.h>
#include <zlib.h>

namespace {

// Checks the PNG writer from outside. The first test renders worlds with chosen numbers of
// colours; parse splits each file into chunks and fills a Png, and the test then undoes the row
// filters itself and compares every pixel with the colour expected there. The other two leave
// decoding to readPng: one holds larger scales against the first, the other gives PngWriter
// generated rows directly. A failed ASSERT in parse returns only from parse, so a caller must look
// for a fatal failure before it uses the Png.
struct Png {
    std::uint32_t width = 0, height = 0;
    int depth = 0, colourType = -1, interlace = -1;
    std::vector<std::uint32_t> palette;
    bool hasPalette = false;
    std::string data; // inflated image data: each row a filter byte and its bytes
};

// The four bytes at the offset, most significant first: 00 00 02 EE gives 750. Going through
// unsigned char keeps bytes from 0x80 up from being sign-extended. The caller makes sure that all
// four exist.
std::uint32_t bigEndian(const std::string& bytes, std::size_t at) {
    return static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at])) << 24 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + 1])) << 16 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + 2])) << 8 |
           static_cast<unsigned char>(bytes[at + 3]);
}

// Fails the test unless the file is a sequence of well-formed chunks, IHDR first and IEND last.
void parse(const std::string& file, Png& png) {
    // A file shorter than the signature compares unequal too, so it stops here.
    ASSERT_EQ(file.compare(0, 8, "\x89PNG\r\n\x1a\n"), 0);
    std::string compressed;
    std::vector<std::string> types;
    std::size_t at = 8;
    while (at < file.size()) {
        // Length, type and CRC take four bytes each, so a chunk has at least 12. Checked first, so
        // that the length is read from inside the file; a few stray bytes after the last chunk
        // fail here as well.
        ASSERT_LE(at + 12, file.size());
        const std::uint32_t length = bigEndian(file, at);
        ASSERT_LE(at + 12 + length, file.size());
        const std::string type = file.substr(at + 4, 4);
        const std::string body = file.substr(at + 8, length);
        // The CRC covers the type and the body but not the length, hence the start at the type and
        // the 4 added below.
        const auto* typeAndBody = reinterpret_cast<const Bytef*>(file.data() + at + 4);
        EXPECT_EQ(crc32(0, typeAndBody, length + 4), bigEndian(file, at + 8 + length)) << type;
        types.push_back(type);
        if (type == "IHDR") {
            ASSERT_EQ(length, 13u);
            png.width = bigEndian(body, 0);
            png.height = bigEndian(body, 4);
            png.depth = static_cast<unsigned char>(body[8]);
            png.colourType = static_cast<unsigned char>(body[9]);
            png.interlace = static_cast<unsigned char>(body[12]);
        } else if (type == "PLTE") {
            png.hasPalette = true;
            ASSERT_EQ(length % 3, 0u);
            // A zero byte goes before each three, so that bigEndian gives 0x00RRGGBB: E8 D4 8A
            // becomes 0x00e8d48a.
            for (std::size_t i = 0; i < length; i += 3)
                png.palette.push_back(bigEndian(std::string(1, '\0') + body.substr(i, 3), 0));
        } else if (type == "IDAT") {
            // The IDAT bodies together are one zlib stream, which may be split anywhere, so they
            // are joined before inflating.
            compressed += body;
        }
        at += 12 + length;
    }
    // IHDR, IDAT and IEND are the least a PNG can have; this also makes front() and back() valid.
    ASSERT_GE(types.size(), 3u);
    EXPECT_EQ(types.front(), "IHDR");
    EXPECT_EQ(types.back(), "IEND");

    // Zeroed, so that zlib uses its own allocators and finds no input yet.
    z_stream z = {};
    ASSERT_EQ(inflateInit(&z), Z_OK);
    z.next_in = reinterpret_cast<Bytef*>(&compressed[0]);
    z.avail_in = static_cast<uInt>(compressed.size());
    char buffer[65536];
    int status;
    // Each pass offers the whole buffer and keeps what was filled, the last piece included. A
    // stream that is cut short or empty ends the loop with Z_BUF_ERROR instead of Z_STREAM_END,
    // and fails below.
    do {
        z.next_out = reinterpret_cast<Bytef*>(buffer);
        z.avail_out = sizeof buffer;
        status = inflate(&z, Z_NO_FLUSH);
        png.data.append(buffer, sizeof buffer - z.avail_out);
    } while (status == Z_OK);
    inflateEnd(&z);
    EXPECT_EQ(status, Z_STREAM_END);
    EXPECT_EQ(z.avail_in, 0u) << "data after the end of the stream";
}

TEST(PngTest, TheFileUsesTheSmallestFormatThatHoldsItsColours) {
    // The counts stand on both sides of each limit, 2, 4, 16 and 256 colours, so a limit that is
    // off by one picks the wrong format for one of them.
    const struct {
        int colours;
        int colourType; // 3 indexed, 2 red, green and blue
        int depth;
    } cases[] = {
        {1, 3, 1},  {2, 3, 1},  {3, 3, 2},   {4, 3, 2},   {5, 3, 4},
        {16, 3, 4}, {17, 3, 8}, {256, 3, 8}, {257, 2, 8}, {1000, 2, 8},
    };
    for (const auto& c : cases) {
        for (const int scale : {1, 3}) {
            const std::string what =
                std::to_string(c.colours) + " colours, scale " + std::to_string(scale);
            TempDir dir;
            makeColourfulWorld(c.colours);
            const Result result = run({TESSALOAM, "render", "--scale", std::to_string(scale)});
            ASSERT_EQ(result.status, 0) << what << ": " << result.err;

            Png png;
            parse(readFile("world/map.png"), png);
            if (::testing::Test::HasFatalFailure())
                return;
            // 50 cells of 15 pixels on a side: 750 at scale 1, 2250 at scale 3.
            const std::uint32_t size = 750u * static_cast<std::uint32_t>(scale);
            EXPECT_EQ(png.width, size) << what;
            EXPECT_EQ(png.height, size) << what;
            EXPECT_EQ(png.colourType, c.colourType) << what;
            EXPECT_EQ(png.depth, c.depth) << what;
            EXPECT_EQ(png.interlace, 0) << what;
            EXPECT_EQ(png.hasPalette, c.colourType == 3) << what;
            if (c.colourType == 3) {
                // The commonest colour first, ties in order of colour: index 0, all zero bits,
                // is then what most rows hold.
                std::vector<std::pair<int, std::uint32_t>> counts;
                // The 2500 cells take the colours in turn, so colour i has (2500 - i) / colours
                // cells, rounded up: with 3 colours 834, 833 and 833. The count is negated so that
                // an ascending sort puts the commonest first and settles ties by colour. Scaling
                // multiplies all counts alike and leaves the order as it is.
                for (int i = 0; i < c.colours; i++)
                    counts.emplace_back(-((2500 - i + c.colours - 1) / c.colours),
                                        colourfulColour(i));
                std::sort(counts.begin(), counts.end());
                std::vector<std::uint32_t> order;
                for (const auto& count : counts)
                    order.push_back(count.second);
                EXPECT_EQ(png.palette, order) << what;
            }

            const std::size_t bitsPerPixel = c.colourType == 3 ? c.depth : 24;
            // Rows are padded to whole bytes: 750 pixels of 1 bit take 94 bytes, the last 2 bits
            // unused.
            const std::size_t stride = (size * bitsPerPixel + 7) / 8;
            // Fatal, because the loops below index the data by this size.
            ASSERT_EQ(png.data.size(), size * (stride + 1)) << what;
            // The filters take the row above the first as zeros.
            std::vector<unsigned char> previous(stride, 0), row(stride);
            for (std::uint32_t py = 0; py < size; py++) {
                const char* line = &png.data[py * (stride + 1)];
                // Each row may have any of the five filters, which the writer chooses for the
                // smallest file; the row is undone as a reader undoes it.
                const int filter = static_cast<unsigned char>(line[0]);
                // Also keeps the index into predicted within its five entries.
                if (filter > 4) {
                    ADD_FAILURE() << what << ": row " << py << " has filter " << filter;
                    break;
                }
                // Filters look back one whole pixel but at least one byte, so packed pixels use
                // the byte before, and unindexed ones the same channel of the pixel before.
                const std::size_t left = c.colourType == 3 ? 1 : 3; // bytes back to the left
                for (std::size_t i = 0; i < stride; i++) {
                    // The left neighbour is taken already undone, so the bytes must be worked
                    // through from left to right.
                    const int a = i >= left ? row[i - left] : 0;
                    const int b = previous[i];
                    const int up = i >= left ? previous[i - left] : 0;
                    // The Paeth filter takes whichever of left, above and above-left is nearest to
                    // p, ties in that order. With a 10, b 20 and up 12, p is 18, the distances are
                    // 8, 2 and 6, and b is taken.
                    const int p = a + b - up, pa = std::abs(p - a), pb = std::abs(p - b),
                              pc = std::abs(p - up);
                    const int predicted[5] = {0, a, b, (a + b) / 2,
                                              pa <= pb && pa <= pc ? a
                                              : pb <= pc           ? b
                                                                   : up};
                    // The sum wraps at 256: a stored 250 with a prediction of 10 gives 4.
                    row[i] = static_cast<unsigned char>(line[1 + i] + predicted[filter]);
                }
                std::uint32_t px = 0;
                for (; px < size; px++) {
                    std::uint32_t got;
                    if (c.colourType == 3) {
                        const std::size_t bit = px * bitsPerPixel;
                        // Pixels are packed from the high bit down. At depth 2, pixel 5 starts at
                        // bit 10: byte 1, shifted right by 4, masked with 3.
                        const unsigned index = (row[bit / 8] >> (8 - bitsPerPixel - bit % 8)) &
                                               ((1u << bitsPerPixel) - 1);
                        // An index past the palette gets a value above any 24-bit colour, so it
                        // shows as a wrong pixel.
                        got = index < png.palette.size() ? png.palette[index] : 0xff000000u;
                    } else {
                        got = static_cast<std::uint32_t>(row[px * 3]) << 16 |
                              static_cast<std::uint32_t>(row[px * 3 + 1]) << 8 | row[px * 3 + 2];
                    }
                    // Cells are numbered down the columns: at scale 1, pixel 15,30 is in cell 1 *
                    // 50 + 2 = 52, which with 3 colours has colour 1.
                    const int cell = static_cast<int>(px / 15 / scale * 50 + py / 15 / scale);
                    if (got != colourfulColour(cell % c.colours)) {
                        ADD_FAILURE()
                            << what << ": pixel " << px << "," << py << " is #" << std::hex << got
                            << ", not #" << colourfulColour(cell % c.colours);
                        break;
                    }
                }
                // Only a wrong pixel leaves px short of size; one report for each picture is
                // enough.
                if (px < size)
                    break;
                // The next row's filters refer to the undone bytes, not the stored ones.
                previous = row;
            }
        }
    }
}

// A generated world's rows come in long runs of repeats, of zeros and of other rows, which the
// writer says in ways of their own; at each scale every pixel is the one of the first scale's
// picture at its place, which the viewer's pixels hold to.
TEST(PngTest, EveryScaleOfAGeneratedWorldIsTheFirstScaledUp) {
    TempDir dir;
    makeWorkingDir(shippedDefinitions());
    ASSERT_EQ(run({TESSALOAM, "generate", "--seed", "424242"}).status, 0);
    ASSERT_EQ(run({TESSALOAM, "render", "one.png"}).status, 0);
    Picture one;
    ASSERT_TRUE(readPng("one.png", one));
    for (const int scale : {2, 3, 5}) {
        const std::string name = std::to_string(scale) + ".png";
        const Result result = run({TESSALOAM, "render", "--scale", std::to_string(scale), name});
        ASSERT_EQ(result.status, 0) << result.err;
        Picture scaled;
        ASSERT_TRUE(readPng(name, scaled)) << scale;
        // The sizes must agree before the loops, which look up a pixel of the first picture for
        // each scaled one: at scale 3, column 7 is column 2.
        ASSERT_EQ(scaled.width, one.width * scale);
        ASSERT_EQ(scaled.height, one.height * scale);
        int wrong = 0;
        for (int y = 0; y < scaled.height && wrong < 3; y++)
            for (int x = 0; x < scaled.width && wrong < 3; x++)
                if (scaled.pixel(x, y) != one.pixel(x / scale, y / scale)) {
                    ADD_FAILURE() << "scale " << scale << ": pixel " << x << "," << y;
                    wrong++;
                }
    }
}

// The writer's choices (each row's filter, each match, where the blocks end) are its own and
// none of them shows in the pixels: a change to any of them shows here, as a file of another
// size or of other bytes, however well it still reads. Values change only for a smaller file,
// with the tests above green.
TEST(PngTest, RenderWritesTheSameBytesAsBefore) {
    const struct {
        const char* seed; // or nullptr: a world of that many colours, each cell another
        bool flora;
        int colours;
        int scale;
        std::size_t size;
        unsigned long crc;
    } cases[] = {
        {"5", false, 0, 1, 781, 0xd112e03b},
        {"42", false, 0, 1, 773, 0x881087c4},
        {"5", true, 0, 2, 2023, 0x91487211},
        {"1000000000", true, 0, 3, 3914, 0xcbb65eb3},
        {"-2147483648", false, 0, 16, 77899, 0xf5991a4f},
        {"-7", true, 0, 16, 77942, 0x40642ff7},
        {nullptr, false, 2, 4, 2739, 0x40d7394d},
        {nullptr, false, 3, 1, 3303, 0xe4af956f},
        {nullptr, false, 300, 1, 3474, 0x5c85ff26},
        {nullptr, false, 300, 4, 31980, 0x00f279b0},
        // Rows enough for more than one block of the stream.
        {nullptr, false, 300, 16, 440211, 0x0e1d4972},
    };
    for (const auto& c : cases) {
        const std::string what =
            (c.seed != nullptr ? std::string("seed ") + c.seed + (c.flora ? " with flora" : "")
                               : std::to_string(c.colours) + " colours") +
            ", scale " + std::to_string(c.scale);
        TempDir dir;
        if (c.seed != nullptr) {
            makeWorkingDir(shippedDefinitions());
            std::vector<std::string> generate = {TESSALOAM, "generate", "--seed", c.seed};
            if (c.flora)
                generate.emplace_back("--flora");
            ASSERT_EQ(run(generate).status, 0) << what;
        } else {
            makeColourfulWorld(c.colours);
        }
        const Result result = run({TESSALOAM, "render", "-s", std::to_string(c.scale), "w.png"});
        ASSERT_EQ(result.status, 0) << what << ": " << result.err;
        const std::string file = readFile("w.png");
        EXPECT_EQ(file.size(), c.size) << what;
        EXPECT_EQ(
            crc32(0, reinterpret_cast<const Bytef*>(file.data()), static_cast<uInt>(file.size())),
            c.crc)
            << what;
    }
}

// The writer on rows made to reach each way it says them: repeats of zeros and of other rows
// for many counts, runs whose lengths leave 1 or 2 bytes past the longest matches, rows that
// differ from the one before in their last pixel alone, at every bit depth and unindexed.
TEST(PngTest, TheWriterGivesBackEveryRowItWasGiven) {
    // Rows of 13 bytes, of 13501 (the longest distances) and of more than the window, whose
    // repeats cannot be copied whole.
    const int widths[] = {1, 2, 4, 7, 12, 257, 258, 259, 515, 1031, 4500, 11000};
    const std::size_t colourCounts[] = {2, 4, 7, 200, 0};
    std::uint32_t seed = 12345;
    auto next = [&seed] {
        seed = seed * 1103515245u + 12345u;
        return seed >> 16;
    };
    for (const int width : widths) {
        for (const std::size_t colours : colourCounts) {
            const std::string what =
                "width " + std::to_string(width) + ", " + std::to_string(colours) + " colours";
            std::vector<std::uint32_t> palette;
            for (std::size_t i = 0; i < colours; i++)
                palette.push_back(static_cast<std::uint32_t>(i * 0x10305u + 0x203040u) & 0xffffff);
            const std::size_t pixelBytes = colours == 0 ? 3 : 1;
            const std::size_t indices = colours == 0 ? 256 : colours;
            std::vector<std::vector<std::uint8_t>> rows;
            std::vector<std::uint8_t> row(static_cast<std::size_t>(width) * pixelBytes, 0);
            while (rows.size() < 300) {
                switch (next() % 4) {
                case 0: // zeros
                    std::fill(row.begin(), row.end(), 0);
                    break;
                case 1: // the last pixel alone changed
                    row.back() = static_cast<std::uint8_t>((row.back() + 1) % indices);
                    break;
                default: // runs of a few values
                    for (std::size_t x = 0; x < row.size();) {
                        const std::size_t run = 1 + next() % 40;
                        const auto value = static_cast<std::uint8_t>(next() % indices);
                        for (std::size_t i = 0; i < run && x < row.size(); i++)
                            row[x++] = value;
                    }
                }
                // Few repeats or many, and three rows alike often: the fewest that copy a
                // repeat from the one before.
                const std::size_t repeats = next() % 3 == 0 ? 1 + next() % 300 : 1 + next() % 3;
                for (std::size_t r = 0; r < repeats && rows.size() < 300; r++)
                    rows.push_back(row);
            }
            TempDir dir;
            std::FILE* out = std::fopen("w.png", "wb");
            ASSERT_NE(out, nullptr);
            {
                PngWriter writer(out, width, static_cast<int>(rows.size()), palette);
                for (const auto& r : rows)
                    ASSERT_TRUE(writer.writeRow(r.data())) << what;
                ASSERT_TRUE(writer.finish()) << what;
            }
            ASSERT_EQ(std::fclose(out), 0);
            Picture picture;
            ASSERT_TRUE(readPng("w.png", picture)) << what;
            ASSERT_EQ(picture.width, width) << what;
            ASSERT_EQ(picture.height, static_cast<int>(rows.size())) << what;
            int wrong = 0;
            for (std::size_t y = 0; y < rows.size() && wrong < 3; y++)
                for (int x = 0; x < width && wrong < 3; x++) {
                    const std::uint8_t* p = &rows[y][static_cast<std::size_t>(x) * pixelBytes];
                    const std::uint32_t wanted =
                        colours == 0 ? static_cast<std::uint32_t>(p[0] << 16 | p[1] << 8 | p[2])
                                     : palette[p[0]];
                    if (picture.pixel(x, static_cast<int>(y)) != wanted) {
                        ADD_FAILURE() << what << ": pixel " << x << "," << y;
                        wrong++;
                    }
                }
        }
    }
}

} // namespace
