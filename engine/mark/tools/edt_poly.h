// The point-list tools (polyline, polygon) and the area tools (box, ellipse, circle).
#pragma once

#include <cstdint>
#include <vector>

#include "edt_tools.h"

namespace vx::edt {
// A figure holds at most this many counted points; the buffer keeps room for the moving one.
constexpr uint32_t kMaxFigurePoints = 20000;
// Copies an element into the layer's root group as new, with one undo item, and marks the
// layer changed; the copy, or nullptr.
EEL_OBJECT* StoreElement(Ctx& c, OBJ_Object* layer, EEL_OBJECT* e);
// Gives a cut's or an erase area's cover the erase fill in colour 0: drawn and merged in the
// background's colour, area and outline alike, where its zero attributes drew an outline only.
void MarkErased(EEL_OBJECT* e);
// The least width and height of a box that is cut or copied: one work unit.
constexpr int64_t kMinAreaXwork = 4096;
// Brings a box or polygon area to the page: -1 when it lies wholly outside (or cannot be
// judged), else 0 with points outside clamped to the edges, right and bottom one pixel past.
// Always 0 when the System setting allows edits outside the image.
int32_t ClipAreaToPage(Ctx& c, OBJ_Object* layer, EEL_OBJECT* area);
// The page's rectangle in display pixels of a layer's map.
bool PageInDisplay(Ctx& c, const MPL_Map* map, MPL_Rect* out);
// Cuts a freehand stroke (display points) to a display rectangle: each run inside becomes a
// piece, ended by the point where the stroke crosses the rectangle's edge.
std::vector<std::vector<MPL_Point>> ClipStroke(const std::vector<MPL_Point>& stroke, const MPL_Rect& r);
// Fills the icon tool's steps of the tool table.
void InstallIconTool();
// Fills the freehand steps (sketch, rubout, highlight) of the tool table.
void InstallFreehandTool();
// Fills the box, ellipse and circle steps of the tool table (done once at load as well).
void InstallAreaTools();
// Fills the polyline and polygon steps of the tool table (done once at load as well).
void InstallPolyTool();
} // namespace vx::edt
