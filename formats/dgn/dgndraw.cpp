#include "dgndraw.h"

#include "dgnfont.h"
#include "dgngeom.h"
#include "imgdraw.h"

#include "vx/eel.h"
#include "vx/fnt.h"
#include "vx/egf_shapes.h"
#include "vx/isl.h"
#include "vx/mpl.h"
#include "vx/rmm.h"
#include "vx/stubs.h"

#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <deque>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

MPL_Map* dgn_LayerMap() {
    const DgnFileState& s = dgn_State();
    if (!s.layer) return nullptr;
    if (s.mapLayer == s.layer && s.layerMap) return s.layerMap;
    return reinterpret_cast<MPL_Map*>(ISL_GetViewProperty(nullptr, s.layer, DOC_VIEW_MAP));
}

namespace {

constexpr int32_t kVertexBufferPoints = kDgnVertexBufferBytes / 8;

// The symbology of the element being drawn: colour word, line style id and width.
struct Symbology {
    uint32_t colour = 0;
    uint32_t style = 0;
    EEL_MEAS width{};
    int32_t level = 0;
};

Symbology symbologyOf(const DgnDrawContext& c) {
    const DgnFileState& s = dgn_State();
    Symbology y;
    const DgnElement* e = c.element;
    if (!e) return y;
    const uint16_t w = e->h.symbology;
    y.level = e->h.level;
    y.colour = dgn_ElementColour(w >> 8, e->h.level, c.reference);
    y.style = c.lineStyleOverride ? c.lineStyleOverride : static_cast<uint32_t>(s.lineCodeStyle[w & 7]);
    const uint16_t flags = s.reader ? s.reader->views[std::clamp(c.view, 0, 8)].flags : 0;
    if (flags & 0x08) {
        y.width.unit = 14;
        y.width.value = ((w >> 3) & 31) + 1.0;
    } else {
        y.width.unit = 1;
        y.width.value = 0.0;
    }
    return y;
}

// The outline and fill of an area element: its symbology and the pending fill.
void setArea(EEL_AreaParms* area, uint32_t* hatchStyle, const Symbology& y, const DgnDrawContext& c, bool polygon) {
    area->lineColour = y.colour;
    area->width = y.width;
    area->lineStyle = y.style;
    const DgnAreaFill fill = dgn_AreaFill(c, polygon);
    area->areaFlags = (area->areaFlags & ~0xFu) | fill.mode;
    area->fillColour = fill.colour;
    if (fill.mode == 4) *hatchStyle = fill.hatch;
}

EEL_POINT* copyPoints(const DgnPoint* p, int32_t n) {
    auto* out = static_cast<EEL_POINT*>(RMM_Calloc(static_cast<size_t>(std::max(n, 1)), sizeof(EEL_POINT)));
    if (!out) return nullptr;
    for (int32_t i = 0; i < n; ++i) out[i] = {p[i].x, p[i].y};
    return out;
}

// A new element of `type` with a copy of the points; none when either cannot be had.
EEL_OBJECT* withPoints(OBJTYPE type, const DgnPoint* p, int32_t n, EEL_POINT** points) {
    EEL_OBJECT* e = EEL_AllocObject(type);
    *points = e ? copyPoints(p, n) : nullptr;
    if (!*points) {
        if (e) EEL_FreeObject(e);
        return nullptr;
    }
    RMM_ChownName(e, __FILE__, __LINE__);
    return e;
}

void finish(EEL_OBJECT* e, const Symbology& y) {
    EEL_SetObjectFlags(e, 1);
    EEL_CalcObjectMer(dgn_LayerMap(), e);
    dgn_AppendElement(dgn_State().group, e, y.level);
}

int32_t placeLine(const DgnPoint& a, const DgnPoint& b, const Symbology& y) {
    EEL_OBJECT* e = EEL_AllocObject(EEL_TYPE_LINE);
    if (!e) return 0;
    RMM_ChownName(e, __FILE__, __LINE__);
    EEL_LINE& l = e->u.line;
    l.start = {a.x, a.y};
    l.end = {b.x, b.y};
    l.line.colour = y.colour;
    l.line.width = y.width;
    const bool point = a.x == b.x && a.y == b.y;
    l.line.lineStyle = point ? 0 : y.style;
    l.line.lineFlags = (l.line.lineFlags & ~(0x7Fu << 4)) | (1u << 3);
    finish(e, y);
    return 0;
}

int32_t placePolyline(const DgnPoint* p, int32_t n, const Symbology& y) {
    EEL_POINT* pts = nullptr;
    EEL_OBJECT* e = withPoints(EEL_TYPE_POLYLINE, p, n, &pts);
    if (!e) return 0;
    EEL_POLYLINE& l = e->u.polyline;
    l.points = pts;
    l.pointCount = static_cast<uint32_t>(n);
    l.line.colour = y.colour;
    l.line.width = y.width;
    l.line.lineStyle = y.style;
    l.line.lineFlags &= ~(0xFFFFu << 3);
    finish(e, y);
    return 0;
}

// Emits `n` points as lines of at most the vertex buffer's length; a longer list continues
// from the point it ended on.
template <typename Emit>
int32_t emitSplit(const DgnPoint* p, int32_t n, Emit emit) {
    while (n > kVertexBufferPoints) {
        emit(p, kVertexBufferPoints);
        p += kVertexBufferPoints - 1;
        n -= kVertexBufferPoints - 1;
    }
    return emit(p, n);
}

std::vector<DgnPoint> transformed(const DgnElement& e, const DgnDrawContext& c) {
    std::vector<DgnPoint> out;
    out.reserve(e.points.size());
    for (const DgnPoint& p : e.points) {
        if (p.x == INT32_MIN) {
            out.push_back(p);  // a disconnect stays one
            continue;
        }
        out.push_back(dgn_TransformPoint(c, p.x, p.y, c.routine == DgnDrawContext::kFull3D ? p.z : 0));
    }
    return out;
}

int32_t emit(const DgnPoint* p, int32_t n, DgnDrawContext* c) {
    return c->routine == DgnDrawContext::kFull3D ? dgn_PlacePoints3D(p, n, c) : dgn_PlacePoints(p, n, c);
}

}  // namespace

EEL_OBJECT* dgn_AppendElement(EEL_OBJECT* group, EEL_OBJECT* e, int32_t level) {
    DgnFileState& s = dgn_State();
    if (!e) return nullptr;
    if (s.levelOverride != 0) level = s.levelOverride;
    if (level >= 0 && level < kDgnLevelIndexes) {
        s.levelUsed[level] = true;
        e->attribute = static_cast<uint16_t>(level);
    }
    if (dgn_ComplexDepth() > 0) {
        dgn_AddToComplex(e);
        return e;
    }
    if (!group) {
        dgn_DestroyDrawn(e);
        return nullptr;
    }
    EEL_MER mer{};
    EEL_GetObjectMer(e, &mer, dgn_LayerMap());
    EEL_AppendObject(group, e);
    EEL_ExpandMer(&group->u.group.mer, &mer);
    return e;
}

