// Angle arithmetic, turning points about a centre and the rotation walk.
#include "eelint.h"

#include "vx/msg.h"

#include <cmath>

namespace {

constexpr double kTenthsPerRadian = 572.9577951654373;
constexpr double kRadiansPerDegree = 0.01745329251888889;

struct Trig {
    int32_t angle = 0;
    double c = 1.0, s = 0.0;
};

struct EelRotatState {
    Trig plain, extended;
} g_eelrotat;

// Above a turn: subtract turns down to at most one turn; below 0: add turns up to 0 or more.
int32_t Wrap(int64_t v, int64_t turn) {
    if (v > turn) v = (v - 1) % turn + 1;
    if (v < 0) {
        v %= turn;
        if (v < 0) v += turn;
    }
    return int32_t(v);
}

int32_t Turn(Trig& cache, double factor, int32_t angle, const EEL_POINT* c, EEL_POINT* p) {
    if (angle == 0 || !c || !p) return 0;
    if (angle != cache.angle) {
        double t = (360.0 - double(angle) * factor) * kRadiansPerDegree;
        cache = {angle, std::cos(t), std::sin(t)};
    }
    double dx = double(p->x) - c->x, dy = double(p->y) - c->y;
    int32_t y = eel::Sat(eel::Trunc64(dy * cache.c + dx * cache.s) + c->y);
    int32_t x = eel::Sat(eel::Trunc64(dx * cache.c - dy * cache.s) + c->x);
    p->x = x;
    p->y = y;
    return x;
}

} // namespace

namespace eel {

// The turn of EEL_RotatePointByXAngle over a run of points, its factors taken once.
void TurnPoints(int32_t angle, const EEL_POINT* c, EEL_POINT* p, uint32_t n) {
    if (angle == 0 || !c || !p || !n) return;
    Trig& cache = g_eelrotat.extended;
    if (angle != cache.angle) {
        double t = (360.0 - double(angle) * 0.000001) * kRadiansPerDegree;
        cache = {angle, std::cos(t), std::sin(t)};
    }
    const double co = cache.c, si = cache.s;
    const int64_t cx = c->x, cy = c->y;
    for (uint32_t i = 0; i < n; i++) {
        double dx = double(p[i].x - cx), dy = double(p[i].y - cy);
        // |dx|, |dy| < 2^33: the products stay far inside the 64-bit range.
        int64_t y = int64_t(dy * co + dx * si) + cy;
        int64_t x = int64_t(dx * co - dy * si) + cx;
        p[i].x = Sat(x);
        p[i].y = Sat(y);
    }
}

} // namespace eel

int32_t EEL_GetAngleFromPoints(const EEL_POINT* a, const EEL_POINT* b) {
    if (a->x == b->x && a->y == b->y) return 0;
    double dy = double(int64_t(b->y) - a->y), dx = double(int64_t(b->x) - a->x);
    return eel::Trunc(std::atan2(dy, dx) * kTenthsPerRadian);
}

int32_t* EEL_RotateAngleByAngle(int32_t angle, int32_t* target) {
    if (target) *target = Wrap(int64_t(*target) + angle, 3600);
    return target;
}

int32_t* EEL_RotateXAngleByAngle(int32_t angle, int32_t* target) {
    if (target) *target = Wrap(int64_t(*target) + int64_t(angle) * 100000, 360000000);
    return target;
}

void EEL_RotateXAngleByXAngle(int32_t angle, int32_t* target) {
    if (target) *target = Wrap(int64_t(*target) + angle, 360000000);
}

int32_t EEL_RotatePointByAngle(int32_t angle, const EEL_POINT* centre, EEL_POINT* point) {
    return Turn(g_eelrotat.plain, 0.1, angle, centre, point);
}

int32_t EEL_RotatePointByXAngle(int32_t angle, const EEL_POINT* centre, EEL_POINT* point) {
    return Turn(g_eelrotat.extended, 0.000001, angle, centre, point);
}

void EGF_RotatePointByTenths(int32_t angle, const EEL_POINT* centre, EEL_POINT* point) {
    EEL_RotatePointByAngle(angle, centre, point);
}

void EGF_RotatePointByMicroDegrees(int32_t angle, const EEL_POINT* centre, EEL_POINT* point) {
    EEL_RotatePointByXAngle(angle, centre, point);
}

