// The body records of the simple entity kinds, as the readers fill them and the converters,
// the block store and the extents read them. Coordinates are drawing units, angles radians.
#pragma once

#include "driver/acd_reader.h"

#include <stdint.h>

typedef struct AcdLineBody {
    double start[3];
    double end[3];
} AcdLineBody;

typedef struct AcdPointBody {
    double location[3];
} AcdPointBody;

typedef struct AcdCircleBody {
    double centre[3];
    double radius;
} AcdCircleBody;

typedef struct AcdArcBody {
    double centre[3];
    double radius;
    double startAngle, endAngle;
} AcdArcBody;

typedef struct AcdEllipseBody {
    double centre[3];
    double majorAxis[3];   // relative to the centre
    double ratio;
    double startParam, endParam;
} AcdEllipseBody;

// TRACE and SOLID.
typedef struct AcdTraceBody {
    double corners[4][3];
} AcdTraceBody;

typedef struct AcdFaceBody {
    double corners[4][3];
    uint16_t invisibleEdges;   // bit 0 edge 1-2 ... bit 3 edge 4-1
} AcdFaceBody;

// BLOCK (R12 kind 12, R13 kind 49) and ENDBLK.
typedef struct AcdBlockBody {
    char name[33];
    uint32_t flags;
    double base[3];
    char xrefPath[80];
    struct Handle firstEntity, lastEntity;   // R13 to R2000 block headers
} AcdBlockBody;

// A polyline vertex: a VERTEX body and an element of a light-weight polyline's array.
// A width of 3.4028235e38 is one the file does not give.
typedef struct AcdPolylineVertex {
    double x, y, z;
    float startWidth, endWidth;
    float bulge;
    uint16_t flags;          // 16 spline frame, 64 mesh vertex, 128 polyface record
    int8_t faceCount;
    uint8_t unused;
    int16_t faces[4];        // 1-based; negative: the edge from this vertex is invisible
} AcdPolylineVertex;

#ifdef __cplusplus
static_assert(sizeof(AcdPolylineVertex) == 48, "13,653 vertex records fill the shared buffer");
#endif

// POLYLINE (R12 kind 19; R13 15, 16, 29, 30).
typedef struct AcdPolylineBody {
    double elevation;
    double unusedReal;
    double startWidth, endWidth;
    uint16_t surfaceType;
    uint16_t mDensity, nDensity;
    uint16_t mCount, nCount;
    uint16_t flags;          // 1 closed (M), 8 3D, 16 mesh, 32 mesh closed in N, 64 polyface
    uint16_t carried[2];
    struct Handle firstVertex, lastVertex, seqend;   // R13 to R2004
    uint32_t ownedCount;     // R2004: the vertex and face records listed in its references
} AcdPolylineBody;

// LWPOLYLINE: the array holds one record more than the count, room for the closing copy.
typedef struct AcdLwPolylineBody {
    int16_t flags;
    int32_t count;
    uint32_t hasBulges;
    uint32_t widthsVary;
    AcdPolylineVertex* vertices;
} AcdLwPolylineBody;

struct EedList;

// The polyline being collected between POLYLINE and SEQEND (or within one LWPOLYLINE).
typedef struct AcdPolylineState {
    double startWidth, endWidth;
    double firstStartWidth, firstEndWidth;
    double elevation;
    double extrusion[3];
    uint32_t flags;
    uint32_t pending;
    uint32_t hasBulges;
    uint32_t widthsVary;
    uint32_t count;
    AcdPolylineVertex* vertices;
    int32_t firstFace;
    uint32_t mCount, nCount, mDensity, nDensity;
    uint16_t surfaceType;
    uint16_t linetypeIndex;
    int16_t layerIndex;
    struct EedList* eed;
} AcdPolylineState;

// SPLINE (R13 kind 36). The DXF reader fills the NURBS data; the fit data comes from DWG.
typedef struct AcdSplineBody {
    int16_t degree;
    int16_t knotCount;
    int16_t controlCount;
    int16_t fitCount;
    double startTangent[3];
    double endTangent[3];
    double* knots;
    double* weights;
    double (*controlPoints)[3];
    double (*fitPoints)[3];
} AcdSplineBody;

struct Handle;

