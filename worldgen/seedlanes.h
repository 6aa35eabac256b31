#ifndef TESSALOAM_SEEDLANES_H
#define TESSALOAM_SEEDLANES_H

// The survivors of a block planted side by side and the condition tested on them in lanes: the
// code of every kernel, written once for the compiler to turn into the vector instructions of
// the kernel whose function inlines it.

#include "seedblocks.h"
#include "seedcondition.h"

#include <cstddef>
#include <cstdint>
#include <vector>

// The survivors of a block, by their index in the kernel's list: a lane a survivor.
struct PlantedBlock {
    alignas(64) std::int32_t pond[SEED_BLOCK];
    alignas(64) std::int32_t trunk[3][SEED_BLOCK];
    // Not 0 where the trees took more draws than the tables give, so that the lane's trunks
    // are not known: a few seeds a million, planted again the plain way. A lane a 32-bit
    // number, as the vectors store them.
    alignas(64) std::int32_t unplanted[SEED_BLOCK];
    // Not 0 where the condition holds, for the lanes planted.
    alignas(64) std::int32_t holds[SEED_BLOCK];
    // Bit l % 64 of word l / 64 set where lane l may match: the condition holds there or the
    // lane is left to the plain path, or, without a condition, every survivor's lane. So the
    // search goes to the few lanes that match instead of looking at each.
    std::uint64_t kept[SEED_BLOCK / 64];
};

// The trees planted eight lanes at a time, in 32 bits: a vector of draws a survivor.
constexpr int CONDITION_LANES = 8;
// The condition tested on four such vectors a step, so that each step of its program is
// dispatched once for 32 lanes rather than once for eight.
constexpr int TESTED_LANES = 4 * CONDITION_LANES;
static_assert(SEED_BLOCK % TESTED_LANES == 0, "a block's lanes fill whole steps");

// A place of the condition's stack: a value a lane, aligned as the vectors that hold them.
struct alignas(128) LaneValues {
    std::int32_t lane[TESTED_LANES];
};

// The lanes a kernel's planting needs besides the block, its survivors and what it fills.
struct LaneWork {
    const SeedCondition* condition; // null when there is none
    LaneValues* stack;              // as deep as its program goes
};

