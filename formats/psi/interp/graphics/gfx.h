// The graphics state, paths, the polygon map, clipping, filling and stroking. Geometry is
// in device space (y up); nothing here rasterises: painting leaves through the device
// callback as polygons (code 6), polylines (code 5) and clip messages (code 4).
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "ops.h"

// ---- paths ----
enum { PS_PATH_BLOCKS = 300, PS_PATH_BLOCK = 300, PS_PATH_MAX = PS_PATH_BLOCKS * PS_PATH_BLOCK };
struct PsPathPoint {
    int32_t kind;  // 0 moveto, 1 lineto, 2 curve point
    float x, y;
};
struct PsPath {
    PsManaged header;
    int32_t pointCount;
    // Most paths are a glyph or a shape of a few hundred points: the first blocks are listed
    // in the record, a table of all PS_PATH_BLOCKS is made only for a path that outgrows them.
    int32_t blockSlots;
    PsPathPoint** blocks;
    PsPathPoint* firstBlocks[4];
    int32_t hasBBox;
    float bbox[4];
    int32_t hasCurves;
};
PsPath* PS_NewPath();
void PS_FreePath(PsPath* p);
PsPath* PS_CopyPath(const PsPath* p);
void PS_ClearPath(PsPath* p);
// A path no one else holds emptied as a new one, its first blocks kept; 0 when others hold it.
int PS_PathEmpty(PsPath* p);
PsPathPoint* PS_PathPointAt(const PsPath* p, int32_t i);
int32_t PS_PathAddPoint(PsPath* p, int32_t kind, float x, float y, int relative, int deviceCoordinates);
// A shown glyph's device outline moved to (ox, oy), a point at a time as PS_PathAddPoint takes
// device points, with a move first when the outline starts with none.
void PS_PathAddShownOutline(PsPath* p, const uint8_t* kinds, const float (*xy)[2], int32_t n, float ox, float oy);
// The same for an outline known plain (it starts with a move, no move follows a move, every
// coordinate under 1e30 in size) moved by an origin under 1e30: no point can be refused or
// dropped, so they are copied. False, adding nothing, when the path is not empty, has a box or
// the outline passes its first block.
bool PS_PathAddPlainOutline(PsPath* p, const uint8_t* kinds, const float (*xy)[2], int32_t n, float ox, float oy);
// A glyph's outline through m: a move first, each contour closed before the next and at the end;
// a point refused (not a number, outside the box, past the limit) is left out and the rest go on.
void PS_PathAppendOutline(PsPath* p, const float* xy, const uint8_t* kinds, size_t n, const PsMatrix& m);
// One glyph of a run: its outline's points already through the linear part of its matrix, as
// PS_PathAppendOutline takes them (a * x + c * y, b * x + d * y, in float), and the matrix's
// translation. plain: every point finite and every kind 0 (move) or 1 (line), with box their
// extremes (min x, min y, max x, max y); a glyph not plain is left to the path. steps (or
// null): for each point the larger of its x and y distances from the point before, no more
// than they are; leastStep: no more than the least step of a line (0 when not known).
struct PsPlacedOutline {
    const float* xy;
    const uint8_t* kinds;
    size_t n;
    float e, f;
    int32_t plain;
    float box[4];
    const float* steps;
    float leastStep = 0;
};
// The points a fill sends for the path PS_PathAppendOutline makes of the glyphs in turn: the
// same path with its near points removed (PS_PathRemoveNearPoints' tolerance), its open
// subpaths closed (PS_PathCloseAll) and each coordinate as PS_DeviceInt; the count. -1 when
// the path would refuse a point or its limit be near, a glyph is not plain or lies where
// device values saturate: the caller then builds the path itself. kinds and points (x, y
// pairs) are the caller's buffers, grown as needed. With also: the same points as
// PsPolygon::scaledPoints holds them (scaledMade: only when every row lies inside (-2^19, 2^19])
// and the startCount indices of the moves after the first point, as PsPolygon::partStarts; in
// buffers of the caller's, grown as needed.
struct PsPlacedAlso {
    std::vector<int32_t>* scaled;
    std::vector<int32_t>* starts;
    bool scaledMade;
    int32_t startCount;
};
int32_t PS_PlacedOutlinesToIntArrays(const PsPlacedOutline* glyphs, size_t count, double tolerance,
                                     std::vector<uint8_t>* kinds, std::vector<int32_t>* points,
                                     PsPlacedAlso* also = nullptr);
