// Property bodies of document objects, layers, view descriptors and the small records
// of classes 6 and 7, and the selector dispatchers DOC_Get and DOC_Set.
#include "doc_internal.h"
#include "vx/later.h"

#include "vx/sel_bmap.h"
#include "vx/stubs.h"
#include "vx/sel_clor.h"
#include "vx/flr.h"
#include "vx/isl.h"
#include "vx/rmm.h"

#include <algorithm>
#include <cstring>
#include <initializer_list>

using namespace vx::doc;

namespace {

// The position of an id here is also the index of its list in the style record: 168 is list 3 and
// 180 is list 5. Reordering the ids would make properties read and write each other's lists.
constexpr int32_t kStyleMemberIds[6] = {165, 166, 167, 168, 170, 180};

// The result -1 also serves as the test for "not a style list" in getDocument and setDocument.
int styleMember(int32_t id) {
    for (int i = 0; i < 6; i++)
        if (kStyleMemberIds[i] == id) return i;
    return -1;
}

// Stores an object handed over with one reference, releasing the one held before. The
// same object given again keeps its reference when it holds no other: releasing it
// would destroy what is being stored.
void storeObject(OBJ_Object*& field, VXLPARAM value) {
    auto* o = reinterpret_cast<OBJ_Object*>(value);
    // Giving the same object with two references releases one and leaves one, which is the one the
    // field stands for. A null value simply releases the old object and empties the field.
    if (field && (field != o || OBJ_GetReferenceTrace(o, VX_HERE) > 1)) release(field);
    field = o;
}

// The old text is freed before the new one is copied, so the value must not point into the text
// now stored.
void storeText(char*& field, VXLPARAM value) {
    if (field) RMM_Free(field);
    field = copyText(reinterpret_cast<const char*>(value));
}

// For records held inside the owner: null clears the whole record instead of leaving the old
// values.
void copyRecord(void* field, size_t size, VXLPARAM value) {
    if (value) memcpy(field, reinterpret_cast<const void*>(value), size);
    else memset(field, 0, size);
}

// The import settings record: a block of its own, copied into on every set.
VXSTATUS storeImportSettings(DocRecord* d, VXLPARAM value) {
    const void* from = reinterpret_cast<const void*>(value);
    if (!from) {
        if (d->importSettings) RMM_Free(d->importSettings);
        d->importSettings = nullptr;
        return 0;
    }
    // Setting the stored block onto itself changes nothing, and leaving here keeps memcpy from
    // copying a block over itself.
    if (from == d->importSettings) return 0;
    // The record is a memory-manager block (from the vector hub), which knows its size.
    size_t n = RMM_Size(from);
    if (n == 0) return -1;
    // The block only grows. After a 200-byte record, a 120-byte one goes into the same block and
    // replaces its first 120 bytes; the rest keeps what was there.
    if (!d->importSettings || RMM_Size(d->importSettings) < n) {
        void* block = RMM_ReAllocName(d->importSettings, n, 1, VX_HERE);
        // The field takes the new block only once the allocation has succeeded.
        if (!block) return -1;
        d->importSettings = block;
    }
    memcpy(d->importSettings, from, n);
    return 0;
}

// Handles the whole style record and its six lists. The record or list handed in is taken over,
// not copied, and the one it replaces is destroyed unless it is the same pointer.
VXSTATUS storeStyles(DocRecord* d, int32_t id, VXLPARAM value) {
    auto* lists = reinterpret_cast<STYLE_List*>(value);
    if (id == DOC_PROP_STYLES) {
        auto* s = reinterpret_cast<DOC_StyleRecord*>(value);
        if (s != d->styles) destroyStyleRecord(d->styles);
        d->styles = s;
        return 0;
    }
    // A single list needs a record to go into; without one nothing is stored and the call still
    // returns 0.
    if (!d->styles) return 0;
    STYLE_List*& member = d->styles->lists[styleMember(id)];
    if (member != lists) STYLE_Destroy(member);
    member = lists;
    return 0;
}

// Property 26: a file storage over the named file becomes source and target.
VXSTATUS setFileName(OBJ_Object*& source, OBJ_Object*& target, VXLPARAM value, bool layer) {
    const char* path = reinterpret_cast<const char*>(value);
    if (!path) return -1;
    char full[FLR_NAME_SIZE + FLR_FOLDER_SIZE + 2];
    size_t n = strnlen(path, sizeof full);
    // The search for the end stops at the size of the buffer, so a path that would not fit with
    // its terminating zero is refused rather than cut.
    if (n == sizeof full) return -1;
    memcpy(full, path, n + 1);
    FLR_FileSpec spec{};
    if (FLR_SplitPath(full, spec.folder, spec.name) != 0) return -1;
    int32_t start = 0, length = 0;
    if (source) {
        // A layer may be one part of a file, so the offset and length of its old source carry over
        // to the new name. A document keeps 0 and 0, and takes the old source's folder when the
        // new name has none.
        if (layer) {
            start = FLR_GetOffset(source);
            length = FLR_GetLength(source);
        } else if (!spec.folder[0]) {
            FLR_GetPath(source, spec.folder);
        }
    }
    OBJ_Object* storage = FLR_CreateFileStorage(&spec, start, length);
    if (!storage) return -1;
    // The old storages go only now: the folder or byte range was read from the source above, and a
    // failure before this point leaves both fields untouched.
    release(source);
    release(target);
    source = storage;
    target = storage;
    // Source and target now point to one storage, and each field releases its own reference later,
    // so a second one is needed.
    OBJ_AddReferenceTrace(storage, VX_HERE);
    return 0;
}

// Joins the permissions of the pages in memory: a bit is set in the answer when at least one page
// grants it, not only when all do. With no page loaded the answer is 0.
int32_t pagesPermissions(OBJ_Object* o) {
    int32_t mask = 0;
    for (OBJ_Object* p = nextPageInMemory(o, nullptr); p; p = nextPageInMemory(o, p))
        if (DocRecord* d = docRec(p)) mask |= decodePermissions(d->flags);
    return mask;
}

// Builds a new list on each call. The index moves on only after a successful insert, so a layer
// that could not be added leaves no gap.
VXLPARAM layerList(OBJ_Object* page) {
    OBJ_Object* list = OBJ_CreateObjectListTrace(VX_HERE);
    if (!list) return 0;
    int32_t i = 0;
    for (OBJ_Object* c = OBJ_GetFirstChildTrace(page, VX_HERE); c;
         c = OBJ_GetNextSiblingTrace(c, VX_HERE))
        if (OBJ_ListInsertObjectTrace(list, i, c, VX_HERE) == 0) i++;
    return VXLPARAM(list);
}

// Allocates four integers on each call, in the order smallest x, largest x, smallest y, largest y,
// and keeps no pointer to them. A page without a placed layer gives four zeros.
VXLPARAM pageExtent(OBJ_Object* page) {
    auto* r = static_cast<int32_t*>(RMM_CallocName(4, sizeof(int32_t), VX_HERE));
    if (!r) return 0;
    bool any = false;
    for (OBJ_Object* c = OBJ_GetFirstChildTrace(page, VX_HERE); c;
         c = OBJ_GetNextSiblingTrace(c, VX_HERE)) {
        LayerRecord* l = layerRec(c);
        if (!l) continue;
        const int32_t* e = l->extent;
        // A layer not placed yet (a new edit layer) holds no part of the page; taking its
        // marker words would stretch the page to 2^31 units and no merge could be made.
        if (e[0] == 0x7FFFFFFF || e[1] == 0x7FFFFFFF) continue;
        // The first placed layer is copied whole, because merging with the zeroed block would pull
        // the minimum down to 0. After that, {10,100,5,50} and {80,200,20,70} give {10,200,5,70}.
        if (!any) {
            memcpy(r, e, 4 * sizeof(int32_t));
            any = true;
            continue;
        }
        r[0] = std::min(r[0], e[0]);
        r[1] = std::max(r[1], e[1]);
        r[2] = std::min(r[2], e[2]);
        r[3] = std::max(r[3], e[3]);
    }
    return VXLPARAM(r);
}

// Most pointers returned here are the record's own and stay with the document. Ids 101 and 125
// differ: each call builds a new list or block.
VXLPARAM getDocument(OBJ_Object* o, DocRecord* d, int32_t id) {
    int type = typeOf(o);
    if (int m = styleMember(id); m >= 0) return d->styles ? VXLPARAM(d->styles->lists[m]) : 0;
    switch (id) {
    case 27:
        if (type == OBJ_TYPE_PAGE) return decodePermissions(d->flags);
        // A set or document has no permissions of its own to report, so the answer is gathered
        // from its pages.
        if (type == OBJ_TYPE_PAGESET || type == OBJ_TYPE_DOCUMENT) return pagesPermissions(o);
        return 0;
    case 31: return VXLPARAM(d->calibration);
    case 32: return VXLPARAM(d->units);
    case 100: return VXLPARAM(d->name);
    case 101: return type == OBJ_TYPE_PAGE ? layerList(o) : 0;
    case 112: return VXLPARAM(d->watermark);
    case 125: return type == OBJ_TYPE_PAGE ? pageExtent(o) : 0;
    case 129: return d->firstDisplay;
    case 130: return VXLPARAM(d->undoObject);
    case 131: return VXLPARAM(d->userAttributes);
    case 132: return d->format;
    case 133: return d->saveFormat;
    case 134: return VXLPARAM(d->saveName);
    case 135: return VXLPARAM(d->source);
    case 136: return VXLPARAM(d->target);
    case 137: return VXLPARAM(d->importSettings);
    case 142: return VXLPARAM(d->dynaResource);
    case 144: return d->loadState;
    case 145: return d->initialLoadState;
    case 146: return d->pageIndex;
    case 148: return d->owner;
    case 149: return VXLPARAM(d->thumbnail);
    case 158: return d->data3D;
    case 159: return d->state;
    case 160: return d->fourUp;
    case 162: return d->printDisabled;
    case 163: return VXLPARAM(d->colourTransform);
    case 164: return VXLPARAM(d->styles);
    case 169: return VXLPARAM(d->penMap);
    // Gives the address of the field inside the record, not the settings it points to, so it is
    // valid only as long as the record is.
    case 200: return VXLPARAM(&d->importSettings);
    default: return 0;
    }
}

// An id with no case here, such as the built lists and extents that can only be read, gives -1.
VXSTATUS setDocument(OBJ_Object* o, DocRecord* d, int32_t id, VXLPARAM v) {
    if (id == 164 || styleMember(id) >= 0) return storeStyles(d, id, v);
    switch (id) {
    case 26: return setFileName(d->source, d->target, v, false);
    case 27:
        // Permissions are set page by page. A set or document can report them but refuses to take
        // them.
        if (typeOf(o) != OBJ_TYPE_PAGE) return -1;
        // The old flags go in along with the new permissions, as the word is encoded from both.
        d->flags = encodePermissions(d->flags, int32_t(v));
        return 0;
    case 31: copyRecord(d->calibration, sizeof d->calibration, v); return 0;
    case 32: copyRecord(d->units, sizeof d->units, v); return 0;
    case 100: setName(d->name, reinterpret_cast<const char*>(v)); return 0;
    case 112: storeObject(d->watermark, v); return 0;
    case 129: d->firstDisplay = int32_t(v); return 0;
    case 130: storeObject(d->undoObject, v); return 0;
    case 131: storeObject(d->userAttributes, v); return 0;
    case 132: d->format = int32_t(v); return 0;
    case 133: d->saveFormat = int32_t(v); return 0;
    case 134: storeText(d->saveName, v); return 0;
    case 135: storeObject(d->source, v); return 0;
    case 136: storeObject(d->target, v); return 0;
    case 137: return storeImportSettings(d, v);
    case 142: storeObject(d->dynaResource, v); return 0;
    case 144: d->loadState = int32_t(v); return 0;
    case 145: d->initialLoadState = int32_t(v); return 0;
    case 146: d->pageIndex = int16_t(v); return 0;
    case 148: d->owner = v; return 0;
    case 149:
        // The document owns its thumbnail: the old bitmap is freed, except when the same pointer
        // is set again, which would leave the field pointing to freed memory.
        if (d->thumbnail && d->thumbnail != reinterpret_cast<void*>(v)) SEL_BMAP_Free(static_cast<SEL_BMAP*>(d->thumbnail));
        d->thumbnail = reinterpret_cast<void*>(v);
        return 0;
    case 158: d->data3D = v; return 0;
    case 159: d->state = uint16_t(v); return 0;
    case 160: d->fourUp = int32_t(v); return 0;
    case 162: d->printDisabled = int32_t(v); return 0;
    case 163:
        // The colour transform follows the same rule as the thumbnail: destroyed when replaced,
        // kept when set to itself.
        if (d->colourTransform && d->colourTransform != reinterpret_cast<void*>(v))
            PIL_DestroyColorTransform(d->colourTransform);
        d->colourTransform = reinterpret_cast<void*>(v);
        return 0;
    case 169: storeObject(d->penMap, v); return 0;
    default: return -1;
    }
}

bool contentIs(OBJ_Object* o, std::initializer_list<int> types) {
    int t = typeOf(o);
    return o && std::find(types.begin(), types.end(), t) != types.end();
}

// The content object, loaded through the dynamic resource when the slot holds a page
// reference; the slot keeps the reference.
OBJ_Object* layerContent(OBJ_Object* layer, LayerRecord* l) {
    // Only a dynamic link is resolved; anything else in the slot, null included, is returned as it
    // is.
    if (contentIs(l->content, {OBJ_TYPE_DYNALINK})) return dynaContent(layer, l->content, nullptr);
    return l->content;
}

// Ids 115, 121 and 143 all read the one content slot and differ in the type they accept, so a
// raster layer answers 121 and gives 0 for 115.
VXLPARAM getLayer(OBJ_Object* o, LayerRecord* l, int32_t id) {
    switch (id) {
    case 27: return decodePermissions(l->flags);
    case 100: return VXLPARAM(l->name);
    case 101: return VXLPARAM(vx::later::Get().elements.cadLayers(o));
    case 106: return l->kind;
    case 113: return VXLPARAM(l->model3D);
    case 114: return l->dataPresent;
    case 115: {
        OBJ_Object* c = layerContent(o, l);
        return contentIs(c, {OBJ_TYPE_VECTDATA, OBJ_TYPE_EDITDATA}) ? VXLPARAM(c) : 0;
    }
    case 119: return l->createdLayer;
    case 121: {
        OBJ_Object* c = layerContent(o, l);
        return contentIs(c, {OBJ_TYPE_RASTSTORE}) ? VXLPARAM(c) : 0;
    }
    case 122: return VXLPARAM(l->header);
    case 125: return VXLPARAM(l->extent);
    case 131: return VXLPARAM(l->userAttributes);
    case 132: return l->format;
    case 133: return l->saveFormat;
    case 134: return VXLPARAM(l->saveName);
    case 135: return VXLPARAM(l->source);
    case 136: return VXLPARAM(l->target);
    case 138: return l->sourceOrientation;
    case 139: return l->targetOrientation;
    case 140: return VXLPARAM(l->sourceInfo);
    case 141: return VXLPARAM(l->targetInfo);
    // Returns the link itself and loads nothing, unlike 115 and 121, which follow it to the
    // content.
    case 143: return contentIs(l->content, {OBJ_TYPE_DYNALINK}) ? VXLPARAM(l->content) : 0;
    case 144: return l->loadState;
    case 145: return l->initialLoadState;
    case 146: return l->pageIndex;
    case 154: return l->fit;
    case 155: return l->fitH;
    case 156: return l->fitV;
    case 157: return l->autoCreated;
    case 159: return l->state;
    case 161: return VXLPARAM(l->indexRecord);
    case 200: return VXLPARAM(l->block);
    default: return 0;
    }
}

// How a pointer is replaced depends on the id: some release or free the old value, others only
// overwrite the field. Check the case before relying on either.
VXSTATUS setLayer(LayerRecord* l, int32_t id, VXLPARAM v) {
    auto* obj = reinterpret_cast<OBJ_Object*>(v);
    switch (id) {
    case 26: return setFileName(l->source, l->target, v, true);
    case 27: l->flags = encodePermissions(l->flags, int32_t(v)); return 0;
    case 100: setName(l->name, reinterpret_cast<const char*>(v)); return 0;
    case 106: l->kind = int32_t(v); return 0;
    // A plain overwrite: the model held before is not released here.
    case 113: l->model3D = reinterpret_cast<void*>(v); return 0;
    case 114: l->dataPresent = int32_t(v); return 0;
    // Releases the old content and takes over the caller's reference, in contrast to 121, which
    // writes to the same slot.
    case 115: storeObject(l->content, v); return 0;
    case 119: l->createdLayer = int32_t(v); return 0;
    case 121:
        // Stored beside whatever the slot held: the caller still owns the old content.
        if (!obj || typeOf(obj) == OBJ_TYPE_RASTSTORE) l->content = obj;
        return 0;
    case 122:
        // An object of another type is ignored, yet the call still returns 0, so success does not
        // prove that the header was stored. The old header is not released.
        if (!obj || typeOf(obj) == OBJ_TYPE_RASTHEADER) l->header = obj;
        return 0;
    case 125: copyRecord(l->extent, sizeof l->extent, v); return 0;
    case 131: storeObject(l->userAttributes, v); return 0;
    case 132: l->format = int32_t(v); return 0;
    case 133: l->saveFormat = int32_t(v); return 0;
    case 134: storeText(l->saveName, v); return 0;
    case 135: storeObject(l->source, v); return 0;
    case 136: storeObject(l->target, v); return 0;
    case 138: l->sourceOrientation = int32_t(v); return 0;
    case 139: l->targetOrientation = int32_t(v); return 0;
    case 140: storeText(l->sourceInfo, v); return 0;
    case 141: storeText(l->targetInfo, v); return 0;
    case 143:
        // Only a link may enter the slot this way; any other value, null included, leaves the
        // content alone and returns 0.
        if (typeOf(obj) == OBJ_TYPE_DYNALINK) storeObject(l->content, v);
        return 0;
    case 144: l->loadState = int32_t(v); return 0;
    case 145: l->initialLoadState = int32_t(v); return 0;
    case 146: l->pageIndex = int16_t(v); return 0;
    case 154: l->fit = int32_t(v); return 0;
    case 155: l->fitH = int32_t(v); return 0;
    case 156: l->fitV = int32_t(v); return 0;
    case 157: l->autoCreated = int32_t(v); return 0;
    case 159: l->state = uint16_t(v); return 0;
    case 161:
        // The layer owns its record: a set copies into it (NULL gives the creation values).
        if (!l->indexRecord)
            l->indexRecord = static_cast<int32_t*>(RMM_AllocName(kIndexRecordWords, sizeof(int32_t), VX_HERE));
        if (!l->indexRecord) return -1;
        // Setting the record onto itself is left out, so it does not fall back to the creation
        // values. Those are -1 in each word except the one at index 2, which is 0.
        if (v && reinterpret_cast<int32_t*>(v) != l->indexRecord)
            memmove(l->indexRecord, reinterpret_cast<const void*>(v), kIndexRecordWords * sizeof(int32_t));
        else if (!v)
            for (int i = 0; i < kIndexRecordWords; i++) l->indexRecord[i] = i == 2 ? 0 : -1;
        return 0;
    default: return -1;
    }
}

// The integer of a type-457 object.
int32_t* smallRecord(OBJ_Object* o) {
    void* p = OBJ_PrivateDataTrace(o, VX_HERE);
    if (!p) return nullptr;
    size_t offset = size_t(static_cast<char*>(p) - reinterpret_cast<char*>(o));
    // Checks that the object's block reaches far enough to hold the integer: with the private data
    // 32 bytes in, the block must have at least 36. A shorter one gives null, and the property
    // then counts as absent.
    return RMM_Size(o) >= offset + sizeof(int32_t) ? static_cast<int32_t*>(p) : nullptr;
}

} // namespace

