// The 3D library (VX_en3d): the 3D object tree of a layer, the medium 3D interface through
// which readers build it, and the mesh builder. The 3D conversion library compiles against the
// same records and table.
//
// Ownership: a container owns its children, its part array and its attribute copies; an
// instance does not own its referenced object, a reference list owns its array but not the
// objects in it; a primitive owns its attribute copies and its data block with everything the
// block points to, except the point arrays a PolyPolyline took over (they are the core's
// memory manager's blocks, freed with the primitive). The mesh builder's output arrays belong
// to the caller (RMM_Free, MESH_FreeTrisArr).
#pragma once

#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include "vx/mpl.h"
#include "vx/types.h"

// ---- object types and flags ----
enum {
    E3D_PRIMITIVE = 42,
    E3D_SCENE = 43,
    E3D_OBJECT3D = 44,
    E3D_PART = 45,
    E3D_INSTANCE = 46,
    E3D_GROUP = 47,
    E3D_BILLBOARD = 48,
    E3D_REFLIST = 49,
    E3D_GROUP50 = 50,
};

// A box value of all six at this is empty; a value truncating to 0x7FFFFFFF is undefined.
#define E3D_BOX_EMPTY 2147483647.0
#define E3D_NO_INDEX 0xFFFFFFFFu

// Container flag word: the walk's skip bit, and a type-47 group's second bit.
#define E3D_CF_SKIP 0x1u
#define E3D_CF_GROUP_BIT1 0x2u

// Traversal flags of the walk.
enum {
    E3D_WALK_INVISIBLE = 0x1,     // children whose VIS is 0
    E3D_WALK_DELETED = 0x2,       // children whose DEL is not 0
    E3D_WALK_SELECTED = 0x4,      // children whose SEL is not 0
    E3D_WALK_UNSELECTED = 0x8,    // children whose SEL is 0
    E3D_WALK_LIVE = 0x4000,       // children whose DEL is 0
    E3D_WALK_POST = 0x80,         // the callback after a container's children
    E3D_WALK_DEEP = 0x100,        // descend at every depth
    E3D_WALK_TOP = 0x200,         // descend into the start object's children only
    E3D_WALK_BACKWARDS = 0x400,   // last child first
    E3D_WALK_SKIPPED_TOO = 0x800, // the pre-order call also on a container with its skip bit
    E3D_WALK_PRE = 0x1000,        // the callback before a container's children
};

typedef struct E3D_Box {
    double xmin, xmax, ymin, ymax, zmin, zmax;
} E3D_Box;

// ---- attribute values ----
enum {
    E3D_AV_INT16 = 1,
    E3D_AV_PAIR16 = 2,
    E3D_AV_FLOAT = 6,
    E3D_AV_WORDS = 7,
    E3D_AV_STRING = 9,
    E3D_AV_RGB = 11,
    E3D_AV_RGBA = 12,
    E3D_AV_TRIPLE = 14,
};
#define E3D_ATTR_IDS 18   // the ids the medium interface keeps current: 0 to 17

typedef struct E3D_AttrValue {
    int32_t kind;
    int32_t id;
    char* name;   // id 59 only
    uintptr_t reserved1;
    union {
        uint8_t byte;
        uint16_t half;
        uint32_t word;
        char* string;   // kind 9, owned by the value
        float real;
        uint32_t words[2];
        float rgba[4];
        struct {
            uint32_t a, b;
            uint16_t c;
        } triple;
        uint8_t raw[16];
    } value;
    int32_t inUse;   // 1; 16 locks the value on the drawing stack
    int32_t reserved2;
} E3D_AttrValue;

// A value the medium interface made: linked into its value list, newest first.
typedef struct E3D_MediumValue {
    E3D_AttrValue v;
    struct E3D_MediumValue* link;
} E3D_MediumValue;

// ---- lights: 26 words ----
typedef struct E3D_Light {
    int32_t kind;   // 0 a light source, 1 the ambient light of the light model
    float ambient[4], diffuse[4], specular[4], position[4];
    uint32_t unused[8];
    uint32_t last;
} E3D_Light;

// ---- geometry data blocks (kinds 0 to 43) ----
typedef struct E3D_Point {
    double x, y, z;
} E3D_Point;

typedef struct E3D_PointBlock { E3D_Point p; float size; } E3D_PointBlock;                       // 0
typedef struct E3D_LineBlock { E3D_Point a, b; float width; } E3D_LineBlock;                     // 1
typedef struct E3D_PolylineBlock { uint32_t count; E3D_Point* points; int32_t closed; } E3D_PolylineBlock;  // 2, 36 items
typedef struct E3D_PolygonBlock {                                                                // 3, 39 items
    E3D_Box box;   // the PolyPolygon item's box; empty in a polygon
    uint32_t count;
    E3D_Point* points;
    E3D_Point* normals;   // one per point, or NULL
    uint32_t reserved;
    E3D_Point faceNormal;
    int32_t word;
} E3D_PolygonBlock;
typedef struct E3D_TriangleBlock { E3D_Point p[3]; } E3D_TriangleBlock;                          // 4
typedef struct E3D_TriangleFNBlock { E3D_Point p[3]; E3D_Point normal; } E3D_TriangleFNBlock;   // 5
typedef struct E3D_TriangleVNBlock { E3D_Point p[3]; E3D_Point n[3]; } E3D_TriangleVNBlock;      // 6
typedef struct E3D_StripBlock {   // 7 to 12, 25 to 27
    uint32_t count;
    E3D_Point* points;
    E3D_Point* normals;   // by kind: count - 2, count - 1, count, count / 2 - 1, or none
    uint32_t normalCount;
} E3D_StripBlock;
typedef struct E3D_MeshItem {   // 152 bytes: sub-kind 2, a triangle with vertex normals
    int32_t subKind;
    int32_t reserved;
    E3D_Point p[3];
    E3D_Point n[3];
} E3D_MeshItem;
typedef struct E3D_TriMeshBlock { uint32_t count; E3D_MeshItem* items; } E3D_TriMeshBlock;    // 13
typedef struct E3D_QuadBlock {   // 22, 23, 24
    E3D_Point p[4];
    uint64_t reserved;
    E3D_Point n[4];   // 23: n[0] the face normal; 24: the four vertex normals
    int32_t word;
} E3D_QuadBlock;
typedef struct E3D_QuadMeshBlock { uint32_t count; void** items; } E3D_QuadMeshBlock;         // 28
typedef struct E3D_PolyPolylineBlock { uint32_t count; E3D_PolylineBlock** lines; } E3D_PolyPolylineBlock;  // 36
typedef struct E3D_PolyPolygonBlock { uint32_t count; E3D_PolygonBlock** items; } E3D_PolyPolygonBlock;     // 39

