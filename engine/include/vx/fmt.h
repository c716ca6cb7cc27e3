// File format ids, the master list of file formats and the determination of a file's
// format.
//
// Ownership: the master list belongs to the module (FMT_DestroyFormatList frees it);
// FMT_GetPossibleFormats returns a new counted list the caller frees; label, extension and
// hint texts belong to the master list.
#pragma once

#include "vx/types.h"
#include "vx/obj.h"

struct FLR_FileSpec;

// A format id. Raster ids use the low 16 bits: the raster header family in bits 8 to 15
// and the compression in bits 0 to 7. Other formats carry a family in the high 16 bits.
typedef uint32_t FMT_FormatId;

#define FMT_UNKNOWN 0x00010101u       // nothing recognised the data
#define FMT_NOT_EXAMINED 0x80000000u  // empty file spec or the file cannot be opened
#define FMT_NO_HEADER 0x0100u         // header part: no raster header
#define FMT_WINFAX_HEADER 0x2B00u

// Kinds given by FMT_IsRasterFormat.
enum {
    FMT_NOT_RASTER = 0,
    FMT_RASTER_COMPLETE = 1,
    FMT_RASTER_HEADER_ONLY = 2,
    FMT_RASTER_COMPRESSION_ONLY = 3,
};

// Property words: what an object holds, what a format requires and what it supports.
enum {
    FMT_PROP_BILEVEL = 0x00000001,
    FMT_PROP_8BIT = 0x00000002,
    FMT_PROP_24BIT = 0x00000004,
    FMT_PROP_VECTOR = 0x00000008,
    FMT_REQ_NO_RASTER_FAMILIES = 0x00000040,  // request flag of FMT_GetPossibleFormats
    FMT_PROP_3D = 0x00000080,
    FMT_PROP_MULTI_LAYER = 0x00000200,
    FMT_PROP_MULTI_PAGE = 0x00000400,
    FMT_PROP_SET = 0x00000800,
    FMT_PROP_SINGLE_LAYER = 0x00001000,
    FMT_PROP_EXTERNAL = 0x00002000,
    FMT_PROP_3D_NATIVE = 0x00004000,
    FMT_PROP_KIND12 = 0x00008000,
    FMT_PROP_AUTOTROL = 0x00040000,
    FMT_PROP_LAYER = 0x00100000,
    FMT_PROP_DOCUMENT = 0x00200000,
};

// One format of the master list and of the lists FMT_GetPossibleFormats gives.
typedef struct FMT_FormatEntry {
    FMT_FormatId id;
    char label[81];
    char extension[7];     // without the dot
    uint32_t required;
    uint32_t supported;
    const char* hint;      // owned by the master list; NULL for none
    int32_t extra;
} FMT_FormatEntry;

VX_BEGIN_DECLS

// The master list.
VX_EXPORT VXSTATUS FMT_BuildFormatList(void);
VX_EXPORT VXSTATUS FMT_DestroyFormatList(void);
// A new counted list (vx/lst.h, free with LST_DeleteItems) of the listed formats that can
// hold the properties; NULL when none.
VX_EXPORT FMT_FormatEntry* FMT_GetPossibleFormats(uint32_t properties);
VX_EXPORT int32_t FMT_IsFormatPossible(uint32_t properties, FMT_FormatId id);
VX_EXPORT uint32_t FMT_GetOutputProperties(uint32_t properties);
VX_EXPORT uint32_t FMT_GetObjectProperties(OBJ_Object* object);
VX_EXPORT uint32_t FMT_GetDocumentProperties(OBJ_Object* object);
VX_EXPORT uint32_t FMT_GetFormatProperties(FMT_FormatId id);
VX_EXPORT int32_t FMT_IsRasterFormat(FMT_FormatId id);
VX_EXPORT int32_t FMT_IsWritableRasterFormat(FMT_FormatId id);
VX_EXPORT void FMT_GetRastSubFormats(FMT_FormatId id, uint32_t* header, uint32_t* compression);
VX_EXPORT FMT_FormatId FMT_GetFormatFromSubFormats(FMT_FormatId id, uint32_t compression);
// Label texts of the built-in tables live in a buffer the next lookup overwrites.
VX_EXPORT const char* FMT_GetFormatLabel(FMT_FormatId id);
VX_EXPORT FMT_FormatId FMT_GetFormatIDfromLabel(const char* label);
VX_EXPORT const char* FMT_GetFormatExtension(FMT_FormatId id);
VX_EXPORT const char* FMT_GetFormatHints(FMT_FormatId id);
VX_EXPORT int32_t FMT_EditMasterListFormat(FMT_FormatId id, const char* label,
                                           const char* extension, uint32_t supported);
VX_EXPORT void FMT_AddSourceFormat(FMT_FormatEntry** list);
// Detail-level raster formats of a document window's current page.
VX_EXPORT int32_t FMT_IsDetalFormat(OBJ_Object* window);
VX_EXPORT int32_t FMT_IsRangeReached(OBJ_Object* window, int32_t* state);
// The format report into a storage; mode non-zero replaces it, 0 appends.
VX_EXPORT VXSTATUS FMT_WriteFormatReport(OBJ_Object* storage, int32_t mode);

// Determination. The mode goes to the recognition service unchanged.
VX_EXPORT FMT_FormatId FMT_DetermineFormat(struct FLR_FileSpec* spec, int32_t mode);
VX_EXPORT FMT_FormatId FMT_DetermineFormatFromMemory(OBJ_Object* storage);
VX_EXPORT FMT_FormatId FMT_DetermineFormatFromFileHandle(OBJ_Object* handle, int32_t mode);
VX_EXPORT FMT_FormatId FMT_DetermineEditFile(OBJ_Object* handle, int32_t mode);
VX_EXPORT FMT_FormatId FMT_DetermineRasterFormat(OBJ_Object* handle);

VX_END_DECLS
