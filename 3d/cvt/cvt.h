// The 3D conversion library (VX2_cvt): the medium 3D interface whose callbacks build the 3D
// library's elements, the scene record that the XGL writer reads, and the two containers
// they share. Records and the table are the 3D library's (vx/en3d.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>
#include <initializer_list>

#include "vx/eel.h"
#include "vx/en3d.h"
#include "vx/obj.h"

// ---- containers ----
typedef struct MatrixStack {
    MPL_Matrix3D* entries;
    int32_t depth;      // 0 empty; entry 0 is the identity base
    int32_t capacity;
} MatrixStack;

typedef struct DataList {
    struct DataList* previous;
    struct DataList* next;
    struct DataList* first;
    struct DataList* last;
    void* data;
    size_t length;
} DataList;

int32_t c3d_MatrixStackMake(MatrixStack* s, int32_t capacity);
int32_t c3d_MatrixStackIsEmpty(const MatrixStack* s);
int32_t c3d_MatrixStackIsFull(const MatrixStack* s);
int32_t c3d_MatrixStackPush(MatrixStack* s, MPL_Matrix3D m);
MPL_Matrix3D* c3d_MatrixStackPop(MatrixStack* s, MPL_Matrix3D* out);
MPL_Matrix3D* c3d_MatrixStackTop(MatrixStack* s);
void c3d_MatrixStackReset(MatrixStack* s);
void c3d_MatrixStackFree(MatrixStack* s);

DataList* c3d_DataListNext(const DataList* n);
DataList* c3d_DataListPrevious(const DataList* n);
DataList* c3d_DataListFirst(const DataList* n);
DataList* c3d_DataListLast(const DataList* n);
void* c3d_DataListData(const DataList* n);
DataList* c3d_DataListCreate(const void* bytes, size_t length);
DataList* c3d_DataListAppend(DataList* list, const void* bytes, size_t length);
int32_t c3d_DataListFree(DataList* list);

// Source formats the writer tells apart.
constexpr int32_t kFormatVrml1 = 0x24060000, kFormatVrml97 = 0x24070000, kFormatIges = 0x24080000;

// ---- the scene record ----
#define C3D_KEY 256
#define C3D_NAME 260

typedef struct Medium3DScene {
    char fileName[C3D_NAME];
    OBJ_Object* output;   // the open XGL output, or NULL
    uint32_t objectId;
    int32_t sourceFormat;
    int32_t written;
    int32_t meshIdCounter;
    int32_t materialIdCounter;
    int32_t materialReference;
    int32_t meshReference;
    uint32_t vertexCount, triangleCount;
    uint32_t** triangles;   // three vertex indices each
    double* vertices;       // vertexCount x 3
    void* textBlock;
    int32_t textOwned;
    int32_t writerKind;
    int32_t transformFlag;
    int32_t cornerWord;
    int32_t stage[8];   // kinds 2 (and the polygon writer), 4, 6, 8, 10, 12, 14, 16
    int32_t firstMaterial;
    int32_t lineOutput;
    int32_t materialListFlag;
    int32_t solidMaterialId;
    MatrixStack matrices;
    uint32_t lineVertexCount;
    int32_t pointStyleId;
    double pointSize;
    uint32_t pointCount;
    double* points;              // lineVertexCount x 3
    uint32_t** pointReferences;  // one index each
    int32_t lineStyleId;
    double lineWidth;
    char linePattern[5];
    uint32_t segmentCount;
    uint32_t** segments;   // two indices each
    double* lineVertices;  // lineVertexCount x 3
    double* vertexNormals; // vertexCount x 3
    double* triangleMaterials;     // 14 doubles per triangle
    int32_t* triangleMaterialIds;  // one per triangle
    double position[3], forward[3], up[3];
    double lightDiffuse[3], lightSpecular[3];
    double lightDirection[3];
    double ambientLight[3];
    double material[14];   // ambient, diffuse, specular, emissive RGB; shininess; alpha
    double scale;
    double background[3];

    // The document's own state: kept here, so that two interfaces never share it.
    char referenceKey[C3D_KEY];
    char changedKey[C3D_KEY];
    char faceKey[C3D_KEY];
    int32_t faceId;
    DataList* materialList;
    uint32_t base[8];      // running point-id bases of the staged writers, by stage word
    int32_t counter[8];    // their material counters
    OBJ_Object* storage;   // the storage the output was opened on
    int32_t failed;        // a write failed: nothing more is written, finish answers -1
    int32_t streamOpen;
    char* text;            // element texts waiting for compression
    size_t textUsed;
    unsigned char* zipped; // the compression's 64 KB output
} Medium3DScene;

