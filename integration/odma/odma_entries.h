// The library's entries, which the core's ODMA_ stubs bind by name.
#pragma once

#include "vx/obj.h"
#include "vx/types.h"

// Declares the exported calls for registering, opening, importing, saving, exporting and closing
// managed documents. A result of 1 can also mean that the user cancelled; iODMA_UnRegisterApp
// gives 0 in every case, and iODMA_Enable gives the handle it moved.
VX_BEGIN_DECLS

VX_EXPORT int32_t iODMA_RegisterApp(VXHANDLE frame);
VX_EXPORT int32_t iODMA_UnRegisterApp(void);
VX_EXPORT int32_t iODMA_Present(void);
VX_EXPORT int32_t iODMA_Enable(int32_t flag);
VX_EXPORT int32_t iODMA_IsDocODMA(VXHANDLE window);
VX_EXPORT int32_t iODMA_OpenDoc(const char* docId);
VX_EXPORT int32_t iODMA_FileOpen(void);
VX_EXPORT int32_t iODMA_FileImport(void* request);
VX_EXPORT int32_t iODMA_CloseDoc(VXHANDLE window);
VX_EXPORT int32_t iODMA_FileSave(VXHANDLE handle, OBJ_Object* docwin, int32_t mode);
VX_EXPORT int32_t iODMA_FileExport(VXHANDLE handle, OBJ_Object* docwin, int32_t mode);
VX_EXPORT int32_t iODMA_LayerExport(OBJ_Object* layer);

VX_END_DECLS
