// Page descriptors in windows (type 257): their view properties, their creation with the
// first-display layout, copying views, resizing windows and the document's pen tables.
#include "doc_view_records.h"
#include "vx/later.h"

#include "vx/cfg.h"
#include "vx/cfg_rec.h"
#include "vx/com.h"
#include "vx/edt.h"
#include "vx/isl.h"
#include "vx/msg.h"
#include "vx/rmm.h"

#include "os/clock.h"

#include <cmath>
#include <cstddef>
#include <cstring>
#include <ctime>
#include <initializer_list>
#include "vx/fmt.h"

using namespace vx::doc;

namespace {

// Keeps the view state of a page in each window and in the page default, which is the descriptor
// with a null view. makePageView creates and registers a descriptor, gives the layers theirs,
// fills the record from the settings and the page default, and in a document window lets layOut do
// the first display. Afterwards getPageView and setPageView read and write single values by
// number, and DOC_CopyViews carries state from one window to another or into the default. When a
// window changes size, DOC_ResizeViews stores the new display size first and then recomputes the
// maps. The pen functions at the end work on the document and need no view.
constexpr uint32_t kFixedScaleBits = 0x3A5A740E; // 1/1200 as a float

// ISL_TOGGLE turns any non-zero value into 0 and 0 into 1; every other value is stored as given,
// so 5 stays 5 until it is toggled to 0.
int32_t toggled(int32_t current, VXLPARAM value) {
    if (value == ISL_TOGGLE) return current ? 0 : 1;
    return int32_t(value);
}

// The property value is the address of a T, not the T itself. A null address leaves the field
// unchanged.
template <class T> void copyIn(T& field, VXLPARAM value) {
    if (value) memcpy(&field, reinterpret_cast<const void*>(value), sizeof field);
}

VXLPARAM windowGet(OBJ_Object* window, int32_t id) { return ISL_GetProperty(window, id); }

// The window's client area in display coordinates, with its width and height.
bool windowDisplay(OBJ_Object* window, MPL_Rect* rect, int32_t* width, int32_t* height) {
    // Without the window rectangle the outputs stay untouched, so callers keep what they had.
    // Width and height are measured in window coordinates, before the conversion to display
    // coordinates.
    auto* w = reinterpret_cast<const MPL_WinRect*>(windowGet(window, 124));
    if (!w) return false;
    MPL_WINtoDISP(w, rect);
    *width = w->right - w->left;
    *height = w->bottom - w->top;
    return true;
}

// The invert switch the File or HPGL settings keep for a format family: 1 inverted, 0 not,
// -1 when the family has none or the switch says "as the default".
int32_t formatInvert(int32_t format) {
    struct Family {
        int slot; // index into the File settings' invert words; -1 the HPGL settings
        std::initializer_list<uint32_t> ids;
    };
    static const Family kFamilies[] = {
        {4, {FMT_DXFBINARY, FMT_DXFASCII, FMT_DXF, FMT_DWF, FMT_DWG13, FMT_DWG, FMT_DWG14,
             FMT_DWG15, FMT_DWG15_2002, FMT_DWG_2004}},
        {3, {FMT_DGN, FMT_DGN_2D, FMT_DGN_3D, FMT_DGN_V8}},
        {0, {FMT_ATTC}},
        {1, {FMT_CADRA}},
        {2, {FMT_CGM}},
        {5, {FMT_IGS}},
        {6, {FMT_MI}},
        {7, {FMT_XMS}},
        {-1, {FMT_HPGL, FMT_HPGL2, FMT_CCVF, FMT_JOB_TICKET, FMT_HPGL2_RTL, FMT_HPGL2_RTL_PCL}},
    };
    for (const Family& f : kFamilies)
        for (uint32_t id : f.ids) {
            if (id != uint32_t(format)) continue;
            // Starts at 2, which the last line maps to -1, so missing settings behave like a
            // switch left at the default.
            int32_t v = 2;
            if (f.slot < 0) {
                if (auto* h = static_cast<const CFG_HpglSettings*>(CFG_GetDefaults(CFG_HPGL, 0))) v = h->invert;
            } else if (auto* s = static_cast<const CFG_FileSettings*>(CFG_GetDefaults(CFG_FILE, 0))) {
                v = s->invert[f.slot];
            }
            // The stored switch runs the other way round from the result: 0 means inverted and
            // gives 1, 1 gives 0, and anything else gives -1, on which fillFromSettings takes the
            // page default's invert.
            return v == 0 ? 1 : v == 1 ? 0 : -1;
        }
    return -1;
}

// Creates the default descriptor on first use, so asking for the default can add a descriptor to
// the page. Callers still test the result for null.
PageDefault* defaultOf(OBJ_Object* page) {
    OBJ_Object* d = exactDescriptor(nullptr, page);
    if (!d) d = DOC_NewView(nullptr, page);
    return pageDefault(d);
}

// Later steps override earlier ones: the initialised display record, then the user's settings,
// then the page default, then the window's own size. Settings that cannot be fetched leave their
// fields as they were.
void fillFromSettings(PageView* p, OBJ_Object* page, OBJ_Object* view) {
    SEL_InitDSP(&p->dsp);
    const auto* v = static_cast<const CFG_ViewSettings*>(CFG_GetDefaults(CFG_VIEW, 0));
    const auto* sys = static_cast<const CFG_SystemSettings*>(CFG_GetDefaults(CFG_SYSTEM, 0));
    const auto* wm = static_cast<const CFG_WatermarkSettings*>(CFG_GetDefaults(CFG_WATERMARK, 0));
    PageDefault* def = defaultOf(page);
    if (v) {
        p->showErase = v->showEraseOutlines;
        p->showPaste = v->showPasteOutlines;
        p->showAnnotations = v->showAnnotations;
        p->showHotspots = v->showHotspots;
        p->hairlines = v->hairlines;
        p->wireframes = v->wireframes;
        p->monochrome = v->monochrome;
        p->smoothText = v->smoothText;
        p->smoothLines = v->smoothLines;
        p->smoothImages = v->smoothImages;
        // The grid is held twice, here for the view properties and below in the display record.
        // Code that changes one copy has to change the other, as setPageView does for the grid
        // display.
        p->gridSize = v->gridSize.value;
        p->grid[0] = v->gridSize.unit;
        p->grid[1] = v->snapToGrid;
        p->grid[2] = v->snapOrthogonal;
        p->grid[3] = v->gridDisplay;
        p->grid[4] = int32_t(v->gridColour);
        // The edit tools and the page renderer read the grid from the display record.
        memcpy(&p->dsp.more[EDT_DSP_GRID_SIZE], &v->gridSize.value, sizeof v->gridSize.value);
        p->dsp.more[EDT_DSP_GRID_UNIT] = v->gridSize.unit;
        p->dsp.more[EDT_DSP_SNAP_GRID] = v->snapToGrid;
        p->dsp.more[EDT_DSP_SNAP_ORTHO] = v->snapOrthogonal;
        p->dsp.more[EDT_DSP_GRID_DISPLAY] = v->gridDisplay;
        p->dsp.more[EDT_DSP_GRID_COLOUR] = int32_t(v->gridColour);
        p->settings3D[0] = v->boundingBox3D;
        p->settings3D[1] = v->autoRotate3D;
        p->settings3D[2] = v->animationStyle3D;
        p->settings3D[3] = v->drawingStyle3D;
        p->step3D = v->rotateStep3D;
        // The angles are five times the configured steps, so a step of 3 becomes 15, while the
        // rotation matrix below is built from the plain steps.
        for (int i = 0; i < 3; i++) p->angles3D[i] = v->autoRotateStep3D[i] * 5;
        ISL_Display3D& d3 = p->display3D;
        d3.viewMode = v->view3DMode;
        d3.drawingWord = v->view3DMode == 0 ? 1 : 0;
        d3.perspective = v->perspective3D;
        d3.initialView = v->modelInitialView3D;
        d3.centreMode = v->centerMode;
        d3.interval = v->autoRotateInterval3D;
        d3.partColour = v->defaultPartColor3D;
        d3.rendering = v->surfaceRendering3D;
        MPL_MTX3D_SetRotate(&d3.rotation, v->autoRotateStep3D[0], v->autoRotateStep3D[1], v->autoRotateStep3D[2]);
        p->horzBar = v->horzBar;
        p->vertBar = v->vertBar;
        p->refWindow = v->refWind;
        p->zoomStep = v->zoomStep;
        p->scrollStep = v->scrollStep;
    }
    // A field of its own: in the grey threshold it would turn every colour lighter than near
    // black into paper when a page is merged to one bit.
    if (sys) p->dsp.textGreekingThreshold = sys->textGreekingThreshold;
    // Without messages the watermark stays off in this view, whatever the view switch says.
    p->watermark = wm && wm->hasMessages ? wm->view : 0;
    if (def) {
        int32_t inv = formatInvert(int32_t(ISL_GetProperty(page, DOC_PROP_FORMAT)));
        // A format family's explicit choice wins over the page default; -1 means the family has no
        // say.
        p->dsp.invert = inv >= 0 ? inv : def->invert;
        p->dsp.negative = def->negative;
        p->dsp.sample = def->sample;
        p->dsp.rotation = def->rotation;
        p->dsp.mirror = def->mirror;
        p->dsp.scale = def->scale;
        p->dsp.scaleMode = def->scaleMode;
        p->dsp.centreMode = def->centreMode;
        p->dsp.scaleToGrey = def->scaleToGrey;
        p->mode3D = def->mode3D;
        p->dsp.state3D = p->mode3D;   // the display record tells the renderers a 3D page shows in 3D
        // The default may have no 3D view. Zeros then mark the record as empty, which layOut tests
        // through its first four bytes.
        if (def->view3D) memcpy(p->view3D, def->view3D, sizeof p->view3D);
        else memset(p->view3D, 0, sizeof p->view3D);
        // Work and page rectangle both start as the page default's rectangle; layOut refines them
        // for a document window.
        memcpy(p->dsp.workRect, &def->pageRect, sizeof p->dsp.workRect);
        memcpy(p->dsp.pageRect, &def->pageRect, sizeof p->dsp.pageRect);
        p->fitRect = def->pageRect;
    }
    SEL_SCRN_GetAspect(&p->dsp.aspect);
    // Called after the fields above because it is handed the display record and can depend on
    // them.
    p->dsp.colourMode = COM_GetColourMap(&p->dsp);
    MPL_Rect display;
    int32_t w = 0, h = 0;
    if (windowDisplay(view, &display, &w, &h)) {
        memcpy(p->dsp.displayRect, &display, sizeof display);
        p->dsp.displayWidth = w;
        p->dsp.displayHeight = h;
    }
}

// Treats four consecutive integers in the order x1, x2, y1, y2 as a rectangle. The result refers
// to the array itself, so a callee that writes to it changes the record.
MPL_Rect& rectOf(int32_t (&r)[4]) { return *reinterpret_cast<MPL_Rect*>(r); }

// Children without a layer record do not hold up the page, and neither do dynamic layers, which
// may be without content. Any other layer has to have its content.
bool layerReady(OBJ_Object* layer) {
    LayerRecord* l = layerRec(layer);
    return !l || l->kind == DOC_LAYER_DYNAMIC || l->content != nullptr;
}

// The first display of a page in a document window: maps, placement of layers that know
// only their origin, the first-display time and the active layers.
bool layOut(OBJ_Object* view, OBJ_Object* page, OBJ_Object* d, PageView* p) {
    bool ready = true;
    int32_t n = 0;
    // One pass both counts the layers and checks them; a single unready layer postpones the maps
    // and the first-display time for the whole page.
    for (OBJ_Object* c = firstChild(page); c; c = nextSibling(c), n++)
        if (!layerReady(c)) ready = false;
    struct Origin {
        OBJ_Object* layer;
        int32_t x, y;
    };
    // The entries run parallel to the child list. They are zeroed, so a layer whose extent was
    // already known keeps a null `layer` and is passed over in the placement loop.
    Origin* origins = n ? static_cast<Origin*>(RMM_CallocName(size_t(n), sizeof(Origin), VX_HERE)) : nullptr;
    if (n && !origins) return false;
    int32_t k = 0;
    for (OBJ_Object* c = firstChild(page); c && k < n; c = nextSibling(c), k++) {
        LayerRecord* l = layerRec(c);
        // An extent with -1 as both x2 and y2 holds just an origin. The origin is saved first,
        // because the next step overwrites the extent with the rectangle from the layer's map.
        if (!l || l->extent[1] != -1 || l->extent[3] != -1) continue;
        origins[k] = Origin{c, l->extent[0], l->extent[2]};
        if (MPL_Map* map = layerMap(nullptr, c)) MPL_GetMER(reinterpret_cast<MPL_Rect*>(l->extent), map);
    }
    if (!firstChild(page))
        if (PageDefault* def = defaultOf(page)) p->dsp.scaleMode = def->scaleMode;
    VDS_Func(view, VDS_WORK_RECT, page, 0);
    // A page rectangle that was never set falls back to the whole work rectangle, so the scale and
    // the maps have something to work on.
    if (!MPL_PageRectSet(&rectOf(p->dsp.pageRect))) memcpy(p->dsp.pageRect, p->dsp.workRect, sizeof p->dsp.pageRect);
    // Without a 3D model among the layers the view record stays empty and 3D is off.
    int32_t filled = 0;
    // The first four bytes of the 3D view serve as its filled mark. If they are zero and a layer
    // has a 3D model, the mark is set to 1; if none has, 3D is switched off in both the view and
    // the display record.
    memcpy(&filled, p->view3D, sizeof filled);
    if (!filled) {
        for (OBJ_Object* c = firstChild(page); c && !filled; c = nextSibling(c))
            if (ISL_GetProperty(c, DOC_PROP_3DMODEL)) filled = 1;
        if (filled) memcpy(p->view3D, &filled, sizeof filled);
        else p->mode3D = p->dsp.state3D = 0;
    }
    bool ok = true;
    if (ready) {
        // In scale mode 2 the scale follows from the page and display rectangles, so it must be
        // known before computeMaps uses the record.
        if (p->dsp.scaleMode == 2)
            MPL_CalcScale(&rectOf(p->dsp.pageRect), &rectOf(p->dsp.displayRect), p->dsp.rotation | p->dsp.mirror,
                          p->dsp.aspect, &p->dsp.scale);
        if (computeMaps(page, view) != 0) ok = false;
        if (ok && !MPL_WorkRectSet(&rectOf(p->dsp.workRect)))
            if (PageDefault* def = defaultOf(page)) p->dsp.centreMode = def->centreMode;
    }
    for (k = 0; ok && k < n; k++) {
        if (!origins[k].layer || int32_t(ISL_GetProperty(origins[k].layer, DOC_PROP_LAYER_KIND)) != DOC_LAYER_RASTER)
            continue;
        // The layer's rectangle is moved by its saved origin. A rectangle of x 0 to 2400 and y 0
        // to 1200 with origin 600, 300 is placed at x 600 to 3000 and y 300 to 1500.
        MPL_Rect r = *reinterpret_cast<MPL_Rect*>(layerRec(origins[k].layer)->extent);
        r.x1 += origins[k].x;
        r.x2 += origins[k].x;
        r.y1 += origins[k].y;
        r.y2 += origins[k].y;
        VDS_Func(view, VDS_PLACE_LAYER, origins[k].layer, VXLPARAM(&r));
    }
    // Freed before the test of `ok`, so a failed map computation does not leak the array.
    if (origins) RMM_Free(origins);
    if (!ok) return false;
    // A page that is not ready gets time 0 and firstDisplay 0, which records that its first
    // display is still to come.
    ISL_SetProperty(page, DOC_PROP_FIRST_DISPLAY, ready ? VXLPARAM(os::clock::Now()) : 0);
    p->firstDisplay = ready ? 1 : 0;
    adjustColourMode(p);
    for (OBJ_Object* c = firstChild(page); c; c = nextSibling(c)) {
        int32_t kind = int32_t(ISL_GetProperty(c, DOC_PROP_LAYER_KIND));
        // The first raster layer in child order becomes the active one, and the first vector layer
        // still marked new becomes the edit layer. A choice already present is kept.
        if (!p->activeRaster && kind == DOC_LAYER_RASTER) p->activeRaster = c;
        bool vector = kind == 2 || kind == 3 || kind == 4 || kind == 6 || kind == 7 || kind == 8;
        if (!p->activeEdit && vector && (stateOf(c) & DOC_STATE_NEW)) p->activeEdit = c;
    }
    (void)d;
    return true;
}

} // namespace

