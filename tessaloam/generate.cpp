#include "commands.h"

#include "game.h"
#include "regularfile.h"
#include "run.h"
#include "seed.h"

#include <cerrno>

int generate(std::optional<std::int32_t> seed, bool flora) {
    if (!loadMods("tessaloam"))
        return 1;
    if (!seed) {
        std::string text;
        std::int32_t recorded;
        if (!readSeedFile(text)) {
            (void)std::fprintf(stderr, "tessaloam: cannot read world/seed: %s\n",
                               openFailure("world/seed", errno).c_str());
            return 1;
        }
        if (!parseSeed(text, recorded)) {
            (void)std::fprintf(stderr,
                               "tessaloam: world/seed holds no decimal number of at most 32 "
                               "bits; give one with --seed\n");
            return 1;
        }
        seed = recorded;
    }
    return generateLoaded("tessaloam", *seed, flora);
}
