/*
 * Looks up rows of PICTURE_FORMATS by name or file ending, lists their names and writes a picture
 * through the chosen row. Row order matters, as the first is the fallback.
 */
#include "formats.h"

#include <algorithm>
#include <iterator>

const PictureFormat* formatNamed(std::string_view name) {
    for (const PictureFormat& format : PICTURE_FORMATS) {
        if (format.name == name)
            return &format;
    }
    return nullptr;
}

const PictureFormat& formatForPath(const std::string& path) {
    // Without a slash, npos + 1 wraps to 0 and the whole path is the name.
    std::string name = path.substr(path.find_last_of('/') + 1);
    // ASCII, as the C locale that the programs run in has it, without a call into the library.
    std::transform(name.begin(), name.end(), name.begin(), [](char c) {
        return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    });
    for (const PictureFormat& format : PICTURE_FORMATS) {
        // Unused endings are empty and would match any name, so they are skipped. A file called
        // just ".html" falls back to the first format.
        for (const std::string_view ending : format.endings) {
            if (!ending.empty() && name.size() > ending.size() &&
                name.compare(name.size() - ending.size(), ending.size(), ending) == 0)
                return format;
        }
    }
    return PICTURE_FORMATS[0];
}

std::string formatNames(std::string_view separator, std::string_view last) {
    std::string names;
    const std::size_t count = std::size(PICTURE_FORMATS);
    for (std::size_t i = 0; i < count; i++) {
        // With two formats only last is used.
        if (i > 0)
            names += i + 1 == count ? last : separator;
        names += PICTURE_FORMATS[i].name;
    }
    return names;
}

bool writeFormat(const PictureFormat& format, std::FILE* out, const Pixels& pixels,
                 const PageWorld& world, std::string& reason) {
    if (const PageWriter* page = std::get_if<PageWriter>(&format.write))
        return (*page)(out, pixels, world, reason);
    return std::get<PictureWriter>(format.write)(out, pixels, reason);
}
