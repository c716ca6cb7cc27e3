// The element converter: one element record into zero or more edit elements of the page's
// root group, its points through the transform stack and the page's import mapping.
#include "dgn8a.h"
#include "os/cpu.h"

#include "vx/rmm.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>
#include <vector>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
// Compiled in only for 64-bit x86 with a GNU-style compiler, where a single function can be built
// for AVX2 without raising the target of the whole file. Whether it runs is decided at run time by
// `TwoLanes`.
#define DGN8A_MAP_PAIRS 1
#endif

namespace dgn8a {

namespace {

constexpr uint16_t kPatternLinkage = 32040;
constexpr uint16_t kTextStyleLinkage = 32980;
// An instance whose definition places itself, or definitions nested without end, stop here.
constexpr int32_t kCellDepth = 8;

// Copies the bytes out, because record fields may sit at offsets that are not aligned for a
// double. The bounds are not checked here; callers test the block with `Holds` or a count first.
double D(const uint8_t* d, size_t at) {
    double v;
    memcpy(&v, d + at, 8);
    return v;
}
template <typename T>
T Get(const uint8_t* d, size_t at) {
    T v;
    memcpy(&v, d + at, sizeof v);
    return v;
}
void* Ptr(const uint8_t* d, size_t at) { return Get<void*>(d, at); }

// Asks the memory manager for the size, so `block` must be null or the start of a block it
// allocated, not a pointer into the middle of one.
size_t SizeOf(const void* block) { return block ? RMM_Size(block) : 0; }

// Converting an out-of-range double to int is undefined, so the ends are clamped first. A NaN
// passes both tests, which is why callers check for finite values beforehand.
int32_t Saturate(double v) {
    if (v >= 2147483647.0) return INT32_MAX;
    if (v <= -2147483648.0) return INT32_MIN;
    return int32_t(v);
}

// Design points to page points under the transform on top and the import mapping, both taken
// once for a whole point list; the arithmetic is the transform's own, so every point maps as
// it would alone (no mapping is a scale of 1 and offset of 0).
struct PointMapper {
    // `M` points at the matrix on top of the stack and does not copy it, so a mapper is made for
    // one call and must not be held across a push or pop.
    explicit PointMapper(const DGN8AReader* r) : M(r->stack.Top().m.m) {
        if (const EFL_ImportInfo* m = r->Mapping()) sx = m->xScale, ox = m->xOffset, sy = m->yScale, oy = m->yOffset;
    }
    // Order matters: stack transform, import mapping, then 4096 work units to the unit with y
    // turned over. With an identity matrix and no mapping, (1.5, 2) becomes (6144, -8192).
    bool Map(const double* p, int32_t dims, EEL_POINT* out) const {
        const double px = p[0], py = p[1], pz = dims == 3 ? p[2] : 0.0;
        double qx = M[0][0] * px + M[0][1] * py + M[0][2] * pz + M[0][3];
        double qy = M[1][0] * px + M[1][1] * py + M[1][2] * pz + M[1][3];
        qx = qx * sx + ox;
        qy = qy * sy + oy;
        const double x = qx * 4096.0, y = qy * -4096.0;
        // Tested after the arithmetic, so a finite input that overflows on the way is refused
        // along with infinities and NaN. `out` is left untouched in that case.
        if (!std::isfinite(x) || !std::isfinite(y)) return false;
        out->x = Saturate(x);
        out->y = Saturate(y);
        return true;
    }
    // Every point of a list; false at the first that does not map. x and y go side by side
    // through the same operations in the same order as `Map`.
    bool MapAll(const double* p, uint32_t n, int32_t dims, EEL_POINT* out) const {
        // Index of the first point the pair path has not done. With n = 5 it handles 2 pairs,
        // `first` becomes 4, and the loop below maps the last point alone.
        uint32_t first = 0;
#if defined(DGN8A_MAP_PAIRS)
        if (n >= 2 && TwoLanes()) {
            if (!MapPairs(p, n / 2, dims, out)) return false;
            first = n & ~1u;
        }
#endif
#if defined(__SSE2__)
        // `_mm_set_pd` takes the high lane first, so the row for y is written before the row for
        // x, and lane 0 ends up as x.
        const __m128d c0 = _mm_set_pd(M[1][0], M[0][0]), c1 = _mm_set_pd(M[1][1], M[0][1]);
        const __m128d c2 = _mm_set_pd(M[1][2], M[0][2]), c3 = _mm_set_pd(M[1][3], M[0][3]);
        const __m128d scale = _mm_set_pd(sy, sx), offset = _mm_set_pd(oy, ox), work = _mm_set_pd(-4096.0, 4096.0);
        const __m128d top = _mm_set1_pd(2147483647.0), bottom = _mm_set1_pd(-2147483648.0);
        const __m128d most = _mm_set1_pd(DBL_MAX), sign = _mm_set1_pd(-0.0);
        for (uint32_t i = first; i < n; ++i) {
            const double* q = p + size_t(i) * size_t(dims);
            const __m128d px = _mm_set1_pd(q[0]), py = _mm_set1_pd(q[1]), pz = _mm_set1_pd(dims == 3 ? q[2] : 0.0);
            __m128d v = _mm_add_pd(_mm_add_pd(_mm_add_pd(_mm_mul_pd(c0, px), _mm_mul_pd(c1, py)), _mm_mul_pd(c2, pz)), c3);
            v = _mm_mul_pd(_mm_add_pd(_mm_mul_pd(v, scale), offset), work);
            // Clearing the sign bit gives the magnitude, and "not above DBL_MAX" is false for both
            // infinity and NaN. Both lanes must pass, hence the mask of 3.
            if (_mm_movemask_pd(_mm_cmple_pd(_mm_andnot_pd(sign, v), most)) != 3) return false;
            // Clamping has to come before the conversion, which would otherwise turn a too-large
            // positive value into INT32_MIN. The result matches `Saturate`, including truncation
            // towards zero.
            v = _mm_max_pd(_mm_min_pd(v, top), bottom);
            // Stores the low 64 bits, two 32-bit integers, over one point. This relies on
            // `EEL_POINT` being exactly x followed by y.
            _mm_storel_epi64(reinterpret_cast<__m128i*>(&out[i]), _mm_cvttpd_epi32(v));
        }
        return true;
#else
        for (uint32_t i = first; i < n; ++i)
            if (!Map(p + size_t(i) * size_t(dims), dims, &out[i])) return false;
        return true;
#endif
    }
#if defined(DGN8A_MAP_PAIRS)
    static bool TwoLanes() {
        // A function-local static, so the processor is asked once and later calls reuse the
        // answer.
        static const bool has = os::cpu::HasAvx2();
        return has;
    }
    // `pairs` pairs of points, two a step, each lane through the operations of `Map` in its order.
    __attribute__((target("avx2"))) bool MapPairs(const double* p, uint32_t pairs, int32_t dims, EEL_POINT* out) const {
        // From low to high the lanes are x and y of the first point, then x and y of the second,
        // so each matrix column appears twice.
        const __m256d c0 = _mm256_set_pd(M[1][0], M[0][0], M[1][0], M[0][0]), c1 = _mm256_set_pd(M[1][1], M[0][1], M[1][1], M[0][1]);
        const __m256d c2 = _mm256_set_pd(M[1][2], M[0][2], M[1][2], M[0][2]), c3 = _mm256_set_pd(M[1][3], M[0][3], M[1][3], M[0][3]);
        const __m256d scale = _mm256_set_pd(sy, sx, sy, sx), offset = _mm256_set_pd(oy, ox, oy, ox);
        const __m256d work = _mm256_set_pd(-4096.0, 4096.0, -4096.0, 4096.0);
        const __m256d top = _mm256_set1_pd(2147483647.0), bottom = _mm256_set1_pd(-2147483648.0);
        const __m256d most = _mm256_set1_pd(DBL_MAX), sign = _mm256_set1_pd(-0.0);
        const size_t d = size_t(dims);
        for (uint32_t k = 0; k < pairs; ++k) {
            const double *a = p + 2 * size_t(k) * d, *b = a + d;
            const __m256d px = _mm256_set_pd(b[0], b[0], a[0], a[0]), py = _mm256_set_pd(b[1], b[1], a[1], a[1]);
            // Two-dimensional lists hold two doubles a point; reading a third would take the next
            // point's x, or run past the end for the last one.
            const __m256d pz = dims == 3 ? _mm256_set_pd(b[2], b[2], a[2], a[2]) : _mm256_setzero_pd();
            __m256d v = _mm256_add_pd(_mm256_add_pd(_mm256_add_pd(_mm256_mul_pd(c0, px), _mm256_mul_pd(c1, py)), _mm256_mul_pd(c2, pz)), c3);
            v = _mm256_mul_pd(_mm256_add_pd(_mm256_mul_pd(v, scale), offset), work);
            // One bad coordinate among the four fails the whole list. Points already written stay
            // in `out`, so the caller has to discard the buffer.
            if (_mm256_movemask_pd(_mm256_cmp_pd(_mm256_andnot_pd(sign, v), most, _CMP_LE_OQ)) != 15) return false;
            v = _mm256_max_pd(_mm256_min_pd(v, top), bottom);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(&out[2 * size_t(k)]), _mm256_cvttpd_epi32(v));
        }
        return true;
    }
#endif
    const double (*M)[4];
    double sx = 1, ox = 0, sy = 1, oy = 0;
};

struct Sym {
    uint32_t colour = 0;
    EEL_MEAS width{14, 0, 1.0};
    uint32_t style = 0;
    uint16_t attribute = 0;
};

// The first level record of that id.
const DGN8H_LevelRecord* LevelOf(const DGN8AReader* r, uint32_t id) {
    if (!r->levels || !r->levels->entries) return nullptr;
    // Needs `levelOrder` sorted by id and then by index. Searching for {id, 0} lands on the lowest
    // index of that id: with {5, 2} and {5, 7}, id 5 gives record 2.
    const auto at = std::lower_bound(r->levelOrder.begin(), r->levelOrder.end(), std::pair<uint32_t, uint32_t>{id, 0});
    if (at == r->levelOrder.end() || at->first != id || at->second >= r->levels->count) return nullptr;
    return &static_cast<const DGN8H_LevelRecord*>(r->levels->entries)[at->second];
}

// Works out colour, width and dash style from the range block, replacing values that defer to the
// level. The header's `subKind` serves as the level id, and its low 16 bits become the attribute.
// With no range block the values stay 0 and no level is consulted.
Sym Symbology(const DGN8AReader* r, const DGN8H_ElementHeader* h, const void* range) {
    Sym s;
    const uint32_t level = h->subKind;
    s.attribute = uint16_t(level & 0xFFFF);
    int32_t style = 0, weight = 0, colour = 0;
    if (range) {
        const auto* b = static_cast<const uint8_t*>(range);
        style = Get<int32_t>(b, 12);
        weight = Get<int32_t>(b, 16);
        colour = Get<int32_t>(b, 20);
    }
    // The level is searched for only if at least one of the three values defers to it: style by
    // 0x7FFFFFFF, weight and colour by -1.
    const DGN8H_LevelRecord* l = (style == 0x7FFFFFFF || weight == -1 || colour == -1) ? LevelOf(r, level) : nullptr;
    if (weight == -1) weight = l ? Get<int32_t>(l->data, 36) : 0;
    if (style == 0x7FFFFFFF) style = l ? Get<int32_t>(l->data, 32) : 0;
    // With no such level the colour stays -1, which `ResolveColour` turns into black, while style
    // and weight fall back to 0.
    if (colour == -1) colour = l ? Get<int32_t>(l->data, 40) : -1;
    s.colour = ResolveColour(r, colour, level);
    // Weight 0 is still a visible line: it gives width 1, and weight 3 gives width 4.
    s.width = EEL_MEAS{14, 0, double(weight) + 1.0};
    int32_t dash = 0;
    r->lineStyles.GetDashId(&dash, style);
    s.style = uint32_t(dash);
    return s;
}

// Looks through the whole chain, unlike `FirstLinkageIs`, which accepts the id at its head alone.
// The two are not interchangeable: shapes use this one, ellipses the other.
bool HasLinkage(const void* linkages, uint16_t id) {
    for (auto* l = static_cast<const DGN8H_Linkage*>(linkages); l; l = l->next)
        if (l->linkageId == id) return true;
    return false;
}
bool FirstLinkageIs(const void* linkages, uint16_t id) {
    auto* l = static_cast<const DGN8H_Linkage*>(linkages);
    return l && l->linkageId == id;
}

// Hands the element over: `AppendTo` either links it into the group or destroys it, so the caller
// must not touch `e` afterwards.
void Append(DGN8AReader* r, EEL_OBJECT* e, uint16_t attribute) { AppendTo(r->target, r->map, e, attribute); }

void MakeLine(DGN8AReader* r, const EEL_POINT& a, const EEL_POINT& b, const Sym& s) {
    EEL_OBJECT* e = EEL_AllocObject(EEL_TYPE_LINE);
    if (!e) return;
    EEL_LINE& l = e->u.line;
    l.start = a;
    l.end = b;
    l.line.width = s.width;
    l.line.colour = s.colour;
    l.line.lineFlags = (l.line.lineFlags & ~0x7F7u) | 0x8u;
    l.line.lineStyle = s.style;
    l.penNumber = 0;
    l.dashScale = 1.0;
    Append(r, e, s.attribute);
}

// Takes over `pts`. `PolylineElement` stores the array in the new element, or frees it when no
// element can be made.
void MakePolyline(DGN8AReader* r, EEL_POINT* pts, uint32_t n, const Sym& s) {
    const ElementSymbology sym{s.colour, s.width, s.style, s.attribute};
    if (EEL_OBJECT* e = PolylineElement(r, pts, n, sym)) Append(r, e, s.attribute);
}

// Points in design units, `dims` doubles each, as a line (two) or a polyline (three or more);
// `always` makes a polyline of any count above zero.
void PointList(DGN8AReader* r, const double* pts, uint32_t n, int32_t dims, const Sym& s, bool always) {
    // An empty list draws nothing. A single point is dropped too, unless `always` asks for a
    // polyline.
    if (n == 0 || (!always && n < 2)) return;
    if (!always && n == 2) {
        EEL_POINT a, b;
        if (MapPoint(r, pts, dims, &a) && MapPoint(r, pts + dims, dims, &b)) MakeLine(r, a, b, s);
        return;
    }
    // The buffer is ours until `MakePolyline` takes it, so a failed mapping must free it here. One
    // point that does not map drops the whole list, since a shortened one would show a different
    // shape.
    auto* out = static_cast<EEL_POINT*>(AllocUnset(n, sizeof(EEL_POINT), "convert"));
    if (!out) return;
    if (!PointMapper(r).MapAll(pts, n, dims, out)) {
        Free(out);
        return;
    }
    MakePolyline(r, out, n, s);
}

// The points stay on the unit circle and the placement goes on the stack, so the usual mapping in
// `PointList` applies radii, orientation and centre together with the transforms already in force.
// The push is undone before returning; if it fails there is nothing to pop.
void ArcPolyline(DGN8AReader* r, double start, double sweep, double a, double b, const double* q, const double* centre,
                 const Sym& s) {
    double pts[33][3];
    Matrix3D placement;
    ArcPoints(start, sweep, a, b, q, centre, pts, &placement);
    if (r->stack.Push(placement, -1) != 0) return;
    PointList(r, &pts[0][0], 33, 3, s, false);
    r->stack.Pop();
}

// The two unit points of a circle whose placed images lie farthest apart on the page, placed.
bool Silhouette(DGN8AReader* r, double radius, const double* q, const double* centre, double out[2][3]) {
    double pts[33][3];
    Matrix3D placement;
    // A full turn in 32 steps puts point i + 16 exactly opposite point i, so the first 16 indices
    // cover each sampled diameter once.
    ArcPoints(0, kTwoPi, radius, radius, q, centre, pts, &placement);
    if (r->stack.Push(placement, -1) != 0) return false;
    const Matrix3D& top = r->stack.Top();
    double best = -1;
    int pick = 0;
    for (int i = 0; i < 16; ++i) {
        double a[3], b[3];
        top.TransformPoint(pts[i], a);
        top.TransformPoint(pts[i + 16], b);
        const double d = (a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]);
        if (d > best) {
            best = d;
            pick = i;
        }
    }
    // The diameter is chosen with the full stack but returned under `placement` alone. `PointList`
    // applies the outer transforms when the result is drawn, and using `top` here would apply them
    // twice.
    placement.TransformPoint(pts[pick], out[0]);
    placement.TransformPoint(pts[pick + 16], out[1]);
    r->stack.Pop();
    return true;
}

