#ifndef TESSALOAM_OVERWRITE_H
#define TESSALOAM_OVERWRITE_H

#include "formats.h"

#include <string>

// Why render must not write its picture in the format at path, which messages name
// shown: the whole message, or empty when it may. The files that the programs read (the mod
// list, anything in mods/, the world and its seed) are never written over, by any name or link,
// nor is a new file made in mods/. Another regular file is replaced only when it is empty or
// already a picture of the same format, unless force says to replace whatever it holds.
std::string overwriteRefusal(const std::string& path, const std::string& shown,
                             const PictureFormat& format, bool force);

#endif
