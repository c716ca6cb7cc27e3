// Banded regions: boolean combination by a sweep over band edges, and the fill scan
// converter that builds them from polygons, ellipses and rounded rectangles.
#include "gdi_state.h"
#include "os/cpu.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <span>
#include <type_traits>
#include <utility>

namespace os::gdi::internal {
namespace {

int32_t Sat(int64_t v) {
    return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
}

bool SameSpans(const std::vector<Span>& a, const std::vector<Span>& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i].x0 != b[i].x0 || a[i].x1 != b[i].x1) return false;
    return true;
}

void PushBand(Region* out, int32_t top, int32_t bottom, std::vector<Span>&& spans) {
    if (spans.empty() || top >= bottom) return;
    if (!out->bands.empty()) {
        Band& last = out->bands.back();
        if (last.bottom == top && SameSpans(last.spans, spans)) {
            last.bottom = bottom;
            return;
        }
    }
    out->bands.push_back(Band{top, bottom, std::move(spans)});
}

// The same for a row that is still needed: copied only when it starts a band.
void PushRow(Region* out, int32_t y, const std::vector<Span>& spans) {
    if (spans.empty()) return;
    if (!out->bands.empty()) {
        Band& last = out->bands.back();
        if (last.bottom == y && SameSpans(last.spans, spans)) {
            last.bottom = y + 1;
            return;
        }
    }
    out->bands.push_back(Band{y, y + 1, spans});
}

bool Op(int op, bool a, bool b) {
    switch (op) {
    case RGN_AND: return a && b;
    case RGN_OR: return a || b;
    case RGN_XOR: return a != b;
    case RGN_DIFF: return a && !b;
    default: return a;
    }
}

std::vector<Span> CombineSpans(const std::vector<Span>* a, const std::vector<Span>* b, int op) {
    static const std::vector<Span> kNone;
    const std::vector<Span>& A = a ? *a : kNone;
    const std::vector<Span>& B = b ? *b : kNone;
    std::vector<Span> out;
    size_t i = 0, j = 0;
    bool inA = false, inB = false;
    bool on = false;
    int32_t start = 0;
    // Walk the edges of both lists in x order.
    while (i < 2 * A.size() || j < 2 * B.size()) {
        int32_t xa = i < 2 * A.size() ? (i % 2 ? A[i / 2].x1 : A[i / 2].x0) : INT32_MAX;
        int32_t xb = j < 2 * B.size() ? (j % 2 ? B[j / 2].x1 : B[j / 2].x0) : INT32_MAX;
        int32_t x = std::min(xa, xb);
        if (xa == x) {
            inA = !(i % 2);
            ++i;
        }
        if (xb == x) {
            inB = !(j % 2);
            ++j;
        }
        bool now = Op(op, inA, inB);
        if (now != on) {
            if (now) {
                start = x;
            } else if (x > start) {
                if (!out.empty() && out.back().x1 == start) out.back().x1 = x;
                else out.push_back(Span{start, x});
            }
            on = now;
        }
    }
    return out;
}

void MergeSpans(std::vector<Span>& s) {
    std::sort(s.begin(), s.end(), [](const Span& a, const Span& b) { return a.x0 < b.x0; });
    size_t n = 0;
    for (const Span& sp : s) {
        if (sp.x0 >= sp.x1) continue;
        if (n && s[n - 1].x1 >= sp.x0) s[n - 1].x1 = std::max(s[n - 1].x1, sp.x1);
        else s[n++] = sp;
    }
    s.resize(n);
}

struct Edge {
    int64_t xa, ya, xb, yb;   // 1/16 pixel; ya < yb
    int64_t row0, row1;       // rows whose centre line it crosses
    int dir;
};

int64_t CeilDiv(int64_t a, int64_t b) {   // b > 0
    int64_t q = a / b;
    return (a % b != 0 && a > 0) ? q + 1 : q;
}

// First pixel whose centre lies right of the edge's crossing with row y's centre line.
constexpr int64_t kSmall = int64_t(1) << 26;   // products of two such values stay in 64 bits

bool Small(int64_t v) { return v > -kSmall && v < kSmall; }

// a / b and a % b (b > 0) as C++ divides, in 32 bits where both fit: glyphs and shapes on a
// page come by the thousand with two divisions an edge, and the wide division costs several
// times the narrow one on many processors.
struct QR {
    int64_t q, r;
};
QR DivMod(int64_t a, int64_t b) {
    if (a == int32_t(a) && b == int32_t(b)) {
        const int32_t x = int32_t(a), y = int32_t(b);
        return QR{x / y, x % y};
    }
    return QR{a / b, a % b};
}

int64_t Crossing(const Edge& e, int64_t y) {
    if (Small(e.xa) && Small(e.ya) && Small(e.xb) && Small(e.yb) && Small(y)) {
        int64_t dy = e.yb - e.ya, dx = e.xb - e.xa;
        int64_t num = (e.xa - 8) * dy + (16 * y + 8 - e.ya) * dx, den = 16 * dy;
        const QR d = DivMod(num, den);
        return d.r != 0 && num > 0 ? d.q + 1 : d.q;
    }
    __int128 dy = e.yb - e.ya, dx = e.xb - e.xa;
    __int128 yc = 16 * static_cast<__int128>(y) + 8;
    __int128 num = (static_cast<__int128>(e.xa) - 8) * dy + (yc - e.ya) * dx;
    __int128 den = 16 * dy;
    __int128 q = num / den;
    if (num % den != 0 && num > 0) ++q;   // ceiling
    if (q > INT64_MAX / 2) return INT64_MAX / 2;
    if (q < INT64_MIN / 2) return INT64_MIN / 2;
    return static_cast<int64_t>(q);
}

