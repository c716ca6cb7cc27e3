// Command accelerators and the command door: CSU_DoCommand and the client's menu intercept.
#pragma once

#include "vx/types.h"
#include "vx/obj.h"

// Modifier bits of an accelerator.
enum {
    // The three values are separate bits and combine by OR, so control with shift is 1 | 4 = 5 and
    // the full range is 0 to 7. A new modifier needs the next free bit, 8, not the next number.
    CSU_MOD_CONTROL = 1,
    CSU_MOD_ALT = 2,
    CSU_MOD_SHIFT = 4,
};

// The answer of CSU_DoCommand for a command nobody handles.
enum { CSU_NOT_HANDLED = -7301 };

// What CSU_CheckMenuIntercept answers.
enum { CSU_INTERCEPTED = 100, CSU_NOT_INTERCEPTED = 101 };

// Ties one key combination to one command. The id is the lasting link to the command table, and
// the record pointer is only a shortcut to what CSL_GetCommandData finds for that id.
typedef struct CommandAccelerator {
    // Shares the number range of the command table, so 4096 (CSL_FIRST_EXTERNAL) and above belong
    // to a client's commands.
    int32_t id;
    // An OR of the CSU_MOD_ bits; 0 means the key alone.
    int32_t modifiers;
    int32_t key;
    // Points into the command list, which may move when CSL_AddExternalCommand makes it grow. An
    // address taken before that may then point at freed memory, so it has to be looked up again
    // from the id.
    struct CommandData* command;  // filled on first use; never kept across list growth
} CommandAccelerator;

VX_BEGIN_DECLS

VX_EXPORT VXSTATUS CSU_InitCommandAccelerators(void);
VX_EXPORT void CSU_FreeCommandAccelerators(void);
// All three arguments are int32_t, so the compiler accepts them in a wrong order. The order here
// is id, modifiers, key.
VX_EXPORT int32_t CSU_SetCommandAccelerator(int32_t id, int32_t modifiers, int32_t key);
// The reverse of the setter's order: the two results come first and the id last.
VX_EXPORT int32_t CSU_GetCommandAccelerator(int32_t* modifiers, int32_t* key, int32_t id);
VX_EXPORT int32_t CSU_RemoveCommandAccelerator(int32_t id);
// Looks up in the other direction from CSU_GetCommandAccelerator: modifiers and key go in, and the
// command id comes out through the first argument.
VX_EXPORT int32_t CSU_TranslateCommandAccelerator(int32_t* id, int32_t modifiers, int32_t key);
// Takes a window message in place of modifier bits, so a caller has no way to pass the state of
// control, alt or shift here.
VX_EXPORT int32_t CSU_TranslateWinAccelerator(int32_t* id, uint32_t message, int32_t key);
VX_EXPORT int32_t CSU_CheckAccelKeyIntegrity(void);

// A caller has to tell CSU_NOT_HANDLED (-7301) from a handler's own failure such as -1.
// PageLayerCommand in csl_handlers.h takes the same six arguments in the same order and gives the
// same -7301 for ids that are not its own. The GUI record travels as a VXLPARAM, while the
// handlers take it as a COM_GUI pointer.
VX_EXPORT int32_t CSU_DoCommand(int32_t id, int32_t code, OBJ_Object* window, OBJ_Object* page,
                                VXLPARAM extra, VXLPARAM gui);
// Both answers, 100 and 101, are nonzero, so the result must be compared with CSU_INTERCEPTED and
// not tested as true or false.
VX_EXPORT int32_t CSU_CheckMenuIntercept(int32_t id, OBJ_Object* window);

