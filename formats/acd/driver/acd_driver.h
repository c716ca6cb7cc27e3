// The import driver's own records and routines, shared by the driver's files and the
// converters; readers see only acd_reader.h.
#pragma once

#include "acd_reader.h"
#include "entities/acd_bodies.h"
#include "vx/eel.h"
#include "vx/efl.h"
#include "vx/obj.h"
#include "vx/sel_os.h"

#include <stddef.h>
#include <stdint.h>

// ---- Constants the drawings and the converters share ----

#define ACD_PI 3.1415926534
#define ACD_DEG 57.29577951654374

enum {
    ACD_ERR_FAILED = -1,
    ACD_ERR_BAD_FILE = -6401,
    ACD_ERR_NO_MEMORY = -6403,
    ACD_ERR_READ = -6405,
};

enum {
    ACD_MSG_PROGRESS = 301,
    ACD_MSG_LINETYPE_CLASH = 899,
    ACD_MSG_XREF_READING = 904,
    ACD_MSG_XREF_NOT_OPENED = 930,
    ACD_MSG_VECTOR = 931,
    ACD_MSG_REFUSED = 941,
    ACD_MSG_NOT_SUPPORTED = 948,
    ACD_MSG_OVERLAY_MISSING = 957,
    ACD_MSG_READER_FAULT = 2708,
    ACD_MSG_SECURED = 2929,
};

enum {
    ACD_FMT_R12 = 0x28220000,
    ACD_FMT_R13 = 0x281E0000,
    ACD_FMT_R14 = 0x28250000,
    ACD_FMT_R2000 = 0x28260000,
    ACD_FMT_R2000B = 0x28270000,
    ACD_FMT_R2004 = 0x28310000,
    ACD_FMT_DXF = 0x28180000,
    ACD_FMT_DXF_TARGET = 0x8090000,
};

enum { ACD_BLOCK_PAGE = 512, ACD_BLOCK_PAGES = 15 };

// ---- Records ----

typedef struct AcdTransform {
    double m[4][4];
    double sx, sy;
} AcdTransform;

typedef struct AcdLineStyle {
    AcdLinetype linetype;
    uint32_t styleId;   // engine dash number; 0 continuous
    uint32_t spare;
} AcdLineStyle;

typedef struct AcdViewContext {
    struct AcdViewContext* next;
    AcdEntityHeader viewportHeader;
    AcdViewportBody viewportBody;
    double scale[3], paperCentre[3], modelPoint[3];
    EEL_MER* clipRect;
    AcdTransform transform;
    EEL_OBJECT* targetList;
    AcdLineStyle* lineStyles;
    int32_t lineStyleCount;
    int32_t frameDrawn, planView;
} AcdViewContext;

typedef struct AcdLayerSlot {
    AcdLayerRecord record;
    uint16_t attribute;
} AcdLayerSlot;


typedef struct AcdBlockSlot {
    char name[260];
    Handle handle;
    double base[3];
    uint32_t flags;
    AcdStoredEntity* first;
    AcdStoredEntity* last;
    int32_t entityCount;
    // Expansion: on the chain of blocks being expanded, refusal already logged, and the
    // entities one insert of it converts (costState 2 once known).
    uint8_t expanding;
    uint8_t refusalLogged;
    uint8_t costState;
    uint64_t cost;
} AcdBlockSlot;

typedef struct AcdElementSet {
    EEL_OBJECT* model;
    EEL_OBJECT* paper;
    EEL_OBJECT** layouts;
} AcdElementSet;

// The insert whose groups wait for its attributes: one cell's groups for an INSERT, the
// gathering groups of all cells for a MINSERT.
typedef struct AcdPendingInsert {
    AcdElementSet* cells;
    int32_t rows, columns;
    double rowSpacing, columnSpacing;
    int32_t parentColour;
    uint16_t parentLinetype;
    AcdLayerSlot* layer;
} AcdPendingInsert;

// Block expansion stops past this many converted entities in one load, and refuses nesting
// deeper than this.
enum { ACD_EXPANSION_BUDGET = 20000000, ACD_MAX_INSERT_DEPTH = 64 };

typedef struct AcdReport {
    char* text;
    int32_t length;
    int32_t capacity;
} AcdReport;

enum { ACD_REPORT_FOUND, ACD_REPORT_FONTS, ACD_REPORT_UNRESOLVED, ACD_REPORT_BLOCK_ATTRIBUTES, ACD_REPORTS };

