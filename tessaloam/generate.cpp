#include "commands.h"

#include "editrecord.h"
#include "history.h"
#include "historycommit.h"
#include "mapgen.h"
#include "messages.h"
#include "regularfile.h"
#include "run.h"
#include "seed.h"
#include "seedworld.h"

#include <cerrno>
#include <cstdlib>
#include <optional>
#include <string>
#include <utility>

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

int generateAt(long at, const ModsRead& read, HistoryCommit& commit) {
    CellNames world;
    std::int32_t seed;
    bool flora;
    if (const std::string problem = historyWorld(at, world, seed, flora); !problem.empty())
        return fail(PROGRAM, problem);
    return putBackWorld(PROGRAM, world, seed, flora, read, commit);
}

} // namespace

int generate(std::optional<std::int32_t> seed, bool flora, bool withEdits, const ModsRead& read,
             std::optional<long> at) {
    // Before the seed is read, so that the seed of a run that was stopped is the one rebuilt.
    const HeldWorld world(PROGRAM);
    if (!world.ready)
        return 1;
    // The world on disk, which the history's next entry starts from.
    WorldBefore before;
    if (const std::string problem = readWorldBefore(before); !problem.empty())
        return fail(PROGRAM, problem);
    if (at) {
        HistoryCommit commit(PROGRAM, "at:" + std::to_string(*at), "-", std::move(before));
        return generateAt(*at, read, commit);
    }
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
    HistoryCommit commit(PROGRAM, "generate:" + std::to_string(*seed) + (flora ? "+flora" : ""),
                         "-", std::move(before));
    // A record of another seed's world is left as it is, and its edits out of this one.
    if (!edits.found || edits.record.seed != *seed)
        return generateHeld(PROGRAM, *seed, flora, read, nullptr, &commit);
    return generateHeld(
        PROGRAM, *seed, flora, read, [&edits](Map& map) { paintEdits(map, edits); }, &commit);
}

namespace {

enum { NO_EDITS = 256, AT = 257 };

Work readGenerate(CommandLine& line) {
    std::optional<std::int32_t> seed;
    bool flora = false;
    bool withEdits = true;
    std::optional<long> at;
    for (GivenOption option; line.next(option);) {
        std::int32_t number;
        if (option.key == AT) {
            char* end = nullptr;
            errno = 0;
            const long n = std::strtol(option.value.c_str(), &end, 10);
            if (option.value.empty() || *end != '\0' || errno != 0 || n < 0 ||
                option.value[0] == '+' || option.value[0] == ' ')
                return line.refuse("--at must be the number of an entry of the history, not '" +
                                   option.value + "'");
            at = n;
        } else if (option.key == NO_EDITS) {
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
    if (at && (seed || flora || !withEdits))
        return line.refuse("--at puts back a world of the history as it was: it takes no "
                           "--seed, --flora or --no-edits");
    line.noOperands();
    Work work;
    work.run = [seed, flora, withEdits, at](Loaded& loaded, Output&) {
        return generate(seed, flora, withEdits, loaded.read, at);
    };
    return work;
}

constexpr CommandOption OPTIONS[] = {
    {"seed", 's', true}, {"flora", 'f'}, {"no-edits", NO_EDITS}, {"at", AT, true}};

} // namespace

const Command GENERATE_COMMAND = {
    "generate",
    "generate [-s N] [-f] [--no-edits] [--at=N]",
    "make the world of a seed (default world/seed)",
    "Makes a world as worldgen does, from the given seed instead of the clock, and writes\n"
    "world/seed and world/map. Without --seed it rebuilds the world of the seed recorded in\n"
    "world/seed, under the ids of the mods as they are now, and with flowers when world/map\n"
    "is that world with flowers, under these ids or others. The cells painted on the world\n"
    "(world/edits) are painted again when the record is of the seed, by their names under\n"
    "the ids of now; an edit whose node no mod defines any more is said, and stays in the\n"
    "record. A record of another seed's world is left alone. Each run is an entry of\n"
    "world/history; --at=N makes the world after entry N the world on disk again, as a new\n"
    "entry, so that going back is itself undone the same way.\n"
    "\n"
    "  -s, --seed=N    a decimal number from -2147483648 to 2147483647\n"
    "  -f, --flora     plant flowers after the trees\n"
    "      --no-edits  the seed's world alone, without the painted cells\n"
    "      --at=N      the world after entry N of the history (0: before the first)\n",
    OPTIONS,
    Operand::none,
    {},
    Needs::mods,
    readGenerate};
