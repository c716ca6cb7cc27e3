// The floating windows that follow a document window: the detail window (object type 390,
// class "Vexilor:DetailClass"), the reference window (type 385, floating
// "Vexilor:ReferenceClass" or embedded "Vexilor:RefView") and the thumbnail window (type 391,
// "Vexilor:ThumbnailClass" over a list view).
#pragma once

#include <cstdint>

#include "vx/obj.h"
#include "vx/types.h"

#define DTL_DETAIL_CLASS "Vexilor:DetailClass"
#define REF_FLOATING_CLASS "Vexilor:ReferenceClass"
#define REF_CHILD_CLASS "Vexilor:RefView"
#define THUMB_CLASS "Vexilor:ThumbnailClass"

// Private messages of the reference window: refresh the views from the document window,
// take its view settings, its view changed, reset the map and redraw.
enum {
    REF_MSG_REFRESH = 0x0400 + 10,
    REF_MSG_SYNC = 0x0400 + 11,
    REF_MSG_VIEW_CHANGED = 0x0400 + 18,
    REF_MSG_RESET = 0x0400 + 19,
};

// The detail window's popup commands.
enum {
    DTL_CMD_ONE_TO_ONE = 1388,
    DTL_CMD_MAGNIFY = 1389,
    DTL_CMD_REDUCE = 1390,
    DTL_CMD_HELP = 1391,
    DTL_CMD_FREEZE = 1392,
};

namespace vx::views {

// The document window a floating window follows (NULL when none).
OBJ_Object* FloatingLink(OBJ_Object* floating);
// The renderer's window data of a detail window.
void* DetailRenderWindow(OBJ_Object* detail);
// The renderer's window data of a reference window, the floating one's handle, and the
// view services the reference window answers.
void* ReferenceRenderWindow(OBJ_Object* reference);
VXHANDLE FloatingReferenceWindow();
int32_t ReferenceInput(uint32_t message, OBJ_Object* reference, int32_t x, int32_t y);
int32_t ToggleReferenceChild(OBJ_Object* docwin);
// Another window changed the palette: the followed document window's palette is realised
// in this window as a background palette and the window drawn again (1), or nothing (0).
int32_t FollowPalette(VXHANDLE window, OBJ_Object* docwin, VXHANDLE changer);
void DestroyReferenceChild(OBJ_Object* docwin);
// The thumbnail window: the link the document windows ask for, and what tests read of it
// (the busy flag set by hand stands for the window's own page change).
int32_t LinkThumbnail(OBJ_Object* docwin);
struct ThumbnailView {
    VXHANDLE list;
    int32_t mode, width, height, images, placeholders;
    bool stale;
    OBJ_Object* linked;
    VXHANDLE font;  // the list's font
};
ThumbnailView ThumbnailState();
void SetThumbnailBusy(bool busy);
// What tests read of a detail window: its scale, slider position and frozen flag.
double DetailScale(OBJ_Object* detail);
int32_t DetailSlider(OBJ_Object* detail);
bool DetailFrozen(OBJ_Object* detail);

} // namespace vx::views

VX_BEGIN_DECLS

// Opens the detail window over the active document window, or closes the open one: 1, or 0
// when it could not be made.
VX_EXPORT int32_t DTL_DetailWin(VXHANDLE owner);
VX_EXPORT VXLPARAM DTL_DetailWndProc(VXHANDLE window, uint32_t message, VXWPARAM wParam, VXLPARAM lParam);
VX_EXPORT VXSTATUS DTL_CreateDetailwin(VXHANDLE window, OBJ_Object** detail);
VX_EXPORT VXSTATUS DTL_DocwinCleanup(OBJ_Object* detail);
VX_EXPORT VXLPARAM DTL_GetProperty(OBJ_Object* detail, int32_t id);
VX_EXPORT VXSTATUS DTL_SetProperty(OBJ_Object* detail, int32_t id, VXLPARAM value);
// Popup menu 2 of the UI configuration at a client point.
VX_EXPORT int32_t DTL_RightMouseDown(VXHANDLE window, int32_t x, int32_t y);
// Moves the point shown to a document window's display point (nothing while frozen).
VX_EXPORT void DTL_SetCursorPsn(OBJ_Object* docwin, int32_t x, int32_t y);
// The slider: position p is the scale 1.15^(55 - p); a scale's position, within 0 and 110.
VX_EXPORT double DTL_ScaleOfSlider(int32_t position);
VX_EXPORT int32_t DTL_SliderOfScale(double scale);

