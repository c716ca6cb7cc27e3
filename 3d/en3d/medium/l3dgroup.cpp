// Objects, groups, instances, meshes and lights through the medium 3D interface.
#include <cstring>

#include "e3dmem.h"
#include "medium.h"
#include "vx/isl.h"
#include "vx/rmm.h"

namespace e3d {

namespace {

// Tag handed to Calloc together with the line number; the STL and quad-mesh blocks below pass
// "l3dgeom" instead.
constexpr const char* kGroup = "l3dgroup";

// Gives the context only while no mesh is open (state 0) and, unless needGroup is false, only when
// a current group is set. Callers turn nullptr into their own failure value before they change
// anything.
MediumContext* Idle(E3D_Medium* t, bool needGroup = true) {
    MediumContext* c = Ctx(t);
    if (!c || c->state != 0 || (needGroup && !c->group)) return nullptr;
    return c;
}

// A new container of the type with its transform, appended to the current group (which must
// keep a child list); nullptr and nothing changed otherwise.
E3D_Object* Container(E3D_Medium* t, int32_t type, E3D_Rows rows) {
    MediumContext* c = Idle(t);
    if (!c || !Children(c->group)) return nullptr;
    E3D_Object* o = Create(type);
    if (!o) return nullptr;
    SetTransform(Transform(o), rows);
    Append(c->group, o);
    return o;
}

// The object goes into the scene found from c->edit, not into the current group, so this works
// with no group set. It does not become the current group by itself: to fill it, the caller passes
// it to SetGroup.
E3D_Object* MakeObject(E3D_Medium* t, E3D_Rows rows) {
    MediumContext* c = Idle(t, false);
    E3D_Object* scene = c ? FindScene(c->edit) : nullptr;
    if (!scene) return nullptr;
    E3D_Object* o = Create(E3D_OBJECT3D);
    if (!o) return nullptr;
    // The attribute copy can fail, so it runs while the object is still detached; Destroy then
    // undoes everything and the scene never sees a half-built object.
    if (!CopyCurrent(c, &o->u.object.attrs, true, true)) {
        Destroy(o);
        return nullptr;
    }
    SetTransform(&o->u.object.transform, rows);
    Append(scene, o);
    c->edit->property113 = 1;
    // The layer now holds a 3D model: the renderers draw it as one.
    if (c->layer && !ISL_GetProperty(c->layer, DOC_PROP_3DMODEL)) ISL_SetProperty(c->layer, DOC_PROP_3DMODEL, 1);
    return o;
}

// Parts hang in an array on the object instead of a child list, so the current group must be an
// E3D_OBJECT3D. The array grows by one entry per call: with partCount 2, three pointers are
// allocated, the two old ones copied and the new part stored at index 2.
E3D_Object* MakePart(E3D_Medium* t, E3D_Rows rows) {
    MediumContext* c = Idle(t);
    if (!c || c->group->type != E3D_OBJECT3D) return nullptr;
    E3D_ObjectBody& b = c->group->u.object;
    E3D_Object* p = Create(E3D_PART);
    auto** parts = p ? static_cast<E3D_Object**>(Calloc(size_t(b.partCount) + 1, sizeof(E3D_Object*), kGroup, __LINE__))
                     : nullptr;
    // Covers a failed Create as well as a failed array; the object still has its old array and
    // count here.
    if (!parts) {
        Destroy(p);
        return nullptr;
    }
    SetTransform(&p->u.part.transform, rows);
    if (b.partCount) std::memcpy(parts, b.parts, b.partCount * sizeof(E3D_Object*));
    parts[b.partCount] = p;
    // Only the old pointer array goes; the parts it listed live on through the copied pointers.
    Free(b.parts);
    b.parts = parts;
    ++b.partCount;
    return p;
}

E3D_Object* MakeGroup(E3D_Medium* t, E3D_Rows rows) { return Container(t, E3D_GROUP, rows); }
E3D_Object* MakeRefList(E3D_Medium* t, E3D_Rows rows) { return Container(t, E3D_REFLIST, rows); }
// The three integers belong to the slot's signature and are ignored.
E3D_Object* MakeBillboard(E3D_Medium* t, E3D_Rows rows, int32_t, int32_t, int32_t) {
    return Container(t, E3D_BILLBOARD, rows);
}
E3D_Object* MakeGroup50(E3D_Medium* t, E3D_Rows rows) { return Container(t, E3D_GROUP50, rows); }

int32_t SetObjectFlags(E3D_Object* o, int32_t flags) {
    SetFlags(o, flags);
    return 1;
}

// Replaces the transform by rows × existing, in that order. With rows as diag(2,2,2,1) and an
// existing m[3][0] of 5, the product keeps 5 there, while the reverse order would give 10.
int32_t TransformBy(E3D_Object* o, E3D_Rows rows) {
    if (!o) return 0;
    const uint32_t ty = o->type;
    // Other types, and a call without rows, keep what they have and still report 1; only a null
    // object gives 0.
    if (!rows || !(ty == E3D_INSTANCE || ty == E3D_GROUP || ty == E3D_BILLBOARD || ty == E3D_GROUP50 || ty == E3D_REFLIST))
        return 1;
    MPL_Matrix3D r, *m = Transform(o), prod;
    SetTransform(&r, rows);
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) {
            double s = 0;
            for (int k = 0; k < 4; ++k) s += r.m[i][k] * m->m[k][j];
            // The sums gather in prod because the old matrix is still read for later cells;
            // writing into it directly would mix old and new values.
            prod.m[i][j] = s;
        }
    *m = prod;
    return 1;
}

// Returns the group it replaces, so a caller can put it back after filling a nested container. The
// container's type is not checked here; the slots that add something test it. A null container is
// accepted, and the slots that need a group then refuse.
E3D_Object* SetGroup(E3D_Medium* t, E3D_Object* container) {
    MediumContext* c = Idle(t, false);
    if (!c) return nullptr;
    E3D_Object* before = c->group;
    c->group = container;
    return before;
}

// Sets one current attribute, filed under its id, and returns the one it displaces. The table
// holds the caller's pointer, not a copy, so the value must stay alive while it is listed. A null
// v empties the whole table.
E3D_AttrValue* SetCurrent(E3D_Medium* t, E3D_AttrValue* v) {
    MediumContext* c = Idle(t, false);
    if (!c) return nullptr;
    if (!v) {
        std::memset(c->current, 0, sizeof c->current);
        return nullptr;
    }
    // The id is used as an array index next, so it must lie in 0 to E3D_ATTR_IDS - 1.
    if (v->id < 0 || v->id >= E3D_ATTR_IDS) return nullptr;
    E3D_AttrValue* before = c->current[v->id];
    c->current[v->id] = v;
    return before;
}

// Places a reference to an existing object. A reference list takes just the pointer, and rows and
// the current attributes are not used; other containers get an E3D_INSTANCE node with its own
// attributes and transform.
int32_t Instance(E3D_Medium* t, E3D_Object* ref, int32_t, E3D_Rows rows) {
    MediumContext* c = Idle(t);
    if (!c || !ref) return -1;
    if (c->group->type == E3D_REFLIST) {
        E3D_RefListBody& b = c->group->u.refs;
        // Grows by one like the part array of MakePart; the list is unchanged if the allocation
        // fails. The same object may be listed more than once.
        auto** refs = static_cast<E3D_Object**>(Calloc(size_t(b.count) + 1, sizeof(E3D_Object*), kGroup, __LINE__));
        if (!refs) return -1;
        if (b.count) std::memcpy(refs, b.refs, b.count * sizeof(E3D_Object*));
        refs[b.count] = ref;
        Free(b.refs);
        b.refs = refs;
        ++b.count;
        return 0;
    }
    if (!Children(c->group)) return -1;
    E3D_Object* o = Create(E3D_INSTANCE);
    if (!o) return -1;
    if (!CopyCurrent(c, &o->u.instance.attrs, true, true)) {
        Destroy(o);
        return -1;
    }
    // The instance points at the referenced object and does not duplicate it, so the two share one
    // geometry.
    o->u.instance.referenced = ref;
    SetTransform(&o->u.instance.transform, rows);
    Append(c->group, o);
    return 0;
}

// State 1 marks the mesh as open: EndMesh requires it, and Idle refuses its callers until EndMesh
// sets 0 again.
int32_t BeginMesh(E3D_Medium* t) {
    MediumContext* c = Idle(t);
    if (!c) return -1;
    c->state = 1;
    int32_t r = MESH_BeginSession(c->mesh);
    if (r != 0) return r;
    // The second setting is tried only if the first returned 0; a failure of either closes the
    // session opened above.
    if ((r = MESH_SetVertexNormalCalc(c->mesh, 1)) != 0 || (r = MESH_SetWeldingCalc(c->mesh, 1)) != 0) {
        MESH_EndSession(c->mesh);
        return r;
    }
    return 0;
}

// An STL page's mesh: vertices, normals and triangles as arrays of pointers.
int32_t StlMesh(E3D_Medium* t, uint32_t vc, const double* v, uint32_t nc, const double* n, uint32_t tc,
                uint32_t* const* vt, uint32_t* const* nt) {
    // EndMesh has already checked the context. Everything is copied into a new block, so the
    // caller keeps its arrays and frees them itself.
    MediumContext* c = Ctx(t);
    if (!c->group || !Children(c->group)) return -1;
    auto* b = static_cast<E3D_StlMeshBlock*>(Calloc(1, sizeof(E3D_StlMeshBlock), "l3dgeom", __LINE__));
    if (!b) return -1;
    bool ok = (b->vertices = static_cast<E3D_Point**>(Calloc(vc, sizeof(void*), "l3dgeom", __LINE__))) &&
              (b->normals = static_cast<E3D_Point**>(Calloc(nc, sizeof(void*), "l3dgeom", __LINE__))) &&
              (b->vertexTriangles = static_cast<uint32_t**>(Calloc(tc, sizeof(void*), "l3dgeom", __LINE__))) &&
              (b->normalTriangles = static_cast<uint32_t**>(Calloc(tc, sizeof(void*), "l3dgeom", __LINE__)));
    // The count follows i in the loop's step, which also runs after a failed record: if record 4
    // cannot be allocated, vertexCount becomes 5 and the last pointer is null. The normals below
    // work the same way.
    for (uint32_t i = 0; ok && i < vc; ++i, b->vertexCount = i)
        if ((ok = (b->vertices[i] = static_cast<E3D_Point*>(Calloc(1, sizeof(E3D_Point), "l3dgeom", __LINE__)))))
            std::memcpy(b->vertices[i], v + 3 * size_t(i), sizeof(E3D_Point));
    for (uint32_t i = 0; ok && i < nc; ++i, b->normalCount = i)
        if ((ok = (b->normals[i] = static_cast<E3D_Point*>(Calloc(1, sizeof(E3D_Point), "l3dgeom", __LINE__)))))
            std::memcpy(b->normals[i], n + 3 * size_t(i), sizeof(E3D_Point));
    for (uint32_t i = 0; ok && i < tc; ++i, b->triangleCount = i) {
        b->vertexTriangles[i] = static_cast<uint32_t*>(Calloc(3, sizeof(uint32_t), "l3dgeom", __LINE__));
        b->normalTriangles[i] = static_cast<uint32_t*>(Calloc(3, sizeof(uint32_t), "l3dgeom", __LINE__));
        if (!b->vertexTriangles[i] || !b->normalTriangles[i]) {
            ok = false;
            // The break skips the loop's step, so the count is set by hand to include this
            // triangle, one of whose two arrays may exist.
            b->triangleCount = i + 1;
            break;
        }
        std::memcpy(b->vertexTriangles[i], vt[i], 3 * sizeof(uint32_t));
        std::memcpy(b->normalTriangles[i], nt[i], 3 * sizeof(uint32_t));
    }
    E3D_Object* p = ok ? Create(E3D_PRIMITIVE) : nullptr;
    if (!p || !CopyCurrent(c, &p->u.prim.attrs, true, false)) {
        // Arrays whose count is still 0 are freed here and cleared, so FreeGeometry cannot meet
        // them again. If the vertices fail, for example, the normal and triangle arrays are
        // already allocated with counts of 0.
        if (!b->vertexCount) Free(b->vertices), b->vertices = nullptr;
        if (!b->normalCount) Free(b->normals), b->normals = nullptr;
        if (!b->triangleCount) Free(b->vertexTriangles), Free(b->normalTriangles), b->vertexTriangles = b->normalTriangles = nullptr;
        FreeGeometry(15, b);
        Destroy(p);
        return -1;
    }
    p->u.prim.kind = 15;
    p->u.prim.data = b;
    EmptyBox(&p->box);
    Append(c->group, p);
    return 0;
}

// Turns the finished session into geometry in the current group. The second parameter is ignored.
int32_t EndMesh(E3D_Medium* t, int32_t) {
    MediumContext* c = Ctx(t);
    if (!c || !c->group || c->state != 1) return -1;
    // Set back before anything below can fail, so each later return leaves the context idle.
    c->state = 0;
    uint32_t vc = 0, nc = 0, tc = 0;
    double *v = nullptr, *n = nullptr;
    uint32_t **vt = nullptr, **nt = nullptr;
    int32_t r = MESH_RelateData(c->mesh, &vc, &v, &nc, &n, &tc, &vt, &nt);
    if (r != 0) {
        MESH_EndSession(c->mesh);   // a mesh with nothing to relate still ends its session
        return r;
    }
    // The layer's format property picks the route: this value builds the pointer-array block of
    // StlMesh, any other goes through the table's triangleMesh slot.
    if (ISL_GetProperty(c->layer, DOC_PROP_FORMAT) == 0x24050000)
        r = StlMesh(t, vc, v, nc, n, tc, vt, nt);
    else
        r = t->triangleMesh(t, int32_t(vc), v, int32_t(nc), n, int32_t(tc), vt, nt);
    // The arrays from MESH_RelateData belong to this function and are freed whether or not the
    // mesh was built; tc must still be the count that came with them.
    RMM_Free(v);
    RMM_Free(n);
    MESH_FreeTrisArr(vt, tc);
    MESH_FreeTrisArr(nt, tc);
    MESH_EndSession(c->mesh);
    return r;
}

int32_t BeginQuadMesh(E3D_Medium* t) {
    MediumContext* c = Idle(t);
    if (!c) return -1;
    c->state = 2;
    E3D_Object* p = Create(E3D_PRIMITIVE);
    void* block = p ? Calloc(1, sizeof(E3D_QuadMeshBlock), "l3dgeom", __LINE__) : nullptr;
    if (!block || !CopyCurrent(c, &p->u.prim.attrs, true, false)) {
        Free(block);
        Destroy(p);
        return -1;   // the state stays 2 with no primitive
    }
    p->u.prim.kind = 28;
    p->u.prim.data = block;
    EmptyBox(&p->box);
    // The primitive waits in the context, outside the tree, until EndQuadMesh appends or destroys
    // it.
    c->quadMesh = p;
    return 0;
}

int32_t EndQuadMesh(E3D_Medium* t) {
    MediumContext* c = Ctx(t);
    if (!c || c->state != 2 || !c->quadMesh) return -1;
    E3D_Object* p = c->quadMesh;
    c->quadMesh = nullptr;
    c->state = 0;
    // An empty mesh, or one whose group is gone or keeps no child list, is dropped without an
    // error: the result is 0 either way.
    if (static_cast<E3D_QuadMeshBlock*>(p->u.prim.data)->count > 0 && c->group && Children(c->group))
        Append(c->group, p);
    else
        Destroy(p);
    return 0;
}

// Replaces the scene's whole light list. It goes through Ctx and not Idle, so it also works while
// a mesh is open.
int32_t Lights(E3D_Medium* t, const E3D_Light* lights, int32_t count) {
    MediumContext* c = Ctx(t);
    E3D_Object* scene = c ? FindScene(c->edit) : nullptr;
    if (!scene || !lights || count < 0) return -1;
    auto* a = static_cast<E3D_Light*>(Calloc(size_t(count), sizeof(E3D_Light), kGroup, __LINE__));
    if (!a) return -1;   // the scene keeps its lights
    for (int32_t i = 0; i < count; ++i) {
        a[i].kind = lights[i].kind;
        a[i].last = lights[i].last;
        std::memcpy(a[i].ambient, lights[i].ambient, sizeof a[i].ambient);
        // Only kind 0 carries diffuse, specular and position; for other kinds those fields of the
        // source are not read.
        if (lights[i].kind == 0) {
            std::memcpy(a[i].diffuse, lights[i].diffuse, sizeof a[i].diffuse);
            std::memcpy(a[i].specular, lights[i].specular, sizeof a[i].specular);
            std::memcpy(a[i].position, lights[i].position, sizeof a[i].position);
        }
    }
    // The old list goes only once the new one is complete.
    Free(scene->u.scene.lights);
    scene->u.scene.lights = a;
    scene->u.scene.lightCount = uint32_t(count);
    return 0;
}

}  // namespace