namespace {

constexpr int32_t kMsgArcNotTurned = 33946;

struct RotateRequest {
    const EEL_POINT* centre;
    int32_t angle;    // tenths
    int32_t xangle;   // millionths
    int32_t replace;
    eel::XformEnv env;
    OBJ_Object* layer;
};

int32_t Grow(int32_t a, int64_t by) { return eel::Sat(int64_t(a) + by); }

// Points that keep a rectangle in a non-zero mode become the corners of the new MER.
void ExtraPointRule(EEL_POINT* p, uint32_t n, const EEL_MER& m, int32_t mode,
                    const RotateRequest& r) {
    if (!p || !n) return;
    auto turn = [&] {
        for (uint32_t i = 0; i < n; i++) EEL_RotatePointByXAngle(r.xangle, r.centre, &p[i]);
    };
    if (mode == 0) return turn();
    if (n == 2) {
        if (p[0].x == p[1].x) {
            int32_t mid = int32_t((int64_t(m.x1) + m.x2) / 2);
            p[0] = {mid, m.y1}, p[1] = {mid, m.y2};
        } else if (p[0].y == p[1].y) {
            int32_t mid = int32_t((int64_t(m.y1) + m.y2) / 2);
            p[0] = {m.x1, mid}, p[1] = {m.x2, mid};
        } else if (p[0].x < p[1].x && p[0].y < p[1].y) {
            p[0] = {m.x1, m.y1}, p[1] = {m.x2, m.y2};
        } else if (p[0].x < p[1].x) {
            p[0] = {m.x2, m.y1}, p[1] = {m.x1, m.y2};
        }
        return;
    }
    // The rectangle needs five points of its own; shorter lists turn.
    if (n < 5) return turn();
    for (uint32_t i = 1; i < n; i++) {
        if (p[i].x == p[0].x && p[i].y == p[0].y) {
            p[1] = {m.x1, m.y2}, p[2] = {m.x2, m.y2}, p[3] = {m.x2, m.y1}, p[4] = {m.x1, m.y1};
            p[0] = p[i];
            return;
        }
    }
    turn();
}

// Turns a rectangle's first corner and carries the rectangle with it.
void TurnRect(EEL_MER& rect, const RotateRequest& r) {
    EEL_POINT c{rect.x1, rect.y1};
    EEL_RotatePointByXAngle(r.xangle, r.centre, &c);
    int64_t dx = int64_t(c.x) - rect.x1, dy = int64_t(c.y) - rect.y1;
    rect = {c.x, eel::Sat(rect.x2 + dx), c.y, eel::Sat(rect.y2 + dy)};
}

// false: the element stays as it was and is not marked.
bool RotateOne(EEL_OBJECT* e, const RotateRequest& r, EEL_ENUMCTX* ctx) {
    auto& u = e->u;
    auto turn = [&](EEL_POINT& p) { EEL_RotatePointByXAngle(r.xangle, r.centre, &p); };
    switch (EGF_GetObjectClass(e)) {
    case EEL_CLASS_GROUP: eel::GroupVisit(e, ctx, r.env.map); return true;
    case EEL_CLASS_ARC: {
        bool circular = std::llabs(u.arc.radius.x) == std::llabs(u.arc.radius.y);
        if (circular) {
            turn(u.arc.centre);
            EEL_RotateXAngleByXAngle(r.xangle, &u.arc.startAngle);
            EEL_RotateXAngleByXAngle(r.xangle, &u.arc.endAngle);
        } else {
            EEL_OBJECT* poly = EEL_XlatArcToPolyline(e);
            if (!poly) {
                MSG_LogMsg_Named(-1, kMsgArcNotTurned, 0, 0, VX_HERE);
                return false;
            }
            EEL_ReplaceObject(EEL_GetParent(e), e, poly);
            if (r.replace == 0) EEL_XRotateObject(r.layer, poly, r.centre, r.xangle, 0);
        }
        eel::EachOf(u.arc.extraPoints, u.arc.extraPointCount, turn);
        break;
    }
    case EEL_CLASS_ELLIPSE: {
        EEL_ELLIPSE& el = u.ellipse;
        int64_t w = int64_t(el.corner.x) - el.centre.x, h = int64_t(el.corner.y) - el.centre.y;
        turn(el.centre);
        if (std::llabs(w) == std::llabs(h)) w = h = std::llabs(w);
        el.corner = {eel::Sat(el.centre.x + w), eel::Sat(el.centre.y + h)};
        el.rotation = Grow(el.rotation, int64_t(r.angle) * 100000);
        EEL_MER m = EGF_CalcEllipseMer(e);
        ExtraPointRule(el.extraPoints, el.extraPointCount, m,
                       int32_t(el.extraPointMode << 30) >> 30, r);
        break;
    }
    case EEL_CLASS_POLYGON: {
        eel::TurnPoints(r.xangle, r.centre, u.polygon.points, u.polygon.pointCount);
        EGF_CalcPolygonMer(e, r.env.map);
        ExtraPointRule(u.polygon.extraPoints, u.polygon.extraPointCount, u.polygon.mer,
                       int32_t(u.polygon.extraPointMode << 30) >> 30, r);
        eel::WidenParent(e, ctx, r.env.map);
        return true;
    }
    case EEL_CLASS_TEXT:
        turn(u.text.anchor);
        u.text.parms.angle = Grow(u.text.parms.angle, r.angle);
        break;
    case EEL_CLASS_PASTE:
        TurnRect(u.paste.rect, r);
        u.paste.rotation = Grow(u.paste.rotation, r.angle);
        break;
    case EEL_CLASS_METAFILE:
        TurnRect(u.metafile.placement, r);
        u.metafile.rotation = Grow(u.metafile.rotation, r.angle);
        break;
    case EEL_CLASS_FTEXT:
        turn(u.ftext.position);
        u.ftext.angle = Grow(u.ftext.angle, r.angle);
        break;
    case EEL_CLASS_PATH: {
        EEL_InitMer(&u.path.mer);
        EEL_OBJECT* cursor = nullptr;
        while (EEL_GetNextObject(e, &cursor, EEL_FILTER_OWN_LIVE)) {
            if (!RotateOne(cursor, r, nullptr)) continue;
            EEL_SetObjectFlags(cursor, 0x2020);
            EEL_MER m;
            if (EEL_GetObjectMer(cursor, &m, r.env.map) == 0) EEL_ExpandMer(&u.path.mer, &m);
        }
        EEL_MER m;
        EEL_CalcPathMer(&m, e, r.env.map);
        ExtraPointRule(u.path.points, u.path.pointCount, u.path.mer, int32_t(u.path.outlineMode),
                       r);
        eel::WidenParent(e, ctx, r.env.map);
        return true;
    }
    case EEL_CLASS_POLYLINE:
        eel::TurnPoints(r.xangle, r.centre, u.polyline.points, u.polyline.pointCount);
        eel::EachOf(u.polyline.extraPoints, u.polyline.extraPointCount, turn);
        {
            EEL_POINT* wings[2];
            int32_t n = eel::PolylineWings(e, wings);
            for (int32_t i = 0; i < n; i++) eel::EachOf(wings[i], 2, turn);
        }
        break;
    case EEL_CLASS_REGION:
        eel::TurnPoints(r.xangle, r.centre, u.region.points, u.region.pointCount);
        break;
    case EEL_CLASS_LINE: case EEL_CLASS_ARROW:
    case EEL_CLASS_ANNOTATION: case EEL_CLASS_VIEWPORT: case EEL_CLASS_ICON:
    case EEL_CLASS_CLOUD: case EEL_CLASS_DIAMOND: case EEL_CLASS_CROSSOUT:
    case EEL_CLASS_INFINITE:
        eel::EachPoint(e, turn);
        break;
    default: return true;   // highlights and the rest do not turn
    }
    eel::RefreshMer(e, r.env);
    eel::WidenParent(e, ctx, r.env.map);
    return true;
}

void Rotate(OBJ_Object* layer, EEL_OBJECT* e, const EEL_POINT* centre, int32_t angle,
            int32_t xangle, int32_t replace) {
    if (!e || !centre) return;
    RotateRequest r{centre, angle, xangle, replace, eel::TransformEnv(layer), layer};
    EEL_EnumerateObject(layer, e, EEL_FILTER_LIVE_AROUND, EEL_Callback_RotateObject,
                        VXLPARAM(&r));
}

} // namespace

