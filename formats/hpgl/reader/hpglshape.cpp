// The shapes of one polygon element each. A wedge is an arc about the pen made into points by
// the element library, closed through the centre (a whole turn, not); FP fills every closed
// ring of the polygon buffer, rectangles their four corners.
#include "hpglshape.h"

#include "hpgl_parse.h"
#include "hpglfill.h"
#include "hpglpath.h"
#include "hpglpoly.h"

#include "vx/eel.h"
#include "vx/egf_shapes.h"
#include "vx/rmm.h"

#include <cmath>
#include <cstring>
#include <vector>

namespace {

// Scans call this as well as loads: HpglReadPage drops a later page whose PageHasContent is still
// 0.
void shapeDrawn() {
    HpglPageState& s = HpglState().S;
    s.PageHasContent = 1;
    s.DrawnThisRead = 1;
}

// Called while a page is loaded; HpglReaderRun clears ElementMap for a scan, so a scan has no map
// to pass here.
void putPolygon(void* group, EEL_OBJECT& t) {
    HpglPolygonStored(EEL_PutPolygon(static_cast<EEL_OBJECT*>(group), &t, static_cast<const MPL_Map*>(HpglState().S.ElementMap)));
}

}  // namespace

void HpglHandleWedge(void* group, int32_t second) {
    HpglPageState& s = HpglState().S;
    const HpglReadRecord& r = HpglState().R;
    // The pen is kept here and written back at the end, so it stays at the wedge's centre whatever
    // the calls between do to it.
    const int32_t penX = s.PenX, penY = s.PenY;
    HpglSkipBlanks();
    double radius = ReadPlotterValue();
    // The radius takes the mean of both scales: 10 with scales 2 and -4 becomes 10 * 6 * 0.5 = 30.
    // Absolute scales keep a mirrored axis from changing the radius's sign, which is tested below.
    if (s.Mode.ScalingActive) radius = std::trunc(radius * (std::fabs(s.ScaleX) + std::fabs(s.ScaleY)) * 0.5);
    // This also catches a radius the scaling cut to nothing: 1 at scales of 0.5 gives 0.5,
    // truncated to 0, and is drawn as 1.
    if (radius == 0) radius = 1;
    double start = HasParameter() ? HpglReadReal() : 0.0;
    const double sweep = HasParameter() ? HpglReadReal() : 0.0;
    while (HasParameter()) ReadInteger();  // the chord angle
    if (r.Rotation != 0 && s.RotateVectors == 1) start += r.Rotation;
    if (radius < 0) start += 180;  // the radius stays negative in the arc
    // The arc runs from the lower to the higher angle whichever way the sweep goes: start 90 with
    // sweep -30 gives from 60 to 90.
    const double from = sweep >= 0 ? start : start + sweep, to = sweep >= 0 ? start + sweep : start;
    if (!s.LoadingPage) {
        // A scan comes this far so that the parameters are consumed; the filled wedge then still
        // claims its shading palette, the outline does not.
        if (second == 'G') HpglShadingPalette();
    } else if (group) {
        EEL_OBJECT arc{};
        arc.type = EEL_TYPE_ARC;
        EEL_ARC& a = arc.u.arc;
        a.centre = EEL_POINT{penX, HpglNegY(penY)};
        a.radius = EEL_POINT{HpglTruncInt(radius), HpglTruncInt(radius)};
        // Angles are stored in millionths of a degree, so 90 becomes 90000000.
        a.startAngle = HpglTruncInt(from * 1e6);
        a.endAngle = HpglTruncInt(to * 1e6);
        // An end not beyond the start is moved on one turn: start 30 with sweep 0 ends at
        // 390000000. The sum is made as a double, so it cannot overflow an integer before
        // HpglTruncInt.
        if (a.endAngle <= a.startAngle) a.endAngle = HpglTruncInt(double(a.endAngle) + 360e6);
        a.line.width = HpglPenMeasure();
        a.line.colour = s.PenColour;
        a.line.lineStyle = uint32_t(HpglCurrentDashStyle(false));
        a.line.lineFlags = ((HpglState().Settings.PenStyle & 0xF) != 0 ? 1u : 0u) | (uint32_t(s.LineEndStyle & 0xff) << 3);
        a.penNumber = uint16_t(s.CurrentPen);
        a.arcFlags = 1;
        if (EEL_OBJECT* line = EEL_XlatArcToPolyline(&arc)) {
            const EEL_POLYLINE& l = line->u.polyline;
            // A whole turn is a disc's edge: it does not pass through the centre.
            std::vector<EEL_POINT> pts{sweep == 360 && l.pointCount ? l.points[0] : a.centre};
            // The points must be copied before the polyline is destroyed, since l refers into it.
            pts.insert(pts.end(), l.points, l.points + l.pointCount);
            EEL_DestroyObject(line);
            EEL_OBJECT t{};
            t.type = EEL_TYPE_POLYGON;
            EEL_POLYGON& p = t.u.polygon;
            HpglPolygonBody(p);
            p.curveFlags = 1;
            if (second == 'G') HpglFillAttributes(p, false);
            p.points = pts.data();
            p.pointCount = uint32_t(pts.size());
            putPolygon(group, t);
        }
    }
    s.PenX = penX;
    s.PenY = penY;
    shapeDrawn();
}