namespace {

// Every pattern this library registers has a name of its own.
int32_t g_hatchCounter = 0;

int32_t registerHatch(const DgnPattern& p, uint32_t colour) {
    DgnFileState& s = dgn_State();
    if (!s.edit || s.pass != 2) return 0;
    HatchPattern rec;
    memset(&rec, 0, sizeof rec);
    snprintf(rec.name, sizeof rec.name, "DGN_HATCH%d", ++g_hatchCounter);
    rec.angle = p.angle * 57.29577951308232;
    const double scale = s.scale > 0 ? s.scale : 1.0;
    double spacing = p.spacing / (4096.0 / scale);
    if (!(spacing >= 1.0 / scale)) spacing = 1.0 / scale;
    if (!(spacing >= 1.0)) spacing = 1.0;
    rec.spacing = std::min(spacing, 1e9);
    rec.colour = colour;
    if (p.kind == 7055 || p.kind == 5007) {
        // The cross-hatch's second pass rides in the same record.
        rec.doublePass = 1;
        rec.secondAngle = p.angle2 * 57.29577951308232;
        rec.secondSpacing = rec.spacing;
    }
    rec.angle = std::isfinite(rec.angle) ? rec.angle : 0;
    rec.secondAngle = std::isfinite(rec.secondAngle) ? rec.secondAngle : 0;
    const int32_t number = EGF_AddHatchPattern(reinterpret_cast<HatchPattern**>(&s.edit->hatchTable), &rec);
    return number > 0 ? number : 0;
}

}  // namespace

void dgn_NoteFill(const DgnElement& e) {
    DgnFileState& s = dgn_State();
    DgnFillState& f = s.fill;
    if (!e.h.complex) f = DgnFillState();
    const int32_t open = dgn_ComplexType();
    if (!s.master3D && (e.h.type == 3 || e.h.type == 17) && open != 14 && e.h.complex) {
        f.colourPending = f.patternPending = false;
    }
    // Linkages are kept last in the file first: the file's order is the reverse.
    for (auto it = e.linkages.rbegin(); it != e.linkages.rend(); ++it) {
        const DgnLinkage& l = *it;
        if (l.userId == 65 && l.data.size() >= 3) {
            if (!f.colourPending) f.colour = static_cast<uint8_t>(l.data[2] & 0xFF);
            if (!e.h.complex && (e.h.type == 2 || e.h.type == 12 || e.h.type == 14)) f.headerFill = true;
            f.colourPending = true;
            f.patternPending = false;
        } else if (l.userId == 32040) {
            switch (l.pattern.kind) {
            case 2947: case 5007: case 7041: case 7043: case 7055: case 8065: case 8067:
                f.pattern = l.pattern;
                f.patternPending = true;
                f.colourPending = false;
                f.hatch = registerHatch(l.pattern, dgn_ElementColour(l.pattern.symbology >> 8, e.h.level, -1));
                break;
            default: break;
            }
        }
    }
}

DgnAreaFill dgn_AreaFill(const DgnDrawContext& c, bool polygon) {
    const DgnFileState& s = dgn_State();
    const DgnFillState& f = s.fill;
    DgnAreaFill out;
    if (dgn_CellTakesTheFill()) return out;
    const bool table = s.reader && s.reader->fileColourTable;
    const int32_t level = c.element ? c.element->h.level : 0;
    if (f.colourPending) {
        if (!table) return out;
        out.mode = 1;
        out.colour = dgn_ElementColour(f.colour, level, c.reference);
    } else if (f.patternPending && (polygon || table)) {
        out.mode = 4;
        out.colour = dgn_ElementColour(f.pattern.symbology >> 8, level, c.reference);
        out.hatch = static_cast<uint32_t>(f.hatch);
    }
    return out;
}

int32_t dgn_PlacePoints(const DgnPoint* p, int32_t n, DgnDrawContext* c) {
    if (!p || n <= 0 || !c) return 0;
    const Symbology y = symbologyOf(*c);
    if (n <= 2) return placeLine(p[0], p[n - 1], y);
    if (llabs(int64_t{p[0].x} - p[n - 1].x) <= 1 && llabs(int64_t{p[0].y} - p[n - 1].y) <= 1)
        return dgn_PlacePolygon(p, n, c);
    return emitSplit(p, n, [&](const DgnPoint* q, int32_t k) { return placePolyline(q, k, y); });
}

int32_t dgn_PlacePoints3D(const DgnPoint* p, int32_t n, DgnDrawContext* c) {
    if (!p || n <= 0 || !c) return 0;
    const Symbology y = symbologyOf(*c);
    if (n <= 2) return placeLine(p[0], p[n - 1], y);
    return emitSplit(p, n, [&](const DgnPoint* q, int32_t k) { return placePolyline(q, k, y); });
}

int32_t dgn_PlacePolygon(const DgnPoint* p, int32_t n, DgnDrawContext* c) {
    if (!p || n <= 0 || !c) return 0;
    const Symbology y = symbologyOf(*c);
    int32_t start = 0;
    for (int32_t i = 0; i <= n; ++i) {
        const bool cut = i == n || (p[i].x == INT32_MIN && p[i].y == INT32_MIN);
        if (!cut) continue;
        const int32_t k = std::min(i - start, kVertexBufferPoints);
        if (k > 0) {
            EEL_POINT* pts = nullptr;
            if (EEL_OBJECT* e = withPoints(EEL_TYPE_POLYGON, p + start, k, &pts)) {
                EEL_POLYGON& g = e->u.polygon;
                g.points = pts;
                g.pointCount = static_cast<uint32_t>(k);
                setArea(&g.area, &g.hatchStyle, y, *c, true);
                finish(e, y);
            }
        }
        start = i + 1;
    }
    return 0;
}

int32_t dgn_DrawLine(DgnElement* e, DgnDrawContext* c, int32_t) {
    if (!e || !c || e->points.size() < 2) return 0;
    const bool d3 = c->routine == DgnDrawContext::kFull3D;
    const DgnPoint& a = e->points[0];
    const DgnPoint& b = e->points[1];
    DgnPoint q[2];
    q[0] = dgn_TransformPoint(*c, a.x, a.y, d3 ? a.z : 0);
    q[1] = a.x == b.x && a.y == b.y && a.z == b.z ? q[0] : dgn_TransformPoint(*c, b.x, b.y, d3 ? b.z : 0);
    return emit(q, 2, c);
}

int32_t dgn_DrawLineString(DgnElement* e, DgnDrawContext* c, int32_t) {
    if (!e || !c) return 0;
    const std::vector<DgnPoint> p = transformed(*e, *c);
    const int32_t n = static_cast<int32_t>(p.size());
    int32_t start = 0;
    for (int32_t i = 0; i <= n; ++i) {
        if (i < n && e->points[static_cast<size_t>(i)].x != INT32_MIN) continue;
        if (i - start >= 2) emit(p.data() + start, i - start, c);
        start = i + 1;
    }
    return 0;
}

int32_t dgn_DrawShape(DgnElement* e, DgnDrawContext* c, int32_t) {
    if (!e || !c) return 0;
    const std::vector<DgnPoint> p = transformed(*e, *c);
    if (dgn_PlacePolygon(p.data(), static_cast<int32_t>(p.size()), c) == 1) emit(p.data(), static_cast<int32_t>(p.size()), c);
    return 0;
}

int32_t dgn_DrawComplexHeader(DgnElement* e, DgnDrawContext*, int32_t) {
    DgnFileState& s = dgn_State();
    if (!e) return 0;
    // A chain inside a chain is one member of the outer one.
    const int32_t open = dgn_ComplexType();
    if (open == 12 || open == 14) {
        dgn_CountMember();
        s.elementWords = 0;
        return 0;
    }
    // Text nodes count their strings (a signed word); a 3D one with none closes at once, a 2D
    // one stays open until a plain element closes it.
    const bool node = e->h.type == 7;
    const int32_t strings = static_cast<int16_t>(e->textCount);
    if (node && strings <= 0 && s.master3D) return 0;
    if (e->h.type != 2 && !node && e->componentCount == 0) return 0;
    EEL_OBJECT* g = EEL_AllocObject(EEL_TYPE_GROUP);
    if (!g) return 0;
    RMM_ChownName(g, __FILE__, __LINE__);
    const bool surface = e->h.type == 18 || e->h.type == 19;
    EEL_SetGroupFlags(g, surface ? 14 : 15);
    // A 3D cell's group keeps its default level; a text node's group has no level of its own.
    const int32_t level = s.levelOverride ? s.levelOverride : e->h.level;
    if (level >= 0 && level < kDgnLevelIndexes && !(e->h.type == 2 && s.master3D) && !node)
        g->attribute = static_cast<uint16_t>(level);
    const bool cell = e->h.type == 2;
    const int32_t target = cell ? e->totalLength + 19 : node ? (strings > 0 ? strings : INT32_MAX) : e->componentCount;
    if (!dgn_PushComplex(e->h.type, g, target, cell ? s.elementWords : 0, e->totalLength)) {
        // Too deep: the header is a plain member and its components go where it would.
        dgn_DestroyDrawn(g);
        char text[64];
        snprintf(text, sizeof text, "NULL -- Type %d, Level %d", e->h.type, e->h.level);
        EFL_LogError(kDgnErrElementNotDrawn, text);
        return 0;
    }
    s.elementWords = 0;  // the header is not its own member
    return 0;
}

