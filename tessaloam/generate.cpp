#include "commands.h"

#include "game.h"
#include "mapgen.h"
#include "messages.h"
#include "regularfile.h"
#include "run.h"
#include "seed.h"
#include "seedworld.h"

#include <cerrno>

namespace {

// A world with the recorded seed's flowers, under the current ids or others, is put back with
// them. False, with the reason said, when world/map is a file that cannot be read, so that
// whether it has flowers is not known.
bool keepsFlowers(std::int32_t seed, bool& flora) {
    WorldIds ids;
    if (readWorldIds(ids)) {
        flora = isFloraWorld(ids, seed);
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

int generate(std::optional<std::int32_t> seed, bool flora, const ModsRead& read) {
    // Before the seed is read, so that the seed of a run that was stopped is the one rebuilt.
    const HeldWorld world(PROGRAM);
    if (!world.ready)
        return 1;
    if (!seed) {
        std::string text;
        std::int32_t recorded;
        if (!readSeedFile(text))
            return cannot(PROGRAM, "read", "world/seed", openFailure("world/seed", errno));
        if (!parseSeed(text, recorded))
            return fail(PROGRAM, "world/seed holds no decimal number of at most 32 bits; give "
                                 "one with --seed");
        seed = recorded;
        // Under mods that cannot make the flowers, no world has them to keep.
        if (!flora && Mapgen::missingNode(true) == nullptr && !keepsFlowers(recorded, flora))
            return 1;
    }
    return generateHeld(PROGRAM, *seed, flora, read);
}

namespace {

Work readGenerate(CommandLine& line) {
    std::optional<std::int32_t> seed;
    bool flora = false;
    for (GivenOption option; line.next(option);) {
        std::int32_t number;
        if (option.key == 's') {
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
    work.run = [seed, flora](Loaded& loaded, Output&) {
        return generate(seed, flora, loaded.read);
    };
    return work;
}

constexpr CommandOption OPTIONS[] = {{"seed", 's', true}, {"flora", 'f'}};

} // namespace

const Command GENERATE_COMMAND = {
    "generate",
    "generate [-s N] [-f]",
    "make the world of a seed (default world/seed)",
    "Makes a world as worldgen does, from the given seed instead of the clock, and writes\n"
    "world/seed and world/map. Without --seed it rebuilds the world of the seed recorded in\n"
    "world/seed, under the ids of the mods as they are now, and with flowers when world/map\n"
    "is that world with flowers, under these ids or others.\n"
    "\n"
    "  -s, --seed=N    a decimal number from -2147483648 to 2147483647\n"
    "  -f, --flora     plant flowers after the trees\n",
    OPTIONS,
    Operand::none,
    {},
    Needs::mods,
    readGenerate};
