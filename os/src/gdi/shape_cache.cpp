// Glyphs come as polygons of whole points by the thousand, the same shapes again and again at
// other places. The fill scan and the one-pixel pen's steps move with whole points, so an
// outline group's pixels, kept relative to its first point, are what a fresh scan at the new
// place paints: a repeated shape costs a hash and a paint of kept spans.
//
// Outlines interact only where their boxes meet: a closed outline adds nothing to the winding
// or crossing count of a pixel outside the box of its points. The polygons are cut into groups
// whose outlines' boxes meet none of another group's, each group kept by its points relative to
// its first, the counts and the fill mode; the fill is the disjoint union of the groups' fills.
#include "shape_cache.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>
#include <unordered_map>

namespace os::gdi {
namespace internal {
namespace {

struct RowSpan {
    int32_t y, x0, x1;
};

struct Box {
    int32_t minX, minY, maxX, maxY;
    bool Empty() const { return minX >= maxX || minY >= maxY; }
};

// One group's pixels relative to its first point.
struct Shape {
    int fillMode = 0;
    std::vector<int> counts;
    std::vector<Point> points;     // relative to the first
    Box box{};                     // of the points: every pixel lies in [minX, maxX] x [minY, maxY]
    std::vector<RowSpan> fill;     // merged spans row by row
    std::vector<RowSpan> pen;      // the pen's runs as stepped: a pixel as often as it is stepped on
    std::vector<RowSpan> penOnce;  // the pen's pixels once each
    std::vector<RowSpan> ink;      // the fill's and the pen's pixels once each
    bool hasPen = false, hasPenOnce = false, hasInk = false;
    bool loose = false;            // in neither generation: drawn and dropped
    size_t bytes = 0;

