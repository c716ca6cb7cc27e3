// The hatching of sectioned areas: the boundary recorded as 2D segments while it is drawn,
// then filled with parallel lines by a scan-line method.
#pragma once

#include <cstdint>

void drw_BeginHatchBoundary();
void drw_EndHatchBoundary();
void drw_Hatch(int32_t pattern, double x0, double y0, double angle, double spacing);
