// Member lists of containers, the filtered cursor walk and the tree enumerations.
#include "eelint.h"

#include "vx/isl.h"

namespace eel {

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

bool Admitted(const EEL_OBJECT* e, uint32_t filter) {
    uint32_t f = e->flags;
    if (EEL_FLAG_SEL(f) ? !(filter & EEL_F_SELECTED) : !(filter & EEL_F_UNSELECTED)) return false;
    if (!EEL_FLAG_VIS(f) && !(filter & EEL_F_INVISIBLE)) return false;
    if (EEL_FLAG_DEL(f) ? !(filter & EEL_F_DELETED) : !(filter & EEL_F_LIVE)) return false;
    return true;
}

// The member after the cursor (the first one for none) that the filter admits; the walks call
// it for every element, so it stays inside the library.
inline OBJTYPE NextMember(EEL_OBJECT* container, EEL_OBJECT** cursor, uint32_t filter) {
    bool back = filter & EEL_F_REVERSE;
    EEL_OBJECT* e;
    if (*cursor) e = back ? (*cursor)->prev : (*cursor)->next;
    else e = back ? *LastSlot(container) : *FirstSlot(container);
    for (; e; e = back ? e->prev : e->next) {
        if (Admitted(e, filter)) {
            *cursor = e;
            return e->type;
        }
    }
    return 0;
}

int32_t Visit(void* first, EEL_OBJECT* e, uint32_t filter, EEL_ENUMPROC cb, VXLPARAM user,
              EEL_ENUMCTX* ctx) {
    if (!eel::IsEnteredGroup(e)) return ctx->stop ? int32_t(ctx->stop) : cb(first, e, user, ctx);
    uint32_t g = e->u.group.groupFlags;
    if (EEL_GROUP_HOT(g) && !(filter & EEL_F_HOT_GROUPS)) return 0;
    if (!EEL_GROUP_UNB(g) && !(filter & EEL_F_UNBOUND_GROUPS)) return 0;
    int32_t result = 0;
    if ((filter & EEL_F_BEFORE) && (!EEL_GROUP_MSTR(g) || (filter & EEL_F_MASTER_BEFORE))) {
        ctx->beforeCall = 1;
        if (!ctx->stop) result = cb(first, e, user, ctx);
        ctx->beforeCall = 0;
    }
    if ((filter & EEL_F_DESCEND_ALL) || ((filter & EEL_F_DESCEND_TOP) && ctx->depth == 0)) {
        EEL_OBJECT* saved = ctx->container;
        ctx->container = e;
        ctx->depth++;
        EEL_OBJECT* cursor = nullptr;
        while (!ctx->stop && NextMember(e, &cursor, filter))
            result = Visit(first, cursor, filter, cb, user, ctx);
        ctx->depth--;
        ctx->container = saved;
    }
    if ((filter & EEL_F_AFTER) && !ctx->stop) return cb(first, e, user, ctx);
    return result;
}

int32_t Enumerate(void* first, EEL_OBJECT* e, uint32_t filter, EEL_ENUMPROC cb, VXLPARAM user) {
    if (!cb) return 0;
    EEL_ENUMCTX ctx{};
    ctx.filter = filter;
    if (e) Visit(first, e, filter, cb, user, &ctx);
    return cb(first, nullptr, user, &ctx);
}

} // namespace

void EEL_AppendObject(EEL_OBJECT* c, EEL_OBJECT* e) {
    if (!c || !e) return;
    eel::Touch(c);
    e->prev = e->next = e->parent = nullptr;
    EEL_OBJECT** first = FirstSlot(c);
    EEL_OBJECT** last = LastSlot(c);
    if (!*first) {
        *first = *last = e;
        e->parent = c;
        return;
    }
    e->prev = *last;
    (*last)->next = e;
    *last = e;
}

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

EEL_OBJECT* EEL_RemoveObject(EEL_OBJECT* c, EEL_OBJECT* e) {
    if (!e) return nullptr;
    if (!c) c = EEL_GetParent(e);
    eel::Touch(c ? c : e);
    if (e->prev) e->prev->next = e->next;
    else if (c) *FirstSlot(c) = e->next;
    if (e->next) {
        e->next->prev = e->prev;
        if (!e->prev) e->next->parent = c;
    } else if (c) {
        *LastSlot(c) = e->prev;
    }
    e->prev = e->next = e->parent = nullptr;
    return e;
}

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
    auto* layer = reinterpret_cast<OBJ_Object*>(ISL_GetProperty(view, 104));
    EEL_EDTDESC* d = EEL_GetEdtDesc(layer ? reinterpret_cast<OBJ_Object*>(ISL_GetProperty(layer, 115))
                                          : nullptr);
    if (!d) return 0;
    if (!ref) return EEL_EnumerateObject(view, d->root, filter, cb, user);
    EEL_ENUMCTX ctx{};
    ctx.filter = filter;
    ctx.container = EEL_GetParent(ref);
    for (EEL_OBJECT* e = ref->next; e && !ctx.stop; e = e->next)
        if (Admitted(e, filter)) Visit(view, e, filter, cb, user, &ctx);
    return cb(view, nullptr, user, &ctx);
}
