// Creators of page sets, documents, pages, placeholders and layers, missing parents,
// type changes, and the default colour override.
#include "doc_internal.h"
#include "vx/later.h"

#include "vx/sel_clor.h"
#include "vx/cfg.h"
#include "vx/cfg_rec.h"
#include "vx/flr.h"
#include "vx/fmt.h"
#include "vx/isl.h"
#include "vx/mpl.h"
#include "vx/msg.h"
#include "vx/rmm.h"

#include <cstring>

using namespace vx::doc;

namespace {

constexpr size_t kFolderMax = 256;
constexpr MSGID kMsgNoLayer = 33894;
constexpr MSGID kMsgNoEditDesc = 33896;
constexpr int32_t kPageFlagSet = (1 << 14) | (0x3F << 16);
constexpr int32_t kPageFlagClear = (1 << 15) | (1 << 22) | (1 << 23);

const CFG_FileSettings* fileSettings() {
    return static_cast<const CFG_FileSettings*>(CFG_GetDefaults(CFG_FILE, 0));
}

OBJ_Object* makeDocObject(int32_t type) {
    ensureHooks();
    void* priv = nullptr;
    OBJ_Object* o =
        OBJ_CreateObjectTrace(type, OBJ_CREATE_DOCUMENT, sizeof(DocRecord), &priv, VX_HERE);
    if (!o) return nullptr;
    DocRecord* d = static_cast<DocRecord*>(priv);
    d->userAttributes = ISL_CreateUserAttributeList();
    if (!d->userAttributes) {
        OBJ_DestroyObjectTrace(o, VX_HERE);
        return nullptr;
    }
    return o;
}

// A storage for an empty file name in a folder.
OBJ_Object* emptyStorage(const char* folder) {
    FLR_FileSpec spec{};
    if (folder) {
        size_t n = strnlen(folder, sizeof spec.folder - 1);
        memcpy(spec.folder, folder, n);
    }
    return FLR_CreateFileStorage(&spec, 0, 0);
}

OBJ_Object* documentDirStorage() {
    const CFG_FileSettings* f = fileSettings();
    return emptyStorage(f ? f->documentDir : "");
}

void setPageFlags(DocRecord* d) { d->flags = (d->flags | kPageFlagSet) & ~uint32_t(kPageFlagClear); }

// Holds the storage as source and target: one reference for each.
void holdStorage(OBJ_Object* storage, OBJ_Object** source, OBJ_Object** target) {
    OBJ_AddReferenceTrace(storage, VX_HERE);
    OBJ_AddReferenceTrace(storage, VX_HERE);
    release(*source);
    release(*target);
    *source = *target = storage;
}

// The file specification check of a part of a file for its load state.
bool specPasses(OBJ_Object* storage, int32_t loadState) {
    FLR_FileSpec spec{};
    if (storage) {
        FLR_GetBaseFilename(storage, spec.name);
        FLR_GetPath(storage, spec.folder);
    }
    if (loadState == DOC_ON_FILE && (!spec.name[0] || !spec.folder[0])) return false;
    return strnlen(spec.folder, sizeof spec.folder) <= kFolderMax;
}

void commonSetup(OBJ_Object* o, const char* name, OBJ_Object* other, OBJ_Object* storage,
                 int16_t pageIndex, int32_t loadState) {
    DocRecord* d = docRec(o);
    if (!d->name[0]) setName(d->name, name);
    d->loadState = loadState;
    d->pageIndex = pageIndex;
    if (storage) {
        holdStorage(storage, &d->source, &d->target);
        return;
    }
    auto* otherSource =
        other ? reinterpret_cast<OBJ_Object*>(ISL_GetProperty(other, DOC_PROP_SOURCE)) : nullptr;
    if (otherSource) {
        char folder[FLR_FOLDER_SIZE] = {};
        FLR_GetPath(otherSource, folder);
        storage = emptyStorage(folder);
    } else {
        storage = documentDirStorage();
    }
    if (!storage) return;
    // The creation reference goes to the source; the target adds its own.
    release(d->source);
    release(d->target);
    d->source = storage;
    d->target = storage;
    OBJ_AddReferenceTrace(storage, VX_HERE);
}

OBJ_Object* namedCreator(int32_t type, const char* name) {
    OBJ_Object* o = makeDocObject(type);
    if (!o) return nullptr;
    DocRecord* d = docRec(o);
    d->source = documentDirStorage();
    d->loadState = DOC_LOADED;
    d->pageIndex = 0;
    if (name && name[0]) setName(d->name, name);
    else newTitle(d->name, kNameMax + 1, type);
    if (makeStyleTables(o) != 0) {
        OBJ_DestroyObjectTrace(o, VX_HERE);
        return nullptr;
    }
    return o;
}

// The default view of a new page, with its flag bits.
OBJ_Object* finishPage(OBJ_Object* page) {
    if (!DOC_NewView(nullptr, page)) {
        OBJ_DestroyObjectTrace(page, VX_HERE);
        return nullptr;
    }
    setPageFlags(docRec(page));
    return page;
}

} // namespace

