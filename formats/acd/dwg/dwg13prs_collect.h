// After the table passes: the entities collected, filed into blocks and spaces, the
// viewports converted, the blocks stored, the extents computed and the spaces converted.
#pragma once

#include "dwg13prs_state.h"

#ifdef __cplusplus
extern "C" {
#endif

int32_t dwg13_CollectEntities(void);
int32_t dwg15_CollectEntities(void);
int32_t dwg13_ConvertViewports(void);
int32_t dwg15_ConvertViewports(void);
int32_t dwg13_StoreBlocks(void);
int32_t dwg15_StoreBlocks(void);
void dwg13_ComputeExtents(double* box);
void dwg15_ComputeExtents(double* box);
int32_t dwg13_ConvertSpaces(void);
int32_t dwg15_ConvertSpaces(void);
// A stored POLYLINE's box: the boxes of its filed vertices at the given scales (empty for a
// polyline not filed); 0 or the first status of an entity's extents.
int32_t dwg13_GetPolylineExtents(void* polyline, double box[6], double sx, double sy, double sz);
int32_t dwg15_GetPolylineExtents(void* polyline, double box[6], double sx, double sy, double sz);
// The paper-space entity set aside (state 2) with this handle, or NULL.
void* dwg15_FindPaperEntity(const Handle* handle);
// R2004's, through the R2000 block's lists.
int32_t dwg2004_GetPolylineExtents(void* polyline, double box[6], double sx, double sy, double sz);
void* dwg2004_FindPaperEntity(const Handle* handle);
// Frees what the set-aside list still holds.
void dwg15_FreeSetAsideList(void);

#ifdef __cplusplus
}
#endif
