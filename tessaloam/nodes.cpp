#include "commands.h"

#include "colour.h"
#include "game.h"
#include "messages.h"
#include "node.h"
#include "text.h"

#include <cerrno>

int nodes(std::FILE* out) {
    if (!loadMods(PROGRAM))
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
    if (error != 0 || std::ferror(out) != 0)
        return cannotWriteOutput(PROGRAM, error != 0 ? error : EIO);
    return 0;
}

namespace {

const option OPTIONS[] = {{"help", no_argument, nullptr, 'h'}, {}};

int runNodes(CommandLine& line) {
    if (const int option = line.nextOption(); option != -1)
        return line.otherOption(option);
    if (const int status = line.enterWithoutOperands(); status != 0)
        return status;
    return nodes(stdout);
}

} // namespace

const Command NODES_COMMAND = {
    "nodes",
    "nodes",
    "list the nodes: id, full name, colour",
    "Lists the registered nodes in id order, one a line: the id, a tab, the full name, a tab,\n"
    "the colour the viewer draws as #rrggbb. Bytes outside printable ASCII, and the\n"
    "backslash, are written as \\xHH.\n",
    "h",
    OPTIONS,
    runNodes};
