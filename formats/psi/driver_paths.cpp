// Clips, strokes, fills and smooth shadings as edit elements.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "driver.h"
#include "vx/isl.h"
#include "vx/obj.h"
#include "vx/rmm.h"
#include "vx/style.h"

namespace {
constexpr uint32_t kNoOutline = 253;

[[gnu::noinline]] int32_t xwFar(double r) {
    const double t = std::trunc(r);
    return int32_t(std::fmax(-2147483647.0, std::fmin(2147483647.0, t == t ? t : 0)));
}
// Inline: a glyph's outline converts every point through it.
[[gnu::always_inline]] inline int32_t xw(double v) {
    const double r = v * 4096;
    // The conversion truncates as trunc does; only what it cannot hold takes the slow way.
    if (r > -2147483647.0 && r < 2147483647.0) [[likely]] return int32_t(r);
    return xwFar(r);
}
[[gnu::always_inline]] inline int32_t yw(double v) { return xw(-v); }
int32_t xi(int32_t v) { return int32_t(uint32_t(v) << 12); }
// -4096 v saturated: inside (-2^19, 2^19] the product fits.
int32_t yi(int32_t v) {
    if (v <= -524288) return INT32_MAX;
    if (v > 524288) return INT32_MIN;
    return int32_t(uint32_t(-v) << 12);
}

// Device points (x, y pairs) as element points, x as xi and y as -4096 y without saturation;
// false when a row lies outside (-2^19, 2^19], where yi saturates.
bool devicePointsToElement(const int32_t* xy, int32_t n, EEL_POINT* out) {
    int32_t i = 0;
#if defined(__SSE2__)
    // Two points at a time: y negated as (y ^ -1) - -1, both shifted; a row out of range
    // leaves its lane's mask in outside.
    const __m128i odd = _mm_set_epi32(-1, 0, -1, 0);
    const __m128i above = _mm_set_epi32(524288, INT32_MAX, 524288, INT32_MAX);
    const __m128i below = _mm_set_epi32(-524287, INT32_MIN, -524287, INT32_MIN);
    __m128i outside = _mm_setzero_si128();
    for (; i + 2 <= n; i += 2) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(xy + 2 * i));
        outside = _mm_or_si128(outside, _mm_or_si128(_mm_cmpgt_epi32(v, above), _mm_cmpgt_epi32(below, v)));
        const __m128i w = _mm_slli_epi32(_mm_sub_epi32(_mm_xor_si128(v, odd), odd), 12);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), w);
    }
    bool inside = _mm_movemask_epi8(outside) == 0;
#else
    bool inside = true;
#endif
    for (; i < n; ++i) {
        const int32_t y = xy[2 * i + 1];
        inside = inside && y > -524288 && y <= 524288;
        out[i] = {xi(xy[2 * i]), int32_t((0u - uint32_t(y)) << 12)};
    }
    return inside;
}

EEL_POINT* newPoints(int32_t n) {
    if (n <= 0) return nullptr;
    return static_cast<EEL_POINT*>(RMM_CallocName(size_t(n), sizeof(EEL_POINT), "driver", __LINE__));
}

// The root of the page's tree (its document, which has no root above it), where the style
// lists the renderer reads live.
OBJ_Object* rootObject(PsDriver* d) {
    OBJ_Object* root = d->page.page ? OBJ_GetRootTrace(d->page.page, "driver", __LINE__) : nullptr;
    return root ? root : d->page.document;
}

// The number of an equal record of the root's style list (appended when new); 0 without one.
int32_t styleRecord(PsDriver* d, int32_t property, const void* record, int32_t length) {
    OBJ_Object* root = rootObject(d);
    if (!root) return 0;
    auto* list = reinterpret_cast<STYLE_List*>(ISL_GetProperty(root, property));
    if (!list) return 0;
    return STYLE_AppendUnique(list, length, record);
}

// Where the sub-polygons after the first begin (a kind byte of 0 starts one): a string's
// glyphs are one polygon of a few hundred contours.
void partStarts(const uint8_t* kinds, int32_t n, std::vector<int32_t>* starts) {
    starts->clear();
    for (const uint8_t *k = kinds + 1, *end = kinds + n; k < end; ++k) {
        k = static_cast<const uint8_t*>(std::memchr(k, 0, size_t(end - k)));
        if (!k) break;
        starts->push_back(int32_t(k - kinds));
    }
}
// Attaches the sub-polygons' sizes when there are several.
void attachSizes(EEL_POLYGON& g, const int32_t* starts, int32_t startCount, int32_t n) {
    const int32_t parts = startCount + 1;
    if (n <= 0 || parts <= 1) return;
    auto* sizes = static_cast<uint16_t*>(RMM_AllocName(size_t(parts), sizeof(uint16_t), "driver", __LINE__));
    if (!sizes) return;
    int32_t from = 0;
    for (int32_t k = 0; k < parts; ++k) {
        const int32_t to = k + 1 < parts ? starts[k] : n;
        sizes[k] = uint16_t(std::min(to - from, 0xFFFF));
        from = to;
    }
    g.partCount = uint32_t(parts);
    g.partSizes = static_cast<uint16_t*>(RMM_ChownName(sizes, "driver", __LINE__));
    if (sizes[parts - 1] == 1) {
        --g.partCount;
        --g.pointCount;
    }
}
void subPolygons(EEL_POLYGON& g, const uint8_t* kinds, int32_t n) {
    std::vector<int32_t> starts;
    if (n > 0) partStarts(kinds, n, &starts);
    attachSizes(g, starts.data(), int32_t(starts.size()), n);
}

