// The page and layer commands, the layer operations under them, the tool settings, window
// duplicates and reports, and the help, preference, closing and system commands. The
// handlers pass the command gate; the CSL_ workers take explicit values and are what the
// engine API calls.
#pragma once

#include "vx/com.h"
#include "vx/mpl.h"
#include "vx/obj.h"
#include "vx/types.h"

VX_BEGIN_DECLS

// Layer operations. Placement modes: 1 move to the rectangle's corner, 2 stretch to it,
// 3 scale with the aspect kept; the rectangle is in page units.
VX_EXPORT OBJ_Object* CSL_NewLayer(OBJ_Object* window, OBJ_Object* page, int32_t kind);
VX_EXPORT int32_t CSL_LayerMove(OBJ_Object* layer, MPL_Rect* rect);
VX_EXPORT int32_t CSL_LayerRotation(OBJ_Object* layer, const MPL_Point* centre, int32_t angle);
VX_EXPORT OBJ_Object* CSL_LayerImport(OBJ_Object* window, OBJ_Object* page, OBJ_Object* storage, int32_t location,
                                      MPL_Rect* rect, int32_t mode);
VX_EXPORT OBJ_Object* CSL_MultiPageLayerImport(OBJ_Object* window, OBJ_Object* page, OBJ_Object* storage,
                                               int32_t location, MPL_Rect* rect, int32_t mode);
VX_EXPORT OBJ_Object* CSL_PageLayerImport(OBJ_Object* window, OBJ_Object* page, OBJ_Object* storage,
                                          int32_t location, MPL_Rect* rect, int32_t mode, int32_t index);

// Layer commands.
VX_EXPORT int32_t CSU_NewLayer(OBJ_Object* window, OBJ_Object* page, int32_t id);
VX_EXPORT int32_t CSU_LayerImport(COM_GUI* gui, OBJ_Object* page);
VX_EXPORT int32_t CSU_LayerExport(COM_GUI* gui, OBJ_Object* window, OBJ_Object* page);
VX_EXPORT int32_t CSU_LayerActive(OBJ_Object* window, OBJ_Object* page);
VX_EXPORT int32_t CSU_LayerDisplay(OBJ_Object* window, OBJ_Object* page);
VX_EXPORT int32_t CSU_LayerColor(OBJ_Object* window, OBJ_Object* page);
VX_EXPORT int32_t CSU_LayerSetColour(OBJ_Object* window, OBJ_Object* page, OBJ_Object* layer, uint32_t colour);
VX_EXPORT int32_t CSU_LayerReorder(COM_GUI* gui, OBJ_Object* page);
VX_EXPORT int32_t CSU_LayerRemove(COM_GUI* gui, OBJ_Object* page);
VX_EXPORT int32_t CSU_LayerAttributes(COM_GUI* gui, OBJ_Object* page, OBJ_Object* layer);
VX_EXPORT int32_t CSU_MoveLayer(OBJ_Object* window);
VX_EXPORT int32_t CSU_LayerMove(OBJ_Object* layer, MPL_Rect* rect);
VX_EXPORT int32_t CSU_LayerMoveByDelta(OBJ_Object* layer, int32_t dx, int32_t dy);
VX_EXPORT int32_t CSU_LayerCompare(OBJ_Object* window, OBJ_Object* page);
VX_EXPORT int32_t CSU_LayerConsolidate(COM_GUI* gui, OBJ_Object* page);

