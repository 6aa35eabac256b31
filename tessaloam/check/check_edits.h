#ifndef TESSALOAM_CHECK_EDITS_H
#define TESSALOAM_CHECK_EDITS_H

// What check says about "world/edits": whether it is a record, whether it is of the world on
// disk, whether its nodes are still defined and whether the map still holds them.
#include "editrecord.h"
#include "report.h"
#include "worldids.h"

#include <cstdint>
#include <optional>

// The painted cells that the world's other checks leave out, as the seed does not give them:
// those of a sound record of the seed; nullptr when there are none to trust.
const PaintedCells* trustedEdits(const EditRecordRead& edits,
                                 const std::optional<std::int32_t>& seed);

// ids is the map's cells when they are to be held to the record (nullptr when the map could not
// be read, or the world's checker found it written under other ids); seed is world/seed's, when
// it holds one and is not halfway through a commit.
void checkEdits(Report& report, const EditRecordRead& edits,
                const std::optional<std::int32_t>& seed, const WorldIds* ids);

#endif