// Raster utility handlers: window first, page second, either NULL for the active window and
// its page.
VX_EXPORT int32_t CSU_UtilDeskewAuto(OBJ_Object* window, OBJ_Object* page, OBJ_Object** out);
// The worker CSL_UtilDespeckle takes the page before the window, the opposite of this handler.
// Both are OBJ_Object pointers, so swapped arguments compile without a warning. The worker's
// limits, box sizes and mode are no arguments here, so a caller cannot choose them.
VX_EXPORT int32_t CSU_UtilDespeckle(OBJ_Object* window, OBJ_Object* page, OBJ_Object** out);
// Takes the page alone, an exception to the window-first order of this group.
VX_EXPORT int32_t CSU_UtilUndo(OBJ_Object* page);
VX_EXPORT int32_t CSU_UtilCropAuto(OBJ_Object* window, OBJ_Object* page, OBJ_Object** out);
VX_EXPORT int32_t CSU_UtilCropMinimal(OBJ_Object* window, OBJ_Object* page, OBJ_Object** out);
VX_EXPORT int32_t CSU_UtilResizeDialog(OBJ_Object* window, OBJ_Object* page, VXHANDLE parent, OBJ_Object** out);
// Has no out argument, so unlike CSU_UtilResizeDialog it cannot hand the caller a new page.
VX_EXPORT int32_t CSU_UtilResize(OBJ_Object* window, OBJ_Object* page, double scale, double aspect);
VX_EXPORT int32_t CSU_RasterData(int32_t id, OBJ_Object* window, OBJ_Object* page);
VX_EXPORT int32_t CSU_UtilDataNegate(OBJ_Object* window, OBJ_Object* page, OBJ_Object** out);
VX_EXPORT int32_t CSU_UtilDataMirror(OBJ_Object* window, OBJ_Object* page, OBJ_Object** out);
VX_EXPORT int32_t CSU_UtilDataRot180(OBJ_Object* window, OBJ_Object* page, OBJ_Object** out);
VX_EXPORT int32_t CSU_UtilDataRot90CW(OBJ_Object* window, OBJ_Object* page, OBJ_Object** out);
VX_EXPORT int32_t CSU_UtilDataRot90CCW(OBJ_Object* window, OBJ_Object* page, OBJ_Object** out);
VX_EXPORT int32_t CSU_UtilDataRotPortrait(OBJ_Object* window, OBJ_Object* page, OBJ_Object** out);
VX_EXPORT int32_t CSU_UtilDataRotLandscape(OBJ_Object* window, OBJ_Object* page, OBJ_Object** out);