// Truncated, not rounded: one radian gives 57295779 here and 572 in `Tenths`. Large angles are
// clamped by `Saturate`, and the input must not be NaN.
int32_t Millionths(double radians) { return Saturate(radians * kDegreesPerRadian * 1000000.0); }
int32_t Tenths(double radians) { return Saturate(radians * kDegreesPerRadian * 10.0); }

// An ellipse element at the mapped centre and corner; none when either does not map.
EEL_OBJECT* EllipseElement(DGN8AReader* r, const double* c, const double* corner, double rotation, const Sym& s) {
    EEL_POINT pc, pk;
    // Everything that can fail on the numbers is tested before the element is allocated, so these
    // exits have nothing to clean up.
    if (!MapPoint(r, c, 2, &pc) || !MapPoint(r, corner, 2, &pk) || !std::isfinite(rotation)) return nullptr;
    EEL_OBJECT* e = EEL_AllocObject(EEL_TYPE_ELLIPSE);
    if (!e) return nullptr;
    EEL_ELLIPSE& l = e->u.ellipse;
    l.centre = pc;
    l.corner = pk;
    l.rotation = Millionths(rotation);
    l.area.width = s.width;
    l.area.lineColour = s.colour;
    l.area.fillColour = s.colour;
    l.area.lineStyle = s.style;
    l.dashScale = 1.0;
    return e;
}