// Kind 15, the STL mesh an STL page's mesh session ends in.
typedef struct E3D_StlMeshBlock {
    uint32_t vertexCount;
    E3D_Point** vertices;
    uint32_t normalCount;
    E3D_Point** normals;
    uint32_t triangleCount;
    uint32_t** vertexTriangles;
    uint32_t** normalTriangles;
    uint32_t zero[2];
} E3D_StlMeshBlock;

// A frame: origin, axis, reference direction.
typedef struct E3D_Frame { E3D_Point origin, axis, ref; } E3D_Frame;
typedef struct E3D_SphereBlock { E3D_Frame f; double radius; } E3D_SphereBlock;                               // 29
typedef struct E3D_ConeBlock { E3D_Frame f; double baseRadius, baseAngle; int32_t parts; } E3D_ConeBlock;      // 30
typedef struct E3D_CylinderBlock { E3D_Frame f; double top, base, height; int32_t parts; } E3D_CylinderBlock; // 31
typedef struct E3D_BoxBlock { E3D_Frame f; double sx, sy, sz; int32_t faces; } E3D_BoxBlock;                  // 32
typedef struct E3D_TextBlock { char* text; uint32_t reserved; E3D_Frame f; } E3D_TextBlock;                  // 33
typedef struct E3D_TorusBlock { E3D_Frame f; double outer, inner; } E3D_TorusBlock;                           // 35
typedef struct E3D_CircleBlock { E3D_Frame f; double radius; float start, end; } E3D_CircleBlock;             // 37
typedef struct E3D_EllipseBlock { E3D_Frame f; double rx, ry; float start, end; } E3D_EllipseBlock;           // 38
typedef struct E3D_NurbsCurveBlock {   // 40
    uint32_t knotCount;
    double* knots;
    double* control;   // (knotCount - order) x 4 doubles
    int32_t stride;
    uint16_t order;
    int32_t word;
} E3D_NurbsCurveBlock;
typedef struct E3D_NurbsSurfaceBlock {   // 41
    uint32_t uKnotCount;
    double* uKnots;
    uint32_t vKnotCount;
    double* vKnots;
    double* control;   // (uKnotCount - uOrder) x (vKnotCount - vOrder) x 4 doubles
    int32_t uStride, vStride;
    uint16_t uOrder, vOrder;
    int32_t word;
} E3D_NurbsSurfaceBlock;
typedef struct E3D_Material { float ambient[3], diffuse[3], specular[3], shininess, alpha, emitted[3]; } E3D_Material;
typedef struct E3D_BodyTriangle { E3D_Point p[3]; E3D_Point n[3]; } E3D_BodyTriangle;   // 144 bytes
typedef struct E3D_FaceGroup {
    uint32_t triangleCount;
    uint32_t reserved[3];
    E3D_Material material;
    E3D_BodyTriangle* triangles;
    uint32_t reserved2;
} E3D_FaceGroup;
typedef struct E3D_BodyBlock { uint32_t count; E3D_FaceGroup* groups; } E3D_BodyBlock;   // 43

// Stripped Faces (14): groups of strips, each group with its material in double layout.
typedef struct E3D_MaterialD { double ambient[3], diffuse[3], specular[3], shininess, alpha, emitted[3]; } E3D_MaterialD;
typedef struct E3D_Strip {
    uint32_t count;
    E3D_Point* points;
    E3D_Point* normals;   // count of them
} E3D_Strip;
typedef struct E3D_StripGroup {
    uint32_t stripCount;
    E3D_Strip* strips;
    E3D_MaterialD* material;   // or none
} E3D_StripGroup;
typedef struct E3D_StrippedBlock { uint32_t count; E3D_StripGroup* groups; } E3D_StrippedBlock;

// Patch surfaces (42) of CAD readers: tessellated sub-meshes (mode 1) and B-spline patches (odd
// modes).
typedef struct E3D_SubMesh {
    int32_t word;
    uint32_t stripCount;
    E3D_Material material;
    E3D_Strip* strips;
} E3D_SubMesh;
typedef struct E3D_Patch {
    int32_t words[2];
    uint32_t knotCount;
    uint32_t controlCount;
    double* knots;
    double* control;   // controlCount x 4 doubles
} E3D_Patch;
#define E3D_PATCH_NAME 64
typedef struct E3D_PatchBlock {
    int32_t tableIndex;
    int32_t linkId;
    uint32_t reserved;
    uint32_t subMeshCount;
    uint32_t patchCount;
    void* layer;   // the interface's layer
    int32_t mode;
    uint32_t reserved2;
    double transform[16];
    char name[E3D_PATCH_NAME];   // the caller's record; the primitive keeps a copy as its name
    E3D_SubMesh* subMeshes;
    E3D_Patch* patches;
} E3D_PatchBlock;

