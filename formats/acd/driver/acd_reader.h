// The reader interface of the AutoCAD import driver: the records every drawing reader (the
// DXF reader, the DWG readers) fills and the calls it makes, in this order:
//
//   acd_BeginDrawing(&fileInfo, &headerVars)        -1 or -6403 stops the read
//   acd_PutTextStyle / acd_PutViewport / ... (tables, any order; also while entities come)
//   acd_AddLayer(index, &layer) for every LAYER, then the spare slot's layer if any
//   acd_NewLinetypeArray, acd_AppendLinetype..., acd_ConvertLinetypes, acd_FreeLinetypeArray
//   acd_SetupPageMapping()                          (drawing extents and the page)
//   block headers and stored block entities
//   acd_ConvertEntity(&header, &body) for every entity (acd_ConvertEntity2000 for codes 7, 8)
//   acd_FinishDrawing()
//
// The driver copies every record it is handed: the reader keeps and frees its own records,
// arrays and lists (a dictionary's entries, a spatial filter's points, a group's handles, an
// entity's extended data). What the driver allocates it frees itself in acd_ReleaseDrawing,
// which the entry point calls after every read, successful or not. A reader stops on any
// negative result and passes it up.
#pragma once

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

// ---- Handles ----

// An unsigned 64-bit handle as two words, the high word first; 0 is "no handle".
typedef struct Handle {
    uint32_t high;
    uint32_t low;
} Handle;

typedef struct HandleList {
    uint32_t count;
    Handle* items;
    uint32_t capacity;
} HandleList;

typedef struct HandleMapEntry {
    Handle handle;
    uint32_t value;
} HandleMapEntry;

enum { ACD_HANDLE_CHUNK = 5333 };

typedef struct HandleMapChunk {
    uint32_t capacity;
    uint32_t used;
    HandleMapEntry* entries;
    struct HandleMapChunk* next;
} HandleMapChunk;

typedef struct HandleMap {
    uint32_t count;
    HandleMapChunk* first;
} HandleMap;

typedef struct HandleArray {
    uint32_t count;
    Handle* items;
} HandleArray;

// ---- Extended data ----

// One application's extended data of an entity: its name and its items encoded as text
// (code CR LF value CR LF each), `size` bytes used of `capacity`, then a zero byte.
typedef struct EedGroup {
    struct EedGroup* next;
    int16_t appIndex;
    uint32_t size;
    uint8_t* bytes;
    uint32_t capacity;
    char name[64];
} EedGroup;

typedef struct EedList {
    EedGroup* first;
    int32_t count;
} EedList;

// One extended-data value as a reader hands it: code 1000 to 1071 and its value.
typedef struct EedItem {
    int16_t code;
    uint8_t chunkLength;          // 1004
    const char* text;             // 1000 to 1003
    const uint8_t* chunk;         // 1004
    Handle handle;                // 1005
    double real;                  // 1010 to 1042
    int32_t integer;              // 1070 (16-bit), 1071
} EedItem;

EedList* acd_NewEedList(const EedItem* first);
// Adds one item: 0, -1 without a list or item or before the first 1001, -6403 out of memory.
int32_t acd_ParseEed(EedList* list, const EedItem* item);
void acd_FreeEedList(EedList* list);
EedList* acd_CopyEedList(const EedList* list);
// The item's text (code CR LF value CR LF) into out (NULL: only measured); gives its length.
uint32_t acd_EncodeEedItem(const EedItem* item, char* out);

// ---- Drawing records ----

typedef struct AcdFileInfo {
    int32_t blockCount;
    int32_t layerCount;
    int32_t styleCount;
    int32_t imageDefCount;
    int32_t linetypeCount;
    int32_t dimStyleCount;
    int32_t appIdCount;
    int32_t viewportCount;   // not read by the driver
    int32_t dictionaryCount;
    int32_t spatialFilterCount;
    int32_t groupCount;
    uint16_t versionCode;    // 0-4 R12 numbering, 5-6 R13, 7-8 R2000
    uint16_t readerFlags;    // the readers' own
    int32_t readerCounts[8]; // the readers' own
    Handle currentViewportHeader;   // the header variables' (R13 to R2000 full reads)
} AcdFileInfo;