namespace vx::doc {

// Tells objects apart by their records first, then by type. Zero is both a possible value and the
// answer for an unknown id, so callers cannot tell the two apart.
VXLPARAM getProperty(OBJ_Object* o, int32_t id) {
    // A chain of descriptors ends at the object they describe.
    for (int hops = 0; o && hops < 4; hops++) {
        int type = typeOf(o);
        if (DocRecord* d = docRec(o)) return getDocument(o, d, id);
        if (LayerRecord* l = layerRec(o)) return getLayer(o, l, id);
        switch (type) {
        case OBJ_TYPE_VIEWDESC_WINDOW:
        case OBJ_TYPE_VIEWDESC_DEFAULT:
        case OBJ_TYPE_VIEWDESC_LAYER:
            // A descriptor answers only for its object and its view; every other id is passed on
            // to the object it describes.
            if (id == DOC_PROP_VIEWDESC_OBJECT) return VXLPARAM(descriptorObject(o));
            if (id == DOC_PROP_VIEWDESC_VIEW) return VXLPARAM(descriptorView(o));
            o = descriptorObject(o);
            continue;
        case OBJ_TYPE_DOCWIN:
        case OBJ_TYPE_REFWIN:
        case OBJ_TYPE_PRINTSTATE:
        case OBJ_TYPE_DETAILWIN: return vx::later::Get().views.windowGet(o, id);
        case OBJ_TYPE_UTILINFO: {
            // The view's formatted-text layer: the banner of a merge.
            const auto* u = id == 30 ? static_cast<const ISL_UtilInfo*>(OBJ_PrivateDataTrace(o, VX_HERE)) : nullptr;
            return u ? VXLPARAM(u->banner) : 0;
        }
        case 457:
            if (int32_t* r = id == 103 ? smallRecord(o) : nullptr) return *r;
            return 0;
        default: return 0;
        }
    }
    return 0;
}

// Unlike getProperty, this does not follow descriptors: setting through one gives -1, so the
// described object must be passed itself. A print state can likewise be read but not set.
VXSTATUS setProperty(OBJ_Object* o, int32_t id, VXLPARAM value) {
    if (DocRecord* d = docRec(o)) return setDocument(o, d, id, value);
    if (LayerRecord* l = layerRec(o)) return setLayer(l, id, value);
    switch (typeOf(o)) {
    case OBJ_TYPE_DOCWIN:
    case OBJ_TYPE_REFWIN:
    case OBJ_TYPE_DETAILWIN: return vx::later::Get().views.windowSet(o, id, value);
    case 457:
        if (int32_t* r = id == 103 ? smallRecord(o) : nullptr) {
            *r = int32_t(value);
            return 0;
        }
        return -1;
    default: return -1;
    }
}

} // namespace vx::doc

