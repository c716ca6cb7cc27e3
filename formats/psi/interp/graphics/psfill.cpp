// Filling: a path becomes integer polygons for the device (code 6), sent unchanged when the
// device fills the rule itself, else resolved into simple faces through the polygon map or
// painted as horizontal spans.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "cspace.h"
#include "exec.h"
#include "gfx.h"

namespace {
const PsDevice* dev() { return g_ps ? &g_ps->device : g_psDevice; }

bool fillsRule(int32_t rule) {
    const uint32_t f = dev()->flags;
    return rule == 1 ? (f & PS_DEV_FILL_EVENODD) != 0 : (f & PS_DEV_FILL_NONZERO) != 0;
}

bool mapAllowed(int32_t points) {
    if (!g_ps->polyResolution) return false;
    const int32_t limit = g_ps->polyPointLimit;
    if (limit > 0) return points < limit;
    // Without a limit the quadratic map still has one.
    return points <= PS_POLYMAP_POINTS_MAX;
}

// Runs of one subpath: [first, end).
template <class F>
void forEachSubpath(const PsPolygon* p, F f) {
    int32_t start = 0;
    for (int32_t i = 1; i <= p->pointCount; ++i) {
        if (i < p->pointCount && p->kinds[i] != 0) continue;
        f(start, i);
        start = i;
    }
}

// Adds the cost to the current operation's work; true when it is spent.
// The first polygon of an operation is always resolved within its own bounds; the budget
// stops the many outline polygons of a long stroke.
bool overBudget(int64_t cost) {
    const bool spent = g_ps->fillWork > PS_FILL_WORK_MAX;
    g_ps->fillWork += cost;
    return spent;
}

int64_t sgn(int64_t v) { return v > 0 ? 1 : v < 0 ? -1 : 0; }
int64_t orient(const int32_t* a, const int32_t* b, const int32_t* c) {
    return sgn((int64_t(b[0]) - a[0]) * (int64_t(c[1]) - a[1]) - (int64_t(b[1]) - a[1]) * (int64_t(c[0]) - a[0]));
}
}  // namespace

int PS_SegmentIntersectInt(const int32_t* a0, const int32_t* a1, const int32_t* b0, const int32_t* b1,
                           int32_t* point) {
    const int64_t o1 = orient(a0, a1, b0), o2 = orient(a0, a1, b1);
    const int64_t o3 = orient(b0, b1, a0), o4 = orient(b0, b1, a1);
    const int64_t rx = int64_t(a1[0]) - a0[0], ry = int64_t(a1[1]) - a0[1];
    const int64_t sx = int64_t(b1[0]) - b0[0], sy = int64_t(b1[1]) - b0[1];
    const __int128 den = __int128(rx) * sy - __int128(ry) * sx;
    if (den != 0) {
        if (o1 * o2 > 0 || o3 * o4 > 0) return 0;
        const __int128 num = __int128(int64_t(b0[0]) - a0[0]) * sy - __int128(int64_t(b0[1]) - a0[1]) * sx;
        if (point) {
            auto rounded = [&](__int128 n) {
                const __int128 half = (den < 0 ? -den : den) / 2;
                const bool neg = (n < 0) != (den < 0);
                const __int128 q = ((n < 0 ? -n : n) + half) / (den < 0 ? -den : den);
                return neg ? -q : q;
            };
            point[0] = int32_t(a0[0] + rounded(num * rx));
            point[1] = int32_t(a0[1] + rounded(num * ry));
        }
        return 1;
    }
    if (o1 != 0 || o2 != 0) return 0;
    // Collinear: overlap along the longer axis.
    const bool useX = std::llabs(rx) >= std::llabs(ry);
    int64_t a_lo = useX ? a0[0] : a0[1], a_hi = useX ? a1[0] : a1[1];
    int64_t b_lo = useX ? b0[0] : b0[1], b_hi = useX ? b1[0] : b1[1];
    if (a_lo > a_hi) std::swap(a_lo, a_hi);
    if (b_lo > b_hi) std::swap(b_lo, b_hi);
    return std::max(a_lo, b_lo) < std::min(a_hi, b_hi) ? 2 : 0;
}

