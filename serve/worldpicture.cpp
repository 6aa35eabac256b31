/*
 * Draws a world, either generated from a seed or rebuilt from the history, as a grid of colours
 * and encodes it as a PNG in memory. Both ways fill the same kind of grid and hand it to one
 * encoder, and a failure at any step comes out as an empty string.
 */
#include "worldpicture.h"

#include "colour.h"
#include "history.h"
#include "lock.h"
#include "mapgen.h"
#include "names.h"
#include "nettle.h"
#include "pixels.h"
#include "pngfile.h"
#include "seedworld.h"

#include <cstdio>
#include <cstdlib>

namespace {

std::string pictureUrl(const std::uint32_t (&colours)[MAP_SIZE][MAP_SIZE]) {
    std::string reason;
    if (!loadNettle(reason))
        return "";
    char* bytes = nullptr;
    std::size_t length = 0;
    // The stream settles bytes and length when it is closed, so the string is built only after
    // fclose, and the buffer is freed here even when writing failed.
    std::FILE* memory = open_memstream(&bytes, &length);
    bool written = memory != nullptr && writePng(memory, Pixels(colours, 1), reason);
    if (memory != nullptr && std::fclose(memory) != 0)
        written = false;
    const std::string png(bytes != nullptr ? bytes : "", length);
    std::free(bytes);
    return written ? "data:image/png;base64," + base64(png) : "";
}

} // namespace

std::string seedPicture(std::int32_t seed) {
    if (Mapgen::missingNode(false) != nullptr)
        return "";
    Map map;
    makeSeedWorld(map, seed, false);
    const Node* unknown = Node::getNodeByName(UNKNOWN_NAME);
    std::uint32_t colours[MAP_SIZE][MAP_SIZE];
    for (int x = 0; x < MAP_SIZE; x++) {
        for (int y = 0; y < MAP_SIZE; y++)
            colours[x][y] = cellColour(map.getNode(x, y), unknown);
    }
    return pictureUrl(colours);
}

std::string historyPicture(long n) {
    CellNames world;
    {
        // The inner scope drops the lock once the names are in world, so drawing and encoding do
        // not keep a writer waiting.
        const DirectoryLock lock("world", DirectoryLock::shared);
        const HistoryRead history = readHistory();
        if (!history.found || !history.sound() || !history.worldAfter(n, world) || world.empty())
            return "";
    }
    const Node* unknown = Node::getNodeByName(UNKNOWN_NAME);
    std::uint32_t colours[MAP_SIZE][MAP_SIZE];
    for (int x = 0; x < MAP_SIZE; x++) {
        for (int y = 0; y < MAP_SIZE; y++) {
            // An empty name skips the lookup and reaches cellColour as a null node.
            const std::string& name = world[cellIndex(x, y)];
            colours[x][y] =
                cellColour(name.empty() ? nullptr : Node::findNodeByName(name), unknown);
        }
    }
    return pictureUrl(colours);
}
