// Glyph outline records: matrices, transform, both flattenings, the missing box, drawing.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "fnt_outline_testutil.h"
#include "fonts/type1/fnt_glyph_outline.h"

using namespace vx::fnt;
using namespace outlinetest;
namespace gdi = os::gdi;

namespace {

// Tests the glyph outline functions on small hand-built records. Writer builds the bytes, Walk
// flattens them with either the whole-pixel or the fine flattener, and Flat keeps the resulting
// points and per-contour counts so that Contour can cut out one polygon. The other tests check
// matrices, the in-place transform, damaged records, the missing-glyph box and polyline drawing.
// Expected values are worked out by hand, with y growing downwards.
struct Flat {
    std::vector<gdi::Point> points = std::vector<gdi::Point>(kPointCapacity);
    std::vector<int32_t> counts = std::vector<int32_t>(kCountCapacity);
    int32_t contours = 0;
    // The points of all contours lie back to back, so a contour starts at the sum of the counts
    // before it: with counts 4, 2, 2 contour 2 starts at point 6.
    std::vector<std::pair<int32_t, int32_t>> Contour(int32_t i) const {
        int32_t at = 0;
        for (int32_t k = 0; k < i; ++k) at += counts[size_t(k)];
        std::vector<std::pair<int32_t, int32_t>> out;
        for (int32_t k = 0; k < counts[size_t(i)]; ++k) out.emplace_back(points[size_t(at + k)].x, points[size_t(at + k)].y);
        return out;
    }
};

// Only the contour limit can be varied; the point buffer has its full capacity in each call.
Flat Walk(const std::vector<uint8_t>& o, int32_t maxContours = kCountCapacity, bool fine = false) {
    Flat f;
    f.contours = (fine ? FlattenOutlineFine : FlattenOutline)(o.data(), uint32_t(o.size()), f.points.data(),
                                                              kPointCapacity, f.counts.data(), maxContours);
    return f;
}

using Pts = std::vector<std::pair<int32_t, int32_t>>;

TEST(GlyphOutline, LinesClosingAndRounding) {
    Writer w;
    // Halves round away from zero: 1.5 gives 2 and -1.5 gives -2, while below 10.49 gives 10 and
    // -10.5 gives -11. The closed kind repeats the start as a fourth point.
    w.Begin(kContourClosed, Px(1.5), Px(-1.5));
    w.Curve(kCurveLine, {Px(10), Px(0), Px(10.49), Px(-10.5)});
    w.Begin(kContourOpen, 0, 0);
    w.Curve(kCurveLine, {Px(3), Px(3)});
    w.Begin(77, 0, 0);  // any other kind is open
    w.Curve(kCurveLine, {Px(1), Px(1)});
    Flat f = Walk(w.Done());
    ASSERT_EQ(f.contours, 3);
    EXPECT_EQ(f.Contour(0), (Pts{{2, -2}, {10, 0}, {10, -11}, {2, -2}}));
    EXPECT_EQ(f.Contour(1), (Pts{{0, 0}, {3, 3}}));
    EXPECT_EQ(f.Contour(2), (Pts{{0, 0}, {1, 1}}));
    EXPECT_EQ(Walk({}).contours, 0);
    // Calling Done again is fine, as no contour is open and the bytes stay as they were. The limit
    // of 1 leaves out the two later contours.
    Flat fine = Walk(w.Done(), 1, true);
    ASSERT_EQ(fine.contours, 1);
    EXPECT_EQ(fine.Contour(0)[0], std::make_pair(6144, -6144));  // 1.5 with twelve fraction bits
}

TEST(GlyphOutline, SixtyFourContoursStopTheWalk) {
    Writer w;
    for (int i = 0; i < 70; ++i) {
        w.Begin(kContourOpen, Px(i), 0);
        w.Curve(kCurveLine, {Px(i), Px(1)});
    }
    std::vector<uint8_t> o = w.Done();
    // Reaching the contour limit ends the walk with what fits and is no failure, unlike running
    // out of points, which gives -1.
    EXPECT_EQ(Walk(o, 64).contours, 64);
    EXPECT_EQ(Walk(o).contours, 70);
}

TEST(GlyphOutline, QuadraticsLieOnTheirCurves) {
    Writer w;
    w.Begin(kContourOpen, 0, 0);
    w.Curve(kCurveQuadratic, {Px(50), Px(100), Px(100), Px(0)});
    w.Begin(kContourOpen, 0, 0);
    // With two control points in a row the curve passes through their midpoint: (0,60) and (60,60)
    // meet at (30,60), which splits this into two plain quadratics.
    w.Curve(kCurveQuadratic, {Px(0), Px(60), Px(60), Px(60), Px(60), Px(0)});
    Flat f = Walk(w.Done());
    ASSERT_EQ(f.contours, 2);
    // One segment: between 2 and 32 points after the start, ending on the end point.
    Pts one = f.Contour(0);
    EXPECT_GE(one.size(), 3u);
    EXPECT_LE(one.size(), 33u);
    EXPECT_EQ(one.back(), std::make_pair(100, 0));
    auto onCurve = [](std::pair<int32_t, int32_t> q, double p0x, double p0y, double p1x, double p1y,
                      double p2x, double p2y) {
        // The distance to the curve is taken as the smallest over 2001 samples. The limit of 1
        // leaves room for rounding to whole pixels, which moves a point by at most about 0.71.
        double best = 1e9;
        for (int i = 0; i <= 2000; ++i) {
            double t = i / 2000.0, u = 1 - t;
            double x = u * u * p0x + 2 * u * t * p1x + t * t * p2x, y = u * u * p0y + 2 * u * t * p1y + t * t * p2y;
            best = std::min(best, std::hypot(x - q.first, y - q.second));
        }
        return best;
    };
    for (auto q : one) EXPECT_LE(onCurve(q, 0, 0, 50, 100, 100, 0), 1.0) << q.first << "," << q.second;
    // Three points: two segments meeting between the two control points.
    Pts two = f.Contour(1);
    bool meets = false;
    for (auto q : two) {
        meets |= q == std::make_pair(30, 60);
        // A point may belong to either half, so the nearer of the two curves counts.
        double d = std::min(onCurve(q, 0, 0, 0, 60, 30, 60), onCurve(q, 30, 60, 60, 60, 60, 0));
        EXPECT_LE(d, 1.0) << q.first << "," << q.second;
    }
    EXPECT_TRUE(meets);
}

TEST(GlyphOutline, CubicsGoThroughTheElementLibrary) {
    Writer w;
    w.Begin(kContourOpen, 0, 0);
    w.Curve(kCurveCubic, {Px(0), Px(30), Px(30), Px(30), Px(30), Px(0)});
    Flat f = Walk(w.Done());
    ASSERT_EQ(f.contours, 1);
    Pts c = f.Contour(0);
    ASSERT_GE(c.size(), 3u);
    EXPECT_EQ(c.back(), std::make_pair(30, 0));
}

TEST(GlyphOutline, LyingLengthsCountsAndKindsStayInside) {
    Writer w;
    w.Begin(kContourClosed, 0, 0);
    w.Curve(kCurveLine, {Px(5), Px(5)});
    std::vector<uint8_t> o = w.Done();
    // Offsets into the 28-byte record: length at 0, contour kind at 4, start at 8 and 12, curve
    // kind at 16, point count at 18, the single point at 20.
    struct Case {
        size_t at;
        uint32_t value;
        int width;
        int32_t contours;
        size_t points;
    } cases[] = {
        {0, 0xFFFFFFF0u, 4, 1, 3},  // a record length past the end
        {0, 3, 4, 0, 0},            // shorter than its header
        {18, 4000, 2, 1, 3},        // a point count past the contour
        {16, 9, 2, 1, 2},           // an unknown curve kind ends the contour
        {16, 3, 2, 1, 2},           // a cubic with too few points
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> bad = o;
        // Values are patched in low byte first, the order in which Writer stores them.
        for (int i = 0; i < c.width; ++i) bad[c.at + size_t(i)] = uint8_t(c.value >> (8 * i));
        Flat f = Walk(bad);
        EXPECT_EQ(f.contours, c.contours) << c.at;
        if (f.contours > 0) {
            // Three points are start, line end and closing point; two mean that the curve was
            // dropped and only the start and its closing copy remain.
            EXPECT_EQ(size_t(f.counts[0]), c.points) << c.at;
        }
        GlyphMatrix m;
        MatrixIdentity(&m, 65536);
        // The transform walks the same damaged lengths and counts; its output is not compared, it
        // only has to get through them.
        TransformOutline(bad.data(), uint32_t(bad.size()), &m, 0, 0);
    }
    // Points past the buffer fail the glyph.
    std::vector<gdi::Point> few(2);
    int32_t counts[4];
    // The closed line needs three points and the buffer holds two.
    EXPECT_EQ(FlattenOutline(o.data(), uint32_t(o.size()), few.data(), 2, counts, 4), -1);
}

TEST(GlyphOutline, TransformUsesRoundedMultiplyDivide) {
    Writer w;
    w.Begin(kContourOpen, Px(1), Px(2));
    w.Curve(kCurveLine, {Px(3), Px(-4), 1, 1});
    std::vector<uint8_t> o = w.Done();
    // In order a, b, c, d this is 2, 0.5, -1, 3, with x' = a*x + b*y + dx and y' = c*x + d*y + dy.
    // The start (1,2) goes to x = 10 + 2 + 1 and y = -1 + 6.
    GlyphMatrix m{2 * 65536, 65536 / 2, -65536, 3 * 65536};
    TransformOutline(o.data(), uint32_t(o.size()), &m, Px(10), 0);
    auto at = [&](size_t off) {
        int32_t v;
        memcpy(&v, o.data() + off, 4);
        return v;
    };
    EXPECT_EQ(at(8), Px(10 + 2 + 1));
    EXPECT_EQ(at(12), Px(-1 + 6));
    EXPECT_EQ(at(20), Px(10 + 6 - 2));
    EXPECT_EQ(at(24), Px(-3 - 12));
    EXPECT_EQ(at(28), Px(10) + 3);  // 2 + 0.5, the half rounded up
    EXPECT_EQ(MulDiv16(1, 32768), 1);
    // Half a unit rounds away from zero on the negative side too: -32768 / 65536 is -0.5 and gives
    // -1.
    EXPECT_EQ(MulDiv16(-1, 32768), -1);
    // A product too large for 32 bits is clamped to the largest value, not wrapped.
    EXPECT_EQ(MulDiv16(INT32_MAX, INT32_MAX), INT32_MAX);
}

TEST(GlyphMatrix, FromTheFontSpec) {
    FontSpec s{};
    s.widthFactor = 1.0f;
    GlyphMatrix m;
    MatrixFromFontSpec(&s, &m);
    EXPECT_EQ(m.a, 65536);
    EXPECT_EQ(m.b, 0);
    s.widthFactor = 0.5f;
    MatrixFromFontSpec(&s, &m);
    EXPECT_EQ(m.a, 32768);
    EXPECT_EQ(m.d, 65536);
    s.widthFactor = 1.0f;
    s.italic = 1;
    // Slant is in tenths of a degree, so 100 is 10 degrees. The italic flag adds its own shear of
    // -15 degrees; the two tangents are converted separately and then summed.
    s.slant = 100;
    MatrixFromFontSpec(&s, &m);
    int32_t t15 = int32_t(std::tan(-15.0 * M_PI / 180) * 65536), t10 = int32_t(std::tan(10.0 * M_PI / 180) * 65536);
    EXPECT_EQ(m.b, t15 + t10);
    EXPECT_EQ(m.a, 65536);
    EXPECT_EQ(m.c, 0);
    s.italic = 0;
    s.slant = 0;
    // 900 tenths are a quarter turn: the diagonal vanishes and b and c carry the whole matrix.
    s.orientation = 900;
    MatrixFromFontSpec(&s, &m);
    EXPECT_EQ(m.a, 0);
    EXPECT_EQ(m.b, 65536);
    EXPECT_EQ(m.c, -65536);
    // A slant of a right angle saturates the shear instead of overflowing it.
    s.orientation = 0;
    s.slant = -900;
    MatrixFromFontSpec(&s, &m);
    EXPECT_EQ(m.a, 65536);
    // The clamp is symmetric, so the lower limit is -INT32_MAX and not INT32_MIN.
    EXPECT_EQ(m.b, -INT32_MAX);
}

TEST(GlyphOutline, MissingBoxAndAppend) {
    SizeRecord size{};
    size.ascent = 100;
    size.missingWidth = 60;
    uint8_t box[kMissingGlyphBytes];
    ASSERT_EQ(MissingGlyphOutline(&size, box), 52);
    Flat f = Walk(std::vector<uint8_t>(box, box + 52));
    ASSERT_EQ(f.contours, 1);
    EXPECT_EQ(f.Contour(0), (Pts{{0, 0}, {0, -75}, {50, -75}, {50, 0}, {0, 0}}));
    uint8_t buffer[120];
    int32_t n = AppendOutline(buffer, 0, sizeof buffer, box, 52);
    // The first result is passed on as the used length, so the second box lands at byte 52. A
    // third would need 156 bytes and the buffer has 120.
    n = AppendOutline(buffer, n, sizeof buffer, box, 52);
    EXPECT_EQ(n, 104);
    EXPECT_EQ(AppendOutline(buffer, n, sizeof buffer, box, 52), -1);
    EXPECT_EQ(Walk(std::vector<uint8_t>(buffer, buffer + n)).contours, 2);
}

TEST(GlyphOutline, PolylinesPaintTheirLastPixel) {
    gdi::HDC dc = gdi::CreateCompatibleDC(0);
    os::bitmap::HBITMAP bm = os::bitmap::CreateBitmap(16, 8, 1, 1, nullptr);
    auto old = gdi::SelectObject(dc, bm);
    gdi::Rect all{0, 0, 16, 8};
    gdi::FillRect(dc, &all, gdi::HBRUSH(gdi::GetStockObject(gdi::WHITE_BRUSH)));
    gdi::SelectObject(dc, gdi::GetStockObject(gdi::BLACK_PEN));
    // A GDI polyline leaves out its end pixel, so 1 to 6 alone would paint only up to 5; the
    // expected row is inked from 1 to 7.
    gdi::Point pts[2] = {{1, 2}, {6, 2}};
    int32_t counts[1] = {2};
    DrawGlyphPolylines(dc, pts, counts, 1);
    std::string row, below;
    for (int x = 0; x < 9; ++x) {
        row += gdi::GetPixel(dc, x, 2) == 0 ? '#' : '.';
        below += gdi::GetPixel(dc, x, 3) == 0 ? '#' : '.';
    }
    // The last point moved one pixel on, and the pixel under it painted.
    EXPECT_EQ(row, ".#######.");
    EXPECT_EQ(below, "........." );
    // The bitmap has to be out of the context before it can be deleted.
    gdi::SelectObject(dc, old);
    gdi::DeleteObject(bm);
    gdi::DeleteDC(dc);
}

} // namespace