int32_t PS_PathGetPoint(const PsPath* p, int32_t i, float* x, float* y, int deviceCoordinates);
int PS_PathSetCurrentPoint(PsPath* p, float x, float y);
int PS_PathClose(PsPath* p);
int PS_PathCloseAll(PsPath* p);
int PS_PathInsertPoint(PsPath* p, int32_t i);
int PS_PathDeletePoint(PsPath* p, int32_t i);
int PS_PathReverse(PsPath* p);
int32_t PS_PathRemoveNearPoints(PsPath* p, double tolerance);
int PS_PathSetBBox(PsPath* p, float llx, float lly, float urx, float ury);
int PS_PathBBox(PsPath* p, float* llx, float* lly, float* urx, float* ury, int deviceCoordinates);
int PS_PathFlatten(PsPath* p);
// PS_PathFlatten that also gives each curve's steps: its count of points after the first, then
// their curve parameters (the last 1). With `known` steps of the same path elsewhere (the same
// points moved), the curves take those steps instead of searching them: the points are where
// the search would put them, as long as it would take the same steps.
int PS_PathFlattenSteps(PsPath* p, std::vector<double>* steps, const std::vector<double>* known);
int PS_FlattenCurve(const double* p0, const double* c1, const double* c2, const double* p3, double flatness,
                    double* outXY, int32_t* outCount);
void PS_BezierPoint(const double* p0, const double* c1, const double* c2, const double* p3, double t, double* out);
// Arrays of the points from start: kinds (one byte each) and doubles or int32 pairs.
int32_t PS_PathToArrays(PsPath* p, int32_t start, int32_t count, uint8_t** kinds, double** points);
int32_t PS_PathToIntArrays(PsPath* p, int32_t start, int32_t count, uint8_t** kinds, int32_t** points);
void PS_FreePathArrays(uint8_t* kinds, void* points);
// Tables a painting function keeps for its next call (glyphs are painted by the thousand); a
// call made while they are in use (a procedure painting inside it) takes tables of its own.
// T, a type of the caller's own, holds the tables.
template <class T> class PsKeptTables {
public:
    PsKeptTables() : mine_(!InUse()) { InUse() = true; }
    ~PsKeptTables() {
        if (mine_) InUse() = false;
    }
    PsKeptTables(const PsKeptTables&) = delete;
    PsKeptTables& operator=(const PsKeptTables&) = delete;
    T& operator*() { return mine_ ? Kept() : own_; }
    T* operator->() { return &**this; }

private:
    static T& Kept() {
        thread_local T kept;
        return kept;
    }
    static bool& InUse() {
        thread_local bool inUse = false;
        return inUse;
    }
    bool mine_;
    T own_;
};
// The same of the whole path into tables the caller keeps (at least one entry each).
int32_t PS_PathToBuffers(PsPath* p, std::vector<uint8_t>* kinds, std::vector<double>* points);
int32_t PS_PathToIntBuffers(PsPath* p, std::vector<uint8_t>* kinds, std::vector<int32_t>* points);
// A device value as an int32: saturated at +-2^30, NaN as 0.
int32_t PS_DeviceInt(double v);
int32_t PS_ArcToCurves(const float* centre, int clockwise, float radius, float angle1, float angle2,
                       float pieces[5][8]);
int PS_ArcTangentPoints(const float* p0, const float* p1, const float* p2, float radius, float result[4]);
void PS_CornerToCurve(const float* start, const float* corner, const float* end, float curve[6]);
void PS_CornerToCurveBy(const float* start, const float* corner, const float* end, float factor, float curve[6]);
// The control-point factor of an arc piece of the given sweep.
float PS_ArcFactor(double sweepRadians);
int PS_PathContainsPoint(PsPath* p, int rule, float x, float y);
int PS_PathStrokeContainsPoint(PsPath* p, float x, float y);
int PS_PathsIntersect(PsPath* p, PsPath* other);
// Pieces of the segment inside the polygon by the rule, as int32 x0 y0 x1 y1 each (room for
// maxPieces); the count found.
int32_t PS_ClipSegmentToPolygon(int rule, int32_t count, const int32_t* points, const uint8_t* kinds,
                                const int32_t* start, const int32_t* end, int32_t* pieces, int32_t maxPieces);

