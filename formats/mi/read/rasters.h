// The MI raster maps of section 31: "PXMAP" records (and a preview picture followed by one)
// as masked groups of a box and a pasted raster.
#pragma once

#include "mi.h"

#include <cstdint>

int32_t mi_RasterSection(MiReadState& s);
// One "PXMAP" record's data: 0, or -1 when the paste, its group or box could not be made.
int32_t mi_RasterMap(MiReadState& s);
