// The DXF reader: its entry into the import driver and the context record its passes, the
// value readers and the section and entity readers share.
#pragma once

#include "driver/acd_reader.h"
#include "entities/acd_bodies.h"
#include "entities/acd_images.h"

#include <stddef.h>
#include <stdint.h>

typedef struct OBJ_Object OBJ_Object;

// Reads an ASCII or binary DXF file into the driver; 0, -6401 for a file it cannot read,
// another negative code when the read stopped.
extern "C" int32_t dxf_ReadDrawing(OBJ_Object* file);
extern "C" int32_t dxf_IsViewportPrepass(void);

enum { DXF_WINDOW = 4096, DXF_NAME = 33 };
enum { DXF_FAILED = -1, DXF_BAD_FILE = -6401, DXF_NO_MEMORY = -6403 };

enum DxfSection { DXF_HEADER = 1, DXF_CLASSES, DXF_TABLES, DXF_BLOCKS, DXF_ENTITIES, DXF_OBJECTS, DXF_END };

enum DxfKind {
    DXF_NONE = 0, DXF_LINE, DXF_POINT, DXF_CIRCLE, DXF_ELLIPSE, DXF_SHAPE, DXF_SOLID, DXF_TEXT, DXF_ARC, DXF_TRACE,
    DXF_INSERT, DXF_ATTRIB, DXF_ATTDEF, DXF_POLYLINE, DXF_VERTEX, DXF_3DFACE, DXF_DIMENSION, DXF_VIEWPORT,
    DXF_BLOCK, DXF_ENDBLK, DXF_ENDSEC, DXF_SEQEND, DXF_3DSOLID, DXF_BODY, DXF_LEADER, DXF_MLINE, DXF_MTEXT,
    DXF_OLEFRAME, DXF_RAY, DXF_REGION, DXF_SPLINE, DXF_TOLERANCE, DXF_XLINE, DXF_EOF, DXF_LWPOLYLINE, DXF_HATCH,
    DXF_IMAGE, DXF_OLE2FRAME, DXF_ZOMBIE, DXF_WIPEOUT,
};

typedef char DxfName[DXF_NAME];

// A growing array of names (at most 32 characters each).
typedef struct DxfNames {
    DxfName* items;
    int32_t count;      // slots in use (or sized)
    int32_t capacity;
} DxfNames;