// The scene-graph shapes (kinds 16, 18 to 21): arrays of pointers to records, each record an
// allocation of its own; an index of all 32 bits set means none. The slots' records have the
// blocks' layouts.
typedef struct E3D_IdxTriangle { uint32_t v0, n0, v1, n1, v2, n2, material; } E3D_IdxTriangle;
typedef struct E3D_IdxLine { uint32_t v0, n0, v1, n1, material, style; } E3D_IdxLine;
typedef struct E3D_IdxPoint { uint32_t v, n, material, style; } E3D_IdxPoint;
typedef struct E3D_LineStyle { float width; uint16_t pattern; int32_t factor; } E3D_LineStyle;
typedef struct E3D_PointStyle { float size; } E3D_PointStyle;
typedef struct E3D_IndexedMeshBlock {   // 16
    uint32_t reserved;
    uint32_t triangleCount;
    E3D_IdxTriangle** triangles;
    uint32_t lineCount;
    E3D_IdxLine** lines;
    uint32_t pointCount;
    E3D_IdxPoint** points;
    uint32_t vertexCount;
    E3D_Point** vertices;
    uint32_t normalCount;
    E3D_Point** normals;
    uint32_t materialCount;
    E3D_Material** materials;
    uint32_t lineStyleCount;
    E3D_LineStyle** lineStyles;
    uint32_t pointStyleCount;
    E3D_PointStyle** pointStyles;
    uint32_t extraCount;   // left empty by the slot
    void* extra;
} E3D_IndexedMeshBlock;
typedef struct E3D_LineRec {
    uint32_t count;
    uint32_t* indexes;
    uint32_t material, colour;
    int32_t words[2];
} E3D_LineRec;
typedef struct E3D_LineSetBlock {   // 18
    uint32_t lineCount;
    E3D_LineRec** lines;
    uint32_t vertexCount;
    E3D_Point** vertices;
    uint32_t materialCount;
    E3D_Material** materials;
    uint32_t colourCount;
    E3D_Point** colours;
} E3D_LineSetBlock;
typedef struct E3D_PointSetBlock {   // 19
    uint32_t pointCount;
    E3D_Point** points;
    uint32_t materialCount;
    E3D_Material** materials;
    uint32_t colourCount;
    E3D_Point** colours;
} E3D_PointSetBlock;
typedef struct E3D_ElevGridBlock {   // 20
    uint32_t vertexCount;
    E3D_Point** vertices;   // row by row
    uint32_t columns, rows;
    uint32_t reserved[2];
    uint32_t materialCount;
    E3D_Material** materials;
    uint32_t colourCount;
    E3D_Point** colours;
    int32_t words[2];
} E3D_ElevGridBlock;
typedef struct E3D_Face {
    int32_t type;   // 0 to 8
    uint32_t vertexIndexCount;
    uint32_t* vertexIndexes;
    uint32_t normalIndexCount;
    uint32_t* normalIndexes;
    uint32_t material, colour;
    uint32_t reserved;
    double colourFactor;
} E3D_Face;
// A face block of a Face Set (17), chained through next; a chained block without vertices or
// normals of its own uses those of the block before it.
typedef struct E3D_FaceBlock {
    uint32_t faceCount;
    E3D_Face** faces;
    uint32_t vertexCount;
    E3D_Point** vertices;
    uint32_t normalCount;
    E3D_Point** normals;
    uint32_t materialCount;
    E3D_Material** materials;
    uint32_t colourCount;
    E3D_Point** colours;
    int32_t convex;
    uint32_t reserved[2];
    struct E3D_FaceBlock* next;
} E3D_FaceBlock;
typedef struct E3D_ExtrusionBlock {   // 21
    uint32_t vertexCount;
    E3D_Point** vertices;   // row by row
    uint32_t columns, rows;
    double crease;
    int32_t word;
    uint32_t materialCount;
    E3D_Material** materials;
} E3D_ExtrusionBlock;

// ---- the 3D object records ----
typedef struct E3D_Object E3D_Object;

typedef struct E3D_ChildList {
    E3D_Object* first;
    E3D_Object* last;
} E3D_ChildList;

typedef struct E3D_AttrArray {
    uint32_t count;
    E3D_AttrValue** values;
} E3D_AttrArray;

typedef struct E3D_PrimitiveBody {
    int32_t kind;
    E3D_AttrArray attrs;
    void* listBlock;          // display-list record (the renderer's)
    double* occurrences;      // occurrence matrices, sixteen doubles each
    uint32_t occurrenceCount;
    uint32_t occurrenceNext;
    char* name;               // Stripped Faces, Body, patch surface
    void* partLists[3];       // face, edge and vertex part records
    uint32_t partCounts[3];
    uint32_t pickNumber;
    void** pointers;          // cached display records, each a block
    uint32_t pointerCount;
    void* spare;
    void* data;               // the geometry data block of the kind
} E3D_PrimitiveBody;

typedef struct E3D_SceneCaches {
    uint32_t lists[4];   // display lists: main, model, edge marker, vertex marker
    uint32_t rebuild;    // bit 0: out of date, compiled again at the next frame
    void* context;       // the os/gl context that compiled the lists
    void* patchStates;
    uint32_t pickCount;
    void* pickCache;
    uint32_t exchangeSwitch;
    void* exchange[2];   // handles of the 3D exchange library
    uint32_t pickSwitches[4];   // object, face, edge, vertex
    int32_t compileState;       // 0 before the first compile, 1 after it, -1 from a recompile on
} E3D_SceneCaches;

// A primitive's display lists: six per instance from first (kind 20), or a part record's.
#define E3D_LISTS_OUT_OF_DATE 0x1u
typedef struct E3D_ListBlock {
    uint32_t first;   // 0: none
    uint16_t flags;
    uint32_t owner;
    uint32_t count;
    uint32_t kind;
    uint32_t cleared;
} E3D_ListBlock;

