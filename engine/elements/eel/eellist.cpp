// Member lists of containers, the filtered cursor walk and the tree enumerations.
#include "eelint.h"

#include "vx/isl.h"

namespace eel {

// Hands back the address of the head pointer so that callers can rewrite it in place. Types other
// than path and complex are read as a group, so c has to be a container. A new container type
// needs a branch here, in LastSlot and in the choice EEL_AppendObject makes for itself.
EEL_OBJECT** FirstSlot(EEL_OBJECT* c) {
    if (c->type == EEL_TYPE_PATH) return &c->u.path.first;
    if (c->type == EEL_TYPE_COMPLEX) return &c->u.complex.first;
    return &c->u.group.first;
}

EEL_OBJECT** LastSlot(EEL_OBJECT* c) {
    if (c->type == EEL_TYPE_PATH) return &c->u.path.last;
    if (c->type == EEL_TYPE_COMPLEX) return &c->u.complex.last;
    return &c->u.group.last;
}

} // namespace eel

using eel::FirstSlot;
using eel::LastSlot;

namespace {

using eel::Admitted;
using eel::NextMember;

// The public walks call through the caller's pointer.
struct CallStep {
    EEL_ENUMPROC cb;
    VXLPARAM user;
    int32_t operator()(void* first, EEL_OBJECT* e, EEL_ENUMCTX* ctx) const { return cb(first, e, user, ctx); }
};

int32_t Visit(void* first, EEL_OBJECT* e, uint32_t filter, EEL_ENUMPROC cb, VXLPARAM user,
              EEL_ENUMCTX* ctx) {
    CallStep step{cb, user};
    return eel::VisitTree(first, e, filter, step, ctx);
}

int32_t Enumerate(void* first, EEL_OBJECT* e, uint32_t filter, EEL_ENUMPROC cb, VXLPARAM user) {
    if (!cb) return 0;
    CallStep step{cb, user};
    return eel::WalkTree(first, e, filter, step);
}

} // namespace

// Only the head of a member list carries the parent pointer; later members reach the container by
// walking back through prev. The old links of e are overwritten without telling its neighbours, so
// an element still in a list has to go through EEL_RemoveObject first.
void EEL_AppendObject(EEL_OBJECT* c, EEL_OBJECT* e) {
    if (!c || !e) return;
    // A container at the head of its tree (a group being filled, a root) is that tree's root:
    // marked without the climb.
    if (!c->prev && !c->parent) eel::TouchRoot(c);
    else eel::Touch(c);
    e->prev = e->next = e->parent = nullptr;
    // The two ends of the member list by one look at the container's type.
    EEL_OBJECT** first = &c->u.group.first;
    EEL_OBJECT** last = &c->u.group.last;
    if (c->type == EEL_TYPE_PATH) first = &c->u.path.first, last = &c->u.path.last;
    else if (c->type == EEL_TYPE_COMPLEX) first = &c->u.complex.first, last = &c->u.complex.last;
    if (!*first) {
        *first = *last = e;
        e->parent = c;
        return;
    }
    e->prev = *last;
    (*last)->next = e;
    *last = e;
}

// The index counts from zero. With members A, B and C, index 1 stops at B and puts e before it,
// while index 3 runs off the end and appends. A negative index or an empty container appends too.
void EEL_InsertObject(EEL_OBJECT* c, EEL_OBJECT* e, int32_t index) {
    if (!c || !e) return;
    EEL_OBJECT* at = *FirstSlot(c);
    if (index < 0 || !at) return EEL_AppendObject(c, e);
    for (int32_t i = 0; at && i < index; i++) at = at->next;
    if (!at) return EEL_AppendObject(c, e);
    EEL_InsertObjectBefore(at, e);
}

void EEL_InsertObjectBefore(EEL_OBJECT* m, EEL_OBJECT* e) {
    if (!m || !e) return;
    eel::Touch(m);
    e->prev = e->next = e->parent = nullptr;
    // With m at the head, e takes over its parent pointer and becomes the container's first
    // member. If m has no container, just the sibling links change.
    if (!m->prev) {
        EEL_OBJECT* c = m->parent;
        e->parent = c;
        m->parent = nullptr;
        if (c) *FirstSlot(c) = e;
    } else {
        m->prev->next = e;
        e->prev = m->prev;
    }
    e->next = m;
    m->prev = e;
}

