// The resource files of DGN design environments ("5lFr" containers of typed, numbered
// resources: fonts and line styles), as the DGN reader reads them, and the search for them.
#pragma once

#include "vx/flr.h"
#include "vx/types.h"

VX_BEGIN_DECLS

typedef struct DGNRSC_Reader DGNRSC_Reader;

// Opens the file for reading: 1 with the reader in *reader, else 0 (nothing to free).
VX_EXPORT int32_t dgnrsc_OpenFile(const FLR_FileSpec* spec, DGNRSC_Reader** reader);
// The same over bytes in memory (copied).
VX_EXPORT int32_t dgnrsc_OpenMemory(const uint8_t* bytes, size_t length, DGNRSC_Reader** reader);
// Checks the signature and reads the index: 1 when valid, else 0.
VX_EXPORT int32_t dgnrsc_ReadIndex(DGNRSC_Reader* reader);
// Stands the reader at the data of the first resource of the four-letter type and id and gives
// its size; 0 when there is none (nothing can then be read until the next find).
VX_EXPORT uint32_t dgnrsc_FindResource(DGNRSC_Reader* reader, const char* type, uint32_t id);
// Reads at most n bytes of the current resource, never past its end: the count read.
VX_EXPORT uint32_t dgnrsc_Read(DGNRSC_Reader* reader, void* out, uint32_t n);
VX_EXPORT void dgnrsc_CloseFile(DGNRSC_Reader* reader);

// Calls back for every "*.rsc" file of every folder of the ";"-separated list, folder by folder;
// a non-zero answer stops the search and is returned.
typedef int32_t (*FNT_RscFileProc)(const FLR_FileSpec* spec, VXLPARAM user);
VX_EXPORT int32_t fnt_EnumRscFiles(const char* pathList, FNT_RscFileProc callback, VXLPARAM user);

VX_END_DECLS