int PS_PolygonIsComplex(const PsPolygon* p) {
    if (p->pointCount == 0) return 0;
    struct Box {
        int32_t x0, y0, x1, y1;
    };
    Box stackBoxes[32];
    std::vector<Box> heapBoxes;
    Box* boxes = stackBoxes;
    int32_t n = 0;
    forEachSubpath(p, [&](int32_t, int32_t) { ++n; });
    // The pair test over many subpaths is quadratic too: so many count as complex.
    if (n > 2000) return 1;
    if (n > 32) {
        heapBoxes.resize(size_t(n));
        boxes = heapBoxes.data();
    }
    if (n >= 2) {
        int32_t k = 0;
        forEachSubpath(p, [&](int32_t s, int32_t e) {
            Box b{p->points[2 * s], p->points[2 * s + 1], p->points[2 * s], p->points[2 * s + 1]};
            for (int32_t i = s + 1; i < e; ++i) {
                b.x0 = std::min(b.x0, p->points[2 * i]);
                b.y0 = std::min(b.y0, p->points[2 * i + 1]);
                b.x1 = std::max(b.x1, p->points[2 * i]);
                b.y1 = std::max(b.y1, p->points[2 * i + 1]);
            }
            boxes[k++] = b;
        });
        // Sorted by left edge, so that the pair test stops early on disjoint layouts.
        std::vector<Box> sorted(boxes, boxes + n);
        std::sort(sorted.begin(), sorted.end(), [](const Box& a, const Box& b) { return a.x0 < b.x0; });
        for (int32_t i = 0; i < n; ++i)
            for (int32_t j = i + 1; j < n && sorted[size_t(j)].x0 < sorted[size_t(i)].x1; ++j) {
                const Box& a = sorted[size_t(i)];
                const Box& b = sorted[size_t(j)];
                if (a.x0 < b.x1 && b.x0 < a.x1 && a.y0 < b.y1 && b.y0 < a.y1) return 1;
            }
        return 0;
    }
    const int32_t m = p->pointCount;
    // The pairwise test is quadratic: a polygon past the map's size counts as complex, and
    // then goes out unresolved or as spans within their bounds.
    if (m > PS_POLYMAP_POINTS_MAX) return 1;
    // Edge i runs from point i to point i + 1 (the subpath is closed by its last point);
    // sorted by left end, only edges whose boxes meet are compared.
    struct Span {
        int32_t left, right, bottom, top, i;
    };
    std::vector<Span> order;
    order.reserve(size_t(m));
    for (int32_t i = 0; i + 1 < m; ++i) {
        const int32_t* a = &p->points[2 * i];
        order.push_back(Span{std::min(a[0], a[2]), std::max(a[0], a[2]), std::min(a[1], a[3]), std::max(a[1], a[3]), i});
    }
    std::sort(order.begin(), order.end(), [](const Span& a, const Span& b) { return a.left < b.left; });
    int64_t pairs = int64_t(m) * 8;
    int result = 0;
    const size_t count = order.size();
    const Span* sp = order.data();
    for (size_t oi = 0; oi < count && !result; ++oi) {
        const Span& u = sp[oi];
        for (size_t oj = oi + 1; oj < count && sp[oj].left <= u.right; ++oj) {
            const Span& v = sp[oj];
            ++pairs;
            if (v.bottom > u.top || v.top < u.bottom) continue;
            const int32_t* a0 = &p->points[2 * u.i];
            const int32_t* a1 = a0 + 2;
            const int32_t* b0 = &p->points[2 * v.i];
            const int32_t* b1 = b0 + 2;
            if ((a0[0] == b0[0] && a0[1] == b0[1]) || (a0[0] == b1[0] && a0[1] == b1[1]) ||
                (a1[0] == b0[0] && a1[1] == b0[1]) || (a1[0] == b1[0] && a1[1] == b1[1]))
                continue;
            if (PS_SegmentIntersectInt(a0, a1, b0, b1, nullptr) != 0) {
                result = 1;
                break;
            }
        }
    }
    if (g_ps) g_ps->fillWork += pairs;
    return result;
}

namespace {
// The fill mode when the device, the rule or the settings decide it alone; -1 when the
// polygon's shape must.
int fillModeOfDevice(int rule) {
    const uint32_t f = dev()->flags;
    if (!(f & (PS_DEV_FILL_EVENODD | PS_DEV_FILL_NONZERO))) return 2;
    if (fillsRule(rule)) return 0;
    if (g_ps->polyUnresolved) return 0;
    return -1;
}
}  // namespace

