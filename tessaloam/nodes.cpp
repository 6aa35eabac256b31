#include "commands.h"

#include "colour.h"
#include "game.h"
#include "node.h"
#include "text.h"

#include <cerrno>
#include <cstring>

int nodes(std::FILE* out) {
    if (!loadMods("tessaloam"))
        return 1;
    // The reason of the first write that failed: a later one that succeeds hides it.
    int error = 0;
    for (int id = 0; id < nextid; id++) {
        const Node* node = nodelist[id];
        if (std::fprintf(out, "%d\t%s\t#%06x\n", id, escaped(node->name).c_str(),
                         static_cast<unsigned>(drawnColour(node))) < 0 &&
            error == 0)
            error = errno;
    }
    if (std::fflush(out) != 0 && error == 0)
        error = errno;
    if (error != 0 || std::ferror(out) != 0) {
        (void)std::fprintf(stderr, "tessaloam: cannot write standard output: %s\n",
                           std::strerror(error != 0 ? error : EIO));
        return 1;
    }
    return 0;
}