// View handlers and the button bars (1 view ribbon, 2 markup tool bar, 3 3D bar).
VX_EXPORT int32_t CSU_ViewInvert(OBJ_Object* window, OBJ_Object* page);
VX_EXPORT int32_t CSU_AddButtonBarCommand(int32_t bar, int32_t id, int32_t position, int32_t flags);
// Removes by position, while CSU_IsCommandInButtonBar asks by command id. Both are int32_t, so
// mixing them up compiles.
VX_EXPORT int32_t CSU_DeleteButtonBarCommand(int32_t bar, int32_t position);
VX_EXPORT int32_t CSU_IsCommandInButtonBar(int32_t bar, int32_t id);
// There is no count argument to match the one of CSU_SetButtonBarDefinition, so the length can
// come only from the list itself or from the answer.
VX_EXPORT int32_t CSU_GetButtonBarDefinition(int32_t** definition, int32_t bar);
VX_EXPORT int32_t CSU_SetButtonBarDefinition(int32_t bar, const int32_t* ids, int32_t count);
VX_EXPORT int32_t CSU_AddButtonSeparator(int32_t bar, int32_t position, int32_t flags);
VX_EXPORT int32_t CSU_DeleteButtonSeparator(int32_t bar, int32_t position, int32_t flags);
VX_EXPORT int32_t CSU_RebuildButtonBar(int32_t bar);
VX_EXPORT int32_t CSU_ViewRibbon(void);
VX_EXPORT int32_t CSU_ToolBar(void);
VX_EXPORT int32_t CSU_3DBar(void);
VX_EXPORT int32_t CSU_ViewFit(OBJ_Object* window, OBJ_Object* page);
VX_EXPORT int32_t CSU_ViewHFit(OBJ_Object* window, OBJ_Object* page);
VX_EXPORT int32_t CSU_ViewVFit(OBJ_Object* window, OBJ_Object* page);
VX_EXPORT int32_t CSU_ViewMagnify(OBJ_Object* window, OBJ_Object* page);
VX_EXPORT int32_t CSU_ViewReduce(OBJ_Object* window, OBJ_Object* page);
VX_EXPORT int32_t CSU_View1to1(OBJ_Object* window, OBJ_Object* page);
VX_EXPORT int32_t CSU_ViewActualSize(OBJ_Object* window, OBJ_Object* page);
// The worker CSL_ViewRefresh has a third argument, all, which callers of this handler cannot set.
VX_EXPORT int32_t CSU_ViewRefresh(OBJ_Object* window, OBJ_Object* page);
VX_EXPORT int32_t CSU_ViewRotateCCW(OBJ_Object* window, OBJ_Object* page);
VX_EXPORT int32_t CSU_ViewRotateCW(OBJ_Object* window, OBJ_Object* page);
VX_EXPORT int32_t CSU_ViewRotate180(OBJ_Object* window, OBJ_Object* page);
// The display switches by command id: mirror, sample, negative, scale to grey, hairline,
// monochrome, wireframe, rows and columns.
VX_EXPORT int32_t CSU_ViewToggle(int32_t id, OBJ_Object* window, OBJ_Object* page);
// A display switch with no out page; the raster utility CSU_UtilDataMirror is the one that has
// one.
VX_EXPORT int32_t CSU_ViewMirror(OBJ_Object* window, OBJ_Object* page);
VX_EXPORT int32_t CSU_ViewSample(OBJ_Object* window, OBJ_Object* page);
VX_EXPORT int32_t CSU_ViewNegative(OBJ_Object* window, OBJ_Object* page);
VX_EXPORT int32_t CSU_ViewScaleToGray(OBJ_Object* window, OBJ_Object* page);
VX_EXPORT int32_t CSU_ViewHairline(OBJ_Object* window, OBJ_Object* page);
VX_EXPORT int32_t CSU_ViewMonochrome(OBJ_Object* window, OBJ_Object* page);
VX_EXPORT int32_t CSU_ViewWireframe(OBJ_Object* window, OBJ_Object* page);
VX_EXPORT int32_t CSU_ViewDisplayRowsCols(OBJ_Object* window, OBJ_Object* page);
// Takes the wanted state in its last argument, unlike the switches above, which take none.
VX_EXPORT int32_t CSU_ViewWatermark(OBJ_Object* window, OBJ_Object* page, int32_t on);
VX_EXPORT int32_t CSU_DisplayGrid(OBJ_Object* window, OBJ_Object* page);
VX_EXPORT int32_t CSU_MoveGrid(OBJ_Object* window, OBJ_Object* page);
VX_EXPORT int32_t CSU_ViewScroll(OBJ_Object* window, OBJ_Object* page, int32_t direction, int32_t code);
// The codes of how are those listed at CSL_ChangeDetailLevel. For example, 2 asks for a finer
// level, and the worker answers -1 when there is none.
VX_EXPORT int32_t CSU_ChangeDetailLevel(OBJ_Object* window, OBJ_Object* page, int32_t how);
VX_EXPORT int32_t CSU_ViewSetPerspective(OBJ_Object* window, OBJ_Object* page, int32_t value);
VX_EXPORT int32_t CSU_ViewSetBoundingBox(OBJ_Object* window, OBJ_Object* page, int32_t value);
VX_EXPORT int32_t CSU_ViewSetAutospin(OBJ_Object* window, OBJ_Object* page, int32_t value);

