// The plain way to answer tessaloam find --pond=25 --tree=22 --count over the first N seeds:
// seed the C library's generator for each and draw as the generator does. Prints the count.
//   floor_find N
#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
    if (argc != 2) {
        (void)std::fprintf(stderr, "usage: floor_find N\n");
        return 2;
    }
    const unsigned long long seeds = std::strtoull(argv[1], nullptr, 10);
    unsigned long long matches = 0;
    for (unsigned long long seed = 0; seed < seeds; seed++) {
        std::srand(static_cast<unsigned>(seed));
        const int pond = std::rand() % 50;
        if (pond != 25)
            continue;
        int trunks[3];
        bool tree = false;
        for (int i = 0; i < 3; i++) {
            bool rejected;
            do {
                trunks[i] = std::rand() % 50;
                rejected = std::abs(trunks[i] - pond) <= 2;
                for (int j = 0; j < i; j++)
                    rejected = rejected || trunks[j] == trunks[i];
            } while (rejected);
            tree = tree || trunks[i] == 22;
        }
        matches += tree;
    }
    (void)std::printf("%llu\n", matches);
    return 0;
}