namespace {

int32_t roundNearest(double v) {
    if (!(v == v)) return 0;
    const double r = v < 0 ? -floor(-v + 0.5) : floor(v + 0.5);
    return r >= 2147483647.0 ? INT32_MAX : r <= -2147483648.0 ? INT32_MIN : static_cast<int32_t>(r);
}

// Millionths of a degree from 1/360,000 degree, truncated.
int32_t millionths(double dgnAngle) {
    const double v = dgnAngle * (1000000.0 / 360000.0);
    return v >= 2147483647.0 ? INT32_MAX : v <= -2147483648.0 ? INT32_MIN : static_cast<int32_t>(v);
}

int32_t emitPoints(const DgnPoint* p, int32_t n, void* argument) {
    return emit(p, n, static_cast<DgnDrawContext*>(argument));
}

// The context's transform in the kit's form.
DgnTransform contextTransform(const DgnDrawContext& c) {
    DgnTransform m;
    m.threeD = c.routine == DgnDrawContext::kFull3D;
    memcpy(m.m, c.t, sizeof m.m);
    if (c.routine == DgnDrawContext::kScale2D) m.m[1] = m.m[3] = 0;
    return m;
}

// 33 points of the ellipse (a, b) about `origin`, turned by the rotation matrix `r` (row by
// row, 3 x 3), from `start` over `sweep` radians, through the context's transform.
int32_t strokeEllipse(const double origin[3], double a, double b, const double r[9], double start, double sweep,
                      DgnDrawContext* c) {
    DgnRotation rot;
    rot.threeD = true;
    memcpy(rot.r, r, sizeof rot.r);
    const bool d3 = c->routine == DgnDrawContext::kFull3D;
    // A 2D ellipse turns about its rounded centre.
    const double o[3] = {d3 ? origin[0] : dgn_RoundNearest(origin[0]), d3 ? origin[1] : dgn_RoundNearest(origin[1]),
                         d3 ? origin[2] : 0.0};
    return dgn_StrokeEllipse(contextTransform(*c), o, rot, a, b, start, sweep, emitPoints, c);
}

void planeRotation(double dgnRotation, double r[9]) {
    const double a = dgnRotation / 360000.0 * M_PI / 180.0;
    const double m[9] = {cos(a), -sin(a), 0, sin(a), cos(a), 0, 0, 0, 1};
    memcpy(r, m, sizeof m);
}

// The reference attachment's first rotation term divides a reference element's axes.
double referenceTerm(const DgnDrawContext& c) {
    const DgnReader* r = dgn_State().reader;
    if (!r || c.reference < 0 || c.reference >= 255) return 1.0;
    const double t = r->refs[c.reference].transform[0];
    return t != 0 ? t : 1.0;
}

}  // namespace

int32_t dgn_PlaceEllipse(double xr, double yr, int32_t x, int32_t y, int32_t rotation, DgnDrawContext* c) {
    if (!c) return 0;
    const Symbology sy = symbologyOf(*c);
    EEL_OBJECT* e = EEL_AllocObject(EEL_TYPE_ELLIPSE);
    if (!e) return 0;
    RMM_ChownName(e, __FILE__, __LINE__);
    EEL_ELLIPSE& l = e->u.ellipse;
    l.centre = {x, y};
    l.corner = {roundNearest(double(x) + roundNearest(xr)), roundNearest(double(y) + roundNearest(yr))};
    l.startAngle = l.endAngle = 0;
    l.rotation = millionths(rotation);
    setArea(&l.area, &l.hatchStyle, sy, *c, false);
    finish(e, sy);
    return 0;
}

int32_t dgn_PlaceArc(double xr, double yr, int32_t x, int32_t y, DgnElement* arc, DgnDrawContext* c) {
    if (!c || !arc) return 0;
    double start = arc->start / 360000.0, sweep = 0;
    const uint32_t raw = static_cast<uint32_t>(arc->sweep);
    const double magnitude = (raw & 0x7FFFFFFFu) / 360000.0;
    if (raw & 0x80000000u) {
        arc->sweep = static_cast<int32_t>(raw & 0x7FFFFFFFu);
        sweep = magnitude;
        start = start + 360.0 - sweep;
    } else {
        sweep = std::min(magnitude, 360.0);
    }
    if (sweep == 0) return 2;
    const Symbology sy = symbologyOf(*c);
    // An ellipse element with its angles: the arc keeps the turn of its axes.
    EEL_OBJECT* e = EEL_AllocObject(EEL_TYPE_ELLIPSE);
    if (!e) return 0;
    RMM_ChownName(e, __FILE__, __LINE__);
    EEL_ELLIPSE& a = e->u.ellipse;
    a.centre = {x, y};
    a.corner = {roundNearest(double(x) + roundNearest(xr)), roundNearest(double(y) + roundNearest(yr))};
    a.startAngle = millionths(start * 360000.0);
    a.endAngle = millionths((start + sweep) * 360000.0);
    a.rotation = millionths(arc->rotation);
    setArea(&a.area, &a.hatchStyle, sy, *c, false);
    finish(e, sy);
    return 0;
}

int32_t dgn_DrawEllipse(DgnElement* e, DgnDrawContext* c, int32_t) {
    if (!e || !c) return 0;
    double r[9];
    if (c->routine == DgnDrawContext::kFull3D) {
        memcpy(r, dgn_RotationFromQuaternion(e->quaternion, true).r, sizeof r);
        return strokeEllipse(e->dorigin, e->primary, e->secondary, r, 0, 6.283185307179586, c);
    }
    planeRotation(e->rotation, r);
    const double sx = c->t[0], syy = c->t[4];
    if (fabs(sx) >= 1e-6 || fabs(syy) >= 1e-6) {
        const DgnPoint centre = dgn_TransformPoint(*c, roundNearest(e->dorigin[0]), roundNearest(e->dorigin[1]), 0);
        const double term = fabs(referenceTerm(*c));
        const double a = std::max(fabs(e->primary * sx) / term, 1.0), b = std::max(fabs(e->secondary * syy) / term, 1.0);
        if (dgn_PlaceEllipse(a, b, centre.x, centre.y, e->rotation, c) != 1) return 0;
    }
    return strokeEllipse(e->dorigin, e->primary, e->secondary, r, 0, 6.283185307179586, c);
}

