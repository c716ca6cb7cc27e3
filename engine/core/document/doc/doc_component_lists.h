// Readers of component list files (DC lists and VIZ projects), for the page loader.
#pragma once

#include "vx/flr.h"
#include "vx/obj.h"
#include "vx/types.h"

#include <cstdint>
#include <vector>

namespace vx::doc {

// Where a DC raster line's image lands: its scales and offsets from the matrix, and for
// lines after the first the resolutions and component offset relative to the first.
struct DcPlacement {
    double xScale, yScale, xOffset, yOffset;
    double xres, yres;
    int32_t x, y;
};

// The layer colour a VIZ line's words name (the first of red, yellow, green, cyan, blue,
// magenta, white that the text holds; 0xFFFFFF for none).
uint32_t colourFromName(const char* text);
// Layers of the list on the open handle, appended to the page; 0, or -1 when a layer could
// not be made (or, for DC, a raster component's header not read).
VXSTATUS readVizProject(OBJ_Object* handle, const FLR_FileSpec& list, OBJ_Object* page);
VXSTATUS readAutotrolDC(OBJ_Object* handle, const FLR_FileSpec& list, OBJ_Object* page,
                        std::vector<DcPlacement>* placed);

// The layers of a page whose file is a component list (a DC list, a VIZ project or a tagged
// list or document), read onto the page; 0, or -1 with the page left without layers.
VXSTATUS readComponentList(OBJ_Object* page);

} // namespace vx::doc
