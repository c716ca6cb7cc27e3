// Path members as the figures of one GDI+ path, and the dash lists of their outlines when
// the path is stroked along an engine dash pattern.
#include "ObjectBuilder.h"

#include "vx/egf_shapes.h"
#include "vx/msg.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>

namespace nve {
namespace {

// Walks the members of a path element, adds their figures to a GDI+ path in display coordinates
// and, for line styles that need an engine dash pattern, returns the points of the outline's
// dashes. BuildPathGeometry drives the walk and calls itself for nested paths. Dashes start from
// work coordinates instead, and the member functions all hand their points to Expand. ClosingEnds
// is shared by the members of one path, so that a closed path gets dashes on its closing edge too.
constexpr int32_t kWholeTurn = 360000000;
constexpr uint32_t kMemberFilter = 0x7A3D;   // every live member, shown or hidden

// Puts the value together low byte first, so neither alignment nor the host's byte order matters:
// the bytes 01 02 00 00 give 513.
uint32_t U32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }

// True for the line styles that Prepare turns into dash style 5. 0, 253 and 247 to 250 need no
// dash list, since the pen draws them itself or there is no outline. This test and the mapping in
// Prepare have to change together.
bool Gathering(const PathStyleRecord* s) {
    if (!s) return false;
    uint32_t id = s->lineStyle;
    return id != 0 && id != 253 && !(id >= 247 && id <= 250);
}

// An empty result means no style or no matching pattern, and callers pass it on as no dashes.
// closed tells DashPoints whether the last point joins the first; open members pass 0.
std::vector<gp::PointF> Expand(const EEL_POINT* pts, uint32_t n, CFG_DashRecord* dashes, const PathStyleRecord* s,
                               const MPL_Map* map, const SEL_DSP* display, uint32_t closed) {
    if (!s) return {};
    const CFG_DashRecord* r = EGF_SelectDashPattern(dashes, s->lineStyle);
    if (!r) return {};
    double scale = std::isfinite(s->dashScale) ? s->dashScale : 1.0;
    return DashPoints(pts, n, r, map, display, closed, scale);
}

EEL_POINT Sum(const EEL_POINT& a, const EEL_POINT& b) {
    // Adds in 64 bits and then limits the result, because a signed 32-bit overflow is undefined:
    // 2147483000 + 1000 gives 2147483647.
    auto clamp = [](int64_t v) { return int32_t(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); };
    return {clamp(int64_t(a.x) + b.x), clamp(int64_t(a.y) + b.y)};
}

gp::PointF DeviceF(const EEL_POINT& p, const MPL_Map* map) {
    MPL_Point s{p.x, p.y};
    MPL_FPoint d{};
    MPL_PT_XWORKtoDISPF(&s, &d, map);
    return {float(d.x), float(d.y)};
}

// The arc's box and angles as GDI+ takes them; reversed arcs lie one unit in.
void AddArc(gp::GpPath* into, const EEL_ARC& a, const MPL_Map* map) {
    int32_t code = MPL_GetRotation(map);
    int32_t s = MPL_XANG_WORKtoDISP(a.startAngle, &code), e = MPL_XANG_WORKtoDISP(a.endAngle, &code);
    int32_t p = e, q = s;
    // Mirroring turns the direction of travel round, so start and end change places.
    if (MPL_GetMirror(map)) p = s, q = e;
    double d = double(std::llabs(int64_t(p) - int64_t(q)));
    MPL_NormalizeStartEndXAngles(&q, &p);
    // Angles are millionths of a degree and are negated because GDI+ counts clockwise. A forward
    // arc starts at q and sweeps negatively: q = 30000000 with d = 60000000 gives start -30 and
    // sweep -60. A reversed one starts at p and sweeps positively: p = 120000000 gives start 240.
    bool reverse = (a.arcFlags >> 2) & 3;
    double start, sweep;
    if (reverse) {
        sweep = d * 1e-6;
        start = p > 90000000 ? 360.0 - p * 1e-6 : -p * 1e-6;
    } else {
        sweep = -d * 1e-6;
        start = -q * 1e-6;
    }
    gp::PointF c = DeviceF(a.centre, map), k = DeviceF(Sum(a.centre, a.radius), map);
    double rx = std::fabs(double(k.X) - c.X), ry = std::fabs(double(k.Y) - c.Y);
    double left = c.X - rx, top = c.Y - ry;
    // Width and height are taken after this shift, so the right and bottom edges stay where they
    // were: centre 100 with radius 50 gives left 51 and width 99.
    if (reverse) left += 1.0, top += 1.0;
    double width = (c.X + rx) - left, height = (c.Y + ry) - top;
    // With the low two bits clear the figure is a pie, which adds the two edges to the centre.
    if (a.arcFlags & 3)
        gp::GdipAddPathArc(into, float(left), float(top), float(width), float(height), float(start), float(sweep));
    else
        gp::GdipAddPathPie(into, float(left), float(top), float(width), float(height), float(start), float(sweep));
}

// Both 0 to 0 and 0 to 360000000 count as a full ellipse. Other ranges, even a full turn that
// starts elsewhere, are treated as a portion.
bool Whole(const EEL_ELLIPSE& el) { return el.startAngle == 0 && (el.endAngle == 0 || el.endAngle == kWholeTurn); }

void AddEllipse(gp::GpPath* into, const EEL_ELLIPSE& el, const MPL_Map* map) {
    // corner is a point of its own here, unlike the radius of an arc, which is an offset from the
    // centre.
    gp::PointF c = DeviceF(el.centre, map), k = DeviceF(el.corner, map);
    float rx = std::fabs(k.X - c.X), ry = std::fabs(k.Y - c.Y);
    if (Whole(el)) {
        gp::GdipAddPathEllipse(into, c.X - rx, c.Y - ry, 2 * rx, 2 * ry);
        return;
    }
    // A portion follows its own outline, as its dashes do.
    int32_t code = MPL_GetRotation(map);
    int32_t a = MPL_XANG_WORKtoDISP(el.startAngle, &code), b = MPL_XANG_WORKtoDISP(el.endAngle, &code);
    if (MPL_GetMirror(map)) std::swap(a, b);
    MPL_NormalizeStartEndXAngles(&a, &b);
    // Negated for GDI+ as in AddArc: a = 30000000 and b = 120000000 give start 330 and sweep -90.
    float start = float(360.0 - a * 1e-6), sweep = float(-(std::llabs(int64_t(b) - int64_t(a)) * 1e-6));
    gp::GdipAddPathArc(into, c.X - rx, c.Y - ry, 2 * rx, 2 * ry, start, sweep);
}

// Empty lists don't use up an entry, and lists past the kPathDashEntries limit are dropped without
// a report.
void Append(std::vector<std::vector<gp::PointF>>* entries, std::vector<gp::PointF>&& d) {
    if (!d.empty() && entries->size() < kPathDashEntries) entries->push_back(std::move(d));
}

} // namespace