// Stage word indexes.
enum { C3D_STAGE_2 = 0, C3D_STAGE_4, C3D_STAGE_6, C3D_STAGE_8, C3D_STAGE_10, C3D_STAGE_12, C3D_STAGE_14,
       C3D_STAGE_16 };

// ---- the interface's context: its head is laid out as the 3D library's, whose slots 9,
// 33 and 43 this table takes ----
#define C3D_ATTR_IDS 18
typedef struct Medium3DContext {
    OBJ_Object* page;
    EEL_EDTDESC* edit;     // the 3D root data: its root3D and property113 fields
    VXLPARAM viewProperty;
    VXLPARAM document;
    int32_t state;         // 0 idle, 1 mesh session, 2 quad mesh
    MeshState* mesh;
    E3D_Object* quadMesh;
    E3D_AttrValue* current[C3D_ATTR_IDS];   // ids 0 to 9, 11, 10, 12 to 17
    E3D_Object* parent;
    Medium3DScene* scene;
    E3D_MediumValue* attributes;   // every record made, newest first
} Medium3DContext;

// The place of attribute id `id` among the current records.
inline int c3d_CurrentIndex(int id) { return id == 10 ? 11 : id == 11 ? 10 : id; }
inline Medium3DContext* c3d_Context(E3D_Medium* t) { return t ? static_cast<Medium3DContext*>(t->context) : nullptr; }
// The 3D root element: the root data's own, or, for a layer the document model loaded as a 3D
// layer, the scene it hung into the root group (as the 3D library finds it).
inline E3D_Object* c3d_SceneRoot(const Medium3DContext* c) {
    if (!c || !c->edit) return nullptr;
    if (c->edit->root3D) return static_cast<E3D_Object*>(c->edit->root3D);
    for (EEL_OBJECT* m = c->edit->root ? c->edit->root->u.group.first : nullptr; m; m = m->next)
        if (m->type == E3D_SCENE) return reinterpret_cast<E3D_Object*>(m);
    return nullptr;
}
inline Medium3DScene* c3d_Scene(E3D_Medium* t) {
    Medium3DContext* c = c3d_Context(t);
    return c ? c->scene : nullptr;
}
E3D_AttrValue* c3d_Current(Medium3DContext* c, int id);

// ---- elements through the 3D library ----
E3D_Object* c3d_NewElement(int32_t type);
void c3d_DestroyElement(E3D_Object* o);
// Appends the child, or destroys it when the parent keeps no children (-1).
int32_t c3d_AppendElement(E3D_Object* parent, E3D_Object* child);
bool c3d_KeepsChildren(const E3D_Object* o);
MPL_Matrix3D* c3d_ElementMatrix(E3D_Object* o);
void c3d_SetMatrix(MPL_Matrix3D* m, E3D_Rows rows);
E3D_AttrValue* c3d_CopyAttribute(const E3D_AttrValue* v);
void c3d_FreeAttributeCopy(E3D_AttrValue* v);

// ---- slots ----
void c3d_FillAttributeSlots(E3D_Medium* t);
void c3d_FillGroupSlots(E3D_Medium* t);
void c3d_FillRefusedSlots(E3D_Medium* t);
void c3d_FillGeometrySlots(E3D_Medium* t);
// Slot 55 (untyped in the table): vertex count, vertices, triangle count, triangles (pointers
// to three indices each), an ignored word.
typedef int32_t (*C3D_SlotTriangleMesh)(E3D_Medium*, int32_t, const double*, int32_t, const uint32_t* const*, int32_t);
// Slot 44: the session's triangles welded and written as one XGL mesh (kind 1).
int32_t c3d_EndMeshSession(E3D_Medium* t, const char* name);

