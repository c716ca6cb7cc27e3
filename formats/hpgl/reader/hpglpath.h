// The pending path of pen motion, its flush into line, polyline and polygon elements, the
// pens and their dash styles.
#pragma once

#include "hpgl_state.h"

#include <algorithm>
#include <cmath>

// Truncates toward zero into the 32-bit range; NaN gives 0.
inline int32_t HpglTruncInt(double v) {
    if (!(v == v)) return 0;
    return int32_t(std::clamp(std::trunc(v), -2147483648.0, 2147483647.0));
}
// The element form of a y: negated, wrapping as the plotter's 32-bit units do.
inline int32_t HpglNegY(int32_t v) { return int32_t(0u - uint32_t(v)); }

// Emits the pending path as at most one element into the group and empties it.
void HpglFlushPath(void* group);
// The dash style id of the current line type (0 solid), made once per distinct record.
int32_t HpglCurrentDashStyle(bool line);
// SP: selects pen n (out of 0 to 255: white and no weight, the pen kept).
void HpglHandleSP(int32_t n);
// Pen motion: a point (Y already negated) to the pending path, and the cut of a full path.
void HpglAddPathPoint(int32_t x, int32_t y);
void HpglSplitPath(void* group);
// PA, PD, PR, PU and BR, BZ by their second letter.
void HpglHandlePlot(void* group, int32_t second);
void HpglHandleBezier(void* group, int32_t second);
// PC, WU, PW, LT and UL, each gated by its bit of "Use Embedded Pens".
void HpglHandlePC(void* group);
void HpglHandleWU(void* group);
void HpglHandlePW(void* group);
void HpglHandleLT(void* group);
void HpglHandleUL(void* group);
// The pending path's point limit on this platform.
int32_t HpglPathLimit();