// ---- the polygon map ----
struct PsPointList;
struct PsPolyMap;
PsPointList* PS_NewPointList();
int PS_PointListAdd(PsPointList* l, double x, double y);
int32_t PS_PointListCount(const PsPointList* l);
const double* PS_PointListXY(const PsPointList* l);  // x, y pairs
PsPointList* PS_PointListNext(const PsPointList* l);
void PS_FreePointList(PsPointList* l);  // the whole chain
PsPolyMap* PS_NewPolyMap();
PsPolyMap* PS_CopyPolyMap(const PsPolyMap* m);
void PS_FreePolyMap(PsPolyMap* m);
int PS_PolyMapAddPolygon(PsPolyMap* m, const PsPointList* points);
int PS_PolyMapSplit(PsPolyMap* m);  // 2 when the map grew past its edge limit
int PS_PolyMapTraceFaces(PsPolyMap* m);
int PS_PolyMapMergeHoles(PsPolyMap* m);
int PS_PolyMapDropHoles(PsPolyMap* m);
int PS_PolyMapKeepInside(PsPolyMap* m, int nonzero);
int PS_PolyMapIntersect(PsPolyMap* m, const PsPolyMap* other);
int32_t PS_PolyMapFaceCount(const PsPolyMap* m);
PsPointList* PS_PolyMapFaceLoops(const PsPolyMap* m, int32_t face);
int32_t PS_PolyMapEdgeCount(const PsPolyMap* m);
// A traced map whose remaining steps (faces against edges and faces) would take too long.
int PS_PolyMapTooHeavy(const PsPolyMap* m);
// The split edges a map may grow to; beyond it the caller sends the polygon unresolved.
enum { PS_POLYMAP_EDGE_LIMIT = 30000 };

// ---- clipping ----
struct PsClipRecord {
    int32_t kind;  // 0 axis-aligned rectangle, 1 general path
    int32_t rule;  // 0 nonzero, 1 even-odd
    float xmin, ymin, xmax, ymax;
    int32_t firstPoint, pointCount;
};
enum { PS_CLIP_RECORDS = 15 };
struct PsClip {
    PsManaged header;
    PsPath* clipPath;
    int32_t recordCount;
    PsClipRecord records[16];
};
// The clip message of device code 4; 0 records and 0 points: do not clip.
struct PsClipMessage {
    int32_t recordCount;
    PsClipRecord* records;
    int32_t pointCount;
    double* points;
    uint8_t* kinds;
};
struct PsGState;
PsClip* PS_NewClipRecord(const PsClip* source);
int PS_InitClip(PsGState* g);
int PS_ClipToPath(int rule);
int PS_SendClipToDevice(PsGState* g);
int PS_ClipPath();
int PS_ClipIntersectRegions(PsPath* clipPath, PsPath* path);
uint32_t PS_PathToRegion(PsPath* path, int32_t count);  // an os region handle, 0 when none or too costly
int PS_RegionToPath(PsPath* path, const uint8_t* regionData, uint32_t size);
int PS_PathIsRectangle(PsPath* path, float box[4]);
PsPolyMap* PS_PathToPolyMap(PsPath* path, int rule);
int PS_ClipPolyMapAdd(int rule);
PsClip* PS_CurrentClip(PsGState* g);