void Ellipse2D(DGN8AReader* r, const uint8_t* d, const Sym& s, const HReaderElementRecord& rec) {
    const void* linkages = rec.linkages;
    // The corner is the centre plus both half-axes, before rotation, which travels separately.
    // Centre (10, 20) with half-axes 4 and 3 gives the corner (14, 23).
    const double c[2] = {D(d, 24), D(d, 32)}, corner[2] = {c[0] + D(d, 0), c[1] + D(d, 8)};
    EEL_OBJECT* e = EllipseElement(r, c, corner, D(d, 16), s);
    if (!e) return;
    EEL_ELLIPSE& l = e->u.ellipse;
    l.startAngle = 0;
    l.endAngle = 360000000;
    const HatchPattern* pattern = nullptr;
    if (FirstLinkageIs(linkages, kPatternLinkage)) {
        // The hatcher works on the page set here, so the context must be given before a pattern is
        // requested.
        r->hatch.SetHatchContext(r->target, r->desc, r->map);
        pattern = r->hatch.MakeHatchPattern(r, rec);
    }
    // Three outcomes: a pattern selects its hatch style; linkages without a pattern clear the low
    // four area flags; an element with no linkages keeps those flags as the allocator set them.
    if (pattern) {
        l.hatchStyle = uint32_t(r->hatch.AddHatchPattern(pattern));
        l.area.areaFlags = (l.area.areaFlags & ~0xBu) | 0x4u;
    } else if (linkages) {
        l.area.areaFlags &= ~0xFu;
    }
    l.area.areaFlags &= ~0x30u;
    Append(r, e, s.attribute);
}

void Arc2D(DGN8AReader* r, const uint8_t* d, const Sym& s) {
    const double start = D(d, 0), sweep = D(d, 8);
    // Here the second half-axis is subtracted, where `Ellipse2D` adds it.
    const double c[2] = {D(d, 40), D(d, 48)}, corner[2] = {c[0] + D(d, 16), c[1] - D(d, 24)};
    if (!std::isfinite(start) || !std::isfinite(sweep)) return;
    EEL_OBJECT* e = EllipseElement(r, c, corner, D(d, 32), s);
    if (!e) return;
    EEL_ELLIPSE& l = e->u.ellipse;
    // A negative sweep gives an end below the start, and the swap puts them in rising order: start
    // 90 degrees with sweep -30 is stored as 60 to 90.
    int32_t from = Millionths(start), to = Millionths(start + sweep);
    if (to < from) std::swap(from, to);
    l.startAngle = from;
    l.endAngle = to;
    l.area.areaFlags &= ~0x3Fu;
    Append(r, e, s.attribute);
}

// How text lies on the page: angles in radians, sizes as lengths of the transformed unit axes. In
// `mirror`, bit 0 is a flip along x and bit 1 a flip along y.
struct Placement {
    double angle = 0, slant = 0, width = 0, height = 0;
    uint32_t mirror = 0;
};

double Len2(const double* v) { return std::sqrt(v[0] * v[0] + v[1] * v[1]); }

