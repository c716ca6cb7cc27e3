// Library start and stop, extension libraries, the plug-in library table, and the engine
// folder with the names of the settings, log and help files.
//
// Ownership: library instances stay with the library table (SEL_IMH_Free unloads them);
// folder and file names belong to the library.
#pragma once

#include "vx/types.h"

// Library ids of the plug-in library table.
enum {
    SEL_IMH_LIBRARY_COUNT = 82,
    SEL_IMH_FIRST_EXTENSION = 21,
    SEL_IMH_LAST_EXTENSION = 36,
};

// Run by the library table just before it unloads the library it was registered for.
typedef void (*SEL_IMH_UnbindProc)(void);

// The start-up record a host hands to SEL_StartExtensions; only `value` travels on.
typedef struct SEL_ExtStartup {
    int32_t reserved;
    int32_t value;
} SEL_ExtStartup;

VX_BEGIN_DECLS

// Counted start and stop of the core's process-wide state.
VX_EXPORT int32_t SEL_OpenLib(const char* languagePattern);
VX_EXPORT int32_t SEL_CloseLib(int32_t level);

// Extension libraries ("*.ext" in the engine folder).
VX_EXPORT int32_t SEL_StartExtensions(const SEL_ExtStartup* record);
VX_EXPORT int32_t SEL_StopExtensions(void);
VX_EXPORT void SELEXT_Startup(const SEL_ExtStartup* record);
VX_EXPORT void SELEXT_Shutdown(void);
VX_EXPORT int32_t SELEXT_AreAnyUsed(void);
VX_EXPORT void SELEXT_ProcessCmdLine(int32_t value, const char* commandLine);
VX_EXPORT void SELEXT_ProcessInitialCmdLine(int32_t value, const char* commandLine);
VX_EXPORT void SELEXT_Idle(int32_t all);

// The plug-in library table.
VX_EXPORT VXHANDLE SEL_IMH_GetLibraryInstance(int32_t id, SEL_IMH_UnbindProc unbind);
VX_EXPORT void SEL_IMH_Free(void);
VX_EXPORT int32_t SEL_IMH_SetLiteVersion(int32_t lite);
VX_EXPORT VXHANDLE SEL_LoadLibrary(const char* path);

// The engine folder and file names. The results point at the module's buffers.
VX_EXPORT const char* SEL_GetSystemPath(void);
VX_EXPORT void SEL_SetINIFilename(const char* name);
VX_EXPORT const char* SEL_GetINIFilename(void);
VX_EXPORT void SEL_SetLOGFilename(const char* name);
VX_EXPORT const char* SEL_GetLOGFilename(int32_t perUser);
VX_EXPORT void SEL_SetHLPFilename(const char* name);
VX_EXPORT const char* SEL_GetHLPFilename(void);

VX_END_DECLS