bool ReadPathStyleRecord(const uint8_t* d, size_t n, PathStyleRecord* o) {
    if (!d || n < kPathStyleRecordSize) return false;
    o->weight.unit = U32(d);
    std::memcpy(&o->weight.value, d + 8, 8);
    o->colour = U32(d + 16);
    o->secondColour = U32(d + 20);
    o->lineStyle = U32(d + 24);
    o->fillWord = U32(d + 28);
    o->flags = d[32];
    o->hatch = U32(d + 40);
    o->rasterFill = U32(d + 44);
    o->textureKind = U32(d + 48);
    o->dashScale = 1.0;
    // The dash scale is an optional tail of the record; shorter records keep the 1.0 set above.
    if (n >= kPathStyleRecordSize + 8) std::memcpy(&o->dashScale, d + 56, 8);
    if (!std::isfinite(o->dashScale)) o->dashScale = 1.0;
    return true;
}

// Maps polygon points to display coordinates ring by ring, thinning them on the way. out receives
// the points of all rings in a row and rings the number kept for each, so the two must be read
// together. Returns the number of points kept, or 0 with both lists empty if the input is missing
// or too large.
uint32_t GatherPolygonPoints(const EEL_POINT* p, uint32_t n, const MPL_Map* map, const uint16_t* sizes,
                             uint32_t* ringCount, int32_t reduction, std::vector<gp::PointF>* out,
                             std::vector<int32_t>* rings) {
    out->clear();
    rings->clear();
    if (!p || n >= kPolygonPointLimit) return 0;
    if (*ringCount > 0 && sizes)
        for (uint32_t r = 0; r < *ringCount; ++r)
            if (sizes[r] > kPolygonPointLimit) return 0;
    // A negative tolerance switches thinning off, which is how one or two points pass through
    // untouched.
    int32_t tolerance = -1;
    if (n > 2) {
        SEL_DSP d{};
        d.more[EGF_DSP_THINNING] = reduction;
        tolerance = ThinningTolerance(map, &d);
    }
    bool several = sizes && *ringCount > 1;
    uint32_t ringTotal = several ? *ringCount : 1, at = 0, kept = 0;
    for (uint32_t r = 0; r < ringTotal && at < n; ++r) {
        // Ring sizes are not relied on to add up: with sizes 5 and 10 but 12 points in all, the
        // second ring gets 7.
        uint32_t size = several ? std::min<uint32_t>(sizes[r], n - at) : n;
        int32_t got = 0;
        EEL_POINT last{};
        for (uint32_t i = 0; i < size; ++i) {
            const EEL_POINT& q = p[at + i];
            bool end = i == 0 || i + 1 == size;
            // Compares with the last point kept, not the previous one, so that a run of tiny steps
            // can't vanish altogether. With tolerance 10 and (0,0) kept, (8,3) is dropped and
            // (12,3) stays. The ends of a ring are kept regardless.
            if (tolerance >= 0 && !end && got > 0 && std::llabs(int64_t(q.x) - last.x) <= tolerance &&
                std::llabs(int64_t(q.y) - last.y) <= tolerance)
                continue;
            last = q;
            out->push_back(DeviceF(q, map));
            ++got;
        }
        at += size;
        if (got > 0) rings->push_back(got);
        kept += uint32_t(got);
    }
    *ringCount = several ? uint32_t(rings->size()) : 0;
    // A count of 0 tells the caller there is a single ring, even if a list of several shrank to
    // one; rings still holds that ring's size.
    if (*ringCount == 1) *ringCount = 0;
    return kept;
}