E3D_Object* SetGroupSlot(E3D_Medium* t, E3D_Object* container) { return SetGroup(t, container); }
int32_t BeginMeshSlot(E3D_Medium* t) { return BeginMesh(t); }

// EndMesh also calls t->triangleMesh, which is not set here, so the table needs that slot filled
// before a mesh ends.
void FillGroupSlots(E3D_Medium* t) {
    t->makeObject = &MakeObject;
    t->makePart = &MakePart;
    t->makeGroup = &MakeGroup;
    t->makeRefList = &MakeRefList;
    t->makeBillboard = &MakeBillboard;
    t->makeGroup50 = &MakeGroup50;
    t->setFlags = &SetObjectFlags;
    t->transform = &TransformBy;
    t->setGroup = &SetGroup;
    t->setCurrent = &SetCurrent;
    t->instance = &Instance;
    t->beginMesh = &BeginMesh;
    t->endMesh = &EndMesh;
    t->beginQuadMesh = &BeginQuadMesh;
    t->endQuadMesh = &EndQuadMesh;
    t->lights = &Lights;
}

}  // namespace e3d

// Slots 9 and 43 as C entries: the 3D conversion library's table takes them from here. Its
// context starts with the fields these read, at the same places.
extern "C" VX_EXPORT E3D_Object* L3D_SetCurrentParent(E3D_Medium* t, E3D_Object* container) {
    return e3d::SetGroupSlot(t, container);
}
extern "C" VX_EXPORT int32_t L3D_MeshBegin(E3D_Medium* t) { return e3d::BeginMeshSlot(t); }