// The driver's one state record; a nested read saves and restores it whole.
typedef struct AcdDriverState {
    char fileName[1024];
    AcdFileInfo* fileInfo;
    AcdHeaderVars* headerVars;
    int32_t nested;
    int32_t readerFamily;
    AcdLayerSlot* layerSlots;
    int32_t layerSlotCount;

    AcdTextStyle* textStyles;
    int32_t textStyleCount;
    AcdTableStyle* tableStyles;
    int32_t tableStyleCount;
    AcdViewportRecord* viewports;
    int32_t viewportCount;
    AcdImageDef* imageDefs;
    int32_t imageDefCount;
    AcdMlineStyle* mlineStyles;
    int32_t mlineStyleCount;
    AcdDictionary* dictionaries;
    int32_t dictionaryCount;
    AcdSpatialFilter* spatialFilters;
    int32_t spatialFilterCount;
    AcdGroup* groups;
    int32_t groupCount;
    AcdAppId* appIds;
    int32_t appIdCount;
    AcdDimStyle* dimStyles;
    int32_t dimStyleCount;
    AcdValueRecord* wipeoutVariables;
    AcdValueRecord* rasterVariables;

    AcdBlockSlot** blockPages;   // ACD_BLOCK_PAGES at first; grows past them
    int32_t blockPageCount;
    int32_t blockSlotCount;

    AcdViewContext* modelContext;
    AcdViewContext* paperContext;
    AcdViewContext* viewportContexts;
    int32_t contextCount;

    OBJ_Object* targetLayer;
    EEL_OBJECT* targetList;
    EflImportInfo importMap;
    uint8_t* workBuffer;
    double* clipRectangle;   // x1, y1, x2, y2 of the page's clipping rectangle, or NULL
    uint16_t layerBase;
    uint8_t linetypeBase;
    AcdLayerRecord* retainedLayers;
    int32_t retainedCount;
    int32_t retainedCapacity;
    int32_t hideFrozen;
    int32_t cadLayersMade;

    // Dispatch.
    int32_t overlayPending;
    int32_t insertPending;
    AcdEntityHeader pendingHeader;
    EedList* pendingEed;
    int32_t pendingElements;
    int32_t groupsPrepared;
    int32_t layoutsReady;
    int32_t expanding;
    int32_t expandingSpace;
    AcdElementSet* groupTargets;
    int32_t readMode;
    int32_t acisFound;
    struct AcdAcisCache* acisCache;   // the block bodies the library answered in this load
    uint32_t acisRequests;            // bodies this load handed to the library
    uint16_t lastPercent;
    int32_t colourPair[2];

    // Block expansion.
    AcdLayerSlot* currentInsert;
    int32_t blockColour;
    int32_t blockLinetype;
    int32_t insideInsert;
    int32_t spaceOverride;
    AcdPendingInsert pendingInsert;
    int32_t insertDepth;
    uint64_t expandedEntities;
    int32_t budgetLogged;
    struct AcdDimStyleOverride* dimOverrides;   // the dimension being converted
    int32_t blockFlag;   // a dimension's (leader's, reference's) block entities are being converted
    uint32_t eedCounter;

    // Polylines.
    AcdPolylineState polyline;

    // Entry points.
    int32_t mapFactorFree;
    SEL_UPDATE_Box* progressBox;
    SEL_UPDATE_Level* progressLevel;
    int32_t progressSteps;   // steps advanced in this load
    AcdReport reports[ACD_REPORTS];
    char xrefName[260];

    // Page mapping.
    int32_t fillMode;   // $FILLMODE is not 0
    int32_t xrefSeen;   // an insert's extents met an external reference
    // What the outermost inserts drew, when block references are marked (a box of
    // acd_GetInsertExtents; insertExtentsSet 0 while none was added).
    double insertExtents[6];
    int32_t insertExtentsSet;

    // The raster overlay beside the drawing (acd_FindRasterOverlay).
    int32_t overlayKind;   // 1 text reference, 2 resource reference or raster trailer, 3 IG4/RLC trailer
    double overlayX, overlayY, overlayScale, overlayResolution;
    char overlayFile[516];
    int32_t overlayColour;
} AcdDriverState;

namespace acd {
AcdDriverState& State();
// The target layer's edit data, or NULL.
EEL_EDTDESC* EditData();
// The map of the target layer (view property 24), or NULL.
MPL_Map* TargetMap();
} // namespace acd

// ---- Memory: every block of the driver comes from here ----