// Multiplies stack, text rotation, a quarter turn back for vertical text, and the size, then reads
// the placement from where the unit axes land. Size is applied first to a vector, so the lengths
// of the images are the finished width and height.
Placement TextPlacement(const Matrix3D& top, const Matrix3D& rotation, double w, double h, bool vertical) {
    Matrix3D m = top;
    m.PostMultiply(rotation);
    if (vertical) {
        Matrix3D z;
        z.SetRotationZ(-kHalfPi);
        m.PostMultiply(z);
    }
    Matrix3D sc;
    sc.SetScale(w, h, 1);
    m.PostMultiply(sc);
    const double ex[3] = {1, 0, 0}, ey[3] = {0, 1, 0};
    double u[3], v[3];
    m.TransformVector(ex, u);
    m.TransformVector(ey, v);
    Placement p;
    p.width = Len2(u);
    p.height = Len2(v);
    // A baseline shorter than 0.001 has no dependable direction, so the angle comes from the
    // height axis instead. With that axis pointing straight up the result is 0.
    p.angle = p.width >= 0.001 ? std::atan2(u[1], u[0]) : kHalfPi - std::atan2(v[1], v[0]);
    // Takes the angle back out, so that any axis still pointing the wrong way must be mirrored.
    // For axes (-1, 0) and (0, 1) the angle is a half turn; after removing it x points forward and
    // y down, so `mirror` is 2.
    Matrix3D n = m, z;
    z.SetRotationZ(-p.angle);
    n.PostMultiply(z);
    double nu[3], nv[3];
    n.TransformVector(ex, nu);
    n.TransformVector(ey, nv);
    if (nu[0] < 0) p.mirror |= 1;
    if (nv[1] < 0) p.mirror |= 2;
    // Guards the division against collapsed text. The cosine is clamped because rounding can push
    // it just past 1, where `acos` returns NaN. Axes 60 degrees apart give a slant of 30,
    // perpendicular ones 0.
    if (p.width * p.height > 0.0001) {
        const double c = std::clamp((u[0] * v[0] + u[1] * v[1]) / (p.width * p.height), -1.0, 1.0);
        p.slant = kHalfPi - std::acos(c);
        // A slant within 0.01 radian of a right angle means the two axes are nearly parallel, as
        // for text seen edge on, and it is drawn upright instead.
        if (std::fabs(std::fabs(p.slant) - kHalfPi) <= 0.01) p.slant = 0;
    }
    if (vertical) p.angle += p.slant;
    return p;
}

// A text size the extended work coordinates can hold (in work units).
bool Measurable(double v) { return std::isfinite(v) && std::fabs(v) < 524288.0; }

// Gives the element its own copy of the string, terminator included. If the copy cannot be
// allocated the element is destroyed, so callers get a complete element or null.
EEL_OBJECT* TextElement(const char* chars) {
    EEL_OBJECT* e = EEL_AllocObject(EEL_TYPE_TEXT);
    if (!e) return nullptr;
    const size_t n = strlen(chars);
    auto* copy = static_cast<char*>(Alloc(n + 1, 1, "convert"));
    if (!copy) {
        EEL_DestroyObject(e);
        return nullptr;
    }
    memcpy(copy, chars, n + 1);
    e->u.text.text = copy;
    return e;
}

void TextCommon(EEL_TextParms& t, const Sym& s) {
    t.colour = s.colour;
    t.colour2 = s.colour;
    t.charset = 1;
    t.extra1 = t.extra2 = t.outlineWidth = EEL_MEAS{0, 0, 0};
    t.penNumber = 0xFFFF;
    t.open3 = 0;
}

void Text(DGN8AReader* r, const uint8_t* d, size_t size, int32_t is3D, const Sym& s, const void* linkages) {
    const char* chars = static_cast<const char*>(Ptr(d, is3D ? DGN8H_PTR_TEXT_3D : DGN8H_PTR_TEXT_2D));
    if (!chars) return;
    uint8_t style = 0;
    // The loop runs to the end of the chain, so the last linkage that qualifies decides the style
    // byte.
    for (auto* l = static_cast<const DGN8H_Linkage*>(linkages); l; l = l->next)
        if (l->linkageId == kTextStyleLinkage && l->data && l->words >= 2) style = l->data[0];
    if (HasLinkage(linkages, kPatternLinkage) && strcmp(chars, "Pattern Control Element") == 0) return;
    (void)size;
    const bool vertical = style & 0x10;
    const int32_t font = Get<uint16_t>(d, 2);
    const double p = D(d, 8), q = D(d, 16), sz = D(d, 24), t = D(d, 32);
    double w, h;
    // With a zero size field, both sizes are 0.006 of |p|. Vertical text takes `sz` as width and
    // derives the height: sz 30, p 100, q 200 gives 60. Otherwise `t` is the height and the width
    // follows: t 50 with the same p and q gives 25. A zero divisor makes the text square.
    if (vertical || sz == 0) {
        if (sz == 0) w = h = std::fabs(p) * 0.006;
        else {
            w = sz;
            h = p != 0 ? sz * q / p : sz;
        }
    } else {
        h = t;
        w = q != 0 ? t * p / q : t;
    }
    Matrix3D rot;
    double origin[3];
    // The records differ from offset 40 on: a quaternion and a three-part origin in 3D, one angle
    // and a two-part origin in 2D.
    if (is3D) {
        rot.SetFromQuaternion(D(d, 40), D(d, 48), D(d, 56), D(d, 64));
        origin[0] = D(d, 72), origin[1] = D(d, 80), origin[2] = D(d, 88);
    } else {
        rot.SetRotationZ(D(d, 40));
        origin[0] = D(d, 48), origin[1] = D(d, 56), origin[2] = 0;
    }
    const Placement pl = TextPlacement(r->stack.Top(), rot, w, h, vertical);
    if (!std::isfinite(pl.angle) || !std::isfinite(pl.slant) || !std::isfinite(pl.width) || !std::isfinite(pl.height)) return;
    // Vertical text is shifted from its stored origin in design units, before mapping, so the
    // shift scales and turns with the transforms. Fonts up to 256 also move down: w = 3, h = 5
    // shifts by (5.001, -2).
    if (vertical) {
        if (font <= 256) {
            origin[0] += 1.667 * w;
            origin[1] -= 0.4 * h;
        } else {
            origin[0] += 2.25 * w;
        }
    }
    EEL_POINT at;
    if (!MapPoint(r, origin, 3, &at)) return;
    EEL_OBJECT* e = TextElement(chars);
    if (!e) return;
    EEL_TEXT& x = e->u.text;
    x.anchor = at;
    EEL_TextParms& tp = x.parms;
    TextCommon(tp, s);
    const uint32_t just = font <= 256 ? 0x10 : 8;
    // Clears the low ten flags before setting them. The two mirror bits land at 0x80 and 0x100,
    // clear of the justification bits below.
    tp.textFlags = (tp.textFlags & ~0x3FFu) | just | (pl.mirror << 7);
    tp.faceFlags = ((style & 4) ? 0x40u : 0) | ((style & 8) ? 0x80u : 0);
    FontName(r, font, tp.fontName, sizeof tp.fontName);
    const EFL_ImportInfo* m = r->Mapping();
    double height = pl.height * (font > 256 ? 1.2 : 1.0);
    double width = pl.width;
    // `TextPlacement` knows only the stack, so the import scales are applied separately here. The
    // size limits are tested after this, on the final values.
    if (m) {
        height *= m->yScale;
        width *= m->xScale;
    }
    if (!Measurable(height) || !Measurable(width)) {
        EEL_DestroyObject(e);
        return;
    }
    tp.height = EEL_MEAS{0, 0, height};
    tp.width = EEL_MEAS{0, 0, width};
    tp.angle = Tenths(pl.angle);
    tp.charAngle = vertical ? 900 : 0;
    tp.slant = -Tenths(pl.slant);
    // Comes last because the box depends on the font, size and angles set above, and `AppendTo`
    // reads it to grow the group.
    EGF_CalcTextMer(e, r->map);
    Append(r, e, s.attribute);
}