int PS_ChooseFillMode(const PsPolygon* p) {
    const int mode = fillModeOfDevice(p->rule);
    if (mode >= 0) return mode;
    return PS_PolygonIsComplex(p) ? 2 : 0;
}

int PS_EmitPolygon(PsPolygon* p) {
    const PsGState* g = PS_GS();
    const int32_t xs = g && g->xScale > 0 ? g->xScale : 1000, ys = g && g->yScale > 0 ? g->yScale : 1000;
    if (xs != 1000 || ys != 1000) {
        p->scaledPoints = nullptr;  // made from the points before this scaling
        for (int32_t i = 0; i < p->pointCount; ++i) {
            p->points[2 * i] = int32_t(int64_t(p->points[2 * i]) * 1000 / xs);
            p->points[2 * i + 1] = int32_t(int64_t(p->points[2 * i + 1]) * 1000 / ys);
        }
    }
    if (g && g->nullDevice) return 0;
    if (g_ps->deviceCall && g_ps->deviceCall(6, p) != 0) {
        PS_SetError(PSE_UNREGISTERED);
        return 1;
    }
    return 0;
}

PsPolyMap* PS_PolygonToPolyMap(const PsPolygon* p) {
    PsPolyMap* m = PS_NewPolyMap();
    forEachSubpath(p, [&](int32_t s, int32_t e) {
        PsPointList* l = PS_NewPointList();
        for (int32_t i = s; i < e; ++i) PS_PointListAdd(l, p->points[2 * i], p->points[2 * i + 1]);
        PS_PolyMapAddPolygon(m, l);
        PS_FreePointList(l);
    });
    if (PS_PolyMapSplit(m) != 0) {
        PS_FreePolyMap(m);
        return nullptr;
    }
    PS_PolyMapTraceFaces(m);
    if (PS_PolyMapTooHeavy(m)) {
        PS_FreePolyMap(m);
        return nullptr;
    }
    PS_PolyMapMergeHoles(m);
    PS_PolyMapDropHoles(m);
    PS_PolyMapKeepInside(m, p->rule == 0);
    return m;
}

int PS_EmitPolyMapFaces(const PsPolygon* p, PsPolyMap* m) {
    std::vector<int32_t> pts;
    std::vector<uint8_t> kinds;
    int result = 0;
    const int32_t n = PS_PolyMapFaceCount(m);
    for (int32_t f = 0; f < n; ++f) {
        PsPointList* loops = PS_PolyMapFaceLoops(m, f);
        pts.clear();
        kinds.clear();
        for (PsPointList* l = loops; l; l = PS_PointListNext(l)) {
            const double* xy = PS_PointListXY(l);
            for (int32_t i = 0; i < PS_PointListCount(l); ++i) {
                pts.push_back(PS_DeviceInt(xy[2 * i]));
                pts.push_back(PS_DeviceInt(xy[2 * i + 1]));
                kinds.push_back(i == 0 ? 0 : 1);
            }
        }
        PS_FreePointList(loops);
        if (kinds.empty()) continue;
        PsPolygon face = *p;
        face.scaledPoints = face.partStarts = nullptr;  // those of the whole polygon
        face.rule = 0;
        face.pointCount = int32_t(kinds.size());
        face.points = pts.data();
        face.kinds = kinds.data();
        if (PS_EmitPolygon(&face) != 0) result = 1;  // the other faces still go out
    }
    return result;
}

namespace {
struct Crossing {
    int32_t x;
    int dir;
};

// The nearest y before (step -1) or after (+1) vertex i in its subpath that differs from y.
int32_t neighbourY(const PsPolygon* p, int32_t s, int32_t e, int32_t i, int step, int32_t y) {
    // The subpath's closing point repeats the first: walk the ring without it.
    const int32_t ring = e - s - 1 > 0 ? e - s - 1 : e - s;
    int32_t k = i - s;
    for (int32_t n = 0; n < ring; ++n) {
        k = ((k + step) % ring + ring) % ring;
        const int32_t yy = p->points[2 * (s + k) + 1];
        if (yy != y) return yy;
    }
    return y;
}
}  // namespace