typedef struct E3D_SceneBody {
    E3D_ChildList children;
    E3D_AttrArray attrs;
    uint32_t lightCount;
    E3D_Light* lights;
    MPL_Matrix3D transform;
    uint32_t flags;
    E3D_SceneCaches caches;
} E3D_SceneBody;

typedef struct E3D_ObjectBody {   // 44
    E3D_ChildList children;
    E3D_AttrArray attrs;
    uint32_t partCount;
    E3D_Object** parts;
    uintptr_t reserved[2];
    MPL_Matrix3D transform;
    uint32_t flags;
} E3D_ObjectBody;

typedef struct E3D_PartBody {   // 45
    E3D_ChildList children;
    E3D_AttrArray attrs;
    uintptr_t reserved[2];
    MPL_Matrix3D transform;
    uint32_t flags;
} E3D_PartBody;

typedef struct E3D_InstanceBody {   // 46
    E3D_AttrArray attrs;
    E3D_Object* referenced;
    uintptr_t reserved;
    MPL_Matrix3D transform;
    uint32_t flags;
} E3D_InstanceBody;

typedef struct E3D_GroupBody {   // 47, 48, 50
    E3D_ChildList children;
    E3D_AttrArray attrs;
    MPL_Matrix3D transform;
    uint32_t billboard;    // 48 only
    uint32_t unread[10];   // 48: seven of them, 50: ten
    uint32_t flags;
} E3D_GroupBody;

typedef struct E3D_RefListBody {   // 49
    E3D_AttrArray attrs;
    uint32_t count;
    E3D_Object** refs;
    MPL_Matrix3D transform;
    uint32_t flags;
} E3D_RefListBody;

// The head is every edit element's (vx/eel.h's EEL_OBJECT), then the box and the body.
struct E3D_Object {
    uint32_t type;
    uint32_t flags;   // VIS bits 0-1, SEL 2-3, DEL 4-5
    E3D_Object* prev;
    E3D_Object* next;
    E3D_Object* parent;
    uint16_t attribute;   // 0xFFFF
    E3D_Box box;
    union {
        E3D_PrimitiveBody prim;
        E3D_SceneBody scene;
        E3D_ObjectBody object;
        E3D_PartBody part;
        E3D_InstanceBody instance;
        E3D_GroupBody group;
        E3D_RefListBody refs;
    } u;
};

// ---- the walk ----
typedef struct E3D_WalkState {
    int32_t depth;
    int32_t stop;        // a callback sets it non-zero to end the walk
    int32_t inPreCall;   // 1 while a container's pre-order callback runs
    E3D_Object* container;
    uint32_t flags;
} E3D_WalkState;

typedef int32_t (*E3D_WalkProc)(void* context, E3D_Object* object, void* user, E3D_WalkState* state);

// ---- the mesh builder ----
typedef struct MeshEdge {
    uint32_t lower, higher;
    int32_t neighbour;   // the triangle on the other side; -1 none or a crease
} MeshEdge;

typedef struct MeshTriangle {
    uint32_t number;
    uint32_t sharedEdges;
    uint32_t vertex[3];
    int32_t normal[3];
    int32_t reserved[3];
    MeshEdge* edges[3];   // edge k is opposite corner k
    double faceNormal[3];
} MeshTriangle;

typedef struct MeshSession {
    uint32_t vertexCount;
    double* vertices;
    uint32_t normalCount;
    double* normals;
    uint32_t triangleCount;
    MeshTriangle* triangles;
    uint32_t normalCapacity;   // the normals' entries allocated
} MeshSession;

typedef struct WeldIndex WeldIndex;
typedef struct MeshEdgeNode MeshEdgeNode;

#define MESH_EDGE_BUCKETS 1000
#define MESH_TRIANGLE_GROWTH 25000

typedef struct MeshState {
    double tolerance;   // 0.001
    double angle;       // 45 degrees
    int32_t welding;
    int32_t vertexNormals;
    MeshSession* session;
    WeldIndex* index;
    MeshEdgeNode* edges[MESH_EDGE_BUCKETS];
} MeshState;

// ---- the medium 3D interface ----
typedef struct E3D_Medium E3D_Medium;
typedef const double* const* E3D_Rows;   // four row pointers of four doubles, or NULL

// The cells of a CAD++ minimal object's values: the 2, then one cell per value (handles and
// pointers pointer-width, integers sign-extended, a double one cell).
// Slots 92, 99 and 110 take a double as two 32-bit values in memory order: half 0 the low one.
static inline int32_t E3D_DoubleHalf(double d, int half) {
    uint64_t b;
    memcpy(&b, &d, sizeof b);
    return (int32_t)(uint32_t)(half ? b >> 32 : b);
}

typedef union E3D_CadCell {
    int64_t i;
    void* p;
    double d;
} E3D_CadCell;
// An integer cell (sign-extended) and a handle cell.
static inline E3D_CadCell E3D_CadInt(int64_t v) {
    E3D_CadCell c;
    c.i = v;
    return c;
}
static inline E3D_CadCell E3D_CadHandle(const void* p) {
    E3D_CadCell c;
    c.p = (void*)p;
    return c;
}

// Records of the structured slots.
typedef struct E3D_BodyRecord { uint32_t count; const E3D_FaceGroup* groups; } E3D_BodyRecord;