typedef struct DxfReader {
    OBJ_Object* file;
    char line[1025];
    // The window: ASCII lines and binary values are framed in it; one spare zero byte.
    uint8_t window[DXF_WINDOW + 1];
    uint32_t pos;          // next unread byte
    uint32_t end;          // bytes held
    uint64_t windowBase;   // file offset of window[0]
    int32_t atEof;         // the file gave its last byte into the window
    uint64_t entitiesOffset;
    int32_t bin8, bin16, ascii;
    int16_t lastCode;      // the code whose value comes next (binary value widths)
    int32_t utf8;          // texts are UTF-8 (2007 and later)

    DxfNames linetypes, layers, styles, shapeFiles, blocks, dimStyles;
    Handle* layerHandles;      // each layer's handle, by layer index (a viewport names its frozen layers so)
    int16_t* viewportFrozen;   // the frozen layers of the VIEWPORT being read, room for every layer
    uint32_t* frozenStamp;     // by layer index, the serial of the last VIEWPORT that froze it
    uint32_t viewportSerial;
    int32_t* layersByHandle;   // layer indexes in handle order, made at the first handle looked up
    int32_t layersByHandleCount;
    double (*blockExtents)[4];   // least and greatest x offset, least and greatest y offset

    uint64_t progressTotal, fileSize;
    int64_t progressBase;

    double polylineStartWidth, polylineEndWidth;
    uint16_t polylineLinetype;
    uint16_t defaultLayer, defaultLinetype, defaultStyle;
    int32_t headerExtents;

    AcdHeaderVars header;
    AcdFileInfo info;

    AcdEntityHeader entity;
    union {
        AcdLineBody line;
        AcdPointBody point;
        AcdCircleBody circle;
        AcdArcBody arc;
        AcdEllipseBody ellipse;
        AcdTraceBody trace;
        AcdFaceBody face;
        AcdBlockBody block;
        AcdPolylineBody polyline;
        AcdPolylineVertex vertex;
        AcdLwPolylineBody lwpolyline;
        AcdSplineBody spline;
        AcdInsertBody insert;
        AcdDimensionBody dimension;
        AcdTextBody text;
        AcdShapeBody shape;
        AcdLeaderBody leader;
        AcdMlineBody mline;
        AcdToleranceBody tolerance;
        AcdAttdefBody attdef;
        AcdAttribBody attrib;
        AcdHatchBody hatch;
        AcdViewportBody viewport;
        AcdImageBody image;
        AcdOleFrameBody ole;
        AcdChunkList acis;
        uint8_t bytes[1536];
    } body;

    int32_t entitiesOnly;
    uint64_t tablesOffset, blocksOffset;   // just past the section's name; 0 without one
    int32_t extentsScanned;
    AcdLinetypeArray* linetypeArray;
    uint32_t entityCounter;
    // The vertices of the light-weight polyline being read; its body points here.
    AcdPolylineVertex* lwVertices;
    int32_t lwCapacity;
    double lwWidth;   // group 43, the constant width
    int32_t lwWidthGiven;
    // The arrays of the SPLINE being read, with how many of each are filled.
    double* splineKnots;
    double* splineWeights;
    double (*splinePoints)[3];
    int32_t splineFilled[5];   // knots, weights, x, y, z
    // Its fit points (a spline may give only these), with how many of x, y, z are filled.
    double (*splineFit)[3];
    int32_t splineFitFilled[3];
    // The dictionary handles of the INSERT being read.
    Handle* insertDictionaries;
    // The handles of the TEXT, MTEXT and TOLERANCE entities read so far (NULL before the
    // first): a hatch path made from a text is fitted into the hatch's outer path.
    HandleList* textHandles;
    uint32_t insertDictionaryCapacity;
    int16_t dimensionBlock;    // kept from one DIMENSION to the next
    int32_t eedAccepted;       // the last 1001 passed the application filter
    int32_t eedFailed;         // an item could not be added
    uint64_t objectsOffset;    // just past the OBJECTS name; 0 without one
    int32_t hatchHeld;         // the body holds a HATCH's arrays (dxf_ReleaseHatch frees them)
    int32_t imageHeld;         // the body holds an IMAGE's arrays (dxf_ReleaseImage frees them)
    int32_t acisHeld;          // the body holds an ACIS body's data (dxf_ReleaseAcis frees it)
    int32_t oleHeld;           // the body holds an OLE2FRAME's bytes (dxf_ReleaseOle frees them)
    int32_t viewportPrepass;   // VIEWPORT entities are handed over before the page is mapped
    // MTEXT, LEADER, MLINE and TOLERANCE being read (dxf_annotations.cpp): their arrays stay
    // the reader's until the next entity.
    char* mtextText;
    uint32_t mtextCapacity;
    double (*leaderPoints)[3];
    int32_t leaderFilled[3];
    double (*mlineVertices)[3];
    double (*mlineMiters)[3];
    double* mlineOffsets;
    double (*mlinePoints)[3];
    int32_t mlineFilled[6];          // vertex x, y, z, miter x, y, z
    int32_t mlineElement;            // the element whose parameters 41 come now, -1 before the first 74
    int32_t mlineParameter;          // parameters of that element read so far
    int32_t mlineClosed;
    struct AcdDimStyleOverride* annotationOverrides;
    int32_t overrideState;           // 0 none, 1 ACAD name, 2 brace, 3 code, 4 value
    int32_t overrideCode;
    char shapeName[256];
} DxfReader;

// ---- Value readers (dxf_tokens.cpp) ----
int32_t dxf_FillWindow(DxfReader* r, uint64_t offset);
uint64_t dxf_Position(const DxfReader* r);
int32_t dxf_ReadLine(DxfReader* r, char* out, int32_t size);   // ASCII; -1 at the end
int16_t dxf_ReadRawGroupCode(DxfReader* r);
int16_t dxf_ReadGroupCode(DxfReader* r);
int32_t dxf_ReadString(DxfReader* r, char* buffer, int32_t size);
int16_t dxf_ReadInt16(DxfReader* r);
int32_t dxf_ReadInt32(DxfReader* r);
double dxf_ReadDouble(DxfReader* r);
void dxf_ReadHandle(DxfReader* r, Handle* handle);
int32_t dxf_ReadBinaryChunk(DxfReader* r, uint8_t* buffer, int32_t size);
// The next 310 chunk appended to buffer[*filled, capacity); bytes past the capacity dropped.
void dxf_AppendBinaryChunk(DxfReader* r, uint8_t* buffer, int32_t capacity, int32_t* filled);
// Little-endian words and reals of binary data.
uint32_t dxf_LittleWord(const uint8_t* p);
double dxf_LittleReal(const uint8_t* p);
void dxf_ReadDatePair(DxfReader* r, uint32_t* whole, uint32_t* fraction);
void dxf_SkipValue(int16_t code, DxfReader* r);
int32_t dxf_IsIntegerLine(const char* text);
uint32_t dxf_ParseHex(const char* text);
int32_t dxf_NextSection(DxfReader* r);
void dxf_UpdateProgress(DxfReader* r);

