// The open dialog: the filter list shared with the save dialogs, the parse of a chosen
// selection, and the extension rule of the save dialogs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "dlg_supp.h"
#include "os/window.h"
#include "vx/cfg.h"

inline constexpr size_t kFilterListSize = 3096;
inline constexpr size_t kOpenFileBuffer = 8000;
// A pattern stays below this many characters.
inline constexpr size_t kFilterPatternLimit = 101;

// A filter list being built: the entries so far and the final two NULs.
struct DLG_FilterList {
    char bytes[kFilterListSize];
    size_t used;      // bytes of the entries, without the final NUL
    uint32_t count;   // entries written
};
void dlg_StartFilterList(DLG_FilterList* list);
// Adds one entry: the message's text (at most 49 bytes) or `display` when the message is
// 0, and the pattern made from the blank-separated extensions. Gives 1 when it was
// written, 0 when it would reach the list's size.
int32_t dlg_AddFilter(DLG_FilterList* list, const char* display, int32_t message, const char* extensions,
                      bool explorer);
// The entries of a folder kind (1 documents, 2 symbols, 3 pen maps, 4 colour profiles);
// `*index` gets the starting filter index (from 1).
void dlg_BuildFilterList(DLG_FilterList* list, int32_t kind, uint32_t preset, const CFG_FileSettings* file,
                         bool explorer, uint32_t* index);

// The chosen names of a filled open record as a list of full names: each name and the
// list are separate allocations (RMM) for the caller, the list ending with NULL. `order`,
// when not NULL, replaces the names after the folder (NUL-separated, ending with an empty
// one). 0, or -1 when an allocation failed or a name did not fit its full name.
int32_t dlg_ParseOpenResult(char*** out, DLG_OpenFileNameA* record, bool explorer, const char* order);

// At CDN_INITDONE of a file dialog: the folder, name and type labels (1091, 1090, 1089)
// widened to their texts (name and type to the wider of the two), their controls moved
// right and narrowed by as much. `endBeforeControls` first makes each label end 2 pixels
// before its control (the save dialogs' rule).
void dlg_FitFileDialogLabels(os::window::HWND dialog, bool endBeforeControls);

// Gives `name` the extension: a dot and it appended when the last component has no dot,
// else the text after the last dot replaced. False when the result would not fit `size`.
bool dlg_SetExtension(char* name, size_t size, const char* extension);

// Fills the combo with the formats a document of `kind` (format properties) may be saved
// in, each "name (.ext)" with its format id as item data, and selects `format` (-1: the
// default format), else the first entry. The caller frees the list given back
// (LST_DeleteItems); NULL when there is none.
struct FMT_FormatEntry;
FMT_FormatEntry* dlg_FillFormatCombo(VXHANDLE combo, uint32_t kind, int32_t format);
// The same for the combo whose window is the GUI record's second word.
DLG_ENTRY FMT_FormatEntry* iDLG_BuildTypeList(const COM_GUI* record, uint32_t kind, int32_t format);

// A message text cut to `most` bytes at a whole character of the UI code page.
std::string dlg_MessageText(int32_t message, size_t most);

// The style of the open and save dialogs: Explorer unless the settings keep the old one.
bool dlg_UseExplorerOpen();

DLG_ENTRY int32_t iDLG_OpenDialog(char*** out, DLG_OpenRequest* request);
// The old-style dialog's hook: labels, centring and the multi-page box.
DLG_ENTRY VXLPARAM DLG_OpenDlgHook(VXHANDLE dialog, uint32_t message, VXWPARAM wParam, VXLPARAM lParam);
// Its file list and name edit: in the document-id mode (old style, "Save Mode" 0) the list
// shows "<id>\t<name>" and the edit keeps only the names.
DLG_ENTRY VXLPARAM DLG_OpenListProc(VXHANDLE window, uint32_t message, VXWPARAM wParam, VXLPARAM lParam);
DLG_ENTRY VXLPARAM DLG_OpenEditProc(VXHANDLE window, uint32_t message, VXWPARAM wParam, VXLPARAM lParam);
DLG_ENTRY int32_t iDLG_ExternalOpenDialog(char*** out, DLG_ExternalOpenRecord* record);