int64_t Fixed(double v) { return FloorClamp64(v * 16 + 0.5); }

// Active edges step their crossing row by row: x = ceil(num / den) kept as
// num = x * den - e with 0 <= e < den, and num grows by 16 dx a row.
struct Active {
    int64_t x, e, den, stepQ, stepR, row1;
    int dir;
};

} // namespace

int RegionKind(const Region& r) {
    if (r.bands.empty()) return NULLREGION;
    return r.bands.size() == 1 && r.bands[0].spans.size() == 1 ? SIMPLEREGION : COMPLEXREGION;
}

Rect RegionBox(const Region& r) {
    if (r.bands.empty()) return Rect{};
    Rect b{INT32_MAX, r.bands.front().top, INT32_MIN, r.bands.back().bottom};
    for (const Band& band : r.bands) {
        b.left = std::min(b.left, band.spans.front().x0);
        b.right = std::max(b.right, band.spans.back().x1);
    }
    return b;
}

Region RectRegion(int64_t l, int64_t t, int64_t r, int64_t b) {
    if (l > r) std::swap(l, r);
    if (t > b) std::swap(t, b);
    Region out;
    int32_t L = Sat(l), T = Sat(t), R = Sat(r), B = Sat(b);
    if (L < R && T < B) out.bands.push_back(Band{T, B, {Span{L, R}}});
    return out;
}

Region Combine(const Region& a, const Region& b, int op) {
    if (op == RGN_COPY) return a;
    std::vector<int32_t> ys;
    ys.reserve(2 * (a.bands.size() + b.bands.size()));
    for (const Band& x : a.bands) ys.insert(ys.end(), {x.top, x.bottom});
    for (const Band& x : b.bands) ys.insert(ys.end(), {x.top, x.bottom});
    std::sort(ys.begin(), ys.end());
    ys.erase(std::unique(ys.begin(), ys.end()), ys.end());
    Region out;
    size_t ia = 0, ib = 0;
    for (size_t k = 0; k + 1 < ys.size(); ++k) {
        int32_t top = ys[k], bottom = ys[k + 1];
        while (ia < a.bands.size() && a.bands[ia].bottom <= top) ++ia;
        while (ib < b.bands.size() && b.bands[ib].bottom <= top) ++ib;
        const std::vector<Span>* sa = ia < a.bands.size() && a.bands[ia].top <= top ? &a.bands[ia].spans : nullptr;
        const std::vector<Span>* sb = ib < b.bands.size() && b.bands[ib].top <= top ? &b.bands[ib].spans : nullptr;
        if (!sa && !sb) continue;
        PushBand(&out, top, bottom, CombineSpans(sa, sb, op));
    }
    return out;
}

void OffsetRegion(Region* r, int64_t dx, int64_t dy) {
    Region out;
    for (Band& b : r->bands) {
        std::vector<Span> s;
        for (const Span& sp : b.spans) {
            int32_t x0 = Sat(sp.x0 + dx), x1 = Sat(sp.x1 + dx);
            if (x0 < x1) s.push_back(Span{x0, x1});
        }
        PushBand(&out, Sat(b.top + dy), Sat(b.bottom + dy), std::move(s));
    }
    *r = std::move(out);
}

bool RegionHas(const Region& r, int32_t x, int32_t y) {
    auto it = std::upper_bound(r.bands.begin(), r.bands.end(), y, [](int32_t v, const Band& b) { return v < b.bottom; });
    if (it == r.bands.end() || it->top > y) return false;
    auto sp = std::upper_bound(it->spans.begin(), it->spans.end(), x, [](int32_t v, const Span& s) { return v < s.x1; });
    return sp != it->spans.end() && sp->x0 <= x;
}

Region RegionFromRows(int32_t y0, std::vector<std::vector<Span>>& rows) {
    Region out;
    for (size_t i = 0; i < rows.size(); ++i) {
        MergeSpans(rows[i]);
        int32_t y = static_cast<int32_t>(y0 + static_cast<int64_t>(i));
        PushBand(&out, y, y + 1, std::move(rows[i]));
    }
    return out;
}

std::vector<Rect> RegionRects(const Region& r) {
    std::vector<Rect> out;
    for (const Band& b : r.bands)
        for (const Span& s : b.spans) out.push_back(Rect{s.x0, b.top, s.x1, b.bottom});
    return out;
}

