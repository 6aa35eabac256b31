// Feeds a mod's definition file, read as the programs read it and as check reads it: observed,
// past a full registry, each mod learnt once. Both must register the same nodes.
#include "fuzz_support.h"
#include "mods.h"
#include "node.h"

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

    ModObserver observer;
    observer.definitionLine = [](void*, const std::string&, const DefinitionLine& line) {
        // An ended line registers its node unless the registry is full; an unended one never.
        if (line.ended ? line.node == nullptr && nextid < NODELIST_SIZE : line.node != nullptr)
            std::abort();
    };
    LearntMods learnt;
    ModLoading loading;
    loading.observer = &observer;
    loading.readPastFullRegistry = true;
    loading.learnt = &learnt;
    parseFile("fuzz", loading);
    if (registry() != read)
        std::abort();
    return 0;
}
