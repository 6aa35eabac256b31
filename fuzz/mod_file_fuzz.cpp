// Feeds a mod's definition file, read as the programs read it and as check reads it: past a full
// registry, each mod learnt once. Both must register the same nodes.
#include "check_definitions.h"
#include "check_loading.h"
#include "check_modlist.h"
#include "fuzz_support.h"
#include "mods.h"
#include "node.h"
#include "report.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

struct Registered {
    std::string name;
    float red, green, blue;

    bool operator==(const Registered& other) const {
        return name == other.name && red == other.red && green == other.green && blue == other.blue;
    }
};

std::vector<Registered> registry() {
    checkRegistry();
    std::vector<Registered> nodes;
    for (int i = 0; i < nextid; i++) {
        const Node* node = nodelist[i];
        if (node->name.compare(0, 5, "fuzz:") != 0)
            std::abort();
        nodes.push_back({node->name, node->red, node->green, node->blue});
    }
    clearRegistry();
    return nodes;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    enterWorkingDir();
    writeInput("mods/fuzz", data, size);
    parseFile("fuzz");
    const std::vector<Registered> read = registry();

    static std::FILE* out = std::fopen("/dev/null", "w");
    Report report(out, false);
    ModListCheck list(report);
    DefinitionsCheck definitions(report, list);
    ModsRead modsRead;
    CheckLoading checked("tessaloam", list, definitions, modsRead);
    checked.loadMod("fuzz");
    if (registry() != read)
        std::abort();
    // Listed again, the mod registers what it learnt, the same nodes.
    checked.loadMod("fuzz");
    if (registry() != read)
        std::abort();
    (void)report.finish();
    return 0;
}
