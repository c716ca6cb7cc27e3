// The object tree: links, insertion, removal, moving, and the getters that load the
// children of document objects on demand.
#include "objects/tree/obj_internal.h"

using namespace vx::obj;

namespace {

// Links objects into trees through parent, first-child and sibling pointers, and walks those
// trees. Document objects may have children or siblings that are not in memory yet, so several
// getters call hooks that load them and then read the links again. The hooks sit in one shared
// table whose unset entries fall back to harmless defaults, so they are called without a null
// check. Insertion and removal tell the document model through the link and unlink hooks, while a
// move only changes pointers.
VXSTATUS defaultLink(OBJ_Object*, OBJ_Object*, OBJ_Object*) { return 0; }
// Returns the object because OBJ_RemoveObjectTrace takes null as a refusal.
OBJ_Object* defaultUnlink(OBJ_Object* o) { return o; }
VXSTATUS defaultLoad(OBJ_Object*) { return 0; }
VXSTATUS defaultBuild(OBJ_Object*) { return 0; }
VXSTATUS defaultNextSibling(OBJ_Object*) { return -1; }
int32_t defaultHasDyna(OBJ_Object*) { return 0; }
int32_t defaultPageCount(OBJ_Object*) { return 0; }
OBJ_Object* defaultCopy(OBJ_Object*) { return nullptr; }

// The initialisers go by position, so their order must follow the fields of OBJ_DocumentHooks.
constexpr OBJ_DocumentHooks kDefaults = {defaultLink,     defaultUnlink,      defaultLoad,
                                         defaultBuild,    defaultNextSibling, defaultHasDyna,
                                         defaultPageCount, defaultCopy,       defaultCopy};

struct IslObjsState {
    OBJ_DocumentHooks hooks = kDefaults;
};
IslObjsState g_islobjs;

OBJ_Object* parentOf(OBJ_Object* o) { return links(o)->parent; }
OBJ_Object* nextOf(OBJ_Object* o) { return links(o)->next; }

// An object counts as its own descendant, which lets callers catch an object placed under itself
// with the same test.
bool descends(OBJ_Object* ancestor, OBJ_Object* o) {
    for (; o; o = parentOf(o))
        if (o == ancestor) return true;
    return false;
}

OBJ_Object* lastInMemory(OBJ_Object* o) {
    while (o && nextOf(o)) o = nextOf(o);
    return o;
}

// The ancestor of a descendant of parent that is a direct child of parent.
OBJ_Object* childOnPath(OBJ_Object* parent, OBJ_Object* o) {
    while (o && parentOf(o) != parent) o = parentOf(o);
    // Null when the walk passes the root without meeting parent; a direct child comes back
    // unchanged.
    return o;
}

// Overwrites the links of o, so o must already be detached, and position must be a child of
// parent. A null position puts o in front of the first child.
void linkAfter(OBJ_Object* parent, OBJ_Object* position, OBJ_Object* o) {
    Linked* l = links(o);
    l->parent = parent;
    if (position) {
        Linked* p = links(position);
        l->prev = position;
        // Taken before p->next changes, or o would become its own successor.
        l->next = p->next;
        if (p->next) links(p->next)->prev = o;
        p->next = o;
    } else {
        Linked* p = links(parent);
        l->prev = nullptr;
        l->next = p->first;
        if (p->first) links(p->first)->prev = o;
        p->first = o;
    }
}

VXSTATUS insertOne(OBJ_Object* parent, OBJ_Object* position, OBJ_Object* o) {
    if (!linked(o)) return -1;
    // Already in a tree, or would become its own ancestor: linking it would corrupt both.
    Linked* l = links(o);
    // The links of a root are all null, so descends is what stops a root from going under one of
    // its own descendants.
    if (l->parent || l->prev || l->next || descends(o, parent)) return -1;
    int type = typeOf(o);
    // Types must not decrease on the way down the tree; only the unknown type may sit under a
    // higher one.
    if (type < typeOf(parent) && type != OBJ_TYPE_UNKNOWN) return -1;
    const OBJ_DocumentHooks& h = g_islobjs.hooks;
    if (isDocType(type))
        if (VXSTATUS r = h.link(parent, position, o)) return r;
    // For document types the hook has already agreed, so its refusal leaves the tree untouched. A
    // layer's hook runs after this line and finds the layer in place.
    linkAfter(parent, position, o);
    if (type == OBJ_TYPE_LAYER)
        if (VXSTATUS r = h.link(parent, position, o)) return r;
    return 0;
}

bool loadable(OBJ_Object* o) { return isDocType(typeOf(o)); }

// Asks the document model for the next sibling of an object that has none in memory.
OBJ_Object* loadNext(OBJ_Object* o) {
    if (g_islobjs.hooks.loadNextSibling(o) != 0) return nullptr;
    // The hook reports only a status; the new sibling is read from the link it made, and is null
    // if it made none.
    return nextOf(o);
}

} // namespace

