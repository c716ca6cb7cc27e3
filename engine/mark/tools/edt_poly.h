// The point-list tools (polyline, polygon) and the area tools (box, ellipse, circle).
#pragma once

#include <cstdint>

#include "edt_tools.h"

namespace vx::edt {
// A figure holds at most this many counted points; the buffer keeps room for the moving one.
constexpr uint32_t kMaxFigurePoints = 20000;
// Copies an element into the layer's root group as new, with one undo item, and marks the
// layer changed; the copy, or nullptr.
EEL_OBJECT* StoreElement(Ctx& c, OBJ_Object* layer, EEL_OBJECT* e);
// The least width and height of a box that is cut or copied: one work unit.
constexpr int64_t kMinAreaXwork = 4096;
// Brings a box or polygon area to the page: -1 when it lies wholly outside (or cannot be
// judged), else 0 with points outside clamped to the edges, right and bottom one pixel past.
// Always 0 when the System setting allows edits outside the image.
int32_t ClipAreaToPage(Ctx& c, OBJ_Object* layer, EEL_OBJECT* area);
// Fills the box, ellipse and circle steps of the tool table (done once at load as well).
void InstallAreaTools();
// Fills the polyline and polygon steps of the tool table (done once at load as well).
void InstallPolyTool();
} // namespace vx::edt