void appendToTarget(PsDriver* d, EEL_OBJECT* e, const EEL_MER& mer) {
    EEL_OBJECT* t = d->page.target ? d->page.target : d->page.root;
    if (!t) {
        EEL_DestroyObject(e);
        return;
    }
    EEL_AppendObject(t, e);
    EEL_ExpandMer(&t->u.group.mer, &mer);
    psdrv_WidenPage(d, t, mer);
}

bool collectingCell() { return g_ps && g_ps->patternCell != 0; }

bool appendToCell(PsDriver* d, EEL_OBJECT* e, const EEL_MER& mer) {
    if (!d->page.cellGroup) {
        d->page.cellGroup = EEL_AllocObject(EEL_TYPE_GROUP);
        if (!d->page.cellGroup) {
            EEL_DestroyObject(e);
            return false;
        }
    }
    EEL_AppendObject(d->page.cellGroup, e);
    EEL_ExpandMer(&d->page.cellGroup->u.group.mer, &mer);
    return true;
}

const uint8_t kLineOpacity[PSDRV_LINE_OPACITY] = {
    0x03, 0x01, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    0, 0, 0, 0, 0x01, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x80, 0x4a, 0x5d, 0x05, 0, 0, 0, 0, 0, 0, 0x20, 0x41};
const uint8_t kFillOpacity[PSDRV_FILL_OPACITY] = {
    0x03, 0x03, 0, 0, 0, 0, 0, 0, 0x01, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x80, 0x4a,
    0x5d, 0x05, 0, 0, 0, 0, 0xff, 0xff, 0, 0, 0x01, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    0, 0, 0x20, 0x41, 0, 0, 0, 0, 0xff, 0, 0, 0};

void setWord(uint8_t* r, int32_t word, uint32_t v) {
    for (int i = 0; i < 4; ++i) r[word * 4 + i] = uint8_t(v >> (8 * i));
}
uint32_t getWord(const uint8_t* r, int32_t word) {
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v |= uint32_t(r[word * 4 + i]) << (8 * i);
    return v;
}
uint8_t opacityByte(double a) {
    const double v = std::trunc(a * 255);
    return uint8_t(v < 0 ? 0 : v > 255 ? 255 : v);
}

// One contour that turns once and one way: its even-odd and nonzero regions are the same.
bool convexContour(const double* p, const uint8_t* kinds, int32_t n) {
    for (int32_t i = 1; i < n; ++i)
        if (kinds[i] == 0) return false;
    double turned = 0;
    int sign = 0;
    for (int32_t i = 0; i < n; ++i) {
        const double* a = p + 2 * i;
        const double* b = p + 2 * ((i + 1) % n);
        const double* c = p + 2 * ((i + 2) % n);
        const double ux = b[0] - a[0], uy = b[1] - a[1], vx = c[0] - b[0], vy = c[1] - b[1];
        if ((ux == 0 && uy == 0) || (vx == 0 && vy == 0)) continue;
        const double cross = ux * vy - uy * vx;
        const int s = cross > 0 ? 1 : cross < 0 ? -1 : 0;
        if (s && sign && s != sign) return false;
        if (s) sign = s;
        turned += std::atan2(cross, ux * vx + uy * vy);
    }
    return std::fabs(turned) < 2 * M_PI + 1e-6;
}

