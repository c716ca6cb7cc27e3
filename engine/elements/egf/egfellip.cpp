// Ellipses, elliptical arcs and clouds: plain full ellipses go to the device in one call;
// arcs, turned or styled ellipses become a temporary polyline or polygon for those drawers;
// a cloud's chain of small arcs is built once and kept in the element.
#include "eelint.h"

#include "os/gdi.h"
#include "vx/egf_shapes.h"
#include "vx/msg.h"
#include "vx/rmm.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>
#include "vx/alloc_guard.h"

namespace gdi = os::gdi;

namespace {

// Resolves an element's look into a draw mode, then picks between one device call and a temporary
// object for the polyline or polygon drawer. EGF_DrwEllipse sets the mode, may draw a hatch itself
// through a clip region, and leaves the shape to EGF_EllipsePrimitive, which draws with whatever
// pen and brush are in place. The element's areaFlags carry the fill choice between the two, so
// they are changed for the call and put back after it. EGF_DrwCloud sets no mode here and hands
// its cached outline to the polyline drawer. Angles are held in millionths of a degree.
constexpr double kPi = 3.14159265358979323846;
constexpr int64_t kTurn = 360000000;
constexpr int32_t kUnitPixels = 14;
constexpr int32_t kMsgNoBuffer = 33982;
constexpr int32_t kDirectRadius = 15000;
constexpr int32_t kCloudSpan = 1351680, kCloudRadius = 1075200, kCloudStep = 1474560;

// The 16 stored bits are read as signed: 7 stays 7, 0xFFFF gives -1 and 0xFFFE gives -2.
inline int32_t Pen(uint16_t p) { return p == 0xFFFF ? -1 : int32_t(int16_t(p)); }

// The selection's override is asked first, then the layer, then the mask switch. A colour of
// 0x8000000 does not count in either place, so such an override or layer leaves the answer to the
// next test.
uint32_t MaskFlag(const EEL_CADLAYER* cad, const SEL_DSP* d) {
    if (d && d->overrideSwitch && d->overrideColour != 0x8000000) return 1;
    if (cad && cad->colour != 0x8000000) return 1;
    if (EGF_DspWord(d, EGF_DSP_MASK_SWITCH)) return 1;
    return 0;
}

int32_t DisplayWidth(const EEL_MEAS& m, const MPL_Map* map, const SEL_DSP* d) {
    int32_t disp;
    if (m.unit == uint32_t(kUnitPixels)) {
        // A width already in pixels skips the map and is rounded up, so 2.3 becomes 3.
        disp = eel::Trunc(std::ceil(m.value));
    } else {
        int32_t x = EGF_GetPixelMeas(&m, map);
        disp = map ? MPL_SC_XWORKtoDISP(x, map) : x / 4096;
    }
    // The floor of one pixel and the thin pen come before the minimum width, so a configured
    // minimum can still widen a thin pen.
    if (disp <= 0 || EGF_DspWord(d, EGF_DSP_THIN_PEN)) disp = 1;
    int32_t minimum = EGF_DspWord(d, EGF_DSP_MIN_LINE_WIDTH);
    if (minimum > 0 && map) disp = std::max(disp, MPL_SC_WORKtoDISP(MPL_ORD_PAGEtoWORK(minimum, map), map));
    return disp;
}

// Without a map the coordinates pass through unchanged.
MPL_Point ToDisp(const EEL_POINT& p, const MPL_Map* map) {
    MPL_Point in{p.x, p.y}, out = in;
    if (map) MPL_PT_XWORKtoDISP(&in, &out, map);
    return out;
}

// Equal angles other than 0 still count as an arc: 0 to 0 and 0 to 360000000 are full ellipses,
// 90000000 to 90000000 is not.
bool IsArc(const EEL_ELLIPSE& e) { return e.startAngle != 0 || (e.endAngle != 0 && e.endAngle != kTurn); }

// The unset rotation of a new element (-1) is no turn.
int32_t Rotation(const EEL_ELLIPSE& e) { return e.rotation == -1 ? 0 : e.rotation; }

EEL_POINT* Fail() {
    MSG_LogMsg_Named(-1, kMsgNoBuffer, 0, 0, VX_HERE);
    return nullptr;
}

// The outline points of the ellipse or arc (a block the caller frees).
EEL_POINT* OutlinePoints(EEL_OBJECT* e, uint32_t* count) {
    *count = 0;
    // On failure the result is null and the count may already be set, so a caller must test the
    // pointer before it trusts the count.
    const EEL_ELLIPSE& el = e->u.ellipse;
    if (IsArc(el)) {
        EEL_OBJECT* poly = EEL_XlatEllipseToPolygon(e);
        if (!poly) return Fail();
        EEL_POINT* pts = poly->u.polygon.points;
        *count = poly->u.polygon.pointCount;
        // The points are taken over from the polygon. They must be detached before the destroy,
        // which would otherwise free the block that is returned.
        poly->u.polygon.points = nullptr;
        EEL_DestroyObject(poly);
        if (!pts) return Fail();
        return pts;
    }
    int64_t rx = std::llabs(int64_t(el.corner.x) - el.centre.x), ry = std::llabs(int64_t(el.corner.y) - el.centre.y);
    int64_t r = std::max(rx, ry);
    // The count grows with the square root of the larger radius, as pi * sqrt(r). A radius of 4096
    // gives 201, made even as 202; a radius of 100 gives 31, then 32, and is lifted to 40; a
    // radius of 10000 gives 314 and is cut to 250. Both limits are even, so the clamp keeps the
    // count even.
    int32_t n = r == 0 ? 40 : eel::Trunc(2.0 * kPi / std::sqrt(4.0 / double(r)));
    if (n & 1) ++n;
    n = std::clamp(n, 40, 250);
    auto* pts = static_cast<EEL_POINT*>(RMM_AllocName(size_t(n) + 1, sizeof(EEL_POINT), VX_HERE));
    if (!pts) return Fail();
    for (int32_t k = 0; k < n; ++k) {
        // The walk starts at the rightmost point and subtracts the sine, since y grows downwards.
        // The first point is not repeated at the end; a caller that needs a closed line must add
        // it.
        double t = 2.0 * kPi * k / n;
        pts[k] = {eel::Sat(el.centre.x + eel::Trunc64(double(rx) * std::cos(t))),
                  eel::Sat(el.centre.y - eel::Trunc64(double(ry) * std::sin(t)))};
    }
    // The points are computed on the unturned axes, so the rotation has to come last, about the
    // same centre.
    eel::TurnPoints(Rotation(el), &el.centre, pts, uint32_t(n));
    *count = uint32_t(n);
    return pts;
}

} // namespace

