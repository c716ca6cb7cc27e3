// The library's engine entries, bound by the core's ISI_ and TWAIN_ stubs.
#pragma once

#include "vx/types.h"

// Declares the scan entries defined in isi_entries.cpp and the TWAIN entries defined in
// isi_twain.cpp, which work on one module state. Their result codes differ: iISI_StartScan gives
// -1 on failure, while iTWAIN_WriteDibToFile gives 1 for success and 0 for failure.
VX_BEGIN_DECLS

VX_EXPORT int32_t iISI_ShowScanUI(int32_t mode);
VX_EXPORT int32_t iISI_ISScanUIVisible(void);
VX_EXPORT int32_t iISI_ScanOnePage(void* request);
VX_EXPORT int32_t iISI_StartScan(VXHANDLE target);
VX_EXPORT int32_t iISI_ScanToWindows(VXHANDLE display, VXHANDLE oneToOne);
VX_EXPORT int32_t iISI_StopScan(void);
VX_EXPORT int32_t iISI_SetScanParameter(int32_t id, const char* value);
// The buffer's length is not passed; the size it needs depends on the id.
VX_EXPORT int32_t iISI_GetScanParameter(int32_t id, char* buffer);
VX_EXPORT int32_t iISI_SetScanDlgControlState(int32_t control, const char* state);
VX_EXPORT int32_t iISI_GetScanDlgControlState(int32_t control, char* state);
VX_EXPORT int32_t iISI_OnScanSetup(void);
VX_EXPORT int32_t iISI_CloseScanServices(void);
VX_EXPORT int32_t iISI_OpenScanServices(void);
VX_EXPORT int32_t iISI_SetCustomerID(const char* text);
VX_EXPORT const char* iISI_GetCustomerID(void);

VX_EXPORT int32_t iTWAIN_RegisterApp(int32_t major, int32_t minor, int32_t language, int32_t country,
                                     const char* version, const char* manufacturer, const char* family,
                                     const char* product);
VX_EXPORT int32_t iTWAIN_SelectImageSource(VXHANDLE window);
// Bit n of the mask allows pixel type n, so 5 allows types 0 and 2; a mask of 0 sets no
// restriction.
VX_EXPORT int32_t iTWAIN_Initiate(VXHANDLE window, int32_t mask);
VX_EXPORT int32_t iTWAIN_AcquireNative(VXHANDLE window);
VX_EXPORT int32_t iTWAIN_Terminate(VXHANDLE window);
VX_EXPORT int32_t iTWAIN_IsAvailable(void);
VX_EXPORT int32_t iTWAIN_EasyVersion(void);
VX_EXPORT int32_t iTWAIN_MessageHook(const void* message);
VX_EXPORT int32_t iTWAIN_WriteDibToFile(const void* dib, int32_t file);

VX_END_DECLS
