// The Cadra drawing reader's shared records: the reader context of one read, its handler
// table, the primitive record and list, and the routines the modules give each other.
#pragma once

#include "vx/eel.h"
#include "vx/efl.h"
#include "vx/mpl.h"
#include "vx/obj.h"
#include "vx/sel_os.h"

#include <stddef.h>
#include <stdint.h>

constexpr int32_t kCdrFormat = 0x28230000;
constexpr int32_t kCdrSlots = 246;
constexpr int32_t kCdrLevelSlots = 1023;
constexpr int32_t kCdrCodeUnknownType = 948;
constexpr double kCdrWorkPerInch = 4915200.0;  // 4,096 x 1,200
constexpr int32_t kCdrMaxDepth = 8;              // nested symbols, references, overlays

struct CdrReader;
struct CdrPrimitive;

typedef int32_t (*CdrReadFn)(CdrReader*);
typedef int32_t (*CdrPrimFn)(CdrReader*, CdrPrimitive*);
typedef uint32_t (*CdrColourFn)(CdrReader*);
typedef uint32_t (*CdrLayerColourFn)(CdrReader*, int32_t layer);

struct CdrSlot {
    CdrReadFn read;
    CdrPrimFn prim;
    CdrColourFn colour;
    CdrLayerColourFn layerColour;
};

// Slot groups of the handler table.
enum {
    kSlotRecordHeader = 0,
    kSlotAttr32 = 1,
    kSlotAttr40 = 2,
    kSlotEntityRead = 3,
    kSlotViewHeader = 28,
    kSlotPrimHeader = 59,
    kSlotPrimRead = 60,
    kSlotEntityDraw = 118,
    kSlotPrimDraw = 174,
    kSlotLineWidth = 232,
    kSlotEntityColour = 244,
    kSlotLayerColour = 245,
};

struct CdrHandlerTable {
    CdrSlot slot[kCdrSlots];
};

// Flag bits in the reader's normalised flag words: bit n of word A is flag An, of word B flag Bn.
enum : uint16_t { kFlagA1 = 2, kFlagA4 = 16, kFlagB5 = 32 };

struct CdrEntityHeader {
    uint16_t type, count, layer;
    uint16_t flagsA, flagsB;
    uint8_t attr[4];  // attribute bytes 1 to 4; [1] is the colour index
    uint32_t extra[2];
    float box[4];     // x1, y1, x2, y2
};

struct CdrPrimHeader {
    uint16_t type;
    uint8_t attr[4];
    uint8_t precision;  // 1: reals stored as f64
    uint16_t flags;     // bit 0: hidden
};

struct CdrViewTransform {
    float mf[6];
    float rotAf, rotBf, scalef;
    double md[6];
    double rotationA, rotationB, scaled;
    int32_t isDouble;
    double mirror[2];
    double placeScale;
    float placeScalef;
};

// One primitive; every real has an f32 and an f64 slot, the precision flag says which is filled.
struct CdrPrimitive {
    CdrPrimHeader h;
    uint16_t entityFlagsA;  // the owning entity's flag word A (flag A4 keeps the view transform off)
    // points, centres, positions
    float pf[2][2];
    double pd[2][2];
    // radius, angles, further reals (ellipse: second radius and rotation), widths
    float rf[8];
    double rd[8];
    // matrices of placed texts, placements and the text set-up
    float mf[6];
    double md[6];
    // text set-up: the zeroed field, the size factor, the second size, the height
    float tf[4];
    double td[4];
    // placements: the matrix decomposed
    double decompose[4];  // scale x, scale y, shear, angle
    uint8_t bytes[4];
    uint32_t u[4];        // flags, kinds, attribute values, raster words
    uint16_t w[9];
    uint32_t count;       // points, text length, offsets, data bytes
    void* block;          // points (f32 or f64 pairs), text, offsets, data
    // set by the drawing: a width given by a line-width primitive, the end an arrowhead is
    // drawn at (1 start, 2 end), a curve's sideways offset
    int32_t widthGiven;
    double width;
    uint8_t widthUnit;
    uint8_t endMarker;
    double offset;
    CdrPrimitive* next;
};

struct CdrPrimitiveList {
    int32_t read;
    CdrEntityHeader entity;
    CdrPrimitive* head;
};