typedef struct AcdDate {
    uint32_t julianDay;
    uint32_t milliseconds;
} AcdDate;

// The drawing's header variables, in the driver's order.
typedef struct AcdHeaderVars {
    double leading;
    double angBase;
    double spare1[6];
    double chamferA, chamferB;
    uint32_t codePage;  // 38 "932", 12 "850", 3 "8859-2", 0 other
    double dimAltF, dimAsz, dimCen, dimDle, dimDli, dimExe, dimExo, dimGap, dimLFac, dimRnd,
        dimScale, dimTFac, dimTm, dimTp, dimTsz, dimTvp, dimTxt, elevation;
    double extMin[3], extMax[3];
    double filletRad;
    double spare2;
    double gridUnit[2];
    double spare3[4];
    double limMin[2], limMax[2];
    double ltScale, celtScale, pdSize;
    double pElevation;
    double pExtMin[3], pExtMax[3], pInsBase[3], pLimMin[2], pLimMax[2];
    double plineWid;
    double pUcsOrg[3], pUcsXDir[3], pUcsYDir[3];
    double sketchInc, snapAng;
    double snapBase[2];
    double spare4;
    double snapUnit[2];
    double spare5[3];
    double textSize, thickness, traceWid;
    double ucsOrg[3], ucsXDir[3], ucsYDir[3];
    double userR[5];
    double viewCtr[2];
    double spare6;
    double viewSize;
    double viewDir[3];
    double spare7[4];
    AcdDate tdCreate, tdInDwg, tdUpdate, tdUsrTimer;
    double insBase[3];         // the readers' own
    uint8_t readerBytes[16];   // the readers' own
    char acadVer[7];
    int16_t angDir, attDia, attMode, attReq, aUnits, auPrec, spare8, blipMode, ceColor, spare9,
        coords;
    int16_t spare10[8];
    int16_t dragMode, spare11, fastZoom, fillMode, spare12, gridMode, spare13, limCheck, lUnits,
        luPrec, maxActVp, mirrText, orthoMode, osMode, pdMode, pLimCheck, psLtScale, spare14,
        qTextMode, regenMode, shadEdge, shadeDif, skPoly, snapIsoPair, snapMode, snapStyle,
        splFrame, splineSegs, splineType, surfTab1, surfTab2, surfType, surfU, surfV, tileMode;
    int16_t spare15[2];
    int16_t unitMode;
    int16_t userI[5];
    int16_t usrTimer, visRetain, worldView, dimClrd, dimClre, dimClrt;
    uint8_t dimAlt, dimAltD;
    char dimAPost[16];
    uint8_t dimAso;
    char dimBlk[32], dimBlk1[32], dimBlk2[32];
    uint8_t dimLim;
    char dimPost[16];
    uint8_t dimSah, dimSe1, dimSe2, dimSho, dimSoxd, dimTad, dimTih, dimTix, dimTofl, dimToh,
        dimTol, dimZin;
    char ucsName[32];
    uint16_t ucsValue;         // 0 from the DXF reader
    uint8_t readerTail[32];    // the readers' own
} AcdHeaderVars;

// ---- Table records ----

typedef struct AcdLayerRecord {
    int16_t readerWord;
    int16_t colour;        // ACI; negative: the layer is off
    int16_t linetypeIndex;
    uint8_t readerByte;
    uint8_t layerFlags;    // 0x01 frozen, 0x10 plottable
    char name[36];
    Handle handle;
} AcdLayerRecord;

enum { ACD_LINETYPE_ELEMENTS = 15, ACD_LINETYPE_TEXT = 256 };

typedef struct AcdLinetypeElement {
    int32_t shapeOrOffset;   // shape number, or a text's offset in textArea
    double xOffset, yOffset, scale, rotation;
    int32_t flags;           // 0 dash, 0x02 text, other: shape
    int32_t spare;
} AcdLinetypeElement;