// Turns angles seen from the centre into the parameter angles of the ellipse. It reads the radii
// from the centre and corner, so those must be set before this call.
void EGF_SetEllipseArcAngs(EEL_OBJECT* e, int32_t start, int32_t end) {
    if (!e || EGF_GetObjectClass(e) != EEL_CLASS_ELLIPSE) return;
    EEL_ELLIPSE& el = e->u.ellipse;
    double X = std::fabs(double(el.corner.x) - el.centre.x) / 4096.0;
    double Y = std::fabs(double(el.corner.y) - el.centre.y) / 4096.0;
    auto conv = [&](int32_t angle) -> int32_t {
        // Brings the angle into 0 up to but not including a full turn: -90 degrees becomes 270,
        // and 360 becomes 0, so 0 to 360 is stored as 0 to 0 and still counts as a full ellipse.
        int64_t a = ((int64_t(angle) % kTurn) + kTurn) % kTurn;
        // On the axes both kinds of angle agree and the tangent may have no usable value, while a
        // zero radius would end in a division by zero below. These cases keep the plain angle.
        if (a % 90000000 == 0 || X == 0 || Y == 0) return int32_t(a);
        double t = std::tan(double(a / 1000000) * kPi / 180.0);
        // This is where the ray meets the ellipse. With X = 2, Y = 1 and 45 degrees, t is 1 and x
        // and y are both about 0.894; scaled by the radii that is atan2(0.894, 0.447), or about
        // 63.43 degrees.
        double x = std::sqrt(X * X * Y * Y / (t * t * X * X + Y * Y)), y = std::fabs(x * t);
        // The root and fabs lose the quadrant, so the signs are put back from the angle. Past 180
        // degrees y is negative and so is the stored result: 315 degrees gives about -63.43 in the
        // example above.
        if (a > 90000000 && a < 270000000) x = -x;
        if (a > 180000000) y = -y;
        return eel::Trunc(std::atan2(y / Y, x / X) * 180.0 / kPi * 1000000.0);
    };
    el.startAngle = conv(start);
    el.endAngle = conv(end);
}

