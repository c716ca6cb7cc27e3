// Creating, linking and destroying 3D objects, and the library's entry for it.
#include <cstring>

#include "e3dmem.h"
#include "e3dobj.h"
#include "render.h"
#include "vx/msg.h"
#include "vx/stubs.h"

namespace e3d {

namespace {
constexpr const char* kCreat = "e3dcreat";
}

// Points into the object's own body, so nothing is allocated and the result lives as long as the
// object. A primitive, an instance and a reference list give nullptr, and DestroyChildren and
// Append then leave them alone.
E3D_ChildList* Children(E3D_Object* o) {
    if (!o) return nullptr;
    switch (o->type) {
    case E3D_SCENE: return &o->u.scene.children;
    case E3D_OBJECT3D: return &o->u.object.children;
    case E3D_PART: return &o->u.part.children;
    case E3D_GROUP:
    case E3D_BILLBOARD:
    case E3D_GROUP50: return &o->u.group.children;
    default: return nullptr;
    }
}

E3D_AttrArray* Attrs(E3D_Object* o) {
    if (!o) return nullptr;
    switch (o->type) {
    case E3D_PRIMITIVE: return &o->u.prim.attrs;
    case E3D_SCENE: return &o->u.scene.attrs;
    case E3D_OBJECT3D: return &o->u.object.attrs;
    case E3D_PART: return &o->u.part.attrs;
    case E3D_INSTANCE: return &o->u.instance.attrs;
    case E3D_GROUP:
    case E3D_BILLBOARD:
    case E3D_GROUP50: return &o->u.group.attrs;
    case E3D_REFLIST: return &o->u.refs.attrs;
    default: return nullptr;
    }
}

MPL_Matrix3D* Transform(E3D_Object* o) {
    if (!o) return nullptr;
    switch (o->type) {
    case E3D_SCENE: return &o->u.scene.transform;
    case E3D_OBJECT3D: return &o->u.object.transform;
    case E3D_PART: return &o->u.part.transform;
    case E3D_INSTANCE: return &o->u.instance.transform;
    case E3D_GROUP:
    case E3D_BILLBOARD:
    case E3D_GROUP50: return &o->u.group.transform;
    case E3D_REFLIST: return &o->u.refs.transform;
    default: return nullptr;
    }
}

uint32_t* ContainerFlags(E3D_Object* o) {
    if (!o) return nullptr;
    switch (o->type) {
    case E3D_SCENE: return &o->u.scene.flags;
    case E3D_OBJECT3D: return &o->u.object.flags;
    case E3D_PART: return &o->u.part.flags;
    case E3D_INSTANCE: return &o->u.instance.flags;
    case E3D_GROUP:
    case E3D_BILLBOARD:
    case E3D_GROUP50: return &o->u.group.flags;
    case E3D_REFLIST: return &o->u.refs.flags;
    default: return nullptr;
    }
}

void EmptyBox(E3D_Box* b) {
    if (!b) return;
    b->xmin = b->xmax = b->ymin = b->ymax = b->zmin = b->zmax = E3D_BOX_EMPTY;
}

E3D_Object* Create(int32_t type) {
    // The cast sends a negative type far above the range, so one check refuses it too: -1 becomes
    // 4294967295.
    if (!IsType(uint32_t(type))) return nullptr;
    auto* o = static_cast<E3D_Object*>(Calloc(1, sizeof(E3D_Object), kCreat, __LINE__));
    if (!o) {
        MSG_LogMsg_Named(-1, 33948, 0, 0, kCreat, __LINE__);
        return nullptr;
    }
    o->type = uint32_t(type);
    o->flags = 1;   // VIS 1, bits 1 to 11 clear
    o->attribute = 0xFFFF;
    // Calloc left the box at zero and a primitive keeps it so; the other types start with the
    // empty marker.
    if (type != E3D_PRIMITIVE) EmptyBox(&o->box);
    return o;
}

// The child must not be linked anywhere yet: its links are overwritten without mending its old
// neighbours. The container then owns it, since Destroy takes the whole child list.
void Append(E3D_Object* container, E3D_Object* child) {
    if (!container || !child || container == child) return;
    child->prev = child->next = child->parent = nullptr;
    E3D_ChildList* list = Children(container);
    if (!list) return;
    // The last pointer alone tells whether the list is empty, so first and last must be set and
    // cleared together.
    if (list->last) {
        list->last->next = child;
        child->prev = list->last;
        child->parent = container;
    } else {
        list->first = child;
        child->parent = container;
    }
    list->last = child;
}

// Each call rewrites the bits rather than adding to them: 0xA0 on an E3D_GROUP sets both, 0x20
// sets the skip bit and clears the other, 0 clears both. Other types with a flag word take only
// the skip bit.
void SetFlags(E3D_Object* o, int32_t flags) {
    uint32_t* f = o ? ContainerFlags(o) : nullptr;
    if (!f) return;
    *f = (flags & 0x20) ? (*f | E3D_CF_SKIP) : (*f & ~E3D_CF_SKIP);
    if (o->type == E3D_GROUP) *f = (flags & 0x80) ? (*f | E3D_CF_GROUP_BIT1) : (*f & ~E3D_CF_GROUP_BIT1);
}

int32_t TestSkip(E3D_Object* o, int32_t flags) {
    // The range leaves out the primitive, the one type for which ContainerFlags gives nullptr, so
    // the dereference below has a word to read.
    if (!o || o->type < E3D_SCENE || o->type > E3D_GROUP50) return 0;
    return ((flags & 0x20) && (*ContainerFlags(o) & E3D_CF_SKIP)) ? -1 : 0;
}

// Makes a deep copy that shares no string with the source, or gives nullptr with nothing left
// allocated when one of the allocations fails.
E3D_AttrValue* CopyValue(const E3D_AttrValue* v, const char* module, int line) {
    if (!v) return nullptr;
    auto* c = static_cast<E3D_AttrValue*>(Calloc(1, sizeof(E3D_AttrValue), module, line));
    if (!c) return nullptr;
    c->kind = v->kind;
    c->id = v->id;
    std::memcpy(c->value.raw, v->value.raw, sizeof c->value.raw);
    c->inUse = v->inUse;
    // The raw copy above brought the source's string pointer along. It must go before anything can
    // fail, or FreeValue would release a string the source still owns.
    if (v->kind == E3D_AV_STRING) c->value.string = nullptr;
    if ((v->kind == E3D_AV_STRING && v->value.string &&
         !(c->value.string = CopyString(v->value.string, module, line))) ||
        (v->name && !(c->name = CopyString(v->name, module, line)))) {
        FreeValue(c);
        return nullptr;
    }
    return c;
}

void FreeValue(E3D_AttrValue* v) {
    if (!v) return;
    if (v->kind == E3D_AV_STRING) Free(v->value.string);
    Free(v->name);
    Free(v);
}

void FreeAttrs(E3D_AttrArray* a) {
    if (!a || !a->values) return;
    for (uint32_t i = 0; i < a->count; ++i) FreeValue(a->values[i]);
    Free(a->values);
    a->values = nullptr;
    a->count = 0;
}

namespace {

void DestroyChildren(E3D_Object* o) {
    E3D_ChildList* list = Children(o);
    if (!list) return;
    // Every child whatever its flags; the next one is taken before the current one goes.
    for (E3D_Object* c = list->first; c;) {
        E3D_Object* next = c->next;
        Destroy(c);
        c = next;
    }
    list->first = list->last = nullptr;
}

void DestroyScene(E3D_Object* o) {
    E3D_SceneBody& s = o->u.scene;
    Free(s.lights);
    Free(s.caches.pickCache);
    Free(s.caches.patchStates);
    // The exchange library's handles go with the scene: operation 0 or 1, the block (0, 3).
    int32_t block[12] = {0, 3};
    if (s.caches.exchange[0]) EX3D_Process(0, block);
    if (s.caches.exchange[1]) EX3D_Process(1, block);
}

}  // namespace

void FreePartLists(E3D_PrimitiveBody* p) {
    auto* edges = static_cast<E3D_EdgePart*>(p->partLists[1]);
    // Each edge record owns its points, so these go while the edge array can still be read.
    for (uint32_t k = 0; edges && k < p->partCounts[1]; ++k) Free(edges[k].points), edges[k].points = nullptr;
    // The null pointers keep the unchanged counts from being used: picking counts faces, edges and
    // vertices as zero when their array is null.
    for (void*& l : p->partLists) Free(l), l = nullptr;
}

namespace {

void DestroyPrimitive(E3D_Object* o) {
    E3D_PrimitiveBody& p = o->u.prim;
    Free(p.listBlock);
    FreeAttrs(&p.attrs);
    if (p.pointers) {
        for (uint32_t i = 0; i < p.pointerCount; ++i) Free(p.pointers[i]);
        Free(p.pointers);
    }
    Free(p.spare);
    Free(p.occurrences);
    Free(p.name);
    FreePartLists(&p);
    // Kinds 34 and 44 are left out: their data is not released here.
    if (p.kind != 34 && p.kind != 44) FreeGeometry(p.kind, p.data);
}

}  // namespace

// Children and an object's parts come through here too, each before the memory of its owner goes.
// The object is not taken out of its container's list, so a caller that destroys a single child
// must unlink it first.
void Destroy(E3D_Object* o) {
    if (!o || !IsType(o->type)) return;
    // The scene's lists and its primitives' go in the context that compiled them, before the
    // primitives that name them.
    if (o->type == E3D_SCENE) egf3dclp_DropSceneLists(o);
    DestroyChildren(o);
    switch (o->type) {
    case E3D_SCENE: DestroyScene(o); break;
    case E3D_OBJECT3D:
        // Parts sit in an array of their own beside the child list, and both are destroyed.
        if (o->u.object.parts) {
            for (uint32_t i = 0; i < o->u.object.partCount; ++i) Destroy(o->u.object.parts[i]);
            Free(o->u.object.parts);
        }
        FreeAttrs(&o->u.object.attrs);
        break;
    case E3D_INSTANCE: FreeAttrs(&o->u.instance.attrs); break;   // the referenced object stays
    case E3D_REFLIST:
        // The list does not own the objects it references.
        Free(o->u.refs.refs);
        FreeAttrs(&o->u.refs.attrs);
        break;
    case E3D_PRIMITIVE: DestroyPrimitive(o); break;
    default: FreeAttrs(Attrs(o)); break;
    }
    Free(o);
}

}  // namespace e3d

// What value means depends on the selector: a type, a box address or a child's address. Only
// selector 0 gives a result; nullptr from the others says nothing about success.
void* e3d::CreateObjectEntry(void* object, int32_t selector, VXLPARAM value, int32_t flags) {
    auto* o = static_cast<E3D_Object*>(object);
    switch (selector) {
    case 0: return e3d::Create(int32_t(value));   // the type arrives as a 32-bit argument
    case 1: e3d::Destroy(o); break;
    case 2: e3d::EmptyBox(reinterpret_cast<E3D_Box*>(value)); break;
    case 3: e3d::SetFlags(o, flags); break;
    case 4: e3d::Append(o, reinterpret_cast<E3D_Object*>(value)); break;
    default: break;
    }
    return nullptr;
}