std::vector<gp::PointF> ClosingSegmentDashPoints(const ClosingEnds& ends, CFG_DashRecord* dashes,
                                                 const PathStyleRecord* style, const MPL_Map* map,
                                                 const SEL_DSP* display) {
    EEL_POINT pts[2] = {ends.first, ends.last};
    return Expand(pts, 2, dashes, style, map, display, 0);
}

std::vector<gp::PointF> LineMemberDashPoints(const EEL_OBJECT* e, CFG_DashRecord* dashes,
                                             const PathStyleRecord* style, const MPL_Map* map, const SEL_DSP* display) {
    EEL_POINT pts[2] = {e->u.line.start, e->u.line.end};
    return Expand(pts, 2, dashes, style, map, display, 0);
}

std::vector<gp::PointF> PolylineMemberDashPoints(const EEL_OBJECT* e, CFG_DashRecord* dashes,
                                                 const PathStyleRecord* style, const MPL_Map* map,
                                                 const SEL_DSP* display) {
    const EEL_POLYLINE& p = e->u.polyline;
    if (!p.points || p.pointCount == 0) return {};
    // Uses the same point ceiling as the figure in BuildPathGeometry, so the dashes end where the
    // line does.
    return Expand(p.points, std::min(p.pointCount, kPolylineCeiling), dashes, style, map, display, 0);
}

std::vector<gp::PointF> PolygonMemberDashPoints(const EEL_POINT* pts, uint32_t n, uint32_t shapeWord,
                                                CFG_DashRecord* dashes, const PathStyleRecord* style,
                                                const MPL_Map* map, const SEL_DSP* display) {
    if (!pts || n == 0 || n >= kPolygonPointLimit) return {};
    // The field values 0, 1, 2 and 3 become 0, 1, -2 and -1, and the negative ones reach Expand as
    // large unsigned numbers.
    int32_t closed = int32_t(shapeWord & 3);
    if (closed >= 2) closed -= 4;   // the 2-bit field, sign-extended
    return Expand(pts, n, dashes, style, map, display, uint32_t(closed));
}

std::vector<gp::PointF> ArcMemberDashPoints(const EEL_OBJECT* e, CFG_DashRecord* dashes, const PathStyleRecord* style,
                                            const MPL_Map* map, const SEL_DSP* display, ClosingEnds* ends,
                                            bool closed) {
    std::vector<EEL_POINT> pts = ArcOutline(e->u.arc, map);
    if (pts.empty()) return {};
    // The ends are recorded before the dashes are made, so the closing edge is known even if
    // Expand returns nothing. ends must be valid when closed is set.
    if (closed) {
        ends->First(pts.front());
        ends->Last(pts.back());
    }
    return Expand(pts.data(), uint32_t(pts.size()), dashes, style, map, display, 0);
}

