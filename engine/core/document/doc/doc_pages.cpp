// Page walks over document trees, in memory or loading as they go, page numbers and
// counts, and the extents of pages and layers.
#include "doc_internal.h"

#include "vx/flr.h"
#include "vx/isl.h"
#include "vx/mpl.h"
#include "vx/sel_os.h"

#include <algorithm>

using namespace vx::doc;

namespace {

// Placeholders of unknown type count as pages throughout these walks, so a page that has not been
// read yet still has its place in the order and in the counts.
bool pageLike(OBJ_Object* o) {
    int t = typeOf(o);
    return t == OBJ_TYPE_PAGE || t == OBJ_TYPE_UNKNOWN;
}

// An object without a document record has no load state to wait for and counts as loaded.
bool loaded(OBJ_Object* o) {
    DocRecord* d = docRec(o);
    return !d || d->loadState == DOC_LOADED;
}

// Brings a container into memory before its children are asked for.
bool ensureLoaded(OBJ_Object* o) {
    return loaded(o) || DOC_LoadObject(o) == 0;
}

OBJ_Object* firstOf(OBJ_Object* o, bool loading) {
    return loading ? OBJ_GetFirstChildTrace(o, VX_HERE) : firstChild(o);
}

// When not loading, a container with no child in memory gives null without the tree being asked
// for its last child.
OBJ_Object* lastOf(OBJ_Object* o, bool loading) {
    if (!loading && !firstChild(o)) return nullptr;
    return OBJ_GetLastChildTrace(o, VX_HERE);
}

// Even a loading walk goes back only to a sibling already in memory; loading applies to the
// containers it then goes down into.
OBJ_Object* prevOf(OBJ_Object* o) {
    return OBJ_IsPrevSiblingLoadedTrace(o, VX_HERE) ? OBJ_GetPrevSiblingTrace(o, VX_HERE) : nullptr;
}

// The walks start at a page or placeholder: for anything else, at the first page below it.
OBJ_Object* start(OBJ_Object* o) { return pageLike(o) ? o : firstPageBelow(o); }

// Climbs until an ancestor has a sibling before it, then goes down through last children to a
// page. With set A holding p1 and p2 and set B holding p3, a step back from p3 climbs to B, moves
// to A and ends at p2.
OBJ_Object* stepPrev(OBJ_Object* o, bool loading) {
    OBJ_Object* cur = start(o);
    if (!cur) return nullptr;
    while (!prevOf(cur))
        if (!(cur = parentOf(cur))) return nullptr;
    cur = prevOf(cur);
    while (cur && !pageLike(cur)) {
        if (!isDoc(cur)) return nullptr;
        // A container that fails to load ends the walk in the same way as the end of the tree;
        // callers see null for both.
        if (loading && !ensureLoaded(cur)) return nullptr;
        cur = lastOf(cur, loading);
    }
    return cur;
}

// The mirror of stepPrev: climbs until something follows, then goes down through first children. A
// container that turns out to have no child gives null.
OBJ_Object* stepNext(OBJ_Object* o, bool loading) {
    OBJ_Object* cur = start(o);
    if (!cur) return nullptr;
    OBJ_Object* next = nullptr;
    while (!(next = nextSibling(cur))) {
        // The tree builds the next page of a lazily read file when asked for it.
        if (loading && (next = OBJ_GetNextSiblingTrace(cur, VX_HERE))) break;
        if (!(cur = parentOf(cur))) return nullptr;
    }
    cur = next;
    while (cur && !pageLike(cur)) {
        if (!isDoc(cur)) return nullptr;
        if (loading && !ensureLoaded(cur)) return nullptr;
        cur = firstOf(cur, loading);
    }
    return cur;
}

// Walks back from the first page below the object as far as it can, so the result is the first
// page of the whole tree and not just of the given object.
OBJ_Object* firstPage(OBJ_Object* o) {
    OBJ_Object* cur = firstPageBelow(o);
    for (OBJ_Object* p = cur; p; p = stepPrev(p, true)) cur = p;
    return cur;
}

OBJ_Object* lastInMemory(OBJ_Object* o) {
    OBJ_Object* cur = start(o);
    for (OBJ_Object* p = cur; p; p = stepNext(p, false)) cur = p;
    return cur;
}

// Reads its way forward to the end of the document under a progress display that carries the
// file's name. The name stays empty when the root has no source storage or the storage gives no
// full name.
OBJ_Object* lastLoading(OBJ_Object* o) {
    OBJ_Object* cur = start(o);
    if (!cur) return nullptr;
    char base[FLR_NAME_SIZE] = "";
    if (auto* storage = reinterpret_cast<OBJ_Object*>(ISL_GetProperty(OBJ_GetRootTrace(o, VX_HERE), DOC_PROP_SOURCE))) {
        char full[FLR_NAME_SIZE + FLR_FOLDER_SIZE + 2] = "";
        char folder[FLR_FOLDER_SIZE] = "";
        if (FLR_GetFullFilename(storage, full)) FLR_SplitPath(full, folder, base);
    }
    SEL_UPDATE_Box* box = SEL_UPDATE_Start(301, base, 1, 0, 1);
    SEL_UPDATE_Level* level = SEL_UPDATE_StartLevel(nullptr, 0, 4);
    bool cancelled = false;
    for (OBJ_Object* p = cur; p; p = stepNext(p, true)) {
        cur = p;
        // A nonzero answer means the user stopped the walk; null is then returned, although some
        // pages have been reached and stay loaded.
        if (level && SEL_UPDATE_Hit(level) != 0) {
            cancelled = true;
            break;
        }
    }
    if (level) SEL_UPDATE_End(level);
    if (box) SEL_UPDATE_End(box);
    return cancelled ? nullptr : cur;
}

// Page numbers start at 1. A loading call counts from the first page of the tree, the other from
// the given object, so n = 3 without loading means two steps forward from where the caller stands.
OBJ_Object* nthPage(OBJ_Object* o, int32_t n, bool loading) {
    if (n <= 0) return nullptr;
    OBJ_Object* cur = loading ? firstPage(o) : start(o);
    for (int32_t i = 1; cur && i < n; i++) cur = stepNext(cur, loading);
    return cur;
}

// Depth-first over what is in memory, pages and placeholders counted.
OBJ_Object* treePageAt(OBJ_Object* o, int32_t n) {
    OBJ_Object* root = OBJ_GetRootTrace(o, VX_HERE);
    int32_t seen = 0;
    OBJ_Object* found = nullptr;
    // The lambda gets itself as an argument so that it can recurse. Both seen and found are shared
    // by all levels, so a match deep in the tree stops the sibling loops above it as well.
    auto visit = [&](auto& self, OBJ_Object* x) -> void {
        for (; x && !found; x = nextSibling(x)) {
            if (pageLike(x)) {
                if (++seen == n) found = x;
                continue;
            }
            if (isDoc(x)) self(self, firstChild(x));
        }
    };
    if (root && n > 0) {
        // A root that is itself a page is the whole tree, so only number 1 exists.
        if (pageLike(root)) return n == 1 ? root : nullptr;
        visit(visit, firstChild(root));
    }
    return found;
}

// Counts steps back through memory only, so nothing is loaded; the first page is 1, and 0 means
// there is no page at or below the object.
int32_t pageNumber(OBJ_Object* o) {
    OBJ_Object* cur = start(o);
    if (!cur) return 0;
    int32_t n = 1;
    while ((cur = stepPrev(cur, false))) n++;
    return n;
}

// Counts the object, what lies below it and the siblings that follow it. The recursion relies on
// this: it passes only the first child. A caller passing a page in the middle gets the count from
// that page on.
int32_t pageCount(OBJ_Object* o) {
    int32_t n = 0;
    for (OBJ_Object* x = o; x; x = OBJ_GetNextSiblingTrace(x, VX_HERE)) {
        if (pageLike(x)) {
            n++;
            // Only an unloaded page with no page before it is loaded here, before its next sibling
            // is asked for; later unloaded pages are counted as they stand.
            if (!loaded(x) && !stepPrev(x, true)) DOC_LoadAllData(x);
        } else if (isDoc(x) && ensureLoaded(x)) {
            if (OBJ_Object* c = OBJ_GetFirstChildTrace(x, VX_HERE)) n += pageCount(c);
        }
        if (!parentOf(x)) break; // a root has no following siblings of its own
    }
    return n;
}

int32_t enumerate(OBJ_Object* o, DOC_PageProc proc, void* data) {
    int32_t n = 0;
    for (OBJ_Object* x = o; x; x = OBJ_GetNextSiblingTrace(x, VX_HERE)) {
        if (pageLike(x)) {
            // The callback gets the address of data too and can replace it for the calls that
            // follow. The recursion takes data by value, so a replacement made inside a container
            // does not reach the level above.
            proc(x, data, &data);
            n++;
        } else if (isDoc(x)) {
            if (OBJ_Object* c = OBJ_GetFirstChildTrace(x, VX_HERE)) n += enumerate(c, proc, data);
        }
        if (!parentOf(x)) break;
    }
    return n;
}

bool deleted(OBJ_Object* o) { return (stateOf(o) & DOC_STATE_DELETED) != 0; }

// Does two jobs on a page's layers: without clip it merges each extent into r, with clip it cuts
// each layer's extent to r. Deleted layers are passed over, but a deleted object given directly is
// an error.
VXLPARAM extentWalk(OBJ_Object* o, MPL_Rect* r, bool clip) {
    if (!o || !r || deleted(o)) return -1;
    if (LayerRecord* l = layerRec(o)) {
        auto* e = reinterpret_cast<MPL_Rect*>(l->extent);
        if (!clip) {
            MPL_AdjustMER(r, e);
            return 0;
        }
        // A layer whose rectangle is not set has nothing to cut and counts as done.
        if (!MPL_PageRectSet(e)) return 0;
        // The overlap takes the larger start and the smaller end on each axis: x from 0 to 100 cut
        // by 20 to 80 becomes 20 to 80.
        MPL_Rect c{std::max(e->x1, r->x1), std::min(e->x2, r->x2), std::max(e->y1, r->y1),
                   std::min(e->y2, r->y2)};
        return ISL_SetProperty(o, DOC_PROP_EXTENT, VXLPARAM(&c)) == 0 ? 0 : -1;
    }
    if (!isPage(o)) return -1;
    for (OBJ_Object* c = firstChild(o); c; c = nextSibling(c))
        if (!deleted(c) && extentWalk(c, r, clip) != 0) return -1;
    return 0;
}

} // namespace

