// Unloading: objects that are still on file give their contents back, to be read again on
// the next access; replacing unknown placeholders; counting the children in use.
#include "doc_internal.h"
#include "doc_open_internal.h"

#include "vx/isl.h"

namespace vx::doc {
namespace {

// Gives back the contents of objects that came from file, resolves unknown placeholders to a page
// and counts children. Unloading starts in unload, which refuses an object that has modified parts
// or did not start out on file. It then chooses by the root's format: unloadImagePart removes
// whole layers, while the ordinary path keeps them and empties them in unloadLayer. Both recurse
// through unloadChildren, which ignores refusals, so a container can report success with some
// children still loaded.
int32_t rootFormat(OBJ_Object* o) {
    OBJ_Object* top = o;
    while (OBJ_Object* p = parentOf(top)) top = p;
    DocRecord* d = docRec(top);
    return d ? d->format : (layerRec(top) ? layerRec(top)->format : 0);
}

int32_t initialState(OBJ_Object* o) {
    if (DocRecord* d = docRec(o)) return d->initialLoadState;
    if (LayerRecord* l = layerRec(o)) return l->initialLoadState;
    return 0;
}

VXSTATUS unload(OBJ_Object* o);

VXSTATUS unloadChildren(OBJ_Object* o) {
    for (OBJ_Object* c = firstChild(o); c;) {
        // Fetched first, because unloading may remove and release c.
        OBJ_Object* next = nextSibling(c);
        unload(c);
        c = next;
    }
    return 0;
}

// Pages of multi-image rasters are made again from the file: their layers go, and the page
// goes back on file.
VXSTATUS unloadImagePart(OBJ_Object* o) {
    int t = typeOf(o);
    if (t >= OBJ_TYPE_UNKNOWN && t <= OBJ_TYPE_DOCUMENT) return unloadChildren(o);
    if (t == OBJ_TYPE_PAGE) {
        if (shownInWindow(o)) return -1;
        unloadChildren(o);
        DocRecord* d = docRec(o);
        d->loadState = DOC_ON_FILE;
        d->firstDisplay = 0;
        return 0;
    }
    if (t == OBJ_TYPE_LAYER) {
        // The layer is released only if the removal hands it back; one that stays in the tree is
        // still the tree's.
        if (parentOf(o) && OBJ_RemoveObjectTrace(o, VX_HERE) == o) release(o);
        return 0;
    }
    return -1;
}

VXSTATUS unloadLayer(OBJ_Object* layer) {
    LayerRecord* l = layerRec(layer);
    if (l->initialLoadState != DOC_ON_FILE || testState(layer, false, true, DOC_STATE_MODIFIED)) return -1;
    release(l->header);
    l->header = nullptr;
    // Content equal to the saved link shares the link's single reference, so releasing it here
    // would leave savedLink dangling.
    if (l->content != l->savedLink) release(l->content);
    l->content = nullptr;
    l->loadState = l->initialLoadState;
    l->dataPresent = 0;
    return 0;
}

VXSTATUS unload(OBJ_Object* o) {
    if (!o || testState(o, true, true, DOC_STATE_MODIFIED) || initialState(o) != DOC_ON_FILE) return -1;
    if (rootFormat(o) == kFormatMultiImage) return unloadImagePart(o);
    int t = typeOf(o);
    if (t >= OBJ_TYPE_UNKNOWN && t <= OBJ_TYPE_DOCUMENT) return unloadChildren(o);
    if (t == OBJ_TYPE_PAGE) {
        if (shownInWindow(o)) return -1;
        unloadChildren(o);
        docRec(o)->firstDisplay = 0;
        return 0;
    }
    if (t == OBJ_TYPE_LAYER) return unloadLayer(o);
    return -1;
}

} // namespace
} // namespace vx::doc

using namespace vx::doc;

VXSTATUS DOC_UnloadObject(OBJ_Object* o) { return unload(o); }

VXSTATUS DOC_ResolveUnknown(OBJ_Object* o, OBJ_Object** out) {
    // If a load fails, the caller is left with the original object. On success the result can
    // still be null, when the chain of first children ends before a page.
    if (out) *out = o;
    while (o && typeOf(o) == OBJ_TYPE_UNKNOWN) {
        if (DOC_LoadObject(o) != 0) return -1;
        o = OBJ_GetFirstChildTrace(o, VX_HERE);
    }
    while (o && typeOf(o) != OBJ_TYPE_PAGE) o = OBJ_GetFirstChildTrace(o, VX_HERE);
    if (out) *out = o;
    return 0;
}

// Uses the tree's loading getters, so counting can bring children into memory. A null object
// counts 0.
int32_t DOC_CountUndeletedChildren(OBJ_Object* o) {
    int32_t n = 0;
    for (OBJ_Object* c = o ? OBJ_GetFirstChildTrace(o, VX_HERE) : nullptr; c; c = OBJ_GetNextSiblingTrace(c, VX_HERE))
        if (!(stateOf(c) & DOC_STATE_DELETED)) ++n;
    return n;
}