struct CdrFileHeader {
    uint16_t version;
    uint8_t motorola;
    uint32_t lastView, figureWord12, figureWord196;
    double unitFactor;
    int32_t unitCode;
    uint32_t layoutSwitch;
    float textSize[3], textSizeScaled[3];
    uint32_t viewDirectory, dataBase;
    uint32_t layerColourOffset, penOffset, settingsOffset, styleOffset, annotationOffset;
    uint32_t v10Offset, layerNameOffset;
    // drawing settings block
    float settingsSize[2];
    uint8_t settingsByte98;
    // line styles: 18 styles of 8 values, with names
    float styles[18][8];
    char styleNames[18][11];
    // annotation defaults block and pen block
    double endMarkSize;
    float annotation[4];
    float penSizes[2];
    uint16_t pens[13][3];
    int8_t layerColour8[255];
    int16_t layerColour10[255];
    int16_t layerColour11[1023];
    double v10Sizes[6];
    uint16_t palette[200][3];
};

// What a nested read saves and puts back (cdr_SaveReaderState, cdr_RestoreReaderState).
struct CdrState {
    int64_t viewStart, viewEnd, viewLength;
    int64_t recordPos, prevRecordPos, nextRecordPos;
    int64_t recordLength, frontLength;
    int64_t primPos, primOffset, bodyEnd;
    int64_t lengthSum;
    CdrEntityHeader entity;
    CdrPrimHeader prim;
    uint8_t attrBlock[9];
    uint8_t buffer[256];
    int32_t scale, baseScale;
    int32_t constructionFlag, styleMatched, constructionLevel;
    int32_t symbolFlag, nestingFlag, referenceSwitch, companionSwitch;
    uint16_t referenceLevel, companionLevel, outerLayer, companionLayer;
    int32_t overlayOn, overlayColour;
    char recordedName[260];
    uint16_t outerVersion;
    uint16_t currentLayer;
    EEL_OBJECT* scratch;
    CdrFileHeader hdr;
    CdrViewTransform view;
    int32_t placementKind;
    double placement[8];  // the view placement primitive: matrix and two reals, or an origin
    int32_t overrideFlag[5];
    float overrideValue[5];
    int32_t kind24, spacingSet;
    double groupReals[4];
    uint32_t groupWords[4];
    int32_t groupOpen, groupKind, groupSawType8;
};

struct CdrReader {
    OBJ_Object* file;
    const uint8_t* data;  // the whole file
    int64_t size;
    int32_t xres, yres;
    OBJ_Object* layer;
    EEL_EDTDESC* edit;
    EEL_OBJECT* root;
    const MPL_Map* map;
    char drawingName[260];
    CdrState s;
    // the reference record being read and the record's own layer: not saved by nested reads
    float refOriginf[2];
    double refOrigind[2];
    float refRotation;
    int32_t drawFlag;
    uint16_t recordLayer;
    int32_t styleIds[5], fileStyleIds[18];
    int32_t extentsPass, firstBox;
    float box[4];  // left, top, right, bottom
    SEL_UPDATE_Box* progressBox;
    SEL_UPDATE_Level* viewLevel;
    SEL_UPDATE_Level* recordLevel;
    EflImportInfo* info;
    CdrHandlerTable* table;
    CdrPrimitiveList list;
    int32_t depth;  // nested reads under way (symbols, figures, references)
    EEL_OBJECT* scratchBlock;  // the scratch element's block; nested reads put back a state without it
    char documentPath[520];    // the drawing's own file
    char reading[kCdrMaxDepth + 1][520];  // the files being read, outermost first
    int32_t readingCount;
    int32_t boundaries;
    int32_t hatchCounter;
    EEL_OBJECT* lastElement;
};

// Memory of the reader's own blocks, through the core's memory manager; the count of live
// blocks and a failure switch serve the tests.
void* cdr_Alloc(size_t count, size_t size, const char* file, int line);
void* cdr_ReAlloc(void* block, size_t count, size_t size, const char* file, int line);
void cdr_Free(void* block);
int64_t cdr_LiveBlocks();
void cdr_FailAllocationAt(int64_t n);  // the n-th allocation from now fails; 0 none
int64_t cdr_Allocations();

// A table hook for the tests: called with each table built, before the read uses it.
void cdr_SetTableHook(void (*hook)(CdrReader*, CdrHandlerTable*));

// A log hook for the tests: sees each entry the read adds to the error log.
void cdr_SetLogHook(void (*hook)(int32_t code, const char* text));