extern "C" {
void* acd_Alloc(size_t count, size_t size);
void* acd_Calloc(size_t count, size_t size);
void* acd_ReAlloc(void* block, size_t count, size_t size);
void acd_Free(void* block);
// Tests: the n-th allocation from now (1 the next) fails, 0 none; gives the count made since.
void acd_FailAllocationForTests(int32_t n);
int32_t acd_AllocationsForTests(void);

// ---- Drawing records and tables ----
void acd_ReleaseDrawing(void);
void acd_FreeStoredBlocks(void);
void acd_SaveDriverState(AcdDriverState* buffer);
void acd_RestoreDriverState(const AcdDriverState* buffer);
AcdViewContext* acd_NewViewContext(const AcdEntityHeader* header, const AcdViewportBody* body);
void acd_FreeViewContext(AcdViewContext* context);
AcdViewportRecord* acd_FindViewport(const char* name, AcdDriverState* state);
int32_t acd_FindBlockByName(const char* name);
AcdBlockSlot* acd_GetBlockSlot(int32_t index);
AcdBlockSlot* acd_GetBlockSlotAt(int32_t index);
EedList* acd_CopyEed(const EedList* list);
void acd_FreeEed(EedList* list);

// ---- Dispatch ----
int32_t acd_ConvertRasterOverlay(int32_t* colourPair, int32_t space);
int32_t acd_ConvertArcBetween(AcdEntityHeader* header, int32_t* colourPair, int32_t space, const double* first,
                              const double* second);
int32_t acd_DrawPolyfaceFaces(AcdEntityHeader* header, int32_t* colourPair, int32_t space);
int32_t acd_FlushPendingInsert(EedList* eed);
// Inserts (entities/acd_inserts.cpp).
int32_t acd_ConvertInsert(AcdEntityHeader* header, AcdEntityBody* body, int32_t* colourPair, int32_t space);
int32_t acd_ExpandBlockReference(AcdEntityHeader* header, AcdInsertBody* body, int32_t space, int32_t cellCount,
                                 int32_t cellIndex, const AcdSpatialFilter* filter);
AcdViewContext* acd_BeginBlockReference(const AcdSpatialFilter* filter, double x, double y, double z,
                                        double rotation, double sx, double sy, double sz, double bx, double by,
                                        double bz, double ex, double ey, double ez);
void acd_EndBlockReference(AcdViewContext* saved, int32_t cellCount, int32_t cellIndex);
int32_t acd_AttachInsertGroup(EEL_OBJECT* target, EEL_OBJECT* group, const AcdLayerSlot* layer,
                              const AcdLayerSlot* currentInsert);
int32_t acd_ConvertDimension(AcdEntityHeader* header, AcdEntityBody* body, int32_t* colourPair, int32_t space);
// The entities one insert of the block converts, at most the budget plus one.
uint64_t acd_BlockExpansionCost(int32_t blockIndex);
// Counts n more expanded entities against the load's budget: 0 (and the limit logged once)
// when they would pass it.
int32_t acd_ChargeExpansion(uint64_t n);
void acd_LogExpansionLimit(void);
// Tests: a smaller budget than ACD_EXPANSION_BUDGET (0 gives the constant back).
void acd_SetExpansionBudgetForTests(uint64_t entities);
int32_t acd_ReportBlockAttributes(int32_t blockIndex, const AcdStoredEntity* insert, AcdStoredEntity* first,
                                  void* freeArg, void* progress);
// Spatial filters and groups (driver/acd_eed.cpp).
const AcdSpatialFilter* acd_FindSpatialFilter(uint32_t count, const Handle* dictionaries, AcdDriverState* state);
AcdDictionary* acd_FindDictionary(Handle handle, AcdDriverState* state);
AcdSpatialFilter* acd_FindSpatialFilterByHandle(Handle handle, AcdDriverState* state);
const Handle* acd_FindDictionaryEntry(const AcdDictionary* dictionary, const char* name);
AcdElementSet* acd_BuildFilterClips(const AcdSpatialFilter* filter, AcdDriverState* state);
EEL_OBJECT* acd_BuildClipPolygon(const AcdSpatialFilter* filter, AcdViewContext* context, AcdDriverState* state);
int32_t acd_FindHandleSorted(const Handle* handles, uint32_t count, Handle handle);
int32_t acd_PrepareGroupElements(void);
int32_t acd_InstallGroupTargets(const Handle* handle);
void acd_RestoreGroupTargets(void);
int32_t acd_AppendGroupElements(void);
int32_t acd_FindRasterOverlay(void);
// External references and dependency reports (entities/acd_xrefs.cpp).
void acd_AddFileDependency(OBJ_Object* file);
void acd_AddUnresolvedDependency(const char* name);
void acd_AddDependencyName(int32_t list, const char* name);
int32_t acd_FindRasterOverlayIn(const char* folder, const char* drawingName);
int32_t acd_HasReferenceExtension(const char* name, int32_t n);
double acd_ReadScrambledDouble(const uint8_t* bytes);
int32_t acd_ReplaceChar(char* text, char find, char replacement);
int32_t acd_LocateXref(char* path, const struct FLR_FileSpec* parent);
// An external reference's block: its drawing located, listed as a dependency and its
// version probed (1: spec and family filled, the slot's base point from the drawing), or
// listed as unresolved and logged (-1); 0 for an ordinary block.
int32_t acd_LocateBlockReference(AcdBlockSlot* slot, struct FLR_FileSpec* spec, int32_t* family);
// One cell of an insert of an external reference: the located drawing read nested into the
// current views under the insert's transform (an empty group when it is not located, cannot
// be opened, or is already being read); gives the saved views of acd_BeginBlockReference.
AcdViewContext* acd_ExpandExternalReference(const AcdSpatialFilter* filter, AcdEntityHeader* header,
                                            AcdInsertBody* body, AcdBlockSlot* slot, int32_t located,
                                            const struct FLR_FileSpec* spec, int32_t family);
// The nested read itself, on the open file of the located drawing.
AcdViewContext* acd_ReadExternalReference(OBJ_Object* file, const struct FLR_FileSpec* spec, AcdBlockSlot* slot,
                                          int32_t family, AcdInsertBody* body, AcdEntityHeader* header,
                                          const AcdSpatialFilter* filter);

// ---- Entry points ----
int32_t acd_FitDrawingToPage(OBJ_Object* layer, EflImportInfo* map, OBJ_Object* view);
int32_t acd_ReadClippingRectangle(void);
int32_t acd_UseClippingRectangle(void);
// Unites an insert's box into the load's insert extents; the import map's drawing extents
// take them in after the read (acd_ApplyInsertExtents).
void acd_AddInsertExtents(const double* box);
void acd_ApplyInsertExtents(EflImportInfo* map);
// Widens box by the curve centre + u cos t + v sin t for t from t0 to t1 (radians,
// counter-clockwise; t1 at or below t0 wraps by a turn, a span of a turn or more is whole).
void acd_WidenByCurve(double* box, const double* centre, const double* u, const double* v, double t0, double t1);
// A circle, arc or ellipse in the plane of `normal`: the curve's axis vectors in drawing
// coordinates; a circle's or arc's centre comes in its entity coordinates and goes out in
// drawing coordinates. Radius and ratio as the bodies hold them.
void acd_CircleAxes(const double* normal, double radius, double* centre, double* u, double* v);
void acd_EllipseAxes(const double* normal, const double* majorAxis, double ratio, double* u, double* v);
// The box of the block an INSERT or MINSERT draws, offset by its insertion point times the
// factors; rotation, extrusion and grids are not applied.
// Moves every point of path b into the box of path a's line and polyline edges; gives 1.
int32_t acd_GetHatchBoundaryBox(const AcdHatchPath* a, AcdHatchPath* b);
int32_t acd_GetInsertExtents(const AcdStoredEntity* insert, double* box, double fx, double fy, double fz,
                             uint16_t version);
int32_t acd_DrawClipFrame(void);
int32_t acd_WriteOriginalExtents(const EflImportInfo* map);
int32_t acd_WriteApiExtents(void);
void acd_FreeXrecordData(void);

// ---- Emission ----
uint32_t acd_ResolveColour(int32_t colour, const AcdLayerSlot* layer, const AcdLayerSlot* insert, int32_t blockColour,
                           OBJ_Object* layerObject);
int32_t acd_ResolveColourNumber(int32_t colour, const AcdLayerSlot* layer, int32_t blockColour);
uint32_t acd_PenColour(int32_t aci);
void acd_FreePenColours(void);
int32_t acd_NearestColourIndex(uint32_t colour);
int32_t acd_MapByteColour(int32_t value, int32_t flag);
uint32_t acd_ResolveLineStyle(uint16_t linetype, const AcdLayerSlot* layer, const AcdLayerSlot* insert,
                              const AcdViewContext* context, int32_t blockLinetype, int32_t nested,
                              int32_t linetypeBase);
int32_t acd_BuildDashTable(AcdLineStyle* model, AcdLineStyle* styles, AcdViewContext* scaling,
                           AcdDriverState* state);
double acd_ScaleDashLength(const AcdViewContext* context, const EflImportInfo* map, double length);
void acd_SetElementAttribute(EEL_OBJECT* element, const AcdLayerSlot* layer, const AcdLayerSlot* insert);
int32_t acd_IsLayerHidden(const AcdViewContext* context, const AcdLayerSlot* layer, const AcdLayerSlot* insert);
EEL_OBJECT* acd_PutElement(EEL_OBJECT* target, EEL_OBJECT* templ, const AcdLayerSlot* layer,
                           const AcdLayerSlot* insert);
int32_t acd_AppendElement(EEL_OBJECT* target, EEL_OBJECT* element, const MPL_Map* map);
int32_t acd_EmitTagElement(uint32_t kind, const char* text, double x, double y, double z, double* normal,
                           int32_t space, const AcdLayerSlot* layer);
AcdElementSet* acd_BeginElementSet(AcdDriverState* state);
int32_t acd_EndElementSet(AcdElementSet* saved, EedList* eed, AcdDriverState* state);
AcdElementSet* acd_AllocElementSet(uint32_t type, AcdDriverState* state);
void acd_FreeElementSet(AcdElementSet* set, AcdDriverState* state);
void acd_SwapElementSet(AcdDriverState* state, AcdElementSet* install, AcdElementSet* receive);
int32_t acd_AppendSetMember(EEL_OBJECT* target, EEL_OBJECT* group, EedList* eed, AcdDriverState* state);
void acd_FreeRecordBuffer(AcdElementSet* set);
EEL_OBJECT* acd_AttachEed(EEL_OBJECT* group, EedList* eed);
int32_t acd_TextMirrorFlags(uint8_t flags);
int32_t acd_MapTextJustification(int32_t horizontal, int32_t vertical, int32_t mode);
int32_t acd_IsPrintableText(const char* text);
int32_t acd_IsBlankText(const char* text, int32_t isMtext);
void acd_MapHighChars(char* text);
void acd_ResetDriverState(AcdDriverState* state);
// The contexts an entity of that space goes to, in order; gives their count (at most max).
int32_t acd_EntityContexts(int32_t space, AcdViewContext** out, int32_t max);

// ---- Transforms ----
MPL_Point acd_PointToWork(const AcdViewContext* context, double x, double y, double z);
MPL_Point acd_PointToWork2D(const AcdViewContext* context, double x, double y);
// As acd_PointToWork; 0 when a coordinate is not finite (the element is then skipped).
int32_t acd_PointToWorkChecked(const AcdViewContext* context, double x, double y, double z, MPL_Point* out);
MPL_Point acd_PointToWorkWhole(const AcdTransform* plane, double x, double y);
double acd_ScaleLength(const AcdViewContext* context, double length);
double acd_ScaledLengthToWork(const AcdTransform* t, double length);
double acd_TransformAngle(const AcdViewContext* context, double angle);
void acd_TransformArc(double* rx, double* ry, double* rotation, double* start, double* end,
                      const AcdViewContext* context);
void acd_ApplyExtrusion(AcdTransform* t, AcdTransform* scratch, double* normal);
void acd_RestoreTransform(AcdTransform* t, const AcdTransform* scratch, const double* normal);
void acd_ArbitraryAxisMatrix(AcdTransform* out, const double* normal);
void acd_TransformPoint(double* out, const AcdTransform* m, const double* point);
void acd_IdentityTransform(AcdTransform* t);
void acd_MultiplyTransform(const AcdTransform* a, const AcdTransform* b, AcdTransform* out);
void acd_Multiply3x3(const double a[3][3], const double b[3][3], double out[3][3]);
int32_t acd_InvertTransform(AcdTransform* out, const AcdTransform* in);
int32_t acd_DecomposeTransform(const AcdTransform* m, double* shear, double* sx, double* sy, double* rotation);
void acd_NormalizeVector(double* v);
void acd_BuildInsertTransform(AcdTransform* t, const AcdTransform* parent, const double* insertion, double rotation,
                              double sx, double sy, double sz, const double* base, double* normal);
void acd_BuildShapeTransform(AcdTransform* out, double rotation, double oblique, double sx, double sy, double x,
                             double y);
void acd_BuildWriterTransform(AcdTransform* out, const AcdTransform* parent, double x, double y, double sx, double sy,
                              double px, double py, double rotation);
int32_t acd_BuildViewportTransform(AcdTransform* out, const double* offset, const double* target,
                                   const double* direction, double twist, double sx, double sy, double sz);
void acd_RotatePoint2D(double* point, const double* centre, double angle);
int64_t acd_RadiansToTenths(double angle);
void acd_Midpoint(double* out, const double* p1, const double* p2);
double acd_Distance2D(const double* p1, const double* p2);
}
