// A page saved as one raster file, its layers merged when the file cannot hold them as they
// are; a region written for character recognition; the page holding a bookmark; scans; and
// the protection bit of a document tree.
#include "isl_pageutil.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "document/sdf/sdf_internal.h"
#include "vx/alloc_guard.h"
#include "vx/later.h"
#include "raster/render/rndr_internal.h"
#include "vx/cfg.h"
#include "vx/cfg_rec.h"
#include "vx/com.h"
#include "vx/doc.h"
#include "vx/els.h"
#include "vx/flr.h"
#include "vx/fmt.h"
#include "vx/hel.h"
#include "vx/lst.h"
#include "vx/pil.h"
#include "vx/rmm.h"
#include "vx/rsl.h"
#include "vx/sel_clor.h"
#include "vx/stubs.h"

using namespace vx::pageutil;

namespace {

OBJ_Object* Prop(OBJ_Object* o, int32_t id) { return reinterpret_cast<OBJ_Object*>(ISL_GetProperty(o, id)); }
Header* HeaderOf(OBJ_Object* layer) { return HEL_Data(Prop(layer, DOC_PROP_RASTER_HEADER)); }

bool IsRasterFormat(int32_t f) { return f != 0 && FMT_IsRasterFormat(FMT_FormatId(f)) != FMT_NOT_RASTER; }

// Whether the document can be saved in that format.
bool Possible(OBJ_Object* page, int32_t format) {
    OBJ_Object* root = OBJ_GetRootTrace(page, VX_HERE);
    FMT_FormatEntry* list = FMT_GetPossibleFormats(FMT_GetDocumentProperties(root ? root : page));
    bool found = false;
    for (int32_t i = 0, n = list ? LST_Count(list) : 0; i < n && !found; ++i) found = int32_t(list[i].id) == format;
    if (list) LST_DeleteItems(reinterpret_cast<void**>(&list), sizeof(FMT_FormatEntry), 0, LST_Count(list));
    return found;
}

// The page rendered as the window shows it, without its turns, at the save's resolution.
OBJ_Object* Render(OBJ_Object* window, OBJ_Object* page, const ISL_SaveInfo& s, int32_t colours, int32_t* width,
                   int32_t* lines, SEL_CLOR** map) {
    OBJ_Object* view = ISL_UtilInfoAlloc();
    ISL_UtilInfo* u = InfoOf(view);
    if (!u) return nullptr;
    u->window = window;
    u->page = page;
    u->xres = s.xres;
    u->yres = s.yres;
    u->colours = colours;
    if (auto* g = reinterpret_cast<const COM_GUI*>(ISL_GetProperty(window, ISL_WINPROP_GUI))) u->gui = *g;
    OBJ_Object* store = RenderRegion(view, nullptr, width, lines, map);
    ISL_UtilInfoFree(view);
    return store;
}

} // namespace

ISL_SaveInfo* ISL_SaveInfoAlloc(void) {
    auto* s = static_cast<ISL_SaveInfo*>(RMM_CallocName(1, sizeof(ISL_SaveInfo), VX_HERE));
    if (s) s->release = 1;
    return s;
}

void ISL_SaveInfoFree(ISL_SaveInfo* s) {
    if (!s) return;
    if (s->mergedLayer && s->release) OBJ_DestroyObjectTrace(s->mergedLayer, VX_HERE);
    RMM_Free(s);
}

// The merged layer made of what the save wrote: the header and raster over the target file.
static VXSTATUS MakeMergedLayer(ISL_SaveInfo* s, OBJ_Object* window, OBJ_Object* header, OBJ_Object* raster) {
    Header* h = HEL_Data(header);
    Rast* r = raster ? static_cast<Rast*>(OBJ_PrivateDataTrace(raster, VX_HERE)) : nullptr;
    if (!h || !r) return -1;
    OBJ_Object* storage = Prop(s->page, DOC_PROP_TARGET);
    char base[FLR_NAME_SIZE] = "";
    if (storage) FLR_GetBaseFilename(storage, base);
    char id[FLR_NAME_SIZE + 16] = "";
    COM_MakeID(base, id);
    const int32_t mode = CFG_UIconfigured(99) || CFG_UIconfigured(104) ? 3 : 1;
    OBJ_Object* layer = DOC_CreateLayer(id, storage, DOC_LOADED, 1, DOC_LAYER_RASTER, mode);
    if (!layer) return -1;
    ISL_SetProperty(layer, DOC_PROP_RASTER_HEADER, VXLPARAM(header));
    ISL_SetProperty(layer, DOC_PROP_RASTER_DATA, VXLPARAM(raster));
    ISL_SetProperty(layer, DOC_PROP_LOAD_STATE, 1);
    ISL_SetProperty(layer, DOC_PROP_INITIAL_LOAD_STATE, 2);
    if (h->colours) ISL_SetViewProperty(nullptr, layer, DOC_VIEW_PALETTE, VXLPARAM(SEL_CLOR_Copy(h->colours)));
    ISL_SetProperty(layer, DOC_PROP_FORMAT, h->format);
    ISL_SetProperty(layer, DOC_PROP_SAVE_FORMAT, h->format);
    ISL_SetProperty(layer, DOC_PROP_SAVE_NAME, VXLPARAM(id));
    ISL_SetProperty(layer, DOC_PROP_DATA_PRESENT, 1);
    ISL_SetProperty(layer, DOC_PROP_CREATED_LAYER, 1);
    if (MPL_Map* map = MPL_AllocMap()) {
        MPL_SetElemMap(ToInt(h->xres), ToInt(h->yres), 0, 0, map);
        MPL_SetCOMPloc(0, 0, r->width, r->length, map);
        // Extents are page units, as a loaded layer's are.
        MPL_Rect ext{};
        MPL_GetMER(&ext, map);
        ISL_SetProperty(layer, DOC_PROP_EXTENT, VXLPARAM(&ext));
        if (window)
            if (MPL_Map* copy = MPL_AllocMap()) {
                *copy = *map;
                ISL_SetViewProperty(window, layer, DOC_VIEW_MAP, VXLPARAM(copy));
            }
        ISL_SetViewProperty(nullptr, layer, DOC_VIEW_MAP, VXLPARAM(map));
    }
    s->mergedLayer = layer;
    return 0;
}

