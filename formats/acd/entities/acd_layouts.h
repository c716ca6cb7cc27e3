// Layouts and viewports: the VIEWPORT converter of both passes and the placement of the
// layout's contexts.
#pragma once

#include "driver/acd_converters.h"
#include "driver/acd_driver.h"

extern "C" {
int32_t acd_ConvertViewport(AcdEntityHeader* h, AcdEntityBody* body, int32_t* pair, int32_t space);
int32_t acd_MergeViewportContext(const AcdEntityHeader* h, AcdViewContext* fresh);
int32_t acd_RestoreViewportEntity(AcdEntityHeader* h, AcdViewportBody* b);
// A viewport's boundary from the entity its clip handle names (CIRCLE, ELLIPSE, SPLINE or
// LWPOLYLINE), mapped through the paper context: a clip polygon with the clip flag, else an
// outline; NULL for any other entity.
EEL_OBJECT* acd_BuildViewportBoundary(const AcdStoredEntity* entity, const AcdViewContext* paper, int32_t clip);
}

namespace acd {
void InstallLayoutConverters(AcdConverter* table);
}