// Page commands. Position codes: 1 first, 2 before the current page, 3 after it, 4 at the end.
VX_EXPORT int32_t CSU_PageNewStart(OBJ_Object* window, OBJ_Object* page);
VX_EXPORT int32_t CSU_PageNewBefore(OBJ_Object* window, OBJ_Object* page);
VX_EXPORT int32_t CSU_PageNewAfter(OBJ_Object* window, OBJ_Object* page);
VX_EXPORT int32_t CSU_PageNewEnd(OBJ_Object* window, OBJ_Object* page);
VX_EXPORT int32_t CSU_PageImportStart(COM_GUI* gui, OBJ_Object* page);
VX_EXPORT int32_t CSU_PageImportBefore(COM_GUI* gui, OBJ_Object* page);
VX_EXPORT int32_t CSU_PageImportAfter(COM_GUI* gui, OBJ_Object* page);
VX_EXPORT int32_t CSU_PageImportEnd(COM_GUI* gui, OBJ_Object* page);
VX_EXPORT int32_t CSU_ReorderPages(COM_GUI* gui, OBJ_Object* document);
VX_EXPORT int32_t CSU_PageRemove(COM_GUI* gui, OBJ_Object* document);
VX_EXPORT int32_t CSU_PageContents(OBJ_Object* window);
VX_EXPORT int32_t CSU_PageGoto(OBJ_Object* window);
VX_EXPORT int32_t CSU_PageGotoFirst(OBJ_Object* window);
VX_EXPORT int32_t CSU_PageGotoPrevious(OBJ_Object* window);
VX_EXPORT int32_t CSU_PageGotoNext(OBJ_Object* window);
VX_EXPORT int32_t CSU_PageGotoLast(OBJ_Object* window);
VX_EXPORT int32_t CSU_PageReplace(COM_GUI* gui, OBJ_Object* page);
VX_EXPORT int32_t CSU_PageEditAttributes(COM_GUI* gui, OBJ_Object* page);
VX_EXPORT int32_t CSU_PageFontRemap(OBJ_Object* window, OBJ_Object* page);
VX_EXPORT int32_t CSU_PageScanReplace(OBJ_Object* window, OBJ_Object* page);
VX_EXPORT int32_t CSU_PageScanBefore(OBJ_Object* window);
VX_EXPORT int32_t CSU_PageScanAfter(OBJ_Object* window);
VX_EXPORT int32_t CSU_PageScanEnd(OBJ_Object* window);
VX_EXPORT int32_t CSU_PageScanStart(OBJ_Object* window);

// Tool settings, window duplicates and reports.
VX_EXPORT int32_t CSL_SetToolFillstyle(OBJ_Object* window, OBJ_Object* layer, int32_t tool, int32_t fill);
VX_EXPORT int32_t CSL_SetSnapGrid(OBJ_Object* window, OBJ_Object* page, int32_t value);
VX_EXPORT int32_t CSL_SetSnapOrtho(OBJ_Object* window, OBJ_Object* page, int32_t value);
VX_EXPORT int32_t CSL_SystemSetCFGFilename(const char* fullName);
VX_EXPORT OBJ_Object* CSL_WindowDuplicateDefault(OBJ_Object* window, OBJ_Object* page);
VX_EXPORT OBJ_Object* CSL_WindowDuplicateCopyView(OBJ_Object* window, OBJ_Object* page);
// The two as commands: 0 when a window came back, else -1.
VX_EXPORT int32_t CSU_WindowDuplicateDefault(OBJ_Object* window, OBJ_Object* page);
VX_EXPORT int32_t CSU_WindowDuplicateCopyView(OBJ_Object* window, OBJ_Object* page);
VX_EXPORT int32_t CSU_SetCurrToolFillTransparent(OBJ_Object* window, OBJ_Object* page, OBJ_Object* layer);
VX_EXPORT int32_t CSU_SetCurrToolFillOpaque(OBJ_Object* window, OBJ_Object* page, OBJ_Object* layer);
VX_EXPORT int32_t CSU_SetCurrToolFillTranslucent(OBJ_Object* window, OBJ_Object* page, OBJ_Object* layer);
VX_EXPORT int32_t CSU_SetCurrToolFillErase(OBJ_Object* window, OBJ_Object* page, OBJ_Object* layer);
VX_EXPORT int32_t CSU_SetCurrToolFillHatch(OBJ_Object* window, OBJ_Object* page, OBJ_Object* layer);
VX_EXPORT int32_t CSU_ToggleSnapGrid(OBJ_Object* window, OBJ_Object* page);
VX_EXPORT int32_t CSU_ToggleSnapOrtho(OBJ_Object* window, OBJ_Object* page);
VX_EXPORT int32_t CSU_ToolCommand(OBJ_Object* window, OBJ_Object* page, int32_t id);
VX_EXPORT int32_t CSU_LayerToolPreferences(OBJ_Object* window, OBJ_Object* page, OBJ_Object* layer);
VX_EXPORT int32_t CSL_DocReport(OBJ_Object* document, OBJ_Object* storage, int32_t flags);
VX_EXPORT int32_t CSL_CFGReport(OBJ_Object* storage, int32_t flags);
VX_EXPORT int32_t CSL_FormatReport(OBJ_Object* storage, int32_t flags);
VX_EXPORT int32_t CSL_WriteApiErrorMessagesReport(OBJ_Object* storage, int32_t flags);
VX_EXPORT int32_t CSL_MemoryHeapwalk(void);
VX_EXPORT int32_t CSL_ObjectStats(void);

