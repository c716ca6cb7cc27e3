// The DGN V8 storage reader VX_DGN8H: the reader interface of vx/hreader.h over a DGN V8 design
// file, and the layouts of what its records carry. Offsets are those of the file; a pointer
// that follows a fixed part stands at the next multiple of 8 after it (DGN8H_PTR_*).
//
// Ownership: tables and their entries' texts, decoded element data and linkage lists go to the
// receiver, who frees them with RMM_Free (decoded data: every owned block first, as the
// reader's release does); element headers and range blocks stay the reader's.
#pragma once

#include "vx/hreader.h"

// The element header as stored (36 bytes).
typedef struct DGN8H_ElementHeader {
    uint8_t lead[4];
    uint8_t type;
    uint8_t spare[3];
    uint32_t totalWords; // 16-bit words from offset 4 to the element's end
    uint32_t attrWords;  // 16-bit words from offset 4 to the first linkage
    uint32_t subKind;    // table kind (types 95, 96), qualifier of type 5
    uint8_t tail[16];
} DGN8H_ElementHeader;

// One linkage; `data` holds words * 2 - 2 bytes.
typedef struct DGN8H_Linkage {
    uint8_t words;
    uint8_t flags;
    uint16_t linkageId; // 22226: a string linkage (u32, u32 length, the text)
    uint8_t* data;
    struct DGN8H_Linkage* next;
} DGN8H_Linkage;

enum { DGN8H_STRING_LINKAGE = 22226 };

// A model entry: the 32-byte fixed part as read, then its two texts (UTF-16LE, two zero bytes after).
typedef struct DGN8H_ModelEntry {
    uint8_t modelType;
    uint8_t byte1;
    uint8_t is3D; // bit 0 only
    uint8_t byte3;
    uint32_t modelId;
    uint8_t bytes8[8];
    uint16_t entrySize;
    uint16_t nameBytes;
    uint16_t secondTextBytes;
    uint8_t bytes22[10];
    uint8_t* name;
    uint8_t* secondText;
} DGN8H_ModelEntry;

typedef struct DGN8H_ModelTable {
    uint32_t activeModelId;
    uint32_t header[4]; // header[2]: the model count
    DGN8H_ModelEntry* models;
} DGN8H_ModelTable;

// A gathered table: `count` records.
typedef struct DGN8H_Table {
    uint32_t count;
    void* entries;
} DGN8H_Table;

typedef struct DGN8H_LevelRecord {
    uint8_t data[64]; // u32 level id at 0
    char* name;       // NULL without a string linkage
} DGN8H_LevelRecord;

typedef struct DGN8H_FontRecord {
    uint8_t data[16]; // u16 font number at 8, u16 name bytes at 12
    uint8_t* name;    // the name's bytes and two zero bytes
} DGN8H_FontRecord;

typedef struct DGN8H_DimStyleRecord {
    uint8_t data[740]; // u32 text length at 736
    uint8_t spare[4];
    char* text;
} DGN8H_DimStyleRecord;

enum { DGN8H_LINE_STYLE_RECORD = 192, DGN8H_VIEW_RECORD = 272, DGN8H_VIEWS_PER_MODEL = 8 };

// Where the decoded data's pointers stand (decoded offsets).
enum {
    DGN8H_PTR_POINTS = 8,        // types 4, 6, 11, 21
    DGN8H_PTR_TEXT_2D = 72,      // type 17
    DGN8H_PTR_TEXT_3D = 104,
    DGN8H_PTR_DOUBLES = 0,       // types 26, 28: the doubles, then their count (u32 at 8)
    DGN8H_PTR_POINTS_33 = 200,   // n points of 48 bytes, then a 32-byte text
    DGN8H_PTR_NAME_34 = 168,     // types 34, 35
    DGN8H_PTR_PROFILES_36 = 152, // then the points at 160
    DGN8H_PTR_POINTS_36 = 160,
    DGN8H_PTR_BLOCK_37 = 216,    // then the 2-byte block at 224
    DGN8H_PTR_TAIL_37 = 224,
    DGN8H_PTR_ENTRIES_39 = 32,   // then the trailer at 40
    DGN8H_PTR_TRAILER_39 = 40,
    DGN8H_PTR_BLOCK_88 = 16,
    DGN8H_PTR_SUBRECORD_91 = 8,  // sub-type 4: its points at 8 of the sub-record
    DGN8H_PTR_95_LEVEL = 64,     // subKind 1 (NULL)
    DGN8H_PTR_95_FONT = 16,      // subKind 2
    DGN8H_PTR_95_DIMSTYLE = 744, // subKind 5
    DGN8H_PTR_ITEMS = 16,        // types 102, 103
};

// Type 39: one entry and the trailer.
enum { DGN8H_ENTRY_39 = 810, DGN8H_TRAILER_39 = 56 };

VX_BEGIN_DECLS

VX_EXPORT int32_t DGN8H_OpenReader(HReaderOpenBlock* block);
VX_EXPORT int32_t DGN8H_EnumerateData(HReaderEnumBlock* block);
VX_EXPORT int32_t DGN8H_QueryProperty(HReaderPropertyBlock* block);
VX_EXPORT int32_t DGN8H_CloseReader(void** handle);

VX_END_DECLS
