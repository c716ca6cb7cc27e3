// The frame's set-up, the clipping planes and the primitive renderers: routines of the
// library's drawing, on the current OpenGL context (egfgl.h). Each answers -1 without one.
#pragma once

#include <stdint.h>

#include "vx/en3d.h"
#include "vx/obj.h"

// ---- viewport and rendering context ----
int32_t egfvport_MakeCurrent(uint64_t dc, uint64_t context);
int32_t egfvport_Clear(float red, float green, float blue);
int32_t egfvport_SetDrawingState(const E3D_RenderParams* params);
int32_t egfvport_SetProjection(E3D_Viewport* viewport, const E3D_RenderParams* params, int32_t width, int32_t height,
                               const double box[6]);
int32_t egfvport_SetEye(const double eye[9]);
int32_t egfvport_SetViewport(int32_t width, int32_t height);
// The scene's light table (count 0 or no array: the default lights).
int32_t egfvport_SetModelTransform(const double model[16], const double box[6], uint32_t lightCount,
                                   const E3D_Light* lights);
int32_t egfvport_ApplyClipPlanes(E3D_Viewport* viewport);
int32_t egfvport_FinishFrame(void);

// ---- clipping planes ----
int32_t egf3dclp_Define(E3D_ClippingPlane* record, int32_t selector, VXLPARAM third, VXLPARAM fourth);
int32_t egf3dclp_AnyOn(const E3D_ClippingPlane* records);
int32_t egf3dclp_Apply(const E3D_ClippingPlane* records);
int32_t egf3dclp_DisableAll(E3D_ClippingPlane* records);
int32_t egf3dclp_GlOff(void);
int32_t egf3dclp_SetColour(E3D_ClippingPlane* record, float red, float green, float blue, float alpha);
int32_t egf3dclp_DrawSection(const E3D_ClippingPlane* record);

// ---- renderers ----
// Draws a primitive of its kind at once into the current state: 0, -1 when a work block or
// the tessellator is refused or there is no OpenGL; a kind without a renderer draws nothing.
int32_t egf3dpgn_Draw(E3D_Object* primitive);
// One polygon through GLU's tessellator, lit by its face normal.
int32_t egf3dpgn_TessellatePolygon(const E3D_Point* points, uint32_t count, const E3D_Point* normal);
// 0 convex, 1 not (or no work block); a quad passes at 0.05.
int32_t egf3dpgn_IsConvex(const E3D_Point* points, uint32_t count);
int32_t egf3dpgn_QuadPasses(const E3D_Point* corners);
// The materials of bodies and patches (floats) and of Stripped Faces (doubles).
void egf3dpgn_SetMaterial(const E3D_Material* m);
void egf3dpgn_SetMaterialD(const E3D_MaterialD* m);
// The thirteen element drawers of Triangle Mesh and Quad Mesh items: the item's data (from
// its ninth byte) drawn as the primitive of its shape.
enum { E3D_MESH_TRIANGLES = 13, E3D_MESH_QUADS = 28 };
int32_t egf3dpgn_DrawElement(int32_t mesh, int32_t subKind, const void* data);
// The face parts of a part renderer's kind (0 for the simple kinds, Body and patches), and
// face k's geometry alone (a polygon of a PolyPolygon, an item's strips, else the whole).
uint32_t egf3dpgn_FaceCount(const E3D_Object* primitive);
int32_t egf3dpgn_DrawFace(E3D_Object* primitive, uint32_t face);
// A patch surface compiled into the current list, its list word set to `list` (odd modes).
int32_t egf3dpgn_CompilePatch(E3D_Object* primitive, uint32_t list);
// Every entry of the scene's patch state table shown and not highlighted.
void egf3dpgn_ClearPatchStates(E3D_Object* scene);
// Tests: the tessellations and GL polygons drawn since the last call.
void egf3dpgn_Counts(uint32_t* tessellated, uint32_t* polygons);

