// Preloaded into tessaloam, this stands for a C library whose rand draws another sequence.
#include <cstdlib>

extern "C" int rand() noexcept {
    static int next = 0;
    return next++;
}