// INSERT and MINSERT (R12 kind 14; R13 kinds 7 and 8). A plain INSERT has one row and one
// column; the dictionary handles lead to the insert's spatial filter.
typedef struct AcdInsertBody {
    double insertion[3];
    double scale[3];
    double rotation;
    double rowSpacing, columnSpacing;
    uint16_t unused;
    int16_t blockIndex;      // -1: a block the drawing does not hold
    int16_t rowCount, columnCount;
    uint16_t attributesFollow;
    uint32_t dictionaryCount;
    struct Handle* dictionaries;
    struct Handle seqend;    // R13 to R2004
    uint32_t ownedCount;     // R2004: the attributes listed in its references
} AcdInsertBody;

struct AcdDimStyleOverride;

// DIMENSION (R12 kind 23; R13 kinds 20 to 26): drawn as a one-cell insert of its block.
typedef struct AcdDimensionBody {
    double insertion[3];       // 12/22/32
    double definition2[3];     // 13
    double definition3[3];     // 14
    double definition4[3];     // 15
    double definition[3];      // 10
    double definition5[3];     // 16
    double textMiddle[3];      // 11
    double leaderLength;
    double rotation;
    double textRotation;
    double oblique;
    double horizontal;
    double scale[3];
    int16_t blockIndex;
    uint16_t unused;
    int16_t styleIndex;
    uint8_t type;
    char text[257];
    struct AcdDimStyleOverride* overrides;
} AcdDimensionBody;

// ATTRIB (R12 kind 16, R13 kind 2), in the order its readers fill it.
typedef struct AcdAttribBody {
    double insert[3];
    uint8_t attributeFlags;    // 70
    uint16_t fieldLength;      // 73
    double height;
    double spare;
    double rotation;
    double widthFactor;
    double oblique;
    double align[2];
    int16_t styleIndex;
    uint8_t generationFlags;   // 71
    uint8_t hJustify;          // 72
    uint8_t vJustify;          // 74
    uint8_t spareByte;
    uint16_t spareWord;
    double one;
    char prompt[257];
    char tag[257];             // 2
    char value[257];           // 1
} AcdAttribBody;

// ATTDEF (R12 kind 15, R13 kind 3), in the order its readers fill it.
typedef struct AcdAttdefBody {
    double insert[3];
    double height;
    double spare;
    double rotation;
    double widthFactor;
    double oblique;
    double align[2];
    int16_t styleIndex;
    uint8_t generationFlags;   // 71
    uint8_t hJustify;          // 72
    uint8_t vJustify;          // 74
    uint8_t spareByte;
    uint16_t spareWord;
    double one;
    uint8_t attributeFlags;    // 70: 1 invisible, 2 constant, 4 verify, 8 preset
    char prompt[257];          // 3
    char tag[257];             // 2
    char defaultValue[257];    // 1
} AcdAttdefBody;

// TEXT (R12 kind 7, R13 kind 1) and MTEXT (R13 kind 44), in the order their readers fill it.
typedef struct AcdTextBody {
    double insert[3];
    double height;
    double spare1;
    double rotation;
    double widthFactor;
    double oblique;
    double align[2];
    int16_t styleIndex;
    uint8_t generationFlags;
    uint8_t hJustify;
    uint8_t vJustify;
    uint8_t direction;
    uint16_t spare2;
    double spacingFactor;
    uint32_t isMText;
    char text[257];
    uint32_t mtextLength;
    char* mtext;
    double rectWidth;
    uint32_t backgroundFill;
    double backgroundScale;
    uint32_t backgroundColour;
    double rectHeight;
    double spare3;
} AcdTextBody;

// A HATCH boundary edge: its type and the variant of that type (angles in radians).
typedef struct AcdHatchVertex {
    double x, y, bulge;
} AcdHatchVertex;

typedef struct AcdHatchEdge {
    int16_t edgeType;   // 1 line, 2 circular arc, 3 elliptic arc, 4 spline, 0 a polyline path's polyline
    union {
        struct {
            double startX, startY, endX, endY;
        } line;
        struct {
            double centerX, centerY, radius, startAngle, endAngle;
            int16_t counterClockwise;
        } arc;
        struct {
            double centerX, centerY, majorX, majorY, ratio, startAngle, endAngle;
            int16_t counterClockwise;
        } ellipse;
        struct {
            int32_t degree;
            int16_t rational, periodic;
            int32_t knotCount, controlCount;
            double* knots;
            double (*controlPoints)[3];
            double* weights;
        } spline;
        struct {
            int16_t closed, hasBulge;
            int32_t vertexCount;
            AcdHatchVertex* vertices;
        } polyline;
    } u;
} AcdHatchEdge;