typedef E3D_Object* (*E3D_SlotMake)(E3D_Medium*, E3D_Rows);
typedef E3D_Object* (*E3D_SlotMake5)(E3D_Medium*, E3D_Rows, int32_t, int32_t, int32_t);
typedef int32_t (*E3D_SlotFlags)(E3D_Object*, int32_t);
typedef int32_t (*E3D_SlotTransform)(E3D_Object*, E3D_Rows);
typedef E3D_Object* (*E3D_SlotGroup)(E3D_Medium*, E3D_Object*);
typedef E3D_AttrValue* (*E3D_SlotCurrent)(E3D_Medium*, E3D_AttrValue*);
typedef E3D_AttrValue* (*E3D_SlotValue1)(E3D_Medium*, int32_t);
typedef E3D_AttrValue* (*E3D_SlotValue2)(E3D_Medium*, int32_t, int32_t);
typedef E3D_AttrValue* (*E3D_SlotValue3)(E3D_Medium*, int32_t, int32_t, int32_t);
typedef E3D_AttrValue* (*E3D_SlotString)(E3D_Medium*, const char*);
typedef E3D_AttrValue* (*E3D_SlotColourOut)(E3D_Medium*, double*);
typedef int32_t (*E3D_SlotInstance)(E3D_Medium*, E3D_Object*, int32_t, E3D_Rows);
typedef int32_t (*E3D_SlotNone)(E3D_Medium*);
typedef int32_t (*E3D_SlotWord)(E3D_Medium*, int32_t);
typedef int32_t (*E3D_SlotPoint)(E3D_Medium*, const double*, double);
typedef int32_t (*E3D_SlotTriangle)(E3D_Medium*, const double*, const double*);
typedef int32_t (*E3D_SlotLine)(E3D_Medium*, const double*, const double*, double);
typedef int32_t (*E3D_SlotPolyline)(E3D_Medium*, const double*, int32_t, int32_t);
typedef int32_t (*E3D_SlotPolygon)(E3D_Medium*, const double*, const double*, int32_t, const double*, int32_t);
typedef int32_t (*E3D_SlotPolyPolyline)(E3D_Medium*, int32_t, E3D_PolylineBlock* const*);
typedef int32_t (*E3D_SlotPolyPolygon)(E3D_Medium*, int32_t, const E3D_PolygonBlock* const*);
typedef int32_t (*E3D_SlotTriMesh)(E3D_Medium*, int32_t, const double*, int32_t, const double*, int32_t,
                                   const uint32_t* const*, const uint32_t* const*);
typedef int32_t (*E3D_SlotStrip)(E3D_Medium*, const double*, int32_t, const double*);
typedef int32_t (*E3D_SlotQuad)(E3D_Medium*, const double*, const double*, int32_t);
typedef int32_t (*E3D_SlotBody)(E3D_Medium*, const E3D_BodyRecord*);
typedef int32_t (*E3D_SlotIndexedMesh)(E3D_Medium*, const E3D_IndexedMeshBlock*);
typedef int32_t (*E3D_SlotStripped)(E3D_Medium*, const E3D_StripGroup*, int32_t, const double* const*, int32_t,
                                    const char*);
typedef int32_t (*E3D_SlotPatch)(E3D_Medium*, const E3D_PatchBlock*);
typedef E3D_Object* (*E3D_SlotFaceSet)(E3D_Medium*, const E3D_FaceBlock*, E3D_Object*);
typedef int32_t (*E3D_SlotLineSet)(E3D_Medium*, const E3D_LineSetBlock*);
typedef int32_t (*E3D_SlotPointSet)(E3D_Medium*, const E3D_PointSetBlock*);
typedef int32_t (*E3D_SlotElevGrid)(E3D_Medium*, const E3D_ElevGridBlock*);
typedef int32_t (*E3D_SlotExtrusion)(E3D_Medium*, const E3D_ExtrusionBlock*);
typedef int32_t (*E3D_SlotSphere)(E3D_Medium*, double, const double*);
typedef int32_t (*E3D_SlotCone)(E3D_Medium*, double, double, int32_t, const double*);
typedef int32_t (*E3D_SlotCylinder)(E3D_Medium*, double, double, double, int32_t, const double*);
typedef int32_t (*E3D_SlotText)(E3D_Medium*, const char*, int32_t, const double*);
typedef int32_t (*E3D_SlotTorus)(E3D_Medium*, double, double, const double*);
typedef int32_t (*E3D_SlotCircle)(E3D_Medium*, double, double, double, const double*);
typedef int32_t (*E3D_SlotEllipse)(E3D_Medium*, double, double, double, double, const double*);
typedef int32_t (*E3D_SlotBox)(E3D_Medium*, double, double, double, int32_t, const double*);
typedef int32_t (*E3D_SlotNurbsCurve)(E3D_Medium*, int32_t, const double*, const double*, int32_t, int32_t, int32_t);
typedef int32_t (*E3D_SlotNurbsSurface)(E3D_Medium*, int32_t, int32_t, const double*, const double*, const double*,
                                        int32_t, int32_t, int32_t, int32_t, int32_t);
typedef int32_t (*E3D_SlotLights)(E3D_Medium*, const E3D_Light*, int32_t);
// CAD++ slots: handles are pointers. Arguments that carry an array (weights, knots, senses,
// parameters) are pointer-wide: on a 64-bit system an address does not fit 32 bits.
typedef void* (*E3D_SlotCad1)(E3D_Medium*, double, const double*);
typedef void* (*E3D_SlotCad2)(E3D_Medium*, double, double, const double*);
typedef void* (*E3D_SlotCadPoints)(E3D_Medium*, int32_t, const double*);
typedef void* (*E3D_SlotCad91)(E3D_Medium*, int32_t, int32_t, const double*, intptr_t, int32_t, int32_t, intptr_t,
                               intptr_t, int32_t, int32_t, int32_t);
typedef void* (*E3D_SlotCad92)(E3D_Medium*, void*, int32_t, int32_t, int32_t, int32_t, const double*, const double*,
                               int32_t, int32_t);
