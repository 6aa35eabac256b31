// Feeds world/map to the viewer's reader, against the shipped base mod's nodes.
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
    for (int x = 0; x < MAP_SIZE; x++) {
        for (int y = 0; y < MAP_SIZE; y++) {
            const Node* node = map.getNode(x, y);
            if (node != nullptr &&
                (node->id < 0 || node->id >= nextid || nodelist[node->id] != node))
                std::abort();
        }
    }
    return 0;
}