namespace vx::obj {

const OBJ_DocumentHooks& docHooks() { return g_islobjs.hooks; }

} // namespace vx::obj

void OBJ_SetDocumentHooks(const OBJ_DocumentHooks* hooks, OBJ_DocumentHooks* previous) {
    // Saved before the table changes, so a caller can pass it back later to restore it.
    if (previous) *previous = g_islobjs.hooks;
    OBJ_DocumentHooks& h = g_islobjs.hooks;
    const OBJ_DocumentHooks& d = kDefaults;
// An entry left null goes back to the default, not to the hook set before; null hooks reset the
// whole table.
#define VX_HOOK(m) h.m = hooks && hooks->m ? hooks->m : d.m
    VX_HOOK(link);
    VX_HOOK(unlink);
    VX_HOOK(loadObject);
    VX_HOOK(buildChildrenFromFile);
    VX_HOOK(loadNextSibling);
    VX_HOOK(hasDynaResource);
    VX_HOOK(pageCount);
    VX_HOOK(copyLayer);
    VX_HOOK(copyUserAttributeList);
#undef VX_HOOK
}

VXSTATUS OBJ_InsertObjectTrace(OBJ_Object* parent, OBJ_Object* position, OBJ_Object* o,
                               const char*, int) {
    if (!linked(parent) || !o || (!linked(o) && !isList(o))) return -1;
    if (position) {
        if (!linked(position) || !descends(parent, position)) return -1;
        // The parent itself as position means after its last child in memory. A deeper position is
        // raised to the parent's own child: with A over B over C, inserting into A at C links
        // after B.
        position = position == parent ? lastInMemory(links(parent)->first)
                                      : childOnPath(parent, position);
    }
    if (!isList(o)) return insertOne(parent, position, o);
    int32_t n = OBJ_ListGetCountTrace(o, VX_HERE);
    for (int32_t i = 0; i < n; i++) {
        OBJ_Object* e = OBJ_ListGetObjectTrace(o, i, VX_HERE);
        if (insertOne(parent, position, e) != 0) return -1;
        // Moving the position on keeps the list's order: X and Y inserted after P give P, X, Y. An
        // entry that fails ends the loop, and those before it stay linked.
        position = e;
    }
    return 0;
}

OBJ_Object* OBJ_RemoveObjectTrace(OBJ_Object* o, const char* file, int line) {
    if (!linked(o)) return o;
    // Asked before any pointer changes, so a refused removal leaves the tree as it was.
    if (OBJ_GetClassTrace(o, file, line) == OBJ_CLASS_DOCUMENT && !g_islobjs.hooks.unlink(o))
        return nullptr;
    OBJ_Object* parent = parentOf(o);
    unlinkFromSiblings(o);
    // The recursion climbs through emptied containers. With R over A over B over x, removing x
    // also removes and destroys B and A; R stays because it has no parent, and a page would stay
    // even when empty.
    if (parent && !links(parent)->first && parentOf(parent) && typeOf(parent) != OBJ_TYPE_PAGE) {
        // An emptied container leaves its own parent and goes; when its removal is
        // refused it stays where it is.
        if (OBJ_RemoveObjectTrace(parent, file, line) == parent)
            OBJ_DestroyObjectTrace(parent, file, line);
    }
    return o;
}

