#ifndef TESSALOAM_NAMES_H
#define TESSALOAM_NAMES_H

// The mod whose nodes the programs look up by name.
constexpr const char* BASE_MOD = "tessaloam";

constexpr const char* AIR_NAME = "tessaloam:air";
constexpr const char* GRASS_NAME = "tessaloam:grass";
constexpr const char* DIRT_NAME = "tessaloam:dirt";
constexpr const char* STONE_NAME = "tessaloam:stone";
constexpr const char* WATER_NAME = "tessaloam:water";
constexpr const char* WOOD_NAME = "tessaloam:wood";
constexpr const char* LEAVES_NAME = "tessaloam:leaves";
constexpr const char* STIL_NAME = "tessaloam:stil";
constexpr const char* FLOWER_NAME = "tessaloam:flower";
// What every lookup that misses answers.
constexpr const char* UNKNOWN_NAME = "tessaloam:unknown";

// The names the generator writes, and what each makes of the world.
struct RequiredName {
    const char* name;
    const char* makes;
    // Written only by the flora pass, which neither program runs.
    bool floraOnly;
};
inline constexpr RequiredName REQUIRED_NAMES[] = {
    {AIR_NAME, "the sky", false},
    {GRASS_NAME, "the grass", false},
    {DIRT_NAME, "the dirt", false},
    {STONE_NAME, "the stone", false},
    {WATER_NAME, "the pond", false},
    {WOOD_NAME, "the tree trunks", false},
    {LEAVES_NAME, "the tree crowns", false},
    {STIL_NAME, "the flower stems", true},
    {FLOWER_NAME, "the flowers", true},
};

#endif
