/*
 * Turns raw bytes into text that fits on one line, and gives hexadecimal digits their values. Both
 * conversions copy what they accept and hand every other byte to one helper, so they spell escapes
 * alike. They differ from 0x80 up, where one escapes everything and the other keeps valid UTF-8.
 */
#include "text.h"

#include <cstdint>

static void appendEscape(std::string& text, unsigned char byte) {
    static const char digits[] = "0123456789abcdef";
    text += "\\x";
    text += digits[byte >> 4];
    text += digits[byte & 0xf];
}

std::string escaped(const std::string& bytes) {
    std::string text;
    text.reserve(bytes.size());
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x20 && byte < 0x7f && byte != '\\')
            text += c;
        else
            appendEscape(text, byte);
    }
    return text;
}

std::string readable(const std::string& bytes) {
    std::string text;
    text.reserve(bytes.size());
    const auto byteAt = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
    for (std::size_t i = 0; i < bytes.size();) {
        const unsigned char lead = byteAt(i);
        // The length of the UTF-8 sequence that starts here and the least code point it may
        // spell, which rules out overlong forms.
        std::size_t length = 1;
        std::uint32_t least = 0;
        std::uint32_t point = lead;
        // 0xc0 and 0xc1 could only start overlong forms, and leads above 0xf4 only points past
        // 0x10ffff, so these keep length 1 and fail below.
        if (lead >= 0xc2 && lead <= 0xdf) {
            length = 2, least = 0x80, point = lead & 0x1fu;
        } else if (lead >= 0xe0 && lead <= 0xef) {
            length = 3, least = 0x800, point = lead & 0x0fu;
        } else if (lead >= 0xf0 && lead <= 0xf4) {
            length = 4, least = 0x10000, point = lead & 0x07u;
        }
        bool valid = lead >= 0x20 && lead != 0x7f && lead != '\\' && (lead < 0x80 || length > 1);
        // Each continuation byte adds six bits: e2 82 ac takes point from 0x2 through 0x82 to
        // 0x20ac.
        for (std::size_t k = 1; valid && k < length; k++) {
            valid = i + k < bytes.size() && (byteAt(i + k) & 0xc0) == 0x80;
            if (valid)
                point = point << 6 | (byteAt(i + k) & 0x3fu);
        }
        // Surrogates and C1 controls are not text either.
        valid = valid && point >= least && point <= 0x10ffff &&
                !(point >= 0xd800 && point <= 0xdfff) && !(point >= 0x80 && point <= 0x9f);
        if (valid) {
            text.append(bytes, i, length);
            i += length;
        } else {
            // Only the lead is skipped, so the bytes after it are tried as leads themselves: e2 82
            // 41 gives \xe2\x82A.
            appendEscape(text, lead);
            i++;
        }
    }
    return text;
}

int hexDigit(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}
