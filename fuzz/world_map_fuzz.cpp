// Feeds world/map to the viewer's reader, against the shipped base mod's nodes, unobserved as the
// viewer reads it and observed as check reads it: both must load the same cells.
#include "fuzz_support.h"
#include "load.h"
#include "mods.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    enterWorkingDir();
    if (nextid == 0) {
        writeText("mods/tessaloam", "air #8ecae6\ngrass #52a447\ndirt #8b5a2b\nstone #808080\n"
                                    "water #2a6fdb\nwood #6b4226\nleaves #2d7a2d\n"
                                    "unknown #ff00ff\n");
        parseFile("tessaloam");
    }
    writeInput("world/map", data, size);
    Map map;
    if (!loadMap(&map))
        std::abort();
    MapObserver observer;
    observer.entry = [](void*, const MapEntry& entry) {
        if (entry.length < 0 || entry.length > MAP_TOKEN_MAX || entry.shownLength < 0 ||
            entry.shownLength > MAP_SHOWN_MAX + 1)
            std::abort();
    };
    observer.lineEnd = [](void*, const MapLineEnd& end) {
        if (end.restLength < 0 || end.restLength > MAP_TOKEN_MAX)
            std::abort();
    };
    Map observed;
    if (!loadMap(&observed, &observer))
        std::abort();
    for (int x = 0; x < MAP_SIZE; x++) {
        for (int y = 0; y < MAP_SIZE; y++) {
            const Node* node = map.getNode(x, y);
            if (node != nullptr &&
                (node->id < 0 || node->id >= nextid || nodelist[node->id] != node))
                std::abort();
            if (observed.getNode(x, y) != node)
                std::abort();
        }
    }
    return 0;
}