VXSTATUS OBJ_MoveObjectTrace(OBJ_Object* parent, OBJ_Object* position, OBJ_Object* o,
                             const char* file, int line) {
    if (!linked(o) || (parent && !linked(parent)) || (position && !linked(position))) return -1;
    // Without a parent the object moves among its present siblings; a root has none and is
    // refused.
    if (!parent) parent = parentOf(o);
    if (!parent || descends(o, parent)) return -1;
    if (position) {
        if (!descends(parent, position)) return -1;
        // Unlike insertion, this may load the remaining children to find the true last one.
        position = position == parent ? OBJ_GetLastChildTrace(parent, file, line)
                                      : childOnPath(parent, position);
    }
    // Already in place. Going on with position equal to o would link the object to itself.
    if (parent == parentOf(o) && (position == links(o)->prev || position == o)) return 0;
    unlinkFromSiblings(o);
    linkAfter(parent, position, o);
    return 0;
}

OBJ_Object* OBJ_GetParentTrace(OBJ_Object* o, const char*, int) {
    return linked(o) ? parentOf(o) : nullptr;
}

OBJ_Object* OBJ_GetRootTrace(OBJ_Object* o, const char*, int) {
    if (!linked(o)) return nullptr;
    while (parentOf(o)) o = parentOf(o);
    return o;
}

int32_t OBJ_IsDescendantTrace(OBJ_Object* ancestor, OBJ_Object* o, const char*, int) {
    return linked(ancestor) && linked(o) && descends(ancestor, o) ? 1 : 0;
}

OBJ_Object* OBJ_GetFirstChildTrace(OBJ_Object* o, const char*, int) {
    if (!linked(o)) return nullptr;
    if (loadable(o)) {
        // A failed load gives null even if children are already linked.
        if (g_islobjs.hooks.loadObject(o) != 0) return nullptr;
        // The result is not needed, since the link read next shows whether a child was built.
        if (!links(o)->first) g_islobjs.hooks.buildChildrenFromFile(o);
    }
    return links(o)->first;
}

OBJ_Object* OBJ_GetLastChildTrace(OBJ_Object* o, const char* file, int line) {
    OBJ_Object* first = OBJ_GetFirstChildTrace(o, file, line);
    return first ? OBJ_GetLastSiblingTrace(first, file, line) : nullptr;
}

OBJ_Object* OBJ_GetNthChildTrace(OBJ_Object* o, int32_t n, const char* file, int line) {
    if (n <= 0) return nullptr;
    OBJ_Object* first = OBJ_GetFirstChildTrace(o, file, line);
    return first ? OBJ_GetNthSiblingTrace(first, n, file, line) : nullptr;
}

OBJ_Object* OBJ_GetNextSiblingTrace(OBJ_Object* o, const char*, int) {
    if (!linked(o)) return nullptr;
    if (!nextOf(o) && loadable(o)) return loadNext(o);
    return nextOf(o);
}

OBJ_Object* OBJ_GetPrevSiblingTrace(OBJ_Object* o, const char*, int) {
    return linked(o) ? links(o)->prev : nullptr;
}

OBJ_Object* OBJ_GetFirstSiblingTrace(OBJ_Object* o, const char*, int) {
    if (!linked(o)) return nullptr;
    while (links(o)->prev) o = links(o)->prev;
    return o;
}