namespace {

// The last child before the first deleted one.
VXLPARAM lastBeforeDeleted(OBJ_Object* o) {
    OBJ_Object* last = nullptr;
    for (OBJ_Object* c = firstChild(o); c; c = nextSibling(c)) {
        // Stops at the first deleted child even if others follow: for A, B, deleted C, D the
        // answer is B. It is null when the first child is deleted or there is none.
        if (testState(c, false, false, DOC_STATE_DELETED)) break;
        last = c;
    }
    return VXLPARAM(last);
}

// Pages and placeholders at and below an object that are in memory, depth first.
void collectPages(OBJ_Object* o, OBJ_Object* list) {
    int type = typeOf(o);
    if (type == OBJ_TYPE_PAGE || type == OBJ_TYPE_UNKNOWN)
        OBJ_ListInsertObjectTrace(list, OBJ_ListGetCountTrace(list, VX_HERE), o, VX_HERE);
    // A page ends the descent. A placeholder has been listed but may still be a container, so its
    // children are looked at too.
    if (type == OBJ_TYPE_PAGE || !isDoc(o)) return;
    for (OBJ_Object* c = firstChild(o); c; c = nextSibling(c)) collectPages(c, list);
}

// Null means that the object is no document or the list could not be made; a document with no page
// in memory gives an empty list.
VXLPARAM pagesBelow(OBJ_Object* o) {
    if (!isDoc(o)) return 0;
    OBJ_Object* list = OBJ_CreateObjectListTrace(VX_HERE);
    if (list) collectPages(o, list);
    return VXLPARAM(list);
}

} // namespace

