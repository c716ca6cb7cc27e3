// Shapes of one polygon element each: the wedge outline EW, and the filled shapes FP, RA, RR
// and WG with the fill rule.
#pragma once

#include "hpgl_state.h"

// EW and WG by their second letter: a wedge about the pen, which stays.
void HpglHandleWedge(void* group, int32_t second);
// RA and RR by their second letter: the rectangle from the pen, which stays; the polygon
// buffer is emptied.
void HpglHandleRect(void* group, int32_t second);
// FP: the polygon buffer's closed rings filled; the buffer and polygon mode stay.
void HpglHandleFP(void* group);