VXSTATUS ISL_PageMergeSave(ISL_SaveInfo* s) try {
    if (!s || !s->page) return -1;
    OBJ_Object* page = s->page;
    OBJ_Object* window = WindowShowing(page);
    if (!window) return -1;
    OBJ_Object* raster = RasterLayerIn(window, page);
    OBJ_Object* ref = raster ? raster : ActiveLayerIn(window, page);
    if (!ref) ref = OBJ_GetFirstChildTrace(page, VX_HERE);
    const MPL_Map* refMap = MapIn(window, ref);
    if (refMap) {
        s->xres = ToInt(MapXRes(refMap) + 0.5);
        s->yres = ToInt(MapYRes(refMap) + 0.5);
    }
    if (s->xres <= 0 || s->yres <= 0) {
        const auto* sys = static_cast<const CFG_SystemSettings*>(CFG_GetDefaults(CFG_SYSTEM, 0));
        s->xres = s->yres = sys && sys->mergeDpi > 0 ? sys->mergeDpi : 200;
    }
    const auto* file = static_cast<const CFG_FileSettings*>(CFG_GetDefaults(CFG_FILE, 0));
    int32_t format = int32_t(ISL_GetProperty(page, DOC_PROP_SAVE_FORMAT));
    if (!IsRasterFormat(format)) {
        if (!raster) {
            format = 0x304;
        } else {
            const int32_t source = int32_t(ISL_GetProperty(raster, DOC_PROP_FORMAT));
            const auto* pal = reinterpret_cast<const SEL_CLOR*>(ISL_GetViewProperty(window, raster, DOC_VIEW_PALETTE));
            if (source && Possible(page, source)) format = source;
            else if (SEL_CLOR_GetNumBits(pal) < 2) format = file ? file->outputRasterFormat : 0x304;
            else format = file ? file->outputColorRasterFormat : 0x2109;
        }
    }
    if (DOC_CountUndeletedChildren(page) < 1) return -1;
    OBJ_Object* target = Prop(page, DOC_PROP_TARGET);
    if (!target) return -1;
    OBJ_Object* header = HEL_AllocateHeader();
    Header* hd = HEL_Data(header);
    if (!hd) return -1;
    const Header* source = raster ? HeaderOf(raster) : nullptr;
    bool merge = false;
    if (source) {
        HEL_CopyHeader(const_cast<Header*>(source), hd, format & 0xFF00);
        merge |= ToInt(source->xres + 0.5) != s->xres || ToInt(source->yres + 0.5) != s->yres;
    }
    hd->format = format & 0xFFFF;
    hd->xres = s->xres;
    hd->yres = s->yres;
    merge |= CFG_UIconfigured(10) != 0 || ISL_PageHasVectorContent(page, nullptr) != 0 || !raster ||
             !HEL_TestAttrib(format, 2) || ISL_GetViewProperty(window, page, DOC_VIEW_INVERT) || ISL_GetViewProperty(window, page, DOC_VIEW_NEGATIVE) ||
             (refMap && (refMap->compRotation & 7) != 0);
    OBJ_Object* outStore = nullptr;
    OBJ_Object* outHeader = nullptr;
    int32_t r = -1;
    vx::doc::SaveTarget out;
    if (out.begin(target) == 0) {
        if (OBJ_Object* f = out.open()) {
            if (!merge) {
                if (DOC_LoadAllData(raster) == 0)
                    r = PIL_SaveRast(Prop(raster, DOC_PROP_RASTER_DATA), f, header, nullptr, format, 0,
                                     const_cast<MPL_Map*>(refMap), &outStore, &outHeader, -1, nullptr);
            } else {
                SEL_CLOR* map = nullptr;
                int32_t w = 0, l = 0;
                const int32_t colours = source && source->colours ? std::max(2, source->colours->coloursUsed) : 2;
                if (OBJ_Object* store = Render(window, page, *s, colours, &w, &l, &map)) {
                    hd->length = l;
                    hd->width = w;
                    hd->imageLength = uint32_t(l);
                    hd->imageWidth = uint32_t(w);
                    hd->rotation = 0;
                    hd->mirror = 0;
                    if (map) {
                        if (hd->colours) SEL_CLOR_Free(hd->colours);
                        hd->colours = SEL_CLOR_Copy(map);
                    }
                    r = PIL_SaveRast(store, f, header, nullptr, format, 0, nullptr, &outStore, &outHeader, -1, nullptr);
                    OBJ_DestroyObjectTrace(store, VX_HERE);
                }
                if (map) SEL_CLOR_Free(map);
            }
            if (FLR_Close(f) != 0) r = -1;
            if (r == 0 && out.commit() != 0) r = -1;
        }
    }
    if (r == 0 && outStore && outHeader) {
        const Header* w = HEL_Data(outHeader);
        const bool same = source && w && w->rotation == source->rotation && w->mirror == source->mirror &&
                          (w->format & 0xFFFF) == (source->format & 0xFFFF);
        if (merge || !same) {
            if (MakeMergedLayer(s, window, outHeader, outStore) == 0) outStore = outHeader = nullptr;
            else r = -1;
        } else {
            DOC_Set(raster, DOC_SET_CLEAR_MODIFIED, 0, 0);
        }
    }
    OBJ_DestroyObjectTrace(header, VX_HERE);
    if (outStore) OBJ_DestroyObjectTrace(outStore, VX_HERE);
    if (outHeader) OBJ_DestroyObjectTrace(outHeader, VX_HERE);
    return r == 0 ? 0 : -1;
} VX_ON_ALLOC_FAILURE(VX_ERR_NOMEM)

