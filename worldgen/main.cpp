#include "run.h"

#include <cstdint>
#include <ctime>

int main() {
    // The low 32 bits of the clock, so the seed goes negative after 2038.
    const auto seed = static_cast<std::int32_t>(static_cast<std::uint32_t>(std::time(nullptr)));
    return generateWorld("worldgen", seed, false);
}
