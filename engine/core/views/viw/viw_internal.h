// The module state of the view window procedure and the paint guard, and the table of calls
// into the view modules that are not built yet (the document window's record is in vx/viw.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>

#include "vx/rndr.h"
#include "vx/viw.h"
#include "vx/com.h"
#include "vx/msg.h"
#include "vx/obj.h"
#include "vx/types.h"

namespace vx::views {

enum { ZOOM_ADJUSTING = 1, ZOOM_MOVING = 2, ZOOM_DRAGGING = 4 };

// The private block of an object of the type when it is large enough for the record; NULL
// otherwise. Objects of a window type made elsewhere (a bare OBJ_CreateObject) hold a smaller
// block, so a record's magic is read only where it lies inside the object.
void* WindowRecord(OBJ_Object* object, int32_t type, size_t recordBytes);
// The record of a document window this module made; NULL for anything else.
DocwinRecord* Docwin(OBJ_Object* object);
// The document window registered for a window handle.
OBJ_Object* DocwinOfWindow(VXHANDLE window);
// The record's fields the common UI layer reads and writes (its vx::comui::RecordField
// numbers): 1 reference enabled, 3 the reference window's handle; others read 0.
VXLPARAM RecordField(OBJ_Object* docwin, int32_t field);
void SetRecordField(OBJ_Object* docwin, int32_t field, VXLPARAM value);
// The page shown, when it has a view in the window.
OBJ_Object* ShownPage(OBJ_Object* docwin);
// The window's 3D display mode: a page with 3D data whose view property 51 is 1.
bool In3D(OBJ_Object* docwin, OBJ_Object* page);
// The window's 3D rendering view, kept in the last word of its GUI record (0 when none):
// made by the 3D library when a 3D page is shown, released with the window.
uint32_t View3D(const DocwinRecord* d);
void SetView3D(DocwinRecord* d, uint32_t view);
void Ensure3DView(DocwinRecord* d, OBJ_Object* page);
// The renderer's window data of a document window (the later-module member's answer).
void* RenderWindowOf(OBJ_Object* window);
// Drops the preloaded bitmap and its palette.
void DropPreloaded(DocwinRecord* d);
// The resize step of the window procedure.
void SizeDocwin(OBJ_Object* docwin, int32_t width, int32_t height);
// Gives the loaded raster layers of a page that have no place yet their place from their
// headers: one pixel per image pixel at the image's resolution, from the page's corner.
void PlaceRasterLayers(OBJ_Object* page);
// The close check; 4503 and 4502 let the window go, -1 refuses, 0 after a check-in.
int32_t QueryCloseDocwin(OBJ_Object* docwin);
// The paint step.
int32_t PaintDocwin(OBJ_Object* docwin, COM_GUI* paint);
// The preload of a neighbouring page into the preloaded bitmap.
void PreloadPage(OBJ_Object* docwin, OBJ_Object* target);
// Asks the MDI client to destroy the window, and removes the document from the workspace.
void CloseWindowAndDocument(OBJ_Object* docwin, OBJ_Object* page);
// The frame window's MDI client (its first child) and its active child.
VXHANDLE MdiClient();
VXHANDLE ActiveChild(bool* maximised = nullptr);

// Module state: the paint guard and the flags of the window procedure.
struct ViewWindowState {
    bool painting = false;
    bool allInactive = false;
    int32_t frameResizing = 0;
    // Child windows of document windows that stay on a point of the page, by window: the
    // point in extended work units (too wide for a window word).
    std::map<VXHANDLE, MPL_Point> carried;
};
ViewWindowState& WindowState();
void ResetWindowState();
// A child window kept on a point of the page (extended work units) when the scale changes;
// the entry goes with the window or when dropped.
void SetCarriedPoint(VXHANDLE child, const MPL_Point& xwork);
void DropCarriedPoint(VXHANDLE child);

// What the window refreshes around a document window; the view modules of the floating
// and tool windows answer them.
enum Refresh {
    REFRESH_UI = 1,
    REFRESH_LAYERS_WINDOW,
    REFRESH_THUMBNAIL,
    REFRESH_DETAIL,
    REFRESH_REFERENCE,
    REFRESH_MEASUREMENT,
    REFRESH_LINE_WIDTH,
    REFRESH_MODEL_EXPLORER,
    REFRESH_CROSS_SECTION,
    REFRESH_CAPTION,
    REFRESH_SCROLL_POSITIONS,
};

// Calls out of the document windows into view modules not built yet (tool windows, the
// solid-model kernel, the measurement window), whose defaults answer as the absent module
// would.
struct ViewServices {
    void (*refresh)(int32_t what, OBJ_Object* docwin);  // the caption; nothing else
    int32_t (*setCursor)(OBJ_Object* docwin, int32_t code);  // -7301
    // The solid-model kernel (operation, window, file name, docwin, page): 0 when done.
    int32_t (*solidModel)(int32_t operation, VXHANDLE window, OBJ_Object* docwin, OBJ_Object* page);  // 0
    // The measurement window's remembered tool: read (set 0) or stored (set 1).
    int32_t (*measurementTool)(int32_t set, int32_t tool);  // 0, nothing stored
};
// The steps of the crop (mode 0x1) and deskew (0x2) overlays the input entries hand on; the
// deskew move answers non-zero to let the event go on.
enum { OVERLAY_MOVE = 1, OVERLAY_DOWN, OVERLAY_UP, OVERLAY_CANCEL };

const ViewServices& Services();
void SetViewServices(const ViewServices& given, ViewServices* previous = nullptr);  // vx/services.h
void ResetServices();

// Input entries (viw_input.cpp): the mouse entry answers -7301 when not taken.
int32_t RouteInput(uint32_t message, OBJ_Object* docwin, int32_t x, int32_t y, int32_t keys);
int32_t RouteCharacter(OBJ_Object* docwin, int32_t character);
int32_t RouteEscape(OBJ_Object* docwin);
int32_t RouteTimer(OBJ_Object* docwin);
// Scroll bars and scale (viw_scroll.cpp).
int32_t RouteScroll(VXHANDLE window, int32_t vertical, int32_t code, int32_t position);
void ReapplyScale(OBJ_Object* docwin, int32_t mode);
// The zoom band's move and release steps (viw_zoom.cpp).
void ZoomBandMove(OBJ_Object* docwin, int32_t x, int32_t y);
void ZoomBandUp(OBJ_Object* docwin);
// Zooms so that a rectangle of window pixels (left, top, right, bottom) fills the window:
// -1 for a band too small or a page without a view.
int32_t ZoomToBand(OBJ_Object* docwin, const int32_t* rect);
// Whether a page's view shows in this window: the window's current page with a view.
bool HasPage(OBJ_Object* docwin);
// The layer and grid move steps (viw_move.cpp).
void MoveMouseMove(OBJ_Object* docwin, int32_t x, int32_t y);
void LayerMoveUp(OBJ_Object* docwin, int32_t x, int32_t y);
void GridMoveUp(OBJ_Object* docwin, int32_t x, int32_t y);
void MoveCancel(OBJ_Object* docwin);
void MovePaint(OBJ_Object* docwin);
// The message that names a layer kind in the layer dialogs' lines; 0 for kinds without one.
MSGID LayerKindText(int32_t kind);
// A dialog's window or item given the text of a language message.
void SetMessageText(VXHANDLE window, MSGID message);
// Dialog "MOVEVERIFY" of a layer (1) or grid (2) move: 2 OK, 1 new base point, 0 cancel.
int32_t MoveVerify(OBJ_Object* docwin, int32_t kind);

} // namespace vx::views
