// The recently used file list of the settings file ("Most Recently Used").
//
// Ownership: entries are copied in and out through the caller's buffers.
#pragma once

#include "vx/cfg.h"

VX_BEGIN_DECLS

VX_EXPORT int32_t ISLINI_GetMRUNum(void);
VX_EXPORT int32_t ISLINI_GetMRUMaxFiles(void);
// At most 10.
VX_EXPORT void ISLINI_SetMRUMaxFiles(int16_t n);
// index from 0; -1 when out of range or the entry is empty.
VX_EXPORT VXSTATUS ISLINI_GetMRUFilename(int16_t index, CFG_FileEntry* entry);
// Puts the file first (moving it up when listed); trailing blanks leave the caller's name.
VX_EXPORT VXSTATUS ISLINI_AddFilenameToMRU(CFG_FileEntry* entry);

VX_END_DECLS
