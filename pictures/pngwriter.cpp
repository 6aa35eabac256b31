#include "pngwriter.h"

#include <cerrno>
#include <csetjmp>
#include <png.h>

struct PngState {
    png_structp png = nullptr;
    png_infop info = nullptr;
    FILE* out = nullptr;
    bool failed = false;
    int error = 0; // errno of a failed write
    char message[200] = "";
};

// libpng reports errors by longjmp; every function that calls it sets the jump point itself and
// holds nothing that needs destroying, so the jump skips no destructor.
static void onError(png_structp png, png_const_charp text) {
    auto* state = static_cast<PngState*>(png_get_error_ptr(png));
    (void)std::snprintf(state->message, sizeof state->message, "%s", text);
    png_longjmp(png, 1);
}

static void onWarning(png_structp, png_const_charp) {}

static void onWrite(png_structp png, png_bytep data, png_size_t length) {
    auto* state = static_cast<PngState*>(png_get_io_ptr(png));
    if (std::fwrite(data, 1, length, state->out) != length) {
        state->error = errno;
        png_error(png, "write failed");
    }
}

static void onFlush(png_structp png) {
    auto* state = static_cast<PngState*>(png_get_io_ptr(png));
    (void)std::fflush(state->out);
}

static int bitDepthFor(std::size_t colours) {
    if (colours <= 2)
        return 1;
    if (colours <= 4)
        return 2;
    if (colours <= 16)
        return 4;
    return 8;
}

static bool start(PngState* s, int width, int height, const png_color* colours, int count,
                  bool up) {
    if (setjmp(png_jmpbuf(s->png)))
        return false;
    png_set_write_fn(s->png, s, onWrite, onFlush);
    if (count > 0) {
        png_set_IHDR(s->png, s->info, static_cast<png_uint_32>(width),
                     static_cast<png_uint_32>(height), bitDepthFor(static_cast<std::size_t>(count)),
                     PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                     PNG_FILTER_TYPE_DEFAULT);
        png_set_PLTE(s->png, s->info, colours, count);
    } else {
        png_set_IHDR(s->png, s->info, static_cast<png_uint_32>(width),
                     static_cast<png_uint_32>(height), 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                     PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    }
    if (up)
        png_set_filter(s->png, PNG_FILTER_TYPE_BASE, PNG_FILTER_UP);
    png_write_info(s->png, s->info);
    // Rows hold one index a byte; libpng packs them to the bit depth.
    if (count > 0)
        png_set_packing(s->png);
    return true;
}

PngWriter::PngWriter(FILE* out, int width, int height, const std::vector<std::uint32_t>& palette,
                     Filter filter)
    : state(new PngState) {
    state->out = out;
    state->png = png_create_write_struct(PNG_LIBPNG_VER_STRING, state, onError, onWarning);
    if (state->png != nullptr)
        state->info = png_create_info_struct(state->png);
    if (state->info == nullptr) {
        state->failed = true;
        message = "out of memory";
        return;
    }
    png_color colours[256];
    const int count = palette.size() <= 256 ? static_cast<int>(palette.size()) : 0;
    for (int i = 0; i < count; i++) {
        const std::uint32_t c = palette[static_cast<std::size_t>(i)];
        colours[i] = {static_cast<png_byte>(c >> 16), static_cast<png_byte>(c >> 8),
                      static_cast<png_byte>(c)};
    }
    if (!start(state, width, height, colours, count, filter == Filter::Up)) {
        state->failed = true;
        message = state->message;
    }
}

PngWriter::~PngWriter() {
    png_destroy_write_struct(&state->png, &state->info);
    delete state;
}

static bool writeRowTo(PngState* s, const std::uint8_t* row) {
    if (setjmp(png_jmpbuf(s->png)))
        return false;
    png_write_row(s->png, row);
    return true;
}

static bool finishTo(PngState* s) {
    if (setjmp(png_jmpbuf(s->png)))
        return false;
    png_write_end(s->png, nullptr);
    return true;
}

bool PngWriter::writeRow(const std::uint8_t* row) {
    if (!state->failed && !writeRowTo(state, row)) {
        state->failed = true;
        message = state->message;
    }
    if (state->failed)
        errno = state->error;
    return !state->failed;
}

bool PngWriter::finish() {
    if (!state->failed && !finishTo(state)) {
        state->failed = true;
        message = state->message;
    }
    if (state->failed)
        errno = state->error;
    return !state->failed;
}