void Tag(DGN8AReader* r, const uint8_t* d, const Sym& s) {
    const int16_t kind = Get<int16_t>(d, 106);
    const uint16_t length = Get<uint16_t>(d, 208);
    const auto* block = static_cast<const uint8_t*>(Ptr(d, DGN8H_PTR_BLOCK_37));
    // The recorded length may exceed the block that was actually read, so the smaller of the two
    // bounds what `TagValueText` may look at.
    const uint32_t have = uint32_t(std::min<size_t>(length, SizeOf(block)));
    char value[1100];
    TagValueText(kind, block, have, value, sizeof value);
    Matrix3D m;
    m.SetFromQuaternion(D(d, 152), D(d, 160), D(d, 168), D(d, 176));
    const double ex[3] = {1, 0, 0};
    double u[3];
    m.TransformVector(ex, u);
    const double angle = std::atan2(u[1], u[0]);
    // The factor is 1/280, half of the 1/140 used for the height below. A value of 280 gives a
    // height of 2 and a lift of 1, so the origin moves down by half the text height along the
    // text's own up direction.
    const double lift[3] = {0, D(d, 144) * 0.0035714285714285713, 0};
    double l[3];
    m.TransformVector(lift, l);
    const double origin[3] = {D(d, 56) + D(d, 80) - l[0], D(d, 64) + D(d, 88) - l[1], D(d, 72) + D(d, 96) - l[2]};
    EEL_POINT at;
    if (!MapPoint(r, origin, 3, &at) || !std::isfinite(angle)) return;
    EEL_OBJECT* e = TextElement(value);
    if (!e) return;
    EEL_TEXT& x = e->u.text;
    x.anchor = at;
    EEL_TextParms& tp = x.parms;
    TextCommon(tp, s);
    tp.textFlags = (tp.textFlags & ~0x3FFu) | TagJustification(Get<uint16_t>(d, 200));
    tp.faceFlags = 0;
    FontName(r, 1, tp.fontName, sizeof tp.fontName);
    // `MapLength` returns work units; dividing by 4096 first cancels that factor, since text sizes
    // are kept in whole units, unlike points.
    tp.height = EEL_MEAS{0, 0, MapLength(r, std::fabs(D(d, 144) * 0.007142857142857143) / 4096.0)};
    tp.width = EEL_MEAS{0, 0, MapLength(r, std::fabs(D(d, 136) * 0.007142857142857143) / 4096.0)};
    if (!Measurable(tp.height.value) || !Measurable(tp.width.value)) {
        EEL_DestroyObject(e);
        return;
    }
    tp.angle = Tenths(angle);
    tp.charAngle = 0;
    tp.slant = 0;
    EGF_CalcTextMer(e, r->map);
    Append(r, e, s.attribute);
}

// Draws both end circles and then two straight sides. The circles are already on the page if a
// silhouette fails, in which case just the sides are left out.
void Cone(DGN8AReader* r, const uint8_t* d, const Sym& s) {
    const double q[4] = {D(d, 8), D(d, 16), D(d, 24), D(d, 32)};
    const double c1[3] = {D(d, 40), D(d, 48), D(d, 56)}, c2[3] = {D(d, 72), D(d, 80), D(d, 88)};
    const double r1 = D(d, 64), r2 = D(d, 96);
    ArcPolyline(r, 0, kTwoPi, r1, r1, q, c1, s);
    ArcPolyline(r, 0, kTwoPi, r2, r2, q, c2, s);
    double a[2][3], b[2][3];
    if (!Silhouette(r, r1, q, c1, a) || !Silhouette(r, r2, q, c2, b)) return;
    // Both circles share one quaternion, so index i stands for the same side on each and the lines
    // join matching ends.
    for (int i = 0; i < 2; ++i) {
        const double pts[6] = {a[i][0], a[i][1], a[i][2], b[i][0], b[i][1], b[i][2]};
        PointList(r, pts, 2, 3, s, false);
    }
}

// Replays the kept components of a named definition under the instance's transform by calling
// `Convert` for each. An unknown name, a definition without data, or nesting of eight levels draws
// nothing.
void Instance(DGN8AReader* r, const uint8_t* d) {
    SharedCell* cell = r->cells.FindDefinition(static_cast<const char*>(Ptr(d, DGN8H_PTR_NAME_34)));
    if (!cell || !cell->Definition() || !cell->Definition()->data) return;
    if (r->cellDepth >= kCellDepth) return;
    const auto* def = static_cast<const uint8_t*>(cell->Definition()->data);
    double nine[9];
    memcpy(nine, d + 56, sizeof nine);
    Matrix3D t, lin;
    // The shift is the instance origin less the definition origin: (100, 50, 0) and (10, 10, 0)
    // give (90, 40, 0). The linear part is multiplied on the right, so it acts on the components
    // before the shift.
    t.SetShift(D(d, 128) - D(def, 128), D(d, 136) - D(def, 136), D(d, 144) - D(def, 144));
    lin.SetLinear(nine);
    t.PostMultiply(lin);
    if (r->stack.Push(t, -1) != 0) return;
    ++r->cellDepth;
    // The budget lives on the reader, so nested placements draw on the same allowance, and skipped
    // components use it up too. This bounds the total work where the depth limit alone would let
    // the count multiply at each level.
    for (int32_t i = 0; i < cell->ComponentCount() && r->cellBudget > 0; ++i, --r->cellBudget) {
        const KeptRecord* k = cell->Component(i);
        if (!k || !k->header) continue;
        // Collectors take their records over, and a kept record must stay whole for the next placement.
        switch (k->header->type) {
        case 21: case 24: case 26: case 27: case 28: case 102: case 103: case 105: continue;
        default: break;
        }
        // A fresh record for each component: `Convert` may change the record it is given, and the
        // kept one has to serve later placements. The blocks behind the pointers are still shared.
        HReaderElementRecord e{};
        e.head = {r, HREADER_KIND_ELEMENT, uint32_t(4 * sizeof(void*))};
        e.header = k->header;
        e.range = k->range;
        e.data = k->data;
        e.linkages = k->linkages;
        Convert(r, e, cell->Is3D());
    }
    // Depth and stack are restored together; an early return added inside the loop would leave
    // both off for the elements that follow.
    --r->cellDepth;
    r->stack.Pop();
}

// The guard used before reading fields at fixed offsets. It is false for null or too small a
// block, and compares with the allocated size, not a length stored in the record.
bool Holds(const void* data, size_t n) { return data && SizeOf(data) >= n; }