namespace vx::doc {

OBJ_Object* firstPageBelow(OBJ_Object* o) {
    if (classOf(o) != OBJ_CLASS_DOCUMENT) return nullptr;
    // The bound on hops ends the descent with null if the children never lead to a page.
    for (int hops = 0; o && hops < 4096; hops++) {
        if (pageLike(o)) return o;
        if (!isDoc(o)) return nullptr;
        o = OBJ_GetFirstChildTrace(o, VX_HERE);
    }
    return nullptr;
}

OBJ_Object* pagePrev(OBJ_Object* o, bool loading) { return stepPrev(o, loading); }
OBJ_Object* pageNext(OBJ_Object* o, bool loading) { return stepNext(o, loading); }

VXLPARAM pageQuery(OBJ_Object* o, int32_t selector, VXLPARAM a, VXLPARAM b) {
    switch (selector) {
    case DOC_GET_EXTENT: return extentWalk(o, reinterpret_cast<MPL_Rect*>(b), false);
    case DOC_GET_PAGE_NUMBER: return pageNumber(o);
    case DOC_GET_PAGE_COUNT: return o ? pageCount(o) : 0;
    case DOC_GET_PREV_PAGE: return VXLPARAM(stepPrev(o, true));
    case DOC_GET_NEXT_PAGE: return VXLPARAM(stepNext(o, true));
    case DOC_GET_FIRST_PAGE: return VXLPARAM(firstPage(o));
    case DOC_GET_LAST_PAGE: return VXLPARAM(lastLoading(o));
    case DOC_GET_PREV_LOADED: return VXLPARAM(stepPrev(o, false));
    case DOC_GET_NEXT_LOADED: return VXLPARAM(stepNext(o, false));
    case DOC_GET_LAST_LOADED: return VXLPARAM(lastInMemory(o));
    case DOC_GET_FIRST_BELOW: return VXLPARAM(firstPageBelow(o));
    // Only the low 16 bits of the number are used, as a signed value, so usable page numbers run
    // from 1 to 32767.
    case DOC_GET_PAGE_AT: return VXLPARAM(nthPage(o, int16_t(a), true));
    case DOC_GET_TREE_PAGE_AT: return VXLPARAM(treePageAt(o, int16_t(a)));
    default: return 0;
    }
}

VXLPARAM clipExtents(OBJ_Object* o, VXLPARAM rect) {
    return extentWalk(o, reinterpret_cast<MPL_Rect*>(rect), true);
}

// Tests for the nth page counted from the object itself and only in memory, so asking never loads
// anything.
int32_t pageExists(OBJ_Object* o, int32_t n) { return nthPage(o, n, false) ? 1 : 0; }

} // namespace vx::doc

int32_t DOC_EnumeratePages(OBJ_Object* object, DOC_PageProc proc, void* data) {
    if (!object || !proc) return 0;
    return enumerate(object, proc, data);
}