typedef struct AcdLinetype {
    double patternLength;
    double dashLengths[ACD_LINETYPE_ELEMENTS];
    AcdLinetypeElement elements[ACD_LINETYPE_ELEMENTS];
    Handle styleHandles[ACD_LINETYPE_ELEMENTS];
    char textArea[ACD_LINETYPE_TEXT];
    int16_t elementCount;
    char name[33];
    char description[49];
    uint8_t alignment;
    uint8_t flags;
    Handle handle;
    uint16_t tableIndex;
} AcdLinetype;

typedef struct AcdLinetypeArray {
    int32_t capacity;
    int32_t last;            // -1 before the first
    AcdLinetype* records;
} AcdLinetypeArray;

typedef struct AcdTextStyle {
    double obliqueAngle, fixedHeight, widthFactor, lastHeight;
    char bigFont[65];
    uint8_t generationFlags;
    uint8_t flags;           // 1 shape file, 4 vertical
    char name[33];
    char primaryFont[65];
    Handle handle;
} AcdTextStyle;

// One row type's look in a table style: data, title and header rows in that order.
typedef struct AcdTableRowStyle {
    double textHeight;
    uint16_t textAlignment;    // 1 to 9
    uint32_t textColour;
    uint32_t backgroundColour;
    uint32_t backgroundEnabled;
    uint32_t spare;
    uint32_t gridVisible;
    uint32_t gridColour;
} AcdTableRowStyle;

typedef struct AcdTableStyle {
    Handle handle;
    char name[33];
    double horizontalMargin, verticalMargin;
    uint32_t titleSuppressed, headerSuppressed;
    int16_t textStyles[3];     // data, title, header
    AcdTableRowStyle rows[3];  // data, title, header
} AcdTableStyle;

typedef struct AcdViewportRecord {
    char name[33];
    double lowerLeft[2], upperRight[2], centre[2], snapBase[2], snapSpacing[2], gridSpacing[2];
    double direction[3], target[3];
    double height, aspect, lensLength, frontClip, backClip, snapRotation, twist;
    int32_t viewMode, circleZoom, quickZoom, ucsIcon, snapOn, gridOn, snapStyle, snapIsopair;
    Handle handle;
} AcdViewportRecord;

typedef struct AcdImageDef {
    char fileName[260];
    double size[2], pixelSize[2];
    int32_t loaded, units;
    Handle handle;
} AcdImageDef;

typedef struct AcdMlineElement {
    double offset;           // 49
    int16_t colour;          // 62
    uint16_t linetypeIndex;  // 6
} AcdMlineElement;

typedef struct AcdMlineStyle {
    Handle handle;           // 5
    char name[256];          // 2
    uint16_t flags;          // 70
    char description[256];   // 3
    int16_t fillColour;      // the first 62
    double startAngle, endAngle;   // 51, 52 in radians
    uint16_t elementCount;   // 71
    AcdMlineElement elements[16];
} AcdMlineStyle;

typedef struct AcdDictionaryEntry {
    char name[64];
    Handle handle;
} AcdDictionaryEntry;

typedef struct AcdDictionary {
    Handle handle;
    Handle owner;
    int32_t entryCount;
    AcdDictionaryEntry* entries;
} AcdDictionary;

typedef struct AcdSpatialFilter {
    Handle handle;
    int32_t pointCount;
    double* points;          // x, y pairs
    double readerData[32];
} AcdSpatialFilter;

typedef struct AcdGroup {
    void* modelElement;      // the driver's own: the group elements of each context
    void* paperElement;
    void** layoutElements;
    Handle handle;
    uint8_t flag;
    uint32_t words[2];
    HandleList* handles;     // the members; deep-copied by acd_PutGroup
    char name[64];
} AcdGroup;

typedef struct AcdAppId {
    char name[33];
    Handle handle;
} AcdAppId;

