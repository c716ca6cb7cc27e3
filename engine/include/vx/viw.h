// Document windows: the engine object that makes a window a view of one page, the window
// procedure of the engine's own MDI children ("Vexilor:ViewChild") and the paint path.
// A host that shows a document makes its window a document window with VIW_CreateDocwin
// and routes the window's messages to VIW_ViewWndProc, or lets VIW_NewDocumentWindows open
// MDI children of the frame's MDI client (COM_SetFrameWnd; the client is its first child of
// class "MDICLIENT").
//
// A host's own window: VIW_CreateDocwin, VIW_BindDocToDocwin and VIW_DisplayComponent show
// the page; WM_PAINT goes to VIW_PaintWindow with a GUI record of the window's device context
// and handle, WM_SIZE to VIW_ChangeDocwinSize. A window of class VIW_VIEW_CLASS that is not an
// MDI child may also be made with the document or page as its creation parameter. A document
// window holds one reference on its page's root, which VIW_Cleanup (the object's destroy
// hook) releases: a caller of VIW_CreateDocwin adds that reference when it binds the page.
#pragma once

#include "vx/com.h"
#include "vx/eel.h"
#include "vx/mpl.h"
#include "vx/obj.h"
#include "vx/rndr.h"
#include "vx/types.h"

// Class of the engine's document windows.
#define VIW_VIEW_CLASS "Vexilor:ViewChild"
#define VIW_ROI_THUMBNAIL_CLASS "Vexilor:RoiThumbnailClass"
#define VIW_ROI_DETAIL_CLASS "Vexilor:RoiDetailClass"

// Private message of the document windows: the code travels in the first parameter.
enum {
    VIW_PRIVATE_MESSAGE = 0x0400 + 1200,  // 2224
    VIW_CODE_NO_DOCWIN = 20,
    VIW_CODE_CAPTION = 21,
    VIW_CODE_PRELOAD = 70,
    VIW_CODE_SYSTEM_MENU = 88,
};

// Mode bits (document window property 120).
enum {
    VIW_MODE_CROP = 0x0001,
    VIW_MODE_DESKEW = 0x0002,
    VIW_MODE_LAYER_MOVE = 0x0004,
    VIW_MODE_GRID_MOVE = 0x0008,
    VIW_MODE_EDIT_TOOL = 0x0010,
    VIW_MODE_RIGHT_DRAG = 0x0020,
    VIW_MODE_ZOOM_BAND = 0x0040,
    VIW_MODE_VIEW_DRAG = 0x0080,
    VIW_MODE_OUTSIDE = 0x0100,
    VIW_MODE_REFERENCE_DRAG = 0x0200,
};

// Creation errors of VIW_CreateDocwin.
enum {
    VIW_ERR_NO_OBJECT = -4508,
    VIW_ERR_NO_WINDOW_DC = -4509,
    VIW_ERR_NO_MEMORY_DC = -4510,
    VIW_ERR_DISPLAY = -4514,
};

// Points of the build area's point buffer.
#define EDT_POINT_BUFFER_POINTS 20005

// A measurement window row of the build area.
typedef struct EDT_MeasurementRow {
    uint16_t label;
    int32_t present;
    int32_t changed;
    uint8_t kind;
    uint8_t value[24];
} EDT_MeasurementRow;

// The edit tools' state of one document window (property 116). The tools own the fields.
typedef struct EDT_BuildArea {
    EEL_OBJECT element;          // element under construction; its kind is the current object
    int32_t* points;             // EDT_POINT_BUFFER_POINTS x, y pairs
    int32_t dragPoints[4];
    int32_t groupStart[5];
    void* floatingPaste;
    int32_t currentPoint[2];
    int32_t toolScratch[4];
    int32_t sketchCursorSize;
    int32_t sketchCursorShape;
    int32_t sketchCursorPosition[2];
    int32_t sketchCursorShown;
    int32_t groupDrag[4];
    int32_t gesture;
    int32_t rightGesture;
    int32_t freshlySelected;
    int32_t highlightsSuppressed;
    int32_t textEntry;
    int32_t swallowLeftClick;
    void* typedText;
    VXLPARAM floatingPreview[8];
    int32_t measurementMode;
    int32_t measurementRowCount;
    EDT_MeasurementRow measurementRows[25];
    int32_t measureTool[359];
    int32_t snapMarker[6];
    // The paste's clipboard layer (a layer object no page holds), freed with the area, and
    // what its read found: the kind read, raster width and height, x and y resolution, and
    // the pasted rectangle (x1, x2, y1, y2) in the layer's extended work coordinates.
    OBJ_Object* clipboardLayer;
    int32_t clipboardRead[9];
} EDT_BuildArea;

