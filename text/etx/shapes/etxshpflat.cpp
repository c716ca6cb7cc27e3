// Fill paths drawn as the polygon of their outline, while a fill path carries no path style
// registered in the target's style lists (the fills module registers none yet): the element
// library draws a path only through its style.
#include "etxshppre.h"

#include "vx/rmm.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace etx {

namespace {

constexpr double kPi = 3.14159265358979323846;

// The figures of a fill path as the element library joins them: each piece continues the
// figure before it with a straight line (also across a gap, as a folded outline retraces
// itself), while closed polygons and ellipses are figures of their own.
struct Contours {
    std::vector<std::vector<EEL_POINT>> parts;
    bool closed = false;  // the last figure is closed: the next piece starts a new one
    void Add(const std::vector<EEL_POINT>& pts, bool own) {
        if (pts.empty()) return;
        if (own || closed || parts.empty() || parts.back().empty()) {
            parts.push_back(pts);
        } else {
            const EEL_POINT& end = parts.back().back();
            const bool same = end.x == pts[0].x && end.y == pts[0].y;
            parts.back().insert(parts.back().end(), pts.begin() + (same ? 1 : 0), pts.end());
        }
        closed = own;
    }
};

EEL_POINT P(double x, double y) {
    return {int32_t(std::clamp(x, -2147483648.0, 2147483647.0)), int32_t(std::clamp(y, -2147483648.0, 2147483647.0))};
}

// The eccentric angle of the ellipse point that a polar angle (the ray from the centre) meets,
// unwrapped to lie within a quarter turn of it.
double Eccentric(double degrees, double rx, double ry) {
    const double r = degrees * kPi / 180.0;
    double off = std::atan2(rx * std::sin(r), ry * std::cos(r)) * 180.0 / kPi - degrees;
    off = std::remainder(off, 360.0);
    return degrees + off;
}

std::vector<EEL_POINT> ArcPoints(const EEL_ARC& a) {
    double s = a.startAngle / 1e6, e = a.endAngle / 1e6;
    while (e < s) e += 360.0;
    if (e - s > 720.0) e = s + 720.0;
    const bool reversed = (a.arcFlags & 12u) == 4u;
    // Arc angles are polar; the points are spaced evenly along the ellipse's eccentric angle,
    // so that a flat ellipse keeps its ends round.
    const double rx = std::abs(double(a.radius.x)), ry = std::abs(double(a.radius.y));
    const double ts = Eccentric(s, rx, ry), te = Eccentric(e, rx, ry);
    const double span = std::max(0.0, te - ts);
    const int n = std::max(2, int(span / 3.0) + 2);
    std::vector<EEL_POINT> out;
    for (int i = 0; i < n; ++i) {
        const double t = (reversed ? te - span * i / (n - 1) : ts + span * i / (n - 1)) * kPi / 180.0;
        out.push_back(P(a.centre.x + rx * std::cos(t), a.centre.y - ry * std::sin(t)));
    }
    return out;
}

std::vector<EEL_POINT> BezierPoints(const EEL_POINT* p, uint32_t n) {
    std::vector<EEL_POINT> out;
    if (!p || n == 0) return out;
    out.push_back(p[0]);
    for (uint32_t i = 0; i + 3 < n; i += 3)
        for (int k = 1; k <= 16; ++k) {
            const double t = k / 16.0, u = 1 - t;
            const double x = u * u * u * p[i].x + 3 * u * u * t * p[i + 1].x + 3 * u * t * t * p[i + 2].x + t * t * t * p[i + 3].x;
            const double y = u * u * u * p[i].y + 3 * u * u * t * p[i + 1].y + 3 * u * t * t * p[i + 2].y + t * t * t * p[i + 3].y;
            out.push_back(P(x, y));
        }
    return out;
}

EEL_OBJECT* Flatten(EEL_OBJECT* path, const EtxPresetBuild& b, const EtxPresetFillNote& note) {
    Contours c;
    int32_t members = 0;
    for (EEL_OBJECT* m = etxPresetMember(path, 0); m; m = m->next) ++members;
    for (EEL_OBJECT* m = etxPresetMember(path, 0); m; m = m->next) {
        switch (m->type) {
        case EEL_TYPE_POLYLINE:
            c.Add(std::vector<EEL_POINT>(m->u.polyline.points, m->u.polyline.points + m->u.polyline.pointCount), false);
            break;
        case EEL_TYPE_POLYGON: {
            const EEL_POLYGON& p = m->u.polygon;
            if (p.curveFlags & 4u) c.Add(BezierPoints(p.points, p.pointCount), false);
            else c.Add(std::vector<EEL_POINT>(p.points, p.points + p.pointCount), true);
            break;
        }
        case EEL_TYPE_LINE: c.Add({m->u.line.start, m->u.line.end}, false); break;
        case EEL_TYPE_ARC: {
            std::vector<EEL_POINT> pts = ArcPoints(m->u.arc);
            // An arc alone is closed as its closure bits say: 0 is a pie.
            const bool pie = members == 1 && (m->u.arc.arcFlags & 3u) == 0;
            if (pie) pts.push_back(m->u.arc.centre);
            c.Add(pts, pie);
            break;
        }
        case EEL_TYPE_ELLIPSE: {
            EEL_ARC a{};
            a.centre = m->u.ellipse.centre;
            a.radius = {std::abs(m->u.ellipse.corner.x - a.centre.x), std::abs(m->u.ellipse.corner.y - a.centre.y)};
            a.startAngle = 0, a.endAngle = 360000000;
            c.Add(ArcPoints(a), true);
            break;
        }
        default: break;
        }
    }
    size_t total = 0;
    for (const auto& part : c.parts) total += part.size();
    if (total == 0 || total > 0xFFFF * 16 || c.parts.size() > 0xFFFF) return nullptr;
    EEL_OBJECT* e = EEL_AllocObject(EEL_TYPE_POLYGON);
    if (!e) return nullptr;
    EEL_POLYGON& pg = e->u.polygon;
    pg.points = static_cast<EEL_POINT*>(RMM_AllocName(uint32_t(total), sizeof(EEL_POINT), "etxshpflat.c", __LINE__));
    if (c.parts.size() > 1)
        pg.partSizes = static_cast<uint16_t*>(RMM_AllocName(uint32_t(c.parts.size()), sizeof(uint16_t), "etxshpflat.c", __LINE__));
    if (!pg.points || (c.parts.size() > 1 && !pg.partSizes)) {
        EEL_DestroyObject(e);
        return nullptr;
    }
    size_t at = 0;
    for (size_t k = 0; k < c.parts.size(); ++k) {
        if (c.parts[k].size() > 0xFFFF) {
            EEL_DestroyObject(e);
            return nullptr;
        }
        for (const EEL_POINT& q : c.parts[k]) pg.points[at++] = q;
        if (pg.partSizes) pg.partSizes[k] = uint16_t(c.parts[k].size());
    }
    pg.pointCount = uint32_t(total);
    pg.partCount = uint32_t(c.parts.size());
    pg.curveFlags = (pg.curveFlags & ~0xFu) | 1u;
    // One figure fills wherever it winds (a retraced fold adds no hole); several alternate,
    // so that a figure inside another cuts it out (the donut, the prohibition sign's ring).
    pg.fillRule = c.parts.size() > 1 ? 1u : 0u;
    ShapeObject* s = ShapeOf(b.shape);
    const bool lined = !note.noLine && s && s->line && s->typeInfo && s->typeInfo->fLine;
    pg.area.width = {MPL_UNIT_TWIPS, 0, lined ? double(s->line->lineWidth) : 0.0};
    pg.area.lineStyle = lined ? uint32_t(s->line->lineDashing) : 253u;
    pg.area.lineColour = lined ? s->line->lineColor : 0;
    pg.area.areaFlags &= ~0xFu;
    const bool filled = s && s->fill && s->typeInfo && s->typeInfo->fFilled;
    if (filled) {
        const int32_t type = s->fill->fillType;
        const uint32_t colour = s->fill->fillColor;
        if (note.back) s->fill->fillType = 0, s->fill->fillColor = etxPresetBackColour(colour);
        pg.area.fillColour = s->fill->fillColor;
        pg.area.areaFlags |= 1u;
        etxShapeApplyFill(e, nullptr, b.target, b.shape, 0, 0, b.w, b.h, b.out);
        s->fill->fillType = type, s->fill->fillColor = colour;
    }
    EEL_CalcObjectMer(nullptr, e);
    return e;
}

}  // namespace

void etxPresetNoteFill(EtxPresetBuild& b, EEL_OBJECT* path, int32_t back, int32_t noLine) {
    if (!path) return;
    for (EtxPresetFillNote& n : b.notes)
        if (!n.path) {
            n = {path, back, noLine};
            return;
        }
}

void etxPresetFlattenFills(EtxPresetBuild& b) {
    for (EEL_OBJECT* m = etxPresetMember(b.group, 0); m;) {
        EEL_OBJECT* next = m->next;
        if (m->type == EEL_TYPE_PATH && m->u.path.styleNumber == 0) {
            EtxPresetFillNote note{m, 0, 0};
            for (const EtxPresetFillNote& n : b.notes)
                if (n.path == m) note = n;
            EEL_OBJECT* poly = Flatten(m, b, note);
            EEL_RemoveObject(b.group, m);
            if (poly) {
                if (next) EEL_InsertObjectBefore(next, poly);
                else EEL_AppendObject(b.group, poly);
            }
            EEL_DestroyObject(m);
        }
        m = next;
    }
}

}  // namespace etx