int32_t dgn_DrawArc(DgnElement* e, DgnDrawContext* c, int32_t) {
    if (!e || !c) return 0;
    double r[9];
    const uint32_t raw = static_cast<uint32_t>(e->sweep);
    const double sweepDgn = raw == 0 ? 360.0 * 360000 : ((raw & 0x80000000u) ? -1.0 : 1.0) * (raw & 0x7FFFFFFFu);
    if (c->routine == DgnDrawContext::kFull3D) {
        memcpy(r, dgn_RotationFromQuaternion(e->quaternion, true).r, sizeof r);
        return strokeEllipse(e->dorigin, e->primary, e->secondary, r, e->start * 4.84813681109536e-8,
                             sweepDgn * 4.84813681109536e-8, c);
    }
    planeRotation(e->rotation, r);
    const double sx = c->t[0], syy = c->t[4];
    const double limit = 214748364.7;
    const bool plain = c->routine == DgnDrawContext::kScale2D && (fabs(sx) >= 1e-6 || fabs(syy) >= 1e-6) &&
                       fabs(e->dorigin[0]) <= limit && fabs(e->dorigin[1]) <= limit && fabs(e->primary) <= limit &&
                       fabs(e->secondary) <= limit;
    if (plain) {
        const DgnPoint centre = dgn_TransformPoint(*c, roundNearest(e->dorigin[0]), roundNearest(e->dorigin[1]), 0);
        const double a = std::max(fabs(e->primary * sx), 1.0), b = std::max(fabs(e->secondary * syy), 1.0);
        // A stored sweep of 0 is a whole turn, as the stroked arcs and GDAL draw it.
        if (e->sweep == 0) e->sweep = 360 * 360000;
        dgn_PlaceArc(a, b, centre.x, centre.y, e, c);
        return 0;
    }
    return strokeEllipse(e->dorigin, e->primary, e->secondary, r, e->start * 4.84813681109536e-8,
                         sweepDgn * 4.84813681109536e-8, c);
}

namespace {

// A text element holding a copy of `chars`; none when either cannot be had.
EEL_OBJECT* textElement(const std::string& chars) {
    EEL_OBJECT* e = EEL_AllocObject(EEL_TYPE_TEXT);
    if (!e) return nullptr;
    auto* copy = static_cast<char*>(RMM_Alloc(chars.size() + 1, 1));
    if (!copy) {
        EEL_FreeObject(e);
        return nullptr;
    }
    memcpy(copy, chars.c_str(), chars.size() + 1);
    RMM_ChownName(e, __FILE__, __LINE__);
    e->u.text.text = copy;
    return e;
}

// The text element of a placed text: `tenths` its angle, `slant` and `flags` from a 3D
// projection (0 in 2D).
int32_t makeText(const std::string& chars, double width, double height, int32_t x, int32_t y, double tenths,
                 int32_t slant, uint32_t flags, const DgnElement& el, DgnDrawContext* c) {
    DgnFileState& s = dgn_State();
    if (height == 0) return 0;
    const Symbology sy = symbologyOf(*c);
    EEL_OBJECT* e = textElement(chars);
    if (!e) return 0;
    EEL_TEXT& tx = e->u.text;
    tx.anchor = {x, y};
    tx.parms.colour = sy.colour;
    // A whole turn more or less is the same direction: kept within one turn.
    tenths = fmod(tenths, 3600.0);
    if (tenths < 0) tenths += 3600.0;
    tx.parms.angle = tenths == tenths ? static_cast<int32_t>(tenths) : 0;
    tx.parms.slant = slant;
    tx.parms.charAngle = 0;
    tx.parms.faceFlags = 0;
    // Modifiers turn a text upright or slant it; an upright one stands beside its origin.
    const double turned = tenths;
    const bool vertical = !el.linkages.empty() && dgn_ApplyTextModifiers(el.linkages, e) == 1;
    if (vertical) {
        const double cc = fabs(height) * 0.5020080321285141, d = fabs(width) * 1.667, far = sqrt(cc * cc + d * d);
        const double a = atan(d / cc) + turned / 10.0 * M_PI / 180.0;
        if (cc > 0) tx.anchor = {dgn_RoundNearest(x + far * sin(a)), dgn_RoundNearest(y + far * cos(a))};
    }
    dgn_FontName(tx.parms.fontName, sizeof tx.parms.fontName, el.font);
    if (el.font == 172 && !c->threeD) tx.parms.charset = 136;
    const uint32_t code = uint32_t(el.h.type == 37 ? dgn_TagJustification(el.justification) : 16);
    tx.parms.textFlags = (tx.parms.textFlags & ~0x7Fu & ~0x380u) | code | flags;
    tx.parms.height.value = height / 4096.0;
    // A two-byte font's width follows the natural width of the face at that height.
    double natural = 0;
    if (el.font == 172 && !c->threeD && height != 0 && EGF_CalcNaturalFontWidth(&tx.parms, &natural) == 0)
        width = dgn_RoundNearest(width * natural * 4096.0 / height);
    tx.parms.width.value = width / 4096.0;
    dgn_CalcTextMer(e);
    EEL_SetObjectFlags(e, 1);
    dgn_AppendElement(s.group, e, sy.level);
    return 0;
}

}  // namespace

int32_t dgn_PlaceText(const std::string& text, double width, double height, int32_t x, int32_t y,
                      const DgnElement& el, DgnDrawContext* c) {
    DgnFileState& s = dgn_State();
    if (!c) return 0;
    if (s.settings.textOff) return s.settings.textOff;
    const int32_t r = el.rotation / 360000;  // whole degrees
    const double t = atan2(c->t[3], c->t[4]) * 180.0 / M_PI;
    double degrees = r + t + 180;
    if (t < 0 && width < 0 && height < 0) {
        degrees = r + t + 360;
        width = fabs(width);
        height = fabs(height);
    }
    std::string chars = text;
    if (el.font == 172 && chars.size() >= 2 && uint8_t(chars[0]) == 0xFF && uint8_t(chars[1]) == 0xFD) {
        // Two-byte characters, low byte first: the high byte (when set) comes first.
        std::string out;
        for (size_t i = 2; i + 1 < chars.size(); i += 2) {
            const uint8_t lo = uint8_t(chars[i]), hi = uint8_t(chars[i + 1]);
            if (hi) out += char(hi);
            out += char(lo);
        }
        chars = out;
    }
    return makeText(chars, width, height, x, y, degrees * 10, 0, 0, el, c);
}

int32_t dgn_PlaceText3D(const std::string& text, double width, double height, int32_t x, int32_t y,
                        const DgnElement& el, DgnDrawContext* c) {
    DgnFileState& s = dgn_State();
    if (!c) return 0;
    if (s.settings.textOff) return s.settings.textOff;
    // The text's x and y axes through the page mapping, seen with the page's y turned up.
    double r[9];
    memcpy(r, dgn_RotationFromQuaternion(el.quaternion, true).r, sizeof r);
    const double* t = c->t;
    const double px = t[0] * r[0] + t[1] * r[3] + t[2] * r[6], py = -(t[4] * r[0] + t[5] * r[3] + t[6] * r[6]);
    const double qx = t[0] * r[1] + t[1] * r[4] + t[2] * r[7], qy = -(t[4] * r[1] + t[5] * r[4] + t[6] * r[7]);
    const double along = hypot(px, py);
    if (!(along > 1e-12) || !(hypot(qx, qy) > 1e-12)) return 0;  // the text plane is seen edge on
    const double angle = atan2(py, px);
    // The y axis in the text's own frame: its lean from the upright is the slant.
    const double ux = qx * cos(-angle) - qy * sin(-angle), uy = qx * sin(-angle) + qy * cos(-angle);
    const bool mirrored = uy < 0;
    const double lean = atan2(ux, fabs(uy)) * 180.0 / M_PI;
    const int32_t slant = static_cast<int32_t>(-lean * 10);
    return makeText(text, width, height, x, y, angle * 180.0 / M_PI * 10, slant, mirrored ? 0x100u : 0u, el, c);
}

namespace {

int32_t linkageLong(const DgnLinkage& l, size_t i) {
    const uint32_t lo = i < l.data.size() ? l.data[i] : 0, hi = i + 1 < l.data.size() ? l.data[i + 1] : 0;
    return static_cast<int32_t>(lo | hi << 16);
}

}  // namespace