std::vector<gp::PointF> EllipseMemberDashPoints(const EEL_OBJECT* e, CFG_DashRecord* dashes,
                                                const PathStyleRecord* style, const MPL_Map* map,
                                                const SEL_DSP* display, ClosingEnds* ends, bool closed) {
    // Tests for a pattern first, which saves building an outline that would give no dashes.
    if (!style || !EGF_SelectDashPattern(dashes, style->lineStyle)) return {};
    const EEL_ELLIPSE& el = e->u.ellipse;
    // A portion or a turned ellipse is followed through a temporary polygon, which is freed below
    // once the dashes have been taken from it.
    if (!Whole(el) || el.rotation != 0) {
        EEL_OBJECT* poly = EEL_XlatEllipseToPolygon(const_cast<EEL_OBJECT*>(e));
        if (!poly) return {};
        std::vector<gp::PointF> out;
        const EEL_POLYGON& p = poly->u.polygon;
        if (p.points && p.pointCount > 0) {
            if (closed) {
                ends->First(p.points[0]);
                ends->Last(p.points[p.pointCount - 1]);
            }
            out = Expand(p.points, p.pointCount, dashes, style, map, display, 1);
        }
        EEL_FreeObject(poly);
        return out;
    }
    double a = std::fabs(double(el.corner.x) - el.centre.x), b = std::fabs(double(el.corner.y) - el.centre.y);
    int32_t n = EllipseSegments(std::max(a, b));
    EEL_POINT* pts = new (std::nothrow) EEL_POINT[size_t(n) + 2];
    if (!pts) {
        MSG_LogMsg_Named(-1, 33982, 0, 0, "vectorengine/PathGeometry", __LINE__);
        return {};
    }
    for (int32_t i = 0; i < n; ++i) {
        double t = i * 6.2831853068 / n;
        // Limits the value before the conversion, since turning an out-of-range double into an int
        // is undefined. With n = 4, radii of 100 and centre (0,0) the points are (100,0),
        // (0,-100), (-100,0) and (0,100). The first is not repeated at the end; the closed
        // argument of 1 joins them.
        pts[i] = {int32_t(std::clamp(std::trunc(el.centre.x + a * std::cos(t)), -2147483648.0, 2147483647.0)),
                  int32_t(std::clamp(std::trunc(el.centre.y - b * std::sin(t)), -2147483648.0, 2147483647.0))};
    }
    if (closed) {
        ends->First(pts[0]);
        ends->Last(pts[n - 1]);
    }
    std::vector<gp::PointF> out = Expand(pts, uint32_t(n), dashes, style, map, display, 1);
    delete[] pts;
    return out;
}

