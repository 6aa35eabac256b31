#ifndef TESSALOAM_PNGFILE_H
#define TESSALOAM_PNGFILE_H

#include "pixels.h"

#include <cstdio>
#include <string>
#include <string_view>

// The pixels as a PNG on out. Up to 256 colours it is indexed, the palette in the order of the
// pixels' colours, with the fewest bits a pixel that they allow. False, with the reason set,
// when a write fails; the stream is left open.
bool writePng(std::FILE* out, const Pixels& pixels, std::string& reason);

// Every PNG file begins with these bytes.
constexpr std::string_view PNG_SIGNATURE = "\x89PNG\r\n\x1a\n";

// Whether a file that begins with these bytes is a PNG; PNG_SIGNATURE.size() bytes suffice.
bool isPng(std::string_view firstBytes);

#endif