namespace {

// Growth that leaves new elements unset: every edge is written before it is read, and
// zeroing the room for a glyph's edges cost as much as sorting them.
template <class T> struct Unset : std::allocator<T> {
    template <class U> struct rebind {
        using other = Unset<U>;
    };
    Unset() = default;
    template <class U> Unset(const Unset<U>&) noexcept {}
    template <class U> void construct(U* p) noexcept { ::new (static_cast<void*>(p)) U; }
    template <class U, class... A> void construct(U* p, A&&... a) { ::new (static_cast<void*>(p)) U(std::forward<A>(a)...); }
};
using Edges = std::vector<Edge, Unset<Edge>>;

// Glyphs and small shapes come by the thousand: the edge lists keep their storage.
struct ScanScratch {
    Edges edges, sorted;
    std::vector<uint32_t> firsts;
    std::vector<Span> row;
    std::vector<Active> active;
    std::vector<Active*> order;
    int64_t minY = INT64_MAX, maxY = INT64_MIN;
};

ScanScratch& ScanStorage() {
    // The library is loaded with the program: its thread's storage is reached directly.
    thread_local ScanScratch scratch __attribute__((tls_model("initial-exec")));
    ScanScratch& sc = scratch;   // one look-up of the thread's storage a call
    sc.edges.clear();
    sc.minY = INT64_MAX, sc.maxY = INT64_MIN;
    return sc;
}

// Room for the edges of outlines of n points in all, written in place by AddOutline: edge
// by edge growth cost a call an edge.
Edge* EdgeRoom(ScanScratch& sc, size_t n) {
    sc.edges.resize(n);
    return sc.edges.data();
}

// The edges of one closed outline of n points in 1/16 pixel, point(i) giving the i-th,
// written from out on; out ends past the last.
template <class At> void AddOutline(ScanScratch& sc, Edge*& out, size_t n, At point) {
    if (n == 0) return;
    P64 b = point(0);
    const P64 start = b;
    for (size_t i = 0; i < n; ++i) {
        const P64 a = b;
        b = i + 1 < n ? point(i + 1) : start;
        if (a.y == b.y) continue;
        Edge e = a.y < b.y ? Edge{a.x, a.y, b.x, b.y, 0, 0, 1} : Edge{b.x, b.y, a.x, a.y, 0, 0, -1};
        e.row0 = CeilDiv(e.ya - 8, 16);
        e.row1 = CeilDiv(e.yb - 8, 16);
        if (e.row0 >= e.row1) continue;
        *out++ = e;
        sc.minY = std::min(sc.minY, e.row0);
        sc.maxY = std::max(sc.maxY, e.row1);
    }
}

void ScanEdges(ScanScratch& sc, int fillMode, int32_t xLeft, int32_t yTop, int32_t xRight, int32_t yBottom,
               RowSink sink, void* ctx);

} // namespace

namespace {
// Two points a step, as four 32-bit lanes (x, y, x, y).
inline __attribute__((always_inline)) PointBox BoxOf(const Point* points, size_t total) {
    PointBox b{INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN};
    size_t k = 0;
    if (total >= 4) {
        typedef int32_t Lanes __attribute__((vector_size(16)));
        Lanes lo, hi;
        std::memcpy(&lo, points, sizeof lo);
        hi = lo;
        for (k = 2; k + 1 < total; k += 2) {
            Lanes v;
            std::memcpy(&v, points + k, sizeof v);
            lo = v < lo ? v : lo;
            hi = v > hi ? v : hi;
        }
        b = PointBox{std::min(lo[0], lo[2]), std::min(lo[1], lo[3]), std::max(hi[0], hi[2]), std::max(hi[1], hi[3])};
    }
    for (; k < total; ++k) {
        b.x0 = std::min(b.x0, points[k].x), b.x1 = std::max(b.x1, points[k].x);
        b.y0 = std::min(b.y0, points[k].y), b.y1 = std::max(b.y1, points[k].y);
    }
    return b;
}
} // namespace

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
// Where the processor compares four lanes in one step (every x86-64 processor of the last
// fifteen years); the baseline builds each comparison from three.
__attribute__((target("sse4.1"))) static PointBox BoxOfWide(const Point* points, size_t total) {
    return BoxOf(points, total);
}

PointBox BoxOfPoints(const Point* points, size_t total) {
    static const bool wide = os::cpu::HasSse41();
    return wide ? BoxOfWide(points, total) : BoxOf(points, total);
}
#else
PointBox BoxOfPoints(const Point* points, size_t total) { return BoxOf(points, total); }
#endif

