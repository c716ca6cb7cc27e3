// Models, definitions, groups, list groups, instances, display flags and the current
// attributes; and the refusals of the slots whose callbacks are not served here.
#include <cstring>
#include <type_traits>

#include "cvt.h"
#include "vx/rmm.h"
#include "vx/stubs.h"

namespace {

Medium3DContext* Idle(E3D_Medium* t) {
    Medium3DContext* c = c3d_Context(t);
    return c && c->state == 0 ? c : nullptr;
}

// Matrix, empty extent, no display flags, appended to its parent.
void Place(E3D_Object* o, E3D_Rows rows, E3D_Object* parent) {
    c3d_SetMatrix(c3d_ElementMatrix(o), rows);
    EEL3D_CreateObject(o, 2, reinterpret_cast<VXLPARAM>(&o->box), 0);
    EEL3D_CreateObject(o, 3, VXLPARAM(0), 0);
    c3d_AppendElement(parent, o);
}

E3D_Object* Group(E3D_Medium* t, int32_t type, E3D_Rows rows) {
    Medium3DContext* c = Idle(t);
    if (!c || !c3d_KeepsChildren(c->parent)) return nullptr;
    E3D_Object* o = c3d_NewElement(type);
    if (!o) return nullptr;
    Place(o, rows, c->parent);
    return o;
}

E3D_Object* S1(E3D_Medium* t, E3D_Rows rows) {
    Medium3DContext* c = Idle(t);
    E3D_Object* root = c3d_SceneRoot(c);
    if (!c3d_KeepsChildren(root)) return nullptr;
    E3D_Object* o = c3d_NewElement(E3D_OBJECT3D);
    if (!o) return nullptr;
    if (c3d_ApplyAttributes(t, &o->u.object.attrs, 0xFFFF) != 0) {
        c3d_DestroyElement(o);
        return nullptr;
    }
    c->edit->property113 = 1;
    Place(o, rows, root);
    return o;
}

E3D_Object* S2(E3D_Medium* t, E3D_Rows rows) {
    Medium3DContext* c = Idle(t);
    if (!c || !c->parent || c->parent->type != E3D_OBJECT3D) return nullptr;
    E3D_ObjectBody& model = c->parent->u.object;
    E3D_Object* d = c3d_NewElement(E3D_PART);
    if (!d) return nullptr;
    auto** parts = static_cast<E3D_Object**>(
        RMM_ReAllocName(model.parts, size_t(model.partCount) + 1, sizeof(E3D_Object*), "c3dgroup", __LINE__));
    if (!parts) {
        c3d_DestroyElement(d);
        return nullptr;
    }
    c3d_SetMatrix(&d->u.part.transform, rows);
    parts[model.partCount++] = d;
    model.parts = parts;
    return d;
}

E3D_Object* S3(E3D_Medium* t, E3D_Rows rows) { return Group(t, E3D_GROUP, rows); }
E3D_Object* S4(E3D_Medium* t, E3D_Rows rows) { return Group(t, E3D_REFLIST, rows); }
E3D_Object* S5(E3D_Medium* t, E3D_Rows rows, int32_t, int32_t, int32_t) { return Group(t, E3D_BILLBOARD, rows); }
E3D_Object* S6(E3D_Medium* t, E3D_Rows rows) { return Group(t, E3D_GROUP50, rows); }

int32_t S7(E3D_Object* o, int32_t flags) {
    if (o) EEL3D_CreateObject(o, 3, VXLPARAM(0), flags);
    return 1;
}

E3D_AttrValue* S10(E3D_Medium* t, E3D_AttrValue* v) {
    Medium3DContext* c = Idle(t);
    if (!c) return nullptr;
    if (!v) {
        std::memset(c->current, 0, sizeof c->current);
        return nullptr;
    }
    if (v->id < 0 || v->id >= C3D_ATTR_IDS) return nullptr;
    E3D_AttrValue*& slot = c->current[c3d_CurrentIndex(v->id)];
    E3D_AttrValue* before = slot;
    slot = v;
    return before;
}

int32_t S42(E3D_Medium* t, E3D_Object* referred, int32_t, E3D_Rows rows) {
    Medium3DContext* c = Idle(t);
    if (!c || !referred || !c->parent) return -1;
    if (c->parent->type == E3D_REFLIST) {
        E3D_RefListBody& b = c->parent->u.refs;
        auto** refs = static_cast<E3D_Object**>(
            RMM_ReAllocName(b.refs, size_t(b.count) + 1, sizeof(E3D_Object*), "c3dgroup", __LINE__));
        if (!refs) return -1;
        refs[b.count++] = referred;
        b.refs = refs;
        return 0;
    }
    if (!c3d_KeepsChildren(c->parent)) return -1;
    E3D_Object* o = c3d_NewElement(E3D_INSTANCE);
    if (!o) return -1;
    if (c3d_ApplyAttributes(t, &o->u.instance.attrs, 0xFFFF) != 0) {
        c3d_DestroyElement(o);
        return -1;
    }
    o->u.instance.referenced = referred;
    Place(o, rows, c->parent);
    return 0;
}

int32_t S116(E3D_Medium*, const E3D_Light*, int32_t) { return 0; }

// The slot's word carries no name: a text address does not fit it.
int32_t S44(E3D_Medium* t, int32_t) { return c3d_EndMeshSession(t, nullptr); }

// A refusal of the slot's own type: NULL for slots that make something, else -1.
template <typename F>
struct Refusal;
template <typename R, typename... A>
struct Refusal<R (*)(A...)> {
    static R Call(A...) {
        if constexpr (std::is_pointer_v<R>) return nullptr;
        else return R(-1);
    }
};
#define C3D_REFUSE(slot) t->slot = &Refusal<decltype(t->slot)>::Call

}  // namespace

