// The scanner library VX2_isi (library id 5) as its scanner drivers see it: the 14 ISD_
// entries a driver exports, the ISI_ callbacks a driver may call, the parameter ids and the
// sizes that travel between them. The engine reaches the library only through the core's
// ISI_ and TWAIN_ stubs (vx/stubs.h).
#pragma once

#include "vx/types.h"

VX_BEGIN_DECLS

struct FLR_FileSpec;
struct FLR_StatusRecord;
struct OBJ_Object;

// The interface version a driver must report ("0730").
#define ISI_DRIVER_VERSION 730
// The block ISD_GetScanDriverInfo fills: the version text, a NUL, then scanner names each
// ended by a NUL, and an empty name at the end.
#define ISI_DRIVER_INFO_SIZE 30000
// A scanner name as a list entry keeps it (49 characters and the NUL), and the most entries
// one walk gathers.
#define ISI_NAME_SIZE 50
#define ISI_MAX_SCANNERS 2000
// Every text buffer handed to a parameter or control-state read holds this many bytes; the
// library and the drivers write no more (the scanner list ends at a whole name).
#define ISI_PARAMETER_TEXT_SIZE 4096

// Parameter ids the library knows; a driver documents its own beyond these.
#define ISI_PARAM_VISIBLE 300      // "VISIBLE": the scan window is shown
#define ISI_PARAM_SCANNER 301      // the scanner type, by name (case ignored)
#define ISI_PARAM_SCSI 423         // "AUTO" or a SCSI address
#define ISI_PARAM_SCANNERS 10301   // every scanner of every driver, each name followed by ","

// A driver list entry of the selection dialog (150 bytes).
typedef struct ISI_DriverEntry {
    char name[ISI_NAME_SIZE];
    char name2[ISI_NAME_SIZE];
    char driver[ISI_NAME_SIZE];
} ISI_DriverEntry;

// What ISD_GetScannerInfo fills; the first word is cleared when no driver answers.
typedef struct ISI_ScannerInfo {
    int32_t present;
    int32_t maxResolution;
    int32_t colour;   // 1 when the scanner gives colour
    char name[ISI_NAME_SIZE + 14];
} ISI_ScannerInfo;

// The driver's message-loop hook: nonzero when it handled the message (an os::window
// message record).
typedef int32_t (*ISI_MessageHook)(const void* message, int32_t reserved);

// The driver entries, bound by name at each use.
typedef int32_t (*ISD_GetScanDriverInfoProc)(VXHANDLE window, char* block);
typedef int32_t (*ISD_OpenScannerProc)(VXHANDLE frame, const char* scannerType);
typedef int32_t (*ISD_GetScannerInfoProc)(ISI_ScannerInfo* record);
typedef int32_t (*ISD_ScannerSetupProc)(VXHANDLE dialog, ISI_DriverEntry* entry);
typedef int32_t (*ISD_ScannerConfigurateProc)(VXHANDLE dialog, ISI_DriverEntry* entry);
typedef int32_t (*ISD_CloseScannerProc)(void);
typedef int32_t (*ISD_ScanToWindowsProc)(VXHANDLE display, VXHANDLE oneToOne);
typedef int32_t (*ISD_StartScanProc)(VXHANDLE target);
typedef int32_t (*ISD_StopScanProc)(void);
typedef int32_t (*ISD_SetScanParameterProc)(int32_t id, const char* value);
typedef int32_t (*ISD_GetScanParameterProc)(int32_t id, char* buffer);
typedef int32_t (*ISD_SetScanDlgControlStateProc)(int32_t control, const char* state);
typedef int32_t (*ISD_GetScanDlgControlStateProc)(int32_t control, char* state);
// `request` is the caller's request whose first member is a file-name buffer of
// FLR_FULLNAME_SIZE bytes, or NULL: with a request the driver names the scanned file there
// and shows nothing; without one it reports the file through ISI_ScanComplete.
typedef int32_t (*ISD_ScanOnePageProc)(void* request);