namespace vx::doc {

// Inverted views use modes 4097 and 4098 in place of 1 and 2, which is a difference of 0x1000.
// Calling it twice changes nothing more: 4097 stays 4097 while invert is 1 and goes back to 1 once
// invert is off. Other modes pass through.
void adjustColourMode(PageView* p) {
    int32_t& m = p->dsp.colourMode;
    if (p->dsp.invert == 1) {
        if (m == 1 || m == 2) m += 0x1000;
    } else if (m == 4097 || m == 4098) {
        m -= 0x1000;
    }
}

// Returns null when `view` is not a window or a step fails. The descriptor is registered before
// the layers get theirs and before the layout runs, since both look things up through the view and
// page. For that reason a failed layout drops the registered descriptor, whereas the earlier
// failure releases it directly.
OBJ_Object* makePageView(OBJ_Object* view, OBJ_Object* page) {
    if (!isWindow(view)) return nullptr;
    void* priv = nullptr;
    OBJ_Object* d = OBJ_CreateObjectTrace(OBJ_TYPE_VIEWDESC_WINDOW, OBJ_CREATE_COUNTED, int32_t(sizeof(PageView)),
                                          &priv, VX_HERE);
    if (!d) {
        MSG_LogMsg_Named(-1, 1273, 0, 0, VX_HERE);
        return nullptr;
    }
    auto* p = static_cast<PageView*>(priv);
    p->page = page;
    p->xform = MPL_Srv_AllocXform();
    if (!p->xform || !registerDescriptor(view, page, d)) {
        release(d);
        return nullptr;
    }
    for (OBJ_Object* c = firstChild(page); c; c = nextSibling(c)) DOC_NewView(view, c);
    // The watermark layer hangs on a property and is not a child of the page, so the loop above
    // does not reach it.
    if (DocRecord* r = docRec(page); r && r->watermark) DOC_NewView(view, r->watermark);
    fillFromSettings(p, page, view);
    if (p->dsp.scaleMode == 5) {
        if (uint32_t(ISL_GetProperty(parentOf(page), DOC_PROP_FORMAT)) & 0x02000000) p->dsp.centreMode = 2;
    } else if (p->dsp.scaleMode == 1) {
        p->dsp.centreMode = 0;
    }
    VDS_Func(view, VDS_CENTRE, page, 0);
    switch (typeOf(view)) {
    case OBJ_TYPE_REFWIN:
    case OBJ_TYPE_DETAILWIN: {
        // Reference and detail windows show no bars, outlines, hotspots or annotations. Their own
        // watermark flag is cleared too, because getPageView answers from the linked window
        // instead.
        p->horzBar = p->vertBar = p->refWindow = p->viewChanged = p->watermark = 0;
        p->fixedScale = 0;
        p->showErase = p->showPaste = p->showAnnotations = p->showHotspots = 0;
        if (typeOf(view) == OBJ_TYPE_REFWIN) {
            p->zoomStep = 0;
            p->dsp.scaleMode = 1;
            p->dsp.scale = 0;
        }
        computeMaps(page, view);
        break;
    }
    case OBJ_TYPE_DOCWIN: {
        // Centred again for document windows before the first layout works out the rectangles and
        // maps.
        VDS_Func(view, VDS_CENTRE, page, 0);
        if (!layOut(view, page, d, p)) {
            dropDescriptor(d);
            return nullptr;
        }
        float f;
        // The float is made from its bit pattern, so every view holds exactly the same value for
        // 1/1200.
        uint32_t bits = kFixedScaleBits;
        memcpy(&f, &bits, sizeof f);
        p->fixedScale = f;
        break;
    }
    // Other window types keep what the settings and the default gave them; no maps are computed
    // here.
    default: break;
    }
    return d;
}

// The view owns its palette and transform. Both pointers are cleared so that nothing goes on using
// the freed objects through the record.
void freePageView(PageView* p) {
    if (p->palette) SEL_CLOR_Free(p->palette);
    MPL_Srv_FreeXform(p->xform);
    p->palette = nullptr;
    p->xform = nullptr;
}

// Small values are returned directly. Rectangles, scales and other larger fields come back as
// addresses inside the record, so the caller sees later changes and must not keep the address
// beyond the descriptor's life. An unknown number gives 0.
VXLPARAM getPageView(OBJ_Object* d, PageView* p, int32_t id) {
    switch (id) {
    case 1: return p->dsp.invert;
    case 2: return p->dsp.negative;
    case 3: return p->dsp.rotation;
    case 4: return p->dsp.mirror;
    case 5: return VXLPARAM(&p->dsp.scale);
    case 6: return p->dsp.scaleMode;
    case 7: return p->dsp.sample;
    case 9: return VXLPARAM(p->dsp.pageRect);
    case 10: return p->dsp.scaleToGrey;
    case 12: return p->horzBar;
    case 13: return p->vertBar;
    case 14: return p->refWindow;
    case 15: return p->viewChanged;
    case 16: return VXLPARAM(&p->zoomStep);
    case 17: return VXLPARAM(&p->fixedScale);
    case 18: return VXLPARAM(p->activeEdit);
    case 19: return VXLPARAM(p->activeRaster);
    case 20: return VXLPARAM(p->dsp.displayRect);
    case 21: return p->firstDisplay;
    case 22: return p->dsp.colourMode;
    case 23:
        // The palette is made on demand, when there is none or it is marked changed. The pointer
        // is read again afterwards, so the caller gets whatever the call left in the record.
        if (!p->palette || p->palette->changed) DOC_CreatePalette(descriptorView(d), p->page);
        return VXLPARAM(p->palette);
    case 25: return VXLPARAM(&p->dsp.aspect);
    case 26: return p->showErase;
    case 27: return p->showPaste;
    case 28: return p->showHotspots;
    case 29: return p->hairlines;
    case 30: return p->wireframes;
    case 31: return p->monochrome;
    case 32: return p->showAnnotations;
    case 33: return VXLPARAM(&p->scrollStep);
    case 34: {
        OBJ_Object* view = descriptorView(d);
        // The page has no switch of its own here: it answers 1 as soon as one layer has rows and
        // columns on. Setting the same property passes the value to all layers.
        for (OBJ_Object* c = firstChild(p->page); c; c = nextSibling(c))
            if (ISL_GetViewProperty(view, c, DOC_VIEW_ROWS_AND_COLUMNS)) return 1;
        return 0;
    }
    case 35: return VXLPARAM(d ? OBJ_PrivateDataTrace(d, VX_HERE) : nullptr);
    case 36: return p->dsp.centreMode;
    case 39: return VXLPARAM(p->dsp.workRect);
    case 40: return VXLPARAM(p->xform);
    case 42: return p->anchorSet;
    case 43: return VXLPARAM(&p->cursorAnchor);
    case 44: return VXLPARAM(&p->anchor);
    case 45: return p->dsp.displayWidth;
    case 46: return p->dsp.displayHeight;
    case 47: return VXLPARAM(&p->fitRect);
    case 48: return p->grid[3];
    case 49: {
        OBJ_Object* view = descriptorView(d);
        const auto* wm = static_cast<const CFG_WatermarkSettings*>(CFG_GetDefaults(CFG_WATERMARK, 0));
        switch (typeOf(view)) {
        case OBJ_TYPE_REFWIN:
        case OBJ_TYPE_DETAILWIN: {
            auto* linked = reinterpret_cast<OBJ_Object*>(windowGet(view, 152));
            // The answer comes from the window this one is linked to. The test against `view`
            // itself stops a window linked to itself from asking forever.
            return linked && linked != view ? ISL_GetViewProperty(linked, p->page, DOC_VIEW_WATERMARK_SHOWN) : 0;
        }
        // Printing and merging have switches of their own in the watermark settings, so they do
        // not depend on what the screen view shows.
        case OBJ_TYPE_PRINTSTATE: return wm ? wm->print : 0;
        case OBJ_TYPE_UTILINFO: return wm ? wm->merge : 0;
        default: return p->watermark;
        }
    }
    case 51: return p->mode3D;
    case 52: return VXLPARAM(p->view3D);
    // The four numbers map onto the array in order: 55 reads settings3D[2].
    case 53: case 54: case 55: case 56: return p->settings3D[id - 53];
    case 59: return VXLPARAM(&p->step3D);
    case 60: return p->smoothText;
    case 61: return p->smoothLines;
    case 62: return p->smoothImages;
    case ISL_VIEWPROP_DISPLAY3D: return VXLPARAM(&p->display3D);
    default: return 0;
    }
}

// The counterpart of getPageView, with the same numbers. Values that getPageView returns by
// address are mostly passed by address here as well and copied in; on/off values that go through
// toggled also accept ISL_TOGGLE. Unknown numbers are ignored, and no maps are recomputed here.
void setPageView(OBJ_Object* d, PageView* p, int32_t id, VXLPARAM v) {
    switch (id) {
    case 1: p->dsp.invert = toggled(p->dsp.invert, v); break;
    case 2: p->dsp.negative = toggled(p->dsp.negative, v); break;
    case 3: p->dsp.rotation = int32_t(v); break;
    case 4: p->dsp.mirror = int32_t(v); break;
    case 5: copyIn(p->dsp.scale, v); break;
    case 6: p->dsp.scaleMode = int32_t(v); break;
    case 7: p->dsp.sample = int32_t(v); break;
    case 9: copyIn(p->dsp.pageRect, v); break;
    case 10: p->dsp.scaleToGrey = toggled(p->dsp.scaleToGrey, v); break;
    case 12: p->horzBar = toggled(p->horzBar, v); break;
    case 13: p->vertBar = toggled(p->vertBar, v); break;
    case 14: p->refWindow = toggled(p->refWindow, v); break;
    case 15: p->viewChanged = toggled(p->viewChanged, v); break;
    case 16: copyIn(p->zoomStep, v); break;
    case 17: copyIn(p->fixedScale, v); break;
    case 18: p->activeEdit = reinterpret_cast<OBJ_Object*>(v); break;
    case 19: p->activeRaster = reinterpret_cast<OBJ_Object*>(v); break;
    case 20: copyIn(p->dsp.displayRect, v); break;
    case 21: p->firstDisplay = toggled(p->firstDisplay, v); break;
    case 22: p->dsp.colourMode = int32_t(v); break;
    case 23: {
        auto* map = reinterpret_cast<SEL_CLOR*>(v);
        // The view takes over the new palette and frees the old one. Passing the palette it
        // already holds must not free it, and passing 0 simply drops the current one.
        if (p->palette && p->palette != map) SEL_CLOR_Free(p->palette);
        p->palette = map;
        break;
    }
    case 25: copyIn(p->dsp.aspect, v); break;
    case 26: p->showErase = int32_t(v); break;
    case 27: p->showPaste = int32_t(v); break;
    case 28: p->showHotspots = int32_t(v); break;
    case 29: p->hairlines = int32_t(v); break;
    case 30: p->wireframes = int32_t(v); break;
    case 31: p->monochrome = int32_t(v); break;
    case 32: p->showAnnotations = int32_t(v); break;
    case 33: copyIn(p->scrollStep, v); break;
    case 34: {
        OBJ_Object* view = descriptorView(d);
        for (OBJ_Object* c = firstChild(p->page); c; c = nextSibling(c)) ISL_SetViewProperty(view, c, DOC_VIEW_ROWS_AND_COLUMNS, v);
        break;
    }
    case 35:
    // Copies as many bytes as the display record holds; the view's fields outside that record keep
    // their values.
    case 38: copyIn(p->dsp, v); break;
    case 36: p->dsp.centreMode = int32_t(v); break;
    case 39: copyIn(p->dsp.workRect, v); break;
    case 42: p->anchorSet = toggled(p->anchorSet, v); break;
    case 43: copyIn(p->cursorAnchor, v); break;
    case 44: copyIn(p->anchor, v); break;
    case 45: p->dsp.displayWidth = int32_t(v); break;
    case 46: p->dsp.displayHeight = int32_t(v); break;
    case 47: copyIn(p->fitRect, v); break;
    // Both copies of the grid display flag are written together, since the edit tools and the
    // renderer read the one in the display record.
    case 48: p->dsp.more[EDT_DSP_GRID_DISPLAY] = p->grid[3] = toggled(p->grid[3], v); break;
    case 49: p->watermark = toggled(p->watermark, v); break;
    // The renderers look at the display record's copy, so the two must never differ.
    case 51: p->mode3D = p->dsp.state3D = int32_t(v); break;
    case 52: copyIn(p->view3D, v); break;
    case 53: case 54: case 55: case 56: p->settings3D[id - 53] = int32_t(v); break;
    case 59: copyIn(p->step3D, v); break;
    case 60: p->smoothText = int32_t(v); break;
    case 61: p->smoothLines = int32_t(v); break;
    case 62: p->smoothImages = int32_t(v); break;
    case ISL_VIEWPROP_DISPLAY3D: copyIn(p->display3D, v); break;
    default: break;
    }
}

} // namespace vx::doc