typedef void* (*E3D_SlotCad93)(E3D_Medium*, int32_t, void* const*, intptr_t, const int32_t*, intptr_t, int32_t);
typedef void* (*E3D_SlotCadH2)(E3D_Medium*, void*, void*);
typedef void* (*E3D_SlotCad95)(E3D_Medium*, void*, void*, int32_t, int32_t);
typedef void* (*E3D_SlotCad96)(E3D_Medium*, int32_t, int32_t, int32_t, int32_t, void*, int32_t);
typedef void* (*E3D_SlotCad97)(E3D_Medium*, void*, int32_t, void* const*, intptr_t, const int32_t*);
typedef void* (*E3D_SlotCadH4)(E3D_Medium*, void*, int32_t, int32_t, int32_t);
typedef void* (*E3D_SlotCad99)(E3D_Medium*, void*, int32_t, int32_t, int32_t, const double*);
typedef void* (*E3D_SlotCadFrame)(E3D_Medium*, const double*);
typedef void* (*E3D_SlotCad105)(E3D_Medium*, void*, const double*, int32_t);
typedef void* (*E3D_SlotCad106)(E3D_Medium*, void*, const double*);
typedef void* (*E3D_SlotCad107)(E3D_Medium*, int32_t, int32_t, int32_t, int32_t, const double* const*, intptr_t,
                                int32_t, int32_t, const intptr_t*, int32_t);
typedef void* (*E3D_SlotCad108)(E3D_Medium*, void*, const double*, const double*, const double*, const double*);
typedef void* (*E3D_SlotCad109)(E3D_Medium*, void*, int32_t, void* const*, int32_t);
typedef void* (*E3D_SlotCadIges3)(E3D_Medium*, void*, void*, void*);
typedef void* (*E3D_SlotCadIges5)(E3D_Medium*, void*, void*, void*, void*, void*);
typedef void* (*E3D_SlotCadIges4)(E3D_Medium*, void*, void*, void*, void*);
typedef int32_t (*E3D_SlotCadFree)(E3D_Medium*, void**);
typedef int32_t (*E3D_SlotCadConvert)(E3D_Medium*, void*);

// The table: slot 0 the context, slots 1 to 116 routines taking the table first (7 and 8
// take an object). NULL slots: 29, 30, 32, 35 to 41, 55, 78, 79; 103 is not defined.
struct E3D_Medium {
    void* context;                              // 0
    E3D_SlotMake makeObject;                    // 1: a 3D object in the scene
    E3D_SlotMake makePart;                      // 2
    E3D_SlotMake makeGroup;                     // 3: type 47
    E3D_SlotMake makeRefList;                   // 4
    E3D_SlotMake5 makeBillboard;                // 5: type 48
    E3D_SlotMake makeGroup50;                   // 6
    E3D_SlotFlags setFlags;                     // 7
    E3D_SlotTransform transform;                // 8
    E3D_SlotGroup setGroup;                     // 9
    E3D_SlotCurrent setCurrent;                 // 10
    E3D_SlotValue1 colour;                      // 11: id 12
    E3D_SlotString fontFace;                    // 12: id 0
    E3D_SlotValue2 fontStyle;                   // 13: id 1
    E3D_SlotValue1 fontFlags;                   // 14: id 2
    E3D_SlotValue3 textHeight;                  // 15: id 3
    E3D_SlotValue2 words4, words5, words6, words7;   // 16 to 19
    E3D_SlotValue2 alignment;                   // 20: id 8
    E3D_SlotValue1 mirror;                      // 21: id 9
    E3D_SlotValue1 objectColour;                // 22: id 11
    E3D_SlotValue2 rotation;                    // 23: id 10
    E3D_SlotValue1 ambientDiffuse;              // 24: id 12
    E3D_SlotValue1 diffuse;                     // 25: id 14
    E3D_SlotValue1 emitted;                     // 26: id 16
    E3D_SlotValue1 ambient;                     // 27: id 13
    E3D_SlotValue1 specular;                    // 28: id 15
    void* slot29;
    void* slot30;
    E3D_SlotValue2 shininess;                   // 31: id 17
    void* slot32;
    E3D_SlotColourOut currentColour;            // 33
    E3D_SlotValue1 carried;                     // 34: id 21
    void* slot35to41[7];
    E3D_SlotInstance instance;                  // 42
    E3D_SlotNone beginMesh;                     // 43
    E3D_SlotWord endMesh;                       // 44
    E3D_SlotNone beginQuadMesh;                 // 45
    E3D_SlotNone endQuadMesh;                   // 46
    E3D_SlotPoint point;                        // 47
    E3D_SlotTriangle triangleFN;                // 48
    E3D_SlotLine line;                          // 49
    E3D_SlotPolyline polyline;                  // 50
    E3D_SlotPolygon polygon;                    // 51
    E3D_SlotPolyPolyline polyPolyline;          // 52
    E3D_SlotPolyPolygon polyPolygon;            // 53
    E3D_SlotTriangle triangle;                  // 54
    void* slot55;
    E3D_SlotTriMesh triangleMesh;               // 56
    E3D_SlotStrip stripFN, fanFN, stripVN, fanVN;   // 57 to 60
    E3D_SlotStripped strippedFaces;             // 61
    E3D_SlotIndexedMesh indexedMesh;            // 62
    E3D_SlotFaceSet faceSet;                    // 63: the primitive, or 0
    E3D_SlotLineSet lineSet;                    // 64
    E3D_SlotPointSet pointSet;                  // 65
    E3D_SlotElevGrid elevGrid;                  // 66
    E3D_SlotExtrusion extrusion;                // 67
    E3D_SlotBody body;                          // 68
    E3D_SlotPatch patchSurface;                 // 69
    E3D_SlotQuad quadFN;                        // 70
    E3D_SlotQuad quadVN;                        // 71
    E3D_SlotStrip quadStripFN;                  // 72
    E3D_SlotStrip quadStripVN;                  // 73
    E3D_SlotSphere sphere;                      // 74
    E3D_SlotCone cone;                          // 75
    E3D_SlotCylinder cylinder;                  // 76
    E3D_SlotText text;                          // 77
    void* slot78;
    void* slot79;
    E3D_SlotTorus torus;                        // 80
    E3D_SlotCircle circle;                      // 81
    E3D_SlotEllipse ellipse;                    // 82
    E3D_SlotBox box;                            // 83
    E3D_SlotNurbsCurve nurbsCurve;              // 84
    E3D_SlotNurbsSurface nurbsSurface;          // 85
    E3D_SlotCad1 cad86;
    E3D_SlotCad2 cad87, cad88;
    E3D_SlotCad1 cad89;
    E3D_SlotCadPoints cad90;
    E3D_SlotCad91 cad91;
    E3D_SlotCad92 cad92;
    E3D_SlotCad93 cad93;
    E3D_SlotCadH2 cad94;
    E3D_SlotCad95 cad95;
    E3D_SlotCad96 cad96;
    E3D_SlotCad97 cad97;
    E3D_SlotCadH4 cad98;
    E3D_SlotCad99 cad99;
    E3D_SlotCadFrame cad100;
    E3D_SlotCad1 cad101;
    E3D_SlotCad2 cad102;
    void* slot103;   // not defined: never called
    E3D_SlotCad2 cad104;
    E3D_SlotCad105 cad105;
    E3D_SlotCad106 cad106;
    E3D_SlotCad107 cad107;
    E3D_SlotCad108 cad108;
    E3D_SlotCad109 cad109;
    E3D_SlotCadH4 cad110;
    E3D_SlotCadIges3 cad111;
    E3D_SlotCadIges5 cad112;
    E3D_SlotCadIges4 cad113;
    E3D_SlotCadFree cadFree;                    // 114
    E3D_SlotCadConvert cadConvert;              // 115
    E3D_SlotLights lights;                      // 116
};