VX_BEGIN_DECLS

// The document window object.
VX_EXPORT VXSTATUS VIW_CreateDocwin(VXHANDLE window, OBJ_Object** docwin);
VX_EXPORT OBJ_Object* VIW_NewDocumentWindows(OBJ_Object* documentOrList, int32_t dropFailed);
VX_EXPORT VXSTATUS VIW_BindDocToDocwin(OBJ_Object* docwin, OBJ_Object* page);
VX_EXPORT int32_t VIW_UnbindDocFromDocwin(OBJ_Object* docwin);
VX_EXPORT VXLPARAM VIW_GetProperty(OBJ_Object* docwin, int32_t id);
VX_EXPORT VXSTATUS VIW_SetProperty(OBJ_Object* docwin, int32_t id, VXLPARAM value);
VX_EXPORT VXSTATUS VIW_LinkToDocwin(OBJ_Object* docwin, OBJ_Object* window);
VX_EXPORT VXSTATUS VIW_DetachFromDocwin(OBJ_Object* window, int32_t flags);
VX_EXPORT VXSTATUS VIW_LinkRefToDocwin(OBJ_Object* docwin);
VX_EXPORT VXSTATUS VIW_LinkDetailToDocwin(OBJ_Object* docwin);
VX_EXPORT VXSTATUS VIW_LinkThumbnailToDocwin(OBJ_Object* docwin);
VX_EXPORT VXSTATUS VIW_Cleanup(OBJ_Object* docwin);
VX_EXPORT void VIW_CreateBmap(OBJ_Object* window, int32_t force);
VX_EXPORT int32_t VIW_ChangeDocwinSize(OBJ_Object* window, int32_t width, int32_t height);
VX_EXPORT VXLPARAM VIW_DetermineChange(OBJ_Object* object);
VX_EXPORT void VIW_EnableFloatingWindows(OBJ_Object* docwin, OBJ_Object* page);
VX_EXPORT EDT_BuildArea* EDT_AllocBuildArea(void);
VX_EXPORT void EDT_FreeBuildArea(EDT_BuildArea* area);

// The window procedure and what a host calls beside it.
VX_EXPORT VXLPARAM VIW_ViewWndProc(VXHANDLE window, uint32_t message, VXWPARAM wParam, VXLPARAM lParam);
VX_EXPORT int32_t VIW_QueryNewPalette(VXHANDLE window, OBJ_Object* docwin);
VX_EXPORT int32_t VIW_PaletteChanged(VXHANDLE window, OBJ_Object* object, VXHANDLE changer);
VX_EXPORT int32_t VIW_CheckIn(OBJ_Object* docwin, int32_t ask);
VX_EXPORT void VIW_SetFrameResizing(int32_t flag);
VX_EXPORT int32_t VIW_GetFrameResizing(void);

// Painting and page display.
VX_EXPORT int32_t VIW_PaintWindow(OBJ_Object* docwin, COM_GUI* paint);
VX_EXPORT int32_t VIW_DisplayComponent(OBJ_Object* docwin);
VX_EXPORT int32_t VIW_DisplayRastLevel(OBJ_Object* docwin);
VX_EXPORT void VIW_UpdateWindow(OBJ_Object* window, int32_t message);
VX_EXPORT void VIW_HideLayer(OBJ_Object* docwin, OBJ_Object* layer);
VX_EXPORT void VIW_ShowLayer(OBJ_Object* docwin, OBJ_Object* layer);
VX_EXPORT int32_t VIW_LayerDisplay(OBJ_Object* docwin);
// The layer dialogs: 1245 when the dialog could not be made, else 0.
VX_EXPORT int32_t VIW_LayerActive(OBJ_Object* docwin, OBJ_Object* page);
VX_EXPORT int32_t VIW_LayerColor(OBJ_Object* docwin);
// The colour popup "SELECTCOLOURPOPUP" (param: the colour to start on; ends 1 when one was
// chosen) and the last colour chosen in it.
VX_EXPORT VXLPARAM VIW_SelectColourProc(VXHANDLE dialog, uint32_t message, VXWPARAM wp, VXLPARAM lp);
VX_EXPORT uint32_t VIW_GetLayerColour(void);
VX_EXPORT uint32_t VIW_SetLayerColour(uint32_t colour);
VX_EXPORT int32_t VIW_LayerCons(COM_GUI* gui, OBJ_Object* page);
VX_EXPORT int32_t VIW_Remove(COM_GUI* gui, OBJ_Object* docwin, OBJ_Object* page);

