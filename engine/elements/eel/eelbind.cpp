// Binding the selection into a group and taking groups and formatted texts apart.
#include "eelint.h"

#include "vx/rmm.h"
#include "vx/stubs.h"

#include <cstring>

namespace {

constexpr size_t kNameMax = 40;
constexpr uint32_t kMoverFilter = 0x7237;

// Moves each delivered element one step late, so that the walk goes on from an element
// that is still in place.
struct Mover {
    // The element delivered last, still in place, and the container it must be removed from.
    EEL_OBJECT* waiting = nullptr;
    EEL_OBJECT* foundIn = nullptr;
    // The group whose rectangle grows with each moved element; it also receives the elements
    // unless `unbind` is set.
    EEL_OBJECT* target = nullptr;
    bool unbind = false;
    const MPL_Map* map = nullptr;
};

// Removes the element before linking it elsewhere. When unbinding it goes in front of the group it
// came from, so members A, B, C end up as A, B, C, group. `waiting` is cleared first, so a
// repeated call does nothing.
void MoveWaiting(Mover& m) {
    EEL_OBJECT* e = m.waiting;
    if (!e) return;
    m.waiting = nullptr;
    EEL_RemoveObject(m.foundIn, e);
    if (m.unbind) EEL_InsertObjectBefore(m.foundIn, e);
    else EEL_AppendObject(m.target, e);
    EEL_MER mer;
    if (m.target && EEL_GetObjectMer(e, &mer, m.map) == 0)
        EEL_ExpandMer(&m.target->u.group.mer, &mer);
}

int32_t MoverProc(void*, EEL_OBJECT* e, VXLPARAM user, EEL_ENUMCTX* ctx) {
    auto& m = *reinterpret_cast<Mover*>(user);
    // A group at depth 0 is the walked root itself, which must not be moved.
    if (e && EGF_GetObjectClass(e) == EEL_CLASS_GROUP && ctx->depth == 0) return 0;
    // The last element moves only when the walk calls with a null element; nothing after the walk
    // does it.
    MoveWaiting(m);
    if (e) m.waiting = e, m.foundIn = ctx->container;
    return 0;
}

bool Selected(OBJ_Object* object) { return EEL_ObjectsSelected(object) != 0; }

// The result may be null; otherwise it is an array ended by a null pointer, which the caller frees
// with RMM_Free.
EEL_OBJECT** FindSelected(OBJ_Object* object, OBJTYPE type) {
    EEL_CRITERION c[2] = {};
    c[0].code = 1;
    c[0].value.number = int32_t(type);
    return EEL_FindObjectByCriteria(object, c, nullptr, 0x7234);
}

// Replaces a formatted text by its plain elements; false when it stays.
bool Explode(OBJ_Object* object, EEL_OBJECT* ft, bool needParent) {
    EEL_OBJECT* parent = EEL_GetParent(ft);
    if (needParent && !parent) return false;
    auto* std = static_cast<EEL_OBJECT*>(ETX_ObjQueryStdObj(ft->u.ftext.textObject, 1, object));
    EEL_OBJECT* copy = std ? EEL_CopyObject(std) : nullptr;
    // Without a copy the text is all the layer has of its content: it stays.
    if (!copy) return false;
    EEL_FTEXT& f = ft->u.ftext;
    EEL_POINT at = f.position;
    // The copy is moved first, so that scaling and turning can keep `at` fixed. With at.x = 100
    // and xScale = 2, a point at x = 10 goes to 110 and then to 120.
    if (at.x != 0 || at.y != 0) EEL_MoveObject(object, copy, at.x, at.y);
    if (f.xScale != 1.0f || f.yScale != 1.0f) EEL_ScaleObject(object, copy, &at, f.xScale, f.yScale);
    if (f.angle != 0) EEL_RotateObject(object, copy, &at, f.angle, 0);
    // Inserted while the text is still linked, so the copy takes its place among the siblings.
    EEL_InsertObjectAfter(ft, copy, parent);
    EEL_SelectObject(object, copy);
    EEL_RemoveObject(parent, ft);
    EEL_DestroyObject(ft);
    return true;
}

// false: the group has no parent and stays.
bool Dissolve(OBJ_Object* object, EEL_OBJECT* g, const MPL_Map* map) {
    EEL_GROUP& gr = g->u.group;
    // The first member of such a group is its mask, which is destroyed rather than handed to the
    // parent.
    if (EEL_GROUP_MSK(gr.groupFlags) && gr.first) {
        EEL_OBJECT* mask = gr.first;
        EEL_RemoveObject(g, mask);
        EEL_DestroyObject(mask);
    }
    EEL_OBJECT* parent = EEL_GetParent(g);
    if (!parent) return false;
    uint32_t saved = gr.groupFlags;
    // Bits 10 and 11 hold 1 during the walk and get their saved value back after it.
    gr.groupFlags = (saved & ~(3u << 10)) | (1u << 10);
    Mover m;
    m.target = parent, m.unbind = true, m.map = map;
    EEL_EnumerateObject(object, g, kMoverFilter, MoverProc, VXLPARAM(&m));
    gr.groupFlags = (gr.groupFlags & ~(3u << 10)) | (saved & (3u << 10));
    EEL_RemoveObject(parent, g);
    // Must follow the walk, which has moved the members out to the parent.
    EEL_DestroyObject(g);
    return true;
}

struct Pass {
    bool found = false, changed = false, orphan = false;
};

// Explodes selected texts, then dissolves selected groups. With `all` unset, a group goes only if
// its flags allow unbinding; with it set, a text without a parent stays.
Pass UnbindPass(OBJ_Object* object, bool all, const MPL_Map* map) {
    Pass p;
    if (EEL_OBJECT** texts = FindSelected(object, 26)) {
        for (EEL_OBJECT** t = texts; *t; t++) {
            if (!EEL_FLAG_SEL((*t)->flags)) continue;
            p.found = true;
            if (Explode(object, *t, all)) p.changed = true;
        }
        RMM_Free(texts);
    }
    if (EEL_OBJECT** groups = FindSelected(object, 1)) {
        for (EEL_OBJECT** g = groups; *g; g++) {
            // The walked root comes first and is no selected group.
            if (!EEL_FLAG_SEL((*g)->flags)) continue;
            p.found = true;
            if (!all && !EEL_GROUP_UNB((*g)->u.group.groupFlags)) continue;
            if (Dissolve(object, *g, map)) p.changed = true;
            else p.orphan = true;
        }
        RMM_Free(groups);
    }
    return p;
}

// Returns -1 without a selection or a layer root, otherwise 0, even if nothing could be taken
// apart.
int32_t Unbind(OBJ_Object* object, bool all) {
    if (!Selected(object)) return -1;
    OBJ_Object* layer = eel::LayerOf(object);
    EEL_EDTDESC* d = eel::LayerData(layer);
    if (!d || !d->root) return -1;
    const MPL_Map* map = eel::LayerMap(object, layer);
    if (!all) {
        EEL_AddUndoItem(object, EEL_UNDO_OPEN, nullptr, nullptr);
        UnbindPass(object, false, map);
    } else {
        // Groups nested in dissolved ones are selected members of the outer list now;
        // a pass that changes nothing ends it, so texts that cannot be exploded stay.
        for (;;) {
            Pass p = UnbindPass(object, true, map);
            // A group without a parent would be found again in every pass, so it ends the loop
            // even when something else changed. Two nested groups take two passes, and a third
            // finds nothing.
            if (!p.found || !p.changed || p.orphan) break;
        }
    }
    EEL_AddUndoItem(object, EEL_UNDO_CLOSE, nullptr, nullptr);
    eel::FlushBoth(d);
    return 0;
}

} // namespace

