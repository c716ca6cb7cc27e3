// An arc is a counter-clockwise arc element from the smaller to the larger angle; a centre
// beyond the integer range draws a polyline of 5-degree steps instead. A circle is an ellipse
// element; in polygon mode each becomes buffer points.
#include "hpglarcs.h"

#include "hpgl_parse.h"
#include "hpglpath.h"
#include "hpglpoly.h"

#include "vx/eel.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// Turns the arc, circle and edge-rectangle instructions into elements of the group, or into points
// of the open sub-polygon while polygon mode is on. Each handler flushes or leaves the pending
// path, reads its parameters, works in plotter units with y upwards, and negates y where an
// element is built. Nothing is drawn unless LoadingPage is set, but parameters are still consumed
// and an arc still moves the pen, so a scan pass follows the same positions. All handlers share
// the one page state, and they read the pen position as the start of the arc, the centre of the
// circle or the first corner of the rectangle.
HpglPageState& arcState() { return HpglState().S; }

constexpr double kDegree = M_PI / 180.0;

// Both conditions are needed: a page rotation alone leaves vectors unturned until RotateVectors is
// 1.
bool rotating() { return HpglState().R.Rotation != 0 && arcState().RotateVectors == 1; }

// Bit 0 says that the low four bits of the pen style are not all zero, and the line end style
// starts at bit 3. The default PenStyle 16 has a zero low nibble, so with LineEndStyle 2 the
// result is 2 << 3 = 16.
uint32_t lineFlags() {
    const bool styled = (HpglState().Settings.PenStyle & 0xF) != 0;
    return (styled ? 1u : 0u) | (uint32_t(arcState().LineEndStyle & 0xff) << 3);
}

// Kept apart from the drawing itself: the callers set these marks even when LoadingPage is 0 and
// no element was put.
void contentDrawn() {
    HpglPageState& s = arcState();
    s.PageHasContent = 1;
    s.DrawnThisRead = 1;
}

// Reads surplus parameters away, so that none is left over for the next instruction.
void dropRest() {
    while (HasParameter()) ReadInteger();
}

// Sweep 0: a line from the pen to itself; no content of its own.
void zeroSweep(void* group) {
    // The pen stays where it is. In polygon mode the same point goes in twice, which keeps the
    // degenerate line as a pair of points.
    HpglPageState& s = arcState();
    if (!s.LoadingPage) return;
    if (s.Mode.PolygonMode) {
        HpglPolyAppend(s.PenX, s.PenY, s.Mode.PenDown);
        HpglPolyAppend(s.PenX, s.PenY, s.Mode.PenDown);
        return;
    }
    if (!group) return;
    EEL_OBJECT t{};
    t.type = EEL_TYPE_LINE;
    t.u.line.start = t.u.line.end = EEL_POINT{s.PenX, HpglNegY(s.PenY)};
    t.u.line.line.colour = s.PenColour;
    t.u.line.penNumber = uint16_t(s.CurrentPen);
    EEL_PutLine(static_cast<EEL_OBJECT*>(group), &t, static_cast<const MPL_Map*>(s.ElementMap));
}