#define E3D_MEDIUM_SLOTS 117

// The 3D view record of view property 52 (2,376 bytes, the renderer's): its head, which
// navigation reads (the word telling it is filled and the model matrix, 4 x 4 doubles in row
// order whose elements 3, 7 and 11 are the model's centre), and its clipping sub-record at
// 2,240 (128 bytes; word 0 a plane is defined, word 2 the cut is reversed, bit 0x10 of word 28
// the plane is hidden).
typedef struct E3D_View3DHead {
    int32_t filled;
    int32_t reserved;
    double model[16];
} E3D_View3DHead;

typedef struct E3D_ClipRecord {
    int32_t words[32];
} E3D_ClipRecord;

typedef struct E3D_View3D {
    E3D_View3DHead head;
    uint8_t renderer[2240 - sizeof(E3D_View3DHead)];
    E3D_ClipRecord clip;
    uint8_t tail[8];
} E3D_View3D;

#ifdef __cplusplus
static_assert(sizeof(E3D_View3D) == 2376, "the 3D view record");
static_assert(offsetof(E3D_View3D, clip) == 2240, "the clipping sub-record");
static_assert(sizeof(E3D_ClipRecord) == 128, "the clipping sub-record");
#endif

// ---- drawing ----
// A cutting plane of a 3D view (six in a row in the viewport): OpenGL keeps the side where
// a x + b y + c z + d >= 0.
#define E3D_CLIP_HIDE_SECTION 0x10u
#define E3D_CLIP_PLANES 6
typedef struct E3D_ClippingPlane {
    int32_t positioned;   // 1 once a position was set
    int32_t enabled;      // 1: the plane clips
    int32_t callerWord;   // the caller's, never read or reset here
    float position;       // the last position in percent, unclamped
    double plane[4];
    double low, high;     // the d values 0 and 100 percent place the plane at
    float colour[4];
    double reserved[4];
    uint32_t flags;
    double box[6];        // x min, x max, y min, y max, z min, z max
    uint8_t sectionCount;   // 0 to 6
    double section[6][3];   // the cut through the box, in order about its centre
} E3D_ClippingPlane;

// The 3D part of a layer's coordinate map in a view: what the frame's set-up reads and
// writes.
typedef struct E3D_Viewport {
    double box[6];         // the model's extent: x min, x max, y min, y max, z min, z max
    double model[16];      // the view rotation, row by row, translation in the last column
    double eye[9];         // eye point, centre point, up vector
    int16_t glViewport[4];
    double projection[16];   // the last frame's, row by row
    double pixelScale;       // device pixels per model unit across the projection's width
    double modelScale;       // model units per device pixel
    double corner[4];        // left and top of the last projection box, then their negatives
    E3D_ClippingPlane clip[E3D_CLIP_PLANES];
} E3D_Viewport;

// What the frame's set-up reads of the page's display parameters.
typedef struct E3D_RenderParams {
    int32_t left, right, top, bottom;   // the device rectangle
    int32_t projection;                 // 1 perspective, else orthographic
    int32_t mode1, mode2;               // 1 flat filled, 2 points, 3 lines, else smooth filled
    int32_t useMode1;                   // non-zero: mode1 is the one
    int32_t overrideOn;                 // 1: every colour is the override colour
    uint32_t overrideColour;            // red in bits 16-23, green 8-15, blue 0-7
} E3D_RenderParams;

typedef struct E3D_AttrStack E3D_AttrStack;
// The draw request of EEL3D_Draw, filled by its callers: seventeen slots in the layout of the
// element library's drawing record (slots 0 to 11), then the frame's own.
typedef struct E3D_DrawRequest {
    struct COM_GUI* target;        // 0: the caller's drawing record (device context first)
    struct SEL_DSP* params;        // 1: the page's display parameters
    uint32_t pass;                 // 2
    uint32_t reserved1[3];
    uint32_t flags;                // 6: traversal flags
    const void* workRect;          // 7: the device rectangle in work coordinates
    void* viewport;                // 8: the layer's 3D viewport in the target (0: looked up)
    struct OBJ_Object* layer;      // 9
    struct EEL_EDTDESC* edit;      // 10
    struct OBJ_Object* window;     // 11: a document window, print window or page utility object
    uint32_t reserved2[4];
    E3D_AttrStack* stack;          // 16
} E3D_DrawRequest;

