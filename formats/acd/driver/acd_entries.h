// The plug-in's entries, bound by name through the core's ACD_ stubs.
#pragma once

#include <stdint.h>

// Both types stay opaque here. The entries take them by pointer only, so this header needs none of
// their definitions.
typedef struct OBJ_Object OBJ_Object;
typedef struct FLR_FileSpec FLR_FileSpec;

// C linkage keeps the plain function name and default visibility keeps it in the library's symbol
// table. Lookup by name needs both.
#define ACD_EXPORT extern "C" __attribute__((visibility("default")))

// The five readers up to iACD_ReadDWG2004File share one signature, so a single function pointer
// type fits them all.
ACD_EXPORT int32_t iACD_ReadDWGFile(OBJ_Object* layer, FLR_FileSpec* spec, OBJ_Object* file);
ACD_EXPORT int32_t iACD_ReadDXFFile(OBJ_Object* layer, FLR_FileSpec* spec, OBJ_Object* file);
ACD_EXPORT int32_t iACD_ReadDWG13File(OBJ_Object* layer, FLR_FileSpec* spec, OBJ_Object* file);
ACD_EXPORT int32_t iACD_ReadDWG15File(OBJ_Object* layer, FLR_FileSpec* spec, OBJ_Object* file);
ACD_EXPORT int32_t iACD_ReadDWG2004File(OBJ_Object* layer, FLR_FileSpec* spec, OBJ_Object* file);
// Solids only: mode 0 probes whether the drawing holds any (found 1 or 0), any other mode
// reads them into the 3D model.
ACD_EXPORT int32_t iACD_ReadDWG13File_ForACIS(OBJ_Object* layer, FLR_FileSpec* spec, OBJ_Object* file, int32_t mode,
                                              int32_t* found);
ACD_EXPORT int32_t iACD_ReadDWG15File_ForACIS(OBJ_Object* layer, FLR_FileSpec* spec, OBJ_Object* file, int32_t mode,
                                              int32_t* found);
ACD_EXPORT int32_t iACD_ReadDWG2004File_ForACIS(OBJ_Object* layer, FLR_FileSpec* spec, OBJ_Object* file,
                                                int32_t mode, int32_t* found);
// The results come back through count, names and saved; the same parameters serve
// iACD_ReadDWG2004LayoutNames, so the two can be called alike.
ACD_EXPORT int32_t iACD_ReadDWG15LayoutNames(OBJ_Object* file, int32_t* count, char*** names, int32_t* saved);
ACD_EXPORT int32_t iACD_ReadDWG2004LayoutNames(OBJ_Object* file, int32_t* count, char*** names, int32_t* saved);
ACD_EXPORT int32_t iACD_GetDWGTileMode(OBJ_Object* file, int32_t format);
ACD_EXPORT int32_t iACD_WriteDXFFile(OBJ_Object* layer, OBJ_Object* file, int32_t mode);
