#ifndef TESSALOAM_FORMATS_H
#define TESSALOAM_FORMATS_H

#include "page.h"
#include "pixels.h"
#include "pngfile.h"

#include <cstdio>
#include <string>
#include <string_view>
#include <variant>

// Writes the picture on out; false, with the reason set, when it cannot. The stream is left open.
using PictureWriter = bool (*)(std::FILE* out, const Pixels& pixels, std::string& reason);
// The same for a format that tells what the world holds beyond its pixels (the mods, each cell's
// id, the seed), as the page does.
using PageWriter = bool (*)(std::FILE* out, const Pixels& pixels, const PageWorld& world,
                            std::string& reason);

// A format that render writes a world's picture in. Adding one is its writer and a row of
// PICTURE_FORMATS.
struct PictureFormat {
    // The value of --format.
    std::string_view name;
    // The endings of file names, in lower case, that choose it, whatever the case of the name;
    // the first format is for any other name.
    std::string_view endings[3];
    // Where it goes without a FILE.
    const char* defaultPath;
    // What a refusal calls a file of it: "will not write a PNG over ...".
    const char* called;
    // Whether a file that begins with these bytes, at least the first 512 of a longer file, is
    // one of the format: such a file may be replaced without --force.
    bool (*holds)(std::string_view firstBytes);
    // A picture of the pixels alone, or a page, for which render gathers what the world holds
    // while it loads it.
    std::variant<PictureWriter, PageWriter> write;

    bool describesWorld() const { return std::holds_alternative<PageWriter>(write); }
};

inline constexpr PictureFormat PICTURE_FORMATS[] = {
    {"png", {".png"}, "world/map.png", "a PNG", isPng, writePng},
    {"html", {".html", ".htm"}, "world/map.html", "a page", isPage, writePage},
};

// Writes the picture of the pixels in the format on out; world is read by a format that
// describesWorld() alone. False, with the reason set, when it cannot; the stream is left open.
bool writeFormat(const PictureFormat& format, std::FILE* out, const Pixels& pixels,
                 const PageWorld& world, std::string& reason);

// The format of that name, or nullptr.
const PictureFormat* formatNamed(std::string_view name);
// The format that a file of this path is written in: the one whose ending the file's name has,
// in any case, after at least one other character; else the first.
const PictureFormat& formatForPath(const std::string& path);
// The formats' names, with the separator between two, and the last between the last two: "png
// or html".
std::string formatNames(std::string_view separator, std::string_view last);

#endif
