// Feeds tessaloam check a whole working directory: the input holds game/mods, mods/tessaloam,
// mods/extra, world/map and world/seed in this order, separated by lines of "=====".
#include "check.h"
#include "fuzz_support.h"

#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <set>
#include <string>

// Names only, one level deep and without contents, so a file made, removed or renamed in these
// four directories shows but a rewritten one does not. The set makes readdir's order irrelevant.
static std::set<std::string> listTree() {
    std::set<std::string> names;
    for (const char* dir : {".", "game", "mods", "world"}) {
        DIR* d = opendir(dir);
        if (d == nullptr)
            std::abort();
        while (dirent* entry = readdir(d))
            names.insert(std::string(dir) + "/" + entry->d_name);
        closedir(d);
    }
    return names;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    enterWorkingDir();
    static FILE* out = std::fopen("/dev/null", "w");
    const char* const paths[] = {"game/mods", "mods/tessaloam", "mods/extra", "world/map",
                                 "world/seed"};
    const std::string input(reinterpret_cast<const char*>(data), size);
    const std::string separator = "\n=====\n";
    std::string::size_type start = 0;
    for (const char* path : paths) {
        std::string part;
        // Once no separator is left, start is npos, which fails this test, so each remaining file
        // is written empty rather than keeping the previous input's text. For "a\n=====\nb", end
        // is 1 and start becomes 8: game/mods gets "a", mods/tessaloam "b", the other three
        // nothing.
        if (start <= input.size()) {
            const std::string::size_type end = input.find(separator, start);
            part = input.substr(start, end == std::string::npos ? end : end - start);
            start = end == std::string::npos ? end : end + separator.size();
        }
        writeText(path, part);
    }
    // Taken after the inputs are written, so that any difference comes from check.
    const std::set<std::string> before = listTree();
    const int status = check("tessaloam", out, false);
    if (status != 0 && status != 1)
        std::abort();
    checkRegistry();
    if (listTree() != before)
        std::abort();
    // The next input runs in the same process and must not meet these nodes.
    clearRegistry();
    return 0;
}
