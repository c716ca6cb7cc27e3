// The library's exports, each reached through the core's DLG_ stub of the same name
// without the leading "i".
#pragma once

#include "vx/com.h"
#include "vx/dlg.h"
#include "vx/obj.h"
#include "vx/types.h"

// Declares the functions that the dialog library offers to the core, together with several dialog
// procedures that are exported under their own names. The macro gives each one C linkage and
// default visibility, so its plain name can be found in the loaded library. C linkage also means
// that a lookup by name checks no parameter types, so a signature changed here has to be changed
// on the calling side as well. For the same reason two entries cannot share a name and differ only
// in their parameters. Records pass by pointer and stay in the caller's hands as far as these
// signatures show.
#define DLG_ENTRY extern "C" __attribute__((visibility("default")))

DLG_ENTRY VXHANDLE iDLG_GetInstance(void);
// The last argument is a message number, not text; the same holds for the next two entries. The
// entries ending in UI or InCharset take the characters themselves.
DLG_ENTRY int32_t iDLG_AddComboBoxStr(VXHANDLE dialog, int32_t control, int32_t message);
DLG_ENTRY int32_t iDLG_SetWindowText(VXHANDLE window, int32_t message);
DLG_ENTRY int32_t iDLG_SetControlText(VXHANDLE dialog, int32_t control, int32_t message);
DLG_ENTRY int32_t iDLG_InitDialogFont(VXHANDLE dialog, VXHANDLE font);
DLG_ENTRY int32_t iDLG_InitScriptDialogFont(uint32_t charset, VXHANDLE dialog, VXHANDLE font);
DLG_ENTRY int32_t iDLG_InitEditFont(int32_t slot, uint32_t charset, VXHANDLE window, VXHANDLE font, int32_t rebuild);
DLG_ENTRY int32_t iDLG_CloseLib(void);
DLG_ENTRY int32_t iDLG_AcquireText(COM_GUI* gui, DLG_TextEntryInfo* info);
// Exported without the leading "i", as are the other dialog procedures below. All of them share
// the four parameters and the VXLPARAM result of a window procedure.
DLG_ENTRY VXLPARAM DLG_TextEntryProc(VXHANDLE dialog, uint32_t message, VXWPARAM wParam, VXLPARAM lParam);

DLG_ENTRY VXHANDLE iDLG_CreateDialogUI(VXHANDLE instance, const char* name, VXHANDLE owner, DLG_PROC proc);
// Differs from the entry above by one trailing value for the new dialog; on the platform's own
// call of this shape that value arrives as the lParam of WM_INITDIALOG.
DLG_ENTRY VXHANDLE iDLG_CreateDialogParamUI(VXHANDLE instance, const char* name, VXHANDLE owner, DLG_PROC proc,
                                            VXLPARAM param);
// The modal form: its result is wide enough for a pointer, so callers should not narrow it before
// testing for failure.
DLG_ENTRY VXLPARAM iDLG_DialogBoxParamUI(VXHANDLE instance, const char* name, VXHANDLE owner, DLG_PROC proc,
                                         VXLPARAM param);
DLG_ENTRY int32_t iDLG_SetWindowTextUI(VXHANDLE window, const char* text);
DLG_ENTRY int32_t iDLG_SetDlgItemTextInCharset(uint32_t charset, VXHANDLE dialog, int32_t control, const char* text);
// The size argument describes the buffer and has to be its real capacity. The character set comes
// first here, ahead of the dialog, unlike in the other control calls.
DLG_ENTRY int32_t iDLG_GetDlgItemTextInCharset(uint32_t charset, VXHANDLE dialog, int32_t control, char* buffer,
                                               int32_t size);
// Both wParam and lParam may carry pointers, depending on the message, so text sent this way has
// to stay valid until the call returns.
DLG_ENTRY VXLPARAM iDLG_SendDlgItemMessageUI(VXHANDLE dialog, int32_t control, uint32_t message, VXWPARAM wParam,
                                             VXLPARAM lParam);
DLG_ENTRY VXLPARAM iDLG_SendMessageUI(VXHANDLE window, uint32_t message, VXWPARAM wParam, VXLPARAM lParam);
// The record is not const, here and in the save entry, because a file dialog gives the chosen name
// back through it.
DLG_ENTRY int32_t iDLG_GetOpenFileNameUI(DLG_OpenFileNameA* record);
DLG_ENTRY int32_t iDLG_GetSaveFileNameUI(DLG_OpenFileNameA* record);
DLG_ENTRY uint32_t iDLG_RegisterClassUI(const DLG_WndClassA* record);
// The arguments keep the order of the platform's CreateWindowEx. There the menu argument doubles
// as the control id of a child window, which fits its integer type here.
DLG_ENTRY VXHANDLE iDLG_CreateWindowExUI(uint32_t exStyle, const char* className, const char* windowName,
                                         uint32_t style, int32_t x, int32_t y, int32_t width, int32_t height,
                                         VXHANDLE parent, VXLPARAM menu, VXHANDLE instance, void* param);