// cdrparse
int32_t cdr_ReadDrawing(OBJ_Object* file, EEL_EDTDESC* edit, OBJ_Object* layer, const MPL_Map* map);
CdrHandlerTable* cdr_BuildHandlerTable(int32_t version);
int32_t cdr_EntitySlot(int32_t type);     // index 0..55 in the entity type list, or -1
int32_t cdr_PrimitiveSlot(int32_t type);  // index 0..57 in the primitive type list, or -1
int32_t cdr_SetScale(CdrReader* r, const void* fileSettings);
int32_t cdr_AutoScale(CdrReader* r, void* fileSettings);
void cdr_ReadViews(CdrReader* r, int32_t progress);
int32_t cdr_LocateView(CdrReader* r, int32_t index);
int32_t cdr_ReadViewSetup(CdrReader* r);
int32_t cdr_FindLastRecord(CdrReader* r);
void cdr_ReadViewRecords(CdrReader* r, int32_t progress);
int32_t cdr_ReadEntity(CdrReader* r);
int32_t cdr_ReadPrimitive(CdrReader* r);
int32_t cdr_DrawEntity(CdrReader* r);
int32_t cdr_DrawPrimitive(CdrReader* r, CdrPrimitive* p);
int32_t cdr_ReadAttributeBlock(CdrReader* r);
int32_t cdr_MeasureEntity(CdrReader* r);
void cdr_CloseIslandGroup(CdrReader* r);

// cdrfile
int32_t cdr_ReadFileHeader(CdrReader* r);
int32_t cdr_VersionOf(const uint8_t text[8]);
int32_t cdr_UnitCode(double u);
int32_t cdr_EntityHeaderLength(const CdrReader* r, int32_t type);
int32_t cdr_ReadRecordHeader8(CdrReader* r);
int32_t cdr_ReadRecordHeader10(CdrReader* r);
int32_t cdr_ReadPrimitiveHeader8(CdrReader* r);
int32_t cdr_ReadPrimitiveHeader10(CdrReader* r);
int32_t cdr_ReadViewHeader8(CdrReader* r);
int32_t cdr_ReadViewHeader10(CdrReader* r);
int32_t cdr_ReadAttributes8(CdrReader* r);
int32_t cdr_ReadAttributes10(CdrReader* r);
int32_t cdr_SkipAttributes40(CdrReader* r);
int32_t cdr_Bytes(const CdrReader* r, int64_t pos, int64_t n, const uint8_t** out);  // 0, or -1 outside

// Bounded reads over [pos, end) in the file's order; a read past the end clears ok.
struct CdrCursor {
    CdrReader* r = nullptr;
    int64_t start = 0, pos = 0, end = 0;
    bool ok = false;
    CdrCursor() = default;
    CdrCursor(CdrReader* reader, int64_t at, int64_t stop, bool good = true)
        : r(reader), start(at), pos(at), end(stop), ok(good) {}
    const uint8_t* take(int64_t n);
    uint8_t u8();
    uint16_t u16();
    uint32_t u32();
    float f32();
    double f64();
    void real(bool dbl, float* f, double* d);
    void skip(int64_t n);
    void pad(int64_t multiple);  // to a multiple from the start
};

// cdrpri8, cdrpri10
void cdr_FillPrimitiveSlots8(CdrHandlerTable* t);
void cdr_FillPrimitiveSlots10(CdrHandlerTable* t);
int32_t cdr_ReadPrimitives(CdrReader* r);
int32_t cdr_ReadReferencedPrimitives(CdrReader* r);
CdrPrimitive* cdr_BeginPrimitive(CdrReader* r, CdrCursor* c);
int32_t cdr_ReadPoints(CdrReader* r, CdrCursor* c, CdrPrimitive* p, uint32_t n);
void cdr_TextSetup(CdrReader* r, CdrPrimitive* p);
void cdr_ReadProperty(CdrReader* r, CdrPrimitive* p);
int32_t cdr_ReadBlock(CdrCursor* c, CdrPrimitive* p, uint32_t n, bool zeroEnded);
int32_t cdr_EndPrimitive(CdrReader* r, CdrCursor* c, CdrPrimitive* p, bool place);
bool cdr_Dbl(const CdrPrimitive* p);
bool cdr_Switch(const CdrReader* r);
int64_t cdr_Pad(const CdrReader* r);
void cdr_BodyPoint(CdrCursor& c, CdrPrimitive* p, int i);
void cdr_BodyReals(CdrCursor& c, CdrPrimitive* p, int from, int n);
void cdr_BodyMatrix(CdrCursor& c, CdrPrimitive* p);
void cdr_AddReferenceOrigin(CdrReader* r, CdrPrimitive* p);
int32_t cdr_PolylinePoints(CdrReader* r, CdrCursor& c, CdrPrimitive* p, uint32_t n);
void cdr_DecomposePlacement(CdrPrimitive* p);
int32_t cdr_ReadLineWidth(CdrReader* r, int reals, bool aligned);
int32_t cdr_ReadLineWidthPoints(CdrReader* r, bool aligned);
int32_t cdr_ReadTile(CdrReader* r, bool v10);
void cdr_FillCommonSlots(CdrHandlerTable* t);

