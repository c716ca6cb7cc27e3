// Enclosing rectangles of element trees: which class caches what, refreshing a tree, the
// selection's and the layer's rectangles, and the infinite line clipped to the window.
#include "eelint.h"

#include "vx/isl.h"
#include "vx/stubs.h"
#include "vx/style.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <initializer_list>

namespace {

inline bool Empty(const EEL_MER& m) { return eel::IsEmptyMer(m); }

EEL_EDTDESC* LayerData(OBJ_Object* layer) {
    if (!layer) return nullptr;
    return EEL_GetEdtDesc(reinterpret_cast<OBJ_Object*>(ISL_GetProperty(layer, DOC_PROP_EDIT_DATA)));
}

// The element's MER; hot groups recompute theirs only when asked from outside a refresh.
int32_t MerOf(EEL_OBJECT* e, EEL_MER* out, const MPL_Map* map, bool refreshHot) {
    auto& u = e->u;
    switch (eel::ClassOf(e)) {
    case EEL_CLASS_GROUP: {
        uint32_t g = u.group.groupFlags;
        if (EEL_GROUP_MSK(g)) {
            if (!u.group.first) return -1;
            return MerOf(u.group.first, out, map, refreshHot);
        }
        if (EEL_GROUP_HOT(g) && refreshHot) EEL_CalcObjectMer(map, e);
        *out = u.group.mer;
        return 0;
    }
    case EEL_CLASS_POLYLINE: *out = u.polyline.mer; return 0;
    case EEL_CLASS_PATH: *out = u.path.mer; return 0;
    case EEL_CLASS_REGION: *out = u.region.mer; return 0;
    case EEL_CLASS_INFINITE: *out = u.infinite.mer; return 0;
    case EEL_CLASS_POLYGON: *out = u.polygon.mer; return 0;
    case EEL_CLASS_DIAMOND: *out = u.diamond.mer; return 0;
    case EEL_CLASS_TEXT: *out = u.text.mer; return 0;
    case EEL_CLASS_ANNOTATION:
        if (map) EGF_CalcAnnotnMer(e, map);
        *out = u.annotation.mer;
        return 0;
    case EEL_CLASS_ICON:
        if (map) EGF_CalcIconMer(e, map);
        *out = u.icon.mer;
        return 0;
    case EEL_CLASS_FTEXT: *out = u.ftext.mer; return 0;
    case EEL_CLASS_CLOUD: *out = u.cloud.mer; return 0;
    case EEL_CLASS_ARC: *out = EGF_CalcArcMer(e); return 0;
    case EEL_CLASS_LINE: *out = EGF_CalcLineMer(e); return 0;
    case EEL_CLASS_ELLIPSE: *out = EGF_CalcEllipseMer(e); return 0;
    case EEL_CLASS_ARROW: *out = EGF_CalcArrowMer(e); return 0;
    case EEL_CLASS_PASTE: *out = EGF_CalcPasteMer(e); return 0;
    case EEL_CLASS_VIEWPORT: *out = EGF_CalcVportMer(e); return 0;
    case EEL_CLASS_CROSSOUT: *out = EGF_CalcCrossoutMer(e); return 0;
    case EEL_CLASS_HIGHLIGHT: EGF_CalcHighlightMer(out, e, map); return 0;
    case EEL_CLASS_METAFILE: *out = EGF_CalcMetafileMer(e); return 0;
    case EEL_CLASS_3D:
    case EEL_CLASS_NONE: *out = {EEL_MER_EMPTY, EEL_MER_EMPTY, EEL_MER_EMPTY, EEL_MER_EMPTY}; return 0;
    default: return -1;
    }
}

// Classes whose rectangle comes from their own points at every request and that have no
// members: refreshing one keeps nothing.
bool NothingToRefresh(int32_t cls) {
    switch (cls) {
    case EEL_CLASS_ARC:
    case EEL_CLASS_LINE:
    case EEL_CLASS_ELLIPSE:
    case EEL_CLASS_ARROW:
    case EEL_CLASS_PASTE:
    case EEL_CLASS_CROSSOUT:
    case EEL_CLASS_METAFILE:
    case EEL_CLASS_FTEXT:
    case EEL_CLASS_VIEWPORT:
    case EEL_CLASS_INFINITE:
    case EEL_CLASS_3D:
    case EEL_CLASS_NONE: return true;
    default: return false;
    }
}

// Refreshes the cache of a class that keeps one; false for the classes that have no MER
// routine at all.
bool Refresh(EEL_OBJECT* e, const MPL_Map* map) {
    switch (eel::ClassOf(e)) {
    case EEL_CLASS_POLYLINE: EGF_CalcPolylineMer(e, map); return true;
    case EEL_CLASS_POLYGON: EGF_CalcPolygonMer(e, map); return true;
    case EEL_CLASS_TEXT: EGF_CalcTextMer(e, map); return true;
    case EEL_CLASS_ANNOTATION: EGF_CalcAnnotnMer(e, map); return true;
    case EEL_CLASS_ICON: EGF_CalcIconMer(e, map); return true;
    case EEL_CLASS_CLOUD: EGF_CalcCloudMer(e, map); return true;
    case EEL_CLASS_DIAMOND: EGF_CalcDiamondMer(e, map); return true;
    case EEL_CLASS_HIGHLIGHT: {
        EEL_MER scratch;
        EGF_CalcHighlightMer(&scratch, e, map);
        return true;
    }
    case EEL_CLASS_COMPLEX: EGF_CalcComplexlineMer(e, map); return true;
    case EEL_CLASS_REGION: EGF_CalcRegionMer(e, map); return true;
    case EEL_CLASS_PATH: {
        EEL_MER scratch;
        EEL_CalcPathMer(&scratch, e, map);
        return true;
    }
    // Computed on request: nothing to keep.
    case EEL_CLASS_ARC:
    case EEL_CLASS_LINE:
    case EEL_CLASS_ELLIPSE:
    case EEL_CLASS_ARROW:
    case EEL_CLASS_PASTE:
    case EEL_CLASS_CROSSOUT:
    case EEL_CLASS_METAFILE:
    // The formatted-text library refreshes its own when it is present.
    case EEL_CLASS_FTEXT:
    case EEL_CLASS_GROUP:
    case EEL_CLASS_VIEWPORT:
    case EEL_CLASS_INFINITE:
    case EEL_CLASS_3D: return true;
    default: return false;
    }
}

// The union of two rectangles as EEL_ExpandMer makes it, inside the library's passes.
inline void Widen(EEL_MER& a, const EEL_MER& b) {
    if (!Empty(b)) eel::TakeIn(a, b);
}

// mapKnown: as CalcTextMerUnderMap has it, kept through the walk's texts and lost at any
// element of a class outside the common ones.
int32_t RefreshProc(void* first, EEL_OBJECT* e, EEL_ENUMCTX* ctx, bool& mapKnown) {
    if (!e) return 0;
    auto* map = static_cast<const MPL_Map*>(first);
    const int32_t cls = eel::ClassOf(e);
    if (ctx->beforeCall && cls == EEL_CLASS_GROUP) {
        EEL_InitMer(&e->u.group.mer);
        return 0;
    }
    // The commonest classes refreshed and taken in one step, as Refresh and MerOf do them.
    EEL_MER m;
    switch (cls) {
    case EEL_CLASS_POLYLINE: EGF_CalcPolylineMer(e, map), m = e->u.polyline.mer; break;
    case EEL_CLASS_POLYGON: EGF_CalcPolygonMer(e, map), m = e->u.polygon.mer; break;
    case EEL_CLASS_TEXT: mapKnown = eel::CalcTextMerUnderMap(e, map, mapKnown), m = e->u.text.mer; break;
    case EEL_CLASS_LINE: m = EGF_CalcLineMer(e); break;
    default:
        mapKnown = false;
        if (!Refresh(e, map) || MerOf(e, &m, map, false) != 0) return 0;
        break;
    }
    if (ctx->container) Widen(ctx->container->u.group.mer, m);
    return 0;
}

EEL_MER* ContainerMer(EEL_OBJECT* c) {
    switch (eel::ClassOf(c)) {
    case EEL_CLASS_GROUP: return &c->u.group.mer;
    case EEL_CLASS_PATH: return &c->u.path.mer;
    case EEL_CLASS_COMPLEX: return &c->u.complex.mer;
    default: return nullptr;
    }
}

int32_t SelectedProc(void* first, EEL_OBJECT* e, VXLPARAM user, EEL_ENUMCTX*) {
    EEL_MER m;
    if (e && MerOf(e, &m, static_cast<const MPL_Map*>(first), true) == 0)
        EEL_ExpandMer(reinterpret_cast<EEL_MER*>(user), &m);
    return 0;
}

const MPL_Map* LayerMap(OBJ_Object* view, OBJ_Object* layer) {
    return reinterpret_cast<const MPL_Map*>(ISL_GetViewProperty(view, layer, DOC_VIEW_MAP));
}

} // namespace

