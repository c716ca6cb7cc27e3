// The walk over a 3D object tree and its child iterator.
#include "e3dobj.h"

namespace {

// Instances may reference their own ancestors: below this depth the walk does not descend,
// so a cycle ends instead of exhausting the stack.
constexpr int32_t kMaxDepth = 1000;

// Bits 0 to 5 hold three two-bit states. A selected, unselected, live, deleted or invisible object
// needs the walk flag for that state, a visible one needs none. A new object, with flags 1, passes
// with E3D_WALK_UNSELECTED and E3D_WALK_LIVE; a walk with neither LIVE nor DELETED finds no child.
bool Passes(uint32_t f, uint32_t flags) {
    const uint32_t vis = f & 3, sel = (f >> 2) & 3, del = (f >> 4) & 3;
    return ((flags & E3D_WALK_SELECTED) || sel == 0) && ((flags & E3D_WALK_UNSELECTED) || sel != 0) &&
           ((flags & E3D_WALK_INVISIBLE) || vis != 0) && ((flags & E3D_WALK_LIVE) || del != 0) &&
           ((flags & E3D_WALK_DELETED) || del == 0);
}

}  // namespace

int32_t EGF3D_GetNextChild(E3D_Object* container, E3D_Object** cursor, uint32_t flags) {
    if (!container || !cursor) return 0;
    E3D_ChildList* list = e3d::Children(container);
    if (!list) return 0;
    const bool back = flags & E3D_WALK_BACKWARDS;
    // The cursor is the child given last, null to start. Its links are read only now, so it must
    // still be alive and linked when the next child is asked for.
    E3D_Object* c = *cursor ? (back ? (*cursor)->prev : (*cursor)->next) : (back ? list->last : list->first);
    for (; c; c = back ? c->prev : c->next) {
        if (Passes(c->flags, flags)) {
            *cursor = c;
            return int32_t(c->type);
        }
    }
    return 0;
}

int32_t EGF3D_WalkObject(void* context, E3D_Object* o, uint32_t flags, E3D_WalkProc callback, void* user,
                         E3D_WalkState* st) {
    if (!st || !callback) return 0;
    st->flags = flags;
    if (!o) return callback(context, nullptr, user, st);
    if (!e3d::IsContainer(o->type)) return st->stop ? 0 : callback(context, o, user, st);
    int32_t r = 0;
    const uint32_t* cf = e3d::ContainerFlags(o);
    // The skip bit holds back this call alone; the children and the call after them go on.
    if ((flags & E3D_WALK_PRE) && (!(*cf & E3D_CF_SKIP) || (flags & E3D_WALK_SKIPPED_TOO))) {
        st->inPreCall = 1;
        if (!st->stop) r = callback(context, o, user, st);
        st->inPreCall = 0;
    }
    // Without E3D_WALK_DEEP, E3D_WALK_TOP opens only the start object, at depth 0.
    if (((flags & E3D_WALK_DEEP) || ((flags & E3D_WALK_TOP) && st->depth == 0)) && st->depth < kMaxDepth) {
        ++st->depth;
        E3D_Object* before = st->container;
        st->container = o;
        if (o->type == E3D_INSTANCE) {
            if (o->u.instance.referenced && !st->stop)
                r = EGF3D_WalkObject(context, o->u.instance.referenced, flags, callback, user, st);
        } else {
            E3D_Object* child = nullptr;
            while (!st->stop && EGF3D_GetNextChild(o, &child, flags))
                r = EGF3D_WalkObject(context, child, flags, callback, user, st);
        }
        st->container = before;
        --st->depth;
        st->flags = flags;
    }
    if ((flags & E3D_WALK_POST) && !st->stop) r = callback(context, o, user, st);
    return r;
}

int32_t EGF3D_WalkObjects(void* context, E3D_Object* start, uint32_t flags, E3D_WalkProc callback, void* user) {
    E3D_WalkState st{};
    EGF3D_WalkObject(context, start, flags, callback, user, &st);
    // The closing call with no object tells the callback that the walk is over. It comes even
    // after a stop, and its result is the one returned.
    return EGF3D_WalkObject(context, nullptr, flags, callback, user, &st);
}
