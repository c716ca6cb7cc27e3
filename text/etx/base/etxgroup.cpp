// The group (object list, kind 42): the one kind that stores its first and last child; the
// chain's ends are threaded to the group itself.
#include "etxobj.h"

namespace etx {

namespace {

// Implements the child operations of a group and enters them in the kind table, from which the
// etxobj_ functions call them. A group owns one reference to each child: Append and Prepend take
// over the caller's, and Release gives them back. Both pointers are NULL for an empty group and
// both are set otherwise. The outer links of the end children lead to the group, so a loop over
// the chain has to stop there.
struct GroupBody {
    EtxObject* first;
    EtxObject* last;
};

GroupBody* G(EtxObject* o) { return static_cast<GroupBody*>(Body(o)); }

int32_t Append(EtxObject* g, EtxObject* child) {
    GroupBody* b = G(g);
    child->parent = g;
    child->next = g;
    child->prev = b->last ? b->last : g;
    if (b->last)
        b->last->next = child;
    else
        b->first = child;
    b->last = child;
    return 0;
}

int32_t Prepend(EtxObject* g, EtxObject* child) {
    GroupBody* b = G(g);
    child->parent = g;
    child->prev = g;
    child->next = b->first ? b->first : g;
    if (b->first)
        b->first->prev = child;
    else
        b->last = child;
    b->first = child;
    return 0;
}

EtxObject* First(EtxObject* g) { return G(g)->first; }
EtxObject* Last(EtxObject* g) { return G(g)->last; }

void FirstRemoved(EtxObject* g, EtxObject* child) {
    GroupBody* b = G(g);
    // A first child whose next is the group was the only one, so both ends go. etxobj_Unlink then
    // calls LastRemoved as well, which clears them again without harm.
    if (child->next == g) {
        b->first = b->last = nullptr;
        return;
    }
    b->first = child->next;
    if (b->first) b->first->prev = g;
}

void LastRemoved(EtxObject* g, EtxObject* child) {
    GroupBody* b = G(g);
    if (child->prev == g) {
        b->first = b->last = nullptr;
        return;
    }
    b->last = child->prev;
    if (b->last) b->last->next = g;
}

int32_t Release(EtxObject* g) {
    GroupBody* b = G(g);
    EtxObject* c = b->first;
    while (c) {
        // The successor is read before the links are cleared and the child is released, since the
        // release may free it.
        EtxObject* next = c->next == g ? nullptr : c->next;
        c->next = c->prev = c->parent = nullptr;
        etxobj_Release(c);
        c = next;
    }
    b->first = b->last = nullptr;
    return 0;
}

EtxObject* Copy(const EtxObject* g) {
    EtxObject* out = etxobj_Create(kGroup, int32_t(sizeof(GroupBody)));
    if (!out) return nullptr;
    const GroupBody* b = static_cast<const GroupBody*>(Body(g));
    for (const EtxObject* c = b->first; c && c != g; c = c->next) {
        EtxObject* copy = etxobj_Copy(c);
        if (!copy) {
            // One child that cannot be copied fails the whole copy; releasing out also releases
            // the copies already appended.
            etxobj_Release(out);
            return nullptr;
        }
        Append(out, copy);
    }
    return out;
}

}  // namespace

EtxObject* etxgroup_Create() { return etxobj_Create(kGroup, int32_t(sizeof(GroupBody))); }

void FillGroupRoutines(KindRoutines* t) {
    KindRoutines& r = t[kGroup];
    r.appendChild = Append;
    r.prependChild = Prepend;
    r.firstChild = First;
    r.lastChild = Last;
    r.firstChildRemoved = FirstRemoved;
    r.lastChildRemoved = LastRemoved;
    r.release = Release;
    r.copy = Copy;
}

}  // namespace etx