// ---- kinds placed by a frame: circles, ellipses and solids ----
// Sphere to Text, Torus, Circle and Ellipse (29 to 33, 35, 37, 38).
bool egf3dsol_IsPlaced(int32_t kind);
// The frame's transform in OpenGL's column order: local x, y, z and the origin as columns.
void egf3dsol_FrameMatrix(const E3D_Frame* frame, double matrix[16]);
// The angles a circle (0) or ellipse (1) strip passes through (at most 74), loop set when
// drawn as a closed loop; angles are first brought into 0 to 2 pi.
uint32_t egf3dsol_ArcAngles(float start, float end, int32_t ellipse, double* angles, int32_t* loop);
// Face parts of a solid (0 when it draws nothing), and its edge and vertex parts.
uint32_t egf3dsol_FaceCount(const E3D_Object* primitive);
void egf3dsol_PartCounts(const E3D_Object* primitive, uint32_t* edges, uint32_t* vertices);
// The edge point lists and corners of the made part records (local coordinates).
int32_t egf3dsol_FillParts(E3D_Object* primitive);
// Face k in local coordinates; the whole figure, placed by its frame when `placed`.
int32_t egf3dsol_DrawFace(E3D_Object* primitive, uint32_t face);
int32_t egf3dsol_Draw(E3D_Object* primitive, int32_t placed);

// ---- meshes with their own materials: STL mesh, indexed mesh, Face Set ----
void eel3dutl_BlendOn(void);
void eel3dutl_BlendOff(void);
void eel3dutl_SetMaterial(const E3D_Material* material);
// A face's own colour c with its factor over the face's material.
void eel3dutl_SetColourMaterial(const E3D_Material* material, const E3D_Point* colour, double factor);
// The plain colour of a lit material for unlit lines and points, and its glColor4f, skipped
// when index is the last one drawn or its material equals that one's.
void eel3dutl_PlainColour(const E3D_Material* material, float rgba[4]);
void eel3dutl_MaterialColour(E3D_Material* const* materials, uint32_t count, uint32_t* last, uint32_t index);
// A line or point set's colour without colours: the diffuse one, a white one at 0.9 grey.
void egf3dmsh_ItemColour(const E3D_Material* material, float rgba[4]);
void eel3dutl_CountOpacity(const E3D_IndexedMeshBlock* mesh, uint32_t* opaque, uint32_t* translucent);
// The normal of a face's points: 0, or -1 when they span no plane.
int32_t egf3dmsh_FaceNormal(const E3D_Point* points, uint32_t count, E3D_Point* normal);
// Pass 1 the opaque items, pass 2 the translucent ones with blending on and depth writes
// off; b0 and b1 the list blocks whose b + 1 is called with each material (0: none).
void eel3dutl_DrawIndexedMesh(const E3D_IndexedMeshBlock* mesh, int32_t pass, uint32_t b0, uint32_t b1);
// Both passes as the mesh needs them (passes[] set for each one drawn); -2 for an empty mesh.
int32_t eel3dutl_IndexedMesh(const E3D_IndexedMeshBlock* mesh, uint32_t b0, uint32_t passes[2]);
// Kinds 15 to 17 (and the sets and grids) drawn with b0 the list block (0: drawn at once).
int32_t egf3dmsh_Draw(E3D_Object* primitive, uint32_t b0);

// ---- line sets, point sets, elevation grids and extrusions (kinds 18 to 21) ----
int32_t egf3dset_Draw(E3D_Object* primitive, uint32_t b0);

// ---- 3D text ----
struct FontSpec;
// What the outline callback scales by: words 1, 2, 4 and 6 of the font's size record, the
// vertical mode, then the text's height and width.
typedef struct egf3dtxt_Scaling {
    int16_t s[5];
    double height, width;
} egf3dtxt_Scaling;
// The font specification from the primitive's attributes ("Times New Roman" without a face).
void egf3dtxt_MakeSpec(const E3D_Object* primitive, struct FontSpec* spec, egf3dtxt_Scaling* scaling);
// One outline point (1/4096 units) in model units.
void egf3dtxt_Scale(const egf3dtxt_Scaling* scaling, int32_t xi, int32_t yi, double* x, double* y);
// The glyph outlines as open line strips, y mirrored; placed by the frame when `placed`.
int32_t egf3dtxt_Draw(E3D_Object* primitive, E3D_AttrStack* stack, int32_t placed);
// The outlines' box in the text's plane.
int32_t egf3dtxt_Box(const E3D_Object* primitive, E3D_Box* box);