// The region-of-interest windows: a thumbnail MDI child whose left click opens (or re-centres)
// the detail child on the full-resolution file, one to one. The registrations give 1 when
// the class is registered with its procedure.
VX_EXPORT int32_t VIW_RoiRegisterDtlWnd(VXHANDLE instance);
VX_EXPORT int32_t VIW_RoiRegisterTbnlWnd(VXHANDLE instance);
VX_EXPORT int32_t VIW_RoiTbnlWnd(VXLPARAM unused1, VXLPARAM unused2);
VX_EXPORT int32_t CFG_GetIniSection(VXLPARAM unused1, VXLPARAM unused2);  // the same empty entry
VX_EXPORT VXLPARAM VIW_RoiDtlWndProc(VXHANDLE window, uint32_t message, VXWPARAM wp, VXLPARAM lp);
VX_EXPORT VXLPARAM VIW_RoiTbnlWndProc(VXHANDLE window, uint32_t message, VXWPARAM wp, VXLPARAM lp);
// document: the region file's new document, NULL when the detail window exists. The detail
// window's document window, NULL when it could not be made.
VX_EXPORT OBJ_Object* VIW_RoiDtlWnd(OBJ_Object* document, int32_t removeFromWorkspace, int32_t rotation);
// 0, or -1 on a page in 3D mode 1.
VX_EXPORT int32_t VIW_RoiTbnlLeftMouseDown(OBJ_Object* docwin, int32_t x, int32_t y);
// The index-th child of the page (from 0) as the window's current vector layer: 0 done or
// no such child, -1 not activatable, -4501 a raster layer.
VX_EXPORT int32_t VIW_SetActiveLayer(OBJ_Object* page, OBJ_Object* docwin, int32_t index, int32_t report);
VX_EXPORT int32_t VIW_UpdateDocwinPalette(OBJ_Object* docwin, OBJ_Object* page, int32_t force, int32_t notifyFrame);

// Input entries: 0 when the event was taken, -7301 when the default procedure should have it.
VX_EXPORT int32_t CSU_LeftMouseDown(OBJ_Object* window, int32_t x, int32_t y, int32_t keys);
VX_EXPORT int32_t CSU_LeftMouseUp(OBJ_Object* window, int32_t x, int32_t y, int32_t keys);
VX_EXPORT int32_t CSU_LeftMouseDoubleClick(OBJ_Object* window, int32_t x, int32_t y, int32_t keys);
VX_EXPORT int32_t CSU_RightMouseDown(OBJ_Object* window, int32_t x, int32_t y, int32_t keys);
VX_EXPORT int32_t CSU_RightMouseUp(OBJ_Object* window, int32_t x, int32_t y, int32_t keys);
VX_EXPORT int32_t CSU_MouseMove(OBJ_Object* window, int32_t x, int32_t y, int32_t keys);
VX_EXPORT int32_t CSU_MouseMoveLeftDown(OBJ_Object* window, int32_t x, int32_t y, int32_t keys);
VX_EXPORT int32_t CSU_MouseMoveRightDown(OBJ_Object* window, int32_t x, int32_t y, int32_t keys);
VX_EXPORT int32_t CSU_CharacterKey(OBJ_Object* window, int32_t character);
VX_EXPORT int32_t CSU_EscapeKey(OBJ_Object* window);
VX_EXPORT int32_t CSU_Timer(OBJ_Object* window);

