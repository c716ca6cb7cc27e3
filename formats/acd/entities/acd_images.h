// Raster images and OLE frames: embedded rasters and their TIFF wrapper.
#pragma once

#include "driver/acd_converters.h"

#include <stdint.h>

typedef struct OBJ_Object OBJ_Object;

struct AcdImageBody;
// The paste's corners (before mapping) and its rotation in tenths of a degree.
extern "C" int32_t acd_ImagePlacement(const struct AcdImageBody* b, double* p0, double* p1);
extern "C" int32_t acd_ConvertImage(AcdEntityHeader* h, AcdEntityBody* body, int32_t* pair, int32_t space);

enum { ACD_TIFF_HEADER = 1710 };

// OLE2FRAME: the frame's corners (upper-left, upper-right, lower-right, lower-left) and the OLE
// object as a compound document.
typedef struct AcdOleFrameBody {
    int16_t version;
    double corners[4][3];
    uint16_t objectType;
    uint16_t tileMode;
    char typeText[32];
    int32_t dataLength;
    uint8_t* data;
} AcdOleFrameBody;

extern "C" {
int32_t acd_ConvertOleFrame(AcdEntityHeader* h, AcdEntityBody* body, int32_t* pair, int32_t space);
// The metafile bytes[offset, offset + size) drawn over the frame in every view of the
// entity's space; the buffer is freed. 0, or -1 when they are no metafile or the
// temporary file fails.
int32_t acd_DrawOlePresentation(uint8_t* buffer, uint32_t offset, uint32_t size, AcdEntityHeader* h,
                                const AcdOleFrameBody* body, int32_t space);
}

extern "C" {
// A raw raster (version, width, height, depth, palette, compressed data) and its 144-byte
// information record as a TIFF file in a new memory storage; 0 or -1.
int32_t acd_WrapRawRaster(OBJ_Object* raw, OBJ_Object* info, OBJ_Object** out);
int32_t acd_WriteBilevelTiff(OBJ_Object* raw, int32_t width, int32_t height, uint32_t resolution, OBJ_Object** out);
int32_t acd_WritePaletteTiff(OBJ_Object* raw, int32_t width, int32_t height, uint32_t resolution, OBJ_Object** out);
int32_t acd_WriteRgbTiff(OBJ_Object* raw, int32_t width, int32_t height, uint32_t resolution, OBJ_Object** out);
int32_t acd_CopyTiffToStorage(const uint8_t* headerArea, OBJ_Object* raw, OBJ_Object** out);
int32_t acd_IsTiffStorage(OBJ_Object* storage);
int32_t acd_IsInfoEntryName(const char* entry, const char* image);

// The XRECORD objects of a drawing: the body's first word and the memory storage the reader
// made of the record's data (owned by the list once added), by handle.
typedef struct AcdXrecordBody {
    uint32_t word;
    OBJ_Object* storage;
} AcdXrecordBody;
typedef struct AcdXrecordData AcdXrecordData;
int32_t acd_AddXrecordData(Handle handle, const AcdXrecordBody* body);
OBJ_Object** acd_FindXrecordData(Handle handle);
// The list in force given back and replaced by another (a nested read keeps the host's).
AcdXrecordData* acd_SwapXrecordData(AcdXrecordData* list);
// The raster the drawing carries for the image definition with this handle, as a TIFF file
// in a storage the extended-record list keeps; 0, or -1 when it carries none.
int32_t acd_FindEmbeddedRaster(Handle definition, OBJ_Object** storage);

// An OLE stream's cached pictures. The first offset below 1,021 of its first 1,024 bytes where
// a bitmap file header ("BM", not after "." nor before "P") starts, or 0.
int32_t acd_FindOleBitmap(OBJ_Object* stream);
// The whole stream in a new block (the caller frees it with acd_Free) with the offset and
// size of the first Windows metafile in it, or NULL; the stream is put back at its start.
uint8_t* acd_FindOleMetafile(OBJ_Object* stream, uint32_t* offset, uint32_t* size);
// Whether the bytes begin with a metafile header that fits in them: the check an offset
// passes before the metafile parser sees it.
int32_t acd_IsMetafileHeader(const uint8_t* bytes, uint32_t size);
}

namespace acd {
void InstallImageConverters(AcdConverter* table);
}