int32_t dgn_ApplyTextModifiers(const std::vector<DgnLinkage>& linkages, EEL_OBJECT* text) {
    if (!text) return 0;
    for (auto it = linkages.rbegin(); it != linkages.rend(); ++it) {
        if (it->userId != 32980) continue;
        EEL_TextParms& p = text->u.text.parms;
        const uint32_t flags = static_cast<uint32_t>(linkageLong(*it, 0));
        if (flags & 0x100) {
            p.angle -= 900;
            p.charAngle += 900;
            if (flags & 0x200) p.faceFlags |= 0x80u;
            return 1;
        }
        if (flags & 0x200) p.slant = dgn_Truncate(-static_cast<double>(linkageLong(*it, 2)) / 36000.0);
        if (flags & 0x400) p.faceFlags |= 0x40u;
        return 0;
    }
    return 0;
}

int32_t dgn_TagJustification(uint8_t j) {
    switch (j) {
    case 0: case 3: return 0;
    case 1: case 4: return 16;
    case 2: case 5: case 8: return 8;
    case 6: case 7: return 1;
    case 9: case 12: return 2;
    case 10: case 13: return 18;
    case 11: case 14: return 10;
    default: return 24;
    }
}

namespace {

int32_t emitStrokes(const DgnPoint* p, int32_t n, void* argument) {
    return emit(p, n, static_cast<DgnDrawContext*>(argument));
}

// A text as strokes of the current DGN font, `w` by `h` design units at its origin and angle.
void strokeText(const std::string& text, double w, double h, const DgnElement& e, DgnDrawContext* c) {
    DgnFileState& s = dgn_State();
    const bool d3 = c->routine == DgnDrawContext::kFull3D;
    DgnTransform base;
    base.threeD = d3;
    memcpy(base.m, c->t, sizeof base.m);
    if (c->routine == DgnDrawContext::kScale2D) base.m[1] = base.m[3] = 0;
    const DgnRotation r = d3 ? dgn_RotationFromQuaternion(e.quaternion, true)
                             : dgn_RotationFromAngle(e.rotation / 360000.0 * M_PI / 180.0, false);
    const double origin[3] = {double(e.origin.x), double(e.origin.y), d3 ? double(e.origin.z) : 0.0};
    // The strokes are one member of an open complex, counted when the text is done.
    const int32_t words = s.elementWords;
    s.elementWords = 0;
    dgn_StrokeText(reinterpret_cast<const uint8_t*>(text.data()), static_cast<int32_t>(text.size()), w, h,
                   dgn_TextTransform(base, r, origin, 1, 1), emitStrokes, c);
    s.elementWords = words;
}

}  // namespace

int32_t dgn_DrawText(DgnElement* e, DgnDrawContext* c, int32_t) {
    // A tag whose target is gone is not drawn.
    if (!e || !c || e->text.empty() || e->h.deleted) return 0;
    const bool d3 = c->routine == DgnDrawContext::kFull3D;
    double w = e->lengthMultiplier * 0.006, h = e->heightMultiplier * 0.006;
    const DgnReader* r = dgn_State().reader;
    double pw = 0, ph = 0;
    const bool ref = r && c->reference >= 0 && c->reference < 255;
    const double term = ref ? r->refs[c->reference].transform[0] : 1.0;
    if (d3) {
        if (ref && term != 0) w /= term, h /= term;
        const double scale = ref ? r->refs[c->reference].scale : 1.0;
        pw = fabs(roundNearest(w * c->t[0]) * scale);
        ph = fabs(roundNearest(h * c->t[5]) * scale);
    } else {
        double factor = fabs(c->t[0]);
        if (ref) {
            if (term != 0) w /= fabs(term), h /= fabs(term);
            if (term == 1.0) factor = fabs(std::max(c->t[0], c->t[1]));
        }
        pw = trunc(w * factor);
        ph = trunc(h * factor);
    }
    std::string text = e->text;
    switch (e->font) {
    case 30: case 31: case 41: case 50: case 127:
        for (char& ch : text)
            if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 'a' + 'A');
        break;
    default: break;
    }
    // Too small for the page: nothing in 3D; in 2D its strokes from the DGN font.
    if (pw == 0 || ph == 0) {
        if (!d3 && dgn_MakeFontCurrent(e->font) == 0) strokeText(text, w, h, *e, c);
        return 0;
    }
    const DgnPoint o = dgn_TransformPoint(*c, e->origin.x, e->origin.y, d3 ? e->origin.z : 0);
    const int32_t off = d3 ? dgn_PlaceText3D(text, pw, ph, o.x, o.y, *e, c) : dgn_PlaceText(text, pw, ph, o.x, o.y, *e, c);
    if (off != 0 && dgn_MakeFontCurrent(e->font) == 0) strokeText(text, w, h, *e, c);
    // Enter-data fields show as underscores in a second text just across the baseline.
    const uint16_t flags = r ? r->views[std::clamp(c->view, 0, 8)].flags : 0;
    if (!d3 && off == 0 && (flags & 0x40) && !e->fields.empty()) {
        std::string blanks(text.size(), ' ');
        for (size_t f = 0; f + 2 < e->fields.size(); f += 3) {
            const size_t from = e->fields[f] ? e->fields[f] - 1u : 0u, n = e->fields[f + 1];
            for (size_t i = from; i < from + n && i < blanks.size(); ++i) blanks[i] = '_';
        }
        const double angle = e->rotation / 360000.0 * M_PI / 180.0;
        const DgnPoint o2 = dgn_TransformPoint(*c, e->origin.x + sin(angle) * 0.2 * h, e->origin.y - cos(angle) * 0.2 * h, 0);
        dgn_PlaceText(blanks, pw, ph, o2.x, o2.y, *e, c);
    }
    return 0;
}

int32_t dgn_DrawPointString(DgnElement* e, DgnDrawContext* c, int32_t) {
    if (!e || !c) return 0;
    EFL_LogError(kDgnErrElementNotDrawn, c->routine == DgnDrawContext::kFull3D ? "Point String" : "Point String - 2d");
    if (dgn_ComplexDepth() > 0) dgn_SkipElement();
    return 0;
}

namespace {

// The pieces of a curve collect into runs of at most 101 points that share their ends.
struct CurveRun {
    DgnDrawContext* context = nullptr;
    bool threeD = false;
    std::vector<DgnPoint> points;
    void flush() {
        if (points.size() >= (threeD ? 2u : 1u)) {
            std::vector<DgnPoint> page(points.size());
            for (size_t i = 0; i < points.size(); ++i)
                page[i] = dgn_TransformPoint(*context, points[i].x, points[i].y, threeD ? points[i].z : 0);
            emit(page.data(), static_cast<int32_t>(page.size()), context);
        }
    }
};

int32_t curvePiece(const DgnPointD& from, const DgnPointD& to, void* argument) {
    auto* run = static_cast<CurveRun*>(argument);
    auto point = [&](const DgnPointD& p) {
        return DgnPoint{dgn_Truncate(p.x), dgn_Truncate(p.y), run->threeD ? dgn_Truncate(p.z) : 0};
    };
    if (run->points.empty()) run->points.push_back(point(from));
    run->points.push_back(point(to));
    if (run->points.size() >= 101) {
        run->flush();
        const DgnPoint last = run->points.back();
        run->points.clear();
        run->points.push_back(last);
    }
    return 0;
}

}  // namespace