namespace {

void copyPageView(OBJ_Object* page, OBJ_Object* from, OBJ_Object* to, PageView* s) {
    // Makes sure the target descriptor exists before anything is copied. With a null `to` this is
    // the page default.
    OBJ_Object* target = DOC_NewView(to, page);
    if (!to) {
        PageDefault* def = defaultOf(page);
        if (!def) return;
        def->invert = s->dsp.invert;
        def->negative = s->dsp.negative;
        def->rotation = s->dsp.rotation;
        def->mirror = s->dsp.mirror;
        def->scale = s->dsp.scale;
        def->scaleMode = s->dsp.scaleMode;
        def->sample = s->dsp.sample;
        memcpy(&def->pageRect, s->dsp.pageRect, sizeof def->pageRect);
        def->scaleToGrey = s->dsp.scaleToGrey;
        def->centreMode = s->dsp.centreMode;
        def->mode3D = s->mode3D;
        if (uint8_t* view3D = pageDefaultView3D(def)) memcpy(view3D, s->view3D, kView3DBytes);
        OBJ_Object* first = firstChild(page);
        // The default remembers the part of the page now visible, found by converting the display
        // rectangle through the first layer's map. It replaces the page rectangle copied above;
        // without a layer, a map or a successful conversion the copied one stays.
        if (MPL_Map* map = first ? layerMap(from, first) : nullptr) {
            MPL_Rect visible;
            if (MPL_DISPtoPAGE(&rectOf(s->dsp.displayRect), &visible, map) == 0) def->pageRect = visible;
        }
        // Replaces the scale mode copied above, so a window opened from this default starts in
        // mode 8 and not in the source's mode.
        def->scaleMode = 8;
        return;
    }
    PageView* t = pageView(target);
    if (!t) return;
    switch (typeOf(to)) {
    case OBJ_TYPE_PRINTSTATE: t->dsp = s->dsp; break;
    case OBJ_TYPE_REFWIN:
    case OBJ_TYPE_DETAILWIN:
        // Reference and detail windows take over how the page looks, but keep their own scale,
        // rectangles and display size. The maps are then recomputed because rotation and mirror
        // may have changed.
        t->dsp.colourMode = s->dsp.colourMode;
        t->dsp.negative = s->dsp.negative;
        t->dsp.invert = s->dsp.invert;
        t->dsp.sample = s->dsp.sample;
        t->dsp.rotation = s->dsp.rotation;
        t->dsp.mirror = s->dsp.mirror;
        t->dsp.scaleToGrey = s->dsp.scaleToGrey;
        t->dsp.greyThreshold = s->dsp.greyThreshold;
        t->dsp.textGreekingThreshold = s->dsp.textGreekingThreshold;
        t->hairlines = s->hairlines;
        t->wireframes = s->wireframes;
        t->monochrome = s->monochrome;
        t->firstDisplay = s->firstDisplay;
        computeMaps(page, to);
        // Palettes built for the previous colour settings no longer fit and are dropped;
        // getPageView makes a new one when it is asked for.
        DOC_DestroyPagePalettes(to, page, 17);
        break;
    default: {
        // The block and the words after it; the target keeps its transform and palette.
        MPL_Xform* xform = t->xform;
        SEL_CLOR* palette = t->palette;
        // Transform and palette belong to one view each and are freed with it by freePageView.
        // Sharing the source's pointers would free them twice, so the target's own are kept.
        memcpy(t, s, offsetof(PageView, xform));
        t->xform = xform;
        t->palette = palette;
        t->page = page;
        if (typeOf(to) == OBJ_TYPE_DOCWIN) {
            MPL_Rect r;
            int32_t w, h;
            // The copied display rectangle is the source window's. A document window needs its own
            // client size, or the page would be laid out for a window of another size.
            if (windowDisplay(to, &r, &w, &h)) {
                memcpy(t->dsp.displayRect, &r, sizeof r);
                t->dsp.displayWidth = w;
                t->dsp.displayHeight = h;
            }
        }
        DOC_DestroyPagePalettes(to, page, 17);
        break;
    }
    }
}

void copyViews(OBJ_Object* o, OBJ_Object* from, OBJ_Object* to) {
    // Children go first, so when the page's turn comes and its maps are recomputed, the layers'
    // maps have already been copied.
    for (OBJ_Object* c = firstChild(o); c; c = nextSibling(c)) copyViews(c, from, to);
    if (!isPage(o) && !isLayer(o)) return;
    OBJ_Object* source = exactDescriptor(from, o);
    // Objects without a descriptor in the source are left as they are in the target.
    if (!source) return;
    if (PageView* s = pageView(source)) {
        copyPageView(o, from, to, s);
        return;
    }
    LayerDesc* s = layerDesc(source);
    LayerDesc* t = layerDesc(DOC_NewView(to, o));
    // The maps and display records below are copied by content, so each descriptor keeps its own;
    // copying one onto itself would gain nothing.
    if (!s || !t || s == t) return;
    t->visible = s->visible;
    t->colour = s->colour;
    *t->map = *s->map;
    *t->dsp = *s->dsp;
    if (to) {
        if (t->palette) SEL_CLOR_Free(static_cast<SEL_CLOR*>(t->palette));
        // The layer's palette is duplicated, not shared, so either view can free its own. The old
        // one is freed first, and a source without a palette leaves the target without one.
        t->palette = s->palette ? SEL_CLOR_Copy(static_cast<SEL_CLOR*>(s->palette)) : nullptr;
    }
}

} // namespace