namespace lanes {

// Eight draws side by side, as GCC and Clang both know them; kept within functions and passed
// by reference, where no ABI is at stake.
using EightDraws = std::uint32_t __attribute__((vector_size(32)));
using Eight = std::int32_t __attribute__((vector_size(32)));
// The lanes a step of the condition takes, in vectors of eight: a vector type of 32 lanes
// would be split by the compiler into one lane at a time for its compares. Four parts for the
// most of a block, one for the last few survivors, which are all a block holds when the pond
// rules out most seeds.
constexpr int TESTED_PARTS = TESTED_LANES / CONDITION_LANES;
template <int PARTS> struct Tested { Eight part[PARTS]; };

// Each part of place given to step, with the same part of other where there is one.
template <int PARTS, typename Step> inline void eachPart(Tested<PARTS>& place, Step step) {
#pragma GCC unroll 4
    for (int v = 0; v < PARTS; v++)
        step(place.part[v]);
}
template <int PARTS, typename Step>
inline void eachPart(Tested<PARTS>& place, const Tested<PARTS>& other, Step step) {
#pragma GCC unroll 4
    for (int v = 0; v < PARTS; v++)
        step(place.part[v], other.part[v]);
}

inline void subtractEight(EightDraws& draws, const std::uint32_t* cost) {
    EightDraws lanes;
    __builtin_memcpy(&lanes, cost, sizeof lanes);
    draws -= lanes;
}

// The columns of a survivor's table draws, rand % 50 of each.
inline void survivorColumns(const BlockTables& tables, const Block& block,
                            const PondSurvivor& survivor, EightDraws& columns) {
    static_assert(TABLE_DRAWS == 8, "the draws fill one vector");
    EightDraws draws;
    __builtin_memcpy(&draws, block.base, sizeof draws);
    EightDraws term;
    __builtin_memcpy(&term, tables.drawTerm[survivor.t], sizeof term);
    draws += term;
#pragma GCC unroll 4
    for (int group = 0; group < WRAP_GROUPS; group++)
        subtractEight(draws, tables.wrapCost[group][survivor.wraps >> (WRAP_GROUP * group) &
                                                    ((1u << WRAP_GROUP) - 1)]);
    const EightDraws half = draws >> 1;
    // The 50 taken from the tables, where the compiler cannot see it: it multiplies by a known
    // 50 in five shifts and adds, where one multiply does.
    EightDraws columnCount;
    __builtin_memcpy(&columnCount, tables.columnCount, sizeof columnCount);
    columns = half - half / 50 * columnCount;
}

#if defined(__clang__)
#define TESSALOAM_PICK(a, b, ...) __builtin_shufflevector(a, b, __VA_ARGS__)
#else
#define TESSALOAM_PICK(a, b, ...) __builtin_shuffle(a, b, EightDraws{__VA_ARGS__})
#endif

// Eight survivors' rows of columns turned into the columns of each draw across the survivors:
// row l, draw k becomes draw k, lane l, in the interleaves that vector units have.
inline void transposeEight(const EightDraws rows[CONDITION_LANES], EightDraws draws[TABLE_DRAWS]) {
    static_assert(TABLE_DRAWS == CONDITION_LANES, "a square of eight");
    EightDraws pairs[8];
    for (int r = 0; r < 8; r += 2) {
        pairs[r] = TESSALOAM_PICK(rows[r], rows[r + 1], 0, 8, 1, 9, 4, 12, 5, 13);
        pairs[r + 1] = TESSALOAM_PICK(rows[r], rows[r + 1], 2, 10, 3, 11, 6, 14, 7, 15);
    }
    EightDraws quads[8];
    for (int h = 0; h < 8; h += 4) {
        for (int i = 0; i < 2; i++) {
            quads[h + 2 * i] =
                TESSALOAM_PICK(pairs[h + i], pairs[h + i + 2], 0, 1, 8, 9, 4, 5, 12, 13);
            quads[h + 2 * i + 1] =
                TESSALOAM_PICK(pairs[h + i], pairs[h + i + 2], 2, 3, 10, 11, 6, 7, 14, 15);
        }
    }
    for (int k = 0; k < 4; k++) {
        draws[k] = TESSALOAM_PICK(quads[k], quads[k + 4], 0, 1, 2, 3, 8, 9, 10, 11);
        draws[k + 4] = TESSALOAM_PICK(quads[k], quads[k + 4], 4, 5, 6, 7, 12, 13, 14, 15);
    }
}

#undef TESSALOAM_PICK

// The trees as Mapgen plants them, eight survivors side by side from their rows of columns,
// turned into the columns of draws 1 to 7 across them: a draw is taken again while its column is
// over the pond's five water cells or already holds a trunk. The trunks go in as into a shift
// register, the latest first, so that a draw that plants moves every lane's trunks by one select
// each rather than choosing the tree it plants; trunks not yet planted stand at a column no draw
// gives.
inline void plantEight(const EightDraws rows[CONDITION_LANES], std::size_t first,
                       PlantedBlock& planted) {
    EightDraws draws[TABLE_DRAWS];
    transposeEight(rows, draws);
    const Eight pond = reinterpret_cast<const Eight&>(draws[0]);
    const Eight none = Eight{} - 64;
    Eight latest = none;
    Eight before = none;
    Eight earliest = none;
#pragma GCC unroll 8
    for (int k = 1; k < TABLE_DRAWS; k++) {
        const Eight c = reinterpret_cast<const Eight&>(draws[k]);
        const Eight apart = c - pond;
        // -1 where the draw plants the next tree: the earliest slot still empty means that
        // fewer than three stand, and those that do are the other two. Before draw k at most
        // k - 1 trees stand, so the first draws skip what no lane can have yet.
        Eight free = (apart < 0 ? -apart : apart) > 2;
        if (k >= 2)
            free &= ~(c == latest);
        if (k >= 3)
            free &= ~(c == before);
        if (k >= 4)
            free &= earliest == none;
        if (k >= 3)
            earliest = free ? before : earliest;
        if (k >= 2)
            before = free ? latest : before;
        latest = free ? c : latest;
    }
    __builtin_memcpy(planted.pond + first, &pond, sizeof pond);
    __builtin_memcpy(planted.trunk[0] + first, &earliest, sizeof earliest);
    __builtin_memcpy(planted.trunk[1] + first, &before, sizeof before);
    __builtin_memcpy(planted.trunk[2] + first, &latest, sizeof latest);
    const Eight unplanted = earliest == none;
    __builtin_memcpy(planted.unplanted + first, &unplanted, sizeof unplanted);
}

// Eight survivors from first planted, or those of them below count unless the eight are WHOLE.
template <bool WHOLE>
inline void plantGroup(const BlockTables& tables, const Block& block, const PondSurvivor* survivors,
                       std::size_t first, std::size_t count, PlantedBlock& planted) {
    // The first of the eight is always a survivor.
    EightDraws rows[CONDITION_LANES];
    survivorColumns(tables, block, survivors[first], rows[0]);
#pragma GCC unroll 8
    for (std::size_t l = 1; l < CONDITION_LANES; l++) {
        // Lanes past the survivors repeat the first of the eight, and are never read.
        if (WHOLE || first + l < count)
            survivorColumns(tables, block, survivors[first + l], rows[l]);
        else
            rows[l] = rows[0];
    }
    plantEight(rows, first, planted);
}

template <int PARTS> inline void push(Tested<PARTS>& place, const std::int32_t* values) {
    __builtin_memcpy(&place, values, sizeof place);
}

// Each part of place made from the columns' values of its eight lanes.
template <int PARTS, typename Make>
inline void fromColumns(Tested<PARTS>& place, const std::int32_t* values, Make make) {
#pragma GCC unroll 4
    for (int v = 0; v < PARTS; v++) {
        Eight x;
        __builtin_memcpy(&x, values + static_cast<std::ptrdiff_t>(CONDITION_LANES) * v, sizeof x);
        make(place.part[v], x);
    }
}

// place = the columns' values op number, 1 where it holds, for the comparisons; false, and place
// untouched, for the other steps. Written as the signed compares that vector units have, the
// others turned over, so that each is one compare and one mask.
template <int PARTS>
inline bool compareWithNumber(SeedCondition::Op op, const std::int32_t* values, std::int32_t number,
                              Tested<PARTS>& place) {
    using Op = SeedCondition::Op;
    const Eight one = Eight{} + 1;
    switch (op) {
    case Op::equal:
        fromColumns(place, values, [&](Eight& p, const Eight& y) { p = (y == number) & one; });
        return true;
    case Op::unequal:
        fromColumns(place, values, [&](Eight& p, const Eight& y) { p = ~(y == number) & one; });
        return true;
    case Op::less:
        fromColumns(place, values, [&](Eight& p, const Eight& y) { p = (y < number) & one; });
        return true;
    case Op::lessOrEqual:
        fromColumns(place, values, [&](Eight& p, const Eight& y) { p = ~(y > number) & one; });
        return true;
    case Op::greater:
        fromColumns(place, values, [&](Eight& p, const Eight& y) { p = (y > number) & one; });
        return true;
    case Op::greaterOrEqual:
        fromColumns(place, values, [&](Eight& p, const Eight& y) { p = ~(y < number) & one; });
        return true;
    default:
        return false;
    }
}

// The program run on 8 * PARTS lanes from index first: 1 in holds where it holds. The steps are
// those of SeedCondition::holds, a lane each, in 32 bits, which hold every value on the way
// of a condition that fitsIn32Bits.
template <int PARTS>
inline void testLanes(const SeedCondition::Step* program, std::size_t steps, Tested<PARTS>* stack,
                      const PlantedBlock& planted, std::size_t first, std::int32_t* holds) {
    using Op = SeedCondition::Op;
    std::size_t top = 0;
    const Eight one = Eight{} + 1;
    for (std::size_t i = 0; i < steps; i++) {
        const SeedCondition::Step& s = program[i];
        switch (s.op) {
        case Op::number: {
            const Eight number = Eight{} + static_cast<std::int32_t>(s.value);
            eachPart(stack[top++], [&](Eight& a) { a = number; });
            continue;
        }
        case Op::pond:
        case Op::trunk: {
            const std::int32_t* values =
                s.op == Op::pond ? planted.pond + first : planted.trunk[s.value] + first;
            // A column compared with a number or a range at once, as it is loaded, and the
            // truth joined at once to the one below it by the "and" or "or" that follows: the
            // steps that most conditions are made of, each dispatched once instead of four
            // times.
            Tested<PARTS> value;
            std::size_t last = i; // the last step that value stands for
            if (i + 2 < steps && program[i + 1].op == Op::number &&
                compareWithNumber(program[i + 2].op, values,
                                  static_cast<std::int32_t>(program[i + 1].value), value)) {
                last = i + 2;
            } else if (i + 1 < steps && program[i + 1].op == Op::within) {
                const auto low = static_cast<std::int32_t>(program[i + 1].value);
                const auto high = static_cast<std::int32_t>(program[i + 1].high);
                fromColumns(value, values,
                            [&](Eight& p, const Eight& x) { p = ~((x < low) | (x > high)) & one; });
                last = i + 1;
            } else {
                fromColumns(value, values, [](Eight& p, const Eight& x) { p = x; });
            }
            if (last > i && last + 1 < steps &&
                (program[last + 1].op == Op::either || program[last + 1].op == Op::all)) {
                if (program[last + 1].op == Op::either)
                    eachPart(stack[top - 1], value, [](Eight& x, const Eight& y) { x |= y; });
                else
                    eachPart(stack[top - 1], value, [](Eight& x, const Eight& y) { x &= y; });
                i = last + 1;
                continue;
            }
            stack[top++] = value;
            i = last;
            continue;
        }
        default:
            break;
        }
        Tested<PARTS>& a = stack[top - 1];
        switch (s.op) {
        case Op::negate:
            eachPart(a, [](Eight& x) { x = -x; });
            continue;
        case Op::abs:
            eachPart(a, [](Eight& x) { x = x < 0 ? -x : x; });
            continue;
        case Op::within: {
            const auto low = static_cast<std::int32_t>(s.value);
            const auto high = static_cast<std::int32_t>(s.high);
            eachPart(a, [&](Eight& x) { x = ((x >= low) & (x <= high)) & one; });
            continue;
        }
        case Op::negation:
            eachPart(a, [&](Eight& x) { x = (x == 0) & one; });
            continue;
        default:
            break;
        }
        const Tested<PARTS>& b = stack[--top];
        Tested<PARTS>& left = stack[top - 1];
        switch (s.op) {
        case Op::add:
            eachPart(left, b, [](Eight& x, const Eight& y) { x += y; });
            break;
        case Op::subtract:
            eachPart(left, b, [](Eight& x, const Eight& y) { x -= y; });
            break;
        case Op::min:
            eachPart(left, b, [](Eight& x, const Eight& y) { x = x < y ? x : y; });
            break;
        case Op::max:
            eachPart(left, b, [](Eight& x, const Eight& y) { x = x > y ? x : y; });
            break;
        case Op::equal:
            eachPart(left, b, [&](Eight& x, const Eight& y) { x = (x == y) & one; });
            break;
        case Op::unequal:
            eachPart(left, b, [&](Eight& x, const Eight& y) { x = (x != y) & one; });
            break;
        case Op::less:
            eachPart(left, b, [&](Eight& x, const Eight& y) { x = (x < y) & one; });
            break;
        case Op::lessOrEqual:
            eachPart(left, b, [&](Eight& x, const Eight& y) { x = (x <= y) & one; });
            break;
        case Op::greater:
            eachPart(left, b, [&](Eight& x, const Eight& y) { x = (x > y) & one; });
            break;
        case Op::greaterOrEqual:
            eachPart(left, b, [&](Eight& x, const Eight& y) { x = (x >= y) & one; });
            break;
        case Op::all:
            eachPart(left, b, [](Eight& x, const Eight& y) { x &= y; });
            break;
        default:
            eachPart(left, b, [](Eight& x, const Eight& y) { x |= y; });
            break;
        }
    }
    Tested<PARTS> result = stack[0];
    eachPart(result, [](Eight& x) { x = x != 0; });
    __builtin_memcpy(holds, &result, sizeof result);
}

} // namespace lanes

