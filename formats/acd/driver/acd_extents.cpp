// Drawing extents and the page mapping. The page mapping, the clipping rectangle and both
// extents attributes land with the DXF reader; until then the model context keeps its
// identity transform and nothing is written.
#include "acd_driver.h"

extern "C" {

int32_t acd_SetupPageMapping(void) { return 0; }
int32_t acd_ReadClippingRectangle(void) { return 0; }
int32_t acd_WriteOriginalExtents(const EflImportInfo*) { return 0; }
int32_t acd_WriteApiExtents(void) { return 0; }

} // extern "C"
