// Object snap: the key points of every element kind (ends and middles of segments, centres
// and quadrants, nodes, insertion points), the nearest one to the pointer, and the marker
// that follows it while the measurement window is open.
#include <cmath>
#include <cstring>

#include <algorithm>
#include <initializer_list>

#include "edt_draw.h"
#include "edt_entries.h"
#include "vx/cfg.h"
#include "vx/cfg_rec.h"
#include "vx/stubs.h"

namespace vx::edt {

int32_t SegmentDistance(const MPL_Point& a, const MPL_Point& b, const MPL_Point& p) {
    auto clamp = [](int64_t v) { return int32_t(std::min<int64_t>(v, INT32_MAX)); };
    if (a.x == b.x) return clamp(std::llabs(int64_t(a.x) - p.x));
    if (a.y == b.y) return clamp(std::llabs(int64_t(a.y) - p.y));
    const double d = SEL_MATH_DistancePointLine(a.x, a.y, b.x, b.y, p.x, p.y);
    return std::isfinite(d) && d < 2147483647.0 ? int32_t(d) : INT32_MAX;
}

int32_t snap_SegmentDistance(const MPL_Point& a, const MPL_Point& b, const MPL_Point& p) {
    return SegmentDistance(a, b, p);
}

namespace {

constexpr double kRadPerDeg = 0.01745329251888889;

struct Rules {
    const MPL_Map* map;
    MPL_Point cursor;  // display
    OBJ_Object* layer;
    int32_t mask;

    MPL_Point Disp(const MPL_Point& xwork) const {
        MPL_Point d{};
        MPL_PT_XWORKtoDISP(&xwork, &d, map);
        return d;
    }
    int32_t Dist(const MPL_Point& disp) const { return MPL_DistPtToPt(&disp, &cursor); }

    // Start, end and middle; a segment under 2 display pixels is its start as a node.
    [[gnu::used]] KeyPoint snap_SegmentPoints(const MPL_Point& s, const MPL_Point& e, const MPL_Point& m) const {
        const MPL_Point ds = Disp(s), de = Disp(e);
        KeyPoint k;
        if (MPL_DistPtToPt(&ds, &de) < 2) {
            k.kind = SNAP_NODE, k.point = s, k.distance = Dist(ds);
            return k;
        }
        const MPL_Point dm = Disp(m);
        const struct {
            MPL_Point work, disp;
            int32_t kind;
        } c[] = {{s, ds, SNAP_ENDPOINT}, {e, de, SNAP_ENDPOINT}, {m, dm, SNAP_MIDPOINT}};
        for (const auto& x : c) {
            const int32_t d = Dist(x.disp);
            if (d < k.distance) k.kind = x.kind, k.point = x.work, k.distance = d;
        }
        return k;
    }
    [[gnu::used]] KeyPoint snap_SegmentPoints(const MPL_Point& s, const MPL_Point& e) const {
        MPL_Point m{};
        MPL_CalcMidpoint(&s, &e, &m);
        return snap_SegmentPoints(s, e, m);
    }

    [[gnu::used]] KeyPoint snap_BoxPoints(const MPL_Point* c) const {
        const MPL_Point d[4] = {Disp(c[0]), Disp(c[1]), Disp(c[2]), Disp(c[3])};
        int best = 0;
        int32_t bd = INT32_MAX;
        for (int i = 0; i < 4; i++) {
            const int32_t dd = snap_SegmentDistance(d[i], d[(i + 1) % 4], cursor);
            if (dd < bd || i == 0) bd = dd, best = i;
        }
        return snap_SegmentPoints(c[best], c[(best + 1) % 4]);
    }

    // The thinning distance of dense lists, in extended work units.
    int32_t Thinning() const {
        const int32_t per = MPL_SC_DISPtoXWORK(1 << 16, map);
        const double f = per > 0 ? 65536.0 / double(per) : 0.0;  // display pixels per unit
        int32_t t = 0;
        if (f < 0.00002) t = 1;
        else if (f < 0.00005) t = 3;
        else if (f < 0.0002) t = 6;
        else if (f < 0.0005) t = 7;
        return t ? MPL_SC_DISPtoXWORK(t, map) / 16 : 0;
    }