int PS_ScanlineFill(const PsPolygon* p) {
    if (p->pointCount < 2) return 0;
    int32_t ymin = p->points[1], ymax = p->points[1];
    for (int32_t i = 1; i < p->pointCount; ++i) {
        ymin = std::min(ymin, p->points[2 * i + 1]);
        ymax = std::max(ymax, p->points[2 * i + 1]);
    }
    // Bounded work: a polygon too tall or too heavy for spans goes out unresolved.
    const int64_t rows = int64_t(ymax) - ymin + 1;
    if (rows > PS_SCANLINE_ROWS_MAX || rows * p->pointCount > PS_SCANLINE_WORK_MAX ||
        overBudget(rows * p->pointCount)) {
        PsPolygon copy = *p;
        std::vector<int32_t> pts(p->points, p->points + 2 * p->pointCount);
        copy.points = pts.data();
        return PS_EmitPolygon(&copy);
    }
    PsPolyline line{};
    line.width = 1.0f;
    line.miterLimit = 10.0f;
    std::memcpy(line.color, p->fillColor, sizeof line.color);
    double seg[4];
    uint8_t segKinds[2] = {0, 1};
    std::vector<Crossing> xs;
    for (int32_t y = ymax; y >= ymin; --y) {
        xs.clear();
        forEachSubpath(p, [&](int32_t s, int32_t e) {
            for (int32_t i = s + 1; i < e; ++i) {
                const int32_t x0 = p->points[2 * (i - 1)], y0 = p->points[2 * (i - 1) + 1];
                const int32_t x1 = p->points[2 * i], y1 = p->points[2 * i + 1];
                if (y0 == y1) continue;
                if ((y < y0 && y < y1) || (y > y0 && y > y1)) continue;
                if (y == y1) continue;  // the next edge takes it
                if (y == y0) {
                    const int32_t before = neighbourY(p, s, e, i - 1, -1, y0);
                    const int32_t after = neighbourY(p, s, e, i - 1, 1, y0);
                    if ((before > y0) == (after > y0)) continue;  // a local extremum
                }
                const int64_t slope = (int64_t(x1) - x0) * 1000 / (int64_t(y1) - y0);
                const int32_t x = int32_t(x0 + (int64_t(y) - y0) * slope / 1000);
                xs.push_back(Crossing{x, y1 > y0 ? 1 : -1});
            }
        });
        std::sort(xs.begin(), xs.end(), [](const Crossing& a, const Crossing& b) { return a.x < b.x; });
        auto span = [&](int32_t xa, int32_t xb) {
            seg[0] = xa;
            seg[1] = y;
            seg[2] = xb;
            seg[3] = y;
            PsPolyline l = line;
            l.pointCount = 2;
            l.points = seg;
            l.kinds = segKinds;
            return PS_BuildStrokeOutline(&l);
        };
        if (p->rule == 1) {
            for (size_t k = 0; k + 1 < xs.size(); k += 2)
                if (span(xs[k].x, xs[k + 1].x) != 0) return 1;
        } else {
            int w = 0;
            for (size_t k = 0; k + 1 < xs.size(); ++k) {
                w += xs[k].dir;
                if (w != 0 && span(xs[k].x, xs[k + 1].x) != 0) return 1;
            }
        }
    }
    return 0;
}

