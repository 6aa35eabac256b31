#include "commands.h"

#include "game.h"
#include "messages.h"
#include "regularfile.h"
#include "run.h"
#include "seed.h"

#include <cerrno>

int generate(std::optional<std::int32_t> seed, bool flora) {
    ModsRead read;
    ModLoading loading;
    loading.read = &read;
    if (!loadMods(PROGRAM, loading))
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
    }
    return generateLoaded(PROGRAM, *seed, flora, read);
}

namespace {

const option OPTIONS[] = {{"help", no_argument, nullptr, 'h'},
                          {"seed", required_argument, nullptr, 's'},
                          {"flora", no_argument, nullptr, 'f'},
                          {}};

int runGenerate(CommandLine& line) {
    std::optional<std::int32_t> seed;
    bool flora = false;
    for (int option; (option = line.nextOption()) != -1;) {
        const std::string value = CommandLine::value();
        std::int32_t number;
        switch (option) {
        case 's':
            // parseSeed allows the newline that an editor ends world/seed with, a command line
            // has no such excuse.
            if (!parseSeed(value, number) || value.back() == '\n')
                return line.usageError("--seed must be a decimal number from -2147483648 to "
                                       "2147483647, not '" +
                                       value + "'");
            seed = number;
            break;
        case 'f':
            flora = true;
            break;
        default:
            return line.otherOption(option);
        }
    }
    const std::vector<std::string> operands = line.operands();
    if (!operands.empty())
        return line.unexpected(operands[0]);
    if (!line.enterDirectories())
        return 2;
    return generate(seed, flora);
}

} // namespace

const Command GENERATE_COMMAND = {
    "generate",
    "generate [-s N] [-f]",
    "make the world of a seed (default world/seed)",
    "Makes a world as worldgen does, from the given seed instead of the clock, and writes\n"
    "world/seed and world/map. Without --seed it rebuilds the world of the seed recorded in\n"
    "world/seed, under the ids of the mods as they are now.\n"
    "\n"
    "  -s, --seed=N    a decimal number from -2147483648 to 2147483647\n"
    "  -f, --flora     plant flowers after the trees\n",
    "hs:f",
    OPTIONS,
    runGenerate};