// Plants a block's survivors, in lanes, and tests the condition on those planted. The kernels'
// own planting functions are this, inlined into each one's instructions.
inline void plantSurvivors(const BlockTables& tables, const Block& block,
                           const PondSurvivor* survivors, std::size_t count, const LaneWork& work,
                           PlantedBlock& planted) {
    // Whole groups of eight without a test a lane, then the last few.
    const std::size_t whole = count / CONDITION_LANES * CONDITION_LANES;
    for (std::size_t first = 0; first < whole; first += CONDITION_LANES)
        lanes::plantGroup<true>(tables, block, survivors, first, count, planted);
    if (whole < count)
        lanes::plantGroup<false>(tables, block, survivors, whole, count, planted);
    const SeedCondition* condition = work.condition;
    if (condition == nullptr)
        return;
    if (!condition->fitsIn32Bits()) {
        for (std::size_t s = 0; s < count; s++) {
            const std::int8_t trunks[3] = {static_cast<std::int8_t>(planted.trunk[0][s]),
                                           static_cast<std::int8_t>(planted.trunk[1][s]),
                                           static_cast<std::int8_t>(planted.trunk[2][s])};
            planted.holds[s] = condition->holds(planted.pond[s], trunks);
        }
        return;
    }
    static_assert(sizeof(lanes::Tested<lanes::TESTED_PARTS>) == sizeof(LaneValues) &&
                      alignof(lanes::Tested<lanes::TESTED_PARTS>) <= alignof(LaneValues),
                  "a place holds a step's lanes");
    const std::vector<SeedCondition::Step>& program = condition->steps();
    // Steps of 32 lanes while more than two vectors are left, the last lanes of the last step
    // given columns, tested and never read; of eight for the rest.
    const std::size_t plantedEnd =
        (count + CONDITION_LANES - 1) / CONDITION_LANES * CONDITION_LANES;
    const std::size_t wideEnd = (plantedEnd + CONDITION_LANES) / TESTED_LANES * TESTED_LANES;
    for (std::size_t lane = plantedEnd; lane < wideEnd; lane++) {
        planted.pond[lane] = 0;
        for (int tree = 0; tree < 3; tree++)
            planted.trunk[tree][lane] = 0;
    }
    std::size_t first = 0;
    for (; first < wideEnd; first += TESTED_LANES)
        lanes::testLanes(program.data(), program.size(),
                         reinterpret_cast<lanes::Tested<lanes::TESTED_PARTS>*>(work.stack), planted,
                         first, planted.holds + first);
    for (; first < count; first += CONDITION_LANES)
        lanes::testLanes(program.data(), program.size(),
                         reinterpret_cast<lanes::Tested<1>*>(work.stack), planted, first,
                         planted.holds + first);
}