namespace {

// Storage that grows without keeping what it held: a scratch table. A zeroed one has all cells 0
// whenever it is handed out: its users clear what they add.
template <class T, bool kZeroed = false> struct Room {
    std::unique_ptr<T[]> p;
    size_t cap = 0;
    T* Need(size_t n) {
        if (n > cap) {
            cap = std::max(n, 2 * cap);
            p.reset(kZeroed ? new T[cap]() : new T[cap]);
        }
        return p.get();
    }
};
template <class T> using ZeroRoom = Room<T, true>;

struct WholeScratch {
    Room<int32_t> rows;
    Room<uint32_t> crossings;
    ZeroRoom<int32_t> cells;
    std::vector<Span> row;
};

// ceil(n / d), d > 0, as the general scan rounds its crossings.
inline int64_t CeilQ(int64_t n, int64_t d) {
    const QR r = DivMod(n, d);
    return r.r != 0 && n > 0 ? r.q + 1 : r.q;
}

// Whole points within this of the origin after their move keep every product below in 64
// bits and every crossing in 32.
constexpr int64_t kWholeFar = int64_t(1) << 28;
// A scan holding more crossings than this takes the active-edge way, which needs no table of them.
constexpr size_t kMostCrossings = size_t(1) << 18;
// A copied line of glyphs whose box holds more cells than this takes the sorted crossings.
constexpr size_t kMostCells = size_t(1) << 16;

// The fill of whole points without the general set-up: glyphs come by the ten thousand, a
// few rows each, and most of their edges cross one row or two. Every edge's crossings go
// straight into a table by row (their order within a row does not matter: crossings are
// sorted, and equal ones hold no pixel between them): in one walk over the points where each
// row has room for as many crossings as there are points, else in two, the first counting
// each row's crossings. The crossings are exactly the general scan's: pixel
// centres right of the edge, x = X + ceil(((2k + 1) dx - dy) / (2 dy)) on the edge's k-th
// row. False, with nothing done, where the general scan must do it.
bool ScanWholePoints(const Point* points, const int* counts, int polygons, int64_t dx, int64_t dy, int fillMode,
                     int32_t xLeft, int32_t yTop, int32_t xRight, int32_t yBottom, RowSink sink, void* ctx,
                     const PointBox* known, const CopyRows32* copy) {
    thread_local WholeScratch scratch __attribute__((tls_model("initial-exec")));
    WholeScratch& sc = scratch;
    if (dx <= -kWholeFar || dx >= kWholeFar || dy <= -kWholeFar || dy >= kWholeFar) return false;
    if (int64_t(xRight) - xLeft >= (int64_t(1) << 30)) return false;
    size_t total = 0;
    for (int k = 0; k < polygons; ++k) total += size_t(std::max(counts[k], 0));
    if (total == 0) return true;
    const PointBox box = known ? *known : BoxOfPoints(points, total);
    // Far points keep to the general scan; these keep every value below within 32 bits.
    const int64_t x0 = box.x0 + dx, x1 = box.x1 + dx, minY = box.y0 + dy, maxY = box.y1 + dy;
    if (x0 <= -kWholeFar || x1 >= kWholeFar || minY <= -kWholeFar || maxY >= kWholeFar) return false;
    if (xLeft >= xRight) return true;
    const int64_t y0 = std::max<int64_t>(minY, yTop), y1 = std::min<int64_t>(maxY, yBottom);
    if (y0 >= y1) return true;
    if (y1 - y0 > int64_t(kMostCrossings)) return false;
    const size_t rows = size_t(y1 - y0);
    // Each edge of each outline, as the points' own values (the closing edge first: the order
    // of edges is free): edge(x, y, dx, dy, down) from its top, dy >= 0 (a level edge has no
    // rows). Which way a glyph's edge runs is as good as random: its top is taken by masks.
    auto eachEdge = [&](auto edge) __attribute__((always_inline)) {
        const Point* q = points;
        for (int k = 0; k < polygons; ++k) {
            const Point* p = q;
            const int c = counts[k];
            q += c;
            if (c <= 0) continue;
            Point a = p[c - 1];
            for (int i = 0; i < c; ++i) {
                const Point b = p[i];
                const uint32_t down = a.y < b.y;
                const int32_t pick = -int32_t(down);
                const int32_t tx = b.x ^ ((a.x ^ b.x) & pick), ty = b.y ^ ((a.y ^ b.y) & pick);
                edge(tx, ty, (a.x ^ b.x ^ tx) - tx, (a.y ^ b.y ^ ty) - ty, down);
                a = b;
            }
        }
    };
    // Edges wholly inside the limits (a line of glyphs on its page) need no clamping: a
    // crossing lies between its edge's ends. Rows count from y0, x from xLeft.
    const bool inside = minY >= yTop && maxY <= yBottom && x0 >= xLeft && x1 <= xRight;
    const int64_t oy = dy - y0, ox = dx - xLeft, last = int64_t(rows);
    // Every crossing of every edge: at(row, x, down), x its place from xLeft, clamped to the
    // limits where clipped.
    const int64_t width = int64_t(xRight) - xLeft;
    // Summed, at(row, x, down, 0) adds nothing and may be asked for the row below the last.
    auto eachCrossing = [&](auto clip, auto summed, auto at) __attribute__((always_inline)) {
        eachEdge([&](int32_t ex, int32_t ey, int32_t w, int32_t h, uint32_t down) __attribute__((always_inline)) {
            int64_t r0 = ey + oy, r1 = r0 + h;
            const int64_t k0 = clip && r0 < 0 ? -r0 : 0;   // the edge's first row inside
            if (clip) {
                r0 = std::max<int64_t>(r0, 0), r1 = std::min(r1, last);
                if (r0 >= r1) return;
            }
            const int64_t base = ex + ox;
            auto put = [&](int64_t r, int64_t x) __attribute__((always_inline)) {
                x += base;
                if (clip) x = std::clamp<int64_t>(x, 0, width);
                at(r, x, down);
            };
            // Small glyphs' edges are nearly all upright, of one row, or level: one place for
            // every row they cross (0 upright, ceil((dx - 1) / 2) for one row, and level ones
            // cross none), with no branch telling these three apart.
            if ((h < 2) | (w == 0)) {
                const int64_t x = w >> 1;
                int64_t r = r0;
                if constexpr (decltype(summed)::value) at(r++, x + base, down, int32_t(h != 0));   // level: nothing
                for (; r < r1; ++r) put(r, x);
                return;
            }
            const int64_t d = 2 * int64_t(h), num = (2 * k0 + 1) * w - h;
            int64_t x = CeilQ(num, d);
            if (r1 - r0 == 1) {
                put(r0, x);
                return;
            }
            // Further rows step: x = ceil(num / d) kept as num = x d - rem, 0 <= rem < d.
            int64_t rem = x * d - num;
            const QR s = DivMod(2 * int64_t(w), d);
            int64_t stepQ = s.q, stepR = s.r;
            if (stepR < 0) stepR += d, --stepQ;
            for (int64_t r = r0;;) {
                put(r, x);
                if (++r == r1) break;
                x += stepQ;
                rem -= stepR;
                if (rem < 0) rem += d, ++x;
            }
        });
    };
    // A line of glyphs copied onto its page: each crossing adds its way (+1 down, -1 up) to a
    // cell of a table over the outlines' box, and each row's running sum tells the pixels
    // inside from those outside; no sorting, and no branch on where the outlines go, which is
    // as good as random to the processor. The pixels are those the spans between the sorted
    // crossings give: a crossing lies between its edge's ends (x0 to x1), and every row's sum
    // ends at 0, so no pixel right of x1 is reached.
    const int64_t cols = x1 - x0 + 1;
    if (copy && inside && cols * int64_t(rows + 1) <= int64_t(kMostCells)) {
        int32_t* const cells = sc.cells.Need(size_t(cols) * (rows + 1));
        const int64_t left = x0 - xLeft;
        eachCrossing(std::false_type{}, std::true_type{},
                     [&](int64_t r, int64_t x, uint32_t down, int32_t on = 1) __attribute__((always_inline)) {
                         cells[r * cols + (x - left)] += (int32_t(down) * 2 - 1) * on;
                     });
        const uint32_t value = copy->value;
        const uint32_t odd = fillMode == WINDING ? ~0u : 1u;
        for (size_t r = 0; r < rows; ++r) {
            int32_t* const cell = cells + int64_t(r) * cols;
            uint32_t* const pixels =
                reinterpret_cast<uint32_t*>(copy->top + (int64_t(y0) + int64_t(r)) * copy->down) + x0;
            int32_t sum = 0;
            int64_t i = 0;
#if defined(__SSE2__)
            // Four cells at a time: their running sums in two shifted adds, the last carried on.
            const __m128i zero = _mm_setzero_si128(), fillWith = _mm_set1_epi32(int32_t(value)),
                          oddMask = _mm_set1_epi32(int32_t(odd));
            __m128i carry = zero;
            for (; i + 4 < cols; i += 4) {
                __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(cell + i));
                _mm_storeu_si128(reinterpret_cast<__m128i*>(cell + i), zero);
                v = _mm_add_epi32(v, _mm_slli_si128(v, 4));
                v = _mm_add_epi32(v, _mm_slli_si128(v, 8));
                v = _mm_add_epi32(v, carry);
                carry = _mm_shuffle_epi32(v, 0xFF);
                const __m128i off = _mm_cmpeq_epi32(_mm_and_si128(v, oddMask), zero);
                __m128i* const at = reinterpret_cast<__m128i*>(pixels + i);
                const __m128i px = _mm_loadu_si128(at);
                _mm_storeu_si128(at, _mm_xor_si128(px, _mm_andnot_si128(off, _mm_xor_si128(px, fillWith))));
            }
            sum = _mm_cvtsi128_si32(carry);
#endif
            for (; i + 1 < cols; ++i) {
                sum += cell[i];
                cell[i] = 0;
                const uint32_t on = 0u - uint32_t((uint32_t(sum) & odd) != 0);
                pixels[i] ^= (pixels[i] ^ value) & on;
            }
            cell[cols - 1] = 0;
        }
        return true;
    }
    // Each row's run of crossings: where no row can hold more crossings than there are points
    // and all rows so fit the table (a line of glyphs), row r's run starts at r * total;
    // otherwise the rows' counts are found first, from where edges start and stop.
    int32_t* const at = sc.rows.Need(rows + 1);
    const bool spread = total <= kMostCrossings && rows * total <= kMostCrossings;
    const size_t stride = spread ? total : 0;
    size_t all = 0;
    if (spread) {
        for (size_t r = 0; r <= rows; ++r) at[r] = int32_t(r * stride);
        all = rows * stride;
    } else {
        for (size_t r = 0; r <= rows; ++r) at[r] = 0;
        auto count = [&](auto clip) {
            eachEdge([&](int32_t, int32_t y, int32_t, int32_t h, uint32_t) __attribute__((always_inline)) {
                int64_t r0 = y + oy, r1 = r0 + h;
                if (clip) {
                    r0 = std::max<int64_t>(r0, 0), r1 = std::min(r1, last);
                    if (r0 >= r1) return;
                }
                ++at[r0];
                --at[r1];
            });
        };
        if (inside) count(std::false_type{});
        else count(std::true_type{});
        int64_t live = 0;
        for (size_t r = 0; r < rows; ++r) {
            live += at[r];
            at[r] = int32_t(all);
            all += size_t(live);
            if (all > kMostCrossings) return false;
        }
        at[rows] = int32_t(all);
    }
    // A crossing is its place from xLeft, clamped to the limits (a span between two clamped
    // ones is what clipping the span gives), doubled, with one bit for a downward edge.
    uint32_t* const cross = sc.crossings.Need(all);
    auto fill = [&](auto clip) {
        eachCrossing(clip, std::false_type{}, [&](int64_t r, int64_t x, uint32_t down) __attribute__((always_inline)) {
            cross[at[r]++] = uint32_t(x) << 1 | down;
        });
    };
    if (inside) fill(std::false_type{});
    else fill(std::true_type{});
    // The runs were advanced to their ends: each row's run now starts where the one before ends
    // (or at its own place, spread).
    std::vector<Span>& row = sc.row;
    auto scan = [&](auto winding, auto straight) {
        for (size_t r = 0, begin = 0; r < rows; ++r) {
            if (spread) begin = r * stride;
            const size_t end = size_t(at[r]);
            const size_t m = end - begin;
            uint32_t* const c = cross + begin;
            begin = end;
            if (m < 2) continue;
            // Edges come outline by outline, a line of glyphs from left to right: nearly in
            // order, sorted by insertion unless that takes many moves.
            size_t moves = 0;
            for (size_t i = 1; i < m; ++i) {
                const uint32_t v = c[i];
                if (!(v < c[i - 1])) continue;
                size_t j = i;
                do {
                    c[j] = c[j - 1];
                    --j;
                } while (j > 0 && v < c[j - 1]);
                c[j] = v;
                moves += i - j;
                if (moves > 8 * m) {
                    std::sort(c, c + m);
                    break;
                }
            }
            row.clear();
            // Copied straight, spans need no merging: a pixel copied twice is the same.
            uint32_t* const pixels = straight ? reinterpret_cast<uint32_t*>(
                                                    copy->top + (int64_t(y0) + int64_t(r)) * copy->down) +
                                                    xLeft
                                              : nullptr;
            if (straight) {
                // Each run of crossings between two where the count is 0 is one copy: the spans
                // it joins meet end to end.
                const uint32_t value = copy->value;
                for (size_t k = 0; k + 1 < m;) {
                    size_t j = k + 1;
                    if (winding) {
                        int wind = int(c[k] & 1) * 2 - 1;
                        while (j + 1 < m && (wind += int(c[j] & 1) * 2 - 1) != 0) ++j;
                    }
                    const uint32_t a = c[k] >> 1, b = c[j] >> 1;
                    if (a < b) std::fill_n(pixels + a, b - a, value);
                    k = j + 1;
                }
                continue;
            }
            int wind = 0;
            for (size_t k = 0; k + 1 < m; ++k) {
                wind += winding ? (c[k] & 1 ? 1 : -1) : 1;
                if (!(winding ? wind != 0 : (wind & 1) != 0)) continue;
                const int32_t a = int32_t(c[k] >> 1) + xLeft, b = int32_t(c[k + 1] >> 1) + xLeft;
                if (a >= b) continue;
                if (!row.empty() && row.back().x1 >= a) row.back().x1 = std::max(row.back().x1, b);
                else row.push_back(Span{a, b});
            }
            if (!straight && !row.empty()) sink(ctx, static_cast<int32_t>(y0 + int64_t(r)), row);
        }
    };
    if (copy) {
        if (fillMode == WINDING) scan(std::true_type{}, std::true_type{});
        else scan(std::false_type{}, std::true_type{});
    } else {
        if (fillMode == WINDING) scan(std::true_type{}, std::false_type{});
        else scan(std::false_type{}, std::false_type{});
    }
    return true;
}

} // namespace