int PS_FillPolygon(PsPolygon* p, int mode) {
    if (mode != 0 && mode != 1 && mode != 2) {
        if (fillsRule(p->rule) || g_ps->polyUnresolved || g_ps->fillWork > PS_FILL_WORK_MAX ||
            !PS_PolygonIsComplex(p))
            mode = 0;
        else mode = 2;
    }
    if (mode == 0) return PS_EmitPolygon(p);
    const bool spent = overBudget(int64_t(p->pointCount) * p->pointCount);
    if (mode == 1) {
        const PsGState* g = PS_GS();
        if (!spent && mapAllowed(p->pointCount) && g && g->clipPolyMap) {
            PsPolyMap* own = PS_PolygonToPolyMap(p);
            if (own) {
                PsPolyMap* both = PS_NewPolyMap();
                for (const PsPolyMap* src : {static_cast<const PsPolyMap*>(g->clipPolyMap), static_cast<const PsPolyMap*>(own)})
                    for (int32_t f = 0; f < PS_PolyMapFaceCount(src); ++f) {
                        PsPointList* loops = PS_PolyMapFaceLoops(src, f);
                        for (PsPointList* l = loops; l; l = PS_PointListNext(l)) PS_PolyMapAddPolygon(both, l);
                        PS_FreePointList(loops);
                    }
                int r = 0;
                if (PS_PolyMapSplit(both) == 0 && PS_PolyMapTraceFaces(both) == 0 && !PS_PolyMapTooHeavy(both)) {
                    PS_PolyMapMergeHoles(both);
                    PS_PolyMapDropHoles(both);
                    PS_PolyMapIntersect(both, own);
                    PS_PolyMapIntersect(both, g->clipPolyMap);
                    r = PS_EmitPolyMapFaces(p, both);
                } else {
                    r = PS_ScanlineFill(p);
                }
                PS_FreePolyMap(both);
                PS_FreePolyMap(own);
                return r;
            }
        }
        return PS_ScanlineFill(p);
    }
    if (spent) return PS_EmitPolygon(p);
    if (mapAllowed(p->pointCount)) {
        if (PsPolyMap* m = PS_PolygonToPolyMap(p)) {
            const int r = PS_EmitPolyMapFaces(p, m);
            PS_FreePolyMap(m);
            return r;
        }
        // The map outgrew its edge limit: spans instead.
    } else if (g_ps->polyResolution && g_ps->polyPointLimit == 0) {
        // Too many points for the map and no limit asked for: unresolved, as mode 0.
        return PS_EmitPolygon(p);
    }
    return PS_ScanlineFill(p);
}

