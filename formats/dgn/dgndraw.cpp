#include "dgndraw.h"

#include "imgdraw.h"

#include "vx/eel.h"
#include "vx/isl.h"
#include "vx/mpl.h"
#include "vx/rmm.h"
#include "vx/stubs.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <vector>

namespace {

constexpr int32_t kVertexBufferPoints = kDgnVertexBufferBytes / 8;

MPL_Map* layerMap() {
    OBJ_Object* layer = dgn_State().layer;
    return layer ? reinterpret_cast<MPL_Map*>(ISL_GetViewProperty(nullptr, layer, 24)) : nullptr;
}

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

EEL_POINT* copyPoints(const DgnPoint* p, int32_t n) {
    auto* out = static_cast<EEL_POINT*>(RMM_Calloc(static_cast<size_t>(std::max(n, 1)), sizeof(EEL_POINT)));
    if (!out) return nullptr;
    for (int32_t i = 0; i < n; ++i) out[i] = {p[i].x, p[i].y};
    return out;
}

void finish(EEL_OBJECT* e, const Symbology& y) {
    EEL_SetObjectFlags(e, 1);
    EEL_CalcObjectMer(layerMap(), e);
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
    EEL_OBJECT* e = EEL_AllocObject(EEL_TYPE_POLYLINE);
    EEL_POINT* pts = e ? copyPoints(p, n) : nullptr;
    if (!pts) {
        if (e) EEL_FreeObject(e);
        return 0;
    }
    RMM_ChownName(e, __FILE__, __LINE__);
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
        EEL_DestroyObject(e);
        return nullptr;
    }
    EEL_MER mer{};
    EEL_GetObjectMer(e, &mer, layerMap());
    EEL_AppendObject(group, e);
    EEL_ExpandMer(&group->u.group.mer, &mer);
    return e;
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
            EEL_OBJECT* e = EEL_AllocObject(EEL_TYPE_POLYGON);
            EEL_POINT* pts = e ? copyPoints(p + start, k) : nullptr;
            if (!pts) {
                if (e) EEL_FreeObject(e);
            } else {
                RMM_ChownName(e, __FILE__, __LINE__);
                EEL_POLYGON& g = e->u.polygon;
                g.points = pts;
                g.pointCount = static_cast<uint32_t>(k);
                g.area.lineColour = y.colour;
                g.area.width = y.width;
                g.area.lineStyle = y.style;
                g.area.areaFlags &= ~0xFu;  // no fill until the fill linkages are drawn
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
    if (e->h.type != 2 && e->componentCount == 0) return 0;
    EEL_OBJECT* g = EEL_AllocObject(EEL_TYPE_GROUP);
    if (!g) return 0;
    RMM_ChownName(g, __FILE__, __LINE__);
    EEL_SetGroupFlags(g, 15);
    // A 3D cell's group keeps its default level.
    const int32_t level = s.levelOverride ? s.levelOverride : e->h.level;
    if (level >= 0 && level < kDgnLevelIndexes && !(e->h.type == 2 && s.master3D)) g->attribute = static_cast<uint16_t>(level);
    const bool cell = e->h.type == 2;
    const int32_t target = cell ? e->totalLength + 19 : e->componentCount;
    if (!dgn_PushComplex(e->h.type, g, target, cell ? s.elementWords : 0, e->totalLength)) {
        // Too deep: the header is a plain member and its components go where it would.
        EEL_DestroyObject(g);
        char text[64];
        snprintf(text, sizeof text, "NULL -- Type %d, Level %d", e->h.type, e->h.level);
        EFL_LogError(kDgnErrElementNotDrawn, text);
        return 0;
    }
    s.elementWords = 0;  // the header is not its own member
    return 0;
}