// The bits of kept for count survivors, after plantSurvivors; eightBits(mask) gives bit l set
// where lane l of a mask, all ones or all zeros, is all ones, as each kernel's instructions
// tell it.
template <typename EightBits>
inline void markKept(const SeedCondition* condition, std::size_t count, PlantedBlock& planted,
                     EightBits eightBits) {
    for (std::uint64_t& word : planted.kept)
        word = 0;
    for (std::size_t first = 0; first < count; first += CONDITION_LANES) {
        unsigned bits = 0xff;
        if (condition != nullptr) {
            lanes::Eight holds;
            lanes::Eight unplanted;
            __builtin_memcpy(&holds, planted.holds + first, sizeof holds);
            __builtin_memcpy(&unplanted, planted.unplanted + first, sizeof unplanted);
            bits = eightBits((holds | unplanted) != 0);
        }
        // Lanes past the survivors hold what the last step left there.
        if (count - first < CONDITION_LANES)
            bits &= (1u << (count - first)) - 1;
        planted.kept[first / 64] |= std::uint64_t{bits} << (first % 64);
    }
}

using PlantKernel = void (*)(const BlockTables& tables, const Block& block,
                             const PondSurvivor* survivors, std::size_t count, const LaneWork& work,
                             PlantedBlock& planted);

void plainPlantSurvivors(const BlockTables&, const Block&, const PondSurvivor*, std::size_t,
                         const LaneWork&, PlantedBlock&);
void avx2PlantSurvivors(const BlockTables&, const Block&, const PondSurvivor*, std::size_t,
                        const LaneWork&, PlantedBlock&);
void avx512PlantSurvivors(const BlockTables&, const Block&, const PondSurvivor*, std::size_t,
                          const LaneWork&, PlantedBlock&);

#endif