    void Count() {
        bytes = sizeof(Shape) + 64 + counts.size() * sizeof(int) + points.size() * sizeof(Point) +
                (fill.size() + pen.size() + penOnce.size() + ink.size()) * sizeof(RowSpan);
    }
};

// Past these a group is no glyph and is scanned as before: a page-sized shape seldom repeats.
constexpr int32_t kMaxSide = 1024;
constexpr size_t kMaxPoints = 1 << 14;
// Points this far out keep every product of the scan in its narrow arithmetic, and moved ones too.
constexpr int64_t kFar = int64_t(1) << 20;
constexpr size_t kDefaultLimit = size_t(8) << 20;

std::atomic<size_t> g_limit{kDefaultLimit};

// The call's groups, each with its points relative to its first in the call's lists.
struct Group {
    size_t point, nPoints, count, nCounts;
    Point origin;    // on the device
    Shape* shape;    // null: scanned straight onto the surface
};

struct Kept {
    // Two generations: a full one becomes the old, whose shapes still found move to the new.
    std::unordered_map<uint64_t, std::unique_ptr<Shape>> now, old;
    size_t nowBytes = 0, oldBytes = 0;
    bool full = false;   // a shape found no room: the generations change after the call
    // Hashes of groups seen once: a shape is kept when it comes again (most never do).
    std::vector<uint64_t> seen;
    uint64_t reused = 0, scanned = 0;
    // Storage of one call.
    std::vector<Box> boxes;
    std::vector<size_t> starts;
    std::vector<int> parent, order, group, members, firsts;
    std::vector<Group> groups;
    std::vector<Point> points, directPoints;
    std::vector<int> counts, directCounts;
    std::vector<std::unique_ptr<Shape>> loose;
    std::vector<uint64_t> grid;
    std::vector<RowSpan> runs;
};

Kept& TheKept() {
    thread_local Kept k __attribute__((tls_model("initial-exec")));
    return k;
}

size_t SeenSlots(size_t limit) {
    size_t n = 16;
    while (n < 16384 && n * 2 * 64 <= limit) n *= 2;
    return n;
}

// What shapes may hold: the limit less the table of hashes seen.
size_t ShapeBudget(size_t limit) { return limit - std::min(limit, SeenSlots(limit) * sizeof(uint64_t)); }

int Root(std::vector<int>& parent, int i) {
    while (parent[size_t(i)] != i) i = parent[size_t(i)] = parent[size_t(parent[size_t(i)])];
    return i;
}

uint64_t HashOf(int fillMode, const int* counts, size_t nCounts, const Point* points, size_t nPoints) {
    uint64_t h = 0x9E3779B97F4A7C15ull ^ uint64_t(uint32_t(fillMode));
    auto mix = [&h](uint64_t v) {
        h = (h ^ v) * 0xFF51AFD7ED558CCDull;
        h ^= h >> 32;
    };
    for (size_t i = 0; i < nCounts; ++i) mix(uint64_t(uint32_t(counts[i])));
    for (size_t i = 0; i < nPoints; ++i) mix(uint64_t(uint32_t(points[i].x)) | (uint64_t(uint32_t(points[i].y)) << 32));
    return h;
}

bool SameKey(const Shape& a, int fillMode, const Kept& k, const Group& g) {
    return a.fillMode == fillMode && a.counts.size() == g.nCounts && a.points.size() == g.nPoints &&
           std::memcmp(a.counts.data(), k.counts.data() + g.count, g.nCounts * sizeof(int)) == 0 &&
           std::memcmp(a.points.data(), k.points.data() + g.point, g.nPoints * sizeof(Point)) == 0;
}

// Every outline's closed line as the pen steps it; neighbours in a row go as one run, each
// pixel as often as a step lands on it.
void StepPen(Kept& k, Shape& s) {
    std::vector<RowSpan>& runs = k.runs;
    runs.clear();
    bool open = false;
    RowSpan run{};
    auto at = [&](int64_t x64, int64_t y64, int64_t) {
        const int32_t x = int32_t(x64), y = int32_t(y64);
        if (open && y == run.y && (x == run.x1 || x + 1 == run.x0)) {
            run.x0 = std::min(run.x0, x), run.x1 = std::max(run.x1, x + 1);
            return;
        }
        if (open) runs.push_back(run);
        open = true, run = RowSpan{y, x, x + 1};
    };
    size_t base = 0;
    for (int c : s.counts) {
        const Point* p = s.points.data() + base;
        base += size_t(c);
        P64 a{p[0].x, p[0].y};
        const P64 start = a;
        for (int j = 1; j < c; ++j) {
            const P64 b{p[j].x, p[j].y};
            CosmeticWalkAll(a, b, at);
            a = b;
        }
        CosmeticWalkAll(a, start, at);
    }
    if (open) runs.push_back(run);
    s.pen.assign(runs.begin(), runs.end());
    s.hasPen = true;
}

// The pixels of the lists once each, rows of merged spans in order: marked in a grid of the
// shape's box (pixels lie inside it) and read back as runs of set bits.
std::vector<RowSpan> Once(Kept& k, const Shape& s, const std::vector<RowSpan>* a, const std::vector<RowSpan>* b) {
    const int32_t w = s.box.maxX + 1 - s.box.minX, h = s.box.maxY + 1 - s.box.minY;
    const size_t words = size_t(w + 63) / 64;
    k.grid.assign(words * size_t(h), 0);
    for (const std::vector<RowSpan>* l : {a, b}) {
        if (!l) continue;
        for (const RowSpan& r : *l) {
            uint64_t* row = k.grid.data() + size_t(r.y - s.box.minY) * words;
            for (int32_t x = r.x0 - s.box.minX, e = r.x1 - s.box.minX; x < e;) {
                const int32_t n = std::min(64 - (x & 63), e - x);
                row[x >> 6] |= (n == 64 ? ~uint64_t{0} : ((uint64_t{1} << n) - 1)) << (x & 63);
                x += n;
            }
        }
    }
    std::vector<RowSpan> out;
    for (int32_t y = 0; y < h; ++y) {
        const uint64_t* row = k.grid.data() + size_t(y) * words;
        size_t x = 0;
        const size_t end = words * 64;
        while (x < end) {
            size_t i = x >> 6;
            uint64_t v = row[i] & (~uint64_t{0} << (x & 63));
            while (!v && ++i < words) v = row[i];
            if (!v) break;
            const size_t start = i * 64 + size_t(__builtin_ctzll(v));
            i = start >> 6;
            uint64_t c = ~row[i] & (~uint64_t{0} << (start & 63));
            while (!c && ++i < words) c = ~row[i];
            x = c ? i * 64 + size_t(__builtin_ctzll(c)) : end;
            out.push_back(RowSpan{y + s.box.minY, int32_t(start) + s.box.minX, int32_t(x) + s.box.minX});
        }
    }
    return out;
}

// An operation whose second application changes nothing: no bit of the pattern makes it an
// inversion of the destination, so painting a pixel once or more lands the same.
bool Settles(uint8_t rop) {
    for (int p = 0; p < 2; ++p) {
        const int at0 = (rop >> (p << 2)) & 1, at1 = (rop >> ((p << 2) | 1)) & 1;   // source bits 0
        if (at0 == 1 && at1 == 0) return false;
    }
    return true;
}

bool SamePaint(const Paint& a, const Paint& b) {
    return !a.none && !b.none && a.solid && b.solid && !a.hasMask && !b.hasMask && a.value == b.value;
}

void PaintList(Target& t, const Shape& s, const std::vector<RowSpan>& list, Point o, const Paint& p, uint8_t rop) {
    const Rect& L = t.limit;
    if (!t.clip && !p.none && p.solid && !p.hasMask && rop == 0xF0 && t.s.bits == 32 && s.box.minX + o.x >= L.left &&
        s.box.maxX + o.x < L.right && s.box.minY + o.y >= L.top && s.box.maxY + o.y < L.bottom) {
        // Wholly inside and copied: straight into the rows, as the scan's own rows go.
        for (const RowSpan& r : list)
            std::fill_n(reinterpret_cast<uint32_t*>(t.s.Row(r.y + o.y)) + (r.x0 + o.x), r.x1 - r.x0, p.value);
        return;
    }
    for (const RowSpan& r : list) PaintSpan(t, r.y + o.y, r.x0 + o.x, r.x1 + o.x, p, rop);
}

// A kept shape under the group's key, moved to the new generation when found in the old.
Shape* Found(Kept& k, uint64_t h, int fillMode, const Group& g) {
    auto it = k.now.find(h);
    if (it != k.now.end()) return SameKey(*it->second, fillMode, k, g) ? it->second.get() : nullptr;
    auto od = k.old.find(h);
    if (od == k.old.end() || !SameKey(*od->second, fillMode, k, g)) return nullptr;
    std::unique_ptr<Shape> s = std::move(od->second);
    k.old.erase(od);
    k.oldBytes -= s->bytes;
    k.nowBytes += s->bytes;
    return (k.now[h] = std::move(s)).get();
}

// The group's shape scanned; kept unless another shape holds its hash (this call may be
// drawing that one) or there is no room.
Shape* Made(Kept& k, uint64_t h, int fillMode, const Group& g, size_t budget) {
    auto s = std::make_unique<Shape>();
    s->fillMode = fillMode;
    s->counts.assign(k.counts.begin() + long(g.count), k.counts.begin() + long(g.count + g.nCounts));
    s->points.assign(k.points.begin() + long(g.point), k.points.begin() + long(g.point + g.nPoints));
    Box b{0, 0, 0, 0};
    for (const Point& p : s->points)
        b.minX = std::min(b.minX, p.x), b.maxX = std::max(b.maxX, p.x), b.minY = std::min(b.minY, p.y),
        b.maxY = std::max(b.maxY, p.y);
    s->box = b;
    ScanPointRows(s->points.data(), s->counts.data(), int(s->counts.size()), 0, 0, fillMode, INT32_MIN, INT32_MIN,
                  INT32_MAX, INT32_MAX,
                  [](void* v, int32_t y, const std::vector<Span>& spans) {
                      auto* out = static_cast<std::vector<RowSpan>*>(v);
                      for (const Span& sp : spans) out->push_back(RowSpan{y, sp.x0, sp.x1});
                  },
                  &s->fill);
    s->Count();
    const bool room = k.nowBytes + s->bytes <= budget / 2 && k.nowBytes + k.oldBytes + s->bytes <= budget;
    k.full = k.full || !room;
    if (!room || k.now.count(h)) {
        s->loose = true;
        k.loose.push_back(std::move(s));
        return k.loose.back().get();
    }
    k.nowBytes += s->bytes;
    return (k.now[h] = std::move(s)).get();
}

// Lists made on first need grow a kept shape's bytes.
void Recount(Kept& k, Shape& s) {
    const size_t before = s.bytes;
    s.Count();
    if (!s.loose) k.nowBytes += s.bytes - before;
}

// After a call: a full new generation becomes the old (the old one goes), and what is kept
// stays within the budget.
void Settle(Kept& k, size_t budget) {
    if (k.full || k.nowBytes > budget / 2 || k.nowBytes + k.oldBytes > budget) {
        k.old = std::move(k.now);
        k.oldBytes = k.nowBytes;
        k.now.clear();
        k.nowBytes = 0;
        k.full = false;
    }
    if (k.oldBytes > budget) {
        k.old.clear();
        k.oldBytes = 0;
    }
    k.loose.clear();
}

} // namespace

bool PaintKeptPolygons(Target& target, const Point* points, const int* counts, int polygons, int64_t dx, int64_t dy,
                       int fillMode, const Paint& fill, const Paint* pen, uint8_t rop, OutlinePen outline, void* ctx) {
    const size_t limit = g_limit.load(std::memory_order_relaxed);
    if (limit == 0 || polygons < 1 || (fill.none && !pen)) return false;
    if (dx <= -kFar || dx >= kFar || dy <= -kFar || dy >= kFar) return false;
    Kept& k = TheKept();
    const size_t n = size_t(polygons);
    k.boxes.resize(n);
    k.starts.resize(n);
    size_t total = 0;
    for (size_t i = 0; i < n; ++i) {
        if (counts[i] < 1) return false;
        k.starts[i] = total;
        const Point* p = points + total;
        total += size_t(counts[i]);
        Box b{p[0].x, p[0].y, p[0].x, p[0].y};
        for (int j = 1; j < counts[i]; ++j) {
            b.minX = std::min(b.minX, p[j].x), b.maxX = std::max(b.maxX, p[j].x);
            b.minY = std::min(b.minY, p[j].y), b.maxY = std::max(b.maxY, p[j].y);
        }
        if (b.minX + dx <= -kFar || b.maxX + dx >= kFar || b.minY + dy <= -kFar || b.maxY + dy >= kFar) return false;
        k.boxes[i] = b;
    }
    // Outlines whose boxes meet join one group: a sweep in order of left edges, bounded so
    // that a heap of overlapping outlines costs no more than their scan.
    k.parent.resize(n);
    k.order.resize(n);
    for (size_t i = 0; i < n; ++i) k.parent[i] = int(i), k.order[i] = int(i);
    std::sort(k.order.begin(), k.order.end(), [&](int a, int b) { return k.boxes[size_t(a)].minX < k.boxes[size_t(b)].minX; });
    size_t budget = 16 * n + 64;
    for (size_t a = 0; a < n; ++a) {
        const Box& A = k.boxes[size_t(k.order[a])];
        if (A.Empty()) continue;
        for (size_t b = a + 1; b < n; ++b) {
            const Box& B = k.boxes[size_t(k.order[b])];
            if (B.minX >= A.maxX) break;
            if (--budget == 0) return false;
            if (B.Empty() || B.minY >= A.maxY || A.minY >= B.maxY) continue;
            const int ra = Root(k.parent, k.order[a]), rb = Root(k.parent, k.order[b]);
            if (ra != rb) k.parent[size_t(std::max(ra, rb))] = std::min(ra, rb);
        }
    }
    // Groups numbered by their first outline; members in input order.
    k.group.assign(n, -1);
    size_t groups = 0;
    for (size_t i = 0; i < n; ++i) {
        const int r = Root(k.parent, int(i));
        if (k.group[size_t(r)] < 0) k.group[size_t(r)] = int(groups++);
        k.group[i] = k.group[size_t(r)];
    }
    k.firsts.assign(groups + 1, 0);
    for (size_t i = 0; i < n; ++i) ++k.firsts[size_t(k.group[i]) + 1];
    for (size_t g = 0; g < groups; ++g) k.firsts[g + 1] += k.firsts[g];
    k.members.resize(n);
    k.order.assign(k.firsts.begin(), k.firsts.end() - 1);   // each group's next free place
    for (size_t i = 0; i < n; ++i) k.members[size_t(k.order[size_t(k.group[i])]++)] = int(i);
    // Every group small enough, before anything is drawn.
    for (size_t g = 0; g < groups; ++g) {
        Box gb = k.boxes[size_t(k.members[size_t(k.firsts[g])])];
        size_t pts = 0;
        for (int m = k.firsts[g]; m < k.firsts[g + 1]; ++m) {
            const Box& b = k.boxes[size_t(k.members[size_t(m)])];
            gb.minX = std::min(gb.minX, b.minX), gb.maxX = std::max(gb.maxX, b.maxX);
            gb.minY = std::min(gb.minY, b.minY), gb.maxY = std::max(gb.maxY, b.maxY);
            pts += size_t(counts[k.members[size_t(m)]]);
        }
        if (int64_t(gb.maxX) - gb.minX > kMaxSide || int64_t(gb.maxY) - gb.minY > kMaxSide || pts > kMaxPoints)
            return false;
    }
    const size_t shapeBudget = ShapeBudget(limit);
    if (k.seen.size() != SeenSlots(limit)) k.seen.assign(SeenSlots(limit), 0);
    k.groups.resize(groups);
    k.points.clear();
    k.counts.clear();
    k.directPoints.clear();
    k.directCounts.clear();
    k.points.reserve(total);
    k.counts.reserve(n);
    for (size_t g = 0; g < groups; ++g) {
        Group& gr = k.groups[g];
        gr.point = k.points.size();
        gr.count = k.counts.size();
        const Point o = points[k.starts[size_t(k.members[size_t(k.firsts[g])])]];
        for (int m = k.firsts[g]; m < k.firsts[g + 1]; ++m) {
            const size_t c = size_t(k.members[size_t(m)]);
            k.counts.push_back(counts[c]);
            const Point* p = points + k.starts[c];
            for (int j = 0; j < counts[c]; ++j) k.points.push_back(Point{p[j].x - o.x, p[j].y - o.y});
        }
        gr.nPoints = k.points.size() - gr.point;
        gr.nCounts = k.counts.size() - gr.count;
        gr.origin = Point{int32_t(o.x + dx), int32_t(o.y + dy)};
        const uint64_t h = HashOf(fillMode, k.counts.data() + gr.count, gr.nCounts, k.points.data() + gr.point, gr.nPoints);
        gr.shape = Found(k, h, fillMode, gr);
        if (gr.shape) {
            ++k.reused;
            continue;
        }
        ++k.scanned;
        uint64_t& seen = k.seen[h & (k.seen.size() - 1)];
        if (seen == h) {
            gr.shape = Made(k, h, fillMode, gr, shapeBudget);
            continue;
        }
        seen = h;
        // Groups scanned straight go to the surface together: their fills are disjoint.
        for (int m = k.firsts[g]; m < k.firsts[g + 1]; ++m) {
            const size_t c = size_t(k.members[size_t(m)]);
            k.directCounts.push_back(counts[c]);
            k.directPoints.insert(k.directPoints.end(), points + k.starts[c], points + k.starts[c] + counts[c]);
        }
    }
    // A clip of one rectangle is the limit it leaves.
    Target t = target;
    if (Rect L = t.limit; RectClipLimit(t, &L)) t.clip = nullptr, t.limit = L;
    // The whole fill first, then the whole pen, as they are painted without keeping.
    const bool settles = Settles(rop);
    const bool oneInk = pen && settles && SamePaint(fill, *pen);
    const int direct = int(k.directCounts.size());
    if (direct && !fill.none)
        PaintPointPolygons(t, k.directPoints.data(), k.directCounts.data(), direct, dx, dy, fillMode, fill, rop);
    for (const Group& g : k.groups) {
        if (!g.shape) continue;
        Shape& s = *g.shape;
        if (oneInk) {
            if (!s.hasInk) {
                if (!s.hasPen) StepPen(k, s);
                s.ink = Once(k, s, &s.fill, &s.pen);
                s.hasInk = true;
                Recount(k, s);
            }
            PaintList(t, s, s.ink, g.origin, fill, rop);
        } else if (!fill.none) {
            PaintList(t, s, s.fill, g.origin, fill, rop);
        }
    }
    if (direct && pen) outline(ctx, k.directPoints.data(), k.directCounts.data(), direct, dx, dy);
    for (size_t i = 0; pen && !oneInk && i < k.groups.size(); ++i) {
        const Group& g = k.groups[i];
        if (!g.shape) continue;
        Shape& s = *g.shape;
        if (!s.hasPen) StepPen(k, s), Recount(k, s);
        if (settles) {
            if (!s.hasPenOnce) s.penOnce = Once(k, s, &s.pen, nullptr), s.hasPenOnce = true, Recount(k, s);
            PaintList(t, s, s.penOnce, g.origin, *pen, rop);
        } else {
            PaintList(t, s, s.pen, g.origin, *pen, rop);
        }
    }
    Settle(k, shapeBudget);
    return true;
}

} // namespace internal

void SetOutlineCacheLimit(size_t bytes) {
    internal::g_limit.store(bytes, std::memory_order_relaxed);
    internal::Kept& k = internal::TheKept();
    k.now.clear(), k.old.clear();
    k.nowBytes = k.oldBytes = 0;
    k.full = false;
    k.seen.clear();
}

OutlineCacheStats GetOutlineCacheStats() {
    const internal::Kept& k = internal::TheKept();
    return OutlineCacheStats{k.now.size() + k.old.size(), k.nowBytes + k.oldBytes + k.seen.size() * sizeof(uint64_t),
                             k.reused, k.scanned};
}

} // namespace os::gdi