namespace vx::doc {

OBJ_Object* makeFileDocument(OBJ_Object* reuse, const char* name, OBJ_Object* storage) {
    OBJ_Object* o = reuse;
    if (o) {
        if (!docRec(o) || DOC_ChangeDocumentType(o, OBJ_TYPE_DOCUMENT) != 0) return nullptr;
    } else if (!(o = makeDocObject(OBJ_TYPE_DOCUMENT))) {
        return nullptr;
    }
    DocRecord* d = docRec(o);
    setName(d->name, name);
    commonSetup(o, name, nullptr, storage, d->pageIndex, DOC_LOADED);
    return o;
}

VXSTATUS makeStyleTables(OBJ_Object* root) {
    DocRecord* d = docRec(root);
    if (!d) return -1;
    if (d->styles) return 0;
    auto* s = static_cast<DOC_StyleRecord*>(RMM_CallocName(1, sizeof(DOC_StyleRecord), VX_HERE));
    if (!s) return -1;
    for (int i = 0; i < 6; i++) {
        s->lists[i] = STYLE_Create();
        if (!s->lists[i]) {
            destroyStyleRecord(s);
            return -1;
        }
    }
    d->styles = s;
    return 0;
}

void destroyStyleRecord(DOC_StyleRecord* s) {
    if (!s) return;
    for (STYLE_List* list : s->lists) STYLE_Destroy(list);
    RMM_Free(s);
}

} // namespace vx::doc

OBJ_Object* DOC_CreateNewSet(const char* name) { return namedCreator(OBJ_TYPE_PAGESET, name); }

OBJ_Object* DOC_CreateNewDocument(const char* name) {
    return namedCreator(OBJ_TYPE_DOCUMENT, name);
}

OBJ_Object* DOC_CreateNewPage(void) {
    OBJ_Object* page = namedCreator(OBJ_TYPE_PAGE, nullptr);
    if (!page || !finishPage(page)) return nullptr;
    ISL_SetViewProperty(nullptr, page, DOC_VIEW_SCALE_MODE, 0);
    return page;
}

OBJ_Object* DOC_CreatePage(const char* name, OBJ_Object* storage, int32_t loadState,
                           int16_t pageIndex) {
    if (!(storage && FLR_GetStorageType(storage) == 1) && !specPasses(storage, loadState))
        return nullptr;
    OBJ_Object* page = makeDocObject(OBJ_TYPE_PAGE);
    if (!page) return nullptr;
    DocRecord* d = docRec(page);
    if (name && name[0]) setName(d->name, name);
    else newTitle(d->name, kNameMax + 1, OBJ_TYPE_PAGE);
    if (storage) holdStorage(storage, &d->source, &d->target);
    else commonSetup(page, nullptr, nullptr, nullptr, pageIndex, loadState);
    d->loadState = d->initialLoadState = loadState;
    d->pageIndex = pageIndex;
    return finishPage(page);
}

OBJ_Object* DOC_CreateUnknown(const char* name, OBJ_Object* storage, int32_t loadState) {
    if (!specPasses(storage, loadState)) return nullptr;
    OBJ_Object* o = makeDocObject(OBJ_TYPE_UNKNOWN);
    if (!o) return nullptr;
    commonSetup(o, name, nullptr, storage, 0, loadState);
    return o;
}

