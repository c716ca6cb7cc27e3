// The matrix stack and the data lists, and the elements made through the 3D library.
#include <cstring>

#include "cvt.h"
#include "vx/rmm.h"
#include "vx/stubs.h"

// Keeps a stack of accumulated matrices and doubly linked lists of copied bytes, and makes, links
// and copies elements and attributes for the converter. A stack must be made before it is pushed
// to; its depth is the index of the top entry, and push, pop and top all work from that one field.
// List nodes each carry links to both ends, so a call may start from whichever node it holds.
// Elements are made, linked and destroyed through one entry point of the 3D library.
int32_t c3d_MatrixStackMake(MatrixStack* s, int32_t capacity) {
    if (!s || capacity < 1) return -1;
    s->entries = static_cast<MPL_Matrix3D*>(RMM_CallocName(size_t(capacity), sizeof(MPL_Matrix3D), "c3dutil", __LINE__));
    if (!s->entries) {
        // This is also the state the free call leaves: push fails, top answers null and pop gives
        // the identity.
        s->capacity = 0, s->depth = -1;
        return -1;
    }
    s->capacity = capacity;
    s->depth = 0;
    MPL_MTX3D_Init(&s->entries[0]);
    return 0;
}

int32_t c3d_MatrixStackIsEmpty(const MatrixStack* s) { return !s || s->depth <= 0; }
// Entry 0 is the base and is never pushed over, so a capacity of 4 takes three pushes (depths 1 to
// 3) and a capacity of 1 takes none.
int32_t c3d_MatrixStackIsFull(const MatrixStack* s) { return !s || s->depth >= s->capacity - 1; }

int32_t c3d_MatrixStackPush(MatrixStack* s, MPL_Matrix3D m) {
    if (!s || !s->entries || c3d_MatrixStackIsFull(s)) return -1;
    MPL_Matrix3D& to = s->entries[s->depth + 1];
    // The first push stores m unchanged and later ones store a product with the top, so an entry
    // holds the whole transform of its level and a pop only has to step down.
    if (c3d_MatrixStackIsEmpty(s)) to = m;
    else MPL_MTX3D_Mul(&s->entries[s->depth], &m, &to);   // top × m
    ++s->depth;
    return 0;
}

MPL_Matrix3D* c3d_MatrixStackPop(MatrixStack* s, MPL_Matrix3D* out) {
    if (!out) return nullptr;
    if (!s || !s->entries) {
        MPL_MTX3D_Init(out);
        return out;
    }
    // Depth stays at 0 here, so pops beyond the pushes keep answering the base entry.
    if (c3d_MatrixStackIsEmpty(s)) {
        *out = s->entries[0];
        return out;
    }
    *out = s->entries[s->depth--];
    return out;
}

// The answer points into the stack's own array: a pop and a new push overwrite it, and freeing the
// stack ends it.
MPL_Matrix3D* c3d_MatrixStackTop(MatrixStack* s) {
    return s && s->entries && !c3d_MatrixStackIsEmpty(s) ? &s->entries[s->depth] : nullptr;
}

void c3d_MatrixStackReset(MatrixStack* s) {
    if (s) s->depth = 0;
}

void c3d_MatrixStackFree(MatrixStack* s) {
    if (!s) return;
    if (s->entries) RMM_Free(s->entries);
    s->entries = nullptr;
    s->capacity = 0;
    s->depth = -1;
}

DataList* c3d_DataListNext(const DataList* n) { return n ? n->next : nullptr; }
DataList* c3d_DataListPrevious(const DataList* n) { return n ? n->previous : nullptr; }
DataList* c3d_DataListFirst(const DataList* n) { return n ? n->first : nullptr; }
DataList* c3d_DataListLast(const DataList* n) { return n ? n->last : nullptr; }
void* c3d_DataListData(const DataList* n) { return n ? n->data : nullptr; }

namespace {

DataList* NewNode(const void* bytes, size_t length) {
    auto* n = static_cast<DataList*>(RMM_CallocName(1, sizeof(DataList), "c3dutil", __LINE__));
    if (!n) return nullptr;
    // A zero length still asks for one byte, so null data can only mean a failed allocation.
    n->data = RMM_AllocName(1, length ? length : 1, "c3dutil", __LINE__);
    if (!n->data) {
        RMM_Free(n);
        return nullptr;
    }
    if (length && bytes) std::memcpy(n->data, bytes, length);
    n->length = length;
    return n;
}

}  // namespace

