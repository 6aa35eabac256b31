#include "seedreach.h"

namespace {

constexpr int COLUMNS = 50;

} // namespace

// Some four million plantings at most, tried one by one: a condition that any of them meets
// is told by one of the first, and one that none meets, which a search of every seed would
// take minutes to tell, costs a fraction of a second.
bool somePlantingMatches(const SeedSearch& search) {
    Planting planting = {0, 0, {}};
    for (int pond = 0; pond < COLUMNS; pond++) {
        planting.pond = static_cast<std::int8_t>(pond);
        for (int first = 0; first < COLUMNS; first++) {
            if (overPondWater(first, pond))
                continue;
            planting.trunks[0] = static_cast<std::int8_t>(first);
            for (int second = 0; second < COLUMNS; second++) {
                if (overPondWater(second, pond) || second == first)
                    continue;
                planting.trunks[1] = static_cast<std::int8_t>(second);
                for (int third = 0; third < COLUMNS; third++) {
                    if (overPondWater(third, pond) || third == first || third == second)
                        continue;
                    planting.trunks[2] = static_cast<std::int8_t>(third);
                    if (search.matches(planting))
                        return true;
                }
            }
        }
    }
    return false;
}
