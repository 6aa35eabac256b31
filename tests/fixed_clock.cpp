// Preloaded into a program under test, this makes time() answer the value of TESSALOAM_TEST_TIME,
// in seconds since the epoch, so a run sees a frozen clock of the test's choosing.
#include <cstdlib>
#include <ctime>

extern "C" time_t time(time_t* result) noexcept {
    const char* fixed = std::getenv("TESSALOAM_TEST_TIME");
    const time_t now = fixed != nullptr ? static_cast<time_t>(std::strtoll(fixed, nullptr, 10)) : 0;
    if (result != nullptr)
        *result = now;
    return now;
}
