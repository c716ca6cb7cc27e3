// Detail-level records and the preview reload (doc_detail_levels.cpp).
#pragma once

#include "doc_internal.h"

namespace vx::doc {

// Active 0, no region, no saved region, both level markers none.
void clearDetailRecord(DOC_DetailLevel& record);
// Brings the region from the base level to the current level.
void scaleDetailRegion(DOC_DetailLevel& record);
int32_t usesDetailLevels(OBJ_Object* view, OBJ_Object* page);
// ELS_Func selector 2: reloads a raster in the other bit order of its compression.
VXLPARAM reloadRasterMSB(OBJ_Object* layer);

} // namespace vx::doc