typedef struct AcdHatchPath {
    uint32_t pathFlags;   // 2 polyline path, 4 derived, 0x80 skipped
    int32_t edgeCount;
    AcdHatchEdge* edges;
    int32_t sourceCount;
} AcdHatchPath;

// A HATCH pattern definition line (angle in radians; dashes positive, gaps negative).
typedef struct AcdHatchPatternLine {
    double angle;
    double baseX, baseY;
    double offsetX, offsetY;
    int16_t dashCount;
    double* dashes;
} AcdHatchPatternLine;

// The gradient block of a HATCH (colours as the file stores them).
typedef struct AcdGradient {
    double gradAngle;
    double gradShift;
    int32_t gradSingleColour;
    double gradTint;
    int32_t gradColourCount;
    uint32_t* gradColours;
    char gradName[256];
} AcdGradient;

// HATCH (R13 class code 0xFFFD, R2000 kind 78).
typedef struct AcdHatchBody {
    double elevation;
    char patternName[32];
    int16_t solidFill;
    int16_t associative;
    int32_t pathCount;
    int32_t spare1;
    AcdHatchPath* paths;
    int16_t hatchStyle;
    int16_t patternType;
    double patternAngle;
    double patternScale;
    int16_t patternDouble;
    int16_t defLineCount;
    AcdHatchPatternLine* defLines;
    double pixelSize;
    int32_t gradientFlag;
    int32_t spare2;
    AcdGradient gradient;
} AcdHatchBody;

// IMAGE (class code 0xFFF9) and WIPEOUT (0xFFF5).
typedef struct AcdImageBody {
    double insertion[3];
    double uVector[3];    // one pixel along a row
    double vVector[3];    // one pixel along a column
    double pixelWidth, pixelHeight;
    uint16_t displayFlags;
    uint8_t clipping;     // 1: clipped by the outline
    uint8_t brightness, contrast, fade;
    uint8_t clipBoundaryType;
    int16_t imageDefIndex;   // -1: none
    uint32_t outlineTag;
    int32_t outlineCount;
    AcdPolylineVertex* outline;   // the clip outline (or the frame) in drawing coordinates
    int32_t clipVertexCount;
    double (*clipVertices)[2];    // pixel coordinates
} AcdImageBody;

// SHAPE (R12 kind 4, R13 kind 33): the style entry holding the shape file and the shape's
// number in it (a shape file numbers its shapes up to 65,535).
typedef struct AcdShapeBody {
    double insert[3];
    double size;
    double rotation;
    double widthFactor;
    double oblique;
    uint8_t styleIndex;
    uint16_t shapeNumber;
} AcdShapeBody;

// LEADER (R13 kind 45).
typedef struct AcdLeaderBody {
    uint16_t arrowheadFlag;   // 71: 0 no arrowhead
    int16_t vertexCount;      // 76
    uint16_t pathType;        // 72: 0 straight, else fitted
    double (*vertices)[3];
    uint32_t spare[2];
    uint16_t dimStyleIndex;   // 65535 none
    struct AcdDimStyleOverride* overrides;
} AcdLeaderBody;

// TOLERANCE (R13 kind 46): the first fields have the layout of the TEXT body.
typedef struct AcdToleranceBody {
    double insert[3];
    double height;
    double spare1;
    double rotation;
    double widthFactor;
    double oblique;
    double align[2];
    int16_t styleIndex;
    uint8_t generationFlags;
    uint8_t hJustify;
    uint8_t vJustify;
    uint8_t spareByte;
    uint16_t spareWord;
    double spacingFactor;
    double gap;
    char text[1024];          // fields split by "%%v", rows by line feeds
    int16_t dimStyleIndex;
    struct AcdDimStyleOverride* overrides;
} AcdToleranceBody;