// The reference window.
VX_EXPORT int32_t VIW_ReferenceWin(void);
VX_EXPORT VXSTATUS VIW_CreateRefwin(VXHANDLE window, OBJ_Object** reference);
VX_EXPORT VXLPARAM VIW_ReferenceWndProc(VXHANDLE window, uint32_t message, VXWPARAM wParam, VXLPARAM lParam);
VX_EXPORT VXLPARAM VIW_RefWndProc(VXHANDLE window, uint32_t message, VXWPARAM wParam, VXLPARAM lParam);
VX_EXPORT int32_t VIW_PaintRefWindow(OBJ_Object* reference);
VX_EXPORT VXLPARAM VIW_RefGetProperty(OBJ_Object* reference, int32_t id);
VX_EXPORT VXSTATUS VIW_RefSetProperty(OBJ_Object* reference, int32_t id, VXLPARAM value);
VX_EXPORT VXSTATUS VIW_RefCleanup(OBJ_Object* reference);
// While locked the floating reference window draws nothing; unlocking repaints it.
VX_EXPORT void VIW_SetRefLock(int32_t lock);
VX_EXPORT void VIW_RefMouseMove(OBJ_Object* reference, int32_t x, int32_t y);
VX_EXPORT int32_t VIW_RefScrollMouseDown(OBJ_Object* reference, int32_t x, int32_t y);
VX_EXPORT void VIW_RefScrollMouseMove(OBJ_Object* reference, int32_t x, int32_t y);
VX_EXPORT void VIW_RefScrollMouseUp(OBJ_Object* reference);
VX_EXPORT void VIW_RefScrollCancel(OBJ_Object* reference);
// Over a frame that can be dragged, the drag cursor: 1 when it was set, else 0.
VX_EXPORT int32_t VIW_RefScrollSetCursor(OBJ_Object* reference);
VX_EXPORT int32_t VIW_RefZoomMouseDown(OBJ_Object* reference, int32_t x, int32_t y);
VX_EXPORT void VIW_RefZoomMouseMove(OBJ_Object* reference, int32_t x, int32_t y);
VX_EXPORT void VIW_RefZoomMouseUp(OBJ_Object* reference);
VX_EXPORT void VIW_RefZoomCancel(OBJ_Object* reference);
// The band (window pixels) as the document window's visible rectangle, with its own scale
// kept or fitted to it: 0, or -1 (a band of no width or height logs 34208).
VX_EXPORT int32_t viw_RefApplyBand(OBJ_Object* reference, int32_t keepScale);
VX_EXPORT int32_t viw_CreateRefChild(OBJ_Object* docwin);
VX_EXPORT int32_t viw_RefPaletteChanged(VXHANDLE window, OBJ_Object* reference, VXHANDLE changer);
// The thumbnail window: its toggle and procedure, the size of one picture for a display
// mode (1 horizontal strip, 2 vertical strip, 3 mosaic) in a client of a by b pixels for n
// pages whose largest is W by H, labels L high, a mosaic picture of the given pixels (0 by
// 0 for no pages), its link, its lazy update and its invalidation.
VX_EXPORT int32_t VIW_RegisterThumbnailWin(void);
VX_EXPORT int32_t VIW_ThumbnailWin(VXHANDLE owner);
// The same window as a top-level window of an ActiveX host, which it also serves as frame
// window: 1 with its handle, or 0.
VX_EXPORT int32_t VIW_ThumbnailWinAcx(VXHANDLE* window);
VX_EXPORT VXLPARAM VIW_ThumbnailWndProc(VXHANDLE window, uint32_t message, VXWPARAM wParam, VXLPARAM lParam);
VX_EXPORT void VIW_CalcThumbnailSize(int32_t mode, int32_t a, int32_t b, int32_t W, int32_t H, int32_t n, int32_t L,
                                     int32_t mosaic, int32_t* tw, int32_t* th);
VX_EXPORT int32_t viw_LinkThumbnailWin(OBJ_Object* thumbnail, OBJ_Object* docwin);
VX_EXPORT int32_t VIW_UpdateThumbnailWin(OBJ_Object* docwin);
VX_EXPORT int32_t VIW_InvalidateThumbnailWin(OBJ_Object* object, VXLPARAM unused);
// The thumbnails of a document marked for rebuilding.
VX_EXPORT int32_t OBJ_InvalidateThumbnail(OBJ_Object* document);
// Keeps a floating window on the desktop.
VX_EXPORT int32_t VIW_DesktopChanged(VXHANDLE window);

VX_END_DECLS
