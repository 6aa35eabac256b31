/*
 * Builds the whole page in memory: a copy of the snapshot's world gets the script, the style and
 * the data as JSON, is written to a memory stream and comes back as one shared string, or null on
 * failure.
 */
#include "livepage.h"

#include "pixels.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

extern const char* const LIVE_SCRIPT; // serve/live.js, embedded at build time
extern const char* const LIVE_STYLE;  // serve/live.css

std::string jsonText(const nlohmann::json& value) {
    // Invalid UTF-8 is replaced; by default dump would throw on it.
    return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::shared_ptr<const std::string> livePage(const WorldSnapshot& snapshot, long serial,
                                            std::string& reason) {
    PageWorld world = snapshot.world;
    PageWorld::Live live;
    live.script = LIVE_SCRIPT;
    live.style = LIVE_STYLE;
    live.data = jsonText(
        {{"serial", serial},
         {"seed", world.seed ? nlohmann::json(*world.seed) : nlohmann::json()},
         {"changes", snapshot.changes ? nlohmann::json(*snapshot.changes) : nlohmann::json()}});
    world.live = live;
    char* bytes = nullptr;
    std::size_t length = 0;
    std::FILE* memory = open_memstream(&bytes, &length);
    bool written =
        memory != nullptr && writePage(memory, Pixels(snapshot.colours, 1), world, reason);
    // Closing comes before bytes and length are used, since the stream brings them up to date only
    // when flushed or closed.
    if (memory != nullptr && std::fclose(memory) != 0)
        written = false;
    if (!written && reason.empty())
        reason = std::strerror(errno);
    auto made = std::make_shared<const std::string>(bytes != nullptr ? bytes : "", length);
    // The buffer of open_memstream is the caller's to free, even after a failed write.
    std::free(bytes);
    return written ? made : nullptr;
}
