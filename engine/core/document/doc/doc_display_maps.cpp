// The display maps of a page in a view: scale modes, resolution clamps, alignment of the
// page in its work rectangle, and the map service selectors of VDS_Func.
#include "doc_view_records.h"
#include "vx/later.h"

#include "vx/cfg.h"
#include "vx/fmt.h"
#include "vx/isl.h"
#include "vx/msg.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>

using namespace vx::doc;

namespace {

// Computes how a page's layers map into a window, keeping scale, rectangles and centre in the page
// view and the matching values in the layers' maps. computeMaps picks a path by window type; each
// path settles a scale, writes it to the maps and then calls place, which centres the visible area
// on the stored centre point and reads the page rectangle back from the maps. The work rectangle
// spans the layers' extents, while the page rectangle is the part in view. Scale and centre must
// be current before place runs. VDS_Func offers single steps of this by selector.
constexpr double kMaxZoom = 25000.0;
constexpr double kMinZoomFew = 2.5e-06; // layers of at most two colours
constexpr double kMinZoom = 4e-05;
constexpr int32_t kExactDenominator = 4096;
constexpr int32_t kMsgMapFailed = 2480;
constexpr VXLPARAM kErrMap = -4020;

// Keypad positions turned with the view: row = rotation code with the mirror bit.
constexpr int8_t kAlign[8][9] = {
    {1, 2, 3, 4, 5, 6, 7, 8, 9}, {3, 6, 9, 2, 5, 8, 1, 4, 7}, {9, 8, 7, 6, 5, 4, 3, 2, 1},
    {7, 4, 1, 8, 5, 2, 9, 6, 3}, {3, 2, 1, 6, 5, 4, 9, 8, 7}, {9, 6, 3, 8, 5, 2, 7, 4, 1},
    {7, 8, 9, 4, 5, 6, 1, 2, 3}, {1, 4, 7, 2, 5, 8, 3, 6, 9},
};

// The four integers are taken in MPL_Rect's order x1, x2, y1, y2, so indexes 0 and 2 hold the
// corner, as place relies on.
MPL_Rect& rectOf(int32_t (&r)[4]) { return *reinterpret_cast<MPL_Rect*>(r); }

// Coordinate sums are formed in 64 bits and pinned to the int32 range here, so a view far out
// stops at the limit instead of wrapping round.
int32_t sat(int64_t v) { return v > INT32_MAX ? INT32_MAX : v < INT32_MIN ? INT32_MIN : int32_t(v); }

PageView* viewOf(OBJ_Object* view, OBJ_Object* page) { return pageView(exactDescriptor(view, page)); }

bool isFit(OBJ_Object* layer) {
    LayerRecord* l = layerRec(layer);
    return l && l->fit;
}

bool deleted(OBJ_Object* o) { return (stateOf(o) & DOC_STATE_DELETED) != 0; }

// Layers that count for the page's rectangles in this view. A layer read through its file's
// resource stays on file while its data are in memory: its loaded flag says they are.
bool counts(OBJ_Object* view, OBJ_Object* layer) {
    LayerRecord* l = layerRec(layer);
    LayerDesc* d = layerDesc(exactDescriptor(view, layer));
    return l && d && d->visible == 1 && (l->dataPresent || l->loadState == DOC_LOADED) && !deleted(layer) && !l->fit;
}

bool vectorKind(int32_t k) { return (k >= 2 && k <= 4) || (k >= 6 && k <= 8) || k == 12; }

// Writes the view's layer transform as the product of the page's transform and the layer's default
// one. When the layer's descriptor is the default itself the product is skipped, as it would
// overwrite its own input and build up with each call.
void compose(OBJ_Object* view, OBJ_Object* layer, PageView* p) {
    LayerDesc* l = layerDesc(exactDescriptor(view, layer));
    LayerDesc* def = layerDesc(exactDescriptor(nullptr, layer));
    if (l && def && p && l != def && p->xform && def->xform)
        MPL_Srv_MultXform(l->xform, &p->xform->matrix, &def->xform->matrix);
}

void setWorkRect(OBJ_Object* view, OBJ_Object* page, PageView* p) {
    MPL_Rect r;
    MPL_InitDispRect(&r);
    for (OBJ_Object* c = firstMapLayer(page); c; c = nextMapLayer(page, c)) {
        if (!counts(view, c)) continue;
        LayerRecord* l = layerRec(c);
        const auto& elements = vx::later::Get().elements;
        // Layers of these kinds have their extent measured again before it joins the union. Kind
        // 11 is measured without asking whether objects are present.
        if ((vectorKind(l->kind) && elements.objectsPresent(c)) || l->kind == 11)
            elements.elementMer(exactDescriptor(view, c), l->extent);
        MPL_AdjustMER(&r, reinterpret_cast<const MPL_Rect*>(l->extent));
    }
    // Stored even when no layer counted; the rectangle is then as MPL_InitDispRect left it, which
    // is why users of it test MPL_WorkRectSet first.
    rectOf(p->dsp.workRect) = r;
}

void setPageRect(OBJ_Object* view, OBJ_Object* page, PageView* p) {
    MPL_Rect r;
    MPL_InitDispRect(&r);
    for (OBJ_Object* c = firstMapLayer(page); c; c = nextMapLayer(page, c)) {
        if (!counts(view, c)) continue;
        MPL_Rect v;
        if (MPL_Map* map = layerMap(view, c); map && MPL_GetVIEW(&v, map) == 0) MPL_AdjustMER(&r, &v);
    }
    // Unlike the work rectangle, this one is replaced only by a set result: a page with nothing to
    // show keeps its last page rectangle.
    if (MPL_PageRectSet(&r)) rectOf(p->dsp.pageRect) = r;
}

// The sums are taken in double because two large coordinates can exceed an int. The pre-offset is
// set here too, so that the page transform starts at the rectangle's corner.
void centre(PageView* p) {
    const MPL_Rect& r = rectOf(p->dsp.pageRect);
    p->centreX = toInt((double(r.x1) + r.x2) / 2);
    p->centreY = toInt((double(r.y1) + r.y2) / 2);
    MPL_Set_PreOffset(r.x1, r.y1, p->xform);
}

// Needs a current scale, rotation and centre point. It moves the rectangle around the centre but
// leaves the centre alone.
void place(OBJ_Object* view, OBJ_Object* page, PageView* p) {
    MPL_Rect& r = rectOf(p->dsp.pageRect);
    int64_t w = int64_t(r.x2) - r.x1, h = int64_t(r.y2) - r.y1;
    // The rectangle centred on the centre point is the window's size at this scale, not
    // the one the last scale left: that one was rounded at another scale, so the view would
    // creep by a pixel as the scale changes and a zoom and its inverse would not give back
    // the same view. The centre itself stays as it was, in page units.
    const double sx = p->dsp.scale * p->dsp.aspect, sy = p->dsp.scale;
    // With an odd rotation code the page's x axis runs down the window, so the display's width and
    // height change places.
    const bool odd = (p->dsp.rotation & 1) != 0;
    const int32_t across = odd ? p->dsp.displayHeight : p->dsp.displayWidth;
    const int32_t down = odd ? p->dsp.displayWidth : p->dsp.displayHeight;
    if (std::isfinite(sx) && std::isfinite(sy) && sx > 0 && sy > 0 && across > 0 && down > 0) {
        // One is taken off because both end coordinates belong to the rectangle. The quotient is
        // capped at 4e9 before rounding, since a tiny scale could give a value llround cannot
        // return.
        w = std::clamp<int64_t>(std::llround(std::min(across / sx, 4e9)) - 1, 0, INT32_MAX);
        h = std::clamp<int64_t>(std::llround(std::min(down / sy, 4e9)) - 1, 0, INT32_MAX);
    }
    // An odd size puts its extra unit on the far side. For 1000 pixels at scale 0.5, w is 1999;
    // around centre 5000 that gives 4001 to 6000, which is 2000 units.
    r.x1 = sat(p->centreX - w / 2);
    r.x2 = sat(p->centreX + (w + 1) / 2);
    r.y1 = sat(p->centreY - h / 2);
    r.y2 = sat(p->centreY + (h + 1) / 2);
    MPL_Set_PreOffset(r.x1, r.y1, p->xform);
    MPL_Set_DISPOffset(&rectOf(p->dsp.displayRect), p->dsp.displayWidth, p->dsp.displayHeight, p->xform);
    for (OBJ_Object* c = firstMapLayer(page); c; c = nextMapLayer(page, c)) {
        MPL_Map* map = layerMap(view, c);
        if (!map) continue;
        MPL_Rect at = r;
        if (isFit(c)) {
            // Shown at a fixed place in the window: the window's area on the page, with its
            // corner at the layer's own corner.
            MPL_Rect disp{0, p->dsp.displayWidth - 1, 0, p->dsp.displayHeight - 1};
            MPL_Map m = *map;
            MPL_DISPtoPAGE(&disp, &at, &m);
            const int32_t* e = layerRec(c)->extent;
            // A layer without a set corner keeps the window's area as it was computed. Otherwise
            // both ends shift by the same amount, so the size is kept.
            if (e[0] != MPL_UNDEFINED && e[2] != MPL_UNDEFINED) {
                int64_t dx = int64_t(e[0]) - at.x1, dy = int64_t(e[2]) - at.y1;
                at = MPL_Rect{sat(at.x1 + dx), sat(at.x2 + dx), sat(at.y1 + dy), sat(at.y2 + dy)};
            }
        }
        MPL_SetDISPloc(&at, map);
        MPL_SetDISPsize(p->dsp.displayWidth, p->dsp.displayHeight, map);
        compose(view, c, p);
    }
    // Read back from the maps, so that the stored rectangle tells what they show and not what was
    // asked of them.
    setPageRect(view, page, p);
}

void displaySize(OBJ_Object* view, OBJ_Object* page, PageView* p, int32_t w, int32_t h) {
    p->dsp.displayWidth = w;
    p->dsp.displayHeight = h;
    for (OBJ_Object* c = firstMapLayer(page); c; c = nextMapLayer(page, c))
        if (MPL_Map* map = layerMap(view, c)) MPL_SetDISPsize(w, h, map);
    setPageRect(view, page, p);
}

// Expects a page rectangle that already has the window's size, and changes only where it lies
// within the work rectangle. Positions outside 1 to 9 do nothing.
void align(PageView* p) {
    int32_t pos = p->dsp.centreMode;
    if (pos < 1 || pos > 9) return;
    int32_t row = (p->dsp.rotation | p->dsp.mirror) & 7;
    pos = kAlign[row][pos - 1];
    MPL_Rect& r = rectOf(p->dsp.pageRect);
    const MPL_Rect W = rectOf(p->dsp.workRect);
    int64_t w = int64_t(r.x2) - r.x1, h = int64_t(r.y2) - r.y1;
    int col = (pos - 1) % 3, line = (pos - 1) / 3;
    // For column 2, a work x2 of 1000 and w 200 give 800 to 1000. The middle column takes the
    // whole work width; only its midpoint matters, as centre and place then restore the window's
    // size around it.
    r.x1 = col == 2 ? sat(W.x2 - w) : W.x1;
    r.x2 = col == 0 ? sat(W.x1 + w) : W.x2;
    r.y1 = line == 2 ? sat(W.y2 - h) : W.y1;
    r.y2 = line == 0 ? sat(W.y1 + h) : W.y2;
}

OBJ_Object* referenceLayer(PageView* p, OBJ_Object* page) {
    if (p->activeRaster) return p->activeRaster;
    if (p->activeEdit) return p->activeEdit;
    return firstChild(page);
}

// The fallback is used when there is no layer or no map.
double resFactor(OBJ_Object* view, OBJ_Object* layer, double without) {
    MPL_Map* map = layer ? layerMap(view, layer) : nullptr;
    if (!map) return without;
    double f = 1.0;
    MPL_GetResYFactor(1200, MPL_RES_PER_INCH, map, &f);
    return f;
}

int32_t colourCount(OBJ_Object* layer) {
    LayerRecord* l = layerRec(layer);
    auto* map = l ? static_cast<const SEL_CLOR*>(l->colourMap) : nullptr;
    return map ? map->coloursUsed : 0;
}

// The scale is carried from layer to layer, so each one tests what the earlier ones left. Fit
// layers are passed over because they do not use the page's scale.
double clampScale(OBJ_Object* view, OBJ_Object* page, double scale) {
    for (OBJ_Object* c = firstMapLayer(page); c; c = nextMapLayer(page, c)) {
        MPL_Map* map = layerMap(view, c);
        if (!map || isFit(c)) continue;
        double ratio = double(MPL_GetPAGEres(map)) / std::max(1, MPL_GetXres(map));
        // A layer without a colour map counts as 0 colours and so gets the lower limit.
        double low = colourCount(c) < 3 ? kMinZoomFew : kMinZoom;
        // The limits hold for scale times ratio. With a page resolution of 1200 and a layer
        // resolution of 300 the ratio is 4, so the scale may reach 6250.
        if (scale * ratio > kMaxZoom) scale = kMaxZoom / ratio;
        if (scale * ratio < low) scale = low / ratio;
    }
    return scale;
}

// One layer that is not a raster, or whose colour map has more than 2 bits, makes the whole page
// exact. A 3D view is never exact.
bool exactMaps(OBJ_Object* page, PageView* p) {
    if (p->mode3D) return false;
    for (OBJ_Object* c = firstMapLayer(page); c; c = nextMapLayer(page, c)) {
        LayerRecord* l = layerRec(c);
        if (!l) continue;
        auto* map = static_cast<const SEL_CLOR*>(l->colourMap);
        if (l->kind != DOC_LAYER_RASTER || (map && map->bits > 2)) return true;
    }
    return false;
}

// Fits a rectangle into the display, the other side unbounded for the one-side modes.
double fit(const MPL_Rect& r, PageView* p, int mode) {
    MPL_Rect disp = rectOf(p->dsp.displayRect);
    // The free side is made so long that in practice the other side alone sets the scale.
    if (mode == 5) disp.y1 = 0, disp.y2 = 0xFFFFF;
    if (mode == 6) disp.x1 = 0, disp.x2 = 0xFFFFF;
    double s = p->dsp.scale;
    MPL_CalcScale(&r, &disp, p->dsp.rotation, p->dsp.aspect, &s);
    return s;
}

// The order is work rectangle, scale, page transform, layer maps, placement, and alignment last;
// each step reads what the one before it stored. A map that fails ends the run with kErrMap,
// leaving the layers before it already changed.
VXLPARAM mapsInWindow(OBJ_Object* view, OBJ_Object* page, PageView* p) {
    bool exact = exactMaps(page, p);
    p->exactMaps = exact ? 1 : 0;
    MPL_Rect& work = rectOf(p->dsp.workRect);
    MPL_Rect& pr = rectOf(p->dsp.pageRect);
    // A work rectangle that is set is not measured again here; it can only grow by the extent of
    // the active edit layer.
    if (!MPL_WorkRectSet(&work)) {
        setWorkRect(view, page, p);
    } else if (p->activeEdit && vx::later::Get().elements.objectsPresent(p->activeEdit)) {
        LayerRecord* l = layerRec(p->activeEdit);
        if (l && vx::later::Get().elements.elementMer(exactDescriptor(view, p->activeEdit), l->extent) == 0)
            MPL_AdjustMER(&work, reinterpret_cast<const MPL_Rect*>(l->extent));
    }
    // Runs before the mode switch because it measures the page rectangle of the previous view,
    // which fitting may replace.
    if (FMT_IsDetalFormat(view)) DOC_UpdateDetailRegion(view, page);
    double scale = p->dsp.scale;
    int32_t mode = p->dsp.scaleMode;
    switch (mode) {
    case 0: scale = resFactor(view, referenceLayer(p, page), 1.0); break;
    case 1:
    case 5:
    case 6:
        // A page that shows nothing has nothing to fit: a one-pixel rectangle fitted into the
        // window would give a scale no map can hold.
        if (!MPL_WorkRectSet(&work)) break;
        scale = fit(work, p, mode);
        if (mode == 1) {
            pr = work;
        } else if ((mode == 5) != ((p->dsp.rotation & 1) != 0)) {
            // Mode 5 fits across the window, which is the page's x side, or its y side when the
            // rotation code is odd. The other side keeps its range, so the scroll position along
            // it survives.
            pr.x1 = work.x1, pr.x2 = work.x2;
        } else {
            pr.y1 = work.y1, pr.y2 = work.y2;
        }
        centre(p);
        // The side that was not fitted may lie outside the layers after scrolling, so the centre
        // is brought back into the work rectangle.
        if (mode != 1) {
            p->centreX = std::clamp(p->centreX, std::min(work.x1, work.x2), std::max(work.x1, work.x2));
            p->centreY = std::clamp(p->centreY, std::min(work.y1, work.y2), std::max(work.y1, work.y2));
        }
        break;
    case 4:
        // At 96 dpi this gives 0.08. Without system settings the present scale stays.
        if (auto* sys = static_cast<const CFG_SystemSettings*>(CFG_GetDefaults(CFG_SYSTEM, 0)))
            scale = sys->dpi / 1200.0;
        break;
    case 7:
        // Multiplies the present scale instead of replacing it, so the mode must not stay at 7: it
        // changes to 2, which keeps the scale as it is, and the next run does not multiply again.
        scale *= resFactor(view, referenceLayer(p, page), 1.0 / 6);
        p->dsp.scaleMode = 2;
        p->zoomToDetail = 1;
        break;
    case 8:
        // Fits the present page rectangle, not the work rectangle, and then holds the resulting
        // scale through mode 2.
        scale = fit(pr, p, 1);
        p->dsp.scaleMode = 2;
        break;
    default: break;
    }
    // The clamped value is stored before the transform and the maps are set, so that they all work
    // with the same scale.
    scale = clampScale(view, page, scale);
    p->dsp.scale = scale;
    MPL_Set_Scale(scale, p->dsp.aspect, p->xform);
    int32_t degrees = 0, mirror = 0;
    MPL_MPLRotToDeg(p->dsp.rotation | p->dsp.mirror, &degrees, &mirror);
    MPL_Set_Rotation(degrees, mirror, p->xform);
    for (OBJ_Object* c = firstMapLayer(page); c; c = nextMapLayer(page, c)) {
        MPL_Map* map = layerMap(view, c);
        if (!map) continue;
        if (p->mode3D == 1)
            if (LayerDesc* l = layerDesc(exactDescriptor(view, c)); l && !copyLayerView3D(l, p->view3D)) {
                MSG_LogMsg_Named(-1, kMsgMapFailed, 0, 0, VX_HERE);
                return kErrMap;
            }
        int32_t rc;
        if (isFit(c)) {
            double s = 1.0;
            if (auto* sys = static_cast<const CFG_SystemSettings*>(CFG_GetDefaults(CFG_SYSTEM, 0)))
                MPL_CheckScale(sys->dpi / 1200.0, &s);
            MPL_Rect e = *reinterpret_cast<const MPL_Rect*>(layerRec(c)->extent);
            double f = s;
            if (MPL_PageRectSet(&e)) MPL_CalcScale(&e, &rectOf(p->dsp.displayRect), 0, p->dsp.aspect, &f);
            // The smaller value wins: the layer appears at the system's dpi scale when it fits the
            // window and is shrunk when it does not. The page's zoom and rotation have no part in
            // it.
            rc = MPL_SetMap(std::min(s, f), p->dsp.aspect, 0, 0, map);
        } else if (exact) {
            rc = MPL_SetMapExact(scale, p->dsp.aspect, p->dsp.rotation, p->dsp.mirror, map, kExactDenominator);
        } else {
            rc = MPL_SetMap(scale, p->dsp.aspect, p->dsp.rotation, p->dsp.mirror, map);
        }
        if (rc != 0) {
            MSG_LogMsg_Named(-1, kMsgMapFailed, 0, 0, VX_HERE);
            return kErrMap;
        }
        compose(view, c, p);
    }
    place(view, page, p);
    displaySize(view, page, p, p->dsp.displayWidth, p->dsp.displayHeight);
    // Alignment needs the page rectangle that the first place call produced. It moves that
    // rectangle, so the centre is taken anew and the maps are placed a second time.
    if (MPL_WorkRectSet(&work) && p->dsp.centreMode >= 1 && p->dsp.centreMode <= 9) {
        align(p);
        centre(p);
        place(view, page, p);
    }
    // An alignment request is used up by one run; otherwise later runs would pull a scrolled view
    // back to the edge.
    p->dsp.centreMode = 0;
    return 0;
}

// The work rectangle is measured on each run, and the scale mode is forced to 1, the whole page.
// No zoom limits are applied here.
VXLPARAM mapsInReference(OBJ_Object* view, OBJ_Object* page, PageView* p) {
    setWorkRect(view, page, p);
    MPL_Rect& work = rectOf(p->dsp.workRect);
    double scale = 1.0;
    if (MPL_WorkRectSet(&work)) {
        MPL_CalcScale(&work, &rectOf(p->dsp.displayRect), p->dsp.rotation, p->dsp.aspect, &scale);
        rectOf(p->dsp.pageRect) = work;
    } else {
        // With nothing to fit, the scale stays 1.0 and the page rectangle is put in its initial
        // state before the centre is taken from it.
        MPL_InitPageRect(&rectOf(p->dsp.pageRect));
    }
    p->dsp.scale = scale;
    p->dsp.scaleMode = 1;
    for (OBJ_Object* c = firstMapLayer(page); c; c = nextMapLayer(page, c)) {
        MPL_Map* map = layerMap(view, c);
        if (!map) continue;
        if (MPL_SetMap(scale, p->dsp.aspect, p->dsp.rotation, p->dsp.mirror, map) != 0) {
            MSG_LogMsg_Named(-1, kMsgMapFailed, 0, 0, VX_HERE);
            return kErrMap;
        }
        compose(view, c, p);
    }
    centre(p);
    place(view, page, p);
    displaySize(view, page, p, p->dsp.displayWidth, p->dsp.displayHeight);
    return 0;
}

// Scale, rectangles and centre are not copied, so the target window keeps its own zoom and
// position and needs its maps computed again for a new rotation or aspect.
void copyDisplayState(OBJ_Object* from, OBJ_Object* object, OBJ_Object* to) {
    PageView* s = viewOf(from, object);
    PageView* t = viewOf(to, object);
    if (!s || !t || s == t) return;
    t->dsp.invert = s->dsp.invert;
    t->dsp.negative = s->dsp.negative;
    t->hairlines = s->hairlines;
    t->wireframes = s->wireframes;
    t->monochrome = s->monochrome;
    t->dsp.sample = s->dsp.sample;
    t->dsp.rotation = s->dsp.rotation;
    t->dsp.mirror = s->dsp.mirror;
    t->dsp.aspect = s->dsp.aspect;
    t->dsp.colourMode = s->dsp.colourMode;
    t->dsp.scaleToGrey = s->dsp.scaleToGrey;
    t->mode3D = s->mode3D;
    memcpy(t->view3D, s->view3D, sizeof t->view3D);
    t->dsp.renderWord1 = s->dsp.renderWord1;
    t->dsp.renderWord2 = s->dsp.renderWord2;
}

void copyVisibility(OBJ_Object* from, OBJ_Object* page, OBJ_Object* to) {
    for (OBJ_Object* c = firstMapLayer(page); c; c = nextMapLayer(page, c)) {
        LayerDesc* s = layerDesc(exactDescriptor(from, c));
        LayerDesc* t = layerDesc(DOC_NewView(to, c));
        if (!s || !t) continue;
        // Taken before the flag is overwritten. Data are loaded only for a layer that turns
        // visible through this copy and has none in memory.
        bool shows = !t->visible && s->visible;
        t->visible = s->visible;
        LayerRecord* l = layerRec(c);
        if (shows && l && !l->dataPresent) DOC_LoadAllData(c);
    }
}

} // namespace