void EEL_InitMer(EEL_MER* m) {
    if (m) *m = {EEL_MER_EMPTY, EEL_MER_EMPTY, EEL_MER_EMPTY, EEL_MER_EMPTY};
}

void EEL_ExpandMer(EEL_MER* a, const EEL_MER* b) {
    if (a && b) Widen(*a, *b);
}

int32_t EEL_GetObjectMer(EEL_OBJECT* e, EEL_MER* out, const MPL_Map* map) { return eel::ObjectMer(e, out, map); }

int32_t eel::ObjectMer(EEL_OBJECT* e, EEL_MER* out, const MPL_Map* map) {
    if (!e || !out) return -1;
    return MerOf(e, out, map, true);
}

int32_t EEL_CalcObjectMer(const MPL_Map* map, EEL_OBJECT* e) {
    // The hit tests refresh every element under the pointer: one whose rectangle is worked
    // out at every request would only compute a rectangle that is thrown away.
    if (e && NothingToRefresh(eel::ClassOf(e))) return 0;
    // The walk of EEL_EnumerateMapptr with the step seen into: a layer's closing pass takes
    // it once per element.
    struct Step {
        bool mapKnown = false;
        int32_t operator()(void* first, EEL_OBJECT* x, EEL_ENUMCTX* ctx) { return RefreshProc(first, x, ctx, mapKnown); }
    } step;
    const eel::TextFontBurst texts;
    return eel::WalkTree(const_cast<MPL_Map*>(map), e, EEL_FILTER_LIVE_AROUND, step);
}