// The centre beyond the integer range: a polyline from the pen in steps of 5 degrees.
void polylineArc(void* group, bool relative, double x, double y, double sweep) {
    HpglPageState& s = arcState();
    // The products stay doubles and are not truncated, because this path is taken when they do not
    // fit a 32-bit integer.
    double X = x * 4096.0, Y = y * 4096.0, cx, cy;
    if (relative) {
        // A relative centre is a vector: it is turned, scaled and added to the pen, without the
        // origin. An absolute centre is turned as a point and gets the origin added after scaling.
        if (rotating()) HpglRotateVector(&X, &Y);
        if (s.Mode.ScalingActive) {
            X *= s.ScaleX;
            Y *= s.ScaleY;
        }
        cx = s.PenX + X;
        cy = s.PenY + Y;
    } else {
        if (rotating()) RotatePoint(&X, &Y);
        cx = s.Mode.ScalingActive ? X * s.ScaleX + HpglOriginX() : X;
        cy = s.Mode.ScalingActive ? Y * s.ScaleY + HpglOriginY() : Y;
    }
    const double ex = s.PenX - cx, ey = s.PenY - cy;
    // Whole turns are dropped, since they would retrace the same points: 725 degrees leaves 5, and
    // 360 leaves 0, which gives just the start and the end point.
    const double turn = std::fmod(sweep, 360.0);
    // Turns the vector from centre to pen by the given angle. With the centre at (0, 0) and the
    // pen at (100, 0), 90 degrees gives about (0, 100).
    const auto at = [&](double degrees) {
        const double a = degrees * kDegree;
        return EEL_POINT{HpglTruncInt(cx + ex * std::cos(a) - ey * std::sin(a)), HpglTruncInt(cy + ex * std::sin(a) + ey * std::cos(a))};
    };
    std::vector<EEL_POINT> pts{EEL_POINT{s.PenX, s.PenY}};
    if (std::fabs(turn) > 5.0) {
        // Counts the points strictly between start and end. A turn of 12 degrees gives ceil(2.4) -
        // 1 = 2, at 5 and 10; a turn of 90 gives 17, so the end is not added twice.
        const int32_t k = int32_t(std::ceil(std::fabs(turn) / 5.0)) - 1;
        for (int32_t i = 1; i <= k; i++) pts.push_back(at(std::copysign(5.0 * i, turn)));
    }
    // The end is computed from the exact turn and kept as a copy, because the points' y is negated
    // below while the pen needs the plotter's sign.
    const EEL_POINT end = at(turn);
    pts.push_back(end);
    if (s.LoadingPage) {
        if (s.Mode.PolygonMode) {
            for (const EEL_POINT& p : pts) HpglPolyAppend(p.x, p.y, s.Mode.PenDown);
        } else if (group) {
            for (EEL_POINT& p : pts) p.y = HpglNegY(p.y);
            EEL_OBJECT t{};
            t.type = EEL_TYPE_POLYLINE;
            EEL_POLYLINE& l = t.u.polyline;
            l.points = pts.data();
            l.pointCount = uint32_t(pts.size());
            l.line.width = HpglPenMeasure();
            l.line.colour = s.PenColour;
            l.line.lineStyle = uint32_t(HpglCurrentDashStyle(false));
            l.line.lineFlags = lineFlags();
            l.penNumber = uint16_t(s.CurrentPen);
            const auto* map = static_cast<const MPL_Map*>(s.ElementMap);
            EGF_CalcPolylineMer(&t, map);
            EEL_PutPolyline(static_cast<EEL_OBJECT*>(group), &t, map);
        }
    }
    // Done in the scan pass too, so that following relative moves start from the right place.
    s.PenX = end.x;
    s.PenY = end.y;
}

// Up to 1,000 points of a converted arc or circle, chosen evenly by index, into the buffer.
void appendChosen(const EEL_OBJECT* poly, bool reversed, int32_t room) {
    HpglPageState& s = arcState();
    const EEL_POINT* p = poly->type == EEL_TYPE_POLYLINE ? poly->u.polyline.points : poly->u.polygon.points;
    const int32_t N = int32_t(poly->type == EEL_TYPE_POLYLINE ? poly->u.polyline.pointCount : poly->u.polygon.pointCount);
    // The point count is bounded by the room left in the sub-polygon; with no room it is zero or
    // less and the loop does not run.
    const int32_t n = std::min({N, 1000, room});
    for (int32_t k = 0; k < n && p; k++) {
        // The first and last points are kept. With N = 2001 and n = 1000, k = 1 gives 2000 / 999 =
        // 2 and k = 999 gives 2000. A single point is handled apart to avoid dividing by zero, and
        // the 64-bit product cannot overflow.
        int32_t i = n == 1 ? 0 : int32_t(int64_t(N - 1) * k / (n - 1));
        if (reversed) i = N - 1 - i;
        // The converted points carry the element's y, so it is negated back to the sign that the
        // polygon buffer uses.
        HpglPolyAppend(p[i].x, HpglNegY(p[i].y), s.Mode.PenDown);
    }
}

}  // namespace

