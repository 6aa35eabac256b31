#include "regenerate.h"

#include "editrecord.h"
#include "map.h"
#include "node.h"
#include "run.h"

#include <cerrno>
#include <cstring>
#include <functional>

Outcome generateSeedWorld(const char* program, std::int32_t seed) {
    const HeldWorld world(program);
    if (!world.ready)
        return {Outcome::Kind::notWritten, "cannot take world/ for writing"};
    const EditRecordRead edits = readEditRecord();
    if (!edits.sound())
        return {Outcome::Kind::recordUnreadable, edits.refusal() + "; fix or remove it"};
    std::function<void(Map&)> paint;
    if (edits.found && edits.record.seed == seed) {
        // A cell whose node no mod defines keeps the seed's node, and its edit stays recorded.
        paint = [&edits](Map& map) {
            for (const auto& [cell, name] : edits.record.cells) {
                if (Node* node = Node::findNodeByName(name))
                    map.setNode(cell.first, cell.second, node);
            }
        };
    }
    if (generateHeld(program, seed, false, ModsRead(), paint) != 0)
        return {Outcome::Kind::notWritten,
                "the world of seed " + std::to_string(seed) +
                    " was not written: the server's standard error says why"};
    return {};
}