// One DIMSTYLE entry; the comments give the DXF group of each variable.
typedef struct AcdDimStyle {
    // DIMALTF 143, DIMASZ 41, DIMCEN 141, DIMDLE 46, DIMDLI 43, DIMEXE 44, DIMEXO 42, DIMGAP 147,
    // DIMLFAC 144, DIMRND 45, DIMSCALE 40, DIMTVP 145, DIMTM 48, DIMTP 47, DIMTXT 140,
    // DIMTFAC 146, DIMTSZ 142.
    double dimAltF, dimAsz, dimCen, dimDle, dimDli, dimExe, dimExo, dimGap, dimLFac, dimRnd, dimScale, dimTvp,
        dimTm, dimTp, dimTxt, dimTFac, dimTsz;
    uint16_t readerWord;
    int16_t dimClrd, dimClre, dimClrt;   // 176, 177, 178
    uint16_t flags;                      // 70, low byte
    char name[33];                       // 2
    uint16_t dimAlt, dimAltD;            // 170, 171
    char dimAPost[16];                   // 4
    char dimBlk[33], dimBlk1[33], dimBlk2[33];   // 5, 6, 7
    uint16_t dimLim;                     // 72
    char dimPost[16];                    // 3
    // DIMSAH 173, DIMSE1 75, DIMSE2 76, DIMTIH 73, DIMTOH 74, DIMTOFL 172, DIMTOL 71,
    // DIMSOXD 175, DIMTAD 77, DIMTIX 174, DIMZIN 78.
    uint16_t dimSah, dimSe1, dimSe2, dimTih, dimToh, dimTofl, dimTol, dimSoxd, dimTad, dimTix, dimZin;
    uint8_t readerData[64];
    Handle dimTxSty;                     // 340
    Handle handle;                       // 105
    uint8_t readerTail[64];
} AcdDimStyle;

typedef struct AcdValueRecord {
    int16_t value;
} AcdValueRecord;

// A counted data chunk (ACIS bodies): the byte count and the bytes are its second and third
// members; lists copy the record and its bytes.
typedef struct AcdChunk {
    int32_t kind;            // ACIS bodies: 3 binary SAT data, else text SAT data
    uint32_t byteCount;
    uint8_t* bytes;
    double anchor[3];        // ACIS bodies: a reference point of the body, drawing units
    int32_t anchorSet;       // 0: the anchor is taken from the body's extent
} AcdChunk;

typedef struct AcdChunkList {
    int32_t count;
    AcdChunk** chunks;
} AcdChunkList;

// ---- Entities ----

typedef struct AcdEntityHeader {
    double elevation;
    double thickness;
    double extrusion[3];
    uint16_t kind;
    uint16_t linetypeIndex;  // 256 BYLAYER, 257 BYBLOCK
    int32_t colour;          // ACI 1-255, 256 BYLAYER, 257 BYBLOCK; bit 31: true colour
    double linetypeScale;
    uint16_t invisible;
    uint8_t lineweight;
    int16_t layerIndex;
    uint8_t paperSpace;
    uint8_t entityMode;      // 1 block, 3 paper space, 5 model space
    Handle handle;
    Handle ownerHandle;
    Handle sortHandle;
    uint32_t filePosition;
    EedList* eedList;
} AcdEntityHeader;

// The body of an entity: laid out by its kind's converter; the dispatcher passes it on.
typedef void AcdEntityBody;

// The VIEWPORT body as the contexts use it (the viewport converter owns its other members).
typedef struct AcdViewportBody {
    double centre[3];
    double width, height;
    double viewCentre[2];
    double snapBase[2], snapSpacing[2], gridSpacing[2];
    double direction[3], target[3];
    double lensLength, frontClip, backClip, viewHeight, snapAngle, twist;
    int16_t status;          // 0: the context receives nothing
    int16_t id;
    int32_t frozenCount;
    int16_t* frozenLayers;   // CAD layer numbers frozen in this viewport
    uint32_t flags;
    Handle clipHandle;
    double scaleFactor;      // on top of height / view height; 0 is taken as 1
} AcdViewportBody;

// The R13-and-later readers' state as block storage reads it.
typedef struct DwgReaderState {
    void* pendingEntities;
    void* namedBlocks;
    void* modelBlock;
    void* paperBlock;
    Handle modelBlockHandle;
    Handle paperBlockHandle;
    void* polylineTree;
    void* insertTree;
    uint32_t objectCount;
    uint32_t recordCounter;
    HandleMap* handleMap;
    Handle (*layoutBlocks)[2];
    int32_t layoutBlockCount;
    Handle layoutFound;
    Handle (*viewports)[2];
    int32_t viewportCount;
    Handle mainViewport;   // the paper space's main VIEWPORT
    double headerBase[3];
    double insBase[3];
} DwgReaderState;

