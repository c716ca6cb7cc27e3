// The page utility object: its allocation and release, the view it offers the renderer, and
// the small helpers every page utility shares.
#include "isl_pageutil.h"

#include <climits>
#include <cmath>
#include <cstring>

#include "vx/cfg.h"
#include "vx/cfg_rec.h"
#include "vx/com.h"
#include "vx/doc.h"
#include "vx/sel_clor.h"

namespace vx::pageutil {

// The type test comes before the cast, so null or an object of another type gives null and callers
// need check just this one result. The pointer aims into the object's own private data and is good
// as long as the object lives.
ISL_UtilInfo* InfoOf(OBJ_Object* o) {
    if (!o || OBJ_GetTypeTrace(o, VX_HERE) != OBJ_TYPE_UTILINFO) return nullptr;
    return static_cast<ISL_UtilInfo*>(OBJ_PrivateDataTrace(o, VX_HERE));
}

SEL_DSP* UtilDisplay(OBJ_Object* view, OBJ_Object*) {
    ISL_UtilInfo* u = InfoOf(view);
    return u ? &u->display : nullptr;
}

// A merge needs the display size of the utility view and its display window moved with
// every layer's map (the watermark's too).
int32_t UtilVds(OBJ_Object* view, int32_t selector, OBJ_Object* page, int32_t a, int32_t b) {
    // Selector 4 stores a and b as the display size; selector 5 moves the maps by them; any other
    // selector returns -1.
    ISL_UtilInfo* u = InfoOf(view);
    if (!u || !page) return -1;
    if (selector == 4) {
        u->display.displayWidth = a;
        u->display.displayHeight = b;
        return 0;
    }
    if (selector != 5) return -1;
    for (OBJ_Object* l = OBJ_GetFirstChildTrace(page, VX_HERE); l; l = OBJ_GetNextSiblingTrace(l, VX_HERE))
        if (MPL_Map* map = MapIn(view, l)) MPL_MoveDISPloc(a, b, map);
    // The watermark is reached through a page property, so it gets its own move after the layers.
    if (auto* w = reinterpret_cast<OBJ_Object*>(ISL_GetProperty(page, DOC_PROP_WATERMARK)))
        if (MPL_Map* map = MapIn(view, w)) MPL_MoveDISPloc(a, b, map);
    return 0;
}

bool Finite(double v) { return std::isfinite(v); }

// Converting an out-of-range double to int is undefined in C++, so large values saturate and NaN
// becomes 0. The cast truncates, which is why callers add 0.5 first: 199.7 + 0.5 gives 200.
int32_t ToInt(double v) {
    if (std::isnan(v)) return 0;
    if (v >= double(INT32_MAX)) return INT32_MAX;
    if (v <= double(INT32_MIN)) return INT32_MIN;
    return int32_t(v);
}

// Work units per inch: 0.25 work units per page unit at a pageRes of 1200 gives 300. A null map
// gives 0.
double MapXRes(const MPL_Map* m) { return m ? m->workPerPageX * m->pageRes : 0; }
double MapYRes(const MPL_Map* m) { return m ? m->workPerPageY * m->pageRes : 0; }

MPL_Map* MapIn(OBJ_Object* view, OBJ_Object* layer) {
    return layer ? reinterpret_cast<MPL_Map*>(ISL_GetViewProperty(view, layer, DOC_VIEW_MAP)) : nullptr;
}

OBJ_Object* RasterLayerIn(OBJ_Object* view, OBJ_Object* page) {
    return view && page ? reinterpret_cast<OBJ_Object*>(ISL_GetViewProperty(view, page, DOC_VIEW_ACTIVE_RASTER_LAYER)) : nullptr;
}

OBJ_Object* ActiveLayerIn(OBJ_Object* view, OBJ_Object* page) {
    return view && page ? reinterpret_cast<OBJ_Object*>(ISL_GetViewProperty(view, page, DOC_VIEW_ACTIVE_EDIT_LAYER)) : nullptr;
}

// The active window wins when it shows the page; otherwise the page is asked for a view of the
// document window type.
OBJ_Object* WindowShowing(OBJ_Object* page) {
    if (!page) return nullptr;
    OBJ_Object* active = COM_GetActiveDocwin();
    if (active && reinterpret_cast<OBJ_Object*>(ISL_GetProperty(active, ISL_WINPROP_PAGE)) == page) return active;
    return reinterpret_cast<OBJ_Object*>(DOC_Get(page, DOC_GET_VIEW_OF_TYPE, OBJ_TYPE_DOCWIN, 0));
}

// Gives the object its own view of the page and layers, so a render can change scale and
// visibility without touching the window's view. A null from leaves the display record as it is.
bool MakeOwnView(OBJ_Object* o, OBJ_Object* window, const SEL_DSP* from) {
    ISL_UtilInfo* u = InfoOf(o);
    if (!u || !u->page || !DOC_NewView(o, u->page)) return false;
    if (from) u->display = *from;
    for (OBJ_Object* l = OBJ_GetFirstChildTrace(u->page, VX_HERE); l; l = OBJ_GetNextSiblingTrace(l, VX_HERE)) {
        DOC_NewView(o, l);
        // Without a window the layers get bare views; OwnView then fills in maps and visibility.
        if (!window) continue;
        if (MPL_Map* m = MapIn(window, l)) ISL_SetViewProperty(o, l, DOC_VIEW_MAP_COPY, VXLPARAM(m));
        ISL_SetViewProperty(o, l, DOC_VIEW_VISIBLE, ISL_GetViewProperty(window, l, DOC_VIEW_VISIBLE));
        ISL_SetViewProperty(o, l, DOC_VIEW_COLOUR, ISL_GetViewProperty(window, l, DOC_VIEW_COLOUR));
        if (auto* pal = reinterpret_cast<SEL_CLOR*>(ISL_GetViewProperty(window, l, DOC_VIEW_PALETTE)))
            ISL_SetViewProperty(o, l, DOC_VIEW_PALETTE, VXLPARAM(SEL_CLOR_Duplicate(pal)));
    }
    return true;
}

// Acts when merge is exactly 1. The setting is changed in a copy and written back, and changed_
// tells the destructor there is something to restore.
WatermarkOff::WatermarkOff() {
    auto* wm = static_cast<CFG_WatermarkSettings*>(CFG_GetDefaults(CFG_WATERMARK, 0));
    if (!wm || wm->merge != 1) return;
    saved_ = wm->merge;
    CFG_WatermarkSettings copy = *wm;
    copy.merge = 0;
    CFG_SetDefaults(CFG_WATERMARK, &copy, 0);
    changed_ = true;
}

WatermarkOff::~WatermarkOff() {
    if (!changed_) return;
    // The settings are read afresh so that other fields altered in the meantime survive; just
    // merge is put back.
    auto* wm = static_cast<CFG_WatermarkSettings*>(CFG_GetDefaults(CFG_WATERMARK, 0));
    if (!wm) return;
    CFG_WatermarkSettings copy = *wm;
    copy.merge = saved_;
    CFG_SetDefaults(CFG_WATERMARK, &copy, 0);
}

} // namespace vx::pageutil