void HpglHandleArc(void* group, int32_t second) {
    HpglPageState& s = arcState();
    const HpglReadRecord& r = HpglState().R;
    const bool relative = second == 'R' || second == 'r';
    // Pending lines go out before the arc, so that the elements keep the order of the plot. In
    // polygon mode the outline goes on instead.
    if (!s.Mode.PolygonMode) HpglFlushPath(group);
    HpglSkipBlanks();
    double v[3] = {0, 0, 0};
    // A missing parameter counts as 0, so an arc without a sweep ends in zeroSweep.
    for (double& d : v) d = HasParameter() ? HpglReadReal() : 0.0;
    dropRest();  // the chord angle
    double sweep = v[2];
    if (sweep == 0) return zeroSweep(group);
    // The centre is to fit a 32-bit integer in 1/4096 units, which ends just below 524288: 524288
    // * 4096 = 2147483648 is already past the limit.
    if (std::fabs(v[0] * 4096.0) > 2147483645.0 || std::fabs(v[1] * 4096.0) > 2147483645.0)
        return polylineArc(group, relative, v[0], v[1], sweep);
    double ix = std::trunc(v[0] * 4096.0), iy = std::trunc(v[1] * 4096.0);
    if (rotating()) {
        if (relative) HpglRotateVector(&ix, &iy);
        else RotatePoint(&ix, &iy);
        // The rotation leaves fractions, which are cut again before the integer mapping.
        ix = std::trunc(ix);
        iy = std::trunc(iy);
    }
    // The sum of pen and mapped offset is taken in double, where it cannot overflow as an integer
    // sum would.
    const double cx = relative ? double(s.PenX) + MapDX(HpglTruncInt(ix)) : double(MapX(HpglTruncInt(ix)));
    const double cy = relative ? double(s.PenY) + MapDY(HpglTruncInt(iy)) : double(MapY(HpglTruncInt(iy)));
    const double ex = s.PenX - cx, ey = s.PenY - cy;
    const double R = std::trunc(std::hypot(ex, ey));
    double Ru = 0;
    // The radius is worked out in user units only for an absolute centre under a scale with
    // non-empty ranges; the range tests also keep the divisions below from dividing by zero.
    const bool userRadius = s.Mode.ScalingActive && !relative && s.ScaleType != 2 && r.UserXMax != r.UserXMin &&
                            r.UserYMax != r.UserYMin && r.P2x != r.P1x && r.P2y != r.P1y;
    // Under isotropic scaling a user unit is the one factor both axes share.
    const bool isotropic = s.ScaleType == 1 && s.ScaleX != 0 && s.ScaleY != 0;
    if (s.Mode.ScalingActive) {
        // A mirrored axis turns the other way.
        if (s.ScaleX < 0) sweep = -sweep;
        if (s.ScaleY < 0) sweep = -sweep;
        if (userRadius && isotropic) {
            // Takes the pen back to user units and measures its distance from the centre there.
            // With ScaleX 2 and origin 0, a pen at 81920 is 81920 / 8192 = 10 user units.
            Ru = std::hypot((s.PenX - HpglOriginX()) / (s.ScaleX * 4096.0) - ix / 4096.0,
                            (s.PenY - HpglOriginY()) / (s.ScaleY * 4096.0) - iy / 4096.0);
        } else if (userRadius) {
            // Uses the ratio of the user range to the P1-P2 distance. For 100 user units over 1000
            // plotter units, a pen 409600 from the origin lies at 409600 * 100 / 4096000 = 10.
            const double ux = (s.PenX - HpglOriginX()) * (r.UserXMax - r.UserXMin) / ((r.P2x - r.P1x) * 4096.0);
            const double uy = (s.PenY - HpglOriginY()) * (r.UserYMax - r.UserYMin) / ((r.P2y - r.P1y) * 4096.0);
            Ru = std::hypot(ux - ix / 4096.0, uy - iy / 4096.0);
        }
    }
    // A circle in user units is an ellipse when the axes scale apart: the sweep is turned in
    // user units, so that the pen ends where the drawn arc does; the element's angles stay the
    // polar angles of its ends. Radii are lengths: a mirrored axis makes no negative one.
    double rx = R, ry = R;
    if (userRadius && isotropic) {
        rx = ry = std::trunc(std::fabs(s.ScaleX * 4096.0 * Ru));
    } else if (userRadius) {
        // The reverse conversion, axis by axis. A user radius of 10 with 100 user units on both
        // axes, over 1000 units in x and 500 in y, gives rx 409600 and ry 204800.
        rx = std::trunc(std::fabs((r.P2x - r.P1x) * 4096.0 * Ru / (r.UserXMax - r.UserXMin)));
        ry = std::trunc(std::fabs((r.P2y - r.P1y) * 4096.0 / (r.UserYMax - r.UserYMin) * Ru));
    }
    const bool ellipse = userRadius && rx != ry && s.ScaleX != 0 && s.ScaleY != 0;
    const double a0 = std::atan2(ey, ex);
    double a1 = a0 + sweep * kDegree;
    double endDX = R * std::cos(a1), endDY = R * std::sin(a1);
    if (ellipse) {
        // Dividing by the scales turns the ellipse back into a circle, where the sweep can be
        // added as a plain angle.
        const double ux = ex / s.ScaleX, uy = ey / s.ScaleY, ru = std::hypot(ux, uy);
        // The sweep as read is used, not the one with its sign turned: multiplying by a negative
        // scale below already mirrors the direction.
        const double userSweep = v[2], turn = userSweep * kDegree;
        const double t1 = std::atan2(uy, ux) + turn;
        endDX = s.ScaleX * ru * std::cos(t1);
        endDY = s.ScaleY * ru * std::sin(t1);
        // Whole turns are set aside because atan2 cannot tell them apart: -450 degrees gives 1
        // turn and a rest of 90.
        const double turns = std::floor(std::fabs(userSweep) / 360.0), rest = std::fabs(userSweep) - 360.0 * turns;
        double d = 0;
        // Without a rest d stays 0. The loops below would otherwise add a full turn to the ones
        // already counted.
        if (rest > 0) {
            // The difference of two polar angles can come out on the wrong side of the wrap, so it
            // is moved to the sign of the sweep. From 170 to -170 degrees with a positive sweep, d
            // is -340 and becomes 20.
            d = std::atan2(endDY, endDX) - a0;
            if (sweep > 0) {
                while (d <= 0) d += 2 * M_PI;
            } else {
                while (d >= 0) d -= 2 * M_PI;
            }
        }
        a1 = a0 + d + std::copysign(2 * M_PI * turns, sweep);
    }
    const int32_t cxi = HpglTruncInt(cx), cyi = HpglTruncInt(cy);
    const int32_t endX = HpglTruncInt(cx + std::trunc(endDX)), endY = HpglTruncInt(cy + std::trunc(endDY));
    if (s.LoadingPage && group) {
        EEL_OBJECT t{};
        t.type = EEL_TYPE_ARC;
        EEL_ARC& a = t.u.arc;
        a.centre = EEL_POINT{cxi, HpglNegY(cyi)};
        const double d0 = a0 / kDegree, d1 = a1 / kDegree;
        // Angles are stored in millionths of a degree, so 90 degrees is 90000000. Taking the
        // smaller first drops the direction of the sweep, which the polygon branch has to restore.
        a.startAngle = HpglTruncInt(std::min(d0, d1) * 1e6);
        a.endAngle = HpglTruncInt(std::max(d0, d1) * 1e6);
        if (a.endAngle <= a.startAngle) a.endAngle = HpglTruncInt(double(a.endAngle) + 360e6);
        a.radius = EEL_POINT{HpglTruncInt(rx), HpglTruncInt(ry)};
        a.line.width = HpglPenMeasure();
        a.line.colour = s.PenColour;
        a.line.lineStyle = uint32_t(HpglCurrentDashStyle(false));
        a.line.lineFlags = lineFlags();
        a.penNumber = uint16_t(s.CurrentPen);
        a.arcFlags = 1;
        auto* g = static_cast<EEL_OBJECT*>(group);
        if (!s.Mode.PolygonMode) {
            HpglPolygonStored(EEL_PutArc(g, &t, static_cast<const MPL_Map*>(s.ElementMap)));
        } else if (EEL_OBJECT* pl = EEL_XlatArcToPolyline(&t)) {
            // The element runs from its smaller to its larger angle. For a negative sweep the pen
            // starts at the larger one, so the points are taken backwards.
            appendChosen(pl, sweep < 0, kHpglSubPolygonPoints - HpglPolyOpenCount());
            EEL_DestroyObject(pl);
        }
    }
    // The pen moves whether or not an element was put.
    s.PenX = endX;
    s.PenY = endY;
    if (!s.Mode.PolygonMode) contentDrawn();
}