void Curve(DGN8AReader* r, HReaderElementRecord& rec, const uint8_t* d, int32_t is3D) {
    const uint32_t n = Get<uint32_t>(d, 0);
    const auto* pts = static_cast<const double*>(Ptr(d, DGN8H_PTR_POINTS));
    const int32_t dims = is3D ? 3 : 2;
    // The stored count is limited to what the point block can hold, and fewer than six points draw
    // nothing.
    const uint32_t have = uint32_t(std::min<uint64_t>(n, SizeOf(pts) / (8 * size_t(dims))));
    if (!pts || have < 6) return;
    // The points are widened to three doubles each, with z left at 0 for 2D, so the smoother sees
    // one layout.
    std::vector<double> p(size_t(have) * 3, 0.0);
    for (uint32_t i = 0; i < have; ++i) memcpy(&p[3 * size_t(i)], pts + size_t(i) * dims, 8 * size_t(dims));
    double out[101 * 3];
    uint32_t count = 0;
    CurveSmoother smoother(rec);
    smoother.SmoothCurve(p.data(), have, kCurveTolerance, is3D, out, &count, r);
    if (count > 1) MakePointList(r, out, count, smoother.Header(), smoother.RangeBlock());
}

// Tests x and y alone; a z that is not finite is caught later when the list is mapped.
bool Finite3(const double* p) { return std::isfinite(p[0]) && std::isfinite(p[1]); }

void MultiLineElement(DGN8AReader* r, const DGN8H_ElementHeader* h, const void* range, const uint8_t* d) {
    const double startAngle = D(d, 0), endAngle = D(d, 8);
    const auto* profiles = static_cast<const uint8_t*>(Ptr(d, DGN8H_PTR_PROFILES_36));
    const auto* verts = static_cast<const uint8_t*>(Ptr(d, DGN8H_PTR_POINTS_36));
    // Profiles take 32 bytes each, with the offset first and symbology from byte 16; vertices take
    // 40, of which the first 24 are coordinates. Both counts are limited to their blocks.
    const uint32_t lines = uint32_t(std::min<size_t>(d[23], SizeOf(profiles) / 32));
    const uint16_t n = uint16_t(std::min<size_t>(Get<uint16_t>(d, 20), SizeOf(verts) / 40));
    if (!profiles || !verts || n < 2 || lines == 0) return;
    std::vector<double> P(size_t(n) * 3), out(size_t(n) * 3);
    for (uint32_t i = 0; i < n; ++i) memcpy(&P[3 * size_t(i)], verts + 40 * size_t(i), 24);
    const MultiLine ml;
    double lo = D(profiles, 0), hi = lo;
    for (uint32_t i = 1; i < lines; ++i) {
        lo = std::min(lo, D(profiles, 32 * size_t(i)));
        hi = std::max(hi, D(profiles, 32 * size_t(i)));
    }
    // A cap or a vertex that is not a number (a zero-length segment, a zero sine) is dropped.
    auto cap = [&](const double* s, const double* e, double d1, double d2, double a) {
        double two[6];
        ml.CapLine(s, e, d1, d2, a, two);
        if (Finite3(two) && Finite3(two + 3)) MakePointList(r, two, 2, h, range);
    };
    if (lines >= 2) {
        cap(&P[0], &P[3], hi, lo, startAngle);
        // The end cap runs from the last vertex back towards the previous one, which swaps the
        // sides, so the offsets change sign. Offsets from -1 to 2 give 2 and -1 at the start, -2
        // and 1 at the end.
        cap(&P[3 * size_t(n - 1)], &P[3 * size_t(n - 2)], -hi, -lo, endAngle);
    }
    // A private copy of the range block, so each profile can overwrite bytes 12 to 23, where
    // `Symbology` looks, without altering the element's own block. Without a range block the rest
    // is zero.
    uint8_t own[72] = {};
    if (range) memcpy(own, range, sizeof own);
    for (uint32_t i = 0; i < lines; ++i) {
        const uint8_t* pr = profiles + 32 * size_t(i);
        ml.OffsetPolyline(P.data(), n, D(pr, 0), startAngle, endAngle, out.data());
        // Closes up the list in place. `kept` does not pass `j`, so no unread vertex is
        // overwritten; `memmove` allows for source and target being the same.
        uint32_t kept = 0;
        for (uint32_t j = 0; j < n; ++j)
            if (Finite3(&out[3 * size_t(j)])) memmove(&out[3 * size_t(kept++)], &out[3 * size_t(j)], 24);
        // The profile's style, weight and colour stand in for the element's.
        memcpy(own + 12, pr + 16, 12);
        MakePointList(r, out.data(), kept, h, own);
    }
}

// A new collector of a kind replaces the one still pending.
template <typename T>
void StartCollector(T*& held, uint32_t& pending, HReaderElementRecord& rec) {
    delete held;
    held = new (std::nothrow) T(rec);
    // The sum is made in 64 bits so that the largest count cannot wrap to 0. If the allocation
    // failed, `held` is null and pending is 0, and the records that would feed it are ignored.
    pending = held ? uint32_t(std::min<uint64_t>(uint64_t(held->Components()) + 1, UINT32_MAX)) : 0;
}

}  // namespace

// 33 points on the unit circle placed by centre, quaternion and radii.
void ArcPoints(double start, double sweep, double a, double b, const double* q, const double* centre, double out[33][3],
               Matrix3D* placement) {
    // `out` receives unplaced unit-circle points; radii, rotation and centre go into `placement`,
    // which scales first, then rotates, then shifts. Callers must apply it themselves.
    Matrix3D t, rot, scale;
    t.SetShift(centre[0], centre[1], centre[2]);
    rot.SetFromQuaternion(q[0], q[1], q[2], q[3]);
    scale.SetScale(a, b, 1);
    t.PostMultiply(rot);
    t.PostMultiply(scale);
    *placement = t;
    // 33 points make 32 steps, so a full turn ends where it began and the outline closes.
    const double d = sweep / 32;
    const double cd = std::cos(d), sd = std::sin(d);
    double x = std::cos(start), y = std::sin(start);
    for (int i = 0; i < 33; ++i) {
        out[i][0] = x;
        out[i][1] = y;
        out[i][2] = 0;
        // Turns the previous point by one step using the angle-sum formulas, which avoids a sine
        // and cosine for each point. Both new values are computed before either is stored, as each
        // needs the old pair.
        const double nx = x * cd - y * sd, ny = x * sd + y * cd;
        x = nx;
        y = ny;
    }
}

// Owns `e` from here on: it is destroyed when there is no target or map, or its box cannot be
// found. Testing the box first keeps the group's extent from growing by an element that is not in
// it.
void AppendTo(EEL_OBJECT* target, MPL_Map* map, EEL_OBJECT* e, uint16_t attribute) {
    EEL_MER mer;
    if (!target || !map || EEL_GetObjectMer(e, &mer, map) != 0) {
        EEL_DestroyObject(e);
        return;
    }
    e->attribute = attribute;
    EEL_SetObjectFlags(e, 1);
    EEL_AppendObject(target, e);
    EEL_ExpandMer(&target->u.group.mer, &mer);
}

// Takes over `pts` in both outcomes: freed if the element cannot be allocated, otherwise held by
// it. The caller must not free the array after this call.
EEL_OBJECT* PolylineElement(const DGN8AReader* r, EEL_POINT* pts, uint32_t n, const ElementSymbology& s) {
    EEL_OBJECT* e = EEL_AllocObject(EEL_TYPE_POLYLINE);
    if (!e) {
        Free(pts);
        return nullptr;
    }
    EEL_POLYLINE& p = e->u.polyline;
    p.line.width = s.width;
    p.line.colour = s.colour;
    p.line.lineStyle = s.style;
    p.line.lineFlags &= ~0x1FFFFFu;
    p.penNumber = 0xFFFF;
    p.dashScale = 1.0;
    p.headSize = EEL_MEAS{0, 0, 10.0};
    p.polylineFlags = (p.polylineFlags & ~0xFFFu) | 0xB44u;
    p.points = pts;
    p.pointCount = n;
    EGF_CalcPolylineMer(e, r->map);
    return e;
}

