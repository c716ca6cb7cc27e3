// Scaling and mirroring elements about an origin; sheared ellipses re-described.
#include "eelint.h"

#include <cmath>

namespace {

constexpr double kRadiansPerDegree = 0.01745329251888889;
constexpr double kDegreesPerRadian = 57.29577951654374;

struct ScaleRequest {
    const EEL_POINT* origin;
    double sx, sy;
    eel::XformEnv env;
    int32_t keepWidths;
    int32_t ftextX;
    // As CalcTextMerUnderMap has it: the last text measured in the walk left the kept
    // attributes with this map, and nothing since measured under another.
    mutable bool mapKnown = false;
};

// Classes whose rectangles measure no text under any map: a walk's texts keep knowing the
// map across them.
bool KeepsMapKnown(int32_t cls) {
    switch (cls) {
    case EEL_CLASS_GROUP: case EEL_CLASS_LINE: case EEL_CLASS_ARROW: case EEL_CLASS_ARC:
    case EEL_CLASS_ELLIPSE: case EEL_CLASS_POLYLINE: case EEL_CLASS_POLYGON: case EEL_CLASS_TEXT: return true;
    default: return false;
    }
}

int32_t Scaled(int32_t v, int32_t o, double f) {
    return eel::Sat(eel::Trunc64(double(int64_t(v) - o) * f) + o);
}

// Scaled for both coordinates, in line: the fit of a large drawing scales every point.
// Within the int32 range the 64-bit truncation is the 32-bit one (NaN fails the test). The
// origin is read before the point changes, as the two separate steps read it.
[[gnu::always_inline]] inline void ScalePoint(EEL_POINT& p, const ScaleRequest& r) {
    const int32_t ox = r.origin->x, oy = r.origin->y;
    const double dx = double(int64_t(p.x) - ox) * r.sx, dy = double(int64_t(p.y) - oy) * r.sy;
    if (std::fabs(dx) < 2147483648.0 && std::fabs(dy) < 2147483648.0) {
        p.x = eel::Sat(int64_t(int32_t(dx)) + ox);
        p.y = eel::Sat(int64_t(int32_t(dy)) + oy);
        return;
    }
    p.x = Scaled(p.x, ox, r.sx);
    p.y = Scaled(p.y, oy, r.sy);
}

void WidthRule(EEL_MEAS& w, const ScaleRequest& r) {
    // Without a y factor there is no ratio to judge by: the width stays.
    if (r.keepWidths || r.sy == 0.0) return;
    int64_t q = 8192 - eel::Trunc64(std::fabs(r.sx) * 8192.0 / std::fabs(r.sy));
    if (q >= -1 && q <= 1 && w.unit != 14) w.value *= std::fabs(r.sx);
}

void DashRule(double& scale, const ScaleRequest& r) {
    if (r.sx == r.sy) scale *= r.sx;
}

int32_t Turn360(int64_t a) {
    if (a < 0) a += 360000000;
    return eel::Sat(a);
}

int32_t MirrorAngle(int32_t a, const ScaleRequest& r) {
    int64_t v = a;
    if (r.sy < 0) v = Turn360(-v);
    if (r.sx < 0) v = Turn360(180000000 - v);
    return eel::Sat(v);
}

int32_t ToXAngle(double radians) { return eel::Trunc(radians * kDegreesPerRadian * 1000000.0); }
double ToRadians(int32_t xangle) { return double(xangle) * 0.000001 * kRadiansPerDegree; }

void SwapArc(EEL_ARC& a) {
    std::swap(a.startAngle, a.endAngle);
    uint32_t dir = (a.arcFlags >> 2) & 3;
    a.arcFlags = (a.arcFlags & ~(3u << 2)) | ((dir == 0 ? 1u : 0u) << 2);
}

void ScaleArc(EEL_ARC& a, const ScaleRequest& r) {
    DashRule(a.dashScale, r);
    EEL_POINT far{eel::Sat(int64_t(a.centre.x) + a.radius.x),
                  eel::Sat(int64_t(a.centre.y) + a.radius.y)};
    ScalePoint(a.centre, r);
    ScalePoint(far, r);
    a.radius = {eel::Sat(std::llabs(int64_t(far.x) - a.centre.x)),
                eel::Sat(std::llabs(int64_t(far.y) - a.centre.y))};
    a.startAngle = MirrorAngle(a.startAngle, r);
    a.endAngle = MirrorAngle(a.endAngle, r);
    if (r.sx < 0) SwapArc(a);
    if (r.sy < 0) SwapArc(a);
    WidthRule(a.line.width, r);
    eel::EachOf(a.extraPoints, a.extraPointCount, [&](EEL_POINT& p) { ScalePoint(p, r); });
}

void ScaleEllipse(EEL_ELLIPSE& el, const ScaleRequest& r) {
    DashRule(el.dashScale, r);
    double w0 = double(int64_t(el.corner.x) - el.centre.x);
    double h0 = double(int64_t(el.corner.y) - el.centre.y);
    double w, h;
    MPL_DBL_XWORKtoWORK(&w0, &w);
    MPL_DBL_XWORKtoWORK(&h0, &h);
    double t = ToRadians(el.rotation);
    bool whole = el.rotation % 360000000 == 0;
    double nw = w * r.sx, nh = h * r.sy;
    if (!whole) {
        MPL_Matrix m{};
        m.m00 = r.sx * w * std::cos(t), m.m01 = -r.sx * h * std::sin(t);
        m.m10 = r.sy * w * std::sin(t), m.m11 = r.sy * h * std::cos(t);
        double a, b, shear, angle;
        // A singular matrix keeps the axes scaled as they stand.
        if (MPL_Srv_DecomposeMatrix(&m, &a, &b, &shear, &angle) == 0) {
            nw = a, nh = b, t = angle;
            if (std::fabs(shear) >= 0.001) {
                double s = ToRadians(el.startAngle), e = ToRadians(el.endAngle);
                EEL_ShearEllipseArc(&nw, &nh, &shear, &t, &s, &e);
                el.startAngle = ToXAngle(s);
                el.endAngle = ToXAngle(e);
            }
        }
    }
    if ((int64_t(el.endAngle) - el.startAngle) % 360000000 != 0) {
        double s = ToRadians(el.startAngle), e = ToRadians(el.endAngle);
        if (nw < 0 && nh < 0) {
            el.startAngle = eel::Sat(int64_t(el.startAngle) + 180000000);
            el.endAngle = eel::Sat(int64_t(el.endAngle) + 180000000);
        } else if (nw < 0) {
            el.startAngle = ToXAngle(std::atan2(std::sin(e), -std::cos(e)));
            el.endAngle = ToXAngle(std::atan2(std::sin(s), -std::cos(s)));
        } else if (nh < 0) {
            el.startAngle = ToXAngle(std::atan2(-std::sin(e), std::cos(e)));
            el.endAngle = ToXAngle(std::atan2(-std::sin(s), std::cos(s)));
        }
    }
    double aw = std::fabs(nw), ah = std::fabs(nh), xw, xh;
    MPL_DBL_WORKtoXWORK(&aw, &xw);
    MPL_DBL_WORKtoXWORK(&ah, &xh);
    ScalePoint(el.centre, r);
    el.corner = {eel::Sat(int64_t(el.centre.x) + eel::Trunc64(xw)),
                 eel::Sat(int64_t(el.centre.y) + eel::Trunc64(xh))};
    el.rotation = ToXAngle(t);
    WidthRule(el.area.width, r);
    eel::EachOf(el.extraPoints, el.extraPointCount, [&](EEL_POINT& p) { ScalePoint(p, r); });
}

void ScaleText(EEL_TextParms& t, EEL_POINT& anchor, const ScaleRequest& r) {
    DashRule(t.dashScale, r);
    int32_t a = int32_t((int64_t(t.angle) + t.charAngle) % 3600);
    if (std::fabs(std::fabs(r.sx) - std::fabs(r.sy)) < 0.00001) {
        t.width.value *= std::fabs(r.sx);
        t.height.value *= std::fabs(r.sy);
        if (r.sx < 0) t.textFlags ^= 1u << 7;
        if (r.sy < 0) t.textFlags ^= 1u << 8;
    } else {
        // No font metrics here: a natural width counts as the height (a square em).
        if (t.width.value == 0.0) t.width.value = t.height.value;
        double th = a * 0.1 * kRadiansPerDegree;
        double W = (t.textFlags & (1u << 7)) ? -t.width.value : t.width.value;
        double H = (t.textFlags & (1u << 8)) ? -t.height.value : t.height.value;
        double s = -std::tan(t.slant * 0.1 * kRadiansPerDegree);
        MPL_Matrix m{};
        m.m00 = r.sx * W * std::cos(th), m.m01 = r.sx * H * (s * std::cos(th) - std::sin(th));
        m.m10 = r.sy * W * std::sin(th), m.m11 = r.sy * H * (std::cos(th) + s * std::sin(th));
        double nx, ny, shear, rot;
        if (MPL_Srv_DecomposeMatrix(&m, &nx, &ny, &shear, &rot) == 0) {
            t.width.value = std::fabs(nx);
            t.height.value = std::fabs(ny);
            t.slant = eel::Trunc(std::atan2(-shear, 1.0) * kDegreesPerRadian * 10.0);
            t.charAngle = eel::Trunc(rot * kDegreesPerRadian * 10.0 - t.angle);
            t.textFlags &= ~(7u << 7);
            if (nx < 0) t.textFlags |= 1u << 7;
            if (ny < 0) t.textFlags |= 1u << 8;
        }
    }
    // A vertical mirror is kept as a horizontal one and a half turn.
    if (t.textFlags & (1u << 8)) {
        t.textFlags ^= (1u << 7) | (1u << 8);
        t.angle = eel::Sat(int64_t(t.angle) + 1800);
    }
    ScalePoint(anchor, r);
}

void ScalePaste(EEL_PASTE& p, const ScaleRequest& r) {
    EEL_POINT first{p.rect.x1, p.rect.y1}, far{p.rect.x2, p.rect.y2};
    EEL_RotatePointByAngle(p.rotation, &first, &far);
    ScalePoint(first, r);
    ScalePoint(far, r);
    EEL_RotatePointByAngle(eel::Sat(-int64_t(p.rotation)), &first, &far);
    p.rect = {first.x, far.x, first.y, far.y};
}

void ScaleOne(EEL_OBJECT* e, const ScaleRequest& r, EEL_ENUMCTX* ctx) {
    auto& u = e->u;
    auto by = [&](EEL_POINT& p) { ScalePoint(p, r); };
    // A stroked element: its dashes and width follow the rule, its points the scale.
    auto stroked = [&](auto& dashScale, auto& width) {
        DashRule(dashScale, r);
        eel::EachPoint(e, by);
        WidthRule(width, r);
    };
    const int32_t cls = eel::ClassOf(e);
    switch (cls) {
    case EEL_CLASS_GROUP: eel::GroupVisit(e, ctx, r.env.map); return;
    case EEL_CLASS_ARC: ScaleArc(u.arc, r); break;
    case EEL_CLASS_ELLIPSE: ScaleEllipse(u.ellipse, r); break;
    case EEL_CLASS_TEXT: ScaleText(u.text.parms, u.text.anchor, r); break;
    case EEL_CLASS_PASTE: ScalePaste(u.paste, r); break;
    case EEL_CLASS_METAFILE: {
        EEL_POINT a{u.metafile.placement.x1, u.metafile.placement.y1};
        EEL_POINT b{u.metafile.placement.x2, u.metafile.placement.y2};
        by(a), by(b);
        u.metafile.placement = {a.x, b.x, a.y, b.y};
        break;
    }
    case EEL_CLASS_FTEXT:
        by(u.ftext.position);
        if (r.ftextX) u.ftext.xScale = float(u.ftext.xScale * r.sx);
        else u.ftext.zScale = float(u.ftext.zScale * r.sx);
        u.ftext.yScale = float(u.ftext.yScale * r.sy);
        break;
    case EEL_CLASS_PATH: {
        EEL_OBJECT* cursor = nullptr;
        while (EEL_GetNextObject(e, &cursor, EEL_FILTER_OWN_LIVE)) {
            ScaleOne(cursor, r, nullptr);
            eel::MarkTransformed(cursor);
        }
        eel::EachOf(u.path.points, u.path.pointCount, by);
        break;
    }
    case EEL_CLASS_LINE: stroked(u.line.dashScale, u.line.line.width); break;
    case EEL_CLASS_ARROW: stroked(u.arrow.dashScale, u.arrow.width); break;
    case EEL_CLASS_POLYLINE: stroked(u.polyline.dashScale, u.polyline.line.width); break;
    case EEL_CLASS_POLYGON: stroked(u.polygon.dashScale, u.polygon.area.width); break;
    case EEL_CLASS_CLOUD: stroked(u.cloud.dashScale, u.cloud.width); break;
    case EEL_CLASS_DIAMOND: stroked(u.diamond.dashScale, u.diamond.area.width); break;
    case EEL_CLASS_CROSSOUT: stroked(u.crossout.dashScale, u.crossout.line.width); break;
    case EEL_CLASS_ANNOTATION: case EEL_CLASS_VIEWPORT: case EEL_CLASS_ICON:
    case EEL_CLASS_HIGHLIGHT: case EEL_CLASS_REGION: case EEL_CLASS_INFINITE:
        eel::EachPoint(e, by);
        break;
    default: return;
    }
    if (cls == EEL_CLASS_TEXT) {
        r.mapKnown = eel::CalcTextMerUnderMap(e, r.env.map, r.mapKnown);
    } else {
        eel::RefreshMer(e, r.env);
        if (!KeepsMapKnown(cls)) r.mapKnown = false;
    }
    eel::WidenParent(e, ctx, r.env.map);
}

// The walk's step seen into, where a call through the public walk's pointer cost about as
// much as scaling a line.
struct ScaleStep {
    const ScaleRequest& r;
    int32_t operator()(void*, EEL_OBJECT* e, EEL_ENUMCTX* ctx) const {
        if (!e) return 0;
        ScaleOne(e, r, ctx);
        eel::MarkTransformed(e);
        return 0;
    }
};

void Scale(OBJ_Object* layer, EEL_OBJECT* e, const EEL_POINT* origin, double sx, double sy,
           int32_t keep, int32_t ftext) {
    if (!e || !origin) return;
    ScaleRequest r{origin, sx, sy, eel::TransformEnv(layer), keep, ftext};
    // Every element under e shares its tree: marked changed once, not by a climb from each.
    eel::Touch(e);
    const eel::TextFontBurst texts;
    ScaleStep step{r};
    eel::WalkTree(layer, e, EEL_FILTER_LIVE_AROUND, step);
}

} // namespace

