// The content range of run-table lines: the auto-crop stage's sink.
#pragma once

#include "vx/icl.h"

// Adds a sink behind a TBL node that writes, at the end of the data, the leftmost and
// rightmost black column and the first and last line with black (0-based, inclusive)
// into range[4]; without black: width - 1, -2, 0, 0. 0 or -1.
int32_t autocrop_Open(PipeLine* p, int32_t length, int32_t width, int32_t* range);
// The same sink under its earlier name.
int32_t autocrop_OpenRange(PipeLine* p, int32_t length, int32_t width, int32_t* range);