int32_t c3d_EndMeshSession(E3D_Medium* t, const char* name) {
    Medium3DContext* c = c3d_Context(t);
    if (!c || c->state != 1 || !c->parent) return -1;
    c->state = 0;
    c->quadMesh = nullptr;
    uint32_t vc = 0, nc = 0, tc = 0;
    double *v = nullptr, *n = nullptr;
    uint32_t **vt = nullptr, **nt = nullptr;
    const int32_t r = MESH_RelateData(c->mesh, &vc, &v, &nc, &n, &tc, &vt, &nt);
    // The session ends on failure too: left begun, it would refuse every later session.
    if (r != 0) {
        MESH_EndSession(c->mesh);
        return r;
    }
    Medium3DScene* s = c->scene;
    s->vertexCount = vc, s->vertices = v;
    s->triangleCount = tc, s->triangles = vt;
    s->vertexNormals = nullptr;
    c3d_MaterialMeshDefault(t);
    s->writerKind = 1;
    const int32_t written = xgl_WriteMesh(t, name);
    s->vertexCount = s->triangleCount = 0;
    s->vertices = nullptr, s->triangles = nullptr;
    RMM_Free(v);
    RMM_Free(n);
    MESH_FreeTrisArr(vt, tc);
    MESH_FreeTrisArr(nt, tc);
    MESH_EndSession(c->mesh);
    return written;
}

void c3d_FillGroupSlots(E3D_Medium* t) {
    t->makeObject = &S1;
    t->makePart = &S2;
    t->makeGroup = &S3;
    t->makeRefList = &S4;
    t->makeBillboard = &S5;
    t->makeGroup50 = &S6;
    t->setFlags = &S7;
    t->setGroup = &L3D_SetCurrentParent;
    t->setCurrent = &S10;
    t->instance = &S42;
    t->beginMesh = &L3D_MeshBegin;
    t->endMesh = &S44;
    t->lights = &S116;
}

// The other geometry, sets, text and four of the CAD minimal objects are not served by
// this table yet: their slots refuse, so that a reader sees a failure rather than a crash.
void c3d_FillRefusedSlots(E3D_Medium* t) {
    C3D_REFUSE(strippedFaces);
    C3D_REFUSE(faceSet), C3D_REFUSE(lineSet), C3D_REFUSE(pointSet), C3D_REFUSE(elevGrid), C3D_REFUSE(extrusion);
    C3D_REFUSE(body), C3D_REFUSE(patchSurface);
    // The minimal objects are the 3D library's routines, but for the four served here later.
    L3D_MinimalObjSlots(t);
    C3D_REFUSE(cad92), C3D_REFUSE(cad93), C3D_REFUSE(cad97), C3D_REFUSE(cad107);
}