int32_t dgn_DrawCurve(DgnElement* e, DgnDrawContext* c, int32_t) {
    if (!e || !c || e->points.empty()) return 0;
    DgnFileState& s = dgn_State();
    const bool d3 = c->routine == DgnDrawContext::kFull3D;
    std::vector<DgnPointD> in;
    in.reserve(e->points.size());
    for (const DgnPoint& p : e->points) in.push_back({double(p.x), double(p.y), d3 ? double(p.z) : 0.0});
    const double tolerance = c->t[0] != 0 ? 1.0 / fabs(c->t[0]) : 1000000.0;
    CurveRun run;
    run.context = c;
    run.threeD = d3;
    // The pieces are one member of an open complex, counted when the curve is done.
    const int32_t words = s.elementWords;
    s.elementWords = 0;
    dgn_StrokeCurve(in.data(), static_cast<int32_t>(in.size()), tolerance, curvePiece, &run);
    if (run.points.size() > 1) run.flush();
    s.elementWords = words;
    return 0;
}

namespace {

// The cone's polyline members go into its group, each with its level and rectangle.
void addConePolyline(EEL_OBJECT* group, const DgnPoint* p, int32_t n, const Symbology& y) {
    DgnFileState& s = dgn_State();
    EEL_POINT* pts = nullptr;
    EEL_OBJECT* e = withPoints(EEL_TYPE_POLYLINE, p, n, &pts);
    if (!e) return;
    EEL_POLYLINE& l = e->u.polyline;
    l.points = pts;
    l.pointCount = static_cast<uint32_t>(n);
    l.line.colour = y.colour;
    l.line.width = y.width;
    l.line.lineStyle = y.style;
    l.line.lineFlags &= ~(0xFFFFu << 3);
    EEL_SetObjectFlags(e, 1);
    const int32_t level = s.levelOverride ? s.levelOverride : y.level;
    if (level >= 0 && level < kDgnLevelIndexes) {
        s.levelUsed[level] = true;
        e->attribute = static_cast<uint16_t>(level);
    }
    EEL_CalcObjectMer(dgn_LayerMap(), e);
    EEL_MER mer{};
    EEL_GetObjectMer(e, &mer, dgn_LayerMap());
    EEL_AppendObject(group, e);
    EEL_ExpandMer(&group->u.group.mer, &mer);
}

// 33 points of one end's circle and its silhouette pair: the opposite points farthest apart
// on the page, a later pair winning only by more than 100.
void coneCircle(const DgnTransform& m, const DgnRotation& r, const double centre[3], double radius, DgnPoint out[33],
                int32_t pair[2]) {
    DgnTransform t = dgn_TextTransform(m, r, centre, radius * 1e-7, radius * 1e-7);
    for (int i = 0; i < 3; ++i) t.m[4 * i + 3] = dgn_RoundNearest(t.m[4 * i + 3]);
    DgnPoint circle[33];
    dgn_CirclePoints(circle, 1e7, 0, sin(M_PI / 16), cos(M_PI / 16), 33);
    dgn_TransformPoints3D(out, circle, 33, t);
    pair[0] = 0;
    pair[1] = 16;
    int64_t best = -1;
    for (int i = 0; i < 16; ++i) {
        const int64_t dx = (int64_t{out[i].x} - out[i + 16].x) / 4096, dy = (int64_t{out[i].y} - out[i + 16].y) / 4096,
                      dz = (int64_t{out[i].z} - out[i + 16].z) / 4096;
        const int64_t d = dx * dx + dy * dy + dz * dz;
        if (best < 0) {
            best = d;
        } else if (d > best + 100) {
            best = d;
            pair[0] = i;
            pair[1] = i + 16;
        }
    }
}

}  // namespace

int32_t dgn_PlaceCone(DgnElement* e, DgnDrawContext* c, int32_t) {
    if (!e || !c) return 0;
    if (c->routine != DgnDrawContext::kFull3D) return dgn_NullElement(e, c, 0);
    const Symbology y = symbologyOf(*c);
    EEL_OBJECT* g = EEL_AllocObject(EEL_TYPE_GROUP);
    if (!g) return 0;
    RMM_ChownName(g, __FILE__, __LINE__);
    EEL_SetGroupFlags(g, 14);
    DgnTransform m;
    m.threeD = true;
    memcpy(m.m, c->t, sizeof m.m);
    const DgnRotation r = dgn_RotationFromQuaternion(e->quaternion, true);
    DgnPoint end1[33], end2[33];
    int32_t p1[2], p2[2];
    coneCircle(m, r, e->centre1, e->radius1, end1, p1);
    coneCircle(m, r, e->centre2, e->radius2, end2, p2);
    addConePolyline(g, end1, 33, y);
    addConePolyline(g, end2, 33, y);
    const DgnPoint side1[2] = {end1[p1[0]], end2[p2[0]]}, side2[2] = {end1[p1[1]], end2[p2[1]]};
    addConePolyline(g, side1, 2, y);
    addConePolyline(g, side2, 2, y);
    EEL_CalcObjectMer(dgn_LayerMap(), g);
    EEL_SetObjectFlags(g, 1);
    dgn_AppendElement(dgn_State().group, g, y.level);
    return 0;
}

namespace {

// The faces measured texts were made in during this read, by their whole description: a
// dimension measures several texts of a few sizes, and making the face again for each (its
// name resolved through the font library's fallbacks) cost more than the rest of the drawing.
struct MeasureFace {
    FontSpec spec;
    FontObject* font;
};
struct MeasureFaces : std::vector<MeasureFace> {
    // Faces still kept when the library goes (a caller that measured outside a read).
    ~MeasureFaces() {
        for (MeasureFace& f : *this) FNT_FontDestroy(f.font);
    }
};
std::vector<MeasureFace>& measureFaces() {
    static MeasureFaces faces;
    return faces;
}
constexpr size_t kMeasureFaces = 32;

// Texts measured in this read, by their measuring and the text.
std::unordered_map<std::string, std::pair<double, double>>& measuredTexts() {
    static std::unordered_map<std::string, std::pair<double, double>> texts;
    return texts;
}
constexpr size_t kMeasuredTexts = 4096;

// The texts of `measuredTexts()` looked up last, in slots by a short sum of their key: most
// look-ups of a read end here, without building and hashing the whole key. Emptied with it.
struct RecentExtent {
    double parts[8]{};
    std::string text;
    double width = 0, height = 0;
    bool used = false;
};
constexpr size_t kRecentExtents = 256;
RecentExtent* recentExtents() {
    static RecentExtent recent[kRecentExtents];
    return recent;
}
void forgetRecentExtents() {
    for (size_t i = 0; i < kRecentExtents; ++i) recentExtents()[i].used = false;
}

// The generation a DgnMapHold took for its mapping, while one is held.
struct HeldGeneration {
    const MPL_Map* map = nullptr;
    double generation = 0;
    int depth = 0;
};
HeldGeneration& heldGeneration() {
    static HeldGeneration held;
    return held;
}

// The layer's mapping as a number that changes whenever the mapping does: a key holding the
// whole mapping cost more to hash than the measuring it saved.
double mapGeneration(const MPL_Map* map) {
    static MPL_Map last;
    static bool seen = false;
    static double generation = 0;
    if (!map) return -1;
    HeldGeneration& held = heldGeneration();
    if (held.depth > 0) {
        if (map == held.map) return held.generation;
        held.map = nullptr;  // another mapping is compared now: the held one is compared again
    }
    if (!seen || memcmp(map, &last, sizeof last) != 0) {
        memcpy(&last, map, sizeof last);
        seen = true;
        generation += 1;
    }
    return generation;
}

}  // namespace

DgnMapHold::DgnMapHold() {
    HeldGeneration& held = heldGeneration();
    if (held.depth++ > 0) return;
    const MPL_Map* map = dgn_LayerMap();
    held.map = nullptr;
    held.generation = mapGeneration(map);
    held.map = map;
}

DgnMapHold::~DgnMapHold() {
    HeldGeneration& held = heldGeneration();
    if (--held.depth == 0) held.map = nullptr;
}

