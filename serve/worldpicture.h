#ifndef TESSALOAM_SERVE_WORLDPICTURE_H
#define TESSALOAM_SERVE_WORLDPICTURE_H

#include <cstdint>
#include <string>

// The world of a seed, without flowers, under the mods loaded now, as the PNG that render draws
// of it at scale 1, in a data URL: the page shows it small; "" when the mods cannot make it.
std::string seedPicture(std::int32_t seed);

#endif