// Scale, scroll, zoom band, caption and tiling.
VX_EXPORT void VIW_ChangeScale(OBJ_Object* docwin, int32_t mode, double scale, const MPL_Rect* rect);
VX_EXPORT void VIW_MoveAndScaleWindow(OBJ_Object* docwin, int32_t mode, double scale, const MPL_Point* centre);
VX_EXPORT int32_t VIW_ScrollBarAdjust(int32_t vertical, int32_t code, int32_t position, OBJ_Object* docwin,
                                      int32_t* amount);
VX_EXPORT void VIW_HorizScroll(OBJ_Object* docwin, int32_t code, int32_t position);
VX_EXPORT void VIW_VertScroll(OBJ_Object* docwin, int32_t code, int32_t position);
VX_EXPORT void viw_ScrollDisplay(OBJ_Object* docwin, OBJ_Object* page, int32_t dx, int32_t dy);
VX_EXPORT void VIW_Handle3DScrollBars(OBJ_Object* docwin, OBJ_Object* page);
VX_EXPORT void VIW_ViewZoomMouseDown(OBJ_Object* docwin, int32_t x, int32_t y);
VX_EXPORT void viw_ViewZoomMouseMove(OBJ_Object* docwin, int32_t x, int32_t y);
VX_EXPORT void viw_ViewZoomMouseUp(OBJ_Object* docwin);
VX_EXPORT void VIW_ViewZoomCancel(OBJ_Object* docwin);
// Whether the shown page's rectangle is set, the view descriptor refreshed first when not;
// 0 without a page that has an undeleted layer.
VX_EXPORT int32_t viw_CheckPageRect(OBJ_Object* docwin);
VX_EXPORT void viw_DynamicPanStart(COM_GUI* gui, OBJ_Object* docwin, int32_t x, int32_t y);
VX_EXPORT void viw_DynamicPanMove(OBJ_Object* docwin, int32_t x, int32_t y);
VX_EXPORT void viw_DynamicPanEnd(OBJ_Object* docwin);
VX_EXPORT void viw_DynamicZoomStart(OBJ_Object* docwin, COM_GUI* gui, int32_t x, int32_t y);
VX_EXPORT void viw_DynamicZoomMove(OBJ_Object* docwin, int32_t x, int32_t y);
VX_EXPORT int32_t VIW_SetWindowText(OBJ_Object* docwin);
VX_EXPORT int32_t VIW_TileStrips(VXHANDLE client, VXLPARAM unused);
VX_EXPORT int32_t VIW_TileVerticalStrips(VXHANDLE client, VXLPARAM unused);

// Current tool and object, layer and grid move.
VX_EXPORT int32_t VIW_GetCurrentTool(OBJ_Object* docwin);
VX_EXPORT void VIW_SetCurrentTool(OBJ_Object* docwin, int32_t tool);
VX_EXPORT int32_t VIW_GetCurrentGroupTool(OBJ_Object* docwin);
VX_EXPORT void VIW_SetCurrentGroupTool(OBJ_Object* docwin, int32_t tool);
VX_EXPORT int32_t VIW_GetCurrentObject(OBJ_Object* docwin);
VX_EXPORT int32_t VIW_SetCurrentObject(OBJ_Object* docwin, int32_t tool);
VX_EXPORT int32_t VIW_MoveLayer(OBJ_Object* docwin, OBJ_Object* page);
VX_EXPORT void viw_MoveKnownLayer(OBJ_Object* docwin, OBJ_Object* layer);
VX_EXPORT void VIW_MoveGrid(OBJ_Object* docwin);
VX_EXPORT void VIW_MoveCancel(OBJ_Object* docwin);
// The move's steps as the input entries and the paint drive them while mode bit 0x4 or 0x8
// is set.
VX_EXPORT void VIW_LayerMoveLeftMouseUp(OBJ_Object* docwin, int32_t x, int32_t y);
VX_EXPORT void VIW_GridMoveLeftMouseUp(OBJ_Object* docwin, int32_t x, int32_t y);
VX_EXPORT void VIW_MoveMouseMove(OBJ_Object* docwin, int32_t x, int32_t y);
VX_EXPORT void VIW_MovePaint(OBJ_Object* docwin);
VX_EXPORT void viw_DrawMoveMarker(VXHANDLE window, int32_t x, int32_t y);
VX_EXPORT void viw_DrawMoveLine(OBJ_Object* docwin, int32_t x1, int32_t y1, int32_t x2, int32_t y2);