// ---- the graphics state ----
// The current font as font selection copied it out of the font dictionary.
struct PsFontState {
    PsObject font;                // null: no current font
    int32_t typeCode;             // FontType, +100 Device, +200 accepted by the device
    const char* glyphNames[256];  // into the encoding's cells
    int16_t glyphNameLengths[256];
    float widths[256][2];         // device-accepted fonts
    float fontMatrix[6];
    PsObject subrs, otherSubrs;
    int32_t lenIV;
    PsObject glyphProc;
    int32_t procKind;             // 1 BuildGlyph, 0 BuildChar
    int32_t composite[5];         // marker, achar, bchar, adx, ady
};
struct PsGState {
    float ctm[6];
    void* fillColorSpace;
    void* strokeColorSpace;
    int16_t fillDeviceColor[4];
    int16_t strokeDeviceColor[4];
    int32_t cubeSize, cubeLevels, grayRampSize;
    PsList* clipList;  // of PsClip*, the last current
    PsPath* path;
    PsPolyMap* clipPolyMap;
    int32_t fontState[4];
    float lineWidth;
    int32_t lineCap, lineJoin;
    float miterLimit;
    int32_t dashCount;
    float dashOffset;
    float dashLengths[16];
    PsObject blackGeneration, undercolorRemoval;
    PsObject transfer[4];
    float screenFrequency[4];
    int32_t screenAngle[4];
    PsObject screenSpot[4];
    float flatness;
    float smoothness;
    int32_t deviceResolution;
    int32_t xScale, yScale;
    int32_t strokeAdjust, overprint;
    PsObject halftone;
    int32_t halftonePhase[2];
    int32_t nullDevice;
    int32_t collectGlyphPaths;
    int32_t clipReset;
    int32_t textState[5];
    int32_t clampToPage;
    int32_t blendMode;
    float strokeAlpha, fillAlpha;
    int32_t flags;
    void* softMask;
    PsFontState font;
};
struct PsGStateObject {
    PsManaged header;
    PsGState g;
    PsObject pageDevice;  // null: none
};
extern PsGState* g_psGState;
// The current graphics state (the last object of the current save level), made on first use.
PsGState* PS_GS();
PsGStateObject* PS_CurrentGStateObject();
int PS_InitGState(PsGState* g);
PsGStateObject* PS_NewGStateObject(const PsGStateObject* source);
int PS_GSave();
int PS_GRestore();
int PS_GRestoreAll();
int PS_CopyGState(const PsGStateObject* source, PsGStateObject* destination);
int PS_RunDataProc(const PsObject* argument, const PsObject* procedure);
// The save machinery's side: a new level's first state, and the list of a level.
int PS_GStateOnSave(PsList* newLevelList);
// restore's side of the states: a popped level's list emptied from the top, remembering the
// first page device that differs from the one of the state restore returns to; then, once the
// levels are gone, that page ended (reason 2) and the current one begun.
void PS_GStatesLeaveLevel(PsList* levelList, const PsObject* restoredDevice, PsObject* remembered);
void PS_GStateRestorePage(const PsObject* remembered);
// The restored state told to the device (its clip) and, unless the context's font lock or a
// width measurement says no, its font made current again.
void PS_GStateRestoreDevice();
// Filled by the text engine: makes the state's font the current one again.
extern void (*PS_SelectGStateFontHook)(PsGState* g);
const PsObject* PS_GetPageDevice(const PsGStateObject* g);
void PS_SetPageDevice(PsGStateObject* g, const PsObject* pageDevice);
void PS_SetClipCount(PsClip* c, int32_t count);
PsClipRecord* PS_ClipBox(PsClip* c);
PsList* PS_LevelGStates(int32_t level);  // level 0 the outermost
PsList* PS_CurrentLevelGStates();  // PS_LevelGStates(PS_CurrentLevel()), found directly
// The PDF runs' table of 32 records.
enum { PS_PDF_GSTATES = 32 };
int PS_AllocPdfGStates();
PsMatrix PS_DefaultMatrix();
PsMatrix PS_CTM();
// Device grey of the current colour (0..255).
void PS_CurrentDeviceColor(int16_t out[4]);

// ---- filling ----
struct PsPolygon {
    int32_t rule;
    int16_t fillColor[4];
    int16_t strokeColor[4];
    int32_t pointCount;
    int32_t* points;
    uint8_t* kinds;
    // Made by a sender that has them at hand, null otherwise; a driver storing points as
    // 4096 x, -4096 y copies them instead of converting. scaledPoints: the points so, every
    // row inside (-2^19, 2^19]. partStarts: the indices of the moves after the first point.
    const int32_t* scaledPoints = nullptr;
    const int32_t* partStarts = nullptr;
    int32_t partStartCount = 0;
};
enum : uint32_t {
    PS_DEV_COMPONENTS = 0x0040, PS_DEV_FILL_EVENODD = 0x0200, PS_DEV_FILL_NONZERO = 0x0400,
    PS_DEV_CLIP_CURVES = 0x0800, PS_DEV_STROKE_CURVES = 0x1000, PS_DEV_FILL_CURVES = 0x2000
};
// Scanline filling beyond this many rows, or this much work, sends the polygon unresolved.
enum { PS_SCANLINE_ROWS_MAX = 100000 };
constexpr int64_t PS_SCANLINE_WORK_MAX = 60000000;
// The rule-resolution work one fill or stroke may spend (map: points squared, spans: rows
// times points, complexity tests: edge pairs); past it the remaining polygons go out
// unresolved.
constexpr int64_t PS_FILL_WORK_MAX = 20000000;
// Without a point limit, polygons of more points than this go out unresolved.
enum { PS_POLYMAP_POINTS_MAX = 20000 };
int PS_FillPath(int rule, PsPath* path);
// True when PS_FillPath(rule, path) would send a path of lines to the device as its near-point
// and closing passes leave it (PS_PathRemoveNearPoints at 1e-6, PS_PathCloseAll, PS_DeviceInt
// coordinates), unresolved: no pattern to paint, no glyph collection, a device that flattens
// and fills the rule, no clamp to the page.
bool PS_FillSendsPathAsItIs(int rule);
// The PDF fill operators' fill: Pattern spaces (tiling cells by their BBox, shading
// patterns) and plain polygons, neither resolved nor clipped here.
int PS_FillWithPattern(int rule, PsPath* path);
// A PDF tiling pattern's cell (its PaintProc a content stream): run by the PDF reader with
// the cell's state set up; 1 on an error.
extern int (*PS_PdfPatternCellHook)(const PsObject* pattern);
// The image painter (kind 0 image, 1 imagemask, 2 colorimage, 3 a PDF image; the inline flag),
// in interp/psimage.cpp.
int PS_PaintImage(int kind, int inlineFlag);
int PS_RegisterImageOps(PsHandlerEntry* out, int32_t capacity);