void ScanPolygonRows(const std::vector<Poly>& polys, int fillMode, int32_t xLeft, int32_t yTop, int32_t xRight,
                     int32_t yBottom, RowSink sink, void* ctx) {
    ScanScratch& sc = ScanStorage();
    size_t total = 0;
    for (const Poly& p : polys) total += p.size();
    Edge* const first = EdgeRoom(sc, total);
    Edge* out = first;
    for (const Poly& p : polys)
        AddOutline(sc, out, p.size(), [&](size_t i) { return P64{Fixed(p[i].x), Fixed(p[i].y)}; });
    sc.edges.resize(size_t(out - first));
    ScanEdges(sc, fillMode, xLeft, yTop, xRight, yBottom, sink, ctx);
}

void ScanPointRows(const Point* points, const int* counts, int polygons, int64_t dx, int64_t dy, int fillMode,
                   int32_t xLeft, int32_t yTop, int32_t xRight, int32_t yBottom, RowSink sink, void* ctx,
                   const PointBox* box, const CopyRows32* copy) {
    if (ScanWholePoints(points, counts, polygons, dx, dy, fillMode, xLeft, yTop, xRight, yBottom, sink, ctx, box, copy))
        return;
    ScanScratch& sc = ScanStorage();
    size_t total = 0;
    for (int k = 0; k < polygons; ++k) total += size_t(std::max(counts[k], 0));
    Edge* const first = EdgeRoom(sc, total);
    Edge* out = first;
    // Whole points moved by whole offsets: what Fixed makes of them, without the doubles.
    for (int k = 0; k < polygons; ++k) {
        const Point* p = points;
        AddOutline(sc, out, size_t(std::max(counts[k], 0)), [&](size_t i) { return P64{16 * (p[i].x + dx), 16 * (p[i].y + dy)}; });
        points += counts[k];
    }
    sc.edges.resize(size_t(out - first));
    ScanEdges(sc, fillMode, xLeft, yTop, xRight, yBottom, sink, ctx);
}

