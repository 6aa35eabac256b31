// Feeds a mod's definition file.
#include "fuzz_support.h"
#include "mods.h"
#include "node.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    enterWorkingDir();
    writeInput("mods/fuzz", data, size);
    parseFile("fuzz");
    checkRegistry();
    for (int i = 0; i < nextid; i++) {
        if (nodelist[i]->name.compare(0, 5, "fuzz:") != 0)
            std::abort();
    }
    clearRegistry();
    return 0;
}