int32_t EEL_Callback_RotateObject(void*, EEL_OBJECT* e, VXLPARAM user, EEL_ENUMCTX* ctx) {
    if (!e) return 0;
    eel::Touch(e);
    if (RotateOne(e, *reinterpret_cast<RotateRequest*>(user), ctx)) EEL_SetObjectFlags(e, 0x2020);
    return 0;
}

void EEL_RotateObject(OBJ_Object* layer, EEL_OBJECT* e, const EEL_POINT* centre, int32_t angle,
                      int32_t replace) {
    eel::TouchObject(layer, e);
    Rotate(layer, e, centre, angle, eel::Sat(int64_t(angle) * 100000), replace);
}

void EEL_XRotateObject(OBJ_Object* layer, EEL_OBJECT* e, const EEL_POINT* centre,
                       int32_t xangle, int32_t replace) {
    eel::TouchObject(layer, e);
    Rotate(layer, e, centre, xangle / 100000, xangle, replace);
}

void EEL_RotateSelectedObjects(OBJ_Object* layer, const EEL_POINT* centre, int32_t angle,
                               int32_t replace) {
    if (!centre) return;
    eel::TouchObject(layer);
    RotateRequest r{centre, angle, eel::Sat(int64_t(angle) * 100000), replace,
                    eel::TransformEnv(layer), layer};
    eel::TransformSelection(layer, EEL_Callback_RotateObject, VXLPARAM(&r));
}