// Adds the polygon's rings to into and returns the outline's dash points. A null style means no
// dashes are wanted, and the figure is still added. Curve 1 is drawn as Bezier segments, curve 2
// as a cardinal spline and other values as straight edges.
std::vector<gp::PointF> AddPolygonMember(gp::GpPath* into, const EEL_OBJECT* e, const MPL_Map* map,
                                         const SEL_DSP* display, CFG_DashRecord* dashes,
                                         const PathStyleRecord* style, ClosingEnds* ends, bool closed) {
    const EEL_POLYGON& p = e->u.polygon;
    bool wanted = style && style->lineStyle != 0 && !(style->lineStyle >= 247 && style->lineStyle <= 250);
    uint32_t rings = p.partCount;
    std::vector<gp::PointF> pts;
    std::vector<int32_t> counts;
    GatherPolygonPoints(p.points, p.pointCount, map, p.partSizes, &rings, display ? display->more[EGF_DSP_THINNING] : 0,
                        &pts, &counts);
    int32_t curve = int32_t((p.curveFlags >> 2) & 3);
    bool shut = (p.curveFlags & 3) != 0;
    // The low 16 bits hold thousandths: 500 gives a tension of 0.5.
    float tension = float(p.open2 & 0xFFFF) * 0.001f;
    gp::GpPath* flat = nullptr;
    // Dashes on a curve need its actual course, not its control points, so the curve is also built
    // in a separate path that can be flattened without touching into.
    if (wanted && (curve == 1 || curve == 2)) gp::GdipCreatePath(gp::FillModeAlternate, &flat);
    // One figure per ring: a figure through all rings would draw the edges between them.
    size_t at = 0;
    for (int32_t n : counts) {
        const gp::PointF* q = pts.data() + at;
        at += size_t(n);
        for (gp::GpPath* target : {into, flat}) {
            if (!target) continue;
            if (curve == 1) {
                if (n == 4) gp::GdipAddPathBezier(target, q[0].X, q[0].Y, q[1].X, q[1].Y, q[2].X, q[2].Y, q[3].X, q[3].Y);
                else gp::GdipAddPathBeziers(target, q, n);
            } else if (curve == 2) {
                if (shut) gp::GdipAddPathClosedCurve2(target, q, n, tension);
                else gp::GdipAddPathCurve2(target, q, n, tension);
            } else if (target == into) {
                gp::GdipAddPathPolygon(target, q, n);
            }
        }
    }
    if (!wanted) return {};
    if (curve == 1 || curve == 2) {
        std::vector<gp::PointF> out;
        int count = 0;
        // Flattening replaces the curve with short straight edges at most a quarter of a display
        // unit off. If it fails, or yields too many points, the member has its figure but no
        // dashes.
        if (flat && gp::GdipFlattenPath(flat, nullptr, 0.25f) == gp::Ok && gp::GdipGetPointCount(flat, &count) == gp::Ok &&
            count > 0 && uint32_t(count) < kPolygonPointLimit) {
            std::vector<gp::PointF> fp(static_cast<size_t>(count));
            std::vector<uint8_t> types(static_cast<size_t>(count));
            gp::PathData data;
            data.Count = count;
            data.Points = fp.data();
            data.Types = types.data();
            if (gp::GdipGetPathData(flat, &data) == gp::Ok) {
                std::vector<EEL_POINT> work(static_cast<size_t>(count));
                for (int i = 0; i < count; ++i) {
                    // Dash expansion expects work coordinates, so the flattened display points are
                    // mapped back. The limit keeps the float inside the int range before the
                    // fraction is cut off.
                    MPL_Point d{int32_t(std::clamp(fp[i].X, -2e9f, 2e9f)), int32_t(std::clamp(fp[i].Y, -2e9f, 2e9f))}, w{};
                    MPL_PT_DISPtoXWORK(&d, &w, map);
                    work[i] = w;
                }
                if (closed) {
                    ends->First(work.front());
                    ends->Last(work.back());
                }
                out = PolygonMemberDashPoints(work.data(), uint32_t(count), p.curveFlags, dashes, style, map, display);
            }
        }
        if (flat) gp::GdipDeletePath(flat);
        return out;
    }
    if (closed && p.points && p.pointCount > 0) {
        ends->First(p.points[0]);
        ends->Last(p.points[p.pointCount - 1]);
    }
    // Straight polygons are dashed along their stored points, not the thinned ones used for the
    // figure.
    return PolygonMemberDashPoints(p.points, p.pointCount, p.curveFlags, dashes, style, map, display);
}