namespace {

void ScanEdges(ScanScratch& sc, int fillMode, int32_t xLeft, int32_t yTop, int32_t xRight, int32_t yBottom,
               RowSink sink, void* ctx) {
    Edges& edges = sc.edges;
    const int64_t minY = sc.minY, maxY = sc.maxY;
    if (edges.empty() || xLeft >= xRight) return;
    int64_t y0 = std::max<int64_t>(minY, yTop), y1 = std::min<int64_t>(maxY, yBottom);
    if (y0 >= y1) return;
    if (maxY - minY <= 4 * int64_t(edges.size()) + 4096) {
        // Few rows: the edges go in order of their first row by counting. Edges starting on
        // one row may come in any order: the crossings are sorted, and equal ones between
        // them hold no pixel.
        const size_t rows = size_t(maxY - minY) + 1;
        sc.firsts.assign(rows + 1, 0);
        for (const Edge& e : edges) ++sc.firsts[size_t(e.row0 - minY) + 1];
        for (size_t r = 1; r <= rows; ++r) sc.firsts[r] += sc.firsts[r - 1];
        sc.sorted.resize(edges.size());
        for (const Edge& e : edges) sc.sorted[sc.firsts[size_t(e.row0 - minY)]++] = e;
        edges.swap(sc.sorted);
    } else {
        std::sort(edges.begin(), edges.end(), [](const Edge& a, const Edge& b) { return a.row0 < b.row0; });
    }
    std::vector<Span>& row = sc.row;
    // Every edge becomes active once at most: the table is sized once and filled in place.
    // The rows sort and drop the edges' places, not the edges.
    if (sc.active.size() < edges.size()) sc.active.resize(edges.size());
    if (sc.order.size() < edges.size()) sc.order.resize(edges.size());
    Active* store = sc.active.data();
    Active** active = sc.order.data();
    size_t count = 0, stored = 0;
    int64_t ends = INT64_MAX;   // the first row past an active edge's end
    size_t next = 0;
    for (int64_t y = y0; y < y1; ++y) {
        while (next < edges.size() && edges[next].row0 <= y) {
            const Edge& g = edges[next++];
            if (g.row1 <= y) continue;
            Active a;
            a.dir = g.dir;
            a.row1 = g.row1;
            a.den = 16 * (g.yb - g.ya);
            if (g.xa == g.xb && Small(g.xa) && Small(g.ya) && Small(g.yb) && Small(y)) {
                // Upright (the steps of stepped outlines): the same crossing on every row,
                // the first pixel centre right of it, with no division.
                a.x = (g.xa - 8 + 15) >> 4;
                a.e = (g.yb - g.ya) * (16 * a.x - (g.xa - 8));
                a.stepQ = a.stepR = 0;
                store[stored] = a;
                active[count++] = &store[stored++];
                ends = std::min(ends, a.row1);
                continue;
            }
            if (Small(g.xa) && Small(g.ya) && Small(g.xb) && Small(g.yb) && Small(y)) {
                // Crossing's quotient and remainder at once: x = ceil(num / den), e = x den - num.
                const int64_t num = (g.xa - 8) * (g.yb - g.ya) + (16 * y + 8 - g.ya) * (g.xb - g.xa);
                const QR d = DivMod(num, a.den);
                const bool up = d.r != 0 && num > 0;
                a.x = up ? d.q + 1 : d.q;
                a.e = up ? a.den - d.r : -d.r;
            } else {
                const int64_t x = Crossing(g, y);
                a.x = x;
                __int128 num = (static_cast<__int128>(g.xa) - 8) * (g.yb - g.ya) +
                               (16 * static_cast<__int128>(y) + 8 - g.ya) * (g.xb - g.xa);
                a.e = static_cast<int64_t>(static_cast<__int128>(x) * a.den - num);
            }
            int64_t step = 16 * (g.xb - g.xa);
            if (g.row1 > y + 1) {   // an edge of this row alone never steps
                const QR d = DivMod(step, a.den);
                a.stepQ = d.q;
                a.stepR = d.r;
                if (a.stepR < 0) a.stepR += a.den, --a.stepQ;
            } else {
                a.stepQ = a.stepR = 0;
            }
            if (a.e < 0 || a.e >= a.den) a.e = 0;   // crossings clamped far away
            store[stored] = a;
            active[count++] = &store[stored++];
            ends = std::min(ends, a.row1);
        }
        if (y >= ends) {   // only rows where an edge ends compact the table, in order
            size_t kept = 0;
            ends = INT64_MAX;
            for (size_t i = 0; i < count; ++i)
                if (active[i]->row1 > y) ends = std::min(ends, active[i]->row1), active[kept++] = active[i];
            count = kept;
        }
        // Nearly sorted from the row before: insertion sort.
        for (size_t i = 1; i < count; ++i) {
            if (!(active[i]->x < active[i - 1]->x)) continue;
            Active* const moved = active[i];
            const int64_t x = moved->x;
            size_t j = i;
            do {
                active[j] = active[j - 1];
                --j;
            } while (j > 0 && x < active[j - 1]->x);
            active[j] = moved;
        }
        row.clear();
        // One loop for each fill mode: the mode is asked once a row, not once a crossing.
        auto spans = [&](auto winding) {
            int wind = 0;
            for (size_t k = 0; k + 1 < count; ++k) {
                wind += winding ? active[k]->dir : 1;
                if (!(winding ? wind != 0 : (wind & 1) != 0)) continue;
                int64_t a = std::max<int64_t>(active[k]->x, xLeft), b = std::min<int64_t>(active[k + 1]->x, xRight);
                if (a >= b) continue;
                // The spans come in order of their starts: overlapping and touching ones merge here.
                if (!row.empty() && row.back().x1 >= a) row.back().x1 = std::max(row.back().x1, static_cast<int32_t>(b));
                else row.push_back(Span{static_cast<int32_t>(a), static_cast<int32_t>(b)});
            }
        };
        if (fillMode == WINDING) spans(std::true_type{});
        else spans(std::false_type{});
        if (!row.empty()) sink(ctx, static_cast<int32_t>(y), row);
        for (Active* e : std::span(active, count)) {
            Active& a = *e;
            a.x += a.stepQ;
            a.e -= a.stepR;
            if (a.e < 0) {
                a.e += a.den;
                ++a.x;
            }
        }
    }
}

} // namespace

