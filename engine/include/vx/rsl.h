// Raster stores (object type 462): an image in one data form (vx/trl.h), cut into strips
// side by side and colour planes, each a chain of data blocks with optional sub-strips
// (restart points). Kind 10 holds the data in memory; kind 11 lies over the file itself.
#pragma once

#include "vx/types.h"
#include "vx/obj.h"
#include "vx/sel_clor.h"

enum { RSL_KIND_MEMORY = 10, RSL_KIND_FILE = 11 };
enum { RSL_CLASS_BASE = 0, RSL_CLASS_PREVIEW = 1, RSL_CLASS_UNUSABLE = 2 };

// Open flags.
enum {
    RSL_OPEN_UNPACKED = 0x1, // with write: every piece is a block of its own size
    RSL_OPEN_READ = 0x2,
    RSL_OPEN_WHOLE = 0x4,    // with write: sub-strips may be added; with read: from line 0
    RSL_OPEN_WRITE = 0x8,
};

// Packing of memory stores: blocks live in buffers of this size, trimmed at close when
// less than the threshold is used.
enum { RSL_BUFFER_SIZE = 64100, RSL_TRIM_BELOW = 57690, RSL_NAME_SIZE = 513 };

typedef struct RSL_Rect {
    int32_t firstPixel, lastPixel, firstLine, lastLine; // inclusive
} RSL_Rect;

typedef struct RSL_Block {
    uint8_t* data;
    int32_t length;
    int32_t offset; // of the block's first byte within the strip's data
    struct RSL_Block* next;
} RSL_Block;

typedef struct RSL_SS {
    RSL_Block* block;   // where it starts; NULL in a file-backed store
    int32_t byteOffset; // within the block (within the strip for a file-backed store)
    int32_t firstLine;
    int32_t bitOffset;  // the upper byte may carry further decoder state
    int32_t stateLength;
    struct RSL_SS* next;
    uint8_t* state;
} RSL_SS;

typedef struct RSL_Slot {
    RSL_Block* first;
    RSL_SS* firstSS;
    int32_t stripWidth;
} RSL_Slot;

typedef struct Rast {
    int32_t kind;
    int32_t length;
    int32_t width;
    SEL_CLOR* colours;
    OBJ_Object* next;
    int32_t stripsAcross;
    int32_t planes;
    int32_t tileLength;
    int32_t tileWidth;
    int32_t imageLength;
    int32_t imageWidth;
    int32_t negative;
    int32_t dataType;
    double scale;
    int32_t rastClass;
    // File-backed stores.
    int32_t fileBacked;
    char fileName[RSL_NAME_SIZE];
    int64_t basePosition;
    int32_t fileStrips;
    int32_t fileStripsAcross;
    int64_t* offsets;     // one per file strip, the base included
    uint32_t* byteCounts; // one per file strip
    int32_t bitsPerSample;
    int32_t bytesPerLine;
    int32_t lzwFlags;
    int32_t deflateMode;
    int32_t deflateParam;
    int32_t family;
    // The file stays open for the store's life (descriptor + 1, 0 none): a file renamed over
    // it cannot change what the store reads. Its identity answers the save check.
    int32_t heldFile;
    uint64_t fileDevice;
    uint64_t fileInode;
    // JPEG stores.
    void* jpegTables;
    int32_t jpegTablesSize;
    RSL_Slot* slots; // strips across x planes
    int32_t readOption; // set by a caller before reading: half-scale reads from 0.5 down
} Rast;

// One strip and plane of an open handle. While writing the cursors name the last
// sub-strip, the last block and the bytes used in the last buffer.
typedef struct RSL_ConEntry {
    RSL_SS* ss;
    RSL_Block* nextBlock;
    RSL_Block* lastBlock;
    int32_t offset;
    uint8_t* readBuffer;
    int32_t bufferSize;
    int64_t filePos;
    int32_t fileStrip;
} RSL_ConEntry;

typedef struct RSL_Con {
    int32_t flags;
    int32_t count;      // strips covered
    int32_t firstPixel; // as opened, after widening
    int32_t firstLine;
    int32_t fileBacked;
    OBJ_Object* file;   // this handle's own open file: its reads never move another's
    OBJ_Object* store;
    int32_t firstStrip;
    int32_t entryCount; // count x planes, strip-major within each plane
    RSL_ConEntry* entries;
} RSL_Con;

VX_BEGIN_DECLS

VX_EXPORT OBJ_Object* RSL_AllocRast(int32_t width, int32_t length, int32_t tileWidth,
                                    int32_t planes);
VX_EXPORT RSL_Con* RSL_OpenRast(OBJ_Object* store, RSL_Rect* rect, int32_t flags);
VX_EXPORT int32_t RSL_CloseRast(RSL_Con* handle);
VX_EXPORT int32_t RSL_AddBlock(RSL_Con* handle, int32_t entry, int32_t length, const void* data);
VX_EXPORT int32_t RSL_AddSS(RSL_Con* handle, int32_t entry, int32_t byteOffset,
                            int32_t firstLine, int32_t bitOffset, int32_t stateLength,
                            const void* state);
