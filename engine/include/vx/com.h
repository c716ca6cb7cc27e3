// The core's common UI layer.
//
// Ownership: window, layer and raster objects returned here are borrowed from the views and
// the document tree; COM_GetDocWinDesc and COM_GetExtensions point into records the
// library keeps. COM_GetID and COM_MakeID write into the caller's buffer.
#pragma once

#include "vx/types.h"

// ---- Memory checks, document ids and display titles ---------------------------------------

struct FLR_FileSpec;

// A record of a chain sorted by COM_LinSort.
typedef struct COM_LinRecord {
    char name[83];
    struct COM_LinRecord* next;
    struct COM_LinRecord* prev;
} COM_LinRecord;

VX_BEGIN_DECLS

VX_EXPORT int32_t COM_MemoryCheckKB(uint16_t errorId, uint16_t warnId, int32_t neededKB);
VX_EXPORT int32_t COM_MemoryCheckBytes(uint16_t errorId, uint16_t warnId, int32_t bytes);
VX_EXPORT int32_t COM_GetPhysicalMemoryKB(void);
// COM_GetID: the file is tagged but carries no id.
enum { COM_ERR_NO_ID = -2801 };
VX_EXPORT int32_t COM_GetID(struct FLR_FileSpec* spec, char* buffer, int32_t size);
VX_EXPORT void COM_MakeID(const char* fileName, char* title);
VX_EXPORT void COM_LinSort(COM_LinRecord* records, int32_t count, COM_LinRecord** first);

VX_END_DECLS

// ---- end of the memory checks block --------------------------------------------------------

// ---- UI globals, window registry, tool windows, status, selection boxes, help, colours -----

#include "vx/obj.h"

struct SEL_DSP;
struct MPL_Rect;

// The private message by which the engine talks to the host's frame, status bar and tool
// windows; its word parameter selects the request.
#define COM_WM_FRAME 2224
enum {
    COM_FRAME_RESET = 20,
    COM_FRAME_CONFIG_CHANGED = 21,
    COM_FRAME_ITEM_STATES = 22,
    COM_FRAME_BOX_REFRESH = 30,
    COM_FRAME_BOX_SHOW = 31,
    COM_FRAME_BOX_HIDE = 32,
    COM_FRAME_BOX_HIDDEN = 34,
    COM_FRAME_BOX_UNBLOCK = 36,
    COM_FRAME_BOX_BLOCK = 37,
    COM_FRAME_BOX_SHOW_WITH = 38,
    COM_FRAME_BOX_HIDE_WITH = 39,
    COM_FRAME_CURSOR_REPORT = 50,
    COM_FRAME_STATUS_REPORT = 51,
    COM_FRAME_EXTERNAL_LOAD = 114,
};

// A window described for drawing: device context, window handle, then the views' state.
typedef struct COM_GUI {
    VXHANDLE dc;
    VXHANDLE hwnd;
    uint8_t views[76];
} COM_GUI;

// What frame message 114 carries.
typedef struct COM_ExternalRequest {
    COM_GUI gui;
    int32_t view;
    int32_t value;
    char fileName[514];
    char text[82];
    int32_t option;
} COM_ExternalRequest;

// The status bar's cursor report.
typedef struct COM_CursorReport {
    int32_t valid;
    int32_t anchorSet;
    float dx;
    float dy;
    float reserved[4];
} COM_CursorReport;

// Help commands.
enum { COM_HELP_CONTEXT = 0x0001, COM_HELP_QUIT = 0x0002 };

VX_BEGIN_DECLS

// Window registry and the active document window.
VX_EXPORT int32_t COM_RegisterHWnd(VXHANDLE hwnd, OBJ_Object* docwin);
VX_EXPORT int32_t COM_UnregisterHWnd(VXHANDLE hwnd);
VX_EXPORT OBJ_Object* COM_GetDocWinObject(const COM_GUI* gui);
VX_EXPORT void* COM_GetDocWinDesc(const COM_GUI* gui);
VX_EXPORT OBJ_Object* COM_GetActiveDocwin(void);
VX_EXPORT OBJ_Object* COM_GetActiveRasterElement(void);
VX_EXPORT OBJ_Object* COM_GetLoadedRaster(OBJ_Object* layer);
VX_EXPORT OBJ_Object* COM_GetLoadedVector(OBJ_Object* layer);
VX_EXPORT int32_t COM_EnableRefWnd(const COM_GUI* gui, int32_t flag);

// Frame, cursor confinement and the GUI record.
VX_EXPORT void COM_SetFrameWnd(VXHANDLE hwnd);
VX_EXPORT VXHANDLE COM_GetFrameWnd(void);
VX_EXPORT int32_t COM_CenterWindow(VXHANDLE hwnd);
VX_EXPORT int32_t COM_ClipDrawingArea(const COM_GUI* gui);
VX_EXPORT int32_t COM_UnclipDrawingArea(const COM_GUI* gui);
VX_EXPORT int32_t COM_LockCurInWindow(VXHANDLE hwnd);
VX_EXPORT int32_t COM_LockCurInRect(VXHANDLE hwnd, int32_t* rect);
VX_EXPORT void COM_InitGUI(COM_GUI* gui);

