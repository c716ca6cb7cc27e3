// Regions against a per-pixel model: every combine operation over random rectangles,
// polygons and ellipses, the kind answered, our data layout, and clipping.
#include "gdi_support.h"

#include <array>
#include <string>

using namespace gditest;

namespace {

constexpr int N = 48;
using Grid = std::array<std::array<bool, N>, N>;

Grid Sample(HRGN r) {
    Grid g{};
    for (int y = 0; y < N; ++y)
        for (int x = 0; x < N; ++x) g[y][x] = PtInRegion(r, x, y);
    return g;
}

// The kind a set of pixels has: none, one rectangle, or more.
int KindOf(const Grid& g) {
    int l = N, t = N, r = -1, b = -1, n = 0;
    for (int y = 0; y < N; ++y)
        for (int x = 0; x < N; ++x)
            if (g[y][x]) {
                l = std::min(l, x), t = std::min(t, y), r = std::max(r, x), b = std::max(b, y), ++n;
            }
    if (!n) return NULLREGION;
    return n == (r - l + 1) * (b - t + 1) ? SIMPLEREGION : COMPLEXREGION;
}

// The polygon model: centre sampling, crossings counted by the test's own even-odd rule.
bool InPolygon(const std::vector<Point>& p, double x, double y, int mode) {
    int wind = 0, cross = 0;
    for (size_t i = 0; i < p.size(); ++i) {
        Point a = p[i], b = p[(i + 1) % p.size()];
        if ((a.y <= y) != (b.y <= y)) {
            double xc = a.x + (y - a.y) * (b.x - a.x) / double(b.y - a.y);
            if (xc <= x) {   // crossing at or left of the centre
                ++cross;
                wind += b.y > a.y ? 1 : -1;
            }
        }
    }
    return mode == WINDING ? wind != 0 : (cross & 1);
}

// Several outlines' crossings counted together, as a poly-polygon region takes them.
bool InPolygons(const std::vector<std::vector<Point>>& outlines, double x, double y, int mode) {
    int wind = 0, cross = 0;
    for (const std::vector<Point>& p : outlines)
        for (size_t i = 0; i < p.size(); ++i) {
            Point a = p[i], b = p[(i + 1) % p.size()];
            if ((a.y <= y) != (b.y <= y) && a.x + (y - a.y) * (b.x - a.x) / double(b.y - a.y) <= x) {
                ++cross;
                wind += b.y > a.y ? 1 : -1;
            }
        }
    return mode == WINDING ? wind != 0 : (cross & 1);
}

HRGN RandomRegion(std::mt19937& rng, Grid* model) {
    std::uniform_int_distribution<int> c(-4, N + 4);
    int kind = rng() % 3;
    int l = c(rng), t = c(rng), r = c(rng), b = c(rng);
    Grid g{};
    HRGN h = 0;
    if (kind == 0) {
        h = CreateRectRgn(l, t, r, b);
        for (int y = 0; y < N; ++y)
            for (int x = 0; x < N; ++x)
                g[y][x] = x >= std::min(l, r) && x < std::max(l, r) && y >= std::min(t, b) && y < std::max(t, b);
    } else if (kind == 1) {
        std::vector<Point> pts(3 + rng() % 5);
        for (Point& p : pts) p = Point{c(rng), c(rng)};
        int mode = rng() % 2 ? WINDING : ALTERNATE;
        h = CreatePolygonRgn(pts.data(), static_cast<int>(pts.size()), mode);
        for (int y = 0; y < N; ++y)
            for (int x = 0; x < N; ++x) g[y][x] = InPolygon(pts, x + 0.5, y + 0.5, mode);
    } else {
        h = CreateEllipticRgn(l, t, r, b);
        double cx = (l + r) / 2.0, cy = (t + b) / 2.0, ax = std::abs(r - l) / 2.0, by = std::abs(b - t) / 2.0;
        for (int y = 0; y < N; ++y)
            for (int x = 0; x < N; ++x) {
                if (ax <= 0 || by <= 0) continue;
                double u = (x + 0.5 - cx) / ax, v = (y + 0.5 - cy) / by;
                g[y][x] = u * u + v * v < 1 - 1e-9;
            }
    }
    *model = g;
    return h;
}

} // namespace

