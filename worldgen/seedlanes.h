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
    // 1 where the trees took more draws than the tables give, so that the lane's trunks are
    // not known: a few seeds a million, planted again the plain way.
    alignas(64) std::uint8_t unplanted[SEED_BLOCK];
    // 1 where the condition holds, for the lanes planted.
    alignas(64) std::uint8_t holds[SEED_BLOCK];
};

// The condition on eight lanes at a time, in 32 bits: a vector per value of the stack.
constexpr int CONDITION_LANES = 8;

// A place of the condition's stack: a value a lane, aligned as the vectors that hold them.
struct alignas(32) LaneValues {
    std::int32_t lane[CONDITION_LANES];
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
#pragma GCC unroll 5
    for (int group = 0; group < WRAP_GROUPS; group++)
        subtractEight(draws, tables.wrapCost[group][survivor.wraps >> (WRAP_GROUP * group) &
                                                    ((1u << WRAP_GROUP) - 1)]);
    columns = (draws >> 1) % 50;
}

// The trees as Mapgen plants them, from the columns of draws 1 to 7: a draw is taken again
// while its column is over the pond's five water cells or already holds a trunk.
inline void plantLane(const EightDraws& columns, std::size_t lane, PlantedBlock& planted) {
    const auto pond = static_cast<int>(columns[0]);
    planted.pond[lane] = pond;
    // Bits pond - 2 to pond + 2, then the trunks': a column whose bit is set is refused.
    std::uint64_t refused = (std::uint64_t{0x1f} << pond) >> 2;
    std::int32_t trunks[4] = {};
    int trees = 0;
    // While trees < 3 and k < TABLE_DRAWS: both differences negative, so their and is.
    for (int k = 1; ((trees - 3) & (k - TABLE_DRAWS)) < 0; k++) {
        const std::uint32_t c = columns[k];
        const auto free = static_cast<std::uint32_t>(~refused >> c & 1);
        trunks[trees] = static_cast<std::int32_t>(c);
        trees += static_cast<int>(free);
        refused |= std::uint64_t{free} << c;
    }
    planted.trunk[0][lane] = trunks[0];
    planted.trunk[1][lane] = trunks[1];
    planted.trunk[2][lane] = trunks[2];
    planted.unplanted[lane] = trees < 3;
}

inline void push(Eight& place, const std::int32_t* values) {
    __builtin_memcpy(&place, values, sizeof place);
}

// The program run on eight lanes from index first: 1 in holds where it holds. The steps are
// those of SeedCondition::holds, a lane each, in 32 bits, which hold every value on the way
// of a condition that fitsIn32Bits.
inline void testEight(const SeedCondition::Step* program, std::size_t steps, Eight* stack,
                      const PlantedBlock& planted, std::size_t first, std::uint8_t* holds) {
    using Op = SeedCondition::Op;
    std::size_t top = 0;
    const Eight one = Eight{} + 1;
    for (std::size_t i = 0; i < steps; i++) {
        const SeedCondition::Step& s = program[i];
        switch (s.op) {
        case Op::number:
            stack[top++] = Eight{} + static_cast<std::int32_t>(s.value);
            continue;
        case Op::pond:
            push(stack[top++], planted.pond + first);
            continue;
        case Op::trunk:
            push(stack[top++], planted.trunk[s.value] + first);
            continue;
        default:
            break;
        }
        Eight& a = stack[top - 1];
        switch (s.op) {
        case Op::negate:
            a = -a;
            continue;
        case Op::abs:
            a = a < 0 ? -a : a;
            continue;
        case Op::within:
            a = ((a >= static_cast<std::int32_t>(s.value)) &
                 (a <= static_cast<std::int32_t>(s.high))) &
                one;
            continue;
        case Op::negation:
            a = (a == 0) & one;
            continue;
        default:
            break;
        }
        const Eight b = stack[--top];
        Eight& left = stack[top - 1];
        switch (s.op) {
        case Op::add:
            left += b;
            break;
        case Op::subtract:
            left -= b;
            break;
        case Op::min:
            left = left < b ? left : b;
            break;
        case Op::max:
            left = left > b ? left : b;
            break;
        case Op::equal:
            left = (left == b) & one;
            break;
        case Op::unequal:
            left = (left != b) & one;
            break;
        case Op::less:
            left = (left < b) & one;
            break;
        case Op::lessOrEqual:
            left = (left <= b) & one;
            break;
        case Op::greater:
            left = (left > b) & one;
            break;
        case Op::greaterOrEqual:
            left = (left >= b) & one;
            break;
        case Op::all:
            left = left & b;
            break;
        default:
            left = left | b;
            break;
        }
    }
    for (int l = 0; l < CONDITION_LANES; l++)
        holds[l] = stack[0][l] != 0;
}

} // namespace lanes

// Plants a block's survivors, in lanes, and tests the condition on those planted. The kernels'
// own planting functions are this, inlined into each one's instructions.
inline void plantSurvivors(const BlockTables& tables, const Block& block,
                           const PondSurvivor* survivors, std::size_t count, const LaneWork& work,
                           PlantedBlock& planted) {
    for (std::size_t s = 0; s < count; s++) {
        lanes::EightDraws columns;
        lanes::survivorColumns(tables, block, survivors[s], columns);
        lanes::plantLane(columns, s, planted);
    }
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
    // Lanes past the survivors are tested on what they hold and never read.
    for (std::size_t s = count; s % CONDITION_LANES != 0; s++) {
        planted.pond[s] = 0;
        planted.trunk[0][s] = planted.trunk[1][s] = planted.trunk[2][s] = 0;
    }
    static_assert(sizeof(lanes::Eight) == sizeof(LaneValues) &&
                      alignof(lanes::Eight) <= alignof(LaneValues),
                  "a place holds a vector");
    auto* stack = reinterpret_cast<lanes::Eight*>(work.stack);
    const std::vector<SeedCondition::Step>& program = condition->steps();
    for (std::size_t first = 0; first < count; first += CONDITION_LANES)
        lanes::testEight(program.data(), program.size(), stack, planted, first,
                         planted.holds + first);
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
