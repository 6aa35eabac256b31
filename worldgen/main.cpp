#include "game.h"
#include "map.h"
#include "mapgen.h"
#include "save.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

static int fail(const char* what, const char* path) {
    (void)std::fprintf(stderr, "worldgen: %s %s: %s\n", what, path, std::strerror(errno));
    return 1;
}

int main() {
    if (!GameInit())
        return fail("cannot open", "game/mods");
    if (const char* name = Mapgen::missingNode()) {
        (void)std::fprintf(stderr, "worldgen: mods define neither %s nor tessaloam:unknown\n",
                           name);
        return 1;
    }

    // The low 32 bits of the clock, so the seed goes negative after 2038.
    const auto seed = static_cast<std::int32_t>(static_cast<std::uint32_t>(std::time(nullptr)));
    std::srand(static_cast<unsigned>(seed));

    // Both files are written aside and moved into place together, so that a failed run leaves
    // the previous world whole.
    StagedFile seedFile("world/seed");
    if (seedFile.stream == nullptr || std::fprintf(seedFile.stream, "%d", seed) < 0 ||
        !seedFile.close())
        return fail("cannot write", "world/seed");

    Map map;
    Mapgen mapgen(&map);

    StagedFile mapFile("world/map");
    if (mapFile.stream == nullptr || !save(&map, mapFile.stream) || !mapFile.close())
        return fail("cannot write", "world/map");

    for (const StagedFile* file : {&seedFile, &mapFile}) {
        if (!file->replaceable())
            return fail("cannot write", file->path.c_str());
    }
    for (StagedFile* file : {&seedFile, &mapFile}) {
        if (!file->commit())
            return fail("cannot write", file->path.c_str());
    }
    return 0;
}
