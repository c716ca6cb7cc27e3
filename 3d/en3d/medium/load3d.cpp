// Opening and closing the medium 3D interface.
#include <cstring>

#include "e3dmem.h"
#include "medium.h"
#include "vx/doc.h"
#include "vx/isl.h"
#include "vx/stubs.h"

namespace e3d {

namespace {

constexpr const char* kLoad3d = "load3d";

// The tables this library made: any other one given to selector 8 is the 3D conversion
// library's.
struct Open {
    E3D_Medium* table;
    Open* next;
};
Open* g_open = nullptr;

bool Ours(E3D_Medium* t) {
    for (Open* o = g_open; o; o = o->next)
        if (o->table == t) return true;
    return false;
}

EEL_EDTDESC* EditOf(OBJ_Object* data) { return data ? EEL_GetEdtDesc(data) : nullptr; }

}  // namespace

// The engine API hangs the storage for converted 3D data on the page (a document's data) or
// on the document (a loaded 3D document), above the layer's parent: the first set from the
// parent up counts, as the conversion library's writer finds it.
bool ConvertsTo3DData(OBJ_Object* layer) {
    for (OBJ_Object* o = layer ? OBJ_GetParentTrace(layer, kLoad3d, __LINE__) : nullptr; o;
         o = OBJ_GetParentTrace(o, kLoad3d, __LINE__))
        if (ISL_GetProperty(o, DOC_PROP_3D_DATA) != 0) return true;
    return false;
}

E3D_Object* FindScene(EEL_EDTDESC* edit) {
    if (!edit) return nullptr;
    auto* field = static_cast<E3D_Object*>(edit->root3D);
    if (field && field->type == E3D_SCENE) return field;
    if (field) {
        E3D_Object* cur = nullptr;
        while (EGF3D_GetNextChild(field, &cur, 0x793F))
            if (cur->type == E3D_SCENE) return cur;
        return nullptr;
    }
    // The document model hangs a 3D layer's scene into the root group.
    if (edit->root)
        for (EEL_OBJECT* m = edit->root->u.group.first; m; m = m->next)
            if (m->type == E3D_SCENE) return reinterpret_cast<E3D_Object*>(m);
    return nullptr;
}

void SetTransform(MPL_Matrix3D* m, E3D_Rows rows) {
    MPL_MTX3D_Init(m);
    if (!rows) return;
    for (int i = 0; i < 4; ++i)
        if (rows[i]) std::memcpy(m->m[i], rows[i], sizeof m->m[i]);
}

bool CopyCurrent(MediumContext* c, E3D_AttrArray* to, bool material, bool drawing) {
    static const int kMaterial[] = {12, 13, 14, 15, 16, 17};
    static const int kDrawing[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 11, 10};
    int ids[18];
    uint32_t n = 0;
    if (material)
        for (int id : kMaterial)
            if (c->current[id]) ids[n++] = id;
    if (drawing)
        for (int id : kDrawing)
            if (c->current[id]) ids[n++] = id;
    to->count = 0;
    to->values = nullptr;
    if (!n) return true;
    auto** values = static_cast<E3D_AttrValue**>(Calloc(n, sizeof(E3D_AttrValue*), "l3dattr", __LINE__));
    if (!values) return false;
    to->values = values;
    for (uint32_t i = 0; i < n; ++i) {
        if (!(values[i] = CopyValue(c->current[ids[i]], "l3dattr", __LINE__))) {
            FreeAttrs(to);
            return false;
        }
        to->count = i + 1;
    }
    return true;
}

int32_t OpenMedium(OBJ_Object* layer, E3D_Medium** out, OBJ_Object* editData) {
    if (ConvertsTo3DData(layer)) return int32_t(reinterpret_cast<intptr_t>(CVT3D_OpenMedium3DInterface(reinterpret_cast<void**>(out), layer, editData)) != 0);
    if (out) *out = nullptr;
    auto* t = static_cast<E3D_Medium*>(Calloc(1, sizeof(E3D_Medium), kLoad3d, __LINE__));
    if (!t) return 0;
    FillGroupSlots(t), FillAttrSlots(t), FillGeomSlots(t), FillShapeSlots(t), FillCadSlots(t);
    auto* c = static_cast<MediumContext*>(Calloc(1, sizeof(MediumContext), kLoad3d, __LINE__));
    auto* o = c ? static_cast<Open*>(Calloc(1, sizeof(Open), kLoad3d, __LINE__)) : nullptr;
    MeshState* mesh = o ? MESH_InitMeshState() : nullptr;
    if (!mesh) {
        Free(o), Free(c), Free(t);
        return 0;
    }
    t->context = c;
    c->layer = layer;
    c->edit = editData ? EditOf(editData)
              : layer ? EditOf(reinterpret_cast<OBJ_Object*>(ISL_GetProperty(layer, DOC_PROP_EDIT_DATA))) : nullptr;
    c->viewport = layer ? ISL_GetViewProperty(nullptr, layer, DOC_VIEW_MAP) : 0;
    c->document = layer ? DOC_Get(layer, DOC_GET_DESCRIPTOR, 0, 0) : 0;
    c->mesh = mesh;
    o->table = t;
    o->next = g_open;
    g_open = o;
    if (out) *out = t;
    return 1;
}

void CloseMedium(E3D_Medium* t) {
    if (!t) return;
    if (!Ours(t)) {
        CVT3D_CloseMedium3DInterface(t);
        return;
    }
    MediumContext* c = Ctx(t);
    // The pending mesh first: its primitive copies the current material values, which are
    // values of the list freed below.
    if (c->state == 1) t->endMesh(t, 0);
    else if (c->state == 2) t->endQuadMesh(t);
    if (c->quadMesh) Destroy(c->quadMesh), c->quadMesh = nullptr;
    for (E3D_MediumValue* v = c->values; v;) {
        E3D_MediumValue* next = v->link;
        FreeValue(&v->v);
        v = next;
    }
    MESH_DestroyMeshState(c->mesh);
    for (Open** o = &g_open; *o; o = &(*o)->next)
        if ((*o)->table == t) {
            Open* gone = *o;
            *o = gone->next;
            Free(gone);
            break;
        }
    Free(c);
    Free(t);
}

}  // namespace e3d