namespace {
// A tiling request from a document can ask for any number of cells; past this the driver
// is asked for no more and the rest are not painted.
constexpr int64_t kMaxPatternCells = 10000;

int patternNumber(PsDict* d, const char* key, float* out) {
    PsObject o;
    if (PS_DictGetStr(d, key, &o) != 0) return PSE_UNDEFINED;
    if (o.type == PS_TINT) *out = float(o.v.i);
    else if (o.type == PS_TREAL) *out = o.v.r;
    else return PSE_TYPECHECK;
    return 0;
}

int patternFail(int code) {
    PS_SetError(code);
    return 1;
}

// Runs a PostScript tiling pattern's cell procedure once, clipped to the filled area, with the
// cell flag and counts set for the driver. Returns 1 on an error, 2 when nothing is to be
// filled, 0 when the fill goes on with the path.
int paintTilingCell(int rule, PsPath* path) {
    PsGState* g = PS_GS();
    auto* cs = static_cast<PsColorSpace*>(g->fillColorSpace);
    if (!cs || cs->family != PS_CS_PATTERN) return 0;
    if (cs->patternDict.type != PS_TDICT) {
        if (path == g->path) PS_ClearPath(path);
        return 2;
    }
    PsObject dict = cs->patternDict;
    PsDict* d = PS_DictOf(&dict);
    PsObject impl, bbox, proc;
    if (PS_DictGetStr(d, "Implementation", &impl) != 0) return patternFail(PSE_UNDEFINED);
    if (impl.type != PS_TGSTATE) return patternFail(PSE_TYPECHECK);
    if (PS_DictGetStr(d, "BBox", &bbox) != 0) return patternFail(PSE_UNDEFINED);
    if (bbox.type != PS_TARRAY || bbox.length < 4) return patternFail(PSE_TYPECHECK);
    float box[4];
    for (int i = 0; i < 4; ++i) {
        const PsObject& e = PS_ArrayOf(&bbox)[i];
        if (e.type == PS_TINT) box[i] = float(e.v.i);
        else if (e.type == PS_TREAL) box[i] = e.v.r;
        else return patternFail(PSE_TYPECHECK);
    }
    float xStep = 0, yStep = 0;
    if (int e = patternNumber(d, "XStep", &xStep)) return patternFail(e);
    if (int e = patternNumber(d, "YStep", &yStep)) return patternFail(e);
    if (!std::isfinite(xStep) || !std::isfinite(yStep) || xStep == 0 || yStep == 0) return patternFail(PSE_RANGECHECK);
    if (PS_DictGetStr(d, "PaintProc", &proc) != 0) return patternFail(PSE_UNDEFINED);
    if (proc.type != PS_TARRAY || !(proc.attr & PS_AEXEC)) return patternFail(PSE_TYPECHECK);

    PsPath* filled = PS_CopyPath(path);
    if (!filled) return patternFail(PSE_VMERROR);
    if (PS_GSave() != 0) {
        PS_ReleaseStream(filled);
        return 1;
    }
    PS_CopyGState(static_cast<PsGStateObject*>(PS_Ptr(&impl)), PS_CurrentGStateObject());
    PsGState* pg = PS_GS();
    if (pg->path) PS_ReleaseStream(pg->path);
    pg->path = filled;
    float llx = 0, lly = 0, urx = 0, ury = 0;
    PS_PathBBox(pg->path, &llx, &lly, &urx, &ury, 0);
    PS_ClipToPath(rule);
    PS_ClearPath(pg->path);
    const double startX = double(xStep) * std::trunc(double(llx) / xStep);
    const double startY = double(yStep) * std::trunc(double(lly) / yStep);
    double rows = std::trunc((double(ury) - startY) / yStep) + 1;
    double columns = std::trunc((double(urx) - startX) / xStep) + 1;
    if (!(rows >= 1)) rows = 1;
    if (!(columns >= 1)) columns = 1;
    if (rows > kMaxPatternCells) rows = kMaxPatternCells;
    if (columns > kMaxPatternCells) columns = kMaxPatternCells;
    if (rows * columns > kMaxPatternCells) columns = std::max(1.0, std::floor(double(kMaxPatternCells) / rows));
    g_ps->patternCell = 1;
    g_ps->patternCounts[0] = int32_t(rows);
    g_ps->patternCounts[1] = int32_t(columns);
    g_ps->patternVectors[0] = float(double(xStep) * pg->ctm[0]), g_ps->patternVectors[1] = float(double(xStep) * pg->ctm[1]);
    g_ps->patternVectors[2] = float(double(yStep) * pg->ctm[2]), g_ps->patternVectors[3] = float(double(yStep) * pg->ctm[3]);
    int result = 0;
    if (PS_GSave() == 0) {
        // This state owns its spaces: the underlying one goes in as a copy and leaves with the
        // grestore, whatever the procedure does to the states.
        PsGState* cg = PS_GS();
        if (cs->paintType != 1 && cs->base) {
            if (PsColorSpace* under = PS_CopyColorSpace(cs->base)) {
                if (cg->fillColorSpace) PS_ReleaseStream(cg->fillColorSpace);
                cg->fillColorSpace = under;
                PS_GetDeviceColor(cg->fillDeviceColor, 0);
            }
        }
        const double tx = startX - box[0], ty = startY - box[1];
        cg->ctm[4] = float(cg->ctm[4] + cg->ctm[0] * tx + cg->ctm[2] * ty);
        cg->ctm[5] = float(cg->ctm[5] + cg->ctm[1] * tx + cg->ctm[3] * ty);
        if (PS_Push(&dict) == 0) PS_RunObject(&proc);
        else result = 1;
        PS_GRestore();
    }
    PS_GRestore();
    g_ps->patternCell = 0;
    return result;
}
int fillPathBody(int rule, PsPath* path);

// A shading pattern made by makepattern: the filled area shaded in the pattern's own space
// (the CTM of its Implementation state). Returns 1 on an error.
int shadingPatternFill(int rule, PsPath* path, const PsObject& dict, const PsObject& shading) {
    PsGState* g = PS_GS();
    PsObject impl;
    float saved[6];
    std::memcpy(saved, g->ctm, sizeof saved);
    if (PS_DictGetStr(PS_DictOf(&dict), "Implementation", &impl) == 0 && impl.type == PS_TGSTATE)
        std::memcpy(g->ctm, static_cast<PsGStateObject*>(PS_Ptr(&impl))->g.ctm, sizeof saved);
    PsPath* copy = PS_CopyPath(path);
    if (!copy) {
        std::memcpy(g->ctm, saved, sizeof saved);
        return patternFail(PSE_VMERROR);
    }
    uint8_t* kinds = nullptr;
    int32_t* pts = nullptr;
    int32_t n = -1;
    if (PS_PathFlatten(copy) == 0 && PS_PathCloseAll(copy) == 0) n = PS_PathToIntArrays(copy, 0, 0, &kinds, &pts);
    int r = 1;
    if (n >= 0) {
        PsPolygon poly{};
        poly.rule = rule;
        PS_CurrentDeviceColor(poly.fillColor);
        for (int i = 0; i < 4; ++i) poly.strokeColor[i] = 255;
        poly.pointCount = n;
        poly.points = pts;
        poly.kinds = kinds;
        r = PS_ShadingFill(&shading, 0, &poly, 0);
        PS_FreePathArrays(kinds, pts);
    }
    PS_FreePath(copy);
    g = PS_GS();
    std::memcpy(g->ctm, saved, sizeof saved);
    if (r == 0 && path == g->path) PS_ClearPath(path);
    return r;
}
}  // namespace

