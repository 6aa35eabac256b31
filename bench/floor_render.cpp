// The least a renderer can do: read the 50 by 50 cell colours, x-major, as hexadecimal numbers
// from standard input and write the picture of 15-pixel squares, scale by scale pixels each, as
// a palette PNG with libpng's default settings. tessaloam render is measured against it.
//   floor_render OUT.png [SCALE [FILTERS LEVEL STRATEGY MEMLEVEL]]
// The settings, when given, replace libpng's defaults (-1 keeps one), so that the benchmark can
// try a few on the same pixels: FILTERS is libpng's mask of PNG_FILTER_* values.
#include <cstdio>
#include <cstdlib>
#include <png.h>
#include <vector>

int main(int argc, char** argv) {
    if (argc != 2 && argc != 3 && argc != 7)
        return 2;
    const int scale = argc > 2 ? std::atoi(argv[2]) : 1;
    static unsigned colours[50][50];
    for (auto& column : colours)
        for (unsigned& colour : column)
            if (std::scanf("%x", &colour) != 1)
                return 1;
    // The palette in order of first appearance, and each cell as its index.
    png_color palette[256];
    int count = 0;
    static png_byte index[50][50];
    for (int x = 0; x < 50; x++) {
        for (int y = 0; y < 50; y++) {
            int i = 0;
            while (i < count && (palette[i].red != (colours[x][y] >> 16 & 0xff) ||
                                 palette[i].green != (colours[x][y] >> 8 & 0xff) ||
                                 palette[i].blue != (colours[x][y] & 0xff)))
                i++;
            if (i == count) {
                if (count == 256)
                    return 1;
                palette[count++] = {static_cast<png_byte>(colours[x][y] >> 16),
                                    static_cast<png_byte>(colours[x][y] >> 8),
                                    static_cast<png_byte>(colours[x][y])};
            }
            index[x][y] = static_cast<png_byte>(i);
        }
    }
    const int depth = count <= 2 ? 1 : count <= 4 ? 2 : count <= 16 ? 4 : 8;

    FILE* out = std::fopen(argv[1], "wb");
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (out == nullptr || info == nullptr || setjmp(png_jmpbuf(png)))
        return 1;
    png_init_io(png, out);
    const int size = 750 * scale;
    png_set_IHDR(png, info, static_cast<png_uint_32>(size), static_cast<png_uint_32>(size), depth,
                 PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_set_PLTE(png, info, palette, count);
    if (argc == 7) {
        const int settings[4] = {std::atoi(argv[3]), std::atoi(argv[4]), std::atoi(argv[5]),
                                 std::atoi(argv[6])};
        if (settings[0] >= 0)
            png_set_filter(png, PNG_FILTER_TYPE_BASE, settings[0]);
        if (settings[1] >= 0)
            png_set_compression_level(png, settings[1]);
        if (settings[2] >= 0)
            png_set_compression_strategy(png, settings[2]);
        if (settings[3] >= 0)
            png_set_compression_mem_level(png, settings[3]);
    }
    png_write_info(png, info);
    png_set_packing(png);
    std::vector<png_byte> row(static_cast<std::size_t>(size));
    for (int y = 0; y < size; y++) {
        for (int x = 0; x < size; x++)
            row[static_cast<std::size_t>(x)] = index[x / 15 / scale][y / 15 / scale];
        png_write_row(png, row.data());
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return std::fclose(out) == 0 ? 0 : 1;
}