using namespace vx::pageutil;

OBJ_Object* ISL_UtilInfoAlloc(void) {
    void* priv = nullptr;
    OBJ_Object* o =
        OBJ_CreateObjectTrace(OBJ_TYPE_UTILINFO, OBJ_CREATE_COUNTED, int32_t(sizeof(ISL_UtilInfo)), &priv, VX_HERE);
    if (!o || !priv) {
        if (o) OBJ_DestroyObjectTrace(o, VX_HERE);
        return nullptr;
    }
    auto* u = static_cast<ISL_UtilInfo*>(priv);
    // Zeroing leaves page, window and resultLayer null and colours 0, which the operations replace
    // with 2. It has to precede COM_InitGUI, which fills part of the same record.
    memset(u, 0, sizeof *u);
    // With release set, ISL_UtilInfoFree destroys a result layer still held here; whoever keeps
    // the layer must clear the flag or take the pointer out.
    u->release = 1;
    u->render3 = 128;
    COM_InitGUI(&u->gui);
    // An empty display rectangle: nothing inside it.
    u->crop[0] = u->crop[2] = INT32_MAX;
    u->crop[1] = u->crop[3] = INT32_MIN;
    return o;
}

// Null counts as success, while an object of another type is refused with -1 and left alone.
VXSTATUS ISL_UtilInfoFree(OBJ_Object* o) {
    if (!o) return 0;
    ISL_UtilInfo* u = InfoOf(o);
    if (!u) return -1;
    if (u->resultLayer && u->release) {
        // A layer never inserted goes; one in a revision page gives back that page's reference.
        OBJ_Object* root = OBJ_GetRootTrace(u->resultLayer, VX_HERE);
        OBJ_DestroyObjectTrace(root ? root : u->resultLayer, VX_HERE);
    }
    u->resultLayer = nullptr;
    DOC_DestroyViewDescriptors(o, 0);
    return OBJ_DestroyObjectTrace(o, VX_HERE);
}