namespace {

// The last text set-ups measured: their attributes before and after the element library set
// them up, under which mapping, and the face and resolution they gave. A dimension's texts
// alternate between a few set-ups (value, tolerance, symbols), each turned into a description
// and looked up among the faces again at every text; a drawing of every kind in turn goes
// through a few dozen, and eight kept missed one text in four.
struct MeasureSetup {
    EEL_TextParms before{}, after{};
    double generation = -2;
    FontObject* font = nullptr;
    double resolution = 0;
    uint32_t spec = 0;  // its face's description among keptSpecs()
};
constexpr int kMeasureSetups = 32;
// The set-ups taken last, newest first, are looked at before the rest: a dimension's texts
// take turns among a few of them. At most one kept set-up matches a text, so the order of
// the look finds the same one.
constexpr int kRecentSetups = 4;
struct MeasureSetups {
    MeasureSetup kept[kMeasureSetups];
    int next = 0, last = 0;
    int recent[kRecentSetups] = {0, 0, 0, 0};
};
MeasureSetups& measureSetups() {
    static MeasureSetups setups;
    return setups;
}

// `at` first among the recent set-ups, the others moved back.
void noteRecent(MeasureSetups& setups, int at) {
    int k = 0;
    while (k < kRecentSetups - 1 && setups.recent[k] != at) ++k;
    for (; k > 0; --k) setups.recent[k] = setups.recent[k - 1];
    setups.recent[0] = at;
}

// Every kept set-up forgotten: its face is about to go.
void forgetSetups() { measureSetups() = MeasureSetups{}; }

// Units a text's description depends on the settings for, beside its attributes and mapping.
bool userUnit(const EEL_MEAS& m) {
    const uint32_t u = m.unit & MPL_UNIT_MASK;
    return u >= MPL_UNIT_USER1 && u <= MPL_UNIT_USER3;
}

// The face descriptions texts were set up in during this read, each once: a text whose measure
// waits names its face by its place here, which stays while the faces themselves may go.
std::vector<FontSpec>& keptSpecs() {
    static std::vector<FontSpec> specs;
    return specs;
}

uint32_t keptSpec(const FontSpec& spec) {
    auto& specs = keptSpecs();
    for (size_t i = 0; i < specs.size(); ++i)
        if (memcmp(&specs[i], &spec, sizeof spec) == 0) return static_cast<uint32_t>(i);
    specs.push_back(spec);
    return static_cast<uint32_t>(specs.size() - 1);
}

// A dimension's text whose measure waits for the end of the read: the fit that follows most
// reads sets up and measures every text again at its new size, so the first measure would
// be thrown away. The text keeps an inverted rectangle meanwhile, which no union takes in.
struct WaitingText {
    const EEL_OBJECT* e;
    uint32_t spec;
    double resolution;
};
// In chunks: a list grown by doubling touched twice the memory it ended with, all of it fresh
// pages in a new process, and copied itself at every step.
std::deque<WaitingText>& waitingTexts() {
    static std::deque<WaitingText> texts;
    return texts;
}
// Set when an element that may have held a waiting text went: an address in the list may then
// be free memory, or another element's.
bool& waitingMayDangle() {
    static bool dangle = false;
    return dangle;
}
constexpr EEL_MER kUnmeasured{INT32_MAX, INT32_MIN, INT32_MAX, INT32_MIN};

FontObject* measureFace(const FontSpec& spec) {
    auto& faces = measureFaces();
    for (size_t i = 0; i < faces.size(); ++i) {
        if (memcmp(&faces[i].spec, &spec, sizeof spec) != 0) continue;
        if (i > 0) std::swap(faces[i], faces[i - 1]);  // the busy ones drift to the front
        return faces[i > 0 ? i - 1 : 0].font;
    }
    faces.reserve(kMeasureFaces);  // so keeping a made face cannot throw
    FontObject* font = FNT_FontCreate(&spec);
    if (!font) return nullptr;
    if (faces.size() == kMeasureFaces) {
        forgetSetups();
        FNT_FontDestroy(faces.back().font);
        faces.pop_back();
    }
    faces.push_back({spec, font});
    return font;
}

// A text's rectangle as the element library works it out, through a kept face; false when
// the text needs what only the library does (the caller measures it there). With `later`
// the text is set up as for its measure, and the measure waits (waitingTexts()).
bool measureText(EEL_TEXT& t, const MPL_Map* map, EEL_MER* out, const EEL_OBJECT* later = nullptr) {
    const bool keepable = map && !userUnit(t.parms.height) && !userUnit(t.parms.width) &&
                          !userUnit(t.parms.extra1) && !userUnit(t.parms.extra2);
    const double generation = keepable ? mapGeneration(map) : -2;
    MeasureSetups& setups = measureSetups();
    const MeasureSetup* hit = nullptr;
    // The angle and height first: they tell a dimension's set-ups apart before the face name.
    auto matches = [&](const MeasureSetup& m) {
        return m.font && m.generation == generation && m.before.angle == t.parms.angle &&
               memcmp(&m.before.height, &t.parms.height, sizeof t.parms.height) == 0 &&
               memcmp(&m.before, &t.parms, sizeof t.parms) == 0;
    };
    for (int k = 0; keepable && k < kRecentSetups && !hit; ++k)
        if (matches(setups.kept[setups.recent[k]])) hit = &setups.kept[setups.recent[k]];
    for (int k = 0; keepable && k < kMeasureSetups && !hit; ++k)
        if (matches(setups.kept[(setups.last + k) % kMeasureSetups])) hit = &setups.kept[(setups.last + k) % kMeasureSetups];
    FontObject* font;
    double resolution;
    uint32_t specIndex;
    if (hit) {
        t.parms = hit->after;
        font = hit->font, resolution = hit->resolution, specIndex = hit->spec;
        setups.last = int(hit - setups.kept);
        noteRecent(setups, setups.last);
    } else {
        const EEL_TextParms before = t.parms;
        FontSpec spec;
        memset(&spec, 0, sizeof spec);
        EGF_SetupSelAttr(&t.parms, nullptr, map, nullptr, &spec);
        if (spec.flags & 0x1000) return false;
        font = measureFace(spec);
        if (!font) return false;
        resolution = double(MPL_GetXres(map));
        specIndex = keptSpec(spec);
        if (keepable) {
            MeasureSetup& m = setups.kept[setups.next];
            m = {before, t.parms, generation, font, resolution, specIndex};
            setups.last = setups.next;
            noteRecent(setups, setups.last);
            setups.next = (setups.next + 1) % kMeasureSetups;
        }
    }
    if (later) {
        waitingTexts().push_back({later, specIndex, resolution});
        *out = kUnmeasured;
        return true;
    }
    EEL_MER mer{};
    FNT_FontCalcStringMer(font, resolution, &t.anchor, t.text, int32_t(strnlen(t.text, 32767)),
                          t.parms.charset, &mer);
    *out = mer;
    return true;
}

}  // namespace

void dgn_CalcTextMer(EEL_OBJECT* e) {
    if (!e || e->type != EEL_TYPE_TEXT) return;
    EEL_TEXT& t = e->u.text;
    if (t.text && measureText(t, dgn_LayerMap(), &t.mer)) return;
    EGF_CalcTextMer(e, dgn_LayerMap());
}

void dgn_CalcTextMerLater(EEL_OBJECT* e) {
    if (!e || e->type != EEL_TYPE_TEXT) return;
    EEL_TEXT& t = e->u.text;
    if (t.text && measureText(t, dgn_LayerMap(), &t.mer, e)) return;
    EGF_CalcTextMer(e, dgn_LayerMap());
}

