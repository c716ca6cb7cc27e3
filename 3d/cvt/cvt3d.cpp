// The library's two entries: the medium 3D interface opened for a page (its table, context
// and scene record, and the XGL document started) and closed again.
#include <cstring>

#include "cvt.h"
#include "vx/doc.h"
#include "vx/flr.h"
#include "vx/isl.h"
#include "vx/rmm.h"

namespace {

// Builds the interface in one allocation chain and tears it down in the reverse sense. Opening
// fills the slot table, attaches a context holding the mesh state and scene record, reads what the
// page offers and starts the XGL document. Closing first completes pending meshes, then walks the
// scene into the open output, finishes the document and only then frees the records, because the
// earlier steps reach them through the table.
constexpr const char* kCvt = "cvt3d";

// An explicit root wins over the page's edit data; with neither the answer is null, which the
// scene root lookup accepts.
EEL_EDTDESC* RootData(OBJ_Object* page, OBJ_Object* root) {
    if (!root && page) root = reinterpret_cast<OBJ_Object*>(ISL_GetProperty(page, DOC_PROP_EDIT_DATA));
    return root ? EEL_GetEdtDesc(root) : nullptr;
}

void FreeAttributes(Medium3DContext* c) {
    for (E3D_MediumValue* r = c->attributes; r;) {
        E3D_MediumValue* next = r->link;
        if (r->v.kind == E3D_AV_STRING && r->v.value.string) RMM_Free(r->v.value.string);
        RMM_Free(r);
        r = next;
    }
    c->attributes = nullptr;
}

}  // namespace

extern "C" VX_EXPORT E3D_Medium* iCVT3D_OpenMedium3DInterface(E3D_Medium** out, OBJ_Object* page, OBJ_Object* root) {
    auto* t = static_cast<E3D_Medium*>(RMM_CallocName(1, sizeof(E3D_Medium), kCvt, __LINE__));
    // The caller's pointer is set early and cleared again if a later allocation fails.
    if (out) *out = t;
    if (!t) return nullptr;
    c3d_FillAttributeSlots(t);
    c3d_FillGroupSlots(t);
    c3d_FillRefusedSlots(t);
    c3d_FillGeometrySlots(t);
    c3d_FillSetSlots(t);
    c3d_FillMinimalObjectSlots(t);
    auto* c = static_cast<Medium3DContext*>(RMM_CallocName(1, sizeof(Medium3DContext), kCvt, __LINE__));
    // Each allocation is tried only if the one before succeeded, so a null scene record stands for
    // a failure of any of the three.
    MeshState* mesh = c ? MESH_InitMeshState() : nullptr;
    auto* s = mesh ? static_cast<Medium3DScene*>(RMM_CallocName(1, sizeof(Medium3DScene), kCvt, __LINE__)) : nullptr;
    // Without its scene record the interface could not finish a document: refused whole.
    if (!s) {
        if (mesh) MESH_DestroyMeshState(mesh);
        if (c) RMM_Free(c);
        RMM_Free(t);
        if (out) *out = nullptr;
        return nullptr;
    }
    t->context = c;
    c->page = page;
    c->viewProperty = page ? ISL_GetViewProperty(nullptr, page, DOC_VIEW_MAP) : 0;
    c->document = page ? DOC_Get(page, DOC_GET_DESCRIPTOR, 0, 0) : 0;
    c->edit = RootData(page, root);
    c->mesh = mesh;
    c->scene = s;
    // Zero-filled memory would read as depth 0, a made but empty stack; -1 marks one without
    // entries.
    s->matrices.depth = -1;
    if (page) {
        s->objectId = OBJ_GetObjectIDTrace(page, kCvt, __LINE__);
        OBJ_Object* parent = OBJ_GetParentTrace(page, kCvt, __LINE__);
        s->sourceFormat = parent ? int32_t(ISL_GetProperty(parent, DOC_PROP_FORMAT)) : 0;
        auto* source = reinterpret_cast<OBJ_Object*>(ISL_GetProperty(page, DOC_PROP_SOURCE));
        // Sized for the larger of the two limits, since the name is fetched whole and cut to 259
        // characters afterwards.
        char name[FLR_NAME_SIZE > C3D_NAME ? FLR_NAME_SIZE : C3D_NAME] = "";
        if (source && FLR_GetBaseFilename(source, name)) {
            std::strncpy(s->fileName, name, C3D_NAME - 1);
            s->fileName[C3D_NAME - 1] = '\0';
        }
    }
    xgl_Start(t);
    return t;
}

extern "C" VX_EXPORT int32_t iCVT3D_CloseMedium3DInterface(E3D_Medium* t) {
    Medium3DContext* c = c3d_Context(t);
    if (!c) return 0;
    // A pending session becomes its mesh while the document is still open.
    if (c->state == 1 && c3d_EndMeshSession(t, nullptr) != 0) MESH_EndSession(c->mesh);
    if (c->state == 2) t->endQuadMesh(t);
    // Destroys a quad mesh still held by the context after the end call.
    if (c->quadMesh) c3d_DestroyElement(c->quadMesh), c->quadMesh = nullptr;
    c->state = 0;
    Medium3DScene* s = c->scene;
    // With no open output there is nothing to write to, so the walk is skipped, while finishing
    // still runs.
    if (s->output) c3d_WalkScene(t);
    xgl_Finish(t);
    if (s->textOwned && s->textBlock) c3d_DestroyElement(static_cast<E3D_Object*>(s->textBlock));
    RMM_Free(s);
    FreeAttributes(c);
    MESH_DestroyMeshState(c->mesh);
    RMM_Free(c);
    RMM_Free(t);
    return 0;
}