// A null c is found by walking back from m. A given c is not compared with m's list, so it must be
// m's real container: its last slot is rewritten when m is the tail.
void EEL_InsertObjectAfter(EEL_OBJECT* m, EEL_OBJECT* e, EEL_OBJECT* c) {
    if (!m || !e) return;
    if (!c) c = EEL_GetParent(m);
    eel::Touch(c ? c : m);
    e->prev = e->next = e->parent = nullptr;
    e->next = m->next;
    e->prev = m;
    if (m->next) m->next->prev = e;
    else if (c) *LastSlot(c) = e;
    m->next = e;
}

// Unlinks e without freeing it; the caller holds it afterwards. Removing a sole member leaves both
// ends null, which EEL_AppendObject takes as an empty list.
EEL_OBJECT* EEL_RemoveObject(EEL_OBJECT* c, EEL_OBJECT* e) {
    if (!e) return nullptr;
    if (!c) c = EEL_GetParent(e);
    eel::Touch(c ? c : e);
    if (e->prev) e->prev->next = e->next;
    else if (c) *FirstSlot(c) = e->next;
    if (e->next) {
        e->next->prev = e->prev;
        // The new head inherits the parent pointer, or EEL_GetParent would find no container for
        // the remaining members.
        if (!e->prev) e->next->parent = c;
    } else if (c) {
        *LastSlot(c) = e->prev;
    }
    e->prev = e->next = e->parent = nullptr;
    return e;
}

// The old element stays linked, with e directly after it. Flags are copied before old gets its new
// marks, so e does not inherit them.
void EEL_ReplaceObject(EEL_OBJECT* c, EEL_OBJECT* old, EEL_OBJECT* e) {
    if (!old || !e) return;
    EEL_InsertObjectAfter(old, e, c);
    e->flags = old->flags;
    e->attribute = old->attribute;
    old->flags = (old->flags & ~((3u << 4) | (3u << 6))) | EEL_FLAGS_DEL | EEL_FLAGS_SHA;
}

EEL_OBJECT* EEL_GetParent(const EEL_OBJECT* e) {
    if (!e) return nullptr;
    while (e->prev) e = e->prev;
    return e->parent;
}

int32_t EEL_GetObjectIndex(const EEL_OBJECT* e) {
    if (!e || !EEL_GetParent(e)) return -1;
    int32_t i = 0;
    for (; e->prev; e = e->prev) i++;
    return i;
}

OBJTYPE EEL_GetNextObject(const EEL_OBJECT* c, EEL_OBJECT** cursor, uint32_t filter) {
    if (!c || !cursor) return 0;
    return NextMember(const_cast<EEL_OBJECT*>(c), cursor, filter);
}

int32_t EEL_EnumerateObject(void* first, EEL_OBJECT* e, uint32_t filter, EEL_ENUMPROC cb,
                            VXLPARAM user) {
    return Enumerate(first, e, filter, cb, user);
}

int32_t EEL_EnumerateMapptr(const MPL_Map* map, EEL_OBJECT* e, uint32_t filter, EEL_ENUMPROC cb,
                            VXLPARAM user) {
    return Enumerate(const_cast<MPL_Map*>(map), e, filter, cb, user);
}

int32_t EEL_EnumerateFromReference(OBJ_Object* view, EEL_OBJECT* ref, uint32_t filter,
                                   EEL_ENUMPROC cb, VXLPARAM user) {
    if (!view || !cb) return 0;
    auto* layer = reinterpret_cast<OBJ_Object*>(ISL_GetProperty(view, DOC_PROP_VIEWDESC_OBJECT));
    EEL_EDTDESC* d = EEL_GetEdtDesc(layer ? reinterpret_cast<OBJ_Object*>(ISL_GetProperty(layer, DOC_PROP_EDIT_DATA))
                                          : nullptr);
    if (!d) return 0;
    if (!ref) return EEL_EnumerateObject(view, d->root, filter, cb, user);
    EEL_ENUMCTX ctx{};
    ctx.filter = filter;
    ctx.container = EEL_GetParent(ref);
    // Starts after ref, which is not visited itself. The siblings share one context, so a stop set
    // inside a subtree also ends this loop.
    for (EEL_OBJECT* e = ref->next; e && !ctx.stop; e = e->next)
        if (Admitted(e, filter)) Visit(view, e, filter, cb, user, &ctx);
    // This closing call comes even after a stop, and its result is the one returned; cb must
    // accept a null element.
    return cb(view, nullptr, user, &ctx);
}
