// Arcs, circles and edge rectangles: one element each, or points of the polygon buffer while
// polygon mode is on.
#pragma once

#include "hpgl_state.h"

// AA and AR by their second letter.
void HpglHandleArc(void* group, int32_t second);
void HpglHandleCI(void* group);
// EA and ER by their second letter.
void HpglHandleEdgeRect(void* group, int32_t second);