// What a and b mean depends on the selector: a is a page number, a view or a view type, and b is
// the rectangle for the extent.
VXLPARAM DOC_Get(OBJ_Object* o, int32_t selector, VXLPARAM a, VXLPARAM b) {
    switch (selector) {
    case DOC_GET_EXTENT:
    case DOC_GET_PAGE_NUMBER:
    case DOC_GET_PAGE_COUNT:
    case DOC_GET_PREV_PAGE:
    case DOC_GET_NEXT_PAGE:
    case DOC_GET_FIRST_PAGE:
    case DOC_GET_LAST_PAGE:
    case DOC_GET_PREV_LOADED:
    case DOC_GET_NEXT_LOADED:
    case DOC_GET_LAST_LOADED:
    case DOC_GET_FIRST_BELOW:
    case DOC_GET_PAGE_AT:
    case DOC_GET_TREE_PAGE_AT: return pageQuery(o, selector, a, b);
    case DOC_GET_DESCRIPTOR: return VXLPARAM(findDescriptor(reinterpret_cast<OBJ_Object*>(a), o));
    case DOC_GET_DESCRIPTOR_VIEW: return VXLPARAM(descriptorView(o));
    case DOC_GET_VIEW_OF_TYPE: return VXLPARAM(viewsShowing(o, int32_t(a), false));
    case DOC_GET_VIEW_LIST: return VXLPARAM(viewsShowing(o, 0, true));
    case DOC_GET_PAGE_LIST: return pagesBelow(o);
    case DOC_GET_BEFORE_DELETED: return lastBeforeDeleted(o);
    default: return 0;
    }
}

