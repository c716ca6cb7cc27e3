// Tagged files: the container of the engine's own files. A 7-byte header (the magic
// 7C 3E 24 24 27, a type character and a version byte) and then tags, each a tag number,
// a data type and the data, all numbers little-endian. The same tags go to and come from
// memory buffers.
//
// Ownership: reads fill the caller's buffers; handles stay the caller's (vx/flr.h).
#pragma once

#include "vx/types.h"
#include "vx/obj.h"

struct FLR_FileSpec;

enum { TFL_HEADER_SIZE = 7 };

// Data types of a tag.
enum {
    TFL_NONE = 0,
    TFL_BYTE = 1,
    TFL_SHORT = 2,
    TFL_LONG = 3,
    TFL_LONG2 = 4,
    TFL_TEXT = 5,   // written as -length, 1 to 128 bytes inline
    TFL_DATA = 6,   // 16-bit count and bytes
    TFL_SHORTS = 7, // 16-bit count and 16-bit values
    TFL_LONGS = 8,  // 16-bit count and 32-bit values
    TFL_HUGE = 9,   // 32-bit count and bytes
};

enum {
    TFL_ERR_WRITE = -2102,
    TFL_ERR_FILETYPE = -2103,
    TFL_ERR_DATATYPE = -2104,
    TFL_ERR_EOF = -2105,
    TFL_ERR_NOTTAGGED = -2106,
    TFL_ERR_BUFFER = -2107,
};

// A cursor into a memory buffer; the calls advance `next`. Callers may embed it as the
// first member of a larger record.
typedef struct TFL_MemCursor {
    uint8_t* next;
} TFL_MemCursor;

VX_BEGIN_DECLS

VX_EXPORT int32_t TFL_GetFileId(int32_t type);
VX_EXPORT VXSTATUS TFL_BuildFileId(uint8_t* header, int32_t type, int32_t version);
VX_EXPORT VXSTATUS TFL_WriteFileType(OBJ_Object* handle, int32_t type, int32_t version);
VX_EXPORT int32_t TFL_ReadFileType(OBJ_Object* handle, int32_t* type);
VX_EXPORT int32_t TFL_CheckFileId(const uint8_t* header, int32_t* type);
VX_EXPORT int32_t TFL_DetermineFileType(struct FLR_FileSpec* spec, int32_t* type,
                                        int32_t* result);
VX_EXPORT VXSTATUS TFL_WriteTag(OBJ_Object* handle, int32_t tag, int32_t dataType,
                                int32_t length, const void* data);
VX_EXPORT VXSTATUS TFL_WriteDataTagType(OBJ_Object* handle, int32_t tag, int32_t length,
                                        int32_t longFlag);
VX_EXPORT VXSTATUS TFL_UpdateDataTagLength(OBJ_Object* handle, int32_t headPosition,
                                           int32_t length, int32_t longFlag);
VX_EXPORT VXSTATUS TFL_ReadTagType(OBJ_Object* handle, int32_t* tag, int32_t* dataType,
                                   int32_t* length);
VX_EXPORT VXSTATUS TFL_ReadInfo(OBJ_Object* handle, void* buffer, int32_t bufferSize,
                                int32_t length, int32_t nulFlag);
VX_EXPORT VXSTATUS TFL_ReadTag(OBJ_Object* handle, int32_t* tag, int32_t* dataType,
                               int32_t* length, void* buffer, int32_t bufferSize);
VX_EXPORT VXSTATUS TFL_WriteMemTag(TFL_MemCursor* cursor, int32_t* remaining, int32_t tag,
                                   int32_t dataType, int32_t length, const void* data);
VX_EXPORT VXSTATUS TFL_ReadMemTag(TFL_MemCursor* cursor, int32_t* remaining, int32_t* tag,
                                  int32_t* dataType, void* buffer, int32_t bufferSize);

VX_END_DECLS