// Returns 0 when nothing is selected or the layer has no root, and -1 only when the group cannot
// be allocated.
int32_t EEL_BindSelectedObjects(OBJ_Object* object, uint32_t mask, const char* name) {
    if (!Selected(object)) return 0;
    eel::TouchObject(object);
    OBJ_Object* layer = eel::LayerOf(object);
    EEL_EDTDESC* d = eel::LayerData(layer);
    if (!d || !d->root) return 0;
    EEL_OBJECT* g = EEL_AllocObject(EEL_TYPE_GROUP);
    if (!g) return -1;
    EEL_SetGroupFlags(g, mask);
    g->u.group.first = g->u.group.last = nullptr;
    g->u.group.name = nullptr;
    EEL_InitMer(&g->u.group.mer);
    if (name && *name) {
        // Longer names are cut to 40 bytes. If the copy cannot be allocated, the group stays
        // unnamed and the binding goes on.
        size_t n = strnlen(name, kNameMax);
        if (auto* copy = static_cast<char*>(RMM_CallocName(n + 1, 1, VX_HERE))) {
            memcpy(copy, name, n);
            g->u.group.name = copy;
        }
    }
    EEL_AddUndoItem(object, EEL_UNDO_OPEN, nullptr, nullptr);
    Mover m;
    m.target = g, m.map = eel::LayerMap(object, layer);
    EEL_EnumerateObject(object, d->root, kMoverFilter, MoverProc, VXLPARAM(&m));
    // Linked only after the walk, so the walk cannot deliver the new group and move it into
    // itself.
    EEL_AppendObject(d->root, g);
    g->flags = (g->flags & ~(3u << 10)) | (1u << 10);
    EEL_SelectObject(object, g);
    EEL_AddUndoItem(object, EEL_UNDO_CLOSE, nullptr, nullptr);
    eel::FlushBoth(d);
    return 0;
}

// The touch comes first, even if nothing turns out to be selected.
int32_t EEL_UnbindSelectedObjects(OBJ_Object* object) { return eel::TouchObject(object), Unbind(object, false); }

int32_t EEL_UnbindAllObjects(OBJ_Object* object) { return eel::TouchObject(object), Unbind(object, true); }