bool PS_FillSendsPathAsItIs(int rule) {
    const PsGState* g = PS_GS();
    if (!g || g->collectGlyphPaths || g->clampToPage == 1 || (dev()->flags & PS_DEV_FILL_CURVES)) return false;
    const auto* cs = static_cast<const PsColorSpace*>(g->fillColorSpace);
    if (!g_ps->patternCell && cs && cs->family == PS_CS_PATTERN) return false;
    return fillModeOfDevice(rule) == 0;
}

int PS_FillPath(int rule, PsPath* path) {
    PsGState* g = PS_GS();
    if (!g || !path) return 0;
    const auto* cs = static_cast<const PsColorSpace*>(g->fillColorSpace);
    if (g->collectGlyphPaths || path->pointCount == 0 || g_ps->patternCell || !cs || cs->family != PS_CS_PATTERN)
        return fillPathBody(rule, path);
    // The cell procedure is the document's: it may restore away the state holding the path.
    PS_AddRef(path);
    PsObject shading;
    if (cs->patternDict.type == PS_TDICT && PS_DictGetStr(PS_DictOf(&cs->patternDict), "Shading", &shading) == 0 &&
        shading.type == PS_TDICT) {
        const int r = shadingPatternFill(rule, path, cs->patternDict, shading);
        PS_ReleaseStream(path);
        return r;
    }
    const int cell = paintTilingCell(rule, path);
    const int r = cell == 2 ? 0 : cell != 0 ? 1 : fillPathBody(rule, path);
    PS_ReleaseStream(path);
    return r;
}

namespace {
int fillPathBody(int rule, PsPath* path) {
    PsGState* g = PS_GS();
    if (!g || !path) return 0;
    if (g->collectGlyphPaths) {
        g->fontState[1] = 0;
        return 0;
    }
    if (path->pointCount == 0) return 0;
    g_ps->fillWork = 0;
    PsPolygon poly{};
    poly.rule = rule;
    PS_CurrentDeviceColor(poly.fillColor);
    for (int i = 0; i < 4; ++i) poly.strokeColor[i] = 255;
    // The points' tables are kept for the next fill (every glyph shown is one); a fill made
    // while they are in use (a pattern's procedure) takes its own.
    struct Tables {
        std::vector<uint8_t> kinds;
        std::vector<int32_t> points;
    };
    PsKeptTables<Tables> t;
    auto take = [&] {
        const int32_t n = PS_PathToIntBuffers(path, &t->kinds, &t->points);
        poly.pointCount = n;
        poly.points = t->points.data();
        poly.kinds = t->kinds.data();
    };
    // A device that fills no curves takes the points after flattening: when the mode needs no
    // look at them (and no clamping changes them first) they are made only then.
    const bool flattens = !(dev()->flags & PS_DEV_FILL_CURVES);
    int mode = flattens && g->clampToPage != 1 ? fillModeOfDevice(rule) : -1;
    if (mode < 0) {
        take();
        mode = PS_ChooseFillMode(&poly);
    }
    if (flattens || mode != 0) {
        if (PS_PathFlatten(path) != 0) return 1;
        PS_PathRemoveNearPoints(path, 1e-6);
        if (PS_PathCloseAll(path) != 0) return 1;
        take();
    }
    const int32_t limit = g_ps->polyPointLimit;
    if (mode == 2 && limit < 0 && poly.pointCount >= -int64_t(limit)) mode = 0;
    const int r = PS_FillPolygon(&poly, mode);
    if (path == g->path) PS_ClearPath(path);
    return r;
}
}  // namespace