// The element library's masks are even-odd: a nonzero clip goes to it as the loops of its
// nonzero region's faces (holes included), whose even-odd region is that region. False when
// the path is one convex contour or its map cannot be made (the path then stays as it is).
bool nonzeroLoops(const double* p, const uint8_t* kinds, int32_t n, std::vector<double>& xy,
                  std::vector<uint8_t>& starts) {
    if (n < 3 || n > PS_POLYMAP_POINTS_MAX || convexContour(p, kinds, n)) return false;
    PsPath* path = PS_NewPath();
    if (!path) return false;
    bool made = true;
    for (int32_t i = 0; i < n && made; ++i)
        made = PS_PathAddPoint(path, kinds[i] == 0 ? 0 : 1, float(p[2 * i]), float(p[2 * i + 1]), 0, 1) >= 0;
    PsPolyMap* m = made ? PS_PathToPolyMap(path, 0) : nullptr;
    PS_ReleaseStream(path);
    made = m != nullptr;
    if (made) {
        for (int32_t f = 0; f < PS_PolyMapFaceCount(m) && made; ++f) {
            PsPointList* loops = PS_PolyMapFaceLoops(m, f);
            for (const PsPointList* l = loops; l; l = PS_PointListNext(l)) {
                const int32_t k = PS_PointListCount(l);
                const double* q = PS_PointListXY(l);
                for (int32_t i = 0; i < k; ++i) {
                    xy.push_back(q[2 * i]);
                    xy.push_back(q[2 * i + 1]);
                    starts.push_back(i == 0 ? 0 : 1);
                }
            }
            PS_FreePointList(loops);
            made = starts.size() <= size_t(PS_POLYMAP_POINTS_MAX);
        }
    }
    PS_FreePolyMap(m);
    return made && !starts.empty();
}
}  // namespace

void psdrv_AppendToTarget(PsDriver* d, EEL_OBJECT* e, const EEL_MER& mer) { appendToTarget(d, e, mer); }

// Only what a clip lets through is on the page: a fill past the page (a slide's background
// drawn over its margins, clipped to the page box) widened the page by all of it.
void psdrv_WidenPage(PsDriver* d, const EEL_OBJECT* target, const EEL_MER& mer) {
    EEL_OBJECT* root = d->page.root;
    if (!root || target == root || mer.x1 == EEL_MER_EMPTY) return;
    EEL_MER seen = mer;
    const EEL_OBJECT* mask = target ? target->u.group.first : nullptr;
    if (mask && mask->type == EEL_TYPE_POLYGON && (mask->flags & EEL_FLAGS_MSK) && mask->u.polygon.mer.x1 != EEL_MER_EMPTY) {
        const EEL_MER& m = mask->u.polygon.mer;
        seen = {std::max(seen.x1, m.x1), std::min(seen.x2, m.x2), std::max(seen.y1, m.y1), std::min(seen.y2, m.y2)};
        if (seen.x1 > seen.x2 || seen.y1 > seen.y2) return;
    }
    EEL_ExpandMer(&root->u.group.mer, &seen);
}

void psdrv_LineOpacityRecord(double opacity, uint8_t out[PSDRV_LINE_OPACITY]) {
    std::memcpy(out, kLineOpacity, PSDRV_LINE_OPACITY);
    setWord(out, 6, 1);
    setWord(out, 10, 0);
    out[12] = opacityByte(opacity);
}

void psdrv_FillOpacityRecord(double strokeOpacity, double fillOpacity, uint8_t out[PSDRV_FILL_OPACITY]) {
    std::memcpy(out, kFillOpacity, PSDRV_FILL_OPACITY);
    setWord(out, 7, (getWord(out, 7) | 1u) & ~2u);
    setWord(out, 12, 0);
    out[32] = opacityByte(strokeOpacity);
    out[33] = opacityByte(fillOpacity);
}

void psdrv_GradientRecord(int32_t count, const uint32_t* colours, const float* positions, uint8_t out[PSDRV_GRADIENT]) {
    std::memset(out, 0, PSDRV_GRADIENT);
    const uint8_t head[16] = {0, 0, 0x80, 0x3f, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x80, 0x3f};
    std::memcpy(out, head, sizeof head);
    if (count < 0) count = 0;
    if (count > PSDRV_GRADIENT_STOPS) count = PSDRV_GRADIENT_STOPS;
    out[25] = uint8_t(count);
    for (int32_t i = 0; i < count; ++i) {
        out[27 + i] = 0xFF;
        setWord(out, 11 + i, colours[i]);
        const double p = std::trunc(double(positions[i]) * 1000);
        const uint16_t v = uint16_t(p < 0 ? 0 : p > 65535 ? 65535 : p);
        out[108 + 2 * i] = uint8_t(v);
        out[109 + 2 * i] = uint8_t(v >> 8);
    }
}

int32_t psdrv_PickStops(int32_t n, int32_t out[PSDRV_GRADIENT_STOPS]) {
    if (n <= 0) return 0;
    if (n <= PSDRV_GRADIENT_STOPS) {
        for (int32_t i = 0; i < n; ++i) out[i] = i;
        return n;
    }
    const int32_t k = PSDRV_GRADIENT_STOPS;
    for (int32_t i = 0; i < k; ++i) out[i] = int32_t(std::lround(double(i) * double(n - 1) / double(k - 1)));
    return k;
}