    [[gnu::used]] KeyPoint snap_PolylinePoints(const MPL_Point* p, uint32_t n, bool closed) const {
        if (!p || n == 0) return {};
        if (n <= 2) return snap_SegmentPoints(p[0], p[n == 1 ? 0 : 1]);
        const int64_t t = Thinning();
        MPL_Point start = p[0], last = p[0], bs = p[0], be = p[0];
        MPL_Point dlast = Disp(last);
        int32_t bd = INT32_MAX;
        bool any = false;
        for (uint32_t i = 1; i < n; i++) {
            const MPL_Point& q = p[i];
            if (std::llabs(int64_t(q.x) - last.x) <= t && std::llabs(int64_t(q.y) - last.y) <= t) continue;
            const MPL_Point dq = Disp(q);
            const int32_t d = snap_SegmentDistance(dlast, dq, cursor);
            if (!any || d < bd) bd = d, bs = last, be = q, any = true;
            last = q, dlast = dq;
        }
        if (closed && (last.x != start.x || last.y != start.y)) {
            const int32_t d = snap_SegmentDistance(dlast, Disp(start), cursor);
            if (!any || d < bd) bs = last, be = start, any = true;
        }
        return snap_SegmentPoints(bs, be);
    }

    [[gnu::used]] KeyPoint snap_CirclePoints(const MPL_Point& c, const MPL_Point& k) const {
        const int64_t r = std::llabs(int64_t(k.x) - c.x);
        const MPL_Point dc = Disp(c), dk = Disp(k);
        const int64_t R = std::llabs(int64_t(dk.x) - dc.x);
        KeyPoint out;
        const int32_t d = Dist(dc);
        if (double(d) < 0.75 * double(R)) {
            out.kind = SNAP_CENTRE, out.point = c, out.distance = d;
            return out;
        }
        auto sat = [](int64_t v) { return int32_t(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); };
        const MPL_Point dq[4] = {{sat(dc.x - R), dc.y}, {dc.x, sat(dc.y - R)}, {sat(dc.x + R), dc.y}, {dc.x, sat(dc.y + R)}};
        const MPL_Point wq[4] = {{sat(c.x - r), c.y}, {c.x, sat(c.y - r)}, {sat(c.x + r), c.y}, {c.x, sat(c.y + r)}};
        for (int i = 0; i < 4; i++) {
            const int32_t dd = Dist(dq[i]);
            if (dd < out.distance) out.kind = SNAP_QUADRANT, out.point = wq[i], out.distance = dd;
        }
        return out;
    }

    [[gnu::used]] KeyPoint snap_EllipsePoints(const MPL_Point& c, const MPL_Point& k, int32_t rotation) const {
        const int64_t rx = std::llabs(int64_t(k.x) - c.x), ry = std::llabs(int64_t(k.y) - c.y);
        const MPL_Point dc = Disp(c), dk = Disp(k);
        const int64_t Rx = std::llabs(int64_t(dk.x) - dc.x), Ry = std::llabs(int64_t(dk.y) - dc.y);
        KeyPoint out;
        const int32_t d = Dist(dc);
        if (double(d) < 0.75 * double(Rx) && double(d) < 0.75 * double(Ry)) {
            out.kind = SNAP_CENTRE, out.point = c, out.distance = d;
            return out;
        }
        auto sat = [](int64_t v) { return int32_t(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); };
        MPL_Point dq[4] = {{sat(dc.x - Rx), dc.y}, {dc.x, sat(dc.y - Ry)}, {sat(dc.x + Rx), dc.y}, {dc.x, sat(dc.y + Ry)}};
        MPL_Point wq[4] = {{sat(c.x - rx), c.y}, {c.x, sat(c.y - ry)}, {sat(c.x + rx), c.y}, {c.x, sat(c.y + ry)}};
        int best = -1;
        for (int i = 0; i < 4; i++) {
            if (rotation) EEL_RotatePointByXAngle(rotation, &dc, &dq[i]);
            const int32_t dd = Dist(dq[i]);
            if (dd < out.distance) out.distance = dd, best = i;
        }
        if (best < 0) return {};
        if (rotation) EEL_RotatePointByXAngle(rotation, &c, &wq[best]);
        out.kind = SNAP_QUADRANT, out.point = wq[best];
        return out;
    }

    static MPL_Point ArcPoint(const MPL_Point& c, int32_t rx, int32_t ry, double theta) {
        const double x = double(c.x) + double(rx) * std::cos(theta), y = double(c.y) - double(ry) * std::sin(theta);
        auto sat = [](double v) { return int32_t(std::clamp(std::trunc(v), double(INT32_MIN), double(INT32_MAX))); };
        return {sat(x), sat(y)};
    }

