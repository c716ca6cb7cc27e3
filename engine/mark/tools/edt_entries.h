// The tool operations under the names the tools are known by: thin entries over the routines
// of the tool files, so that each operation is found, called and seen in a backtrace by its
// own name.
#pragma once

#include <cstddef>
#include <vector>

#include "edt_clipblock.h"
#include "edt_tools.h"
#include "vx/cfg_rec.h"

namespace vx::edt {

// Routing (edt_dispatch.cpp, edt_procs.cpp).
int32_t edt_ToolProc(Ctx& c, OBJ_Object* layer, const int32_t* m);
int32_t edt_LayerProc(Ctx& c, OBJ_Object* layer, const int32_t* m, const MPL_Map* map);
int32_t edt_OfferToLayers(Ctx& c, const int32_t* m);
int32_t edt_ObjectProc(Ctx& c, OBJ_Object* layer, const int32_t* m);
int32_t edt_GroupProc(Ctx& c, OBJ_Object* layer, const int32_t* m);
int32_t edt_GenericClick(Ctx& c, OBJ_Object* layer, SEL_DSP* view, int32_t click);
int32_t edt_GenericHover(Ctx& c, OBJ_Object* layer, SEL_DSP* view);

// Tool selection and shared lookups (edt_select.cpp, edt_state.cpp).
int32_t edt_SetCursor(Ctx& c, OBJ_Object* layer, int32_t cursor);
void edt_FillMeasurementRows(Ctx& c);
void edt_ClearMeasurementRows(EDT_BuildArea* area);
int32_t edt_ToggleTool(Ctx& c, OBJ_Object* layer, int32_t tool);
int32_t edt_PrepareOcrRegion(OBJ_Object* docwin, OBJ_Object* page, void* region);
const CFG_ToolSettings* edt_GetToolDefaults(OBJ_Object* layer);
const EEL_MEAS* edt_GetToolLineWidth(OBJ_Object* layer, int32_t kind);
const CFG_DashRecord* edt_GetDashTable(OBJ_Object* layer);

// Grid and snap (edt_snap.cpp).
void edt_SnapToGrid(MPL_Point* point, const MPL_Map* map, const SEL_DSP* view);
void edt_OrthoSnap(MPL_Point* point, const MPL_Point& anchor, const SEL_DSP* view);

// Hit tests and highlights (edt_hit.cpp, edt_hotspot.cpp).
int32_t edt_PointInFrame(const MPL_Point& point, double* area, EEL_OBJECT* element, const MPL_Map* map);
int32_t edt_HitUnselected(Ctx& c, OBJ_Object* layer, const MPL_Point& point, EEL_OBJECT** out);
int32_t edt_HitSelected(Ctx& c, OBJ_Object* layer, const MPL_Point& point, EEL_OBJECT** out);
int32_t edt_FindClickable(Ctx& c, OBJ_Object* layer, const MPL_Point& xwork, EEL_OBJECT** out);
int32_t edt_FindHotspotGroup(Ctx& c, OBJ_Object* layer, const MPL_Point& point, EEL_OBJECT** out, int32_t tolerance);
int32_t edt_HitGroupHandle(Ctx& c, OBJ_Object* layer, const MPL_Point& point);
void edt_DrawGroupHighlights(Ctx& c, OBJ_Object* layer);
void edt_DrawSelectionFrame(COM_GUI* gui, const MPL_Rect& frame);
int32_t edt_CheckPermsByIndex(OBJ_Object* docwin, OBJ_Object* page, OBJ_Object* layer, int32_t index, int32_t mode);

// Object snap (edt_objsnap.cpp): the display distance of a point to a segment.
int32_t snap_SegmentDistance(const MPL_Point& a, const MPL_Point& b, const MPL_Point& p);

// Outlines and the sketch cursor (edt_sketch.cpp).
double edt_LineAngle(const MPL_Point& p0, const MPL_Point& p1);
void edt_DrawThickLine(COM_GUI* gui, VXHANDLE dc, MPL_Point p0, MPL_Point p1, int32_t width, const MPL_Map* map,
                       const SEL_DSP* view);
void edt_SketchElement(COM_GUI* gui, OBJ_Object* layer, EEL_OBJECT* element, SEL_DSP* view, const MPL_Map* map);
void edt_DrawSketchCursor(VXHANDLE dc, int32_t x, int32_t y, int32_t size, int32_t shape);
void edt_MoveSketchCursor(Ctx& c, OBJ_Object* layer, int32_t x, int32_t y);
void edt_HideSketchCursor(Ctx& c, OBJ_Object* layer);
void edt_ShowSketchCursor(Ctx& c, OBJ_Object* layer);
int32_t edt_WidthInWork(const EEL_MEAS& width, const MPL_Map* map);

// Gestures, undo and symbols (edt_gesture.cpp, edt_undo.cpp, edt_symbol.cpp).
void edt_CaptureMouse(Ctx& c);
void edt_ReleaseMouse(Ctx& c);
void edt_FlushUndoRedo(OBJ_Object* layer);
void edt_Undo(OBJ_Object* docwin, OBJ_Object* layer);
void edt_Redo(OBJ_Object* docwin, OBJ_Object* layer);
bool edt_ConvertRect(const EEL_MER& in, const MPL_Map* from, const MPL_Map* to, EEL_MER* out);
int32_t edt_SaveSymbol(Ctx& c, OBJ_Object* layer);

// Group tools and edit utilities (edt_group.cpp).
void edt_MoveSelection(Ctx& c, OBJ_Object* layer, int32_t dx, int32_t dy);
void edt_ScaleSelection(Ctx& c, OBJ_Object* layer, int32_t dx, int32_t dy, int32_t handle);
void edt_RotateSelection(Ctx& c, OBJ_Object* layer, const EEL_POINT& centre, int32_t angle);
void edt_PlaceRotationCentre(Ctx& c, OBJ_Object* layer);
void edt_ShowSelectionStatus(OBJ_Object* layer);
void edt_InvalidateRect(Ctx& c, const EEL_MER* rect, const MPL_Map* map);
void edt_InvalidateObject(Ctx& c, OBJ_Object* layer, EEL_OBJECT* e);
void edt_UpdateWindow(Ctx& c);
void edt_IdleBegin(Ctx& c, EEL_OBJECT* element);
int32_t edt_IdleTick(Ctx& c);
void edt_IdleDraw(Ctx& c, OBJ_Object* layer);
void edt_IdleEnd(Ctx& c);

// Text and notes (edt_text.cpp).
int32_t edt_TextDialog(Ctx& c, EEL_OBJECT* text);
int32_t edt_AnnotationDialog(Ctx& c, EEL_OBJECT* note);
void edt_EndTextEntry(Ctx& c, OBJ_Object* layer);

// Hotspots (edt_hotspot.cpp).
EEL_OBJECT* hot_CreateHotspot(Ctx& c, OBJ_Object* layer, uint32_t areaKind);
int32_t hot_BindSelection(Ctx& c, OBJ_Object* layer);
int32_t hot_AcquireHotspotData(Ctx& c, EEL_OBJECT* hotspot);
int32_t hot_EditAnnotationText(Ctx& c, EEL_OBJECT* note);
void hot_HighlightHotspot(Ctx& c, OBJ_Object* layer, EEL_OBJECT* group, int32_t state);

// Raster cut, copy and paste (edt_cutcopy.cpp, edt_clipblock.cpp, edt_clip_page.cpp,
// edt_freehand.cpp).
int32_t rast_CutCopySelection(Ctx& c, OBJ_Object* layer, int32_t command);
bool rast_ClipboardHasData();
int32_t rast_ClipAreaToPage(Ctx& c, OBJ_Object* layer, EEL_OBJECT* area);
std::vector<std::vector<MPL_Point>> rast_ClipStrokesToPage(const std::vector<MPL_Point>& stroke, const MPL_Rect& r);
namespace clip {
int32_t rast_PutOnClipboard(os::window::HWND frame, const Put* blocks, size_t count);
}

} // namespace vx::edt
