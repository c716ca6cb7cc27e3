// The save dialogs: one object's target file and format, and a caller's own file types.
#pragma once

#include <cstddef>
#include <cstdint>

#include "dlg_supp.h"
#include "vx/dlg.h"

// The extension of a filter description: from its first "." up to the first ";" after it,
// or else the first ")", or else the end. Empty when the description has no ".".
size_t dlg_DescriptionExtension(const char* description, char* extension, size_t size);
// Gives `name` the extension (which starts with its "."): everything from the name's first
// "." is replaced, or it is appended. False, and the name untouched, when the result holds
// "*" or would not fit `size`.
bool dlg_ReplaceExtension(char* name, size_t size, const char* extension);
// Forgets the folder the save dialogs remember (between tests and at unload).
void dlg_ForgetSaveFolder();

DLG_ENTRY int32_t iDLG_SaveDialog(DLG_SaveDialogRequest* record);
DLG_ENTRY int32_t iDLG_ExternalSaveDialog(DLG_ExternalSaveRecord* record);
DLG_ENTRY VXLPARAM DLG_SaveDlgHook(VXHANDLE dialog, uint32_t message, VXWPARAM wParam, VXLPARAM lParam);
DLG_ENTRY VXLPARAM DLG_SaveListProc(VXHANDLE window, uint32_t message, VXWPARAM wParam, VXLPARAM lParam);
DLG_ENTRY VXLPARAM DLG_SaveEditProc(VXHANDLE window, uint32_t message, VXWPARAM wParam, VXLPARAM lParam);