int32_t EEL_Callback_ScaleObject(void*, EEL_OBJECT* e, VXLPARAM user, EEL_ENUMCTX* ctx) {
    if (!e) return 0;
    eel::Touch(e);
    ScaleOne(e, *reinterpret_cast<ScaleRequest*>(user), ctx);
    eel::MarkTransformed(e);
    return 0;
}

void EEL_ScaleObject(OBJ_Object* layer, EEL_OBJECT* e, const EEL_POINT* origin, double sx,
                     double sy) {
    eel::TouchObject(layer, e);
    Scale(layer, e, origin, sx, sy, 0, 0);
}

void EEL_ScaleETXObject(OBJ_Object* layer, EEL_OBJECT* e, const EEL_POINT* origin, double sx,
                        double sy) {
    eel::TouchObject(layer, e);
    Scale(layer, e, origin, sx, sy, 0, 1);
}

void EEL_ScaleObjectPels(OBJ_Object* layer, EEL_OBJECT* e, const EEL_POINT* origin, double sx,
                         double sy) {
    eel::TouchObject(layer, e);
    Scale(layer, e, origin, sx, sy, 1, 0);
}

void EEL_ScaleSelectedObjects(OBJ_Object* layer, const EEL_POINT* origin, double sx, double sy) {
    if (!origin) return;
    eel::TouchObject(layer);
    ScaleRequest r{origin, sx, sy, eel::TransformEnv(layer), 0, 0};
    eel::TransformSelection(layer, EEL_Callback_ScaleObject, VXLPARAM(&r));
}

