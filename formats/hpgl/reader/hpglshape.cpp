// A wedge is an arc about the pen made into points by the element library, closed through the
// centre (a whole turn, not).
#include "hpglshape.h"

#include "hpgl_parse.h"
#include "hpglpath.h"
#include "hpglpoly.h"

#include "vx/eel.h"

#include <cmath>
#include <vector>

void HpglHandleWedge(void* group, int32_t second) {
    HpglPageState& s = HpglState().S;
    const HpglReadRecord& r = HpglState().R;
    const int32_t penX = s.PenX, penY = s.PenY;
    HpglSkipBlanks();
    double radius = ReadPlotterValue();
    if (s.Mode.ScalingActive) radius = std::trunc(radius * (std::fabs(s.ScaleX) + std::fabs(s.ScaleY)) * 0.5);
    if (radius == 0) radius = 1;
    double start = HasParameter() ? HpglReadReal() : 0.0;
    const double sweep = HasParameter() ? HpglReadReal() : 0.0;
    while (HasParameter()) ReadInteger();  // the chord angle
    if (r.Rotation != 0 && s.RotateVectors == 1) start += r.Rotation;
    if (radius < 0) start += 180;  // the radius stays negative in the arc
    const double from = sweep >= 0 ? start : start + sweep, to = sweep >= 0 ? start + sweep : start;
    if (s.LoadingPage && group && second == 'W') {
        EEL_OBJECT arc{};
        arc.type = EEL_TYPE_ARC;
        EEL_ARC& a = arc.u.arc;
        a.centre = EEL_POINT{penX, HpglNegY(penY)};
        a.radius = EEL_POINT{HpglTruncInt(radius), HpglTruncInt(radius)};
        a.startAngle = HpglTruncInt(from * 1e6);
        a.endAngle = HpglTruncInt(to * 1e6);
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
            pts.insert(pts.end(), l.points, l.points + l.pointCount);
            EEL_DestroyObject(line);
            EEL_OBJECT t{};
            t.type = EEL_TYPE_POLYGON;
            EEL_POLYGON& p = t.u.polygon;
            HpglPolygonBody(p);
            p.curveFlags = 1;
            p.points = pts.data();
            p.pointCount = uint32_t(pts.size());
            HpglPolygonStored(EEL_PutPolygon(static_cast<EEL_OBJECT*>(group), &t, static_cast<const MPL_Map*>(s.ElementMap)));
        }
    }
    s.PenX = penX;
    s.PenY = penY;
    s.PageHasContent = 1;
    s.DrawnThisRead = 1;
}