VXSTATUS DOC_CopyViews(OBJ_Object* object, OBJ_Object* from, OBJ_Object* to) {
    // A null `from` or `to` stands for the page default. Since the two must differ, at most one of
    // them can be null.
    if (from == to || (from && !isWindow(from)) || (to && !isWindow(to)) || classOf(object) != OBJ_CLASS_DOCUMENT)
        return -1;
    copyViews(object, from, to);
    if (from && to) {
        auto* current = reinterpret_cast<OBJ_Object*>(ISL_GetProperty(from, ISL_WINPROP_PAGE));
        // The target changes to the source's current page only if it has a descriptor for that
        // page.
        if (current && exactDescriptor(to, current)) ISL_SetProperty(to, ISL_WINPROP_PAGE, VXLPARAM(current));
    }
    return 0;
}

// Returns the number of registered descriptors at the start, not the number resized, and does so
// even when the window's size is unknown.
int32_t DOC_ResizeViews(OBJ_Object* window) {
    MPL_Rect r{};
    int32_t w = 0, h = 0;
    bool known = windowDisplay(window, &r, &w, &h);
    int32_t n = tripleCount();
    // The count is read again on each pass because the calls in the body may change the list.
    for (int32_t i = 0; known && i < tripleCount(); i++) {
        OBJ_Object *view, *object, *d;
        tripleAt(i, &view, &object, &d);
        PageView* p = view == window ? pageView(d) : nullptr;
        if (!p) continue;
        // The new display rectangle and size have to be in the record before computeMaps, which
        // would otherwise work with the old window.
        memcpy(p->dsp.displayRect, &r, sizeof r);
        int32_t size[2] = {w, h};
        VDS_Func(window, VDS_DISPLAY_SIZE, object, VXLPARAM(size));
        computeMaps(object, window);
    }
    return n;
}