// ---- smooth shadings (device code 22) ----
enum { PS_SHADING_STOPS = 20, PS_SHADING_BOUNDS_MAX = 40 };
struct PsShading {
    uint8_t shadingType;  // 2 axial, 3 radial
    int32_t flags;        // bit 0: the whole clip area
    PsPolygon* polygon;   // the area otherwise
    int16_t stopColors[PS_SHADING_STOPS][4];
    uint8_t stopCount;
    float stopPositions[PS_SHADING_STOPS];
    int32_t extendFlags;  // bit 0: radial with its start circle extended; bit 1: the area past its
                          // end circle, which holds the start circle, takes the end colour
    int32_t coords[6];    // device x 4096, y negated
    int32_t axisAngle;    // 0, 90, 180, -90 for an axis along x or y
    int32_t rotation;     // degrees of a shading pattern's Matrix
};
// Sends the shading dictionary's record; nothing for types other than 2 and 3 or a shading
// that cannot be evaluated. 1 when the device refuses it.
int PS_ShadingFill(const PsObject* shading, int wholeArea, PsPolygon* polygon, int32_t rotation);
int PS_ChooseFillMode(const PsPolygon* polygon);
int PS_FillPolygon(PsPolygon* polygon, int mode);
PsPolyMap* PS_PolygonToPolyMap(const PsPolygon* polygon);
int PS_EmitPolyMapFaces(const PsPolygon* polygon, PsPolyMap* map);
int PS_ScanlineFill(const PsPolygon* polygon);
int PS_EmitPolygon(PsPolygon* polygon);
int PS_PolygonIsComplex(const PsPolygon* polygon);
int PS_SegmentIntersectInt(const int32_t* a0, const int32_t* a1, const int32_t* b0, const int32_t* b1,
                           int32_t* point);

// ---- stroking ----
struct PsPolyline {
    float width;
    int32_t dashCount;
    float dashLengths[16];
    float dashOffset;
    int32_t cap, join;
    float miterLimit;
    int16_t color[4];
    int32_t pointCount;
    double* points;
    uint8_t* kinds;
};
int PS_StrokeCurrentPath();
float PS_StrokeWidthToDevice();
int PS_StrokeMode(const PsPolyline* record);
int PS_BuildStrokeOutline(PsPolyline* record);
int PS_ScaleToDevice(PsPolyline* record);
int PS_StrokePathToOutline();
int PS_StrokeCap(PsPolygon* polygon, int32_t w, const double* point, const double* toward, int32_t cap, int atStart);
int PS_StrokeJoin(PsPolygon* polygon, int32_t w, const double* vertex, const double* segmentEnd,
                  const double* neighbourEnd, int32_t join, float miterLimit);
int PS_CapShape(PsPolygon* polygon, double angle, int32_t w, int32_t cap, int atStart, const double* at);

int PS_AddPolylineToPath(PsPath* to, const double* pts, int32_t n);
int PS_AddPolygonToPath(PsPath* to, const PsPolygon* p);
int PS_SegmentOutlinesToPath(PsPath* to, const double* pts, int32_t n, float width);
int PS_DashToPath(PsPath* to, const double* pts, int32_t n, float width, const float* lengths, int32_t count,
                  float offset);