Region ScanPointPolygons(const Point* points, const int* counts, int polygons, int64_t dx, int64_t dy, int fillMode,
                         int32_t xLeft, int32_t yTop, int32_t xRight, int32_t yBottom) {
    Region out;
    ScanPointRows(points, counts, polygons, dx, dy, fillMode, xLeft, yTop, xRight, yBottom,
                  [](void* o, int32_t y, const std::vector<Span>& spans) { PushRow(static_cast<Region*>(o), y, spans); },
                  &out);
    return out;
}

Region ScanPolygons(const std::vector<Poly>& polys, int fillMode, int32_t xLeft, int32_t yTop, int32_t xRight,
                    int32_t yBottom) {
    Region out;
    ScanPolygonRows(polys, fillMode, xLeft, yTop, xRight, yBottom,
                    [](void* o, int32_t y, const std::vector<Span>& spans) { PushRow(static_cast<Region*>(o), y, spans); },
                    &out);
    return out;
}

Region EllipseRegion(double l, double t, double r, double b, const Rect& limit) {
    if (l > r) std::swap(l, r);
    if (t > b) std::swap(t, b);
    Region out;
    if (r - l <= 0 || b - t <= 0) return out;
    double cx = (l + r) / 2, cy = (t + b) / 2;
    double ax = (r - l) / 2, by = (b - t) / 2;
    int64_t y0 = std::max<int64_t>(Clamp64(std::floor(t)), limit.top);
    int64_t y1 = std::min<int64_t>(Clamp64(std::ceil(b)), limit.bottom);
    if (y0 >= y1) return out;
    for (int64_t y = y0; y < y1; ++y) {
        double v = (y + 0.5 - cy) / by;
        if (v * v >= 1) continue;
        double half = ax * std::sqrt(1 - v * v);
        int64_t a = Clamp64(std::ceil(cx - half - 0.5)), e = Clamp64(std::ceil(cx + half - 0.5));
        a = std::max<int64_t>(a, limit.left);
        e = std::min<int64_t>(e, limit.right);
        if (a < e) PushBand(&out, static_cast<int32_t>(y), static_cast<int32_t>(y + 1), {Span{static_cast<int32_t>(a), static_cast<int32_t>(e)}});
    }
    return out;
}