    [[gnu::used]] KeyPoint snap_ArcPoints(const EEL_ARC& a) const {
        const MPL_Point& c = a.centre;
        const int32_t rx = int32_t(std::min<int64_t>(std::llabs(int64_t(a.radius.x)), INT32_MAX));
        const int32_t ry = int32_t(std::min<int64_t>(std::llabs(int64_t(a.radius.y)), INT32_MAX));
        int32_t ds = MPL_XANG_WORKtoDISP(a.startAngle, &map->rotation);
        int32_t de = MPL_XANG_WORKtoDISP(a.endAngle, &map->rotation);
        if (MPL_GetMirror(map)) std::swap(ds, de);
        MPL_NormalizeStartEndXAngles(&ds, &de);
        // The normalising folds a stored full turn (0 to 360 degrees) onto no sweep at all.
        const int64_t stored = std::llabs(int64_t(a.endAngle) - a.startAngle);
        if (int64_t(de) - ds >= 359900000 || stored >= 359900000) {
            const MPL_Point k{int32_t(std::clamp<int64_t>(int64_t(c.x) + rx, INT32_MIN, INT32_MAX)), c.y};
            return snap_CirclePoints(c, k);
        }
        // The work points from the work angles; the display ones are their conversions.
        int32_t ws = a.startAngle, we = a.endAngle;
        MPL_NormalizeStartEndXAngles(&ws, &we);
        const double ts = double(ws) * 1e-6 * kRadPerDeg, te = double(we) * 1e-6 * kRadPerDeg;
        const MPL_Point s = ArcPoint(c, rx, rx, ts), e = ArcPoint(c, rx, rx, te);
        const MPL_Point dS = Disp(s), dE = Disp(e);
        KeyPoint out;
        if (dS.x == dE.x && dS.y == dE.y) {
            out.kind = SNAP_NODE, out.point = s, out.distance = Dist(dS);
            return out;
        }
        const MPL_Point m = ArcPoint(c, rx, ry, (ts + te) * 0.5);
        const struct {
            MPL_Point work;
            int32_t kind;
        } cand[] = {{s, SNAP_ENDPOINT}, {e, SNAP_ENDPOINT}, {m, SNAP_MIDPOINT}};
        for (const auto& x : cand) {
            const int32_t d = Dist(Disp(x.work));
            if (d < out.distance) out.kind = x.kind, out.point = x.work, out.distance = d;
        }
        return out;
    }

    // The pasted raster's corners, turned with it, by the box rule.
    [[gnu::used]] KeyPoint snap_PastePoints(const EEL_OBJECT* e) const {
        const EEL_MER& r = e->u.paste.rect;
        MPL_Point c[4] = {{r.x1, r.y1}, {r.x2, r.y1}, {r.x2, r.y2}, {r.x1, r.y2}};
        if (e->u.paste.rotation)
            for (int i = 1; i < 4; i++) EEL_RotatePointByAngle(e->u.paste.rotation, &c[0], &c[i]);
        return snap_BoxPoints(c);
    }

    [[gnu::used]] KeyPoint snap_TextCorners(const EEL_TEXT& t) const {
        const MPL_Point& a = t.anchor;
        const EEL_MER& r = t.mer;
        MPL_Point c[4] = {a};
        if (std::llabs(int64_t(a.y) - r.y1) > std::llabs(int64_t(a.y) - r.y2)) {
            c[1] = {r.x1, r.y1}, c[2] = {r.x2, r.y1}, c[3] = {r.x2, r.y2};
        } else {
            c[1] = {r.x2, r.y1}, c[2] = {r.x2, r.y2}, c[3] = {r.x1, r.y2};
        }
        KeyPoint out;
        for (int i = 0; i < 4; i++) {
            const int32_t d = Dist(Disp(c[i]));
            if (d < out.distance) out.kind = i == 0 ? SNAP_INSERTION : SNAP_NODE, out.point = c[i], out.distance = d;
        }
        return out;
    }

    KeyPoint Members(EEL_OBJECT* container, int depth) const {
        KeyPoint best;
        EEL_OBJECT* m = nullptr;
        for (int guard = 0; EEL_GetNextObject(container, &m, EEL_FILTER_OWN_ALL) && m && guard < (1 << 22); guard++) {
            const KeyPoint k = Of(m, depth + 1);
            if (k.kind && k.distance < best.distance) best = k;
        }
        return best;
    }