// A driver's exports, as a driver declares them (the library binds them by name).
VX_EXPORT int32_t ISD_GetScanDriverInfo(VXHANDLE window, char* block);
VX_EXPORT int32_t ISD_OpenScanner(VXHANDLE frame, const char* scannerType);
VX_EXPORT int32_t ISD_GetScannerInfo(ISI_ScannerInfo* record);
VX_EXPORT int32_t ISD_ScannerSetup(VXHANDLE dialog, ISI_DriverEntry* entry);
VX_EXPORT int32_t ISD_ScannerConfigurate(VXHANDLE dialog, ISI_DriverEntry* entry);
VX_EXPORT int32_t ISD_CloseScanner(void);
VX_EXPORT int32_t ISD_ScanToWindows(VXHANDLE display, VXHANDLE oneToOne);
VX_EXPORT int32_t ISD_StartScan(VXHANDLE target);
VX_EXPORT int32_t ISD_StopScan(void);
VX_EXPORT int32_t ISD_SetScanParameter(int32_t id, const char* value);
VX_EXPORT int32_t ISD_GetScanParameter(int32_t id, char* buffer);
VX_EXPORT int32_t ISD_SetScanDlgControlState(int32_t control, const char* state);
VX_EXPORT int32_t ISD_GetScanDlgControlState(int32_t control, char* state);
VX_EXPORT int32_t ISD_ScanOnePage(void* request);

// The library's exports that drivers call.
VX_EXPORT int32_t ISI_ScanComplete(int32_t status, const char* fileName, int32_t pages, int32_t display);
VX_EXPORT void* ISI_DisplayLayer(struct OBJ_Object* target, struct OBJ_Object* header, int32_t palette,
                                 const char* fileName, int32_t format);
VX_EXPORT int32_t ISI_ScanExit(void);
VX_EXPORT int32_t ISI_SetMainMsgLoopHook(ISI_MessageHook hook);
VX_EXPORT int32_t ISI_GetScannerInfo(ISI_ScannerInfo* record);
VX_EXPORT int32_t ISI_SetInitialParamaters(void* parameters);
VX_EXPORT void* ISI_GetInitialParamaters(void);
VX_EXPORT int32_t ISI_OnScan(void);
VX_EXPORT int32_t ISI_EnumScanners(struct FLR_FileSpec* spec, struct FLR_StatusRecord* find, VXLPARAM user);
VX_EXPORT int32_t ISI_LookForScanner(struct FLR_FileSpec* spec, struct FLR_StatusRecord* find, VXLPARAM user);
VX_EXPORT int32_t ISI_ListScanners(struct FLR_FileSpec* spec, struct FLR_StatusRecord* find, VXLPARAM user);
VX_EXPORT int32_t isi_SaveIni(void);
// The TWAIN wait's slot: a driver's hook that finished a native transfer hands the packed
// DIB (an os/gmem block, now the library's) here; the wait gives it to its caller.
VX_EXPORT int32_t ISI_TwainImageArrived(VXHANDLE dib);
// The TWAIN layer's state (1 to 5), its application and source identities while a source is
// open (os::twain::TwIdentity records; 0 below state 4), and a step up to a state for tests
// and tools (the state reached).
VX_EXPORT int32_t ISI_TwainState(void);
VX_EXPORT int32_t ISI_TwainIdentities(void** app, void** source);
VX_EXPORT int32_t ISI_TwainStep(VXHANDLE window, int32_t state);

// Checks a packed DIB before it is written: 0 unless the header, colour table and bits lie
// within `size` bytes and the header is one the writer knows; on success the colour count,
// image size and file size.
VX_EXPORT int32_t ISI_CheckDib(const void* dib, uint64_t size, uint32_t* colours, uint64_t* imageSize,
                               uint64_t* fileSize);

VX_END_DECLS