int32_t EGF_EllipsePrimitive(COM_GUI* gui, EEL_OBJECT* e, CFG_DashRecord* dashes, HatchPattern* hatches,
                             EGF_RasterFillStyle* fills, const EEL_CADLAYER* cad, const MPL_Map* map,
                             const SEL_DSP* d, const EEL_MER* work, int32_t position) try {
    if (!gui || !e) return -1;
    EEL_ELLIPSE& el = e->u.ellipse;
    MPL_Point c = ToDisp(el.centre, map), k = ToDisp(el.corner, map);
    int64_t rx = std::llabs(int64_t(k.x) - c.x), ry = std::llabs(int64_t(k.y) - c.y);
    // Radii within one pixel of each other count as a circle, for which a rotation makes no
    // visible difference, so a turned circle can still take the direct path.
    bool arc = IsArc(el), circle = !arc && std::llabs(rx - ry) <= 1;
    // A huge full ellipse takes the point path: the device takes 32-bit coordinates.
    bool small = rx <= kDirectRadius && ry <= kDirectRadius;
    if ((Rotation(el) == 0 || circle) && small && !arc && el.area.lineStyle == 0 &&
        (SEL_OS_GetPlatform() >= 4 || (c.x - rx) + (c.x + rx) + (c.y - ry) + (c.y + ry) <= 32767)) {
        // The device leaves out the right and bottom edges, hence the extra 1: centre 100 with
        // radius 10 gives 90 to 111.
        int32_t l = eel::Sat(c.x - rx), t = eel::Sat(c.y - ry), r = eel::Sat(c.x + rx + 1), b = eel::Sat(c.y + ry + 1);
        // With the clip flags clear the shape is drawn; otherwise it becomes a clip region and
        // nothing is painted.
        if (EEL_FLAG_MSK(e->flags) == 0) {
            gdi::Ellipse(gdi::HDC(gui->dc), l, t, r, b);
        } else if (gdi::HRGN region = gdi::CreateEllipticRgn(l, t, r, b)) {
            gdi::HRGN top = gdi::HRGN(EEL_TopClip(gui));
            if (el.openByte && top) {
                // The combination goes into a fresh region because the top clip still belongs to
                // the clip stack and must not be overwritten. If the fresh region can't be made,
                // region ends up null and no clip is pushed.
                gdi::HRGN mixed = gdi::CreateRectRgn(0, 0, 0, 0);
                if (mixed) gdi::CombineRgn(mixed, top, region, el.openByte);
                gdi::DeleteObject(region);
                region = mixed;
            }
            // A non-zero result means the push did not take the region, so it is deleted here;
            // after a zero it must be left alone.
            if (region && EEL_PushClip(gui, VXHANDLE(region)) != 0) gdi::DeleteObject(region);
        }
        return 0;
    }
    uint32_t n = 0;
    EEL_POINT* pts = OutlinePoints(e, &n);
    if (!pts || n == 0) {
        RMM_Free(pts);
        return -1;
    }
    uint32_t fillStyle = el.area.areaFlags & 0xF;
    if (fillStyle == 0) {
        EEL_OBJECT* pl = EEL_AllocObject(EEL_TYPE_POLYLINE);
        if (!pl) {
            RMM_Free(pts);
            return -1;
        }
        // A sweep of any whole number of turns closes the line: 0 to 360 degrees does, 0 to 180
        // does not.
        bool closes = (int64_t(el.endAngle) - el.startAngle) % kTurn == 0;
        if (closes) {
            // The closing point needs room for one more entry, so the points move to a larger
            // block. The first point is copied before the old block is freed.
            auto* more = static_cast<EEL_POINT*>(RMM_AllocName(size_t(n) + 1, sizeof(EEL_POINT), VX_HERE));
            if (!more) {
                RMM_Free(pts);
                EEL_DestroyObject(pl);
                return -1;
            }
            memcpy(more, pts, size_t(n) * sizeof(EEL_POINT));
            more[n++] = pts[0];
            RMM_Free(pts);
            pts = more;
        }
        EEL_POLYLINE& p = pl->u.polyline;
        pl->flags = e->flags;
        p.line.width = el.area.width;
        p.line.colour = el.area.lineColour;
        p.line.lineStyle = el.area.lineStyle;
        // Keeps the low three flag bits, sets bit 3 and clears the rest.
        p.line.lineFlags = (p.line.lineFlags & 7u) | (1u << 3);
        p.penNumber = el.penNumber;
        p.dashScale = el.dashScale;
        // From here the polyline owns the points and its destroy frees them, so they must not be
        // freed separately.
        p.points = pts;
        p.pointCount = n;
        EGF_CalcPolylineMer(pl, map);
        EGF_DrwPolyline(gui, pl, dashes, cad, map, d, position);
        EEL_DestroyObject(pl);
        return 0;
    }
    EEL_OBJECT* pg = EEL_AllocObject(EEL_TYPE_POLYGON);
    if (!pg) {
        RMM_Free(pts);
        return -1;
    }
    EEL_POLYGON& p = pg->u.polygon;
    pg->flags = e->flags;
    p.area.width = el.area.width;
    p.area.lineColour = el.area.lineColour;
    p.area.fillColour = el.area.fillColour;
    p.area.lineStyle = el.area.lineStyle;
    p.area.areaFlags = fillStyle;
    p.hatchStyle = el.hatchStyle;
    p.penNumber = el.penNumber;
    p.fillRule = 0;
    p.curveFlags = arc ? 0u : 1u;   // an arc is filled as its chord region and outlined without the chord
    p.clipMode = el.openByte;
    // Ownership passes to the polygon in the same way.
    p.points = pts;
    p.pointCount = n;
    EGF_CalcPolygonMer(pg, map);
    EGF_DrwPolygon(gui, pg, dashes, hatches, fills, cad, map, d, work, position);
    EEL_DestroyObject(pg);
    return 0;
} VX_ON_ALLOC_FAILURE(-1)