namespace vx::doc {

// Cuts towards zero, so 2.9 gives 2 and -2.9 gives -2. Converting a double outside the int range
// is undefined in C++, hence the tests before the cast.
int32_t toInt(double v) {
    // Only NaN differs from itself; it becomes 0.
    if (!(v == v)) return 0;
    if (v >= double(INT32_MAX)) return INT32_MAX;
    if (v <= double(INT32_MIN)) return INT32_MIN;
    return int32_t(v);
}

OBJ_Object* firstMapLayer(OBJ_Object* page) {
    if (OBJ_Object* c = firstChild(page)) return c;
    DocRecord* d = docRec(page);
    return d ? d->watermark : nullptr;
}

// The watermark comes after the last child and ends the walk, so loops over map layers see it once
// although it is not in the child list.
OBJ_Object* nextMapLayer(OBJ_Object* page, OBJ_Object* layer) {
    DocRecord* d = docRec(page);
    OBJ_Object* mark = d ? d->watermark : nullptr;
    if (layer == mark) return nullptr;
    if (OBJ_Object* n = nextSibling(layer)) return n;
    return mark;
}

// A wrong kind of object counts as nothing to do and gives 0, while a missing page view is an
// error: -1 for a detail window and kErrMap for the others.
VXLPARAM computeMaps(OBJ_Object* page, OBJ_Object* view) {
    if (!page || !view || !isPage(page) || !isWindow(view)) return 0;
    PageView* p = viewOf(view, page);
    switch (typeOf(view)) {
    case OBJ_TYPE_REFWIN: return p ? mapsInReference(view, page, p) : kErrMap;
    case OBJ_TYPE_DETAILWIN:
        if (!p) return -1;
        return mapsInWindow(view, page, p);
    default: return p ? mapsInWindow(view, page, p) : kErrMap;
    }
}

// Layers without a descriptor in this view are passed over. A failed copy stops the loop, and the
// layers before it keep the new view.
VXLPARAM copy3DMaps(OBJ_Object* page, OBJ_Object* view) {
    PageView* p = viewOf(view, page);
    if (!p || p->mode3D != 1) return -1;
    for (OBJ_Object* c = firstMapLayer(page); c; c = nextMapLayer(page, c))
        if (LayerDesc* l = layerDesc(exactDescriptor(view, c)))
            if (!copyLayerView3D(l, p->view3D)) return -1;
    return 0;
}

} // namespace vx::doc

