/*
 * Keeps only the last seed world made, so a call with another seed, flora or registry load
 * replaces the world behind pointers returned earlier.
 */
#include "seedworlds.h"

#include "mapgen.h"
#include "seedworld.h"

const NamedWorld* SeedWorlds::of(std::int32_t seed, bool flora, long registryLoad) {
    if (Mapgen::missingNode(flora) != nullptr)
        return nullptr;
    if (!made || made->seed != seed || made->flora != flora || made->registryLoad != registryLoad) {
        Map map;
        makeSeedWorld(map, seed, flora);
        made = Made{seed, flora, registryLoad, namedWorld(map)};
    }
    return &made->world;
}
