// The input window, the groups it makes and the polygon buffer's release.
#pragma once

#include "hpgl_state.h"

// How a group is closed: with the window's clip of its MER first, and whether an empty group
// is put into the root all the same (the end of the data and the embedded IN) or dropped.
enum : uint32_t { kHpglCloseClip = 1, kHpglClosePutEmpty = 2 };

// Limits an element MER to the window (plotter orientation, Y not negated); an element
// outside it gets the empty MER. A window of weight 3.0 or less clips nothing.
void ClipMerToWindow(const HpglMer* window, MPL_Rect* mer);
// Widens the read's extent by the group's MER and, unless it is the root, puts it into the
// root (or drops it when it is empty).
void HpglCloseGroup(void* group, void* root, uint32_t how);
// Closes the current group and gives the new one, clipped to the window while one is active;
// NULL when no group could be made after the current one was closed.
void* HpglStartGroup(void* group, void* root, const HpglMer* window);
// IW: gives the new current group.
void* HpglInputWindow(void* group, void* root);
void FreePolygonBuffer();