// Apart from selectors outside 0 to 9, which give 0, the result is 1 even when the page view or
// the argument is missing, so it does not tell whether anything was done.
VXLPARAM VDS_Func(OBJ_Object* view, int32_t selector, OBJ_Object* object, VXLPARAM argument) {
    if (selector < 0 || selector > 9) return 0;
    // Here the object is a layer, not a page, so this is handled before the page view is looked
    // up.
    if (selector == VDS_PLACE_LAYER) {
        auto* r = reinterpret_cast<const MPL_Rect*>(argument);
        LayerRecord* l = layerRec(object);
        MPL_Map* map = layerMap(view, object);
        if (!r || !l || !map) return 1;
        MPL_SetCOMPlocPAGE(r, map);
        MPL_GetMER(reinterpret_cast<MPL_Rect*>(l->extent), map);
        // The layer's extent has just changed, so its page's work rectangle is measured again.
        if (PageView* p = viewOf(view, parentOf(object))) setWorkRect(view, parentOf(object), p);
        return 1;
    }
    if (selector == VDS_COPY_DISPLAY) {
        // The view is the source, and the argument carries the target window.
        copyDisplayState(view, object, reinterpret_cast<OBJ_Object*>(argument));
        return 1;
    }
    if (selector == VDS_COPY_VISIBILITY) {
        copyVisibility(view, object, reinterpret_cast<OBJ_Object*>(argument));
        return 1;
    }
    PageView* p = viewOf(view, object);
    if (!p) return 1;
    const auto* pair = reinterpret_cast<const int32_t*>(argument);
    switch (selector) {
    case VDS_WORK_RECT: setWorkRect(view, object, p); break;
    case VDS_COLOUR_MODE: adjustColourMode(p); break;
    case VDS_PAGE_RECT: setPageRect(view, object, p); break;
    case VDS_PLACE: place(view, object, p); break;
    case VDS_DISPLAY_SIZE:
        if (pair) displaySize(view, object, p, pair[0], pair[1]);
        break;
    case VDS_MOVE:
        if (!pair) break;
        // Fit layers stay where they are in the window while the page moves beneath them.
        for (OBJ_Object* c = firstMapLayer(object); c; c = nextMapLayer(object, c))
            if (MPL_Map* map = layerMap(view, c); map && !isFit(c)) MPL_MoveDISPloc(pair[0], pair[1], map);
        // The maps moved first, so the page rectangle is read from them and the centre from that
        // rectangle. A later place would otherwise return to the old position.
        setPageRect(view, object, p);
        centre(p);
        break;
    case VDS_CENTRE: centre(p); break;
    default: break;
    }
    return 1;
}
