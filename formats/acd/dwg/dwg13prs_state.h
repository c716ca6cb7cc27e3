// The module state of the R13/R14 reader and of the R2000 reader: one block each, whose
// first members are the driver's file and header records; nested reads save it whole.
#pragma once

#include "driver/acd_dwg_readers.h"
#include "dwg13prs.h"

enum { DWG13_BUFFER_SIZE = 16384, DWG13_BODY_SIZE = 4096, DWG13_CLASS_NAMES = 13 };

typedef struct DwgParseContext {
    DwgBitReader bits;
    struct RBTree* registry;                // the objects of the map by handle (dwg13prs_registry.cpp)
    OBJ_Object* file;
    uint8_t* buffer;                        // the reader's own, DWG13_BUFFER_SIZE at first
    int32_t capacity;
    uint16_t classNumbers[DWG13_CLASS_NAMES];   // 0: the class is not in the drawing
    Handle objectHandle;                    // of the object being read
    Handle largestHandle;                   // R2000: the largest in the object map
    Handle paperBlockHeader, modelBlockHeader;
    uint32_t objectCount;
    uint64_t fileSize;
    uint8_t phase;                          // the read's pass: 1 fills the whole buffer
    DwgReaderState shared;                  // what the driver's block storage reads
    DwgHandleRef handleRefs[100];           // the current object's handle tail (dwg13prs_tail.cpp)
} DwgParseContext;

typedef struct Dwg13State {
    AcdFileInfo info;
    AcdHeaderVars header;
    AcdEntityHeader entity;
    alignas(8) uint8_t body[DWG13_BODY_SIZE];
    DwgParseContext context;
    Handle currentViewportHeader;
    uint32_t mapSeeker, mapSize;
    uint32_t formatId;
    uint16_t release;                       // 2000 or 2002 (R2000 probe)
    uint8_t pendingPolyline;
    int32_t viewportFlag;
    char releaseName[8];
} Dwg13State;

static_assert(sizeof(Dwg13State) <= ACD_DWG_SAVE_AREA_SIZE, "a nested read saves the state block whole");

// The two blocks (dwg13prs_entry.cpp).
Dwg13State& Dwg13();
Dwg13State& Dwg15();
