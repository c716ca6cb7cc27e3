// The module state of the R13/R14 reader and of the R2000 reader: one block each, whose
// first members are the driver's file and header records; nested reads save it whole.
#pragma once

#include "driver/acd_dwg_readers.h"
#include "dwg13prs.h"

// The lists the readers hand the driver or keep for a read come from the driver's memory,
// where a test can make any one allocation fail.
extern "C" {
void* acd_Calloc(size_t count, size_t size);
void* acd_ReAlloc(void* block, size_t count, size_t size);
void acd_Free(void* block);
}

enum { DWG13_BUFFER_SIZE = 16384, DWG13_BODY_SIZE = 4096, DWG13_CLASS_NAMES = 15 };

// The per-kind counters the driver's file record has no member for.
typedef struct Dwg13Counters {
    uint32_t views, viewportEntities, ucs, tolerances, texts, mtexts, viewportHeaders, layouts, dimAssocs,
        leaders, inserts, mlineStyles, vports, tableStyles;
} Dwg13Counters;

// The record a table decoder fills, one at a time.
typedef union Dwg13TableRecord {
    AcdLayerRecord layer;
    AcdTextStyle style;
    AcdLinetype linetype;
    AcdViewportRecord vport;
    AcdAppId appId;
    AcdDimStyle dimStyle;
    AcdBlockHeader block;
    AcdTableStyle tableStyle;
} Dwg13TableRecord;

// The record an object decoder fills; its lists belong to the reader until the next object.
typedef union Dwg13ObjectRecord {
    AcdDictionary dictionary;
    AcdGroup group;
    AcdMlineStyle mlineStyle;
    AcdSpatialFilter filter;
    AcdImageDef imageDef;
    AcdValueRecord value;
} Dwg13ObjectRecord;

typedef struct DwgParseContext {
    DwgBitReader bits;
    struct DwgRegistryRecord* registry;     // the objects of the map by handle, sorted (dwg13prs_registry.cpp)
    uint32_t registryCount, registryCapacity;
    OBJ_Object* file;
    uint8_t* buffer;                        // the reader's own, DWG13_BUFFER_SIZE at first
    int32_t capacity;
    uint16_t classNumbers[DWG13_CLASS_NAMES];   // 0: the class is not in the drawing
    Handle objectHandle;                    // of the object being read
    Handle largestHandle;                   // R2000: the largest in the object map
    Handle paperBlockHeader, modelBlockHeader;
    uint32_t objectCount;
    uint64_t fileSize;
    struct Dwg2004Container* container;     // R2004: the paged container objects are read through, else null
    uint64_t objectsSize;                   // the bytes object locations fall within
    uint32_t ownedCount;                    // R2004: the entities the block header being decoded owns
    uint8_t noDictionary;                   // R2004: the object read has no extension dictionary reference
    uint32_t graphicFlag, graphicBytes;     // R2004: the entity's graphic image, read past
    uint8_t phase;                          // the read's pass: 1 fills the whole buffer
    DwgReaderState shared;                  // what the driver's block storage reads
    DwgHandleRef handleRefs[100];           // the current object's handle tail (dwg13prs_tail.cpp)
    uint16_t byBlockLinetype, byLayerLinetype;   // 0xFFFF until the first pass meets them
    Handle blockControlPaper;               // R2000: the paper space the block control names
    int32_t viewportHeadersUsed;            // of shared.viewports: (header, its VIEWPORT) pairs
    DrawOrderTable* drawOrder;
    HandleArray* offViewports;
    uint16_t paperNameCounter;
    AcdStoredEntity* setAside;
    uint32_t largestObject;
    AcdLinetypeArray* linetypes;
    uint8_t eedSizeCode, proxyLead;         // the object start's, for the proxy decoder
    Handle chosenLayoutBlock;               // R2000: the block of the layout asked for
    uint8_t activePaper;                    // the block header being decoded is the active paper space
    int32_t layoutCapacity;                 // R2000: slots of shared.layoutBlocks (viewport, block)
    char layoutName[80];                    // R2000: the LAYOUT decoded last, its tab order and block
    int32_t layoutTab;
    Handle layoutBlock;
    uint8_t viewportOn;                     // the VP ENT HDR decoded last
    uint16_t objectKind;                    // whose lists the object record holds, 0 none
    int16_t polylineLayer;                  // the layer of the last LINE or POLYLINE decoded
    Dwg13Counters counters;
    Dwg13TableRecord table;
    Dwg13ObjectRecord object;
} DwgParseContext;

typedef struct Dwg13State {
    AcdFileInfo info;
    AcdHeaderVars header;
    AcdEntityHeader entity;
    alignas(8) uint8_t body[DWG13_BODY_SIZE];
    DwgParseContext context;
    uint32_t mapSeeker, mapSize;
    uint32_t formatId;
    uint16_t release;                       // 2000 or 2002 (R2000 probe)
    uint8_t pendingPolyline;
    int32_t viewportFlag;
    char releaseName[8];
} Dwg13State;

static_assert(sizeof(Dwg13State) <= ACD_DWG_SAVE_AREA_SIZE, "a nested read saves the state block whole");

// The two blocks (dwg13prs_entry.cpp). R2004 drawings are read by the R2000 block, their
// objects through the container.
Dwg13State& Dwg13();
Dwg13State& Dwg15();
inline bool Is2004(const Dwg13State& s) { return s.context.container != nullptr; }