DLG_ENTRY VXLPARAM iDLG_DefWindowProcUI(VXHANDLE window, uint32_t message, VXWPARAM wParam, VXLPARAM lParam);
// Takes the MDI client window as a second handle, which the default handling of a frame needs, so
// this entry cannot stand in where a plain window procedure is expected.
DLG_ENTRY VXLPARAM iDLG_DefFrameProcUI(VXHANDLE frame, VXHANDLE client, uint32_t message, VXWPARAM wParam,
                                       VXLPARAM lParam);
DLG_ENTRY VXLPARAM iDLG_DefMDIChildProcUI(VXHANDLE window, uint32_t message, VXWPARAM wParam, VXLPARAM lParam);
DLG_ENTRY int32_t iDLG_MessageBoxUI(VXHANDLE owner, const char* text, const char* caption, uint32_t style);

// Document information, page and layer pickers, page removal and reordering, find text.
DLG_ENTRY int32_t iDLG_DocumentInfo(OBJ_Object* object, const COM_GUI* gui);
DLG_ENTRY int32_t iDLG_PageCntDlg(OBJ_Object* page);
DLG_ENTRY int32_t iDLG_PageContents(OBJ_Object* docwin);
DLG_ENTRY int32_t iDLG_PageGoto(OBJ_Object* docwin);
// Gives back an untyped pointer where its neighbours give a number, so the caller has to cast it
// to the right type unaided.
DLG_ENTRY void* iDLG_SelectLayer(COM_GUI* gui, OBJ_Object* page, int32_t title, int32_t okLabel, int32_t prompt,
                                 int32_t needsBit4, int32_t skipEmptyVector, int32_t command);
DLG_ENTRY int32_t iDLG_LayerCompare(OBJ_Object* docwin);
// The interface record comes first here and in the reorder entry, but last in iDLG_DocumentInfo
// and iDLG_FindText; check the order at each call.
DLG_ENTRY int32_t iDLG_PageRemove(const COM_GUI* gui, OBJ_Object* object);
DLG_ENTRY int32_t iDLG_ObjectReorder(const COM_GUI* gui, OBJ_Object* object, int32_t kind);
DLG_ENTRY VXLPARAM dlg_PageRemoveDialogProc(VXHANDLE dialog, uint32_t message, VXWPARAM wParam, VXLPARAM lParam);
DLG_ENTRY VXLPARAM dlg_ObjectReorderDialogProc(VXHANDLE dialog, uint32_t message, VXWPARAM wParam, VXLPARAM lParam);
DLG_ENTRY int32_t iDLG_FindText(OBJ_Object* docwin, const COM_GUI* gui);