Region RoundRectRegion(int64_t l, int64_t t, int64_t r, int64_t b, int64_t w, int64_t h, const Rect& limit) {
    if (l > r) std::swap(l, r);
    if (t > b) std::swap(t, b);
    Region out;
    if (r - l < 1 || b - t < 1) return out;
    double rx = std::min<double>(std::abs(static_cast<double>(w)), static_cast<double>(r - l)) / 2;
    double ry = std::min<double>(std::abs(static_cast<double>(h)), static_cast<double>(b - t)) / 2;
    if (rx < 0.5 || ry < 0.5) return Combine(RectRegion(l, t, r, b), RectRegion(limit.left, limit.top, limit.right, limit.bottom), RGN_AND);
    int64_t y0 = std::max<int64_t>(t, limit.top), y1 = std::min<int64_t>(b, limit.bottom);
    if (y0 >= y1) return out;
    for (int64_t y = y0; y < y1; ++y) {
        double yc = y + 0.5, inset = 0;
        double top = t + ry, bottom = b - ry;
        double v = yc < top ? (top - yc) / ry : yc > bottom ? (yc - bottom) / ry : 0;
        if (v >= 1) continue;
        inset = rx - rx * std::sqrt(1 - v * v);
        int64_t a = Clamp64(std::ceil(l + inset - 0.5)), e = Clamp64(std::ceil(r - inset - 0.5));
        a = std::max<int64_t>({a, l, limit.left});
        e = std::min<int64_t>({e, r, limit.right});
        if (a < e) PushBand(&out, static_cast<int32_t>(y), static_cast<int32_t>(y + 1), {Span{static_cast<int32_t>(a), static_cast<int32_t>(e)}});
    }
    return out;
}

} // namespace os::gdi::internal