OBJ_Object* OBJ_GetLastSiblingTrace(OBJ_Object* o, const char*, int) {
    if (!linked(o)) return nullptr;
    // A loaded sibling may bring others with it, so each round runs to the end of the chain again
    // before asking for more.
    for (;;) {
        o = lastInMemory(o);
        OBJ_Object* more = loadNext(o);
        if (!more) return o;
        o = more;
    }
}

OBJ_Object* OBJ_GetNthSiblingTrace(OBJ_Object* o, int32_t n, const char* file, int line) {
    // There is no sibling before the first: n counts from 1.
    if (n <= 0) return nullptr;
    o = OBJ_GetFirstSiblingTrace(o, file, line);
    if (!o || n == 1) return o;
    // Stops one short and leaves the last step to the getter: for n = 4 two rounds reach the third
    // sibling, and the return fetches the fourth.
    for (int32_t i = 0; i < n - 2; i++) {
        OBJ_Object* next = nextOf(o) ? nextOf(o) : loadNext(o);
        if (!next) return nullptr;
        o = next;
    }
    return OBJ_GetNextSiblingTrace(o, file, line);
}

int32_t OBJ_IsFirstChildLoadedTrace(OBJ_Object* o, const char*, int) {
    return linked(o) && links(o)->first ? 1 : 0;
}

// Here n counts steps from o, so 0 asks about o itself, while the Nth getters start at 1. Nothing
// is loaded on the way.
static int32_t nthLoaded(OBJ_Object* o, int32_t n) {
    if (n < 0 || !o) return 0;
    for (; n > 0 && o; n--) o = nextOf(o);
    return o ? 1 : 0;
}

int32_t OBJ_IsNthChildLoadedTrace(OBJ_Object* o, int32_t n, const char*, int) {
    return linked(o) ? nthLoaded(links(o)->first, n) : 0;
}

int32_t OBJ_IsPrevSiblingLoadedTrace(OBJ_Object* o, const char*, int) {
    return linked(o) && links(o)->prev ? 1 : 0;
}

int32_t OBJ_IsNextSiblingLoadedTrace(OBJ_Object* o, const char*, int) {
    return linked(o) && nextOf(o) ? 1 : 0;
}

int32_t OBJ_IsNthSiblingLoadedTrace(OBJ_Object* o, int32_t n, const char* file, int line) {
    return linked(o) ? nthLoaded(OBJ_GetFirstSiblingTrace(o, file, line), n) : 0;
}

int32_t OBJ_CountChildrenTrace(OBJ_Object* o, const char* file, int line) {
    int32_t n = 0;
    // The walk loads the children of document type as it goes, so counting can bring a whole level
    // into memory.
    for (OBJ_Object* c = OBJ_GetFirstChildTrace(o, file, line); c;
         c = OBJ_GetNextSiblingTrace(c, file, line))
        n++;
    return n;
}

int32_t OBJ_CountLoadedChildrenTrace(OBJ_Object* o, const char* file, int line) {
    OBJ_Object* c = OBJ_GetFirstChildTrace(o, file, line);
    if (!c) return 0;
    int32_t n = 1;
    // Only the first child may be loaded above; from there the count follows links already in
    // memory.
    for (; nextOf(c); c = nextOf(c)) n++;
    if (typeOf(o) != OBJ_TYPE_LAYER && g_islobjs.hooks.hasDynaResource(o)) {
        // Without the dialog library the page count is not known; the pages already
        // counted still are.
        int32_t pages = g_islobjs.hooks.pageCount(c);
        // A positive page count replaces n, so the result can differ from the number of linked
        // children.
        if (pages > 0) return pages;
    }
    return n;
}

// The position counts from 0: a third child gives 2. A first child, a root without siblings and an
// object without links all give 0.
int32_t OBJ_GetChildNumTrace(OBJ_Object* o, const char*, int) {
    if (!linked(o)) return 0;
    int32_t n = 0;
    for (o = links(o)->prev; o; o = links(o)->prev) n++;
    return n;
}