uint32_t psdrv_Darken(uint32_t colour) {
    const double k[3] = {5.98, 11.74, 2.28};
    uint32_t out = 0;
    for (int i = 0; i < 3; ++i) {
        const int shift = 16 - 8 * i;
        const double v = std::trunc(double((colour >> shift) & 0xFF) - k[i]);
        out |= uint32_t(v < 0 ? 0 : v) << shift;
    }
    return out;
}

int psdrv_Clip(PsDriver* d, const PsClipMessage* m) {
    if (!d->page.root || !m) return 0;
    const int32_t n = m->recordCount;
    if (n <= 0) {
        d->page.target = d->page.root;
        return 0;
    }
    const PsClipRecord& first = m->records[0];
    const PsClipRecord* use = &first;
    if (n > 1 && first.pointCount > 0 && first.firstPoint >= 0 && first.firstPoint + first.pointCount <= m->pointCount) {
        const double* a = m->points + 2 * first.firstPoint;
        const double* b = m->points + 2 * (first.firstPoint + first.pointCount - 1);
        if (a[0] != b[0] && a[1] != b[1]) use = &m->records[1];
    }
    // The path the clip polygon takes: the record's own, or its nonzero region's loops.
    const bool inside = use->pointCount > 0 && use->firstPoint >= 0 && use->firstPoint + use->pointCount <= m->pointCount;
    const double* src = inside ? m->points + 2 * use->firstPoint : nullptr;
    const uint8_t* srcKinds = inside ? m->kinds + use->firstPoint : nullptr;
    int32_t count = inside ? use->pointCount : 0;
    std::vector<double> loopXY;
    std::vector<uint8_t> loopKinds;
    if (inside && use->rule == 0 && nonzeroLoops(src, srcKinds, count, loopXY, loopKinds)) {
        src = loopXY.data();
        srcKinds = loopKinds.data();
        count = int32_t(loopKinds.size());
    }
    // The same clip path again: the clip group stays.
    EEL_OBJECT* cur = d->page.target;
    if (n == 1 && src && cur && cur != d->page.root && cur->u.group.first &&
        cur->u.group.first->type == EEL_TYPE_POLYGON) {
        const EEL_POLYGON& g = cur->u.group.first->u.polygon;
        if (int32_t(g.pointCount) == count || int32_t(g.pointCount) == count - 1) {
            bool same = true;
            for (int32_t i = 0; i < int32_t(g.pointCount) && same; ++i)
                same = g.points[i].x == xw(src[2 * i]) && g.points[i].y == yw(src[2 * i + 1]);
            if (same) return 0;
        }
    }
    d->page.target = d->page.root;
    EEL_OBJECT* group = EEL_AllocObject(EEL_TYPE_GROUP);
    EEL_OBJECT* poly = group ? EEL_AllocObject(EEL_TYPE_POLYGON) : nullptr;
    if (!group || !poly) {
        if (group) EEL_DestroyObject(group);
        return 1;
    }
    EEL_SetGroupFlags(group, 0x4F);
    EEL_AppendObject(d->page.root, group);
    d->page.target = group;
    EEL_POLYGON& g = poly->u.polygon;
    g.fillRule = use->rule ? 1 : 0;
    g.area.width.value = 0;
    poly->flags = (poly->flags & ~(3u << 8)) | EEL_FLAGS_MSK;
    if (src && count > 0) {
        if (EEL_POINT* pts = newPoints(count)) {
            const bool pdf = g_ps && g_ps->mode >= 2;
            const float* box = g_ps ? g_ps->device.pageBox : nullptr;
            for (int32_t i = 0; i < count; ++i) {
                int32_t x = xw(src[2 * i]), y = yw(src[2 * i + 1]);
                if (pdf && box) {
                    const int32_t x0 = xw(box[0]), x1 = xw(box[0] + box[2]), y0 = yw(box[1]), y1 = yw(box[1] + box[3]);
                    x = std::max(std::min(x0, x1), std::min(std::max(x0, x1), x));
                    y = std::max(std::min(y0, y1), std::min(std::max(y0, y1), y));
                }
                pts[i] = {x, y};
            }
            g.points = static_cast<EEL_POINT*>(RMM_ChownName(pts, "driver", __LINE__));
            g.pointCount = uint32_t(count);
            subPolygons(g, srcKinds, count);
        }
    }
    EGF_CalcPolygonMer(poly, d->page.map);
    EEL_AppendObject(group, poly);
    EEL_ExpandMer(&group->u.group.mer, &g.mer);
    EEL_MER om;
    if (EEL_GetObjectMer(poly, &om, d->page.map) == 0) EEL_ExpandMer(&group->u.group.mer, &om);
    // The page takes the clip's outline no further than the page box: a clip is cut by the page
    // it is made in, and a document clipping to a box far past its drawing (as drawing editors'
    // exports do, to a box in units before their scale) was shown as a speck in a page that size.
    EEL_MER widen = group->u.group.mer;
    const float* box = g_ps ? g_ps->device.pageBox : nullptr;
    if (box && box[2] > 0 && box[3] > 0 && widen.x1 != EEL_MER_EMPTY) {
        const int32_t x0 = xw(box[0]), x1 = xw(box[0] + box[2]), y0 = yw(box[1]), y1 = yw(box[1] + box[3]);
        widen = {std::max(widen.x1, std::min(x0, x1)), std::min(widen.x2, std::max(x0, x1)),
                 std::max(widen.y1, std::min(y0, y1)), std::min(widen.y2, std::max(y0, y1))};
    }
    if (widen.x1 <= widen.x2 && widen.y1 <= widen.y2) EEL_ExpandMer(&d->page.root->u.group.mer, &widen);
    return 0;
}

