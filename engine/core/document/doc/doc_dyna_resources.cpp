// Dynamic resources: documents whose plug-in reads the file lazily. Pages are built one at
// a time as the tree asks for them and a layer's content is asked of the plug-in on every
// read; the plug-in keeps what it has loaded. Every callback call is guarded.
#include "doc_internal.h"
#include "doc_open_internal.h"

#include "vx/com.h"
#include "vx/doc_dyna.h"
#include "vx/flr.h"
#include "vx/isl.h"
#include "vx/msg.h"
#include "vx/sel_os.h"

#include <cstdio>
#include <cstring>
#include <exception>

namespace vx::doc {
namespace {

constexpr MSGID kMsgCallbackFault = 2708;
constexpr VXSTATUS kNoPageReference = -4010;
constexpr uint16_t kProgressTitle = 301;
constexpr MSGID kMsgPageWord = 310;

struct DynaResource {
    DOC_DynaCallback callback;
    void* context;
    int32_t busy;  // a call on this resource is running
};

struct PageReference {
    OBJ_Object* resource;  // one reference held
    int16_t index;
};

DynaResource* resourceRec(OBJ_Object* o) {
    return typeOf(o) == OBJ_TYPE_DYNARESOURCE ? static_cast<DynaResource*>(OBJ_PrivateDataTrace(o, VX_HERE)) : nullptr;
}

PageReference* referenceRec(OBJ_Object* o) {
    return typeOf(o) == OBJ_TYPE_DYNALINK ? static_cast<PageReference*>(OBJ_PrivateDataTrace(o, VX_HERE)) : nullptr;
}

// The callback's answer; a call made while another runs, and a callback that throws
// (2708), count as failures. `*faulted` tells a fault apart from the plug-in's own -1.
int32_t call(OBJ_Object* resource, int32_t op, intptr_t arg, bool* faulted = nullptr) {
    if (faulted) *faulted = false;
    DynaResource* r = resourceRec(resource);
    if (!r || !r->callback) return -1;
    if (r->busy) return -1;
    r->busy = 1;
    int32_t result = -1;
    bool fault = false;
    try {
        result = r->callback(op, r->context, arg);
    } catch (...) {
        fault = true;
    }
    r->busy = 0;
    if (fault) {
        MSG_DispError(-1, 0, kMsgCallbackFault, 0, 0);
        MSG_LogMsg(-1, kMsgCallbackFault, 0, 0);
        if (faulted) *faulted = true;
        return -1;
    }
    return result;
}

VXSTATUS destroyResource(OBJ_Object* o) {
    DynaResource* r = resourceRec(o);
    if (!r) return 0;
    VXSTATUS result = call(o, DOC_DYNA_RELEASE, 0);
    r->callback = nullptr;
    return result;
}

VXSTATUS destroyReference(OBJ_Object* o) {
    if (PageReference* p = referenceRec(o)) {
        release(p->resource);
        p->resource = nullptr;
    }
    return 0;
}

void installHooks() {
    static bool installed = false;
    if (installed) return;
    OBJ_SetDestroyHook(OBJ_TYPE_DYNARESOURCE, destroyResource);
    OBJ_SetDestroyHook(OBJ_TYPE_DYNALINK, destroyReference);
    installed = true;
}

OBJ_Object* referenceOf(OBJ_Object* layer) {
    LayerRecord* l = layerRec(layer);
    return l && typeOf(l->content) == OBJ_TYPE_DYNALINK ? l->content : nullptr;
}

// The object's name: its file's id, completed by the plug-in when the file has several
// pages.
void nameFromResource(OBJ_Object* resource, OBJ_Object* o, int32_t index) {
    FLR_FileSpec spec{};
    OBJ_Object* storage = reinterpret_cast<OBJ_Object*>(ISL_GetProperty(o, DOC_PROP_SOURCE));
    if (storage) FLR_GetBaseFilename(storage, spec.name);
    char name[kNameSize + 16] = {};
    COM_MakeID(spec.name, name);
    name[kNameMax] = 0;
    if (call(resource, DOC_DYNA_NAME_PAGE, 0) == 0) {
        intptr_t block[3] = {index, reinterpret_cast<intptr_t>(name), intptr_t(kNameMax) - intptr_t(strlen(name))};
        call(resource, DOC_DYNA_COMPLETE_NAME, reinterpret_cast<intptr_t>(block));
        name[kNameMax] = 0;
    }
    ISL_SetProperty(o, DOC_PROP_NAME, VXLPARAM(name));
}

// A page of the document on its file, with the given index, inserted after `after`.
VXSTATUS buildPage(OBJ_Object* doc, OBJ_Object* after, int32_t index) {
    DocRecord* d = docRec(doc);
    char name[kNameSize] = {};
    OBJ_Object* page = DOC_CreatePage(name, d->source, DOC_ON_FILE, int16_t(index));
    if (!page) return -1;
    if (OBJ_InsertObjectTrace(doc, after, page, VX_HERE) != 0) {
        release(page);
        return -1;
    }
    d->pageIndex = int16_t(index);
    ISL_SetProperty(page, DOC_PROP_FORMAT, d->format);
    ISL_SetProperty(page, DOC_PROP_SAVE_FORMAT, d->format);
    nameFromResource(d->dynaResource, page, index);
    return 0;
}

} // namespace

VXSTATUS dynaFirstPage(OBJ_Object* doc) {
    DocRecord* d = docRec(doc);
    if (!d || isPage(doc) || !resourceRec(d->dynaResource)) return 0;
    // The first page may take the plug-in a while: the user sees which file it reads. A box
    // someone else has open is left alone.
    char base[FLR_NAME_SIZE] = {}, word[64] = {}, text[FLR_NAME_SIZE + 80];
    if (d->source) FLR_GetBaseFilename(d->source, base);
    MSG_LoadStringEx(0, kMsgPageWord, word, sizeof word);
    snprintf(text, sizeof text, "%s\n %s 1", base, word);
    SEL_UPDATE_Box* box = SEL_UPDATE_Start(kProgressTitle, text, 1, 1, 0);
    bool ours = box && box != SEL_UPDATE_BUSY;
    SEL_UPDATE_Level* level = ours ? SEL_UPDATE_StartLevel(box, 1, 1) : nullptr;
    if (level) SEL_UPDATE_Hit(level);  // the whole range at once
    auto close = [&] {
        if (!ours) return;
        if (level) SEL_UPDATE_End(level);
        SEL_UPDATE_End(box);
        SEL_UPDATE_Init();
    };
    if (buildPage(doc, doc, 0) != 0) {
        close();
        return -1;
    }
    intptr_t block[1] = {-1};
    call(d->dynaResource, DOC_DYNA_NEXT_PAGE, reinterpret_cast<intptr_t>(block));
    close();
    return 0;
}

VXSTATUS dynaNextPage(OBJ_Object* o) {
    OBJ_Object* doc = parentOf(o);
    DocRecord* d = docRec(doc);
    if (!d || !isPage(o) || !resourceRec(d->dynaResource)) return -1;
    intptr_t block[1] = {-1};
    if (call(d->dynaResource, DOC_DYNA_NEXT_PAGE, reinterpret_cast<intptr_t>(block)) != 0) return -1;
    int32_t index = int16_t(block[0] & 0xFFFF);
    if (index <= 0) return -1;
    return buildPage(doc, o, index);
}

VXSTATUS dynaAttachLayer(OBJ_Object* layer) {
    LayerRecord* l = layerRec(layer);
    OBJ_Object* doc = l ? parentOf(parentOf(layer)) : nullptr;
    DocRecord* d = docRec(doc);
    if (!d || !resourceRec(d->dynaResource)) return -1;
    void* priv = nullptr;
    OBJ_Object* ref = OBJ_CreateObjectTrace(OBJ_TYPE_DYNALINK, OBJ_CREATE_COUNTED, sizeof(PageReference), &priv, VX_HERE);
    if (!ref) return -1;
    auto* p = static_cast<PageReference*>(priv);
    OBJ_AddReferenceTrace(d->dynaResource, VX_HERE);
    p->resource = d->dynaResource;
    p->index = l->pageIndex;
    release(l->content);
    l->content = ref;
    nameFromResource(p->resource, layer, p->index);
    // The plug-in places the page and gives the layer its resolution and extent only when it
    // reads the content: read now, before any view copies the layer's map, or a window fits
    // a page it cannot see. Detail-level rasters are read at the level a view asks for.
    const int32_t f = l->format;
    if (f == 0x4249 || f == 0x434A || f == 0x434B) return 0;
    VXSTATUS status = 0;
    dynaContent(layer, ref, &status);
    return status;
}

// The content of a layer through its page reference: asked for on every read, NULL when
// the plug-in fails or faults.
OBJ_Object* dynaContent(OBJ_Object* layer, OBJ_Object* link, VXSTATUS* status) {
    if (status) *status = 0;
    PageReference* p = referenceRec(link);
    if (!layerRec(layer) || !p) return nullptr;
    intptr_t block[3] = {p->index, reinterpret_cast<intptr_t>(layer), 0};
    OBJ_Object* content = nullptr;
    if (call(p->resource, DOC_DYNA_CONTENT, reinterpret_cast<intptr_t>(block)) == 0)
        content = reinterpret_cast<OBJ_Object*>(block[2]);
    intptr_t after[1] = {0};
    call(p->resource, DOC_DYNA_AFTER_CONTENT, reinterpret_cast<intptr_t>(after));
    if (status) *status = int32_t(after[0]);
    return content;
}

VXSTATUS dynaUnloadPage(OBJ_Object* link) {
    PageReference* p = referenceRec(link);
    if (!p) return kNoPageReference;
    return call(p->resource, DOC_DYNA_UNLOAD_PAGE, p->index);
}

} // namespace vx::doc