VX_EXPORT uint8_t* RSL_GetBlock(RSL_Con* handle, int32_t entry, int32_t* length);
VX_EXPORT OBJ_Object* RSL_DupRast(OBJ_Object* store);
// The same with the sub-strip starts: the copy reads from any line as the store does.
VX_EXPORT OBJ_Object* RSL_CopyRast(OBJ_Object* store);
VX_EXPORT int32_t RSL_DestroyPrivateRastDataObject(Rast* store);
VX_EXPORT OBJ_Object* RSL_GetNext(OBJ_Object* store);
VX_EXPORT Rast* RSL_SetNext(OBJ_Object* store, OBJ_Object* next);
VX_EXPORT OBJ_Object* RSL_GetBaseRast(OBJ_Object* store);
VX_EXPORT int32_t RSL_GetNumStrips(const Rast* store);
VX_EXPORT int32_t RSL_IsLineDataType(const Rast* store);
VX_EXPORT int32_t RSL_GetBitsPerSample(const Rast* store);
// The record is copied byte for byte; `size` is the record's size in bytes.
VX_EXPORT void RSL_SetJpegTables(Rast* store, const void* tables, int32_t size);
VX_EXPORT void* RSL_GetJpegTables(const Rast* store);

VX_EXPORT int32_t RSL_GetDataType(const Rast* store);
VX_EXPORT int32_t RSL_GetClass(const Rast* store);
VX_EXPORT Rast* RSL_SetClass(Rast* store, int32_t value);
VX_EXPORT double RSL_GetScale(const Rast* store);
VX_EXPORT Rast* RSL_SetScale(Rast* store, double value);
VX_EXPORT int32_t RSL_GetNegative(const Rast* store);
VX_EXPORT Rast* RSL_SetNegative(Rast* store, int32_t value);
VX_EXPORT int32_t RSL_GetLength(const Rast* store);
// Stores the length and answers it; takes no NULL.
VX_EXPORT int32_t RSL_SetLength(Rast* store, int32_t value);
VX_EXPORT int32_t RSL_GetWidth(const Rast* store);
VX_EXPORT int32_t RSL_GetTLength(const Rast* store);
VX_EXPORT Rast* RSL_SetTLength(Rast* store, int32_t value);
VX_EXPORT int32_t RSL_GetTWidth(const Rast* store);
VX_EXPORT Rast* RSL_SetTWidth(Rast* store, int32_t value);
VX_EXPORT int32_t RSL_GetImageLength(const Rast* store);
VX_EXPORT Rast* RSL_SetImageLength(Rast* store, int32_t value);
VX_EXPORT int32_t RSL_GetImageWidth(const Rast* store);
VX_EXPORT Rast* RSL_SetImageWidth(Rast* store, int32_t value);

VX_EXPORT OBJ_Object* RSL_GetRastCon(const RSL_Con* handle);
VX_EXPORT Rast* RSL_GetRSLCon(const RSL_Con* handle);
VX_EXPORT int32_t RSL_GetDataTypeCon(const RSL_Con* handle);
VX_EXPORT int32_t RSL_SetDataTypeCon(RSL_Con* handle, int32_t type);
VX_EXPORT int32_t RSL_GetTLengthCon(const RSL_Con* handle);
VX_EXPORT int32_t RSL_GetNumStripsCon(const RSL_Con* handle);
VX_EXPORT RSL_SS* RSL_GetUsingSSCon(const RSL_Con* handle, int32_t entry);
VX_EXPORT int32_t RSL_GetSSBitCon(const RSL_Con* handle, int32_t entry);
VX_EXPORT int32_t RSL_GetSSLineCon(const RSL_Con* handle, int32_t entry);
VX_EXPORT int32_t RSL_GetSSNumDataCon(const RSL_Con* handle, int32_t entry);
VX_EXPORT uint8_t* RSL_GetSSDataCon(const RSL_Con* handle, int32_t entry);
VX_EXPORT int32_t RSL_GetSSByteOffset(const RSL_Con* handle, int32_t entry);

// A file-backed store over an open file, for the demand-load path until raster headers
// exist: the strip layout comes as plain values. Offsets are relative to the file's
// current position; returns NULL for a bad layout or when memory is short.
typedef struct RSL_FileLayout {
    int32_t width, length;        // image size in pixels
    int32_t tileWidth, tileLength;
    int32_t strips;               // file strips or tiles
    const uint32_t* offsets;      // strips entries
    const uint32_t* byteCounts;   // strips entries
    int32_t bitsPerSample;        // 1, 8, 15, 16, 24 or 32
    int32_t bytesPerLine;         // 0: (bits x tile width + 7) / 8
    int32_t dataType;             // how the file's strips are decoded (TRL data type)
    SEL_CLOR* colours;            // duplicated into the store, may be NULL
    int32_t negative;             // 1: stored bilevel data is inverted
    int32_t family;
    int32_t lzwFlags, deflateMode, deflateParam;
    const void* jpegTables;       // copied into the store when given
    int32_t jpegTablesSize;
} RSL_FileLayout;
VX_EXPORT OBJ_Object* RSL_AllocFileRastLayout(OBJ_Object* file, const RSL_FileLayout* layout);
// The same from a raster header (vx/hel.h); NULL for a compression a store cannot decode.
struct Header;
VX_EXPORT OBJ_Object* RSL_AllocFileRast(int32_t width, int32_t length, OBJ_Object* file,
                                        struct Header* header);

VX_END_DECLS
