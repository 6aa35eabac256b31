/*
 * Prints the node registry from the global nodelist, in work that runs only after the command line
 * is read.
 */
#include "commands.h"

#include "colour.h"
#include "game.h"
#include "node.h"
#include "text.h"

#include <cstdio>
#include <string>

void nodes(Output& out) {
    for (int id = 0; id < nextid; id++) {
        const Node* node = nodelist[id];
        // Tab, '#', six padded digits, newline and terminator take 10 bytes, and a full
        // eight-digit value 12, so the line end is never cut off.
        char colour[16];
        (void)std::snprintf(colour, sizeof colour, "\t#%06x\n",
                            static_cast<unsigned>(drawnColour(node)));
        // Escaping keeps a tab or newline in a name from breaking the columns.
        out.write(std::to_string(id) + "\t" + escaped(node->name) + colour);
    }
}

namespace {

Work readNodes(CommandLine& line) {
    line.noOptions();
    line.noOperands();
    Work work;
    work.run = [](Loaded&, Output& out) {
        nodes(out);
        // A failed write is kept in out, and main turns it into the exit status.
        return 0;
    };
    return work;
}

} // namespace

const Command NODES_COMMAND = {
    "nodes",
    "nodes",
    "list the nodes: id, full name, colour",
    "Lists the registered nodes in id order, one a line: the id, a tab, the full name, a tab,\n"
    "the colour the viewer draws as #rrggbb. Bytes outside printable ASCII, and the\n"
    "backslash, are written as \\xHH.\n",
    {},
    Operand::none,
    {},
    Needs::mods,
    readNodes};
