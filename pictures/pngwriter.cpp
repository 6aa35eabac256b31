#include "pngwriter.h"

#include <algorithm>
#include <cerrno>
#include <csetjmp>
#include <cstring>
#include <png.h>

struct PngState {
    png_structp png = nullptr;
    png_infop info = nullptr;
    FILE* out = nullptr;
    bool failed = false;
    int error = 0; // errno of a failed write
    char message[200] = "";
    bool flat = false;
    std::size_t rowLength = 0;          // bytes of a row as writeRow takes it
    std::vector<std::uint8_t> previous; // the row before, for the flat filter; empty before row 0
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

static bool start(PngState* s, int width, int height, const png_color* colours, int count) {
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
    if (s->flat) {
        // Every filter a row may get is named before the first row, so that libpng makes room
        // for it; writeRow then names one for each row.
        png_set_filter(s->png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE | PNG_FILTER_UP);
        png_set_compression_level(s->png, 9);
    }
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
    state->flat = filter == Filter::Flat;
    state->rowLength = static_cast<std::size_t>(width) * (count > 0 ? 1 : 3);
    if (!start(state, width, height, colours, count)) {
        state->failed = true;
        message = state->message;
    }
}

PngWriter::~PngWriter() {
    png_destroy_write_struct(&state->png, &state->info);
    delete state;
}

// A row that repeats the one before is all zeros filtered Up, which compresses to almost
// nothing; but a repeated row that is all zeros already (the commonest colour is index 0) is
// better left unfiltered, so that its zeros run on into the next rows' without a filter byte of 2
// between them. A new row has nothing to gain from its neighbours' colours and stays as it is.
static bool writeRowTo(PngState* s, const std::uint8_t* row) {
    const std::size_t length = s->rowLength;
    if (setjmp(png_jmpbuf(s->png)))
        return false;
    if (s->flat) {
        const bool repeated =
            !s->previous.empty() && std::memcmp(s->previous.data(), row, length) == 0;
        const bool zeros =
            repeated && std::all_of(row, row + length, [](std::uint8_t byte) { return byte == 0; });
        // Row 0 has no row before it to repeat; libpng chooses its filter, and naming one before
        // it would leave libpng no room for the others.
        if (!s->previous.empty())
            png_set_filter(s->png, PNG_FILTER_TYPE_BASE,
                           repeated && !zeros ? PNG_FILTER_UP : PNG_FILTER_NONE);
        s->previous.assign(row, row + length);
    }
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