// ---- attributes and materials ----
int32_t c3d_ApplyAttributes(E3D_Medium* t, E3D_AttrArray* list, int32_t selection);
void c3d_MaterialFromAttributes(E3D_Medium* t, const E3D_AttrArray* list);
void c3d_MaterialFromAttributesBlended(E3D_Medium* t, E3D_AttrArray* list, int32_t release);
void c3d_MaterialFromColour(E3D_Medium* t, const E3D_AttrArray* list);
void c3d_MaterialFromCurrentColour(E3D_Medium* t);
void c3d_MaterialMeshDefault(E3D_Medium* t);
void c3d_MaterialFromRecord(E3D_Medium* t, const double* record);
void c3d_TransformKeyInit(E3D_Medium* t);
void c3d_TransformKeyCompare(E3D_Medium* t);
int32_t c3d_MaterialListLookup(E3D_Medium* t);
void c3d_MaterialListFree(Medium3DScene* s);
int32_t c3d_MaterialChanged(E3D_Medium* t);
int32_t c3d_FaceMaterialIds(E3D_Medium* t, uint32_t index);

// ---- the scene walk and its matrices ----
void c3d_SetIdentity(MPL_Matrix3D* m);
int32_t c3d_IsIdentity(const MPL_Matrix3D* m);
void c3d_PreMultiply(const MPL_Matrix3D* left, MPL_Matrix3D* m);   // m = left × m
void c3d_TransformVector(const MPL_Matrix3D* m, double* x, double* y, double* z);   // (x, y, z, 0)
void c3d_PlacementMatrix(const double* placement, MPL_Matrix3D* out);   // origin, axis, reference
int32_t c3d_ConvertGeometry(E3D_Medium* t, E3D_Object* o);
int32_t c3d_WalkScene(E3D_Medium* t);
// Triangles of a polygon of n points (three doubles each) by ear clipping about its reference
// normal, appended to `out` as index triples; answers how many (at least 1 for n >= 3, 0 below).
uint32_t c3d_EarClip(const double* points, uint32_t n, const double* normal, std::vector<uint32_t>* out);

// ---- NURBS curves and surfaces (kinds 40 and 41) ----
double nurbs_Basis(const double* knots, int32_t i, int32_t p, double u);
double nurbs_BasisDerivative(const double* knots, int32_t i, int32_t p, double u);
double nurbs_CurvePoint(const E3D_NurbsCurveBlock* c, double u, double* out);   // answers W(u)
void nurbs_CurveDerivative(const E3D_NurbsCurveBlock* c, double u, const double* point, double weight, double* out);
double nurbs_SurfacePoint(const E3D_NurbsSurfaceBlock* s, double u, double v, double* out);
void nurbs_SurfaceDerivative(const E3D_NurbsSurfaceBlock* s, double u, double v, const double* point, double weight,
                             int32_t direction, double* out);   // direction 0 along u, 1 along v
int32_t nurbs_SampleCount(double end, double start, double step);
int32_t nurbs_FindInterval(const double* first, int32_t count, double a, double b);
int32_t nurbs_CountBends(const E3D_NurbsCurveBlock* c, double step, double end, double start, double angle);
int32_t nurbs_CountBendsU(const E3D_NurbsSurfaceBlock* s, double stepU, double stepV, double u0, double u1, double v0,
                          double v1, double angle);
int32_t nurbs_CountBendsV(const E3D_NurbsSurfaceBlock* s, double stepU, double stepV, double u0, double u1, double v0,
                          double v1, double angle);
// The parameters a curve or a surface is sampled at: -1 for a zero span, no control points or
// more samples than a direction (or a grid) may have.
int32_t c3d_NurbsCurveSamples(const E3D_NurbsCurveBlock* c, std::vector<double>* out);
int32_t c3d_NurbsSurfaceSamples(const E3D_NurbsSurfaceBlock* s, std::vector<double>* us, std::vector<double>* vs);

