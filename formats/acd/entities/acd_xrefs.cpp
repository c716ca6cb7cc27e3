// External references and dependency reports. The raster overlay search lands with the
// external-reference read; until then no drawing carries one.
#include "../driver/acd_driver.h"

extern "C" int32_t acd_FindRasterOverlay(void) { return 0; }