// A stored entity of a block (the block store's own; its body is a copy of the reader's).
typedef struct AcdStoredEntity {
    struct AcdStoredEntity* next;
    AcdEntityHeader header;
    void* body;
    int32_t ownsArrays;   // the body's vertex, knot or point arrays are this copy's own
} AcdStoredEntity;

// Dimension-style overrides: one value per dimension variable and a 96-bit presence set.
// Values go in and out by DIMSTYLE group code: a text code passes a zero-terminated text, a
// real code a double, a switch or colour code a 16-bit integer, a handle code eight bytes.
enum { ACD_DIM_VARIABLES = 69 };

typedef struct AcdDimValue {
    double real;
    uint16_t word;
    uint8_t handle[8];
    char text[33];
} AcdDimValue;

typedef struct AcdDimStyleOverride {
    uint32_t present[3];   // bit n: the variable of bit n is overridden
    AcdDimValue values[ACD_DIM_VARIABLES];
} AcdDimStyleOverride;

// ---- Calls ----

int32_t acd_BeginDrawing(const AcdFileInfo* file, const AcdHeaderVars* header);
void acd_FinishDrawing(void);

int32_t acd_PutTextStyle(int16_t index, const AcdTextStyle* record);
int32_t acd_PutTableStyle(int32_t index, const AcdTableStyle* record);
int32_t acd_PutViewport(int32_t index, const AcdViewportRecord* record);
int32_t acd_PutImageDef(int16_t index, const AcdImageDef* record);
int32_t acd_PutMlineStyle(int32_t index, const AcdMlineStyle* record);
int32_t acd_PutDictionary(int32_t index, const AcdDictionary* record);
int32_t acd_PutSpatialFilter(int32_t index, const AcdSpatialFilter* record);
int32_t acd_PutGroup(int32_t index, const AcdGroup* record);
int32_t acd_PutAppId(int16_t index, const AcdAppId* record);
int32_t acd_PutDimStyle(int16_t index, const AcdDimStyle* record);
int32_t acd_PutWipeoutVariables(const AcdValueRecord* record);
int32_t acd_PutRasterVariables(const AcdValueRecord* record);

int32_t acd_AddLayer(int16_t index, AcdLayerRecord* record);
int32_t acd_IsEedAppSelected(const char* application);
void acd_GetLayerName(int32_t index, char* out);
void acd_GetAppIdName(int32_t index, char* out);
AcdLinetypeArray* acd_NewLinetypeArray(int32_t capacity);
int32_t acd_AppendLinetype(AcdLinetypeArray* array, uint16_t tableIndex, const AcdLinetype* record);
int32_t acd_ConvertLinetypes(AcdLinetypeArray* array);
void acd_FreeLinetypeArray(AcdLinetypeArray* array);

int32_t acd_AddLinetype(uint8_t index, const AcdLinetype* record);

int32_t acd_SetupPageMapping(void);

// Block storage: the block's header into slot index (0, or -1 without a slot), then its
// entities, each copied (0, -1 or -6403); the reader keeps and frees its own records.
// The block's table record; the base point comes from the block's BLOCK (or BLOCK_HEADER)
// record when it is stored.
typedef struct AcdBlockHeader {
    int16_t readerWord;
    uint8_t flags;           // 4: an external reference
    char name[33];           // "*" first: an anonymous block
    uint8_t readerBytes[3];
    Handle handle;
} AcdBlockHeader;
int32_t acd_PutBlockHeader(int32_t index, const AcdBlockHeader* header);
int32_t acd_StoreEntity(int32_t index, const AcdEntityHeader* header, const AcdEntityBody* body);

int32_t acd_ConvertEntity(AcdEntityHeader* header, AcdEntityBody* body);
int32_t acd_ConvertEntity2000(AcdEntityHeader* header, AcdEntityBody* body);
// A proxy entity's graphics stream parsed into its body (the first record) and the records
// it links (entities/acd_bodies.h); 0, or -1 when a size check fails or a type is unknown,
// and then nothing is kept. acd_FreePathList frees what a parse or a copy linked.
struct AcdProxyRecord;
int32_t acd_ParseProxyGraphics(const uint8_t* data, size_t size, struct AcdProxyRecord* first);
void acd_FreePathList(struct AcdProxyRecord* list);

