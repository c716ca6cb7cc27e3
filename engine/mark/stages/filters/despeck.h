// Removal of small 8-connected groups of black pixels (specks) from run-table lines.
#pragma once

#include <cstdint>

#include "vx/icl.h"

// Adds the despeckle stage behind a TBL node: groups with at most `area` pixels, no run
// and no box side above `size` go. With `marker` set the white groups are judged instead.
// Values that describe no speck add nothing (0); -1 for a wrong form or no memory.
int32_t despeck_Open(PipeLine* p, int32_t area, int32_t size, int32_t width, int32_t marker);