// Preferences: vector pens of an HPGL settings record, locale and system settings.
struct CFG_HpglSettings;
// The forward declaration above is enough, as only a pointer passes. Code that touches the
// record's fields needs the header that defines it.
DLG_ENTRY int32_t iDLG_VectorPenPrefs(const COM_GUI* gui, CFG_HpglSettings* record);
DLG_ENTRY VXLPARAM DLG_VectorPenProc(VXHANDLE dialog, uint32_t message, VXWPARAM wParam, VXLPARAM lParam);
DLG_ENTRY int32_t iDLG_LocalePrefsDialog(const COM_GUI* gui);
DLG_ENTRY int32_t iDLG_SystemPrefs(const COM_GUI* gui);
DLG_ENTRY VXLPARAM DLG_SystemPrefsProc(VXHANDLE dialog, uint32_t message, VXWPARAM wParam, VXLPARAM lParam);
// Font remap of a FormattedText record (mode 1 offers "make default"), of each page of a
// document, and the formatted text preferences.
struct CFG_FormattedTextSettings;
DLG_ENTRY int32_t iDLG_FontPrefs(const COM_GUI* gui, CFG_FormattedTextSettings* record, int32_t mode);
DLG_ENTRY int32_t iDLG_PageFontPrefs(const COM_GUI* gui, OBJ_Object* document);
DLG_ENTRY int32_t iDLG_FtextPrefs(const COM_GUI* gui, CFG_FormattedTextSettings* record);
DLG_ENTRY int32_t iDLG_ViewPrefs(const COM_GUI* gui, int32_t mode, OBJ_Object* docwin, OBJ_Object* page);
// Despeckle: the record's defaults from the Utilities settings, and the dialog.
DLG_ENTRY int32_t iDLG_InitDespeckleInfo(DLG_DespeckleInfo* record, COM_GUI* gui);
DLG_ENTRY int32_t iDLG_Despeckle(DLG_DespeckleInfo* record);
// Crop to size, resize and one entry of the page size table.
DLG_ENTRY int32_t iDLG_CropToSizeDialog(const COM_GUI* gui, DLG_CropToSizeInfo* record);
DLG_ENTRY int32_t iDLG_RasterizeDialog(const COM_GUI* gui, DLG_RasterizeInfo* record);
DLG_ENTRY int32_t iDLG_ThumbnailDialog(const COM_GUI* gui, DLG_ThumbnailInfo* record);
DLG_ENTRY int32_t iDLG_InitResizeInfo(DLG_ResizeInfo* record, OBJ_Object* docwin, OBJ_Object* page);
// Takes the parent window's handle directly, while the crop, rasterize and thumbnail dialogs take
// the interface record.
DLG_ENTRY int32_t iDLG_UtilityResizeDialog(VXHANDLE parent, DLG_ResizeInfo* record);
// The reference is untyped, so the compiler cannot catch a pointer to the wrong kind of record.
DLG_ENTRY int32_t iDLG_EditPageSizeDialog(const COM_GUI* gui, void* reference);
// Banner and watermark records: their defaults, the WATERMARK settings both ways, and the
// banner, watermark and stamp dialogs.
#include "vx/dlg_external.h"
// The banner and watermark entries work on records from the header included just above, so that
// include has to stay ahead of them.
DLG_ENTRY int32_t iDLG_InitBannerInfo(DLG_BannerRecord* record);
DLG_ENTRY int32_t iDLG_PrintToBanner(DLG_BannerRecord* record);
DLG_ENTRY int32_t iDLG_BannerToPrint(DLG_BannerRecord* record);
DLG_ENTRY int32_t iDLG_BannerInfo(COM_GUI* gui, DLG_BannerRecord* record);
DLG_ENTRY VXLPARAM dlg_BannerDialogProc(VXHANDLE dialog, uint32_t message, VXWPARAM wParam, VXLPARAM lParam);
DLG_ENTRY int32_t iDLG_InitWatermarkInfo(DLG_WatermarkRecord* record);
DLG_ENTRY int32_t iDLG_CfgToWatermark(DLG_WatermarkRecord* record);
DLG_ENTRY int32_t iDLG_WatermarkToCfg(DLG_WatermarkRecord* record);
DLG_ENTRY int32_t iDLG_WatermarkDialog(COM_GUI* gui, DLG_WatermarkRecord* record);
DLG_ENTRY VXLPARAM dlg_WatermarkDialogProc(VXHANDLE dialog, uint32_t message, VXWPARAM wParam, VXLPARAM lParam);
// Printer selection, plot-pack device options, fax and the bare print dialog.
DLG_ENTRY int32_t iDLG_PrinterSetupDialog(COM_GUI* gui);
DLG_ENTRY int32_t iDLG_FaxDialog(COM_GUI* gui, FaxDialogInfo* info);
DLG_ENTRY int32_t iDLG_PrintDialog(COM_GUI* gui, VXLPARAM param);
DLG_ENTRY VXLPARAM dlg_PrinterSetupDialogProc(VXHANDLE dialog, uint32_t message, VXWPARAM wParam, VXLPARAM lParam);
DLG_ENTRY VXLPARAM dlg_PlotpackSetupDialogProc(VXHANDLE dialog, uint32_t message, VXWPARAM wParam, VXLPARAM lParam);
DLG_ENTRY VXLPARAM dlg_FaxDialogProc(VXHANDLE dialog, uint32_t message, VXWPARAM wParam, VXLPARAM lParam);
// Measurement calibration: a measured distance (not 0) and the true one give the factor.
struct MPL_Map;
struct MPL_Meas;
// Only the map is const: the signature lets the dialog write to both the measured distance and the
// calibration record.
DLG_ENTRY int32_t iDLG_MeasurementCalibrateDialog(COM_GUI* gui, MPL_Meas* measured, DLG_Calibration* record,
                                                  const MPL_Map* map);
DLG_ENTRY VXLPARAM dlg_MeasurementCalibrateProc(VXHANDLE dialog, uint32_t message, VXWPARAM wParam, VXLPARAM lParam);
// The save attributes (id, target file and format) of a document, page or layer.
DLG_ENTRY int32_t iDLG_EditEntityInfo(const COM_GUI* gui, DLG_EntityInfoRequest* request);