VXSTATUS DOC_AttachPenMappingTable(OBJ_Object* document, OBJ_Object* table) {
    DocRecord* d = docRec(document);
    // Pen tables hang on the root document alone; a nested document or a page is refused.
    if (!d || OBJ_GetRootTrace(document, VX_HERE) != document) return -1;
    if (d->penMap == table) return 0;
    // The new table is referenced before the old one is released, so the document holds its own
    // reference throughout. A null table just detaches the current one.
    if (table) OBJ_AddReferenceTrace(table, VX_HERE);
    release(d->penMap);
    d->penMap = table;
    return 0;
}

namespace {

bool penFormat(uint32_t f) {
    static const uint32_t kIds[] = {FMT_DXFBINARY,  FMT_DXFASCII,  FMT_DGN,  FMT_HPGL, FMT_HPGL2, FMT_DXF, FMT_DGN_2D,
                                    FMT_DGN_3D, FMT_DWF, FMT_DWG13, FMT_CCVF, FMT_DWG, FMT_DWG14, FMT_DWG15,
                                    FMT_DWG15_2002, FMT_JOB_TICKET, FMT_DWG_2004, FMT_HPGL2_RTL, FMT_HPGL2_RTL_PCL};
    for (uint32_t id : kIds)
        if (id == f) return true;
    return false;
}

// Descends through documents and pages and lets all pen layers add to the same table. An error
// does not stop the walk: the rest is still collected and the last error is returned, so the table
// can hold pens even when the result is not 0.
VXSTATUS enumeratePens(OBJ_Object* o, uint32_t* table, int32_t* found) {
    VXSTATUS result = 0;
    for (OBJ_Object* c = firstChild(o); c; c = nextSibling(c)) {
        if (stateOf(c) & DOC_STATE_DELETED) continue;
        int t = typeOf(c);
        if (t == OBJ_TYPE_DOCUMENT || t == OBJ_TYPE_PAGE) {
            if (VXSTATUS r = enumeratePens(c, table, found)) result = r;
            continue;
        }
        LayerRecord* l = layerRec(c);
        // Raster layers and formats outside penFormat's list are passed over before anything is
        // loaded, so they cost no loading time.
        if (!l || l->kind == DOC_LAYER_RASTER || !penFormat(uint32_t(l->format))) continue;
        // Layers are loaded on demand. One that cannot be loaded is skipped and its error kept.
        if (l->loadState != DOC_LOADED)
            if (VXSTATUS r = DOC_LoadObject(c)) {
                result = r;
                continue;
            }
        vx::later::Get().elements.enumeratePens(c, table);
        *found = 1;
    }
    return result;
}

} // namespace

VXSTATUS DOC_EnumeratePens(OBJ_Object* document, uint32_t* table, int32_t* found) {
    if (!table || !found) return -1;
    // 1024 bytes are 256 entries of four bytes, so the caller's table must have at least that
    // many. It is cleared before the document is checked, which gives the caller an empty table
    // and not stale pens when the document is refused.
    memset(table, 0, 1024);
    *found = 0;
    if (!isDoc(document)) return -1;
    return enumeratePens(document, table, found);
}