// The start of a primitive read handler: the record appended to the list, a cursor on its body.
#define CDR_BEGIN                                \
    CdrCursor c{};                               \
    CdrPrimitive* p = cdr_BeginPrimitive(r, &c); \
    if (!p) return -1;

// cdrutil: numbers in the file's order
uint16_t cdr_ReadI16(const CdrReader* r, const void* b);
uint32_t cdr_ReadI32(const CdrReader* r, const void* b);
void cdr_ReadReal32(const CdrReader* r, const void* b, float* out);
void cdr_ReadReal64(const CdrReader* r, const void* b, double* out);
float cdr_ReadShortReal(const CdrReader* r, const void* b);
void cdr_LogError(int32_t code, const char* text);

// cdrutil: primitive list
CdrPrimitive* cdr_NewPrimitive(const CdrPrimHeader* h, int32_t copy);
CdrPrimitive* cdr_AppendPrimitive(CdrReader* r, const CdrPrimHeader* h, int32_t copy);
CdrPrimitive* cdr_ClonePrimitive(const CdrPrimitive* p);
CdrPrimitive* cdr_FindPrimitive(CdrPrimitive* list, const uint16_t* types);
CdrPrimitive* cdr_FindLastOfTypes(CdrPrimitive* list, const uint16_t* types);
CdrPrimitive* cdr_FindPropertyScale(CdrPrimitive* list);
int32_t cdr_HasLineWidth(CdrPrimitive* list, int32_t entityType);
CdrPrimitive* cdr_LastPrimitive(CdrPrimitive* list);
CdrPrimitive* cdr_SecondLastPrimitive(CdrPrimitive* list);
void cdr_FreePrimitiveData(CdrPrimitive* p);
void cdr_ClearPrimitives(CdrReader* r);

// cdrutil: line styles, levels, elements, colours, hatches, state
int32_t cdr_SetupLineStyles(EEL_EDTDESC* d, CdrReader* r);
int32_t cdr_LineStyle(CdrReader* r, int32_t code);
int32_t* cdr_DefaultWidth(CdrReader* r, int32_t record[4]);
int32_t cdr_CreateLevelTable(CdrReader* r);
int32_t cdr_EnsureLevel(CdrReader* r, int32_t n);
EEL_OBJECT* cdr_PutElement(CdrReader* r, EEL_OBJECT* element, int32_t use);
uint32_t cdr_CurrentColour(CdrReader* r);
uint32_t cdr_EntityColour8(CdrReader* r);
uint32_t cdr_EntityColour10(CdrReader* r);
uint32_t cdr_LayerColour8(CdrReader* r, int32_t layer);
uint32_t cdr_LayerColour10(CdrReader* r, int32_t layer);
uint32_t cdr_SpecialLayerColour(CdrReader* r);
int32_t cdr_PercentToByte(int32_t p);
int32_t cdr_HatchPattern(CdrReader* r, int32_t templateIndex);
void cdr_SaveReaderState(const CdrReader* r, CdrState* area);
void cdr_RestoreReaderState(CdrReader* r, const CdrState* area);

// cdrutil: the view transform of primitives
void cdr_PlacePrimitive(CdrReader* r, CdrPrimitive* p);
void cdr_TransformPoint(const CdrReader* r, uint16_t entityFlagsA, double* x, double* y);
void cdr_TransformPoint(const CdrReader* r, uint16_t entityFlagsA, float* x, float* y);
void cdr_NegateY(double* x, double* y);
void cdr_NegateY(float* x, float* y);
void cdr_ScalePoint(double* x, double* y, double sx, double sy);
void cdr_ScalePoint(float* x, float* y, double sx, double sy);
void cdr_TranslatePoint(double* x, double* y, double dx, double dy);
void cdr_TranslatePoint(float* x, float* y, double dx, double dy);
void cdr_RotatePoint(double* x, double* y, double t, double cx, double cy);
void cdr_RotatePoint(float* x, float* y, double t, double cx, double cy);
void cdr_MirrorPoint(double* x, double* y, const double mirror[2], double cx, double cy);
void cdr_MirrorPoint(float* x, float* y, const double mirror[2], double cx, double cy);
void cdr_TransformPrimitiveExtras(CdrReader* r, CdrPrimitive* p);
void cdr_ComposeNestedTransform(CdrViewTransform* nested, const CdrViewTransform* outer);