void HpglHandleRect(void* group, int32_t second) {
    HpglPageState& s = HpglState().S;
    const bool relative = second == 'R';
    // The polygon buffer is left before the parameter test, so an instruction without coordinates
    // empties it too.
    HpglPolyLeave();
    HpglSkipBlanks();
    if (!HasParameter()) return;
    double x = ReadPlotterValue(), y = HasParameter() ? ReadPlotterValue() : 0.0;
    if (!s.LoadingPage) {
        HpglShadingPalette();
        shapeDrawn();
        return;
    }
    // A relative corner is a displacement and turns as a vector; an absolute one turns as a point.
    if (HpglState().R.Rotation != 0 && s.RotateVectors == 1) {
        if (relative) HpglRotateVector(&x, &y);
        else RotatePoint(&x, &y);
    }
    // RR adds the mapped displacement to the pen, RA maps the corner itself. The unsigned sum
    // wraps on extreme input, where a signed one would be undefined.
    const int32_t x2 = relative ? int32_t(uint32_t(s.PenX) + uint32_t(MapDX(HpglTruncInt(x)))) : MapX(HpglTruncInt(x));
    const int32_t y2 = relative ? int32_t(uint32_t(s.PenY) + uint32_t(MapDY(HpglTruncInt(y)))) : MapY(HpglTruncInt(y));
    if (group) {
        // The corners go round the rectangle in order from the pen, so no edge crosses another;
        // the first is not repeated at the end.
        EEL_POINT corners[4] = {{s.PenX, HpglNegY(s.PenY)}, {s.PenX, HpglNegY(y2)}, {x2, HpglNegY(y2)}, {x2, HpglNegY(s.PenY)}};
        EEL_OBJECT t{};
        t.type = EEL_TYPE_POLYGON;
        EEL_POLYGON& p = t.u.polygon;
        HpglPolygonBody(p);
        p.fillRule = 0;
        HpglFillAttributes(p, false);
        p.points = corners;
        p.pointCount = 4;
        putPolygon(group, t);
    }
    shapeDrawn();
}

void HpglHandleFP(void* group) {
    HpglPageState& s = HpglState().S;
    if (!s.LoadingPage) {
        HpglShadingPalette();
        shapeDrawn();
        return;
    }
    // Every closed ring, closed by its first point whatever the pen did between.
    const int32_t rings = std::min(s.SubPolygonIndex, int32_t(kHpglPolygonSlots));
    std::vector<EEL_POINT> pts;
    std::vector<uint16_t> sizes;
    for (int32_t i = 0; i < rings; i++) {
        const auto* q = static_cast<const HpglPolyPoint*>(s.PolygonBuffer[i].Points);
        const int32_t n = s.PolygonBuffer[i].Count;
        // Empty slots are passed over, so sizes holds no zero entry and matches the runs in pts.
        if (!q || n <= 0) continue;
        for (int32_t k = 0; k < n; k++) pts.push_back(EEL_POINT{q[k].x, HpglNegY(q[k].y)});
        int32_t size = n;
        // A ring (0,0), (10,0), (10,10) gets (0,0) again and counts 4 points; one that already
        // ends on its first point is left as it is.
        if (q[n - 1].x != q[0].x || q[n - 1].y != q[0].y) {
            pts.push_back(EEL_POINT{q[0].x, HpglNegY(q[0].y)});
            size++;
        }
        sizes.push_back(uint16_t(size));
    }
    if (group && !pts.empty()) {
        EEL_OBJECT source{};
        source.type = EEL_TYPE_POLYGON;
        source.u.polygon.points = pts.data();
        source.u.polygon.pointCount = uint32_t(pts.size());
        source.u.polygon.partCount = uint32_t(sizes.size());
        source.u.polygon.partSizes = sizes.data();
        // The element library may hand the target fresh blocks: both are its own.
        EEL_OBJECT t{};
        t.type = EEL_TYPE_POLYGON;
        EEL_POLYGON& p = t.u.polygon;
        p.points = static_cast<EEL_POINT*>(RMM_AllocName(pts.size(), sizeof(EEL_POINT), __FILE__, __LINE__));
        p.partSizes = static_cast<uint16_t*>(RMM_AllocName(sizes.size(), sizeof(uint16_t), __FILE__, __LINE__));
        if (p.points && p.partSizes && EGF_CompressPolygon(&t, &source) == 0) {
            // The blocks and counts are taken out before p is filled for drawing and put back
            // after, so nothing written to p in between can lose them.
            EEL_POINT* points = p.points;
            uint16_t* parts = p.partSizes;
            const uint32_t count = p.pointCount, partCount = p.partCount;
            HpglPolygonBody(p);
            p.area.width.value = 0;
            HpglFillAttributes(p, true);
            p.points = points;
            p.pointCount = count;
            // A single ring goes out as a plain polygon without a part table.
            p.partCount = partCount <= 1 ? 0 : partCount;
            p.partSizes = partCount <= 1 ? nullptr : parts;
            putPolygon(group, t);
            // The part block returns to p because it may just have been replaced by null, and the
            // release below goes through p.
            p.partSizes = parts;
        }
        RMM_Free(p.points);
        RMM_Free(p.partSizes);
    }
    shapeDrawn();
}
