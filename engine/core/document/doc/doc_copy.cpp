// Copies of page and document subtrees, and the permissions of new layers.
#include "doc_internal.h"
#include "vx/hel.h"

#include "vx/stubs.h"
#include "vx/sel_clor.h"
#include "vx/fmt.h"
#include "vx/isl.h"
#include "vx/rmm.h"

#include <cstring>
#include <utility>

using namespace vx::doc;

namespace {

void share(OBJ_Object*& field, OBJ_Object* storage) {
    if (storage) OBJ_AddReferenceTrace(storage, VX_HERE);
    release(field);
    field = storage;
}

OBJ_Object* copyLayer(OBJ_Object* source) {
    LayerRecord* s = layerRec(source);
    OBJ_Object* copy = DOC_CreateLayer(s->name, s->source, s->initialLoadState, s->pageIndex,
                                       s->kind, 4);
    LayerRecord* c = layerRec(copy);
    if (!c) return nullptr;
    c->flags = s->flags;
    memcpy(c->extent, s->extent, sizeof c->extent);
    copyViewDefaults(copy, source);
    if (s->header)
        if (OBJ_Object* header = HEL_AllocateHeader()) {
            uint32_t family = 0, compression = 0;
            FMT_GetRastSubFormats(uint32_t(s->format), &family, &compression);
            if (HEL_CopyHeader(HEL_Data(s->header), HEL_Data(header), int32_t(family)) == 0) c->header = header;
            else release(header);
        }
    if (c->colourMap)
        if (void* palette = SEL_CLOR_Copy(static_cast<SEL_CLOR*>(s->colourMap))) {
            SEL_CLOR_Free(static_cast<SEL_CLOR*>(c->colourMap));
            c->colourMap = palette;
        }
    c->state = s->state;
    // What the copy is saved as and where: a page put back from its copy saves as before.
    c->format = s->format;
    c->saveFormat = s->saveFormat;
    share(c->target, s->target);
    c->sourceOrientation = s->sourceOrientation;
    c->targetOrientation = s->targetOrientation;
    for (auto [to, from] : {std::pair{&c->sourceInfo, s->sourceInfo}, {&c->targetInfo, s->targetInfo}, {&c->saveName, s->saveName}}) {
        if (*to) RMM_Free(*to);
        *to = copyText(from);
    }
    if (s->content) {
        // The copy holds the same data: it is as loaded as its source, so that a window
        // showing it counts, places and paints it.
        share(c->content, s->content);
        c->loadState = s->loadState;
        c->dataPresent = s->dataPresent;
    }
    return copy;
}

OBJ_Object* copyDocument(OBJ_Object* source) {
    DocRecord* s = docRec(source);
    OBJ_Object* copy;
    if (isPage(source)) {
        copy = DOC_CreatePage(s->name, s->source, s->loadState, s->pageIndex);
        if (copy) copyViewDefaults(copy, source);
    } else {
        copy = DOC_CreateNewDocument(s->name);
        if (DocRecord* c = docRec(copy)) {
            share(c->source, s->source);
            c->loadState = s->loadState;
        }
    }
    DocRecord* c = docRec(copy);
    if (!c) return nullptr;
    c->pageIndex = s->pageIndex;
    DOC_Set(copy, DOC_SET_MODIFIED, 0, 0);
    DOC_Set(copy, DOC_SET_KEEP_ONLY_DELETED, 0, 0);
    if (OBJ_Object* attrs = OBJ_CopyObjectTrace(s->userAttributes, VX_HERE)) {
        release(c->userAttributes);
        c->userAttributes = attrs;
    }
    c->state = s->state;
    c->flags = s->flags;
    c->initialLoadState = c->loadState;
    share(c->target, s->target);
    OBJ_Object* last = nullptr;
    for (OBJ_Object* child = firstChild(source); child; child = nextSibling(child)) {
        OBJ_Object* childCopy = DOC_CopySubtree(child);
        if (!childCopy) continue;
        if (OBJ_InsertObjectTrace(copy, last ? last : nullptr, childCopy, VX_HERE) != 0) {
            release(childCopy);
            continue;
        }
        last = childCopy;
    }
    return copy;
}

} // namespace

OBJ_Object* DOC_CopyLayerObject(OBJ_Object* source) {
    LayerRecord* s = layerRec(source);
    if (!s) return nullptr;
    OBJ_Object* copy = DOC_CreateLayer(s->name, s->source, s->initialLoadState, s->pageIndex, s->kind, 4);
    LayerRecord* c = layerRec(copy);
    if (!c) {
        release(copy);
        return nullptr;
    }
    if (c->colourMap) SEL_CLOR_Free(static_cast<SEL_CLOR*>(c->colourMap));
    c->colourMap = s->colourMap ? SEL_CLOR_Copy(static_cast<SEL_CLOR*>(s->colourMap)) : nullptr;
    if (c->colourMap) RMM_ChownName(c->colourMap, VX_HERE);
    ISL_SetViewProperty(nullptr, copy, DOC_VIEW_COLOUR, ISL_GetViewProperty(nullptr, source, DOC_VIEW_COLOUR));
    c->flags = s->flags;
    share(c->content, s->content);
    // Raster headers are plain objects that take no references: sharing one would leave the
    // copy with a header freed with its source, so an uncounted header is copied instead.
    release(c->header);
    c->header = nullptr;
    if (s->header && OBJ_AddReferenceTrace(s->header, VX_HERE) > 0) {
        c->header = s->header;
    } else if (s->header) {
        uint32_t family = 0, compression = 0;
        FMT_GetRastSubFormats(uint32_t(s->format), &family, &compression);
        if (OBJ_Object* header = HEL_AllocateHeader()) {
            if (HEL_CopyHeader(HEL_Data(s->header), HEL_Data(header), int32_t(family)) == 0) c->header = header;
            else release(header);
        }
    }
    memcpy(c->extent, s->extent, sizeof c->extent);
    ISL_SetViewProperty(nullptr, copy, DOC_VIEW_MAP_COPY, ISL_GetViewProperty(nullptr, source, DOC_VIEW_MAP_COPY));
    return copy;
}

OBJ_Object* DOC_CopySubtree(OBJ_Object* o) {
    if (layerRec(o)) return copyLayer(o);
    if (docRec(o)) return copyDocument(o);
    return nullptr;
}

VXSTATUS DOC_SetNewLayerPerms(OBJ_Object* layer, OBJ_Object* templateLayer) {
    LayerRecord* l = layerRec(layer);
    LayerRecord* t = layerRec(templateLayer);
    if (!l || !t) return -1;
    l->flags = t->flags;
    memcpy(l->extent, t->extent, sizeof l->extent);
    copyViewDefaults(layer, templateLayer);
    return 0;
}