// cdrdraw, cdrdrawp, cdrarrow: the draw slots and what they share
void cdr_FillDrawSlots(CdrHandlerTable* t, int32_t version);
EEL_OBJECT* cdr_Scratch(CdrReader* r, uint32_t type);  // the scratch element cleared, of that kind
void cdr_FreeScratch(CdrReader* r);
int32_t cdr_Work(const CdrReader* r, double v);         // S x v, truncated, saturated
int32_t cdr_Saturate(double v);                         // truncated into 32 bits; NaN gives 0
int32_t cdr_MicroDegrees(double radians);
double cdr_Real(const CdrPrimitive* p, int k);          // rd or rf by the precision flag
double cdr_X(const CdrPrimitive* p, int i);
double cdr_Y(const CdrPrimitive* p, int i);
double cdr_ViewRotation(const CdrReader* r);
void cdr_WidthRecord(CdrReader* r, const CdrPrimitive* p, EEL_MEAS* width, uint32_t* flags);
void cdr_FillByCode(CdrReader* r, uint32_t* fillWord, uint32_t* hatch, int32_t code);  // entity fill codes 0 to 3
int32_t cdr_PrimitivePlacement(CdrReader* r, const CdrPrimitive* p, int32_t point[2], int32_t* angle, double* scale);
double cdr_AnnotationSize(CdrReader* r, int32_t kind);
void cdr_DrawPrimitiveArrows(CdrReader* r, CdrPrimitive* p);
void cdr_DrawPointArrows(CdrReader* r, CdrPrimitive* p, const double* samples, int32_t first, int32_t last);
void cdr_DrawArrowhead(CdrReader* r, CdrPrimitive* p, const double tip[2], const double ref[2]);
int32_t cdr_ExpandRectangle(CdrReader* r, int32_t rect[4], double r1, double r2, double r3, double r4);
int32_t cdr_PutOutlineBox(CdrReader* r, const int32_t rect[4]);
int32_t cdr_OffsetPolyline(CdrPrimitive* p);
int32_t cdr_DrawSymbolInstance(CdrReader* r);
int32_t cdr_FitSpline(const double* knots, int32_t k, const double t0[2], const double t1[2], int32_t room, double* out,
                      int32_t* count);
void cdr_DecodeRasterTile(uint32_t kind, const uint8_t* data, uint32_t n, uint8_t bits[8192]);
int32_t cdr_DrawText(CdrReader* r, CdrPrimitive* p);
void cdr_ReadCompanionOverlay(CdrReader* r);
void cdr_SetFigureTransform(CdrReader* r, const CdrViewTransform& base, const CdrPrimitive* p, double figureScale);
void cdr_SetPlacementTransform(CdrReader* r, const CdrState& saved, const CdrPrimitive* p);
void cdr_SetReferenceTransform(CdrReader* r);  // the valid form (f32 or f64) copied into the other
int32_t cdr_TextOutlineBox(CdrReader* r, const EEL_OBJECT* text, int32_t box[4]);  // x1, x2, y1, y2; -1 without outline
int32_t cdr_BuildFigureIndex(CdrReader* r);  // 0, or -1 without an XRef path
void cdr_FreeFigureIndex();
int32_t cdr_IsCadraFile(const uint8_t* data, int64_t size);
int32_t cdr_DrawFigure(CdrReader* r, const CdrPrimitive* name, const CdrPrimitive* placement);  // 1 drawn
int32_t cdr_ShiftJis(int32_t b1, int32_t b2);  // two Shift-JIS bytes high first, one byte, or 0

// 1 once the external figure index was built in this process (iCDR_CloseLib releases it).
int32_t cdr_FigureIndexBuilt();

extern "C" __attribute__((visibility("default"))) int32_t iCDR_ReadFile(OBJ_Object* layer, void* option, OBJ_Object* file);
extern "C" __attribute__((visibility("default"))) int32_t iCDR_CloseLib(void);