int32_t psdrv_DashStyle(PsDriver* d, int32_t count, const float* values) {
    if (count <= 0 || !values) return 0;
    if (count > PSDRV_DASH_CACHE) count = PSDRV_DASH_CACHE;
    if (d->dashId && d->dashCount == count && std::memcmp(d->dashValues, values, sizeof(float) * size_t(count)) == 0)
        return d->dashId;
    EEL_EDTDESC* data = d->page.data;
    if (!data) return 0;
    CFG_DashRecord* rec = EGF_CreateDashRecord();
    if (!rec) return 0;
    if (data->dashTable) {
        EGF_AppendDashRecord(static_cast<CFG_DashRecord*>(data->dashTable), rec);
    } else {
        data->dashTable = rec;
        rec->id = 1;
    }
    std::snprintf(rec->name, sizeof rec->name, "PS_LINEDASH_TYPE%d", rec->id);
    rec->unit = 0;
    int32_t m = count < 40 ? count : 40;
    for (int32_t i = 0; i < m; ++i) {
        const double v = std::trunc(double(values[i]));
        rec->lengths[i] = i % 2 == 0 ? std::fabs(v) : -std::fabs(v);
    }
    if (m % 2 == 0 && m > 0 && rec->lengths[m - 1] == 0) --m;
    if (m % 2 == 1 && m > 1 && rec->lengths[m - 1] == 0) --m;
    rec->count = uint8_t(m);
    d->dashId = rec->id;
    d->dashCount = count;
    std::memcpy(d->dashValues, values, sizeof(float) * size_t(count));
    return rec->id;
}

int psdrv_Stroke(PsDriver* d, const PsPolyline* l) {
    if (!l || l->pointCount < 2 || !l->points || !l->kinds) return 0;
    const uint32_t colour = psdrv_ColourWord(l->color);
    psdrv_AddViewColour(d, colour);
    const PsGState* gs = g_psGState;
    for (int32_t s = 0; s < l->pointCount;) {
        int32_t e = s + 1;
        while (e < l->pointCount && l->kinds[e] != 0) ++e;
        const int32_t n = e - s;
        if (n >= 1) {
            EEL_OBJECT* pl = EEL_AllocObject(EEL_TYPE_POLYLINE);
            EEL_POINT* pts = pl ? newPoints(n) : nullptr;
            if (!pts) {
                if (pl) EEL_DestroyObject(pl);
                return 0;
            }
            for (int32_t i = 0; i < n; ++i) pts[i] = {xw(l->points[2 * (s + i)]), yw(l->points[2 * (s + i) + 1])};
            EEL_POLYLINE& p = pl->u.polyline;
            p.points = static_cast<EEL_POINT*>(RMM_ChownName(pts, "driver", __LINE__));
            p.pointCount = uint32_t(n);
            p.line.lineStyle = uint32_t(psdrv_DashStyle(d, l->dashCount, l->dashLengths));
            p.line.width.unit = 0;
            p.line.width.value = l->width;
            p.line.colour = colour;
            uint32_t f = p.line.lineFlags;
            if (l->cap == 1) f &= ~(0xFFu << 3);
            else f = (f & ~(0xFEu << 3)) | (1u << 3);
            // The element library's joins are 0 round and 1 mitre (bevel has none): mitre joins
            // stay mitred, as round discs would bulge past the butt ends of wide curves.
            if (l->join != 1) f = (f & ~(0xFEu << 11)) | (1u << 11);
            else f &= ~(0xFFu << 11);
            p.line.lineFlags = f;
            EGF_CalcPolylineMer(pl, d->page.map);
            if (collectingCell()) {
                if (appendToCell(d, pl, p.mer) && d->page.target) EEL_ExpandMer(&d->page.target->u.group.mer, &p.mer);
            } else {
                if (gs && gs->strokeAlpha < 1.0f) {
                    uint8_t rec[PSDRV_LINE_OPACITY];
                    psdrv_LineOpacityRecord(gs->strokeAlpha, rec);
                    p.rendererWord = uint32_t(styleRecord(d, 166, rec, PSDRV_LINE_OPACITY));
                }
                appendToTarget(d, pl, p.mer);
            }
        }
        s = e;
    }
    return 0;
}

