#ifndef TESSALOAM_SERVE_WORLDPICTURE_H
#define TESSALOAM_SERVE_WORLDPICTURE_H

#include <cstdint>
#include <string>

// The world of a seed, without flowers, under the mods loaded now, as the PNG that render draws
// of it at scale 1, in a data URL: the page shows it small; "" when the mods cannot make it.
std::string seedPicture(std::int32_t seed);

// The world after entry n of world/history (as diff @N reads it), read under the world's shared
// lock and drawn the same way, a name no mod defines as the unknown node; "" when the history
// holds no such world.
std::string historyPicture(long n);

#endif