void HpglHandleCI(void* group) {
    HpglPageState& s = arcState();
    // The polygon branch forces the pen down, so its state is kept here and put back at the end.
    const int32_t penDown = s.Mode.PenDown;
    s.Mode.CircleInPolygon = 1;
    if (!s.Mode.PolygonMode) HpglFlushPath(group);
    HpglSkipBlanks();
    // A radius in user units is as long as each axis's unit: under axes scaled apart the
    // circle is an ellipse, as an arc of the same radius is.
    const double radius = ReadPlotterValue();
    // The absolute value makes a negative radius or a mirrored axis harmless: radius 4096 under
    // scales 2 and -0.5 gives Rx 8192 and Ry 2048.
    const int32_t Rx = HpglTruncInt(std::fabs(s.Mode.ScalingActive ? std::trunc(radius * s.ScaleX) : radius));
    const int32_t Ry = HpglTruncInt(std::fabs(s.Mode.ScalingActive ? std::trunc(radius * s.ScaleY) : radius));
    if (HasParameter()) ReadInteger();  // the chord angle
    dropRest();
    if (s.LoadingPage && group) {
        EEL_OBJECT t{};
        t.type = EEL_TYPE_ELLIPSE;
        EEL_ELLIPSE& e = t.u.ellipse;
        // Sets centre and corner together, because the corner is the centre plus both radii and
        // would be stale if only the centre moved.
        const auto circleAt = [&](int32_t x, int32_t y) {
            e.centre = EEL_POINT{x, HpglNegY(y)};
            e.corner = EEL_POINT{HpglTruncInt(double(e.centre.x) + Rx), HpglTruncInt(double(e.centre.y) + Ry)};
        };
        circleAt(s.PenX, s.PenY);
        e.area.width = HpglPenMeasure();
        e.area.lineColour = e.area.fillColour = s.PenColour;
        e.area.lineStyle = uint32_t(HpglCurrentDashStyle(false));
        e.hatchStyle = 303;
        e.penNumber = uint16_t(s.CurrentPen);
        if (!s.Mode.PolygonMode) {
            HpglPolygonStored(EEL_PutEllipse(static_cast<EEL_OBJECT*>(group), &t, static_cast<const MPL_Map*>(s.ElementMap)));
        } else {
            // The open outline is closed first; the circle is a sub-polygon of its own.
            HpglPolyPoint* open = HpglPolyOpenPoints();
            const int32_t n = HpglPolyOpenCount();
            if (open && n > 0) {
                const HpglPolyPoint first = open[0];
                if (open[n - 1].x != first.x) {
                    HpglPolyAppend(first.x, first.y, s.Mode.PenDown);
                    s.PenX = first.x;
                    s.PenY = first.y;
                }
                // With points in the open outline, the ellipse moves to the first of them; without
                // any it stays centred on the pen.
                circleAt(first.x, first.y);
            }
            HpglPolyClose();
            // The points of the circle are stored as pen-down points, whatever the pen was doing
            // before.
            s.Mode.PenDown = 1;
            EEL_OBJECT* poly = EEL_XlatEllipseToPolygon(&t);
            // Opening a sub-polygon can leave a point in it. That point is taken out, so that the
            // circle, or the outline after it, starts empty.
            const auto openEmpty = [] {
                HpglPolyOpen();
                if (HpglPolyOpenPoints() && HpglPolyOpenCount() > 0) HpglPolyOpenCount()--;
            };
            openEmpty();
            if (poly) appendChosen(poly, false, kHpglSubPolygonPoints);
            HpglPolyClose();
            // A fresh sub-polygon is left open, so that later points do not join the circle.
            openEmpty();
            if (poly) EEL_DestroyObject(poly);
        }
    }
    if (!s.Mode.PolygonMode) contentDrawn();
    s.Mode.PenDown = penDown;
}

