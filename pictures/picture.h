#ifndef TESSALOAM_PICTURE_H
#define TESSALOAM_PICTURE_H

#include "map.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

// The viewer's picture of a world as a PNG on out, its cells colours[x][y] (0xRRGGBB), each a
// square of 15 by 15 pixels, the viewer's, times scale. Up to 256 colours it is indexed, with
// the fewest bits a pixel that they allow. False, with the reason set, when a write fails; the
// stream is left open.
bool writePng(std::FILE* out, const std::uint32_t (&colours)[MAP_SIZE][MAP_SIZE], int scale,
              std::string& reason);

// Every PNG file begins with these bytes.
constexpr std::string_view PNG_SIGNATURE = "\x89PNG\r\n\x1a\n";

// Whether a file that begins with these bytes is a PNG; PNG_SIGNATURE.size() bytes suffice.
bool isPng(std::string_view firstBytes);

#endif