OBJ_Object* DOC_CreateLayer(const char* name, OBJ_Object* storage, int32_t loadState,
                            int16_t pageIndex, int32_t kind, int32_t permissionChoice) {
    ensureHooks();
    void* priv = nullptr;
    OBJ_Object* layer = OBJ_CreateObjectTrace(OBJ_TYPE_LAYER, OBJ_CREATE_DOCUMENT,
                                              sizeof(LayerRecord), &priv, VX_HERE);
    if (!layer) return nullptr;
    LayerRecord* l = static_cast<LayerRecord*>(priv);
    l->userAttributes = ISL_CreateUserAttributeList();
    l->colourMap = SEL_CLOR_GetDefaultPalette();
    if (!l->userAttributes || !l->colourMap || !DOC_NewView(nullptr, layer)) {
        OBJ_DestroyObjectTrace(layer, VX_HERE);
        return nullptr;
    }
    for (int32_t& v : l->extent) v = 0x7FFFFFFF;
    if (name) setName(l->name, name);
    if (storage) holdStorage(storage, &l->source, &l->target);
    l->kind = kind;
    l->initialLoadState = l->loadState = loadState;
    l->pageIndex = pageIndex;
    l->fitV = 1;
    DOC_Set(layer, DOC_SET_KEEP_ONLY_DELETED, 0, 0);
    DOC_Set(layer, DOC_SET_COLOUR_OVERRIDE, 0, 0);

    uint32_t f = l->flags & ~0x3FFFu;
    f &= ~(0x3Fu << 16);
    if (permissionChoice == 3) {
        if (CFG_UIconfigured(111)) f |= 0x3Fu << 16;
        f |= 1u << 22;
    } else {
        static const int32_t kFeatures[6] = {105, 106, 108, 107, 109, 110};
        for (int i = 0; i < 6; i++)
            if (CFG_UIconfigured(kFeatures[i])) f |= 1u << (16 + i);
        f &= ~(1u << 22);
    }
    f &= ~((1u << 23) | (1u << 15));
    l->flags = f | (1u << 14);

    if (kind != DOC_LAYER_RASTER) {
        auto* sys = static_cast<const CFG_SystemSettings*>(CFG_GetDefaults(CFG_SYSTEM, 0));
        int32_t res = sys ? sys->vectorLayerDpi : 0;
        if (res > 0 && res != 1200) {
            auto* map = reinterpret_cast<MPL_Map*>(ISL_GetViewProperty(nullptr, layer, DOC_VIEW_MAP));
            auto* xform = reinterpret_cast<MPL_Xform*>(ISL_GetViewProperty(nullptr, layer, DOC_VIEW_TRANSFORM));
            if (map) MPL_SetElemMap(res, res, 0, 0, map);
            if (xform) MPL_Set_Resolution(res, res, xform);
        }
    }
    l->indexRecord = static_cast<int32_t*>(RMM_AllocName(kIndexRecordWords, sizeof(int32_t), VX_HERE));
    if (!l->indexRecord) {
        OBJ_DestroyObjectTrace(layer, VX_HERE);
        return nullptr;
    }
    for (int i = 0; i < kIndexRecordWords; i++) l->indexRecord[i] = i == 2 ? 0 : -1;
    return layer;
}

OBJ_Object* DOC_CreateNewLayer(int32_t kind, int32_t permissionChoice) {
    if (kind == 0) {
        static const int32_t kChoices[5][2] = {{1208, 8}, {1207, 3}, {1206, 7}, {1209, 4}, {1210, 6}};
        for (const auto& c : kChoices)
            if (Commands().check(nullptr, nullptr, c[0], 1) != 4) {
                kind = c[1];
                break;
            }
        if (kind == 0) return nullptr;
    }
    char name[kNameMax + 1];
    newTitle(name, sizeof name, OBJ_TYPE_LAYER);
    OBJ_Object* layer = DOC_CreateLayer(name, nullptr, DOC_LOADED, 0, kind, permissionChoice);
    if (!layer) {
        MSG_LogMsg_Named(-1, kMsgNoLayer, 0, 0, VX_HERE);
        return nullptr;
    }
    LayerRecord* l = layerRec(layer);
    l->createdLayer = 1;
    l->autoCreated = 0;
    const CFG_FileSettings* f = fileSettings();
    bool vector = (kind >= 2 && kind <= 4) || (kind >= 6 && kind <= 8);
    if (vector) {
        if (!vx::later::Get().elements.createEditData(layer)) {
            MSG_LogMsg_Named(-1, kMsgNoEditDesc, 0, 0, VX_HERE);
            OBJ_DestroyObjectTrace(layer, VX_HERE);
            return nullptr;
        }
        l->format = 0x20020000;
        l->saveFormat = f ? f->outputVectorFormat : FMT_EDT;
    } else {
        l->format = 514;
        l->saveFormat = f ? f->outputRasterFormat : 0x0304;
    }
    l->loadState = DOC_LOADED;
    return layer;
}

