// Shapes of one polygon element each: the wedge outline EW (the filled shapes FP, RA, RR and
// WG come with the fill rule).
#pragma once

#include "hpgl_state.h"

// EW by its second letter 'W': the outline of a wedge about the pen, which stays.
void HpglHandleWedge(void* group, int32_t second);