// Queries.
int32_t acd_GetReadMode(void);       // bit 1: ACIS bodies only; bit 0: probe for ACIS
int32_t acd_GetRequestedLayout(void); // the target page's layout, -1 without a target
int32_t acd_HasAcis(void);
void acd_SetAcisFound(void);
void acd_SetProgress(uint16_t percentage);

// Lookups.
int32_t acd_GetDimStyle(int32_t index, AcdDimStyle** out);
int32_t acd_FindTextStyle(const char* name);
int32_t acd_FindTableRecord(int32_t selector, Handle handle);
int32_t acd_HandlesEqual(Handle a, Handle b);
int32_t acd_FindGroup(Handle handle, uint8_t* flag, uint32_t words[2]);

// Chunk lists.
void acd_InitList(AcdChunkList* list);
int32_t acd_AppendList48(AcdChunkList* list, const AcdChunk* chunk);
int32_t acd_CopyList48(AcdChunkList* destination, const AcdChunkList* source);
void acd_FreeList48(AcdChunkList* list);

// Handles and their containers.
int32_t acd_CompareHandles(Handle a, Handle b);

// The draw-order table of SORTENTSTABLE pairs: column 1 the sort handles, column 2 the
// entity handles; an entry counts once both its columns are set.
typedef struct DrawOrderEntry {
    Handle sortHandle;
    Handle entityHandle;
} DrawOrderEntry;
typedef struct DrawOrderTable {
    uint32_t capacity;
    uint32_t sortFilled;
    uint32_t entityFilled;
    DrawOrderEntry* entries;
} DrawOrderTable;
DrawOrderTable* sortents_New(uint32_t n);
DrawOrderTable* sortents_Grow(DrawOrderTable* table, uint32_t n);
int32_t sortents_Free(DrawOrderTable* table);
int32_t sortents_Add(DrawOrderTable* table, Handle handle, int32_t column);
uint32_t sortents_Count(const DrawOrderTable* table);
DrawOrderEntry* sortents_GetEntry(DrawOrderTable* table, uint32_t index);
int32_t sortents_Sort(DrawOrderTable* table, int32_t column);
int32_t sortents_Find(const DrawOrderTable* table, Handle handle, int32_t column);
void acd_AddHandles(Handle a, Handle b, Handle* result);
void acd_SubtractHandles(Handle a, Handle b, Handle* result);
HandleList* acd_NewHandleList(const Handle* first);
int32_t acd_AppendHandle(HandleList* list, Handle handle);
int32_t acd_HandleListContains(const HandleList* list, Handle handle);
void acd_GetHandleAt(const HandleList* list, uint32_t index, Handle* out);
void acd_RemoveHandleAt(HandleList* list, uint32_t index);
void acd_FreeHandleList(HandleList* list);
HandleMap* acd_NewHandleMap(void);
int32_t acd_HandleMapAdd(HandleMap* map, Handle handle, uint32_t value);
uint32_t acd_HandleMapCount(const HandleMap* map);
HandleMapEntry* acd_HandleMapAt(HandleMap* map, uint32_t index);
uint32_t acd_HandleMapLookup(const HandleMap* map, Handle handle);
int32_t acd_HandleMapTrim(HandleMap* map);
int32_t acd_FreeHandleMap(HandleMap* map);
HandleArray* acd_NewHandleArray(void);
int32_t acd_AddToHandleArray(HandleArray* array, Handle handle);
int32_t acd_HandleNotInArray(const HandleArray* array, Handle handle);
void acd_FreeHandleArray(HandleArray** array);


// Dimension-style overrides.
AcdDimStyleOverride* acd_NewDimStyleOverride(void);
int32_t acd_FreeDimStyleOverride(AcdDimStyleOverride* record);
int32_t acd_ClearDimStyleOverride(AcdDimStyleOverride* record);
// -1 without a record or value; 0 otherwise (a code outside the table changes nothing).
int32_t acd_ApplyDimStyleOverrides(int32_t code, const void* value, AcdDimStyleOverride* record);
// 1 with the value written when the code's bit is set; 0 otherwise.
int32_t acd_GetDimVarByCode(int32_t code, void* out, const AcdDimStyleOverride* record);