// The attribute stack of a frame or a compile: per attribute id (and name, for id 59) a stack
// of values over the defaults, and the values last given to OpenGL.
typedef struct E3D_ValueSet {
    uint32_t count;
    E3D_AttrValue** values;
} E3D_ValueSet;

VX_BEGIN_DECLS

// The library's entries EEL3D_CreateObject (selectors 0 create, 1 destroy, 2 empty a box,
// 3 flags, 4 append) and EEL3D_GetView (7 opens a medium 3D interface, 8 closes it) are
// reached through the core's stubs of the same names (vx/stubs.h). EGF3D_DefineClippingPlane's
// body (egf3dclp_Define) is not exported yet: its callers hand it the view record's 128-byte
// clipping sub-record, smaller than an E3D_ClippingPlane, so the stub's -1 answers them.

VX_EXPORT int32_t EGF3D_WalkObjects(void* context, E3D_Object* start, uint32_t flags, E3D_WalkProc callback, void* user);
VX_EXPORT int32_t EGF3D_WalkObject(void* context, E3D_Object* object, uint32_t flags, E3D_WalkProc callback, void* user,
                                   E3D_WalkState* state);
VX_EXPORT int32_t EGF3D_GetNextChild(E3D_Object* container, E3D_Object** cursor, uint32_t flags);

// The attribute stack. Allocation failures log 34604 and stop where they are; the stack stays
// usable. Values pushed in a frame stay their objects' (never freed here); replaced values are
// the stack's own copies.
VX_EXPORT int32_t EGF3D_CreateAttrStack(E3D_AttrStack** out);
VX_EXPORT void EGF3D_DestroyAttrStack(E3D_AttrStack* stack);
VX_EXPORT int32_t EGF3D_SetDefaultAttrs(E3D_AttrStack* stack);
VX_EXPORT int32_t EGF3D_SetOverrideColour(const E3D_RenderParams* params, E3D_AttrStack* stack);
VX_EXPORT int32_t EGF3D_ReplaceAttrValues(E3D_AttrStack* stack, const E3D_ValueSet* set);
VX_EXPORT int32_t EGF3D_PushAttrFrame(E3D_AttrStack* stack, const E3D_ValueSet* set);
VX_EXPORT int32_t EGF3D_PopAttrFrame(E3D_AttrStack* stack);
VX_EXPORT E3D_AttrValue* EGF3D_GetCurrentAttrValue(E3D_AttrStack* stack, int32_t id, const char* name);
VX_EXPORT int32_t EGF3D_ApplyMaterials(E3D_AttrStack* stack);
VX_EXPORT int32_t EGF3D_ApplyColour(E3D_AttrStack* stack);
// A paste element (type 12) holding the raster of the bitmap selected into a device context
// (bits 0: the bitmap's own), its MER xmin, xmax, ymin, ymax; NULL when it cannot be made.
VX_EXPORT struct EEL_OBJECT* EGF3D_CreatePasteFromDC(VXHANDLE dc, int32_t bits, int32_t width, int32_t height,
                                                    const int32_t mer[4]);
// The primitive's face, edge and vertex part arrays from its part counts (records of 24, 36
// and 56 bytes); 0, or -1 with none made.
VX_EXPORT int32_t EGF3D_AllocPartLists(E3D_Object* primitive);

// Slots 9, 43 and 33 of the medium 3D interface, for a table whose context starts as this
// library's: source layer, edit data, two kept words, state, mesh state, quad mesh, the
// current attribute records 0 to 17 (id 12 at index 12), current parent.
VX_EXPORT E3D_Object* L3D_SetCurrentParent(E3D_Medium* table, E3D_Object* container);
VX_EXPORT int32_t L3D_MeshBegin(E3D_Medium* table);
VX_EXPORT E3D_AttrValue* L3D_GetCurrentColour(E3D_Medium* table, double* out);
// Puts this library's CAD++ minimal-object routines into slots 86 to 91, 94 to 96, 98 to 106
// and 108 to 115 of another table; they read nothing of its context.
VX_EXPORT void L3D_MinimalObjSlots(E3D_Medium* table);
// Puts this library's slots 61 and 63 to 69 (stripped faces, sets, grids, extrusions, bodies,
// patch surfaces) into another table whose context starts as this library's.
VX_EXPORT void L3D_ShapeSlots(E3D_Medium* table);

VX_EXPORT MeshState* MESH_InitMeshState(void);
VX_EXPORT int32_t MESH_DestroyMeshState(MeshState* state);
VX_EXPORT int32_t MESH_BeginSession(MeshState* state);
VX_EXPORT int32_t MESH_SetVertexNormalCalc(MeshState* state, int32_t on);
VX_EXPORT int32_t MESH_SetWeldingCalc(MeshState* state, int32_t on);
VX_EXPORT int32_t MESH_SubmitTriangleFaceNorm(MeshState* state, const double* corners, const double* normal);
VX_EXPORT int32_t MESH_RelateData(MeshState* state, uint32_t* vertexCount, double** vertices, uint32_t* normalCount,
                                  double** normals, uint32_t* triangleCount, uint32_t*** vertexTriangles,
                                  uint32_t*** normalTriangles);
VX_EXPORT int32_t MESH_EndSession(MeshState* state);
VX_EXPORT int32_t MESH_FreeTrisArr(uint32_t** array, uint32_t count);

VX_END_DECLS