// ---- Names ----
int32_t dxf_AddName(DxfNames* names, int32_t index, const char* name);
// Table names match without case, as the format has them.
int32_t dxf_FindName(const DxfNames* names, const char* name);
void dxf_FreeNames(DxfNames* names);
int32_t dxf_EntityKind(const char* name);

// ---- Header and tables (dxf_header.cpp) ----
void dxf_InitHeader(DxfReader* r);
int32_t dxf_ReadHeader(DxfReader* r);
int32_t dxf_CountTables(DxfReader* r);
int32_t dxf_ReadTables(DxfReader* r);
int32_t dxf_EnsureDefaultLinetype(DxfReader* r);
int32_t dxf_EnsureDefaultLayer(DxfReader* r);
int32_t dxf_EnsureDefaultStyle(DxfReader* r);
uint16_t dxf_VersionCodeOf(const char* acadver, int32_t* known, int32_t* utf8);

// ---- Entities (dxf_entities.cpp) ----
// Reads the entity of kind into r->entity and r->body; gives 0, -1 (drop it) or a status, and
// the next entity's kind.
int32_t dxf_ReadEntity(DxfReader* r, int32_t kind, int32_t* next);
int32_t dxf_NextEntity(DxfReader* r);
int32_t dxf_HasReader(int32_t kind);
// HATCH (dxf_hatch.cpp): begin, one group (false when not taken), finish (0, -1 drop, -6403).
void dxf_BeginHatch(DxfReader* r);
bool dxf_HatchGroup(DxfReader* r, int16_t code);
int32_t dxf_FinishHatch(DxfReader* r);
void dxf_ReleaseHatch(DxfReader* r);
// IMAGE and WIPEOUT (dxf_image.cpp); the body's arrays stay the reader's until the next entity.
void dxf_BeginImage(DxfReader* r);
bool dxf_ImageGroup(DxfReader* r, int16_t code);
int32_t dxf_FinishImage(DxfReader* r);
void dxf_ReleaseImage(DxfReader* r);
// OLE2FRAME (dxf_ole.cpp); the object's bytes stay the reader's until the next entity.
void dxf_BeginOle(DxfReader* r);
bool dxf_OleGroup(DxfReader* r, int16_t code);
int32_t dxf_FinishOle(DxfReader* r);
void dxf_ReleaseOle(DxfReader* r);
// REGION, 3DSOLID and BODY (dxf_acis.cpp).
void dxf_BeginAcis(DxfReader* r);
bool dxf_AcisGroup(DxfReader* r, int16_t code);
int32_t dxf_FinishAcis(DxfReader* r);
void dxf_ReleaseAcis(DxfReader* r);
// VIEWPORT (dxf_viewport.cpp).
void dxf_BeginViewport(DxfReader* r);
bool dxf_ViewportGroup(DxfReader* r, int16_t code);
int32_t dxf_FinishViewport(DxfReader* r);

// MTEXT, SHAPE, LEADER, MLINE and TOLERANCE (dxf_annotations.cpp).
void dxf_BeginAnnotation(DxfReader* r, int32_t kind);
bool dxf_AnnotationGroup(DxfReader* r, int32_t kind, int16_t code);
int32_t dxf_FinishAnnotation(DxfReader* r, int32_t kind);
void dxf_ReleaseAnnotation(DxfReader* r);
bool dxf_IsAnnotation(int32_t kind);
// DIMENSION: the dimension-style overrides of its "ACAD" extended data.
bool dxf_DimensionOverrideGroup(DxfReader* r, int16_t code);

// ---- Objects (dxf_objects.cpp) ----
int32_t dxf_ReadObjects(DxfReader* r);
