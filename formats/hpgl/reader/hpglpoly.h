// The polygon buffer that polygon mode fills, PM and the outline EP makes of the buffer.
#pragma once

#include "hpgl_state.h"

#include "vx/eel.h"

// A buffer point: the pen position and whether the pen was down.
struct HpglPolyPoint {
    int32_t x, y, pen;
};

enum { kHpglSubPolygonPoints = 20000, kHpglSlotsBeforeEdge = 450 };

// Buffer operations; each but Clear does nothing in the scan pass.
void HpglPolyAppend(int32_t x, int32_t y, int32_t pen);
void HpglPolyOpen();   // with the pen position as its first point
void HpglPolyClose();  // kept when it holds two points or more
void HpglPolyClear();  // at the start of a read: the blocks of the last read are gone
void HpglPolyLeave();
// The open sub-polygon's points (NULL when none is open) and its count.
HpglPolyPoint* HpglPolyOpenPoints();
int32_t& HpglPolyOpenCount();

// PM and EP.
void HpglHandlePM(void* group);
void HpglHandleEP(void* group);

// The body fields every polygon of the reader shares: the pen's weight and colour, the line
// type, the join, fill style 0 and the fixed words. Points and counts are the caller's.
void HpglPolygonBody(EEL_POLYGON& p);
// The current pen weight as elements carry it.
EEL_MEAS HpglPenMeasure();
// Ends the read when a polygon put gave no element; else the element takes the pen.
void HpglPolygonStored(EEL_OBJECT* e);