void EEL_ShearEllipseArc(double* rx, double* ry, double* k, double* t, double* s, double* e) {
    if (!rx || !ry || !k || !t || !s || !e) return;
    double a = std::fabs(*rx), b = std::fabs(*ry);
    double P = -16.0 * b * b, Q = -16.0 * a * a, R = -16.0 * a * a * b * b;
    double kk = *k;
    double Q1 = Q + kk * kk * P;
    double h = std::atan2(-2.0 * kk * P, P - Q1) / 2.0;
    double c = std::cos(h), sn = std::sin(h);
    double P2 = P * c * c + Q1 * sn * sn - 2.0 * kk * P * c * sn;
    double Q2 = Q1 * c * c + P * sn * sn + 2.0 * kk * P * c * sn;
    double nrx = std::copysign(std::sqrt(std::fabs(R / P2)), *rx);
    double nry = std::copysign(std::sqrt(std::fabs(R / Q2)), *ry);
    double nt = *t + h;
    // Whole degrees, kept as doubles: angles from files may be far beyond a turn.
    double ds = std::trunc(*s * kDegreesPerRadian), de = std::trunc(*e * kDegreesPerRadian);
    if (std::fmod(ds - de, 360.0) != 0.0) {
        auto moved = [&](double p) {
            double cx = std::cos(p), cy = std::sin(p);
            // The old point: R(t) · [[rx, k·ry], [0, ry]] · (cos p, sin p).
            double ux = *rx * cx + kk * *ry * cy, uy = *ry * cy;
            double px = std::cos(*t) * ux - std::sin(*t) * uy;
            double py = std::sin(*t) * ux + std::cos(*t) * uy;
            return std::atan2((-std::sin(nt) * px + std::cos(nt) * py) / nry,
                              (std::cos(nt) * px + std::sin(nt) * py) / nrx);
        };
        double ns = moved(*s), ne = moved(*e);
        *s = ns, *e = ne;
    }
    *rx = nrx, *ry = nry, *t = nt, *k = 0.0;
}
