#ifndef TESSALOAM_MODS_H
#define TESSALOAM_MODS_H

// Registers one node per definition line of "mods/" + mod, in line order. A mod whose file
// cannot be opened, or is not a regular file, adds no nodes.
void parseFile(const char* mod);

#endif
