// Scanning from a scanner driver: the driver's buffers decoded into a raster store and/or a
// raster file while the scan runs, and changes to a running scan.
#pragma once

#include "vx/obj.h"
#include "vx/sel_clor.h"
#include "vx/types.h"

VX_BEGIN_DECLS

// Parameters as the scan's callers pass them (the store, when asked for, is made and handed
// out); the three driver words are the read, start
// and close procedures of the driver (pointer-width).
VX_EXPORT int32_t iPIL_ScanISD(const VXLPARAM* liveWindow, const VXLPARAM* overviewWindow, OBJ_Object** store,
                               int32_t lines, int32_t pixels, int32_t lineBuffer, int32_t dataCode,
                               SEL_CLOR* colours, SEL_CLOR* palette, int32_t xres, int32_t yres, int32_t format,
                               const char* fileName, int32_t rotation, int32_t mirror, int32_t negative,
                               int32_t firstColumn, int32_t unused, int32_t cleaning, double* skewTarget,
                               double deskewAngle, double xFactor, double yFactor, VXLPARAM driverRead,
                               VXLPARAM driverStart, VXLPARAM driverClose);
VX_EXPORT int32_t iPIL_ScanISDModify(int32_t viewColumn, int32_t unused1, int32_t unused2, double unused3,
                                     int32_t direction, int32_t bufferRequest, int32_t* positionOut);

VX_END_DECLS

namespace vx::mark {
// The live view's band: (client height - 6) div 10 lines, 5 to 50.
inline int32_t pil_ScanLiveBand(int32_t clientHeight) {
    const int32_t band = (clientHeight - 6) / 10;
    return band < 5 ? 5 : band > 50 ? 50 : band;
}
} // namespace vx::mark