int psdrv_Fill(PsDriver* d, const PsPolygon* q) {
    if (!q || q->pointCount <= 0 || !q->points || !q->kinds) return 0;
    EEL_OBJECT* e = EEL_AllocObject(EEL_TYPE_POLYGON);
    // Every point is written below.
    EEL_POINT* pts = e ? static_cast<EEL_POINT*>(RMM_AllocName(size_t(q->pointCount), sizeof(EEL_POINT), "driver", __LINE__))
                       : nullptr;
    if (!pts) {
        if (e) EEL_DestroyObject(e);
        return 0;
    }
    EEL_POLYGON& g = e->u.polygon;
    const PsGState* gs = g_psGState;
    uint32_t fill = psdrv_ColourWord(q->fillColor);
    g.area.fillColour = fill;
    if (g_ps && g_ps->fillAndStroke == 1) {
        g.area.lineColour = psdrv_ColourWord(q->strokeColor);
        double w = gs ? double(gs->lineWidth) : 1.0;
        if (gs) w = (std::fabs(w * gs->ctm[0]) + std::fabs(w * gs->ctm[3])) / 2;
        g.area.width.value = w < 1.0 ? 1.0 : w;
        if (!d->polygonOutline) g.curveFlags &= ~3u;
    } else {
        g.area.lineColour = fill;
    }
    psdrv_AddViewColour(d, fill);
    g.fillRule = q->rule ? 1 : 0;
    g.area.areaFlags = (g.area.areaFlags & ~0xEu) | 1u;
    g.area.lineStyle = q->pointCount == 1 && q->kinds[0] == 0 ? kNoOutline : 0;
    if (g_ps && g_ps->fillAndStroke == 1 && gs && gs->dashCount > 0) g.area.lineStyle = 1;
    const int32_t n = q->pointCount;
    static_assert(sizeof(EEL_POINT) == 2 * sizeof(int32_t) && offsetof(EEL_POINT, y) == sizeof(int32_t));
    if (q->scaledPoints) std::memcpy(pts, q->scaledPoints, sizeof(EEL_POINT) * size_t(n));
    else if (!devicePointsToElement(q->points, n, pts))
        for (int32_t i = 0; i < n; ++i) pts[i].y = yi(q->points[2 * i + 1]);
    // The sender's part starts when it gave them (increasing, so the last bounds them all).
    thread_local std::vector<int32_t> found;
    const int32_t* starts = q->partStarts;
    int32_t startCount = q->partStartCount;
    if (!starts || startCount <= 0 || starts[startCount - 1] >= n) {
        partStarts(q->kinds, n, &found);
        starts = found.data();
        startCount = int32_t(found.size());
    }
    const int32_t parts = startCount + 1;
    g.points = static_cast<EEL_POINT*>(RMM_ChownName(pts, "driver", __LINE__));
    g.pointCount = uint32_t(n);
    if (parts > 1) {
        attachSizes(g, starts, startCount, n);
        // A one-point sub-polygon repeats the point before it.
        for (int32_t k = 0; k + 1 < parts; ++k) {
            const int32_t i = starts[k];
            const bool single = i + 1 >= n || (k + 2 < parts ? starts[k + 1] == i + 1 : false);
            if (single && i < int32_t(g.pointCount)) g.points[i] = g.points[i - 1];
        }
    }
    EGF_CalcPolygonMer(e, d->page.map);
    if (collectingCell()) {
        g.area.lineColour = g.area.fillColour;
        if (appendToCell(d, e, g.mer) && d->page.target) EEL_ExpandMer(&d->page.target->u.group.mer, &g.mer);
        return 0;
    }
    if (d->page.cellGroup) {
        // The cell just painted tiles the fill inside a group masked by it.
        EEL_OBJECT* cell = d->page.cellGroup;
        d->page.cellGroup = nullptr;
        EEL_OBJECT* G = EEL_AllocObject(EEL_TYPE_GROUP);
        if (G) {
            EEL_SetGroupFlags(G, 0x40);
            // No back goes under the cells: what the cells leave open shows what lies beneath,
            // as a white copy of the area would hide it.
            e->flags = (e->flags & ~(3u << 8)) | EEL_FLAGS_MSK;
            EEL_AppendObject(G, e);
            EEL_ExpandMer(&G->u.group.mer, &g.mer);
            const int32_t rows = g_ps->patternCounts[0], cols = g_ps->patternCounts[1];
            const EEL_MER cm = cell->u.group.mer;
            if (rows > 0 && cols > 0 && int64_t(rows) * cols <= 10000 && cm.x1 != EEL_MER_EMPTY) {
                const float* v = g_ps->patternVectors;
                const bool placed = v[0] != 0 || v[1] != 0 || v[2] != 0 || v[3] != 0;
                const int32_t sx = xw(g_ps->patternSteps[0]), sy = xw(g_ps->patternSteps[1]);
                for (int32_t r = 0; r < rows; ++r)
                    for (int32_t c = 0; c < cols; ++c)
                        if (EEL_OBJECT* copy = EEL_CopyObject(cell)) {
                            // The cell stays where the pattern's space painted it, and its copies
                            // follow that space's steps; without them the area's corner holds it.
                            if (placed)
                                EEL_MoveObject(d->page.document, copy, xw(double(c) * v[0] + double(r) * v[2]),
                                               yw(double(c) * v[1] + double(r) * v[3]));
                            else
                                EEL_MoveObject(d->page.document, copy, g.mer.x1 - cm.x1 + c * sx, g.mer.y1 - cm.y1 + r * sy);
                            EEL_AppendObject(G, copy);
                        }
            }
            std::memset(g_ps->patternVectors, 0, sizeof g_ps->patternVectors);
            appendToTarget(d, G, G->u.group.mer);
        } else {
            EEL_DestroyObject(e);
        }
        EEL_DestroyObject(cell);
        return 0;
    }
    if (gs) {
        const bool opaque = gs->fillAlpha >= 1.0f && gs->strokeAlpha >= 1.0f;
        if (opaque && gs->blendMode > 1) {
            g.area.areaFlags = (g.area.areaFlags & ~0xCu) | 3u;
            g.area.fillColour = psdrv_Darken(g.area.fillColour);
        } else if (!opaque) {
            uint8_t rec[PSDRV_FILL_OPACITY];
            psdrv_FillOpacityRecord(gs->strokeAlpha, gs->fillAlpha, rec);
            g.rendererWord = uint32_t(styleRecord(d, 168, rec, PSDRV_FILL_OPACITY));
            g.area.fillColour = psdrv_Darken(g.area.fillColour);
        }
    }
    appendToTarget(d, e, g.mer);
    return 0;
}