// ---- NURBS curves and surfaces ----
// Mesa's GLU takes orders up to 24; a primitive refused is logged once per scene under this id.
enum { EGF_NURBS_MAX_ORDER = 24, EGF_MSG_NURBS_REFUSED = 34690 };
// 1 when GLU may be handed the block: knots = control points + order, never falling, order
// 2 to 24, strides inside the values, every weight positive and finite.
int32_t egf3dnrb_CurveValid(const E3D_NurbsCurveBlock* block);
int32_t egf3dnrb_SurfaceValid(const E3D_NurbsSurfaceBlock* block);
// Curves as lines, surfaces filled with automatic normals for their own tessellation.
int32_t egf3dnrb_Draw(E3D_Object* primitive);
// A new scene logs its first refused primitive again.
void egf3dnrb_NewScene(void);
// Tests: primitives refused and GLU errors met since the last call.
void egf3dnrb_Counts(uint32_t* refused, uint32_t* gluErrors);

// ---- bounding boxes ----
void e3dbbox_MergeBox(E3D_Box* destination, const E3D_Box* source);
void e3dbbox_MergePoint(E3D_Box* box, const E3D_Point& point);
// The primitive's box in its own (for a kind placed by a frame, its local) coordinates: 0;
// 1 for a NURBS whose caller's word is not 1 (its box stays); -1 for a kind without one.
int32_t e3dbbox_PrimitiveBox(const E3D_Object* primitive, E3D_Box* box);
// The walk: every primitive's instance transform recorded in walk order (with its frame),
// its box computed, and a scene's box made the union of its instances' boxes.
int32_t e3dbbox_Walk(E3D_Object* scene);

// Walk callback drawing every object met, primitives through their renderers, containers
// with their transforms pushed (immediate drawing).
int32_t eel3ddrw_DrawObject(void* context, E3D_Object* object, void* user, E3D_WalkState* state);

// ---- display lists ----
// What a walk of the drawing carries: the attribute stack, and whether the scene is drawn
// from its lists (containers then push no matrices and primitives call their lists).
typedef struct E3D_DrawContext {
    E3D_AttrStack* stack;
    int32_t fromLists;
    uint32_t flags;   // the walk's traversal flags
} E3D_DrawContext;

enum { EGF_LISTS_COMPILE = 10, EGF_LISTS_NUMBER = 11, EGF_LISTS_DELETE = 12 };
int32_t egfvport_WalkLists(E3D_Object* object, E3D_AttrStack* stack, uint32_t* counter, int32_t operation);
void egfvport_ResetRender(E3D_Object* primitive);
int32_t egfvport_RecordMatrix(E3D_Object* primitive, const double matrix[16]);
// Every primitive's instance matrices, walked from the scene (the numbering walk first).
int32_t egfvport_RecordInstances(E3D_Object* scene);
int32_t egf3dclp_CompilePrimitive(E3D_Object* primitive, E3D_AttrStack* stack);
// The part records' lists: 2 per instance for a face (kind 21), one per instance for an edge
// (22) or a vertex (23); 1, or -1 when a range is refused.
int32_t egf3dclp_MakePartLists(E3D_Object* primitive);
// The instance lists of a part renderer's primitive over its face lists, each face under its
// own pick name.
int32_t egf3dclp_CompileInstances(E3D_Object* primitive, uint32_t first);
int32_t egf3dclp_DeleteLists(E3D_ListBlock* block);
// 0, or -1 when the main or the model list is refused (nothing drawn).
int32_t egf3dclp_CompileScene(E3D_Object* scene);
int32_t egf3dclp_RecompileScene(E3D_Object* scene);
// The model explorer shows the scene anew (the core's).
void egf3dclp_UpdateExplorer(void);
int32_t egf3dclp_ReplayScene(E3D_Object* scene, int32_t flag);
int32_t egf3dclp_InvalidateScene(E3D_Object* scene);
// The layer's scene marked out of date: -1 when the layer has no edit data or no scene.
int32_t egf3dclp_InvalidateLayer(OBJ_Object* layer);
// One frame of the scene: from its lists in the context that compiled them (compiled at the
// first frame), walked without them in any other or when `walkOnly` (a context of one frame);
// a walk takes the frame's attribute stack, or one of its own.
int32_t egf3dclp_DrawScene(E3D_Object* scene, E3D_AttrStack* stack = nullptr, int32_t walkOnly = 0);
// Every list of the scene deleted when its context is current (the scene's destruction).
void egf3dclp_DropSceneLists(E3D_Object* scene);