// For the map and detail selectors a is a view; elsewhere it is a colour setting or a flag, and
// the pointer made from it below must not be used.
VXLPARAM DOC_Set(OBJ_Object* o, int32_t selector, VXLPARAM a, VXLPARAM b) {
    auto* view = reinterpret_cast<OBJ_Object*>(a);
    switch (selector) {
    case DOC_SET_CLIP_EXTENT: return clipExtents(o, b);
    case DOC_SET_MAPS: return computeMaps(o, view);
    case DOC_SET_DEFAULT_COLOUR:
        // A layer without a colour map is left as it is, and the result is 0 either way.
        if (LayerRecord* l = layerRec(o); l && l->colourMap)
            static_cast<SEL_CLOR*>(l->colourMap)->defaultPalette = int32_t(a);
        return 0;
    case DOC_SET_3D_MAPS: return copy3DMaps(o, view);
    case DOC_SET_DETAIL_LEVEL: return applyDetailLevel(o, view);
    case DOC_SET_DETAIL_REGION: return updateDetailRegion(o, view);
    // The state selectors differ in the two words at the end: one that clears passes all bits but
    // its own and then 0, one that sets passes 0xFFFF and then its bits. Only this selector and
    // the next pass on the caller's flag.
    case DOC_SET_CLEAR_MODIFIED: changeState(o, a != 0, uint16_t(~DOC_STATE_MODIFIED), 0); return 0;
    case DOC_SET_KEEP_ONLY_DELETED: changeState(o, a != 0, DOC_STATE_DELETED, 0); return 0;
    case DOC_SET_MODIFIED: changeState(o, false, 0xFFFF, DOC_STATE_MODIFIED | DOC_STATE_CHANGED); return 0;
    case DOC_SET_DELETED: changeState(o, false, 0xFFFF, DOC_STATE_DELETED); return 0;
    case DOC_SET_NEW: changeState(o, false, 0xFFFF, DOC_STATE_NEW); return 0;
    case DOC_SET_CLEAR_NEW: changeState(o, false, uint16_t(~DOC_STATE_NEW), 0); return 0;
    case DOC_SET_CLEAR_DELETED: changeState(o, false, uint16_t(~DOC_STATE_DELETED), 0); return 0;
    case DOC_SET_COLOUR_OVERRIDE: return DOC_SetDefaultColourOverride(o);
    default: return 0;
    }
}
