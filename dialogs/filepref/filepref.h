// The file preferences dialog and the open file types dialog it opens.
#pragma once

#include <cstdint>

#include "dlg_entries.h"
#include "vx/cfg.h"

// Checks the control's text as one extension (single non-zero) or a blank-separated list
// and stores it without dots; 1 when stored, 0 after telling the user why not.
int32_t dlg_ParseExtensionList(VXHANDLE dialog, int32_t control, char (&destination)[32], int32_t single,
                               const char* name);
// The open file types dialog over the live File settings; 1 when it changed a list.
int32_t dlg_FileExtsDialog(VXHANDLE owner, CFG_FileSettings* record);

DLG_ENTRY VXLPARAM DLG_InputExtsProc(VXHANDLE dialog, uint32_t message, VXWPARAM wParam, VXLPARAM lParam);
DLG_ENTRY int32_t iDLG_FilePrefs(const COM_GUI* gui);
