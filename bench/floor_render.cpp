// The least a renderer can do: read the 50 by 50 cell colours, x-major, as hexadecimal
// numbers from standard input and write the 750 by 750 picture of 15-pixel squares with
// libpng's default settings. tessaloam render is measured against it.
#include <cstdio>
#include <png.h>
#include <vector>

int main(int argc, char** argv) {
    if (argc != 2)
        return 2;
    static unsigned colours[50][50];
    for (auto& column : colours)
        for (unsigned& colour : column)
            if (std::scanf("%x", &colour) != 1)
                return 1;
    FILE* out = std::fopen(argv[1], "wb");
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (out == nullptr || info == nullptr || setjmp(png_jmpbuf(png)))
        return 1;
    png_init_io(png, out);
    png_set_IHDR(png, info, 750, 750, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    std::vector<png_byte> row(750 * 3);
    for (int y = 0; y < 750; y++) {
        for (int x = 0; x < 750; x++) {
            const unsigned colour = colours[x / 15][y / 15];
            row[x * 3] = static_cast<png_byte>(colour >> 16);
            row[x * 3 + 1] = static_cast<png_byte>(colour >> 8);
            row[x * 3 + 2] = static_cast<png_byte>(colour);
        }
        png_write_row(png, row.data());
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return std::fclose(out) == 0 ? 0 : 1;
}