// Page navigation: a page number from 1, or -1 first, -2 previous, -3 next, -4 last page.
VX_EXPORT OBJ_Object* CSL_PageGotoNoRefresh(OBJ_Object* docwin, int32_t code);
VX_EXPORT OBJ_Object* CSL_PageGoto(OBJ_Object* docwin, int32_t code);
// A new empty page next to a page, its file named uniquely (and made) in the reference's
// folder; NULL when it cannot be made or placed.
VX_EXPORT OBJ_Object* CSL_PageNew(OBJ_Object* reference, OBJ_Object* parent, OBJ_Object* position);
// The same with a new empty section (a document) whose new file is its source and target.
VX_EXPORT OBJ_Object* CSL_SectionNew(OBJ_Object* reference, OBJ_Object* parent, OBJ_Object* position);
// Pages of files (a NULL-terminated name list) imported next to a page: 0, -1 for a command
// not available, a bad object or a failed insertion, -7201 for no list or files that do not
// open (nothing is inserted then).
VX_EXPORT int32_t CSL_PageImport(OBJ_Object* reference, OBJ_Object* parent, OBJ_Object* position,
                                 const char* const* names, int32_t asSection, OBJ_Object** first);
VX_EXPORT int32_t CSL_PageImports(OBJ_Object* reference, OBJ_Object* parent, OBJ_Object* position,
                                  const char* const* names, int32_t asSection, OBJ_Object** made);
VX_EXPORT int32_t CSL_AddPageToDocument(OBJ_Object* reference, OBJ_Object* parent, OBJ_Object* position,
                                        OBJ_Object* page);

VX_END_DECLS

#ifdef __cplusplus
#include <cstdint>

// The private data of a document window object (type 384): the plug-ins' tools and the
// dialogs read and set its fields on the window they are given.
namespace vx::views {

constexpr uint32_t kDocwinMagic = 0x4E495744;  // "DWIN"

// In the order of its fields.
struct DocwinRecord {
    uint32_t magic;
    int32_t newPage;
    int32_t redrawPending;
    int32_t captionPending;
    OBJ_Object* page;
    int32_t referenceEnabled;
    int32_t cursorId;
    int32_t cursorTracking;
    OBJ_Object* bitmapDescriptor;
    int32_t colourMode;
    int32_t lastKey;
    int32_t hotspotRange;
    OBJ_Object* hotspot;
    OBJ_Object* hotspotLayer;
    EDT_BuildArea* buildArea;
    int32_t ignoreRefresh;
    VXLPARAM clientWord;
    uint32_t systemMenuMask;
    COM_GUI gui;
    OBJ_Object* textSearch;
    int32_t windowNumber;
    OBJ_Object* reference;
    OBJ_Object* detail;
    uint32_t modeBits;
    VXHANDLE timer3D;
    int32_t displayRect[4];
    int32_t zoomBand[6];
    int32_t rightDrag[6];
    VXHANDLE referenceChild;
    VXHANDLE memoryDc;
    VXHANDLE offscreen;
    VXHANDLE previousBitmap;
    VXHANDLE preloaded;
    VXHANDLE palette;
    VXHANDLE preloadedPalette;
    OBJ_Object* owner;
    int32_t tool2D;
    int32_t tool3D;
    int32_t groupTool;
    // What the page renderer reads of the window, kept beside the fields.
    RNDR_Window render;
    // Wheel delta not yet worth a notch.
    int32_t wheelRest;
    // The zoom band's state (ZOOM_* bits) and the last point of a band being moved.
    int32_t zoomState;
    int32_t zoomLast[2];
    // The strip a scroll left to render (left, top, right, bottom), while stripPending.
    int32_t strip[4];
    int32_t stripPending;
    // The last point of a dynamic pan or zoom drag.
    int32_t dragLast[2];
    // The automatic spin of a 3D page (its switch is view property 54): the period in
    // seconds and the turn of each tick, 4 x 4 in row order, from the View settings.
    float spinPeriod;
    double spinMatrix[16];
};

} // namespace vx::views
#endif