void HpglHandleEdgeRect(void* group, int32_t second) {
    HpglPageState& s = arcState();
    const bool relative = second == 'R' || second == 'r';
    // The start corner is saved before anything else, as it is both a corner of the rectangle and
    // the place where the pen ends.
    const int32_t x0 = s.PenX, y0 = s.PenY;
    HpglPolyLeave();
    HpglSkipBlanks();
    if (!HasParameter()) return;
    double x = ReadPlotterValue(), y = HasParameter() ? ReadPlotterValue() : 0.0;
    dropRest();
    if (s.LoadingPage && group) {
        if (rotating()) {
            if (relative) HpglRotateVector(&x, &y);
            else RotatePoint(&x, &y);
        }
        // The relative sum is made unsigned, so that an overflow wraps instead of being undefined.
        const int32_t x1 = relative ? int32_t(uint32_t(x0) + uint32_t(MapDX(HpglTruncInt(x)))) : MapX(HpglTruncInt(x));
        const int32_t y1 = relative ? int32_t(uint32_t(y0) + uint32_t(MapDY(HpglTruncInt(y)))) : MapY(HpglTruncInt(y));
        // The corners run round the outline, changing one coordinate at a time; another order
        // would cross the sides.
        EEL_POINT corners[4] = {{x0, HpglNegY(y0)}, {x0, HpglNegY(y1)}, {x1, HpglNegY(y1)}, {x1, HpglNegY(y0)}};
        EEL_OBJECT t{};
        t.type = EEL_TYPE_POLYGON;
        EEL_POLYGON& p = t.u.polygon;
        // The shared body comes first, because the fill rule and curve flags set after it replace
        // what it may have stored.
        HpglPolygonBody(p);
        p.fillRule = 0;
        p.curveFlags = 1;
        p.points = corners;
        p.pointCount = 4;
        HpglPolygonStored(EEL_PutPolygon(static_cast<EEL_OBJECT*>(group), &t, static_cast<const MPL_Map*>(s.ElementMap)));
    }
    contentDrawn();
    s.PenX = x0;
    s.PenY = y0;
}
