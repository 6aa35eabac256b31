// Feeds game/mods; a few mod files exist so that lines can name real mods.
#include "fuzz_support.h"
#include "game.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    enterWorkingDir();
    writeText("mods/tessaloam", "air #8ecae6\ngrass #52a447\nunknown #ff00ff\n");
    writeText("mods/a", "b #010203\n\n#ff\n");
    writeInput("game/mods", data, size);
    GameInit();
    checkRegistry();
    clearRegistry();
    return 0;
}