// Adds the members to into in stored order and returns the dash points of them all, or an empty
// list if the style needs none. depth counts the nesting and rises by one with each inner call.
std::vector<gp::PointF> BuildPathGeometry(gp::GpPath* into, const EEL_OBJECT* path, int32_t fillMode,
                                          const MPL_Map* map, const SEL_DSP* display, CFG_DashRecord* dashes,
                                          const PathStyleRecord* style, int depth) {
    bool gather = Gathering(style);
    bool closed = path->u.path.field != 0;
    ClosingEnds ends;
    std::vector<std::vector<gp::PointF>> entries;
    EEL_OBJECT* m = nullptr;
    while (EEL_GetNextObject(path, &m, kMemberFilter) && m) {
        switch (m->type) {
        case EEL_TYPE_PATH: {
            // Nesting deeper than any drawing needs is a damaged file's: those members are skipped.
            if (depth + 1 >= kPathDepth) break;
            // An inner path is built on its own, with its own ClosingEnds, so closing it can't
            // affect the figures around it. Its open2 field then decides whether it is connected
            // to the figure before it.
            gp::GpPath* sub = nullptr;
            if (gp::GdipCreatePath(static_cast<gp::FillMode>(fillMode), &sub) != gp::Ok || !sub) break;
            std::vector<gp::PointF> d = BuildPathGeometry(sub, m, fillMode, map, display, dashes, style, depth + 1);
            if (gather) Append(&entries, std::move(d));
            gp::GdipAddPathPath(into, sub, m->u.path.open2 != 0);
            gp::GdipDeletePath(sub);
            break;
        }
        case EEL_TYPE_LINE: {
            gp::PointF a = DeviceF(m->u.line.start, map), b = DeviceF(m->u.line.end, map);
            gp::GdipAddPathLine(into, a.X, a.Y, b.X, b.Y);
            if (gather) {
                if (closed) {
                    ends.First(m->u.line.start);
                    ends.Last(m->u.line.end);
                }
                Append(&entries, LineMemberDashPoints(m, dashes, style, map, display));
            }
            break;
        }
        case EEL_TYPE_POLYLINE: {
            const EEL_POLYLINE& p = m->u.polyline;
            if (!p.points || p.pointCount == 0) break;
            uint32_t n = std::min(p.pointCount, kPolylineCeiling);
            std::vector<gp::PointF> pts;
            MPL_Point last{};
            for (uint32_t i = 0; i < n; ++i) {
                MPL_Point s{p.points[i].x, p.points[i].y}, d{};
                MPL_PT_XWORKtoDISP(&s, &d, map);
                // Neighbouring points that fall on the same pixel are merged: (10,10), (10,10),
                // (11,10) becomes two points. The dashes still follow the stored points.
                if (i > 0 && d.x == last.x && d.y == last.y) continue;
                last = d;
                pts.push_back({float(d.x), float(d.y)});
            }
            gp::GdipAddPathLine2(into, pts.data(), int(pts.size()));
            if (gather) {
                if (closed) {
                    ends.First(p.points[0]);
                    ends.Last(p.points[n - 1]);
                }
                Append(&entries, PolylineMemberDashPoints(m, dashes, style, map, display));
            }
            break;
        }
        case EEL_TYPE_POLYGON:
            Append(&entries, AddPolygonMember(into, m, map, display, gather ? dashes : nullptr, gather ? style : nullptr,
                                              &ends, closed));
            break;
        case EEL_TYPE_ARC:
            AddArc(into, m->u.arc, map);
            if (gather) Append(&entries, ArcMemberDashPoints(m, dashes, style, map, display, &ends, closed));
            break;
        case EEL_TYPE_ELLIPSE:
            // GDI+ ellipses lie parallel to the axes, so a turned one is added as a polygon; the
            // temporary object is freed after use.
            if (m->u.ellipse.rotation != 0) {
                EEL_OBJECT* poly = EEL_XlatEllipseToPolygon(m);
                if (!poly) break;
                Append(&entries, AddPolygonMember(into, poly, map, display, gather ? dashes : nullptr,
                                                  gather ? style : nullptr, &ends, closed));
                EEL_FreeObject(poly);
            } else {
                AddEllipse(into, m->u.ellipse, map);
                if (gather) Append(&entries, EllipseMemberDashPoints(m, dashes, style, map, display, &ends, closed));
            }
            break;
        default: break;
        }
    }
    if (closed) {
        // GDI+ draws the closing edge of the figure by itself, but a dash list has no such edge.
        // One is added from the recorded ends, and left out when no member supplied them.
        gp::GdipClosePathFigure(into);
        if (gather && !ends.pending && ends.haveLast)
            Append(&entries, ClosingSegmentDashPoints(ends, dashes, style, map, display));
    }
    std::vector<gp::PointF> out;
    if (!gather) return out;
    size_t total = 0;
    for (const auto& d : entries) total += d.size();
    out.reserve(std::min(total, kPathDashPoints));
    // Whole dashes only: a list cut at the ceiling keeps its pairs.
    for (const auto& d : entries) {
        // Rounds the room left down to an even number, because two points make one dash: with room
        // for 7 points, 6 are taken.
        size_t room = (kPathDashPoints - out.size()) & ~size_t(1);
        size_t take = std::min(d.size(), room);
        out.insert(out.end(), d.begin(), d.begin() + ptrdiff_t(take));
        if (out.size() >= kPathDashPoints) break;
    }
    return out;
}

} // namespace nve