// For code outside this file that builds its own elements. A record without a header gives the
// default symbology.
ElementSymbology SymbologyOf(const DGN8AReader* r, const HReaderElementRecord& record) {
    ElementSymbology out;
    const auto* h = static_cast<const DGN8H_ElementHeader*>(record.header);
    if (!h) return out;
    const Sym s = Symbology(r, h, record.range);
    out.colour = s.colour;
    out.width = s.width;
    out.style = s.style;
    out.attribute = s.attribute;
    return out;
}

void MakePointList(DGN8AReader* r, const double* pts, uint32_t n, const DGN8H_ElementHeader* h, const void* range) {
    PointList(r, pts, n, 3, Symbology(r, h, range), false);
}

// Fills the 256 entries of three bytes, red first, in the order `ResolveColour` reads them.
void DefaultColours(uint8_t t[768]) {
    static const uint32_t first[15] = {0xFFFFFF, 0x0000FF, 0x00FF00, 0xFF0000, 0xFFFF00, 0xFF00FF, 0xFF7F00, 0x00FFFF,
                                       0x404040, 0xC0C0C0, 0xFE0060, 0xA0E000, 0x00FEA0, 0x8000A0, 0xB0B0B0};
    auto put = [&](int i, uint32_t v) {
        t[3 * i] = uint8_t(v >> 16);
        t[3 * i + 1] = uint8_t(v >> 8);
        t[3 * i + 2] = uint8_t(v);
    };
    for (int i = 0; i < 15; ++i) put(i, first[i]);
    for (int k = 0; k < 15; ++k) {
        // Each of the 15 rows is darker than the last: L falls from 240 to 30 and G from 122 to
        // 52. Eight colours are repeated to fill 16 entries, so entry 15 is 0x00F0F0 and entry 22
        // is 0xF07A00.
        const uint32_t L = uint32_t(240 - 15 * k), G = uint32_t(122 - 5 * k);
        const uint32_t row[8] = {L << 8 | L, L << 16 | L << 8 | L, L, L << 8, L << 16, L << 16 | L << 8, L << 16 | L,
                                 L << 16 | G << 8};
        for (int j = 0; j < 16; ++j) put(15 + 16 * k + j, row[j % 8]);
    }
    // The rows run through entry 254, so this must follow the loop to replace the last one.
    put(254, 0xC0C0C0);
    put(255, 0x000000);
}

uint32_t ResolveColour(const DGN8AReader* r, int32_t index, uint32_t) {
    // Outside the table (true colours, a missing level): black.
    if (index < 0 || index > 255) return 0;
    const uint8_t* e = r->colours + 3 * index;
    return uint32_t(e[0]) << 16 | uint32_t(e[1]) << 8 | e[2];
}

bool MapPoint(const DGN8AReader* r, const double* p, int32_t dims, EEL_POINT* out) { return PointMapper(r).Map(p, dims, out); }

// Measures how a unit vector at 45 degrees is stretched, so both axes count. With scales 3 and 4
// and no other transform, a length of 1 becomes about 3.54 units, or 14482 work units.
double MapLength(const DGN8AReader* r, double s) {
    const double diag[3] = {0.70710678, 0.70710678, 0};
    double v[3];
    r->stack.Top().TransformVector(diag, v);
    if (const EFL_ImportInfo* m = r->Mapping()) {
        v[0] *= m->xScale;
        v[1] *= m->yScale;
    }
    return s * Len2(v) * 4096.0;
}

void FontName(const DGN8AReader* r, int32_t font, char* out, size_t size) {
    if (font < 0) {
        snprintf(out, size, "DGN Font 3");
        return;
    }
    if (r->fonts && r->fonts->entries) {
        const auto* recs = static_cast<const DGN8H_FontRecord*>(r->fonts->entries);
        // The first record with this number and a name wins; a font with no such record gets a
        // numbered name below.
        for (uint32_t i = 0; i < r->fonts->count; ++i) {
            if (Get<uint16_t>(recs[i].data, 8) != uint32_t(font) || !recs[i].name) continue;
            const uint32_t bytes = std::min<uint32_t>(Get<uint16_t>(recs[i].data, 12), uint32_t(SizeOf(recs[i].name)));
            // Wide characters to 8-bit text, cut to the field.
            size_t k = 0;
            for (uint32_t at = 0; at + 1 < bytes + 1 && at + 1 <= bytes && k + 1 < size; at += 2) {
                // Characters are two bytes, low byte first; a lone last byte counts as a character
                // with a zero high byte. The loop leaves one place in `out` for the terminator.
                const uint16_t c = uint16_t(recs[i].name[at] | (at + 1 < bytes ? recs[i].name[at + 1] << 8 : 0));
                if (!c) break;
                out[k++] = c < 256 ? char(c) : '?';
            }
            out[k] = 0;
            return;
        }
    }
    snprintf(out, size, "DGN Font %d", font);
}

// The result goes into the low bits of the text flags, which `Tag` clears beforehand. Unlisted
// codes share the value 1.
uint32_t TagJustification(uint32_t code) {
    switch (code) {
    case 0: return 0;
    case 1: return 0x10;
    case 2: return 8;
    case 7: return 0x11;
    case 8: return 9;
    case 12: return 2;
    case 13: return 0x12;
    case 14: return 0xA;
    case 16:
    case 20:
    case 24: return 0x11;
    default: return 1;
    }
}

// `out` must have room for at least one byte. It is terminated up front, so a missing block, an
// unknown kind or a value too short for its type gives an empty string.
void TagValueText(int16_t kind, const uint8_t* block, uint32_t length, char* out, size_t size) {
    out[0] = 0;
    if (!block) return;
    switch (kind) {
    case 1: {
        // The text need not be terminated within the block, so the search stops at `length`, and
        // the copy is cut to leave room for the terminator.
        const size_t n = std::min<size_t>(strnlen(reinterpret_cast<const char*>(block), length), size - 1);
        memcpy(out, block, n);
        out[n] = 0;
        break;
    }
    case 3:
        if (length >= 4) snprintf(out, size, "%d", Get<int32_t>(block, 0));
        break;
    case 4:
        // More than 17 significant digits tell nothing more of a double.
        if (length >= 8) snprintf(out, size, "%.*g", int(std::min<uint32_t>(length + 10, 17)), Get<double>(block, 0));
        break;
    default: break;
    }
}