OBJ_Object* DOC_CreateParent(OBJ_Object* o) {
    if (!o) return nullptr;
    if (typeOf(o) == OBJ_TYPE_OBJLIST) {
        int32_t n = OBJ_ListGetCountTrace(o, VX_HERE);
        OBJ_Object* parent = n > 0 ? DOC_CreateParent(OBJ_ListGetObjectTrace(o, 0, VX_HERE)) : nullptr;
        if (!parent) return nullptr;
        for (int32_t i = 1; i < n; i++)
            if (OBJ_InsertObjectTrace(parent, parent, OBJ_ListGetObjectTrace(o, i, VX_HERE), VX_HERE) != 0)
                break;
        return parent;
    }
    OBJ_Object* parent;
    int type = typeOf(o);
    if (type == OBJ_TYPE_DOCUMENT || type == OBJ_TYPE_PAGE) {
        parent = DOC_CreateNewDocument(nullptr);
    } else if (type == OBJ_TYPE_LAYER) {
        parent = DOC_CreateNewPage();
    } else {
        return nullptr;
    }
    if (!parent) return nullptr;
    if (OBJ_InsertObjectTrace(parent, nullptr, o, VX_HERE) != 0) {
        OBJ_DestroyObjectTrace(parent, VX_HERE);
        return nullptr;
    }
    const CFG_FileSettings* f = fileSettings();
    int32_t format = f ? f->outputDocumentFormat : FMT_MPAGE_SMF_V30;
    FLR_FileSpec spec{};
    if (auto* src = reinterpret_cast<OBJ_Object*>(ISL_GetProperty(o, DOC_PROP_SOURCE))) {
        FLR_GetPath(src, spec.folder);
        spec.vRefNum = int16_t(FLR_GetVRefNum(src));
    }
    const char* ext = FMT_GetFormatExtension(uint32_t(format));
    if (FLR_GetUniqueFname(&spec, ext ? ext : "") == 0)
        if (OBJ_Object* storage = FLR_CreateFileStorage(&spec, 0, 0)) {
            if (ISL_SetProperty(parent, DOC_PROP_SOURCE, VXLPARAM(storage)) != 0)
                OBJ_DestroyObjectTrace(storage, VX_HERE);
        }
    ISL_SetProperty(parent, DOC_PROP_FORMAT, format);
    CFG_UpdateWorkspace();
    return parent;
}

VXSTATUS DOC_ChangeDocumentType(OBJ_Object* o, int32_t type) {
    if (!isDoc(o) || type < OBJ_TYPE_PAGESET || type > OBJ_TYPE_PAGE) return -1;
    OBJ_ChangeObjectTypeTrace(o, type, VX_HERE);
    if (type == OBJ_TYPE_PAGE) setPageFlags(docRec(o));
    return 0;
}

int32_t DOC_SetDefaultColourOverride(OBJ_Object* o) {
    int32_t colour = DOC_NO_OVERRIDE;
    LayerRecord* l = layerRec(o);
    if (l && l->kind == DOC_LAYER_RASTER) {
        colour = int32_t(ViewSettings().rastColour);
    } else {
        enum { AUTOTROL, CADRA, CGM, DGN, AUTOCAD, IGES, ME10, XMS, HPGL, NONE };
        int which = NONE;
        switch (uint32_t(ISL_GetProperty(o, DOC_PROP_FORMAT))) {
        case FMT_DXFBINARY: case FMT_DXF: case FMT_DXFASCII: case FMT_DWF: case FMT_DWG13:
        case FMT_DWG: case FMT_DWG14: case FMT_DWG15: case FMT_DWG15_2002: case FMT_DWG_2004:
            which = AUTOCAD; break;
        case FMT_MI: which = ME10; break;
        case FMT_DGN: case FMT_DGN_2D: case FMT_DGN_3D: case FMT_DGN_V8: which = DGN; break;
        case FMT_ATTC: which = AUTOTROL; break;
        case FMT_CGM: which = CGM; break;
        case FMT_HPGL: case FMT_HPGL2: case FMT_CCVF: case FMT_JOB_TICKET: case FMT_HPGL2_RTL:
        case FMT_HPGL2_RTL_PCL: which = HPGL; break;
        case FMT_IGS: which = IGES; break;
        case FMT_CADRA: which = CADRA; break;
        case FMT_XMS: which = XMS; break;
        default: break;
        }
        if (which == HPGL) {
            const auto* h = static_cast<const CFG_HpglSettings*>(CFG_GetDefaults(CFG_HPGL, 0));
            if (h) colour = h->colorOverride;
        } else if (which != NONE) {
            const CFG_FileSettings* f = fileSettings();
            if (f) colour = f->colorOverride[which];
        }
    }
    ISL_SetViewProperty(nullptr, o, DOC_VIEW_COLOUR, colour);
    return colour;
}