DataList* c3d_DataListCreate(const void* bytes, size_t length) {
    DataList* n = NewNode(bytes, length);
    if (n) n->first = n->last = n;
    return n;
}

// Answers the new node, not the head. On failure it answers null and an existing list is
// unchanged.
DataList* c3d_DataListAppend(DataList* list, const void* bytes, size_t length) {
    if (!list) return c3d_DataListCreate(bytes, length);
    DataList* n = NewNode(bytes, length);
    if (!n) return nullptr;
    DataList* last = list->last;
    n->previous = last;
    last->next = n;
    n->first = list->first;
    n->last = n;
    // The tail is stored in every node, so each append walks the whole list: adding C to A and B
    // sets last to C in all three.
    for (DataList* p = list->first; p; p = p->next) p->last = n;
    return n;
}

int32_t c3d_DataListFree(DataList* list) {
    // Starting from the tail frees the whole list whichever node was passed.
    for (DataList* p = list ? list->last : nullptr; p;) {
        DataList* previous = p->previous;
        RMM_Free(p->data);
        RMM_Free(p);
        p = previous;
    }
    return 0;
}

// ---- elements ----
E3D_Object* c3d_NewElement(int32_t type) {
    // The second argument selects the operation: 0 makes an element of the given type, 1 destroys
    // one, 4 appends a child.
    return static_cast<E3D_Object*>(EEL3D_CreateObject(nullptr, 0, VXLPARAM(type), 0));
}

void c3d_DestroyElement(E3D_Object* o) {
    if (o) EEL3D_CreateObject(o, 1, VXLPARAM(0), 0);
}

bool c3d_KeepsChildren(const E3D_Object* o) {
    if (!o) return false;
    switch (o->type) {
    case E3D_SCENE:
    case E3D_OBJECT3D:
    case E3D_PART:
    case E3D_GROUP:
    case E3D_BILLBOARD:
    case E3D_GROUP50: return true;
    default: return false;
    }
}

// The child is given up in both outcomes, so after -1 the caller must not touch it.
int32_t c3d_AppendElement(E3D_Object* parent, E3D_Object* child) {
    // A list group, an instance or a primitive has no child list: the 3D library would drop the
    // child, owned by nobody.
    if (!c3d_KeepsChildren(parent)) {
        c3d_DestroyElement(child);
        return -1;
    }
    EEL3D_CreateObject(parent, 4, reinterpret_cast<VXLPARAM>(child), 0);
    return 0;
}

// The matrix lives inside the element, in the union member its type selects. Not the same set as
// the parents: a scene has children but no matrix, an instance the reverse.
MPL_Matrix3D* c3d_ElementMatrix(E3D_Object* o) {
    if (!o) return nullptr;
    switch (o->type) {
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

void c3d_SetMatrix(MPL_Matrix3D* m, E3D_Rows rows) {
    if (!m) return;
    MPL_MTX3D_Init(m);
    // A null row pointer likewise leaves that row as the identity's.
    if (!rows) return;
    for (int i = 0; i < 4; ++i)
        if (rows[i]) std::memcpy(m->m[i], rows[i], sizeof m->m[i]);
}

E3D_AttrValue* c3d_CopyAttribute(const E3D_AttrValue* v) {
    auto* c = static_cast<E3D_AttrValue*>(RMM_CallocName(1, sizeof(E3D_AttrValue), "c3dattr", __LINE__));
    if (!c) return nullptr;
    *c = *v;
    // The structure copy took the source's name pointer; clearing it keeps the copy from referring
    // to a name it does not own.
    c->name = nullptr;
    if (v->kind == E3D_AV_STRING && v->value.string) {
        size_t n = std::strlen(v->value.string) + 1;
        c->value.string = static_cast<char*>(RMM_AllocName(1, n, "c3dattr", __LINE__));
        if (!c->value.string) {
            RMM_Free(c);
            return nullptr;
        }
        std::memcpy(c->value.string, v->value.string, n);
    }
    return c;
}

void c3d_FreeAttributeCopy(E3D_AttrValue* v) {
    if (!v) return;
    if (v->kind == E3D_AV_STRING && v->value.string) RMM_Free(v->value.string);
    RMM_Free(v);
}