// Colours and switches.
VX_EXPORT uint32_t COM_GetSketchColour(const COM_GUI* gui);
VX_EXPORT int32_t COM_GetColourMap(const struct SEL_DSP* dsp);
VX_EXPORT int32_t COM_SetIconicDialogs(int32_t flag);
VX_EXPORT int32_t COM_GetIconicDialogs(void);
VX_EXPORT int32_t COM_SetCMCMailSupport(int32_t flag);
VX_EXPORT int32_t COM_IsCMCMailSupported(void);
VX_EXPORT void COM_SetExtensions(void* record);
VX_EXPORT void* COM_GetExtensions(void);
VX_EXPORT VXLPARAM COM_ExternalLoad(const COM_GUI* gui, const char* fileName, const char* text, int32_t option);
VX_EXPORT VXLPARAM COM_NewExternalView(int32_t view, int32_t value, int32_t option);

// Tool windows.
VX_EXPORT VXHANDLE COM_SetDetailWnd(VXHANDLE hwnd);
VX_EXPORT VXHANDLE COM_GetDetailWnd(void);
VX_EXPORT VXLPARAM COM_UpdateDetailWindow(void);
VX_EXPORT VXLPARAM COM_ResetDetailWnd(void);
VX_EXPORT VXHANDLE COM_SetFindWnd(VXHANDLE hwnd);
VX_EXPORT VXHANDLE COM_GetFindWnd(void);
VX_EXPORT VXLPARAM COM_UpdateFindWnd(void);
VX_EXPORT VXLPARAM COM_ResetFindWnd(void);
VX_EXPORT VXHANDLE COM_SetLayersWnd(VXHANDLE hwnd);
VX_EXPORT VXHANDLE COM_GetLayersWnd(void);
VX_EXPORT VXLPARAM COM_UpdateLayersWnd(void);
VX_EXPORT VXLPARAM COM_ResetLayersWnd(void);
VX_EXPORT VXHANDLE COM_SetCrosSectionWnd(VXHANDLE hwnd);
VX_EXPORT VXHANDLE COM_GetCrosSectionWnd(void);
VX_EXPORT VXLPARAM COM_UpdateCrosSectionWnd(void);
VX_EXPORT VXLPARAM COM_ResetCrosSectionWnd(void);
VX_EXPORT VXHANDLE COM_SetModelExplorerWnd(VXHANDLE hwnd);
VX_EXPORT VXHANDLE COM_GetModelExplorerWnd(void);
VX_EXPORT VXLPARAM COM_UpdateModelExplorerWnd(void);
VX_EXPORT VXLPARAM COM_UpdateModelExplorerItemState(void);
VX_EXPORT VXHANDLE COM_Set3DTransformationWnd(VXHANDLE hwnd);
VX_EXPORT VXHANDLE COM_Get3DTransformationWnd(void);
VX_EXPORT VXLPARAM COM_Update3DTransformationWnd(void);
VX_EXPORT VXHANDLE COM_SetLineWidthWnd(VXHANDLE hwnd);
VX_EXPORT VXHANDLE COM_GetLineWidthWnd(void);
VX_EXPORT VXLPARAM COM_UpdateLineWidthWindow(void);
VX_EXPORT VXLPARAM COM_ResetLineWidthWnd(void);
VX_EXPORT VXHANDLE COM_SetReferenceWnd(VXHANDLE hwnd);
VX_EXPORT VXHANDLE COM_GetReferenceWindow(void);
VX_EXPORT VXLPARAM COM_UpdateReferenceWindow(OBJ_Object* docwin);
VX_EXPORT VXLPARAM COM_ResetReferenceWnd(void);
VX_EXPORT VXHANDLE COM_SetThumbnailWnd(VXHANDLE hwnd);
VX_EXPORT VXHANDLE COM_GetThumbnailWnd(void);
VX_EXPORT VXLPARAM COM_UpdateThumbnailWnd(void);
VX_EXPORT VXLPARAM COM_ResetThumbnailWnd(void);
VX_EXPORT VXHANDLE COM_SetSymbolWnd(VXHANDLE hwnd);
VX_EXPORT VXHANDLE COM_GetSymbolWnd(void);
VX_EXPORT VXLPARAM COM_UpdateSymbolWnd(void);
VX_EXPORT VXLPARAM COM_ResetSymbolWnd(void);
VX_EXPORT VXHANDLE COM_SetMeasurementWnd(VXHANDLE hwnd);
VX_EXPORT VXHANDLE COM_GetMeasurementWnd(void);
VX_EXPORT VXLPARAM COM_InitMeasurementWnd(void);
VX_EXPORT VXLPARAM COM_UpdateMeasurementWnd(void);
VX_EXPORT VXLPARAM COM_DoMeasurementCalibrate(OBJ_Object* object);
VX_EXPORT VXLPARAM COM_ResetMeasurementWnd(void);
VX_EXPORT VXHANDLE COM_Set3DMeasurementTools(VXHANDLE hwnd);
VX_EXPORT VXHANDLE COM_Get3DMeasurementTools(void);
VX_EXPORT VXLPARAM COM_Reset3DMeasurementTools(void);
VX_EXPORT int32_t COM_Update3DMeasToolStatus(void);
VX_EXPORT VXHANDLE COM_SetStatusWnd(VXHANDLE hwnd);
VX_EXPORT VXHANDLE COM_GetStatusWnd(void);