int psdrv_ShadingFill(PsDriver* d, const PsShading* s) {
    if (!s) return 0;
    EEL_OBJECT* e = EEL_AllocObject(EEL_TYPE_POLYGON);
    if (!e) return 0;
    EEL_POLYGON& g = e->u.polygon;
    const bool path = !(s->flags & 1);
    const uint32_t first = psdrv_ColourWord(s->stopColors[0]);
    if (path) {
        const PsPolygon* q = s->polygon;
        EEL_POINT* pts = q && q->pointCount > 0 && q->points && q->kinds ? newPoints(q->pointCount) : nullptr;
        if (!pts) {
            EEL_DestroyObject(e);
            return 0;
        }
        for (int32_t i = 0; i < q->pointCount; ++i) pts[i] = {xi(q->points[2 * i]), yi(q->points[2 * i + 1])};
        g.points = static_cast<EEL_POINT*>(RMM_ChownName(pts, "driver", __LINE__));
        g.pointCount = uint32_t(q->pointCount);
        subPolygons(g, q->kinds, q->pointCount);
        g.area.fillColour = psdrv_ColourWord(q->fillColor);
        g.area.lineStyle = kNoOutline;
        g.area.lineColour = g.area.fillColour;
        g.fillRule = q->rule ? 1 : 0;
    } else {
        const PsDevice& dev = g_ps->device;
        const PsClip* clip = g_psGState ? PS_CurrentClip(g_psGState) : nullptr;
        if (dev.clipMode == 0 || !clip || !clip->clipPath) {
            EEL_DestroyObject(e);
            return 0;
        }
        uint8_t* kinds = nullptr;
        double* xy = nullptr;
        const int32_t n = PS_PathToArrays(clip->clipPath, 0, clip->clipPath->pointCount, &kinds, &xy);
        EEL_POINT* pts = n >= 3 ? newPoints(n) : nullptr;
        if (!pts) {
            PS_FreePathArrays(kinds, xy);
            EEL_DestroyObject(e);
            return 0;
        }
        for (int32_t i = 0; i < n; ++i) pts[i] = {xw(xy[2 * i]), yw(xy[2 * i + 1])};
        g.points = static_cast<EEL_POINT*>(RMM_ChownName(pts, "driver", __LINE__));
        g.pointCount = uint32_t(n);
        subPolygons(g, kinds, n);
        PS_FreePathArrays(kinds, xy);
        g.area.areaFlags &= ~(0xFFu << 4);
        g.area.width.value = 0;
        g.area.fillColour = first;
        g.area.lineColour = first;
        g.area.lineStyle = kNoOutline;
    }
    g.area.areaFlags = (g.area.areaFlags & ~0xEu) | 1u;
    // The renderer's radial gradient stops at the end circle: what the shading paints past it
    // is laid under it as a plain fill of the end colour (the colour of the domain's end, first
    // when the start circle is extended).
    if (s->shadingType == 3 && (s->extendFlags & 2) && s->stopCount > 0)
        if (EEL_OBJECT* under = EEL_CopyObject(e)) {
            EEL_POLYGON& u = under->u.polygon;
            u.area.fillColour = psdrv_ColourWord(s->stopColors[(s->extendFlags & 1) ? 0 : std::min<int32_t>(s->stopCount, PS_SHADING_STOPS) - 1]);
            u.area.lineColour = u.area.fillColour;
            u.area.lineStyle = kNoOutline;
            psdrv_AddViewColour(d, u.area.fillColour);
            EGF_CalcPolygonMer(under, d->page.map);
            appendToTarget(d, under, u.mer);
        }
    uint8_t opacity[PSDRV_FILL_OPACITY];
    psdrv_FillOpacityRecord(0, 1.0, opacity);
    uint32_t colours[PSDRV_GRADIENT_STOPS];
    float positions[PSDRV_GRADIENT_STOPS];
    int32_t pick[PSDRV_GRADIENT_STOPS];
    const int32_t stops = psdrv_PickStops(std::min<int32_t>(s->stopCount, PS_SHADING_STOPS), pick);
    // A radial shading of more than two stops (a stitching function) is drawn as rings: the
    // renderer takes two colours as centre and surround, but more than two only as rings,
    // listed from the end circle inwards at their distance from it. Read as a centre and
    // surround colours, the stops after the first coloured a wedge by the first outline point.
    const bool rings = s->shadingType == 3 && !(s->extendFlags & 1) && stops > 2;
    const float from = stops > 0 ? s->stopPositions[pick[0]] : 0, to = stops > 0 ? s->stopPositions[pick[stops - 1]] : 1;
    // An axial ramp keeps its stops in order on the shading's own device points, whatever its
    // direction: an upward one filling a path, its colours reversed, came out upside down.
    for (int32_t i = 0; i < stops; ++i) {
        const int32_t k = pick[rings ? stops - 1 - i : i];
        colours[i] = psdrv_ColourWord(s->stopColors[k]);
        // The stops lie in the shading's domain (0 to 100 as some writers have it); the renderer
        // takes shares of the ramp.
        positions[i] = to != from ? (s->stopPositions[pick[i]] - from) / (to - from) : s->stopPositions[pick[i]];
        if (rings) positions[i] = to != from ? (s->stopPositions[k] - from) / (to - from) : 1.0f - float(i) / float(stops - 1);
        psdrv_AddViewColour(d, colours[i]);
    }
    EEL_POINT* gp = nullptr;
    int32_t gpCount = 0;
    if (s->shadingType == 2) {
        g.area.areaFlags = (g.area.areaFlags & ~0x6u) | 0x9u;
        gpCount = 2;
        gp = newPoints(2);
        if (gp) {
            gp[0] = {s->coords[0], s->coords[1]};
            gp[1] = {s->coords[2], s->coords[3]};
        }
    } else if (s->shadingType == 3) {
        g.area.areaFlags = (g.area.areaFlags & ~0x5u) | 0xAu;
        setWord(opacity, 9, getWord(opacity, 9) & ~3u);
        setWord(opacity, 11, ((getWord(opacity, 11) & ~8u) | 4u) & ~3u);
        if ((s->extendFlags & 1) || rings) setWord(opacity, 11, getWord(opacity, 11) | 3u);
        gpCount = 3;
        gp = newPoints(3);
        if (gp)
            for (int i = 0; i < 3; ++i) gp[i] = {s->coords[2 * i], s->coords[2 * i + 1]};
    }
    if (gp) {
        g.extraPoints = static_cast<EEL_POINT*>(RMM_ChownName(gp, "driver", __LINE__));
        g.extraPointCount = uint16_t(gpCount);
    }
    uint8_t gradient[PSDRV_GRADIENT];
    psdrv_GradientRecord(stops, colours, positions, gradient);
    // The renderer reads the fill style in the word that routes the polygon to it, then the
    // fill's and the outline's gradients.
    g.open5 = g.open6 = uint32_t(styleRecord(d, 165, gradient, PSDRV_GRADIENT));
    g.rendererWord = uint32_t(styleRecord(d, 168, opacity, PSDRV_FILL_OPACITY));
    EGF_CalcPolygonMer(e, d->page.map);
    appendToTarget(d, e, g.mer);
    return 0;
}