    // The end of a path member, at its start or its end; false when it has none.
    static bool EndOf(const EEL_OBJECT* e, bool atEnd, MPL_Point* out) {
        switch (EGF_GetObjectClass(e)) {
        case EEL_CLASS_LINE: *out = atEnd ? e->u.line.end : e->u.line.start; return true;
        case EEL_CLASS_POLYLINE:
            if (!e->u.polyline.points || !e->u.polyline.pointCount) return false;
            *out = e->u.polyline.points[atEnd ? e->u.polyline.pointCount - 1 : 0];
            return true;
        case EEL_CLASS_POLYGON:
            if (!e->u.polygon.points || !e->u.polygon.pointCount) return false;
            *out = e->u.polygon.points[atEnd ? e->u.polygon.pointCount - 1 : 0];
            return true;
        case EEL_CLASS_ARC: {
            int32_t s = e->u.arc.startAngle, en = e->u.arc.endAngle;
            MPL_NormalizeStartEndXAngles(&s, &en);
            const int32_t rx = int32_t(std::min<int64_t>(std::llabs(int64_t(e->u.arc.radius.x)), INT32_MAX));
            *out = ArcPoint(e->u.arc.centre, rx, rx, double(atEnd ? en : s) * 1e-6 * kRadPerDeg);
            return true;
        }
        default: return false;
        }
    }

    KeyPoint Path(EEL_OBJECT* p, int depth) const {
        KeyPoint best = Members(p, depth);
        if (!(p->u.path.outlineMode & 3u)) return best;
        EEL_OBJECT* first = p->u.path.first;
        EEL_OBJECT* last = p->u.path.last;
        MPL_Point s{}, e{};
        // The closing segment whenever both ends exist, whatever their coordinates.
        if (!first || !last || !EndOf(first, false, &s) || !EndOf(last, true, &e)) return best;
        KeyPoint k = snap_SegmentPoints(s, e);
        if (mask != SNAP_ANY && !(k.kind & mask)) k.kind = 0;
        if (k.kind && k.distance < best.distance) best = k;
        return best;
    }

    KeyPoint FormattedText(EEL_OBJECT* e, int depth) const {
        auto* tree = static_cast<EEL_OBJECT*>(ETX_ObjQueryStdObj(e->u.ftext.textObject, 1, 0));
        if (!tree) return {};
        // Moved and turned on a copy: the text's own drawing stays as it is.
        EEL_OBJECT* copy = EEL_CopyObject(tree);
        if (!copy) return {};
        const MPL_Point pos = e->u.ftext.position;
        EEL_MoveObject(nullptr, copy, pos.x, pos.y);
        if (copy->type == EEL_TYPE_PATH && e->u.ftext.angle) EEL_RotateObject(nullptr, copy, &pos, e->u.ftext.angle, 0);
        const KeyPoint k = Of(copy, depth + 1);
        EEL_DestroyObject(copy);
        return k;
    }

    // The key point of one element with the mask applied.
    KeyPoint Of(EEL_OBJECT* e, int depth) const {
        KeyPoint k = depth > 64 ? KeyPoint{} : Raw(e, depth);
        if (k.kind && mask != SNAP_ANY && !(k.kind & mask)) k.kind = 0;
        return k;
    }

