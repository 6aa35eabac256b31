#include "seedlanes.h"

__attribute__((flatten)) void plainPlantSurvivors(const BlockTables& tables, const Block& block,
                                                  const PondSurvivor* survivors, std::size_t count,
                                                  const LaneWork& work, PlantedBlock& planted) {
    plantSurvivors(tables, block, survivors, count, work, planted);
}
