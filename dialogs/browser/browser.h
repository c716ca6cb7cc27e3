// The folder browser and its folder check.
#pragma once

#include <cstddef>
#include <cstdint>

#include "dlg_supp.h"
#include "vx/com.h"

// The path of a folder browser holds this many bytes.
inline constexpr size_t kBrowserPath = 257;

// Cuts a last component holding "*" or "?", then passes (1) when the path is a folder; else
// asks (question 3407) whether to create it: Yes creates it and passes when that worked,
// No puts the focus back into the dialog's edit, its text selected, and fails (0).
int32_t dlg_CheckFolder(VXHANDLE dialog, int32_t edit, char* path);
// Creates every folder along the path (the user's mode under the umask); 1 when the path
// is a folder afterwards, else message 3408 and 0.
int32_t dlg_CreateFolder(const char* path);

// `path` (kBrowserPath bytes) holds the start folder and gets the chosen one: 0, or -2 when
// cancelled.
DLG_ENTRY int32_t iDLG_PathBrowserDialog(const COM_GUI* gui, char* path);