// ---- the staged elements: one writer object each, an item a call ----
int32_t c3d_ConvertStrippedFaces(E3D_Medium* t, E3D_Object* o);   // 14
int32_t c3d_ConvertPolyPolygon(E3D_Medium* t, E3D_Object* o);      // 39
int32_t c3d_ConvertFaceSet(E3D_Medium* t, E3D_Object* o);          // 17
int32_t c3d_ConvertLineSet(E3D_Medium* t, E3D_Object* o);          // 18
int32_t c3d_ConvertPointSet(E3D_Medium* t, E3D_Object* o);         // 19
int32_t c3d_ConvertElevGrid(E3D_Medium* t, E3D_Object* o);         // 20
int32_t c3d_ConvertExtrusion(E3D_Medium* t, E3D_Object* o);        // 21
int32_t c3d_ConvertBody(E3D_Medium* t, E3D_Object* o);             // 43
int32_t c3d_ConvertNamedSolid(E3D_Medium* t, E3D_Object* o);       // 42
int32_t c3d_ConvertStaged(E3D_Medium* t, E3D_Object* o);           // any of the nine kinds
// Slots 61 and 63 to 69: the 3D library's, which make the elements above but poly-polygons.
void c3d_FillSetSlots(E3D_Medium* t);

// ---- 3D text (kind 33): glyph contours as open polylines ----
struct FontSpec;
typedef struct C3D_Contour {
    uint32_t count;
    double* points;   // count x 3
} C3D_Contour;
// The font specification of a text's attributes; its size, spacing and size mode beside it.
int32_t c3d_FontSpecFromAttributes(const E3D_AttrArray* attrs, struct FontSpec* spec, double* size, double* spacing,
                                   int32_t* mode);
// What the outline callback reads: the text matrix F, the font's second, third, fifth and
// seventh size values, the size mode, size and spacing; the interface and the attributes.
typedef struct C3D_TextContext {
    MPL_Matrix3D f;
    int16_t s2, s3, s5, s7;
    int32_t mode;
    double size, spacing;
    E3D_Medium* t;
    E3D_AttrArray* attrs;
    int32_t result;   // -1 once a contour failed or a divisor was 0
} C3D_TextContext;
int32_t c3d_TextOutlineCallback(void* context, const int32_t* points, int32_t pointCount, const int32_t* counts,
                                int32_t countCount);
int32_t c3d_TextContours(E3D_Medium* t, E3D_AttrArray* attrs, int32_t count, const C3D_Contour* contours);
int32_t c3d_ConvertText(E3D_Medium* t, E3D_Object* o);

// ---- CAD++ minimal objects: slots 92, 93, 97, 107, 114 and 115 ----
// The temporary points and directions are freed whether or not the placement was made.
void* c3d_Axis2Placement(const double* placement);   // origin, axis, reference direction
void* c3d_Axis1Placement(const double* origin, const double* direction);
// The type's object from the values after the leading 2 (at most 23 cells).
void* c3d_MinimalObjectCells(int32_t type, const E3D_CadCell* values, size_t count);
void* c3d_MinimalObject(int32_t type, std::initializer_list<E3D_CadCell> values);
int32_t c3d_FreeMinimalObject(E3D_Medium* t, void** handle);
int32_t c3d_ConvertMinimalObject(E3D_Medium* t, void* handle);
void c3d_FillMinimalObjectSlots(E3D_Medium* t);

// ---- the XGL writer ----
int32_t xgl_Start(E3D_Medium* t);
int32_t xgl_Finish(E3D_Medium* t);
int32_t xgl_WriteMesh(E3D_Medium* t, const char* name);
int32_t xgl_WritePolygonMesh(E3D_Medium* t, const char* name);

extern "C" {
VX_EXPORT E3D_Medium* iCVT3D_OpenMedium3DInterface(E3D_Medium** out, OBJ_Object* page, OBJ_Object* root);
VX_EXPORT int32_t iCVT3D_CloseMedium3DInterface(E3D_Medium* table);
}