// Refresh, reset and destroy of the user interface; button boxes; floating windows.
VX_EXPORT int32_t COM_UI_RefreshEnable(int32_t flag);
VX_EXPORT int32_t COM_UI_Refresh(OBJ_Object* docwin);
VX_EXPORT int32_t COM_UI_Reset(void);
VX_EXPORT int32_t COM_UI_Destroy(void);
VX_EXPORT int32_t COM_UI_BuildButtonBoxes(void);
VX_EXPORT int32_t COM_UI_IsButtonBox(int32_t n);
VX_EXPORT VXLPARAM COM_UI_ButtonBoxOn(int32_t n);
VX_EXPORT VXLPARAM COM_UI_ButtonBoxOff(int32_t n);
VX_EXPORT int32_t COM_UI_BlockFloatWindows(int32_t block);
VX_EXPORT int32_t COM_UI_ShowVexilor(int32_t show);

// Status bar messages, cursor reports and the anchor.
VX_EXPORT int32_t COM_StatusWndOff(void);
VX_EXPORT int32_t COM_StatusWndOn(void);
VX_EXPORT VXLPARAM COM_StatusMsg(int32_t id);
VX_EXPORT VXLPARAM COM_StatusMsgCat(const int32_t* list);
VX_EXPORT VXLPARAM COM_ModalStatusMsg(const char* text);
VX_EXPORT int32_t COM_StatusBlockMessages(void);
VX_EXPORT int32_t COM_StatusRestoreMsgState(int32_t state);
VX_EXPORT void COM_StatusCursor(const COM_GUI* gui, int32_t x, int32_t y);
VX_EXPORT void COM_GetCursorCoord(const COM_GUI* gui, int32_t x, int32_t y, double* dx, double* dy);
VX_EXPORT void COM_SetAnchor(const COM_GUI* gui, int32_t x, int32_t y);
VX_EXPORT void COM_ResetAnchor(const COM_GUI* gui);

// Context help.
VX_EXPORT int32_t COM_SetHelpMode(int32_t mode, int32_t want);
VX_EXPORT int32_t COM_GetHelpMode(void);
VX_EXPORT VXHANDLE COM_SetQueryCursor(void);
VX_EXPORT int32_t COM_SetDialogId(int32_t id);
VX_EXPORT int32_t COM_GetDialogId(void);
VX_EXPORT int32_t COM_MapNCtoHelp(int32_t hit);
VX_EXPORT int32_t COM_CallHelp(VXHANDLE hwnd, uint32_t command, VXLPARAM data);
VX_EXPORT int32_t COM_CallAPIHelp(VXHANDLE hwnd, uint32_t command, VXLPARAM data);
VX_EXPORT int32_t COM_HelpIDExists(int32_t id);
VX_EXPORT void COM_ReloadHelpIDList(void);
VX_EXPORT int32_t COM_ResetHelp(void);

// Selection masks and boxes.
VX_EXPORT int32_t COM_BuildSelMask(OBJ_Object* view, OBJ_Object* page);
VX_EXPORT int32_t COM_BuildPageRangeMask(OBJ_Object* view, OBJ_Object* document);
VX_EXPORT int32_t COM_BuildLayersMask(OBJ_Object* view, OBJ_Object* page);
VX_EXPORT int32_t COM_LoadSelBox(VXLPARAM dialog, int32_t control, int32_t bits, int32_t current);
VX_EXPORT int32_t COM_LoadPageRangeBox(VXLPARAM dialog, int32_t control, int32_t bits, int32_t current);
VX_EXPORT int32_t COM_LoadLayersBox(VXLPARAM dialog, int32_t control, int32_t bits, int32_t current);
VX_EXPORT int32_t COM_GetSelBox(VXLPARAM dialog, int32_t control);
VX_EXPORT int32_t COM_GetPageRangeBox(VXLPARAM dialog, int32_t control);
VX_EXPORT int32_t COM_GetLayersBox(VXLPARAM dialog, int32_t control);

// Layer process lists.
VX_EXPORT int32_t COM_NewPrepElems(OBJ_Object* userView, OBJ_Object* workView, OBJ_Object* page,
                                   struct MPL_Rect* dispRect, struct MPL_Rect* rect, int32_t flags);

// The colour window.
VX_EXPORT int32_t COM_CheckColourButton(int32_t command);
VX_EXPORT int32_t COM_ColourWindCommand(int32_t command);

VX_END_DECLS

// ---- end of the UI globals block -----------------------------------------------------------