void dgn_DestroyDrawn(EEL_OBJECT* e) {
    if (!e) return;
    // Only a text or an element with members can take a waiting text with it.
    const uint32_t cls = EGF_GetObjectClass(e);
    const bool members = cls == EEL_CLASS_GROUP ? e->u.group.first != nullptr
                         : cls == EEL_CLASS_PATH ? e->u.path.first != nullptr
                         : cls == EEL_CLASS_COMPLEX ? e->u.complex.first != nullptr
                                                    : cls == EEL_CLASS_TEXT;
    if (members && !waitingTexts().empty()) waitingMayDangle() = true;
    EEL_DestroyObject(e);
}

void dgn_DistrustWaitingTexts() { waitingMayDangle() = true; }

void dgn_MeasureWaitingTexts(EEL_OBJECT* root) {
    auto& waiting = waitingTexts();
    const bool dangle = std::exchange(waitingMayDangle(), false);
    if (waiting.empty()) return;
    // While every waiting text is still where it was made, none of them inverted means the walk
    // below would find nothing to do: after a fit it mostly finds nothing, and it waits on every
    // element of the drawing where this looks at the waiting texts alone.
    if (!dangle) {
        bool inverted = false;
        // The texts lie apart: their rectangles are asked for some entries ahead.
        auto ahead = waiting.begin();
        for (int k = 0; k < 16 && ahead != waiting.end(); ++k) __builtin_prefetch(&(ahead++)->e->u.text.mer);
        for (auto w = waiting.begin(); w != waiting.end() && !inverted; ++w) {
            if (ahead != waiting.end()) __builtin_prefetch(&(ahead++)->e->u.text.mer);
            const EEL_OBJECT* e = w->e;
            inverted = e->type == EEL_TYPE_TEXT && e->u.text.mer.x1 > e->u.text.mer.x2;
        }
        if (!inverted) {
            waiting.clear();
            return;
        }
    }
    // The texts still inverted in the finished drawing: a text the fit measured again, or one
    // that went with its dimension, has nothing left to do. The newest entry of an address is
    // the text now there.
    std::unordered_map<const EEL_OBJECT*, size_t> entry;
    // Depth first in the drawing's order, where a group's members mostly lie one after another
    // as they were made: the memory ahead is asked for, so the walk waits less on each element
    // (a hint, never a read). `rest` holds where each entered group's list goes on.
    std::vector<EEL_OBJECT*> rest;
    for (EEL_OBJECT* next = root ? root->u.group.first : nullptr;;) {
        if (!next) {
            if (rest.empty()) break;
            next = rest.back();
            rest.pop_back();
            continue;
        }
        EEL_OBJECT* e = next;
        next = e->next;
        __builtin_prefetch(reinterpret_cast<const char*>(e) + 512);
        __builtin_prefetch(reinterpret_cast<const char*>(e) + 1024);
        if (EGF_GetObjectClass(e) == EEL_CLASS_GROUP) {
            rest.push_back(next);
            next = e->u.group.first;
            continue;
        }
        if (e->type != EEL_TYPE_TEXT || e->u.text.mer.x1 <= e->u.text.mer.x2) continue;
        if (entry.empty())
            for (size_t i = 0; i < waiting.size(); ++i) entry[waiting[i].e] = i;
        const auto it = entry.find(e);
        if (it == entry.end()) continue;
        const WaitingText& w = waiting[it->second];
        EEL_TEXT& t = e->u.text;
        FontObject* font = w.spec < keptSpecs().size() ? measureFace(keptSpecs()[w.spec]) : nullptr;
        if (!font || !t.text) {
            EGF_CalcTextMer(e, dgn_LayerMap());
            continue;
        }
        EEL_MER mer{};
        FNT_FontCalcStringMer(font, w.resolution, &t.anchor, t.text, int32_t(strnlen(t.text, 32767)),
                              t.parms.charset, &mer);
        t.mer = mer;
    }
    waiting.clear();
}

void dgn_FreeMeasureFaces() {
    forgetSetups();
    for (MeasureFace& f : measureFaces()) FNT_FontDestroy(f.font);
    measureFaces().clear();
    measuredTexts().clear();
    forgetRecentExtents();
    keptSpecs().clear();
    waitingTexts().clear();
    waitingMayDangle() = false;
}

int32_t dgn_TextExtent(const std::string& text, int32_t font, double height, double width, double out[2],
                       const DgnDrawContext* c) {
    if (!out || !c) return 0;
    out[0] = out[1] = 0;
    const DgnFileState& s = dgn_State();
    const uint16_t flags = s.reader ? s.reader->views[std::clamp(c->view, 0, 8)].flags : 0;
    // The y scale: the 3D transform's y term, the 2D one's x term.
    const double sy = c->routine == DgnDrawContext::kFull3D ? c->t[5] : c->t[0], sx = c->t[0];
    // The same text measured again in a read (a dimension measures its value more than once,
    // and values repeat) gives what it gave.
    const MPL_Map* map = dgn_LayerMap();
    const double weight = (flags & 0x08) && c->element ? ((c->element->h.symbology >> 3) & 31) + 1.0 : 1.0;
    const double keyParts[] = {double(font), height, width, double(flags & 0x08), weight, sx, sy, mapGeneration(map)};
    uint64_t sum = text.size();
    for (unsigned char ch : text) sum = sum * 131 + ch;
    uint64_t heightBits;
    memcpy(&heightBits, &height, sizeof heightBits);
    sum = (sum ^ heightBits ^ uint64_t(uint32_t(font)) << 40) * 0x9E3779B97F4A7C15ull;
    RecentExtent& recent = recentExtents()[sum >> 56];
    if (recent.used && memcmp(recent.parts, keyParts, sizeof keyParts) == 0 && recent.text == text) {
        out[0] = recent.width, out[1] = recent.height;
        return 0;
    }
    // One key kept for the look-ups, so that finding a known text asks for no memory.
    static std::string key;
    key.assign(reinterpret_cast<const char*>(keyParts), sizeof keyParts);
    key += text;
    auto& known = measuredTexts();
    static_assert(sizeof keyParts == sizeof recent.parts);
    // Keeping is only a shortcut: a text it has no memory for is found in the map again.
    auto remember = [&](double w, double h) {
        recent.used = false;
        try {
            recent.text = text;
        } catch (...) {
            return;
        }
        memcpy(recent.parts, keyParts, sizeof keyParts);
        recent.width = w, recent.height = h;
        recent.used = true;
    };
    if (auto it = known.find(key); it != known.end()) {
        out[0] = it->second.first, out[1] = it->second.second;
        remember(out[0], out[1]);
        return 0;
    }
    EEL_OBJECT* e = textElement(text);
    if (!e) return 0;
    EEL_TEXT& t = e->u.text;
    dgn_FontName(t.parms.fontName, sizeof t.parms.fontName, font);
    if (font == 23) t.parms.faceFlags |= 0x80u;
    t.parms.textFlags = (t.parms.textFlags & ~0x6Fu) | 0x10u;
    // The view's line weights set the pen of the text's strokes, not its characters' width.
    if (flags & 0x08) {
        t.parms.outlineWidth.unit = 14;
        t.parms.outlineWidth.value = weight;
    }
    t.parms.height.value = fabs(height * sy) / 4096.0;
    t.parms.width.value = fabs(width * sx) / 4096.0;
    // The measuring element goes however the measure ends (running out of memory throws).
    struct Scratch {
        EEL_OBJECT* e;
        ~Scratch() { EEL_DestroyObject(e); }
    } scratch{e};
    dgn_CalcTextMer(e);
    const EEL_MER mer = t.mer;
    // Back to design units by the scale of the page mapping.
    if (sx == 0 || sy == 0) return 0;
    out[0] = fabs((double(mer.x2) - mer.x1) / sx);
    out[1] = fabs((double(mer.y2) - mer.y1) / sy);
    if (known.size() >= kMeasuredTexts) {
        known.clear();
        forgetRecentExtents();
    }
    known.emplace(key, std::make_pair(out[0], out[1]));
    remember(out[0], out[1]);
    return 0;
}