VXSTATUS ISL_PrepareRegionForOCR(OBJ_Object* window, OBJ_Object* page, const int32_t* rect, int32_t format,
                                 const char* file) try {
    if (format == 0x101 || format == 0 || !file || !*file) return -1;
    FLR_FileSpec spec{};
    if (FLR_SplitPath(file, spec.folder, spec.name) != 0) return -1;
    OBJ_Object* storage = FLR_CreateFileStorage(&spec, 0, -1);
    if (!storage) return -1;
    const int32_t r = ISL_RegionToFile(window, page, rect, format, storage);
    OBJ_DestroyObjectTrace(storage, VX_HERE);
    vx::later::Get().api.notifyOCRRegion(file);
    return r;
} VX_ON_ALLOC_FAILURE(VX_ERR_NOMEM)

VXSTATUS ISL_PageBookmarkSearch(OBJ_Object* document, VXLPARAM bookmark, OBJ_Object** out) {
    if (out) *out = nullptr;
    if (!document || !out) return -1;
    for (auto* p = reinterpret_cast<OBJ_Object*>(DOC_Get(document, DOC_GET_FIRST_PAGE, 0, 0)); p;
         p = reinterpret_cast<OBJ_Object*>(DOC_Get(p, DOC_GET_NEXT_PAGE, 0, 0))) {
        OBJ_CountChildrenTrace(p, VX_HERE);
        DOC_LoadAllData(p);
        for (OBJ_Object* l = OBJ_GetFirstChildTrace(p, VX_HERE); l; l = OBJ_GetNextSiblingTrace(l, VX_HERE))
            if (ELS_Func(l, ELS_HAS_BOOKMARK, 0, bookmark) > 0) {
                *out = p;
                return 0;
            }
    }
    return -1;
}

// The mark library's scan entry takes the driver's read, start and close procedures and the
// scan's output, which this request form does not carry: forwarding the request's words to it
// would hand it arguments of another shape, so a well-formed request is refused instead.
int32_t ISL_ScanStart(ISL_ScanRequest* q) {
    if (!q || q->version != 1 || q->ready != 1 || q->bitsPerPixel < 1 || q->bitsPerPixel > 24) return -1;
    if (q->option2 == 0) q->option1 = 0;
    return -1;
}

int32_t ISL_ScanModify(ISL_ScanRequest* q, int32_t value) {
    (void)value;
    if (!q || q->version != 1) return -1;
    return -1;
}

int32_t ISL_SetDocumentPerm(OBJ_Object* object, int32_t kind, int32_t value) {
    if (kind != 1 || (value != 0 && value != 1)) return 0;
    for (OBJ_Object* o = object; o; o = OBJ_GetNextSiblingTrace(o, VX_HERE)) {
        OBJ_Object* child = OBJ_GetFirstChildTrace(o, VX_HERE);
        if (child && OBJ_GetTypeTrace(child, VX_HERE) != OBJ_TYPE_LAYER) ISL_SetDocumentPerm(child, kind, value);
        const VXLPARAM perm = ISL_GetProperty(o, DOC_PROP_PERMISSIONS);
        ISL_SetProperty(o, DOC_PROP_PERMISSIONS, value ? (perm | 1) : (perm & ~VXLPARAM(1)));
    }
    return 1;
}