int32_t EGF_DrwEllipse(COM_GUI* gui, EEL_OBJECT* e, CFG_DashRecord* dashes, HatchPattern* hatches,
                       EGF_RasterFillStyle* fills, const EEL_CADLAYER* cad, const MPL_Map* map, const SEL_DSP* d,
                       const EEL_MER* work, int32_t position) try {
    if (!gui || !e) return 0;
    EEL_ELLIPSE& el = e->u.ellipse;
    int32_t width = DisplayWidth(el.area.width, map, d);
    uint32_t line = EGF_ResolveColour(el.area.lineColour, cad), fill = EGF_ResolveColour(el.area.fillColour, cad);
    uint32_t options = MaskFlag(cad, d) | 0x10;
    uint32_t savedFlags = el.area.areaFlags;
    uint32_t fillStyle = savedFlags & 0xF;
    if (fillStyle == 2) options |= EGF_MODE_ERASE_AREA;
    uint32_t hatch = el.hatchStyle;
    if (fillStyle == 4 && hatch < 8) {
        uint32_t vector = hatch;
        // A pattern number below 8 may come back as a vector pattern of 8 or more, which then
        // qualifies for the clipped line hatch below.
        EGF_MakeVectorHatch(d, map, hatches, &vector, int32_t(hatch));
        hatch = vector;
    }
    // Draws the hatch as lines clipped to the ellipse. This needs an unturned shape, since the
    // elliptic region follows the axes, and it is limited to thin outlines and moderate display
    // coordinates.
    if (fillStyle == 4 && hatch >= 8 && Rotation(el) == 0) {
        MPL_Point c = ToDisp(el.centre, map), k = ToDisp(el.corner, map);
        int64_t rx = std::llabs(int64_t(k.x) - c.x), ry = std::llabs(int64_t(k.y) - c.y);
        if (rx && ry && rx <= 2000 && ry <= 2000 && c.x + rx <= 15000 && c.y + ry <= 15000 &&
            std::llabs(c.x - rx) <= 15000 && std::llabs(c.y - ry) <= 15000 && width <= 1) {
            if (HatchPattern* pattern = EGF_GetHatchPattern(hatches, nullptr, int32_t(hatch))) {
                gdi::HDC dc = gdi::HDC(gui->dc);
                gdi::HRGN r = gdi::CreateEllipticRgn(int32_t(c.x - rx), int32_t(c.y - ry), int32_t(c.x + rx + 1),
                                                     int32_t(c.y + ry + 1));
                if (r) {
                    gdi::HRGN top = gdi::HRGN(EEL_TopClip(gui));
                    // Selecting a region replaces the current clip instead of narrowing it, so the
                    // active clip is intersected in first. The device keeps its own copy, which is
                    // why r can be deleted once the top clip is back.
                    if (top) gdi::CombineRgn(r, r, top, gdi::RGN_AND);
                    gdi::SelectClipRgn(dc, r);
                    EGF_DrwHatchLines(gui, e, pattern, cad, d, map);
                    gdi::SelectClipRgn(dc, top);
                    gdi::DeleteObject(r);
                }
            }
            // The hatch is finished, so the fill is switched off in the mode and in the element,
            // whose flags EGF_EllipsePrimitive reads. What remains is the outline.
            fillStyle = 0;
            hatch = 0;
            el.area.areaFlags = savedFlags & ~0xFu;
        }
    }
    // Reached with style 4 when the clipped hatch was skipped, for instance on a turned ellipse: a
    // pattern 3 that had become a vector pattern goes back to 3.
    if (fillStyle == 4 && hatch >= 8 && el.hatchStyle < 8) hatch = el.hatchStyle;   // the brush draws it
    EGF_MODE* m = EGF_SetDrawMode(gui, width, line, fill, el.area.lineStyle, fillStyle, int32_t(hatch), 1, d, map,
                                  Pen(el.penNumber), options);
    EGF_EllipsePrimitive(gui, e, dashes, hatches, fills, cad, map, d, work, position);
    EGF_ResetMode(gui, m);
    // Puts back the fill style that may have been cleared for the primitive.
    el.area.areaFlags = savedFlags;
    return 0;
} VX_ON_ALLOC_FAILURE(0)

