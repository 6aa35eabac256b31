/*
 * Plants a block's survivors with the shared lane code and marks the lanes to keep, without vector
 * intrinsics.
 */
#include "seedlanes.h"

__attribute__((flatten)) void plainPlantSurvivors(const BlockTables& tables, const Block& block,
                                                  const PondSurvivor* survivors, std::size_t count,
                                                  const LaneWork& work, PlantedBlock& planted) {
    plantSurvivors(tables, block, survivors, count, work, planted);
    markKept(work.condition, count, planted, [](const lanes::Eight& mask) {
        unsigned bits = 0;
        // A true lane is -1, so its lowest bit suffices.
        for (int l = 0; l < CONDITION_LANES; l++)
            bits |= static_cast<unsigned>(mask[l] & 1) << l;
        return bits;
    });
}
