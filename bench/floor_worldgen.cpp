// The least a world generator can do: seed from the clock, write the seed, write a 50 by 50 map
// of the same size as a generated one. worldgen is measured against it. The optional argument is
// the lowest id to write, so that the ids have as many digits as worldgen's.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>

int main(int argc, char** argv) {
    const int first = argc > 1 ? std::atoi(argv[1]) : 0;
    const auto seed = static_cast<std::int32_t>(static_cast<std::uint32_t>(std::time(nullptr)));
    std::srand(static_cast<unsigned>(seed));
    FILE* seedFile = std::fopen("world/seed", "w");
    if (seedFile == nullptr || std::fprintf(seedFile, "%d", seed) < 0 || std::fclose(seedFile) != 0)
        return 1;
    FILE* map = std::fopen("world/map", "w");
    if (map == nullptr)
        return 1;
    for (int x = 0; x < 50; x++) {
        for (int y = 0; y < 50; y++) {
            const int id = first + (y < 31 ? 0 : y == 31 ? 1 : y < 37 ? 2 : 3);
            if (std::fprintf(map, "%d ", id) < 0)
                return 1;
        }
        if (std::fputc('\n', map) == EOF)
            return 1;
    }
    return std::fclose(map) == 0 ? 0 : 1;
}