int32_t EEL_CalcGroupMer(const MPL_Map* map, EEL_OBJECT* g) {
    if (!g || eel::ClassOf(g) != EEL_CLASS_GROUP) return -1;
    if (EEL_GROUP_MSK(g->u.group.groupFlags)) {
        EEL_OBJECT* first = g->u.group.first;
        if (!first) return 0;
        EEL_CalcObjectMer(map, first);
        EEL_MER m;
        if (MerOf(first, &m, map, false) == 0) g->u.group.mer = m;
        return 0;
    }
    return EEL_CalcObjectMer(map, g);
}

int32_t EEL_CalcPathMer(EEL_MER* out, EEL_OBJECT* path, const MPL_Map* map) {
    if (!path || eel::ClassOf(path) != EEL_CLASS_PATH) return -1;
    EEL_InitMer(&path->u.path.mer);
    EEL_OBJECT* cursor = nullptr;
    while (EEL_GetNextObject(path, &cursor, EEL_FILTER_OWN_ALL)) {
        switch (eel::ClassOf(cursor)) {
        case EEL_CLASS_GROUP:
        case EEL_CLASS_VIEWPORT:
        case EEL_CLASS_EXTENDED:
        case EEL_CLASS_HOTSPOT:
        case EEL_CLASS_INFINITE:
        case EEL_CLASS_PATH: continue;   // a nested path would widen by its own members
        default: break;
        }
        if (!Refresh(cursor, map)) continue;
        EEL_MER m;
        if (MerOf(cursor, &m, map, false) == 0) EEL_ExpandMer(&path->u.path.mer, &m);
    }
    if (out) *out = path->u.path.mer;
    return 0;
}

int32_t EEL_StoreObject(EEL_OBJECT* c, EEL_OBJECT* e, const MPL_Map* map) {
    if (!c || !e) return -1;
    eel::Touch(c);
    EEL_CalcObjectMer(map, e);
    EEL_AppendObject(c, e);
    EEL_MER m;
    EEL_MER* cm = ContainerMer(c);
    if (cm && MerOf(e, &m, map, false) == 0) EEL_ExpandMer(cm, &m);
    return 0;
}

namespace eel {

int32_t FrameMer(EEL_OBJECT* e, EEL_MER* out, const MPL_Map* map) {
    EEL_CalcObjectMer(map, e);
    return MerOf(e, out, map, true);
}

int32_t MerToFrame(const EEL_MER& m, MPL_Rect* out, const MPL_Map* map) {
    if (Empty(m)) return -1;
    MPL_XWORKtoDISP(&m, out, map);
    // Growing saturates: a frame clamped at the edge of the range stays ordered.
    *out = {Sat(int64_t(out->x1) - 2), Sat(int64_t(out->x2) + 2), Sat(int64_t(out->y1) - 2),
            Sat(int64_t(out->y2) + 2)};
    return 0;
}

} // namespace eel

int32_t EEL_GetObjectMerInDSP(EEL_OBJECT* e, MPL_Rect* out, const MPL_Map* map) {
    // Without a map there is no display to turn the rectangle into.
    if (!e || !out || !map) return -1;
    EEL_MER m;
    if (eel::FrameMer(e, &m, map) != 0) return -1;
    return eel::MerToFrame(m, out, map);
}