VX_EXPORT int32_t CSU_ViewRotate0Abs(OBJ_Object* window, OBJ_Object* page);
VX_EXPORT int32_t CSU_ViewRotate90Abs(OBJ_Object* window, OBJ_Object* page);
VX_EXPORT int32_t CSU_ViewRotate180Abs(OBJ_Object* window, OBJ_Object* page);
VX_EXPORT int32_t CSU_ViewRotate270Abs(OBJ_Object* window, OBJ_Object* page);
// The zoom window: the next drag of the left button picks the region to fill the window.
VX_EXPORT int32_t CSU_ViewZoom(OBJ_Object* window, OBJ_Object* page);
// Every annotation of the page minimised (1138) or maximised (1139).
VX_EXPORT int32_t CSU_ViewMinMaxAnnotations(OBJ_Object* window, OBJ_Object* page, int32_t id);
// The reference window of the active document window shown or hidden (1136).
VX_EXPORT int32_t CSU_ReferenceWindow(OBJ_Object* window, OBJ_Object* page);
// The options dialog on the view page (1100, 1140) or the 3D page (1541).
VX_EXPORT int32_t CSU_PageViewPreferences(OBJ_Object* window, OBJ_Object* page, struct COM_GUI* gui, int32_t id);
VX_EXPORT int32_t CSU_3DPageViewPreferences(OBJ_Object* window, OBJ_Object* page, struct COM_GUI* gui, int32_t id);

// Into 3D modelling (1526) and back to drawing (1525).
VX_EXPORT int32_t CSL_ViewGoTo3dModelingMode(OBJ_Object* window, OBJ_Object* page);
VX_EXPORT int32_t CSL_ViewGoToDrawingMode(OBJ_Object* window, OBJ_Object* page);
// The command forms of the two workers above, with the same arguments.
VX_EXPORT int32_t CSU_ViewGoTo3dModelingMode(OBJ_Object* window, OBJ_Object* page);
VX_EXPORT int32_t CSU_ViewGoToDrawingMode(OBJ_Object* window, OBJ_Object* page);

// File, document, print and context-region handlers.
VX_EXPORT int32_t CSU_NewFile(void);
VX_EXPORT int32_t CSU_OpenFile(void);
VX_EXPORT int32_t CSU_CloseDocument(OBJ_Object* window);
// Its arguments do not line up with CSL_CloseAllWindows, which takes three: ask is first here but
// second there, after askBefore.
VX_EXPORT int32_t CSU_CloseAllWindows(int32_t ask, int32_t flag);
VX_EXPORT int32_t CSU_DocumentInfo(OBJ_Object* page, struct COM_GUI* gui);
VX_EXPORT int32_t CSU_PrintSetup(struct COM_GUI* gui);
VX_EXPORT int32_t CSU_PrintDocument(OBJ_Object* window);
VX_EXPORT int32_t CSU_PrintPreview(OBJ_Object* window);
VX_EXPORT int32_t CSU_BatchPrint(void);
VX_EXPORT int32_t CSU_FaxDocument(OBJ_Object* window);
VX_EXPORT int32_t CSU_CutRegionContext(OBJ_Object* window, OBJ_Object* page);
VX_EXPORT int32_t CSU_CopyRegionContext(OBJ_Object* window, OBJ_Object* page);
VX_EXPORT int32_t CSU_SelectRegionContext(OBJ_Object* window, OBJ_Object* page);
VX_EXPORT int32_t CSU_DeselectRegionContext(OBJ_Object* window, OBJ_Object* page);
VX_EXPORT int32_t CSU_ViewZoomContext(OBJ_Object* window, OBJ_Object* page);
VX_EXPORT int32_t CSU_LayerEditPreferences(OBJ_Object* window, OBJ_Object* page, OBJ_Object* layer);
// The GUI record comes after the window here, while CSU_LayerExport and several others in
// csl_handlers.h take it first.
VX_EXPORT int32_t CSU_EditFindText(OBJ_Object* window, struct COM_GUI* gui);
VX_EXPORT int32_t CSU_CopyToOleObject(OBJ_Object* window, OBJ_Object* page);
VX_EXPORT int32_t CSU_EnumerateActiveEdit(OBJ_Object* window);
// Kept for callers of the old entry: it does nothing.
VX_EXPORT void CSU_RasterizeSavetoMem(void);

VX_END_DECLS