TEST_F(GdiTest, CombinedRegionsEqualTheModel) {
    std::mt19937 rng(19);
    int shapeMisses = 0, pixels = 0;
    for (int round = 0; round < 300; ++round) {
        Grid ga, gb;
        HRGN a = RandomRegion(rng, &ga), b = RandomRegion(rng, &gb);
        ASSERT_TRUE(a && b);
        // The shapes themselves: ellipse and polygon edges may differ by rounding at a
        // pixel centre that lies exactly on an edge; allow a handful over the whole run.
        Grid sa = Sample(a), sb = Sample(b);
        for (int y = 0; y < N; ++y)
            for (int x = 0; x < N; ++x) shapeMisses += (sa[y][x] != ga[y][x]) + (sb[y][x] != gb[y][x]), pixels += 2;
        HRGN d = CreateRectRgn(0, 0, 0, 0);
        for (int op : {RGN_AND, RGN_OR, RGN_XOR, RGN_DIFF, RGN_COPY}) {
            int kind = CombineRgn(d, a, b, op);
            Grid want{};
            for (int y = 0; y < N; ++y)
                for (int x = 0; x < N; ++x) {
                    bool p = sa[y][x], q = sb[y][x];
                    want[y][x] = op == RGN_AND ? p && q : op == RGN_OR ? p || q : op == RGN_XOR ? p != q
                                 : op == RGN_DIFF ? p && !q : p;
                }
            ASSERT_EQ(Sample(d), want) << "round " << round << " op " << op;
            // Our regions stay within the sampled grid except for far shapes; the kind
            // is judged on the whole region.
            Rect box;
            GetRgnBox(d, &box);
            if (box.left >= 0 && box.top >= 0 && box.right <= N && box.bottom <= N) ASSERT_EQ(kind, KindOf(want));
        }
        DeleteObject(a);
        DeleteObject(b);
        DeleteObject(d);
    }
    EXPECT_LT(shapeMisses, pixels / 2000) << "shapes against the model";
}

TEST_F(GdiTest, RegionDataRoundTrips) {
    const Point pts[] = {{0, 0}, {30, 5}, {10, 25}, {25, 30}, {3, 12}};
    HRGN r = CreatePolygonRgn(pts, 5, WINDING);
    uint32_t n = GetRegionData(r, 0, nullptr);
    ASSERT_GT(n, 32u);
    std::vector<uint8_t> data(n);
    ASSERT_EQ(GetRegionData(r, n, data.data()), n);
    EXPECT_EQ(data[0], 32);
    EXPECT_EQ(GetRegionData(r, n - 1, data.data()), 0u) << "too small a buffer";
    HRGN back = ExtCreateRegion(nullptr, n, data.data());
    ASSERT_NE(back, 0u);
    EXPECT_TRUE(EqualRgn(r, back));
    EXPECT_EQ(ExtCreateRegion(nullptr, n - 16, data.data()), 0u) << "a count past the data";
    data[8] = 0xFF;
    data[9] = 0xFF;
    data[10] = 0xFF;
    data[11] = 0x0F;
    EXPECT_EQ(ExtCreateRegion(nullptr, n, data.data()), 0u);
    Rect box;
    EXPECT_EQ(GetRgnBox(r, &box), COMPLEXREGION);
    EXPECT_EQ(OffsetRgn(back, 100, 0), COMPLEXREGION);
    EXPECT_FALSE(EqualRgn(r, back));
    HRGN rect = CreateRoundRectRgn(0, 0, 10, 10, 0, 0);
    EXPECT_EQ(GetRgnBox(rect, &box), SIMPLEREGION);
    EXPECT_EQ(box.right, 10);
    DeleteObject(rect);
    DeleteObject(r);
    DeleteObject(back);
}

TEST_F(GdiTest, ClippedDrawingStaysInsideTheClip) {
    std::mt19937 rng(7);
    for (int round = 0; round < 40; ++round) {
        Canvas c(N, N, round % 2 ? 32 : 1);
        PatBlt(c.dc, 0, 0, N, N, WHITENESS);
        std::vector<uint8_t> blank = c.Bits();
        Grid clip;
        HRGN r = RandomRegion(rng, &clip);
        clip = Sample(r);
        EXPECT_NE(SelectClipRgn(c.dc, r), ERROR);
        OffsetRgn(r, 1000, 0);   // the context holds its own copy
        HPEN pen = CreatePen(PS_SOLID, 1 + round % 4, 0);
        SelectObject(c.dc, pen);
        SelectObject(c.dc, GetStockObject(BLACK_BRUSH));
        Rectangle(c.dc, -5, -5, N + 5, N + 5);
        Ellipse(c.dc, 0, 0, N, N);
        MoveToEx(c.dc, 0, N - 1, nullptr);
        LineTo(c.dc, N, 0);
        StretchBlt(c.dc, 0, 0, N, N, c.dc, 0, 0, N / 2, N / 2, SRCCOPY);
        PatBlt(c.dc, 0, 0, N, N, BLACKNESS);
        std::vector<uint8_t> b = c.Bits();
        for (int y = 0; y < N; ++y)
            for (int x = 0; x < N; ++x)
                if (!clip[y][x]) ASSERT_EQ(c.Px(b, x, y), c.Px(blank, x, y)) << x << "," << y;
        // Everything inside was painted black by the pattern blit.
        for (int y = 0; y < N; ++y)
            for (int x = 0; x < N; ++x)
                if (clip[y][x]) ASSERT_EQ(GetPixel(c.dc, x, y), RGB(0, 0, 0));
        SelectObject(c.dc, GetStockObject(BLACK_PEN));
        SelectObject(c.dc, GetStockObject(WHITE_BRUSH));
        SelectClipRgn(c.dc, 0);
        DeleteObject(pen);
        DeleteObject(r);
    }
}

