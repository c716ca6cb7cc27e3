// The R2.x to R12 reader: fixed-layout records, one state block for the whole read.
#pragma once

#include "driver/acd_dwg_readers.h"

#include <stdint.h>

enum {
    DWG12_RECORD_BUFFER = 1536,
    DWG12_BODY_SIZE = 4096,
    DWG12_JUMPS = 64,
};

// The per-table arrays, by table.
enum Dwg12Table {
    DWG12_BLOCK, DWG12_LAYER, DWG12_STYLE, DWG12_LTYPE, DWG12_VIEW, DWG12_UCS, DWG12_VPORT, DWG12_APPID,
    DWG12_DIMSTYLE, DWG12_VX, DWG12_TABLES
};

// The reader's cursor: what the fixed header says and where the read stands.
typedef struct Dwg12Cursor {
    OBJ_Object* files[4];        // current, entity, block and extra streams: one handle
    uint8_t entityFlags;
    uint32_t options;            // sign-extended from 16 bits
    uint16_t extendedFlags;
    uint8_t extraFlags;
    uint8_t erased;
    uint32_t lastJump;
    uint32_t entitiesStart, entitiesEnd;
    uint32_t blockStart, blockSize;
    uint32_t extraStart, extraSize;
    uint32_t tableAddress[DWG12_TABLES];
    uint32_t tableCount[DWG12_TABLES];
    uint16_t tableRecordSize[DWG12_TABLES];
    uint16_t headerVariables;
    char versionName[8];
    uint8_t record[DWG12_RECORD_BUFFER];
    int32_t recordCursor;
    int32_t recordHeld;
    uint16_t remaining, eedRemaining;
    uint16_t headerWord;
    uint32_t nextBlockRecord;
    uint32_t blockOffset;
    uint8_t seqendExtra;
    int16_t insertLayer;
    uint8_t inBlock;
    uint8_t raw14[14];
    uint64_t fileSize;
    uint32_t jumps[DWG12_JUMPS];   // targets taken in the section being read
    int32_t jumpCount;
    uint8_t eedPassedOver;       // the extents pass needs no extended data
} Dwg12Cursor;

typedef struct Dwg12EedItem {
    int16_t code;
    uint16_t length;
    uint8_t value[257];
} Dwg12EedItem;

typedef union Dwg12TableRecord {
    AcdLayerRecord layer;
    AcdTextStyle style;
    AcdLinetype linetype;
    AcdViewportRecord viewport;
    AcdAppId appId;
    AcdDimStyle dimStyle;
    AcdBlockHeader block;
} Dwg12TableRecord;

typedef struct Dwg12State {
    AcdFileInfo info;
    AcdHeaderVars header;
    AcdEntityHeader entity;
    alignas(8) uint8_t body[DWG12_BODY_SIZE];
    Dwg12EedItem eed;
    Dwg12TableRecord table;
    int32_t viewportFlag;
    uint8_t tableSkip;           // the record just read is marked to skip
    uint8_t tableFlags;          // its flag byte
    Dwg12Cursor cursor;
    DwgReaderState shared;       // insBase and headerBase for the driver's reference reads
} Dwg12State;

#ifdef __cplusplus
static_assert(sizeof(Dwg12State) <= ACD_DWG_SAVE_AREA_SIZE, "a nested read saves the state block whole");

Dwg12State& Dwg12();

extern "C" {
#endif

int32_t dwg12_SetFile(OBJ_Object* file);
int32_t dwg12_ReadVersion(void);
int32_t dwg12_ReadHeader(void);
int32_t dwg12_GetTileMode(OBJ_Object* file);
DwgReaderState* dwg12_GetState(void);
void dwg12_SaveState(void* area);
void dwg12_RestoreState(void* area);
int32_t dwg12_GetViewportFlag(void);
void dwg12_Noop(const char* fileName);
// Clears the whole state block (every read starts from it).
void dwg12_ClearState(void);

// Table readers: the seek selects the table, each record read unpacks one record into the
// table area (tableSkip says whether it is marked to skip); 0, or -1 when it cannot be read.
int32_t dwg12_SeekTable(int32_t table);
int32_t dwg12_ReadTableRecord(int32_t table);

int32_t dwg12_NextEntity(void);
int32_t dwg12_ReadEntityHeader(void);
int32_t dwg12_ReadEed(void);
int32_t dwg12_ReadEntityBody(void);
int32_t dwg12_ComputeExtents(double* box);
int32_t dwg12_ReadDrawing(OBJ_Object* file);

// Every reader of the plug-in into the driver's record (the library's load does it too).
void dwg_JoinReaders(void);

#ifdef __cplusplus
}
#endif