// Reports, help, preferences, closing and system commands.
VX_EXPORT int32_t CSU_DocReport(OBJ_Object* document);
VX_EXPORT int32_t CSU_ReportCommand(int32_t id, OBJ_Object* document);
VX_EXPORT int32_t CSU_DDECommandReport(void);
VX_EXPORT int32_t CSU_CFGReport(void);
VX_EXPORT int32_t CSU_WriteApiErrorMessagesReport(void);
VX_EXPORT int32_t CSU_CAPIFunctionReport(void);
VX_EXPORT int32_t CSU_GenCmdRpt(void);
VX_EXPORT int32_t CSL_GenerateCommandReport(const struct FLR_FileSpec* spec);
VX_EXPORT int32_t CSU_HelpCommand(int32_t id, COM_GUI* gui);
VX_EXPORT int32_t CSU_HelpIndex(COM_GUI* gui);
VX_EXPORT int32_t CSU_HelpKeyboard(COM_GUI* gui);
VX_EXPORT int32_t CSU_HelpCommands(COM_GUI* gui);
VX_EXPORT int32_t CSU_HelpAboutDialog(COM_GUI* gui);
VX_EXPORT int32_t CSU_VersionInfo(COM_GUI* gui);
VX_EXPORT int32_t CSU_HelpIndexAPI(COM_GUI* gui);
VX_EXPORT int32_t CSU_HelpSearch(COM_GUI* gui);
VX_EXPORT int32_t CSU_HelpContents(COM_GUI* gui);
VX_EXPORT int32_t CSU_HelpSetCursor(void);
VX_EXPORT int32_t CSU_Preferences(int32_t id, COM_GUI* gui);
VX_EXPORT int32_t CSU_GlobalSystemPrefs(COM_GUI* gui);
VX_EXPORT int32_t CSU_GlobalFilePrefs(COM_GUI* gui);
VX_EXPORT int32_t CSU_GlobalViewPrefs(COM_GUI* gui);
VX_EXPORT int32_t CSU_GlobalToolPrefs(COM_GUI* gui);
VX_EXPORT int32_t CSU_Global3DPrefs(COM_GUI* gui);
VX_EXPORT int32_t CSU_GlobalEditPrefs(COM_GUI* gui);
VX_EXPORT int32_t CSU_GlobalFormatPrefs(COM_GUI* gui);
VX_EXPORT int32_t CSU_GlobalLocalePrefs(COM_GUI* gui);
VX_EXPORT int32_t CSU_GlobalWatermarkPrefs(COM_GUI* gui);
VX_EXPORT int32_t CSL_CloseAllWindows(int32_t askBefore, int32_t ask, int32_t queryApi);
typedef int32_t (*CSL_SymbolProc)(uint32_t flag, int32_t isSymbolFile, const char* name, VXLPARAM data,
                                  VXLPARAM context);
VX_EXPORT int32_t CSL_EnumSymbolList(CSL_SymbolProc callback, VXLPARAM context);
VX_EXPORT int32_t CSL_SetDocwinTool(OBJ_Object* window, OBJ_Object* page, int32_t tool);