int32_t EEL_GetObjectCenter(EEL_OBJECT* e, EEL_POINT* out, const MPL_Map* map) {
    EEL_MER m;
    if (!e || !out || MerOf(e, &m, map, true) != 0) return -1;
    *out = {eel::Sat(m.x1 + (int64_t(m.x2) - m.x1) / 2), eel::Sat(m.y1 + (int64_t(m.y2) - m.y1) / 2)};
    return 0;
}

EEL_MER* EEL_GetSelectedObjectsMer(OBJ_Object* layer, EEL_MER* out) {
    EEL_EDTDESC* d = LayerData(layer);
    if (!d || !out) return nullptr;
    EEL_InitMer(out);
    EEL_EnumerateMapptr(LayerMap(nullptr, layer), d->root, 0x7234, SelectedProc, VXLPARAM(out));
    return out;
}

int32_t EEL_GetElementMer(OBJ_Object* view, MPL_Rect* out) {
    if (!view || !out) return -1;
    auto* layer = reinterpret_cast<OBJ_Object*>(ISL_GetProperty(view, DOC_PROP_VIEWDESC_OBJECT));
    EEL_EDTDESC* d = LayerData(layer);
    if (!d) return -1;
    const MPL_Map* map = LayerMap(view, layer);
    EEL_MER m, work;
    MerOf(d->root, &m, map, true);
    MPL_XWORKtoWORK(&m, &work);
    return MPL_WORKtoPAGE(&work, out, map);
}

int32_t EEL_ClipMer(EEL_OBJECT* e, VXLPARAM) {
    if (!e) return -1;
    int32_t cls = eel::ClassOf(e);
    if (cls == EEL_CLASS_GROUP) {
        EEL_MER m;
        MerOf(e, &m, nullptr, true);
    }
    return cls == 1 || (cls >= 4 && cls <= 12) || cls == 24 || cls == 26 ? 0 : -1;
}

int32_t EEL_CalcInfiniteMer(EEL_MER* out, EEL_OBJECT* e, const MPL_Map* map,
                            const EEL_VIEWREC* view, void* styleSet) {
    EEL_MER m;
    EEL_InitMer(&m);
    if (!e || eel::ClassOf(e) != EEL_CLASS_INFINITE) {
        if (out) *out = m;
        return -1;
    }
    EEL_INFINITE& l = e->u.infinite;
    EEL_MEAS width{MPL_UNIT_PIXELS, 0, 0.0};
    if (int32_t(l.styleNumber) > 0) {
        int32_t length = 0;
        void* data = nullptr;
        auto* list = static_cast<STYLE_List*>(styleSet);
        // The style's data must at least hold the line attributes it is read as.
        if (!list || STYLE_QueryData(list, int32_t(l.styleNumber), &length, &data) != 0 || !data ||
            length < int32_t(sizeof(EEL_LineParms))) {
            l.mer = m;
            if (out) *out = m;
            return -1;
        }
        memcpy(&width, data, sizeof width);
    }
    int32_t px = EGF_GetPixelMeas(&width, map) / 4096;
    if (px < 1) px = 1;
    int32_t half = eel::Sat(int64_t(px / 2) * 4096);
    if (l.direction.slope == MPL_UNDEFINED_F && l.direction.intercept == MPL_UNDEFINED_F)
        EGF_LineFromPoints(&l.direction, &l.pointA, &l.pointB);
    if (view && map) {
        MPL_Rect r;
        MPL_DISPtoXWORK(&view->dispRect, &r, map);
        int32_t x1 = std::min(r.x1, r.x2), x2 = std::max(r.x1, r.x2);
        int32_t y1 = std::min(r.y1, r.y2), y2 = std::max(r.y1, r.y2);
        EEL_POINT p1{}, p2{};
        // A line that misses the window keeps its own points.
        if (EGF_ClipLineByRect(&p1, &p2, x1, x2, y1, y2, &l.direction) == 0) {
            bool nearA = MPL_DistPtToPt(&p1, &l.pointA) < MPL_DistPtToPt(&p1, &l.pointB);
            if (l.kind == 1) l.pointB = nearA ? p2 : p1;
            else if (l.kind == 2) l.pointA = nearA ? p1 : p2;
            else l.pointA = p1, l.pointB = p2;
        }
    }
    for (const EEL_POINT& p : {l.pointA, l.pointB}) {
        EEL_MER b{eel::Sat(int64_t(p.x) - half), eel::Sat(int64_t(p.x) + half),
                  eel::Sat(int64_t(p.y) - half), eel::Sat(int64_t(p.y) + half)};
        EEL_ExpandMer(&m, &b);
    }
    l.mer = m;
    if (out) *out = m;
    return 0;
}