// Extents, block storage and the R13-and-later block table.
void acd_UnionBox(double* box, const double* other);

// Boxes are min x, y, z then max x, y, z; an empty one has 1e20 and -1e20.
int32_t acd_GetEntityExtents(const AcdStoredEntity* entity, double* box, double sx, double sy, double sz);
int32_t acd_GetEntityExtents2000(const AcdStoredEntity* entity, double* box, double sx, double sy, double sz);
void acd_ApplySpatialFilters(const double* box, double* out);

// The drawing's extents as a reader computed them after acd_BeginDrawing took its header.
void acd_SetDrawingExtents(const double* extMin, const double* extMax);
int32_t acd_ComputeDrawingExtents(const double* computed, double* extMin, double* extMax, const double* limMin,
                                  const double* limMax);

size_t acd_EntityBodySize(uint16_t kind);
size_t acd_EntityBodySize2000(uint16_t kind);
void acd_FreeStoredEntity(AcdStoredEntity* entity);
// Gives a stored LWPOLYLINE or SPLINE copy arrays of its own; 0, or ACD_ERR_FAILED when memory runs out.
int32_t acd_OwnBodyArrays(AcdStoredEntity* entity);
void acd_CountRecord(DwgReaderState* state, uint16_t versionCode);
void acd_ProgressDone(void);
// The R13-and-later block table: the pending list (stored entities linked by next) filed by
// owner; the trees hold polylines and inserts with their members.
AcdStoredEntity* acd_CopyStoredEntity(const AcdStoredEntity* entity);
int32_t acd_BuildBlockTable(DwgReaderState* state, AcdFileInfo* file, AcdStoredEntity** deferred, void* freeArg);
// The VIEWPORT the viewport entity header table pairs with the file's current viewport entity
// header; 0, or -1 when there is none.
int32_t acd_FindHandle(Handle* out, const DwgReaderState* state, const AcdFileInfo* file);
AcdStoredEntity* acd_BlockRecordMembers(DwgReaderState* state, int32_t index);
// The model-space (paper 0) or paper-space record's block header entity (kept by the table)
// and its members, which the caller takes over.
AcdStoredEntity* acd_TakeSpaceMembers(DwgReaderState* state, int32_t paper, const AcdStoredEntity** header);
// The same members left in place.
const AcdStoredEntity* acd_SpaceMembers(const DwgReaderState* state, int32_t paper);
// A filed polyline's vertices (linked by next), by the polyline's own handle; NULL for none.
const AcdStoredEntity* acd_PolylineMembers(const DwgReaderState* state, Handle polyline);
// Named block record i in file order: 1 with its block header entity and its members (taken
// over), 0 past the last.
int32_t acd_TakeBlockRecord(DwgReaderState* state, int32_t i, const AcdStoredEntity** header,
                            AcdStoredEntity** members);
int32_t acd_ConvertStoredInsert(const AcdStoredEntity* insert, DwgReaderState* state, void* freeArg, AcdFileInfo* file);
int32_t acd_ConvertStoredPolyline(const AcdStoredEntity* polyline, DwgReaderState* state, void* freeArg,
                                  AcdFileInfo* file);
void acd_FreeBlockTable(DwgReaderState* state, void* freeArg);
int32_t acd_StorePolylineVertex(int32_t index, const AcdStoredEntity* polyline, DwgReaderState* state, void* freeArg,
                                AcdFileInfo* file);
int32_t acd_StoreInsertAttribute(int32_t index, const AcdStoredEntity* insert, DwgReaderState* state, void* freeArg,
                                 AcdFileInfo* file);

// Layouts: the layout's viewports placed once the VIEWPORT entities are converted.
int32_t acd_ConvertLayoutViewports(void);

// Texts: the drawing's single-byte code page mapped in place.
void acd_MapCodePage(char* text);

#ifdef __cplusplus
}
#endif