// The 3D view commands: standard views (0 isometric, 1 front to 6 bottom), render styles
// (0x400: while moving), the 3D tools and windows and the model explorer.
VX_EXPORT int32_t CSL_ViewSetView(OBJ_Object* window, OBJ_Object* page, int32_t view);
VX_EXPORT int32_t CSL_ViewSetRenderStyle(OBJ_Object* window, OBJ_Object* page, int32_t style);
VX_EXPORT int32_t CSL_3DMarkup(OBJ_Object* window, OBJ_Object* page);
VX_EXPORT int32_t CSL_3DMarkupText(OBJ_Object* window, OBJ_Object* page);
VX_EXPORT int32_t CSL_3DSelection(OBJ_Object* window, OBJ_Object* page);
VX_EXPORT int32_t CSL_3DMarkupDimension(OBJ_Object* window, OBJ_Object* page);
VX_EXPORT int32_t CSL_ViewSet3DMeasurementTool(OBJ_Object* window, OBJ_Object* page);
VX_EXPORT int32_t CSL_3DTransformation(COM_GUI* gui, OBJ_Object* window, OBJ_Object* page);
VX_EXPORT int32_t CSL_3DModelExplorerShowAllParts(COM_GUI* gui, OBJ_Object* window, OBJ_Object* page);
VX_EXPORT int32_t CSL_3DModelExplorerHidePart(COM_GUI* gui, OBJ_Object* window, OBJ_Object* page);
VX_EXPORT int32_t CSU_ViewSetView(OBJ_Object* window, OBJ_Object* page, int32_t view);
VX_EXPORT int32_t CSU_ViewSetRenderStyle(OBJ_Object* window, OBJ_Object* page, int32_t style);
// Axis bits 8 x, 2 y, 4 z; bit 1 the positive sense; code 1024 first resets the step.
VX_EXPORT int32_t CSU_SolidpaneRotate(OBJ_Object* window, OBJ_Object* page, int32_t axis, int32_t code);
// Dynamic rotate, pan and zoom (1561 to 1563).
VX_EXPORT int32_t CSU_Dynamic3DTool(OBJ_Object* window, OBJ_Object* page, int32_t tool);
VX_EXPORT int32_t CSU_DynamicRotate(OBJ_Object* window, OBJ_Object* page);
VX_EXPORT int32_t CSU_DynamicPan(OBJ_Object* window, OBJ_Object* page);
VX_EXPORT int32_t CSU_DynamicZoom(OBJ_Object* window, OBJ_Object* page);
// 1537 rotate, 1538 pan, 1539 scale dialogs; -1 without a GUI record.
VX_EXPORT int32_t CSU_3dtCommand(int32_t id, OBJ_Object* window, OBJ_Object* page, COM_GUI* gui);
VX_EXPORT int32_t CSU_3dtRotate(OBJ_Object* window, OBJ_Object* page, COM_GUI* gui);
VX_EXPORT int32_t CSU_3dtPan(OBJ_Object* window, OBJ_Object* page, COM_GUI* gui);
VX_EXPORT int32_t CSU_3dtScale(OBJ_Object* window, OBJ_Object* page, COM_GUI* gui);
VX_EXPORT int32_t CSU_ViewSetBackgroundColourViaDialog(OBJ_Object* window, OBJ_Object* page, COM_GUI* gui);
// 1565, 1566, 1569, 1592, 1594, 1596, 1597 and 1599 through their workers.
VX_EXPORT int32_t CSU_3DToolCommand(int32_t id, COM_GUI* gui, OBJ_Object* window, OBJ_Object* page);
VX_EXPORT int32_t CSU_3DMarkup(OBJ_Object* window, OBJ_Object* page, int32_t value);
VX_EXPORT int32_t CSU_3DMarkupText(OBJ_Object* window, OBJ_Object* page);
VX_EXPORT int32_t CSU_ViewSet3DMeasurementTool(OBJ_Object* window, OBJ_Object* page);
VX_EXPORT int32_t CSU_3DTransformation(COM_GUI* gui, OBJ_Object* window, OBJ_Object* page);
VX_EXPORT int32_t CSU_3DModelExplorerShowAllParts(COM_GUI* gui, OBJ_Object* window, OBJ_Object* page);
VX_EXPORT int32_t CSU_3DSelection(OBJ_Object* window, OBJ_Object* page);
VX_EXPORT int32_t CSU_3DMarkupDimension(OBJ_Object* window, OBJ_Object* page);
VX_EXPORT int32_t CSU_3DModelExplorerHidePart(COM_GUI* gui, OBJ_Object* window, OBJ_Object* page);
VX_EXPORT int32_t CSU_RebuildUI(void);
VX_EXPORT void CSU_CheckSelectedTool(void);
VX_EXPORT int32_t CSU_SystemSetCFGFilename(const char* fullName);
VX_EXPORT int32_t CSL_LayerEnumerateObjects(OBJ_Object* window, OBJ_Object* layer);
VX_EXPORT int32_t CSU_SetCursor(OBJ_Object* window, OBJ_Object* page);
VX_EXPORT int32_t CSU_SetDocumentScrollBars(OBJ_Object* window, int32_t on);
VX_EXPORT int32_t CSU_SetPageScrollBars(OBJ_Object* window, OBJ_Object* page, int32_t on);

VX_END_DECLS

namespace vx::views {
// The save marks: an object whose view in the window changed is marked changed, and the
// marks are cleared after a save.
void MarkChangedViews(OBJ_Object* window, OBJ_Object* object);
void ClearChangedViews(OBJ_Object* window, OBJ_Object* object);
// Document management's import, else the open dialog (title, whether several files may be
// one document, dialog id): 0 with the names chosen (a NULL-ended list the caller frees
// with RMM_Free, name by name; none when document management chose nothing), -1 when the
// dialog was cancelled.
int32_t ChooseFilesForImport(COM_GUI* gui, int32_t title, int32_t offerMultipage, int32_t dialogId, char*** names,
                             int32_t* asMultipage);
// A layer placed in a page rectangle by a placement mode; 0 or -1.
int32_t PlaceLayer(OBJ_Object* layer, MPL_Rect* rect, int32_t mode);
// The command door's entry for the ids of these handlers (-7301 for none of them).
int32_t PageLayerCommand(int32_t id, int32_t code, OBJ_Object* window, OBJ_Object* page, VXLPARAM extra,
                         VXLPARAM gui);
} // namespace vx::views