using namespace vx::doc;

OBJ_Object* DOC_CreateDynaResource(DOC_DynaCallback callback, void* context) {
    if (!callback) return nullptr;
    installHooks();
    void* priv = nullptr;
    OBJ_Object* o = OBJ_CreateObjectTrace(OBJ_TYPE_DYNARESOURCE, OBJ_CREATE_COUNTED, sizeof(DynaResource), &priv, VX_HERE);
    if (!o) return nullptr;
    *static_cast<DynaResource*>(priv) = DynaResource{callback, context, 0};
    return o;
}

void* DOC_DynaGetFontRemapTable(OBJ_Object* layer) {
    PageReference* p = referenceRec(referenceOf(layer));
    if (!p) return nullptr;
    intptr_t block[2] = {p->index, 0};
    return call(p->resource, DOC_DYNA_FONT_REMAP, reinterpret_cast<intptr_t>(block)) == 0 ? reinterpret_cast<void*>(block[1])
                                                                                         : nullptr;
}

namespace {
bool documentValues(OBJ_Object* layer, intptr_t* out) {
    PageReference* p = referenceRec(referenceOf(layer));
    return p && call(p->resource, DOC_DYNA_DOC_VALUES, reinterpret_cast<intptr_t>(out)) == 0;
}
} // namespace

intptr_t DOC_DynaGetExternalDoc(OBJ_Object* layer) {
    intptr_t block[2] = {0, 0};
    return documentValues(layer, block) ? block[0] : 0;
}

int32_t DOC_DynaGetAntiAliasLevel(OBJ_Object* layer) {
    intptr_t block[2] = {0, 0};
    return documentValues(layer, block) ? int32_t(block[1]) : 0;
}

VXSTATUS DOC_DynaUnloadPDDoc(OBJ_Object* layer) {
    PageReference* p = referenceRec(referenceOf(layer));
    if (!p) return kNoPageReference;
    return call(p->resource, DOC_DYNA_UNLOAD_DOC, 0);
}