// MLINE (R13 kind 47): point j of element k is points[k * vertexCount + j].
typedef struct AcdMlineBody {
    int16_t vertexCount;
    int16_t elementCount;
    int32_t styleIndex;       // -1 none
    double (*points)[3];
} AcdMlineBody;

// ACAD_TABLE (kind 0xFFF0): a grid of cells filled by the R2004 reader.
typedef struct AcdTableCell {
    int16_t cellType;         // 1 text, 2 block
    uint16_t edgeFlags;
    int16_t merged;
    uint32_t autofit;
    uint32_t columnSpan, rowSpan;
    double cellRotation;
    char* text;
    double blockScale;
    uint32_t attributeFlag;
    void* attributeDefs;
    char* attributeText;
    int32_t hasOverrides;
    uint32_t cellOverrideFlags;
    uint8_t virtualEdgeFlags;
    uint16_t cellAlignment;        // bit 0
    uint32_t backgroundNone;       // bit 1
    uint32_t backgroundColour;     // bit 2
    uint32_t contentColour;        // bit 3
    double textHeight;             // bit 5
    uint32_t borderColour[4];      // top, right, bottom, left: bits 6 to 9
    uint8_t borderLineweight[4];   // bits 10 to 13
    uint16_t borderVisible[4];     // bits 14 to 17; 0 hidden
} AcdTableCell;

typedef struct AcdTableBody {
    double insert[3];
    double direction[3];
    double scale[3];
    double rotation;
    uint32_t hasAttributes;
    uint32_t ownedCount;      // the attribute records it owns
    int32_t rowCount, columnCount;
    double* rowHeights;
    double* columnWidths;
    int16_t styleIndex;       // -1 none
    AcdTableCell* cells;      // rowCount x columnCount, row by row
    int32_t hasOverrides;
    uint32_t overrideFlags;
    uint32_t titleSuppressed;              // bit 0
    int16_t flowDirection;                 // bit 2
    double horizontalMargin;               // bit 3
    double verticalMargin;                 // bit 4
    uint32_t titleTextColour, headerTextColour, dataTextColour;   // bits 5, 6, 7
    uint32_t fillNone[3], fillColour[3];   // bits 8 to 13
    uint16_t titleAlignment, headerAlignment, dataAlignment;      // bits 14, 15, 16
    double titleTextHeight, headerTextHeight, dataTextHeight;     // bits 20, 21, 22
} AcdTableBody;

// One drawable record of a proxy entity's graphics (types 2 to 13); the first record is the
// entity's body, the others and every array separate blocks of the list.
enum { ACD_PROXY_TEXT = 128 };
typedef struct AcdProxyRecord {
    int32_t type;
    int32_t spare;
    union {
        struct { double centre[3], radius, normal[3]; } circle;                 // 2
        struct { double points[3][3]; } circle3;                                // 3
        struct { double centre[3], radius, normal[3], start[3], sweep; int32_t arcType; } arc;   // 4
        struct { double points[3][3]; int32_t arcType; } arc3;                  // 5
        struct { int32_t count; double (*points)[3]; } polyline;               // 6, 7
        struct {
            int32_t rows, columns;
            double (*points)[3];
            int32_t* edgeColours;
            int32_t* edgeLayers;
            int32_t* edgeLinetypes;
            uint8_t* edgeVisibility;
        } mesh;                                                                 // 8
        struct {
            int32_t vertexCount;
            double (*vertices)[3];
            int32_t faceCount;
            int32_t* faceCounts;
            int32_t indexCount;
            int32_t* indices;
            int32_t* edgeColours;
            int32_t* edgeLayers;
            int32_t* edgeLinetypes;
            uint8_t* edgeVisibility;
        } shell;                                                                // 9
        struct { double position[3], normal[3], direction[3], height, widthFactor, oblique; char* text; } text;   // 10
        struct {
            double position[3], normal[3], direction[3];
            char* text;
            int32_t length, raw;
            double height, widthFactor, oblique, tracking;
            char* fontName;
        } styled;                                                               // 11
        struct { double points[2][3]; } xline;                                  // 12, 13
    } u;
    int32_t colour;           // -1 the entity's
    int32_t layer;            // -1 the entity's
    int32_t linetype;
    int32_t fill;
    struct AcdProxyRecord* next;
} AcdProxyRecord;