TEST_F(GdiTest, PathsBecomeRegionsAndStrokes) {
    Canvas c(40, 40, 8);
    ASSERT_TRUE(BeginPath(c.dc));
    MoveToEx(c.dc, 5, 5, nullptr);
    LineTo(c.dc, 35, 5);
    LineTo(c.dc, 35, 35);
    LineTo(c.dc, 5, 35);
    CloseFigure(c.dc);
    const Point curve[] = {{0, 0}, {10, 30}, {30, -10}, {40, 20}};
    PolyBezier(c.dc, curve, 4);
    ASSERT_TRUE(EndPath(c.dc));
    EXPECT_GT(GetPath(c.dc, nullptr, nullptr, 0), 0);
    ASSERT_TRUE(FlattenPath(c.dc));
    int n = GetPath(c.dc, nullptr, nullptr, 0);
    std::vector<Point> pts(static_cast<size_t>(n));
    std::vector<uint8_t> types(static_cast<size_t>(n));
    ASSERT_EQ(GetPath(c.dc, pts.data(), types.data(), n), n);
    for (uint8_t t : types) EXPECT_NE(t & ~PT_CLOSEFIGURE, PT_BEZIERTO) << "flattened";
    EXPECT_EQ(types[0], PT_MOVETO);
    EXPECT_EQ(types[3], PT_LINETO | PT_CLOSEFIGURE);
    // Only the square, as a region.
    AbortPath(c.dc);
    BeginPath(c.dc);
    Rectangle(c.dc, 5, 5, 35, 35);
    EndPath(c.dc);
    HRGN r = PathToRegion(c.dc);
    ASSERT_NE(r, 0u);
    HRGN want = CreateRectRgn(5, 5, 35, 35);
    EXPECT_TRUE(EqualRgn(r, want));
    EXPECT_EQ(PathToRegion(c.dc), 0u) << "the path is used up";
    // A stroked path paints the outline only.
    PatBlt(c.dc, 0, 0, 40, 40, WHITENESS);
    uint32_t white = GetPixel(c.dc, 0, 0);
    BeginPath(c.dc);
    MoveToEx(c.dc, 2, 20, nullptr);
    LineTo(c.dc, 38, 20);
    EndPath(c.dc);
    ASSERT_TRUE(StrokePath(c.dc));
    EXPECT_NE(GetPixel(c.dc, 10, 20), white);
    EXPECT_EQ(GetPixel(c.dc, 10, 21), white);
    DeleteObject(r);
    DeleteObject(want);
}

// Many outlines whose edges start on the same rows, as a line of glyphs brings them, fill what
// the model fills under both modes; with one point far away the rows are too many to count
// the edges into, and they are sorted instead.
TEST_F(GdiTest, PolyPolygonRegionsEqualTheModel) {
    struct Case {
        const char* name;
        int outlines, points;
        bool far;
    };
    const Case cases[] = {{"a few", 3, 5, false}, {"a line of glyphs", 24, 9, false}, {"stepped", 12, 8, false},
                          {"far point", 10, 6, true}};
    std::mt19937 rng(41);
    std::uniform_int_distribution<int> c(-4, N + 4), row(0, 5);
    for (const Case& k : cases) {
        int misses = 0, pixels = 0;
        for (int round = 0; round < 40; ++round) {
            std::vector<std::vector<Point>> outlines(size_t(k.outlines));
            std::vector<Point> all;
            std::vector<int> counts;
            for (auto& o : outlines) {
                o.resize(size_t(k.points));
                // Starts on a few shared rows, so that many edges begin together.
                for (size_t i = 0; i < o.size(); ++i) o[i] = Point{c(rng), i % 2 ? c(rng) : row(rng) * 8};
                if (std::string(k.name) == "stepped")
                    for (size_t i = 1; i < o.size(); ++i) o[i].x = i % 2 ? o[i - 1].x : o[i].x;
                all.insert(all.end(), o.begin(), o.end());
                counts.push_back(k.points);
            }
            if (k.far) outlines[0][1].y = all[1].y = 400000;
            for (int mode : {ALTERNATE, WINDING}) {
                HRGN r = CreatePolyPolygonRgn(all.data(), counts.data(), int(counts.size()), mode);
                ASSERT_TRUE(r) << k.name;
                const Grid got = Sample(r);
                for (int y = 0; y < N; ++y)
                    for (int x = 0; x < N; ++x) misses += got[y][x] != InPolygons(outlines, x + 0.5, y + 0.5, mode), ++pixels;
                DeleteObject(r);
            }
        }
        // A pixel centre exactly on an edge may go either way.
        EXPECT_LT(misses, pixels / 2000) << k.name;
    }
}