    KeyPoint Raw(EEL_OBJECT* e, int depth) const {
        switch (e->type) {
        case 1: return Members(e, depth);
        case 3:
            if (!e->u.polygon.points || e->u.polygon.pointCount < 4) return {};
            return snap_BoxPoints(e->u.polygon.points);
        case 4: return snap_ArcPoints(e->u.arc);
        case 5: return snap_SegmentPoints(e->u.line.start, e->u.line.end);
        case 7: return snap_SegmentPoints(e->u.arrow.tail, e->u.arrow.tip);
        case 6: return snap_EllipsePoints(e->u.ellipse.centre, e->u.ellipse.corner, e->u.ellipse.rotation);
        case 8: return snap_PolylinePoints(e->u.polyline.points, e->u.polyline.pointCount, false);
        case 9: {
            const EEL_POLYGON& g = e->u.polygon;
            uint64_t n = g.pointCount;
            if (g.partCount >= 2 && g.partSizes) {
                uint64_t sum = 0;
                for (uint32_t i = 0; i < g.partCount; i++) sum += g.partSizes[i];
                n = std::min<uint64_t>(sum, g.pointCount);
            }
            return snap_PolylinePoints(g.points, uint32_t(n), (g.curveFlags & 3u) != 0);
        }
        case 10: return snap_TextCorners(e->u.text);
        case 12: return snap_PastePoints(e);
        case 14: return snap_CirclePoints(e->u.ellipse.centre, e->u.ellipse.corner);
        case 26: return FormattedText(e, depth);
        case 33: return Path(e, depth);
        default: return {};
        }
    }
};

const CFG_MeasurementWindowSettings* Settings() {
    return static_cast<const CFG_MeasurementWindowSettings*>(CFG_GetDefaults(CFG_MEASUREMENT_WINDOW, 0));
}

} // namespace

} // namespace vx::edt

using namespace vx::edt;

VX_EXPORT int32_t snap_GetKindMask(void) {
    const CFG_MeasurementWindowSettings* s = Settings();
    if (!s) return SNAP_ENDPOINT;
    int32_t m = 0;
    if (s->snapEndpoint) m |= SNAP_ENDPOINT;
    if (s->snapMidpoint) m |= SNAP_MIDPOINT;
    if (s->snapCenter) m |= SNAP_CENTRE;
    if (s->snapNode) m |= SNAP_NODE;
    if (s->snapQuadrant) m |= SNAP_QUADRANT;
    if (s->snapInsertion) m |= SNAP_INSERTION;
    return m;
}

VX_EXPORT void snap_ShowKindStatus(int32_t kind) {
    int32_t id = 34048;
    switch (kind) {
    case SNAP_ENDPOINT: id = 3730; break;
    case SNAP_MIDPOINT: id = 3731; break;
    case SNAP_CENTRE: id = 3732; break;
    case SNAP_NODE: id = 3733; break;
    case SNAP_QUADRANT: id = 3734; break;
    case SNAP_INSERTION: id = 3736; break;
    default: break;
    }
    COM_StatusMsg(id);
}

VX_EXPORT int32_t snap_ElementPoint(OBJ_Object* layer, uint32_t kind, EEL_OBJECT* element, const MPL_Point* cursor,
                                    MPL_Point* point, int32_t* distance, int32_t mask, const MPL_Map* map) {
    if (distance) *distance = 2147483647;
    if (!element || !cursor || !point || !map) return 0;
    Rules r{map, {}, layer, mask};
    MPL_PT_XWORKtoDISP(cursor, &r.cursor, map);
    // The kind asked for is the element's own, or a member's class for a formatted text.
    if (kind != element->type) return 0;
    const KeyPoint k = r.Of(element, 0);
    if (!k.kind) return 0;
    *point = k.point;
    if (distance) *distance = k.distance;
    return k.kind;
}

VX_EXPORT void snap_TrackMarker(COM_GUI* gui, OBJ_Object* layer, SEL_DSP* view, int32_t remove) {
    Ctx c;
    if (!Resolve(gui, &c) || !c.area) return;
    int32_t* s = c.area->snapMarker;
    const int32_t mask = snap_GetKindMask();
    const CFG_MeasurementWindowSettings* set = Settings();
    const bool on = set ? set->snapOn != 0 : true;
    auto takeAway = [&] {
        if (!s[0]) return;
        iEDT_DrawSnapToMarker(gui, layer, s[3], s[4], s[5], view);
        memset(s, 0, 6 * sizeof *s);
        snap_ShowKindStatus(0);
    };
    if (!remove && on && mask) {
        const MPL_Point cur{c.area->currentPoint[0], c.area->currentPoint[1]};
        MPL_Point p{};
        const int32_t k = iEDT_FindSnapToPoint(c.docwin, &cur, &p, mask, 10, 10);
        if (k) {
            if (s[0] && s[5] == k && s[3] == p.x && s[4] == p.y) return;
            takeAway();
            if (iEDT_DrawSnapToMarker(gui, layer, p.x, p.y, k, view)) {
                s[0] = 1, s[1] = cur.x, s[2] = cur.y, s[3] = p.x, s[4] = p.y, s[5] = k;
                snap_ShowKindStatus(k);
            }
            return;
        }
    }
    takeAway();
}
