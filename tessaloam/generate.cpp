#include "commands.h"

#include "editrecord.h"
#include "game.h"
#include "mapgen.h"
#include "messages.h"
#include "node.h"
#include "regularfile.h"
#include "run.h"
#include "seed.h"
#include "seedworld.h"

#include <cerrno>
#include <cstdio>

namespace {

// A world with the recorded seed's flowers, under the current ids or others, is put back with
// them. False, with the reason said, when world/map is a file that cannot be read, so that
// whether it has flowers is not known.
bool keepsFlowers(std::int32_t seed, bool& flora, const PaintedCells* painted) {
    WorldIds ids;
    if (readWorldIds(ids)) {
        flora = isFloraWorld(ids, seed, painted);
        return true;
    }
    // Nothing, a link to nothing, a directory, a FIFO or a device holds no flowers to lose; the
    // run says what it says of them.
    const int error = errno;
    if (error == ENOENT || error == EISDIR || error == EINVAL || error == ENXIO)
        return true;
    (void)cannot(PROGRAM, "read", "world/map", openFailure("world/map", error));
    return false;
}

} // namespace

namespace {

// The painted cells put back on the seed's world by name, under the ids of now. A cell whose node
// no mod defines keeps the seed's node, and its edit stays in the record for when a mod defines
// it again.
void paint(Map& map, const EditRecordRead& edits) {
    for (const auto& [cell, name] : edits.record.cells) {
        if (Node* node = Node::findNodeByName(name)) {
            map.setNode(cell.first, cell.second, node);
            continue;
        }
        (void)std::fprintf(
            stderr,
            "%s:%ld: warning: no mod defines %s any more: column %d, row %d keeps the "
            "seed's node, and the record keeps the edit for when a mod defines it again\n",
            EDIT_RECORD, edits.lines.at(cell), escapedName(name).c_str(), cell.first, cell.second);
    }
}

} // namespace

int generate(std::optional<std::int32_t> seed, bool flora, bool withEdits, const ModsRead& read) {
    // Before the seed is read, so that the seed of a run that was stopped is the one rebuilt.
    const HeldWorld world(PROGRAM);
    if (!world.ready)
        return 1;
    // Under the world's lock, as a stroke reads it, so that it is the record of this world.
    EditRecordRead edits;
    if (withEdits) {
        edits = readEditRecord();
        if (edits.error != 0)
            return cannot(PROGRAM, "read", EDIT_RECORD, openFailure(EDIT_RECORD, edits.error));
        if (!edits.sound())
            return fail(PROGRAM, edits.refusal() +
                                     "; fix or remove it, or rebuild the world without its edits "
                                     "with --no-edits");
    }
    if (!seed) {
        std::string text;
        std::int32_t recorded;
        if (!readSeedFile(text))
            return cannot(PROGRAM, "read", "world/seed", openFailure("world/seed", errno));
        if (!parseSeed(text, recorded))
            return fail(PROGRAM, "world/seed holds no decimal number of at most 32 bits; give "
                                 "one with --seed");
        seed = recorded;
        // The painted cells are not the seed's: whether the rest has flowers tells.
        const bool painted = edits.found && edits.record.seed == recorded;
        // Under mods that cannot make the flowers, no world has them to keep.
        if (!flora && Mapgen::missingNode(true) == nullptr &&
            !keepsFlowers(recorded, flora, painted ? &edits.record.cells : nullptr))
            return 1;
    }
    // A record of another seed's world is left as it is, and its edits out of this one.
    if (!edits.found || edits.record.seed != *seed)
        return generateHeld(PROGRAM, *seed, flora, read);
    return generateHeld(PROGRAM, *seed, flora, read, [&edits](Map& map) { paint(map, edits); });
}

namespace {

enum { NO_EDITS = 256 };

Work readGenerate(CommandLine& line) {
    std::optional<std::int32_t> seed;
    bool flora = false;
    bool withEdits = true;
    for (GivenOption option; line.next(option);) {
        std::int32_t number;
        if (option.key == NO_EDITS) {
            withEdits = false;
        } else if (option.key == 's') {
            // parseSeed allows the newline that an editor ends world/seed with, a command line
            // has no such excuse.
            if (!parseSeed(option.value, number) || option.value.back() == '\n')
                return line.refuse("--seed must be a decimal number from -2147483648 to "
                                   "2147483647, not '" +
                                   option.value + "'");
            seed = number;
        } else {
            flora = true;
        }
    }
    line.noOperands();
    Work work;
    work.run = [seed, flora, withEdits](Loaded& loaded, Output&) {
        return generate(seed, flora, withEdits, loaded.read);
    };
    return work;
}

constexpr CommandOption OPTIONS[] = {{"seed", 's', true}, {"flora", 'f'}, {"no-edits", NO_EDITS}};

} // namespace

const Command GENERATE_COMMAND = {
    "generate",
    "generate [-s N] [-f] [--no-edits]",
    "make the world of a seed (default world/seed)",
    "Makes a world as worldgen does, from the given seed instead of the clock, and writes\n"
    "world/seed and world/map. Without --seed it rebuilds the world of the seed recorded in\n"
    "world/seed, under the ids of the mods as they are now, and with flowers when world/map\n"
    "is that world with flowers, under these ids or others. The cells painted on the world\n"
    "(world/edits) are painted again when the record is of the seed, by their names under\n"
    "the ids of now; an edit whose node no mod defines any more is said, and stays in the\n"
    "record. A record of another seed's world is left alone.\n"
    "\n"
    "  -s, --seed=N    a decimal number from -2147483648 to 2147483647\n"
    "  -f, --flora     plant flowers after the trees\n"
    "      --no-edits  the seed's world alone, without the painted cells\n",
    OPTIONS,
    Operand::none,
    {},
    Needs::mods,
    readGenerate};