// Sends one record to the code for its type. Cases check the block before reading fixed offsets,
// and a record that is too short draws nothing but is not an error: the result is 0 on each path.
int32_t Convert(DGN8AReader* r, HReaderElementRecord& rec, int32_t is3D) {
    const auto* h = static_cast<const DGN8H_ElementHeader*>(rec.header);
    const auto* d = static_cast<const uint8_t*>(rec.data);
    if (!h) return 0;
    const Sym s = Symbology(r, h, rec.range);
    // Components of type 91 extend a pending raster attachment; the first element of another type
    // ends it. It is finished before that element is converted, so the page keeps the file's
    // order.
    if (h->type != 91 && r->attached.pending) FinishRasterAttachment(r);
    switch (h->type) {
    case 3:
        if (Holds(d, is3D ? 48 : 32)) {
            if (is3D) {
                double pts[6];
                memcpy(pts, d, sizeof pts);
                PointList(r, pts, 2, 3, s, false);
            } else {
                double a[2] = {D(d, 0), D(d, 8)}, b[2] = {D(d, 16), D(d, 24)};
                EEL_POINT pa, pb;
                if (MapPoint(r, a, 2, &pa) && MapPoint(r, b, 2, &pb)) MakeLine(r, pa, pb, s);
            }
        }
        break;
    case 4:
    case 6:
        if (Holds(d, DGN8H_PTR_POINTS + sizeof(void*))) {
            const uint32_t n = Get<uint32_t>(d, 0);
            const auto* pts = static_cast<const double*>(Ptr(d, DGN8H_PTR_POINTS));
            const int32_t dims = is3D ? 3 : 2;
            const uint32_t have = uint32_t(std::min<uint64_t>(n, SizeOf(pts) / (8 * size_t(dims))));
            // The hatch is made before the outline, so the outline is appended after it and lies
            // on top.
            if (pts && HasLinkage(rec.linkages, kPatternLinkage)) {
                r->hatch.SetHatchContext(r->target, r->desc, r->map);
                if (is3D) r->hatch.HatchShape3D(r, rec, have, pts);
                else r->hatch.HatchShape2D(r, rec, have, pts);
            }
            // In 2D a list stays a polyline even with one or two points; in 3D two points become a
            // plain line and one is dropped.
            if (pts) PointList(r, pts, have, dims, s, !is3D);
        }
        break;
    case 5:
        if (h->subKind == 1 && d) {
            // The element's own length: the block may be larger than what it holds.
            const uint64_t element = uint64_t(h->totalWords) * 2 + 4;
            // The length is in 16-bit words, and 36 bytes of the element come before this data.
            // With 403 words the element is 810 bytes, leaving 774, and 769 after the lead bytes,
            // cut to 768. A shorter table replaces the first entries and leaves the rest as they
            // were.
            const uint64_t size = std::min<uint64_t>(element > 36 ? element - 36 : 0, SizeOf(d));
            // Five bytes lead the table; all 256 entries are read (entry 255 the background).
            if (size > 5) memcpy(r->colours, d + 5, size_t(std::min<uint64_t>(size - 5, sizeof r->colours)));
        }
        break;
    case 11:
        if (Holds(d, DGN8H_PTR_POINTS + sizeof(void*))) Curve(r, rec, d, is3D);
        break;
    case 36:
        if (Holds(d, DGN8H_PTR_POINTS_36 + sizeof(void*))) MultiLineElement(r, h, rec.range, d);
        break;
    case 15:
        if (is3D && Holds(d, 72)) {
            // A patterned 3D ellipse goes to the hatcher in place of `ArcPolyline`, whereas
            // `Ellipse2D` puts the pattern on the ellipse element itself.
            if (!FirstLinkageIs(rec.linkages, kPatternLinkage)) {
                const double q[4] = {D(d, 16), D(d, 24), D(d, 32), D(d, 40)}, c[3] = {D(d, 48), D(d, 56), D(d, 64)};
                ArcPolyline(r, 0, kTwoPi, D(d, 0), D(d, 8), q, c, s);
            } else {
                double el[9];
                memcpy(el, d, sizeof el);
                r->hatch.SetHatchContext(r->target, r->desc, r->map);
                r->hatch.HatchEllipse(r, rec, el);
            }
        } else if (!is3D && Holds(d, 40)) {
            Ellipse2D(r, d, s, rec);
        }
        break;
    case 16:
        if (is3D && Holds(d, 88)) {
            const double q[4] = {D(d, 32), D(d, 40), D(d, 48), D(d, 56)}, c[3] = {D(d, 64), D(d, 72), D(d, 80)};
            ArcPolyline(r, D(d, 0), D(d, 8), D(d, 16), D(d, 24), q, c, s);
        } else if (!is3D && Holds(d, 56)) {
            Arc2D(r, d, s);
        }
        break;
    case 17:
        if (Holds(d, (is3D ? DGN8H_PTR_TEXT_3D : DGN8H_PTR_TEXT_2D) + sizeof(void*))) Text(r, d, SizeOf(d), is3D, s, rec.linkages);
        break;
    case 21:
        // Poles, knots and weights are shared by surfaces and curves. A pending surface takes them
        // first, then a pending curve; with neither, the record is passed over.
        if (r->surface && r->surfacePending) r->surface->AddPoleRow(rec, is3D);
        else if (r->curve && r->curvePending) r->curve->SetPoles(rec, is3D);
        break;
    case 26:
        if (r->surface && r->surfacePending) r->surface->AddKnots(rec);
        else if (r->curve && r->curvePending) r->curve->SetKnots(rec);
        break;
    case 28:
        if (r->surface && r->surfacePending) r->surface->AddWeightRow(rec);
        else if (r->curve && r->curvePending) r->curve->SetWeights(rec);
        break;
    case 23:
        if (is3D && Holds(d, 104)) Cone(r, d, s);
        break;
    case 24: StartCollector(r->surface, r->surfacePending, rec); break;
    case 27: StartCollector(r->curve, r->curvePending, rec); break;
    case 102:
        if (r->mesh && r->meshPending) r->mesh->SetIndices(rec);
        break;
    case 103:
        if (r->mesh && r->meshPending) r->mesh->SetVertices(rec);
        break;
    case 105: StartCollector(r->mesh, r->meshPending, rec); break;
    case 34:
        if (Holds(d, DGN8H_PTR_NAME_34 + sizeof(void*))) {
            // Read from the data before the record is handed to `AddDefinition`.
            r->pendingComponents = Get<uint32_t>(d, 0);
            r->cells.AddDefinition(rec, is3D);
        }
        break;
    case 35:
        if (Holds(d, DGN8H_PTR_NAME_34 + sizeof(void*))) Instance(r, d);
        break;
    case 33: ConvertDimension(r, rec, is3D); break;
    case 100: ReferenceAttachment(r, rec); break;
    case 90: RasterAttachment(r, rec); break;
    case 91: AttachmentComponent(r, rec); break;
    case 87: EmbeddedRasterHeader(r, rec, s.colour); break;
    case 88:
        // A row still being gathered from its pieces leaves the transform stack where it is.
        if (EmbeddedRasterRow(r, rec)) return 0;
        break;
    case 37:
        // A tag whose range block has bit 0x80 set in byte 8 is not drawn; without a range block
        // it is.
        if (Holds(d, DGN8H_PTR_TAIL_37 + sizeof(void*)) && !(rec.range && (static_cast<const uint8_t*>(rec.range)[8] & 0x80)))
            Tag(r, d, s);
        break;
    default: break;
    }
    // Moves the stack on by one element, also for types that draw nothing. Just two exits skip it:
    // a record without a header and a raster row still incomplete.
    r->stack.Advance();
    return 0;
}

}  // namespace dgn8a