int32_t EGF_DrwCloud(COM_GUI* gui, EEL_OBJECT* e, CFG_DashRecord* dashes, const EEL_CADLAYER* cad, const MPL_Map* map,
                     const SEL_DSP* d, int32_t position) try {
    if (!gui || !e) return 0;
    EEL_CLOUD& cl = e->u.cloud;
    // The outline is built on the first draw and reused afterwards, so a change to the corners
    // shows only once the outline or its count has been cleared.
    if (!cl.outline || cl.outlineCount == 0) {
        int64_t x1 = cl.corners[0].x, x2 = cl.corners[0].x, y1 = cl.corners[0].y, y2 = cl.corners[0].y;
        for (const EEL_POINT& p : cl.corners) {
            x1 = std::min<int64_t>(x1, p.x), x2 = std::max<int64_t>(x2, p.x);
            y1 = std::min<int64_t>(y1, p.y), y2 = std::max<int64_t>(y2, p.y);
        }
        // At least one arc per side, plus one for each full span: a width of 4055040 is three
        // spans and gives 4 arcs.
        int64_t nx = std::llabs(int64_t(cl.corners[0].x) - cl.corners[3].x) / kCloudSpan + 1;
        int64_t ny = std::llabs(int64_t(cl.corners[0].y) - cl.corners[1].y) / kCloudSpan + 1;
        // Beyond this a cloud is no longer a chain of bumps anyone sees; keep the outline bounded.
        nx = std::min<int64_t>(nx, 4096);
        ny = std::min<int64_t>(ny, 4096);
        std::vector<EEL_POINT> outline;
        outline.reserve(size_t((nx + ny) * 102 + 10));
        EEL_POINT c{int32_t(x2), int32_t(y1)};
        // Adds one side of the chain and moves the centre along it. A quarter arc of this radius
        // has a chord of about 1520562, a little more than the step of 1474560, so neighbouring
        // bumps overlap instead of leaving gaps.
        auto arcs = [&](int64_t count, int32_t from, int32_t to, int dx, int dy) {
            for (int64_t i = 0; i < count; ++i) {
                uint32_t n = 0;
                EEL_POINT* pts = eel::ArcPoints(c, kCloudRadius, kCloudRadius, from * 1000000, to * 1000000, false, &n);
                if (pts) outline.insert(outline.end(), pts, pts + n);
                RMM_Free(pts);
                c = {eel::Sat(int64_t(c.x) + dx * int64_t(kCloudStep)), eel::Sat(int64_t(c.y) + dy * int64_t(kCloudStep))};
            }
            // The loop ends one step past the last arc. Stepping back lets the next side start
            // from that arc's centre, so two sides share each corner centre.
            c = {eel::Sat(int64_t(c.x) - dx * int64_t(kCloudStep)), eel::Sat(int64_t(c.y) - dy * int64_t(kCloudStep))};
        };
        // The sides run left along the smallest y, down, right and up again. Opposite sides use
        // the same count, which brings the chain back to its start; 405 degrees is 45 past a full
        // turn.
        arcs(nx, 45, 135, -1, 0);
        arcs(ny, 135, 225, 0, 1);
        arcs(nx, 225, 315, 1, 0);
        arcs(ny, 315, 405, 0, -1);
        if (outline.empty()) return 0;
        // The new block is obtained before the old outline is freed, so a failure here leaves the
        // element as it was.
        auto* kept = static_cast<EEL_POINT*>(RMM_AllocName(outline.size(), sizeof(EEL_POINT), VX_HERE));
        if (!kept) {
            MSG_LogMsg_Named(-1, kMsgNoBuffer, 0, 0, VX_HERE);
            return 0;
        }
        memcpy(kept, outline.data(), outline.size() * sizeof(EEL_POINT));
        RMM_Free(cl.outline);
        cl.outline = kept;
        cl.outlineCount = uint32_t(outline.size());
    }
    EEL_OBJECT* pl = EEL_AllocObject(EEL_TYPE_POLYLINE);
    if (!pl) return 0;
    pl->u.polyline.line.width = cl.width;
    pl->u.polyline.line.colour = cl.lineColour;
    // The polyline only borrows the cached block, which is why it is detached again before the
    // destroy.
    pl->u.polyline.points = cl.outline;
    pl->u.polyline.pointCount = cl.outlineCount;
    EGF_CalcPolylineMer(pl, map);
    EGF_DrwPolyline(gui, pl, dashes, cad, map, d, position);
    pl->u.polyline.points = nullptr;   // the cloud keeps its outline
    pl->u.polyline.pointCount = 0;
    EEL_DestroyObject(pl);
    return 0;
} VX_ON_ALLOC_FAILURE(0)
