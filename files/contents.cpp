/*
 * Tells text from other data by at most the first 512 bytes of a file.
 */
#include "contents.h"

#include "regularfile.h"

#include <cerrno>
#include <cstdio>

const char* contentsOf(std::string_view bytes) {
    constexpr std::string_view TEXT_CONTROLS = "\t\n\r\f";
    // Bytes from 0x80 up pass, so UTF-8 counts as text, and so does empty input.
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        if ((byte < 0x20 && TEXT_CONTROLS.find(c) == std::string_view::npos) || byte == 0x7f)
            return "data";
    }
    return "text";
}

bool readStart(const std::string& path, std::string& bytes) {
    std::FILE* file = openRegular(path.c_str());
    if (file == nullptr)
        return false;
    char buffer[512];
    bytes.assign(buffer, std::fread(buffer, 1, sizeof buffer, file));
    const bool read = std::ferror(file) == 0;
    // fclose may change errno, so the value from the read is kept across it.
    const int error = errno;
    (void)std::fclose(file);
    errno = error;
    return read;
}
