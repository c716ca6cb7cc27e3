// The 2-D drawing interface: start-up and status answers, and strokes on a 32-bit context
// against librsvg's rendering of the same shapes as SVG and against cairo drawn directly.
#include <gtest/gtest.h>

#include "os/gdiplus.h"
#include "os/module.h"

#include "gdi_support.h"
#include "test_support.h"

#include <cairo.h>

#include <cmath>
#include <sstream>

namespace {

using namespace os::gdiplus;
using gditest::Canvas;

struct Started {
    uintptr_t token = 0;
    Started() {
        GdiplusStartupInput in;
        EXPECT_EQ(GdiplusStartup(&token, &in, nullptr), Ok);
    }
    ~Started() { GdiplusShutdown(token); }
};

// A white 32-bit canvas and a graphics over it.
struct Surface {
    Canvas canvas;
    GpGraphics* g = nullptr;
    Surface(int w, int h, SmoothingMode mode = SmoothingModeAntiAlias) : canvas(w, h, 32) {
        EXPECT_EQ(GdipCreateFromHDC(canvas.dc, &g), Ok);
        EXPECT_EQ(GdipGraphicsClear(g, 0xFFFFFFFFu), Ok);
        EXPECT_EQ(GdipSetSmoothingMode(g, mode), Ok);
    }
    ~Surface() { GdipDeleteGraphics(g); }
    // Pixels as 0xRRGGBB, top-down.
    std::vector<uint32_t> Pixels() const {
        std::vector<uint8_t> b = canvas.Bits();
        std::vector<uint32_t> out;
        for (int y = 0; y < canvas.h; ++y)
            for (int x = 0; x < canvas.w; ++x) out.push_back(canvas.Px(b, x, y) & 0xFFFFFFu);
        return out;
    }
};

// Pixels darker than half grey, as a mask.
std::vector<bool> Covered(const std::vector<uint32_t>& px) {
    std::vector<bool> m;
    for (uint32_t p : px) {
        int sum = static_cast<int>((p >> 16 & 255) + (p >> 8 & 255) + (p & 255));
        m.push_back(sum < 3 * 128);
    }
    return m;
}

double Overlap(const std::vector<bool>& a, const std::vector<bool>& b) {
    size_t both = 0, either = 0;
    for (size_t i = 0; i < a.size() && i < b.size(); ++i) {
        both += a[i] && b[i];
        either += a[i] || b[i];
    }
    return either ? static_cast<double>(both) / static_cast<double>(either) : 1.0;
}

// librsvg's rendering of an SVG body on white, pixels 0xRRGGBB.
std::vector<uint32_t> RenderSvg(const std::string& body, int w, int h) {
    vxtest::TempDir dir;
    std::ostringstream svg;
    svg << "<svg xmlns='http://www.w3.org/2000/svg' width='" << w << "' height='" << h << "'>"
        << "<rect width='100%' height='100%' fill='white'/>" << body << "</svg>";
    vxtest::WriteAll(dir / "a.svg", svg.str());
    std::string out = vxtest::Shell("rsvg-convert -o '" + (dir / "a.png") + "' '" + (dir / "a.svg") + "'");
    std::vector<uint32_t> px;
    cairo_surface_t* s = cairo_image_surface_create_from_png((dir / "a.png").c_str());
    if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) {
        ADD_FAILURE() << out;
        cairo_surface_destroy(s);
        return px;
    }
    cairo_surface_flush(s);
    const uint8_t* data = cairo_image_surface_get_data(s);
    int stride = cairo_image_surface_get_stride(s);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint32_t v;
            memcpy(&v, data + y * stride + 4 * x, 4);
            px.push_back(v & 0xFFFFFFu);
        }
    cairo_surface_destroy(s);
    return px;
}

// The engine's binder finds the interface as a system module until it is switched off.
TEST(GdiPlus, SystemModulePresentUntilSwitchedOff) {
    os::Handle h = os::module::LoadLibrary("gdiplus.dll");
    ASSERT_NE(h, 0u);
    os::module::FreeLibrary(h);
    os::module::SetSystemModule("gdiplus.dll", false);
    EXPECT_EQ(os::module::LoadLibrary("gdiplus.dll"), 0u);
    os::module::SetSystemModule("gdiplus.dll", true);
    h = os::module::LoadLibrary("gdiplus.dll");
    EXPECT_NE(h, 0u);
    os::module::FreeLibrary(h);
}

TEST(GdiPlus, StartUpTokensAndFailures) {
    uintptr_t token = 77;
    GdiplusStartupInput in;
    EXPECT_EQ(GdiplusStartup(nullptr, &in, nullptr), InvalidParameter);
    EXPECT_EQ(GdiplusStartup(&token, nullptr, nullptr), InvalidParameter);
    in.GdiplusVersion = 2;
    EXPECT_EQ(GdiplusStartup(&token, &in, nullptr), UnsupportedGdiplusVersion);
    EXPECT_EQ(token, 0u);
    in.GdiplusVersion = 1;

    Canvas c(8, 8, 32);
    GpGraphics* g = reinterpret_cast<GpGraphics*>(1);
    EXPECT_EQ(GdipCreateFromHDC(c.dc, &g), GdiplusNotInitialized);
    EXPECT_EQ(g, nullptr);

    uintptr_t a = 0, b = 0;
    ASSERT_EQ(GdiplusStartup(&a, &in, nullptr), Ok);
    ASSERT_EQ(GdiplusStartup(&b, &in, nullptr), Ok);
    EXPECT_NE(a, 0u);
    EXPECT_NE(a, b);
    SetFailures(kFailStartup);
    EXPECT_EQ(GdiplusStartup(&token, &in, nullptr), GenericError);
    SetFailures(kFailGraphics);
    EXPECT_EQ(GdiplusStartup(&token, &in, nullptr), Ok);
    EXPECT_EQ(GdipCreateFromHDC(c.dc, &g), GenericError);
    SetFailures(0);
    GdiplusShutdown(token);
    EXPECT_EQ(GdipCreateFromHDC(0, &g), OutOfMemory);
    ASSERT_EQ(GdipCreateFromHDC(c.dc, &g), Ok);
    HDC back = 0;
    EXPECT_EQ(GdipGetDC(g, &back), Ok);
    EXPECT_EQ(back, c.dc);
    EXPECT_EQ(GdipDeleteGraphics(g), Ok);
    // One token still live keeps the interface started.
    GdiplusShutdown(a);
    ASSERT_EQ(GdipCreateFromHDC(c.dc, &g), Ok);
    GdipDeleteGraphics(g);
    GdiplusShutdown(b);
    EXPECT_EQ(GdipCreateFromHDC(c.dc, &g), GdiplusNotInitialized);
}

TEST(GdiPlus, ArgumentsAreChecked) {
    Started s;
    int before = LiveObjects();
    GpPen* pen = nullptr;
    EXPECT_EQ(GdipCreatePen1(0xFF000000u, -1, UnitWorld, &pen), InvalidParameter);
    EXPECT_EQ(GdipCreatePen1(0xFF000000u, NAN, UnitWorld, &pen), InvalidParameter);
    EXPECT_EQ(GdipCreatePen1(0xFF000000u, 1, UnitInch, &pen), InvalidParameter);
    ASSERT_EQ(GdipCreatePen1(0xFF000000u, 2, UnitPixel, &pen), Ok);
    EXPECT_EQ(GdipSetPenStartCap(pen, static_cast<LineCap>(4)), InvalidParameter);
    EXPECT_EQ(GdipSetPenLineJoin(pen, static_cast<LineJoin>(4)), InvalidParameter);
    EXPECT_EQ(GdipSetPenDashStyle(pen, static_cast<DashStyle>(6)), InvalidParameter);
    REAL zero[2] = {0, 0}, neg[2] = {1, -1}, ok[3] = {2, 1, 0.5f};
    EXPECT_EQ(GdipSetPenDashArray(pen, zero, 2), InvalidParameter);
    EXPECT_EQ(GdipSetPenDashArray(pen, neg, 2), InvalidParameter);
    EXPECT_EQ(GdipSetPenDashArray(pen, ok, 0), InvalidParameter);
    DashStyle style;
    EXPECT_EQ(GdipGetPenDashStyle(pen, &style), Ok);
    EXPECT_EQ(style, DashStyleSolid);
    ASSERT_EQ(GdipSetPenDashArray(pen, ok, 3), Ok);
    EXPECT_EQ(GdipGetPenDashStyle(pen, &style), Ok);
    EXPECT_EQ(style, DashStyleCustom);
    ASSERT_EQ(GdipSetPenDashStyle(pen, DashStyleDashDot), Ok);
    int count = 0;
    EXPECT_EQ(GdipGetPenDashCount(pen, &count), Ok);
    EXPECT_EQ(count, 4);
    REAL got[4];
    EXPECT_EQ(GdipGetPenDashArray(pen, got, 3), InvalidParameter);
    EXPECT_EQ(GdipGetPenDashArray(pen, got, 4), Ok);
    EXPECT_EQ(got[0], 3);
    REAL miter = 0;
    EXPECT_EQ(GdipSetPenMiterLimit(pen, 0.25f), Ok);
    EXPECT_EQ(GdipGetPenMiterLimit(pen, &miter), Ok);
    EXPECT_EQ(miter, 1);

    Canvas c(8, 8, 32);
    GpGraphics* g = nullptr;
    ASSERT_EQ(GdipCreateFromHDC(c.dc, &g), Ok);
    PointF pts[2] = {{1, 1}, {NAN, 2}};
    EXPECT_EQ(GdipDrawLines(g, pen, pts, 1), InvalidParameter);
    EXPECT_EQ(GdipDrawLines(g, pen, pts, 2), InvalidParameter);
    EXPECT_EQ(GdipDrawLines(g, nullptr, pts, 2), InvalidParameter);
    EXPECT_EQ(GdipSetSmoothingMode(g, SmoothingModeInvalid), InvalidParameter);
    SmoothingMode mode;
    EXPECT_EQ(GdipSetSmoothingMode(g, SmoothingModeHighQuality), Ok);
    EXPECT_EQ(GdipGetSmoothingMode(g, &mode), Ok);
    EXPECT_EQ(mode, SmoothingModeAntiAlias);
    EXPECT_EQ(GdipTranslateWorldTransform(g, 1, 1, static_cast<MatrixOrder>(2)), InvalidParameter);
    GpPath* path = nullptr;
    EXPECT_EQ(GdipCreatePath(static_cast<FillMode>(2), &path), InvalidParameter);
    ASSERT_EQ(GdipCreatePath(FillModeWinding, &path), Ok);
    EXPECT_EQ(GdipAddPathLine(path, 0, 0, 5, 0), Ok);
    EXPECT_EQ(GdipAddPathLine(path, 5, 0, 5, 5), Ok);   // continues: the shared point once
    EXPECT_EQ(GdipGetPointCount(path, &count), Ok);
    EXPECT_EQ(count, 3);
    // A curve whose control points leave the float range (far points, a large tension) is
    // refused, not drawn through infinities.
    const PointF far[3] = {{-3e38f, 0}, {3e38f, 1}, {3e38f, 2}};
    const PointF near[3] = {{0, 0}, {4, 4}, {8, 0}};
    EXPECT_EQ(GdipAddPathCurve2(path, far, 3, 2), InvalidParameter);
    EXPECT_EQ(GdipAddPathClosedCurve2(path, far, 3, 2), InvalidParameter);
    EXPECT_EQ(GdipAddPathCurve2(path, near, 3, 3e38f), InvalidParameter);
    EXPECT_EQ(GdipDrawCurve2(g, pen, far, 3, 2), InvalidParameter);
    EXPECT_EQ(GdipDrawClosedCurve2(g, pen, near, 3, -3e38f), InvalidParameter);
    GpSolidFill* fill = nullptr;
    ASSERT_EQ(GdipCreateSolidFill(0xFF000000u, &fill), Ok);
    EXPECT_EQ(GdipFillClosedCurve2(g, reinterpret_cast<GpBrush*>(fill), far, 3, 2, FillModeAlternate), InvalidParameter);
    EXPECT_EQ(GdipDrawCurve2(g, pen, near, 3, 0.5f), Ok);
    GdipDeleteBrush(reinterpret_cast<GpBrush*>(fill));
    EXPECT_EQ(GdipGetPointCount(path, &count), Ok);
    EXPECT_EQ(count, 3);
    GpMatrix* m = nullptr;
    ASSERT_EQ(GdipCreateMatrix2(0, 0, 0, 0, 1, 1, &m), Ok);
    EXPECT_EQ(GdipInvertMatrix(m), InvalidParameter);
    EXPECT_EQ(LiveObjects(), before + 4);
    GdipDeleteMatrix(m);
    GdipDeletePath(path);
    GdipDeleteGraphics(g);
    GdipDeletePen(pen);
    EXPECT_EQ(LiveObjects(), before);
}

// An ellipse, pie or arc far larger than the target is drawn by its chords: cairo would
// split its curve into segments by the millions. The fill still covers the target, and a
// huge world scale counts as a huge size.
TEST(GdiPlus, HugeCurvesAreDrawnByTheirChords) {
    Started s;
    Canvas c(8, 8, 32);
    GpGraphics* g = nullptr;
    ASSERT_EQ(GdipCreateFromHDC(c.dc, &g), Ok);
    GpSolidFill* fill = nullptr;
    ASSERT_EQ(GdipCreateSolidFill(0xFF000000u, &fill), Ok);
    auto* brush = reinterpret_cast<GpBrush*>(fill);
    EXPECT_EQ(GdipFillEllipse(g, brush, -1e30f + 4, -1e30f + 4, 2e30f, 2e30f), Ok);
    EXPECT_EQ(os::gdi::GetPixel(c.dc, 4, 4), 0u);
    EXPECT_EQ(GdipGraphicsClear(g, 0xFFFFFFFFu), Ok);
    EXPECT_EQ(GdipFillPie(g, brush, -3e20f, -3e20f, 6e20f, 6e20f, 0, 90), Ok);
    // A radius past any chord's angle, swept or not.
    GpPath* path = nullptr;
    ASSERT_EQ(GdipCreatePath(FillModeAlternate, &path), Ok);
    EXPECT_EQ(GdipAddPathPie(path, -1e38f, -1e38f, 2e38f, 2e38f, 0, 0), Ok);
    EXPECT_EQ(GdipAddPathArc(path, -1e38f, -1e38f, 2e38f, 2e38f, 0, 90), Ok);
    int count = 0;
    EXPECT_EQ(GdipGetPointCount(path, &count), Ok);
    EXPECT_LE(count, 8200);
    GdipDeletePath(path);
    EXPECT_EQ(GdipScaleWorldTransform(g, 1e25f, 1e25f, MatrixOrderPrepend), Ok);
    EXPECT_EQ(GdipFillEllipse(g, brush, -1, -1, 2, 2), Ok);
    GpPen* pen = nullptr;
    ASSERT_EQ(GdipCreatePen1(0xFF000000u, 1, UnitWorld, &pen), Ok);
    EXPECT_EQ(GdipDrawArc(g, pen, -1, -1, 2, 2, 10, 300), Ok);
    // Dashed and inset, round a closed figure of that size.
    const REAL dashes[2] = {3, 1};
    EXPECT_EQ(GdipSetPenDashArray(pen, dashes, 2), Ok);
    EXPECT_EQ(GdipSetPenMode(pen, PenAlignmentInset), Ok);
    EXPECT_EQ(GdipResetWorldTransform(g), Ok);
    EXPECT_EQ(GdipDrawPie(g, pen, -1e7f, -1e7f, 2e7f, 2e7f, 0, 300), Ok);
    EXPECT_EQ(GdipDrawEllipse(g, pen, -1e7f, -1e7f, 2e7f, 2e7f), Ok);
    // Undashed, inset and round-joined, round a closed figure past cairo's clipping range.
    GdipDeletePen(pen);
    ASSERT_EQ(GdipCreatePen1(0xFF000000u, 48, UnitPixel, &pen), Ok);
    EXPECT_EQ(GdipSetPenMode(pen, PenAlignmentInset), Ok);
    EXPECT_EQ(GdipSetPenLineJoin(pen, LineJoinRound), Ok);
    EXPECT_EQ(GdipDrawPie(g, pen, -1.09e24f, -1.09e24f, 5.45e23f, 5.45e23f, 0, 360), Ok);
    EXPECT_EQ(GdipDrawEllipse(g, pen, -1.09e24f, -1.09e24f, 5.45e23f, 5.45e23f), Ok);
    GdipDeletePen(pen);
    ASSERT_EQ(GdipCreatePen1(0xFF000000u, 1, UnitWorld, &pen), Ok);
    // A world transform that flattens the plane draws nothing.
    GpMatrix* flat = nullptr;
    ASSERT_EQ(GdipCreateMatrix2(35.3f, -34.0f, 3.06e-39f, 3.18e-39f, 0, 0, &flat), Ok);
    EXPECT_EQ(GdipSetWorldTransform(g, flat), Ok);
    EXPECT_EQ(GdipGraphicsClear(g, 0xFFFFFFFFu), Ok);
    EXPECT_EQ(GdipDrawEllipse(g, pen, 0, -30, 1, 64), Ok);
    EXPECT_EQ(GdipFillEllipse(g, brush, 0, -30, 1, 64), Ok);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) EXPECT_EQ(os::gdi::GetPixel(c.dc, x, y), 0xFFFFFFu) << x << "," << y;
    GdipDeleteMatrix(flat);
    GdipDeletePen(pen);
    GdipDeleteBrush(brush);
    GdipDeleteGraphics(g);
}

// Dashed strokes under a world transform that all but flattens the plane end at once (cairo
// dashed each for minutes, measuring its segments through the transform's inverse), whatever
// the pen's alignment and the figure, and lay their dashes within the solid stroke.
TEST(GdiPlus, DashedStrokesUnderANearlyFlatWorldEndAtOnce) {
    Started s;
    enum Shape { TwoPointPolygon, Pie, Triangle, Ellipse };
    struct Case {
        const char* name;
        float thin;   // the transform's second row, both entries scaled alike
        PenAlignment alignment;
        Shape figure;
    } cases[] = {
        {"inset pen round a two-point polygon", 2.287e-11f, PenAlignmentInset, TwoPointPolygon},
        {"inset pen round a pie", 3.6592e-10f, PenAlignmentInset, Pie},
        {"inset pen round an ellipse", 3.6592e-10f, PenAlignmentInset, Ellipse},
        {"centred pen round a triangle", 2.287e-11f, PenAlignmentCenter, Triangle},
        {"centred pen round a pie", 3.6592e-10f, PenAlignmentCenter, Pie},
    };
    // The pixels the figure's stroke changes, dashed or solid.
    auto draw = [](const Case& k, DashStyle style) {
        Canvas c(48, 48, 8);
        GpGraphics* g = nullptr;
        EXPECT_EQ(GdipCreateFromHDC(c.dc, &g), Ok);
        GpMatrix* thin = nullptr;
        EXPECT_EQ(GdipCreateMatrix2(35.1646f, -33.8655f, k.thin, k.thin * 1.03836f, 0, 0, &thin), Ok);
        EXPECT_EQ(GdipSetWorldTransform(g, thin), Ok);
        GpPen* pen = nullptr;
        EXPECT_EQ(GdipCreatePen1(0x41400000u, 3.26172f, UnitWorld, &pen), Ok);
        EXPECT_EQ(GdipSetPenDashStyle(pen, style), Ok);
        EXPECT_EQ(GdipSetPenMode(pen, k.alignment), Ok);
        EXPECT_EQ(GdipSetPenMiterLimit(pen, 196), Ok);
        switch (k.figure) {
        case TwoPointPolygon: {
            const PointF two[2] = {{3.26172f, 3.26172f}, {-63.5039f, 1.4013e-45f}};
            EXPECT_EQ(GdipDrawPolygon(g, pen, two, 2), Ok);
            break;
        }
        case Triangle: {
            const PointF three[3] = {{3.26172f, 3.26172f}, {-63.5039f, 1.4013e-45f}, {20, -40}};
            EXPECT_EQ(GdipDrawPolygon(g, pen, three, 3), Ok);
            break;
        }
        case Pie: EXPECT_EQ(GdipDrawPie(g, pen, -31.7461f, 6.30078f, 46.4023f, 1.25391f, 30, -120), Ok); break;
        case Ellipse: EXPECT_EQ(GdipDrawEllipse(g, pen, -31.7461f, 6.30078f, 46.4023f, 1.25391f), Ok); break;
        }
        GdipDeletePen(pen);
        GdipDeleteMatrix(thin);
        GdipDeleteGraphics(g);
        return c.Bits();
    };
    const std::vector<uint8_t> blank = Canvas(48, 48, 8).Bits();
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        const std::vector<uint8_t> dashed = draw(k, DashStyleDashDot), solid = draw(k, DashStyleSolid);
        ASSERT_EQ(dashed.size(), solid.size());
        // The dashes lie within the solid stroke: each byte as it was or as the solid pen left it.
        for (size_t i = 0; i < dashed.size(); ++i)
            EXPECT_TRUE(dashed[i] == blank[i] || dashed[i] == solid[i]) << i;
    }
}

// A dashed line far longer than the target (more dashes than cairo could lay one by one)
// shows the dashes it would have there: the same pixels as the short line through the
// target from the same phase.
TEST(GdiPlus, DashesOfAHugeLineKeepTheirPhaseOnTheTarget) {
    Started s;
    auto row = [](float from, float to) {
        Canvas c(16, 4, 32);
        GpGraphics* g = nullptr;
        EXPECT_EQ(GdipCreateFromHDC(c.dc, &g), Ok);
        GdipSetSmoothingMode(g, SmoothingModeNone);
        GdipGraphicsClear(g, 0xFFFFFFFFu);
        GpPen* pen = nullptr;
        EXPECT_EQ(GdipCreatePen1(0xFF000000u, 1, UnitPixel, &pen), Ok);
        const REAL dashes[2] = {2, 2};
        EXPECT_EQ(GdipSetPenDashArray(pen, dashes, 2), Ok);
        EXPECT_EQ(GdipDrawLine(g, pen, from, 1.5f, to, 1.5f), Ok);
        std::vector<uint32_t> out;
        for (int x = 0; x < 16; ++x) out.push_back(os::gdi::GetPixel(c.dc, x, 1));
        GdipDeletePen(pen);
        GdipDeleteGraphics(g);
        return out;
    };
    const std::vector<uint32_t> near = row(0, 16), far = row(-1e9f, 1e9f);
    EXPECT_NE(std::count(near.begin(), near.end(), 0u), 0);
    EXPECT_NE(std::count(near.begin(), near.end(), 0xFFFFFFu), 0);
    EXPECT_EQ(far, near);
}

// Another depth draws through a 32-bit copy: 24 bits hold what 32 bits show, and pixels
// outside the changed box keep their bytes (a palette's odd entries included).
TEST(GdiPlus, OtherDepthsGetTheSamePicture) {
    Started s;
    auto draw = [](int bits, std::vector<uint32_t>* out, std::vector<uint8_t>* before, std::vector<uint8_t>* after) {
        Canvas c(40, 30, bits);
        std::mt19937 rng(5);
        c.Fill(rng);
        *before = c.Bits();
        GpGraphics* g = nullptr;
        ASSERT_EQ(GdipCreateFromHDC(c.dc, &g), Ok);
        ASSERT_EQ(GdipSetSmoothingMode(g, SmoothingModeAntiAlias), Ok);
        os::gdi::SetMapMode(c.dc, os::gdi::MM_LOMETRIC);   // the copy goes back in device pixels
        GpPen* pen = nullptr;
        ASSERT_EQ(GdipCreatePen1(0xFF102030u, 3, UnitWorld, &pen), Ok);
        PointF pts[3] = {{5, 5}, {20, 12}, {12, 18}};
        ASSERT_EQ(GdipDrawLines(g, pen, pts, 3), Ok);
        GdipDeletePen(pen);
        GdipDeleteGraphics(g);
        *after = c.Bits();
        out->clear();
        for (int y = 0; y < c.h; ++y)
            for (int x = 0; x < c.w; ++x) out->push_back(c.Px(*after, x, y) & 0xFFFFFFu);
    };
    std::vector<uint32_t> p24, p32;
    std::vector<uint8_t> b24, a24, b32, a32, b8, a8;
    draw(24, &p24, &b24, &a24);
    draw(32, &p32, &b32, &a32);
    ASSERT_FALSE(HasFatalFailure());
    size_t changed = 0;
    for (size_t i = 0; i < p24.size(); ++i) changed += p24[i] == 0x102030u;
    EXPECT_GT(changed, 20u);
    // Same picture where the line went; both start from the same random rows only at 24
    // bits, so compare the drawn pixels through the 32-bit run's own start.
    std::vector<uint32_t> d24, d32;
    for (size_t i = 0; i < p24.size(); ++i) {
        uint32_t was24 = static_cast<uint32_t>(b24[(i / 40) * os::bitmap::DibRowBytes(40, 24) + (i % 40) * 3] |
                                               b24[(i / 40) * os::bitmap::DibRowBytes(40, 24) + (i % 40) * 3 + 1] << 8 |
                                               b24[(i / 40) * os::bitmap::DibRowBytes(40, 24) + (i % 40) * 3 + 2] << 16);
        if (p24[i] == 0x102030u) EXPECT_EQ(p32[i], 0x102030u) << i;
        if (i % 40 > 30 || i / 40 > 25) EXPECT_EQ(p24[i], was24) << i;   // beyond the line's box
    }
    // An 8-bit context: pixels away from the line keep their indices.
    std::vector<uint32_t> p8;
    draw(8, &p8, &b8, &a8);
    size_t rb = os::bitmap::DibRowBytes(40, 8);
    for (int y = 24; y < 30; ++y)
        for (int x = 0; x < 40; ++x) EXPECT_EQ(a8[y * rb + x], b8[y * rb + x]) << x << "," << y;
}

TEST(GdiPlus, MatricesComposeAsRows) {
    Started s;
    GpMatrix* m = nullptr;
    ASSERT_EQ(GdipCreateMatrix(&m), Ok);
    // Prepend applies the new operation first: scale, then translate.
    ASSERT_EQ(GdipTranslateMatrix(m, 10, 0, MatrixOrderPrepend), Ok);
    ASSERT_EQ(GdipScaleMatrix(m, 2, 3, MatrixOrderPrepend), Ok);
    PointF p[1] = {{1, 1}};
    ASSERT_EQ(GdipTransformMatrixPoints(m, p, 1), Ok);
    EXPECT_FLOAT_EQ(p[0].X, 12);
    EXPECT_FLOAT_EQ(p[0].Y, 3);
    ASSERT_EQ(GdipRotateMatrix(m, 90, MatrixOrderAppend), Ok);   // then a quarter turn
    p[0] = {1, 1};
    ASSERT_EQ(GdipTransformMatrixPoints(m, p, 1), Ok);
    EXPECT_NEAR(p[0].X, -3, 1e-5);
    EXPECT_NEAR(p[0].Y, 12, 1e-5);
    REAL e[6];
    ASSERT_EQ(GdipGetMatrixElements(m, e), Ok);
    EXPECT_NEAR(e[0], 0, 1e-6);    // m11
    EXPECT_NEAR(e[1], 2, 1e-6);    // m12
    EXPECT_NEAR(e[2], -3, 1e-6);   // m21
    EXPECT_NEAR(e[5], 10, 1e-5);   // dy
    GdipDeleteMatrix(m);
}

// A pen of the table drawn as a polyline, and the same stroke in SVG.
struct StrokeCase {
    const char* name;
    float width;
    LineCap cap;
    LineJoin join;
    DashStyle dash;
    const char* svgCap;
    const char* svgJoin;
    const char* svgDash;   // in widths
    float rotate;          // world transform, degrees about the centre
};

TEST(GdiPlus, StrokesCoverWhatLibrsvgCovers) {
    Started s;
    const StrokeCase cases[] = {
        {"flat miter", 6, LineCapFlat, LineJoinMiter, DashStyleSolid, "butt", "miter", "", 0},
        {"square bevel", 6, LineCapSquare, LineJoinBevel, DashStyleSolid, "square", "bevel", "", 0},
        {"round round", 8, LineCapRound, LineJoinRound, DashStyleSolid, "round", "round", "", 0},
        {"dash", 4, LineCapFlat, LineJoinMiter, DashStyleDash, "butt", "miter", "3 1", 0},
        {"dot", 4, LineCapFlat, LineJoinMiter, DashStyleDot, "butt", "miter", "1 1", 0},
        {"dash dot", 4, LineCapFlat, LineJoinBevel, DashStyleDashDot, "butt", "bevel", "3 1 1 1", 0},
        {"dash dot dot", 4, LineCapFlat, LineJoinRound, DashStyleDashDotDot, "butt", "round", "3 1 1 1 1 1", 0},
        {"rotated", 5, LineCapSquare, LineJoinMiter, DashStyleSolid, "square", "miter", "", 30},
        {"rotated dash", 3, LineCapFlat, LineJoinMiter, DashStyleDash, "butt", "miter", "3 1", -45},
    };
    const PointF pts[] = {{20, 20}, {100, 30}, {60, 90}, {130, 100}, {140, 20}};
    const int w = 160, h = 120;
    for (const StrokeCase& c : cases) {
        SCOPED_TRACE(c.name);
        Surface surf(w, h);
        GpPen* pen = nullptr;
        ASSERT_EQ(GdipCreatePen1(0xFF000000u, c.width, UnitWorld, &pen), Ok);
        ASSERT_EQ(GdipSetPenLineCap197819(pen, c.cap, c.cap, DashCapFlat), Ok);
        ASSERT_EQ(GdipSetPenLineJoin(pen, c.join), Ok);
        ASSERT_EQ(GdipSetPenDashStyle(pen, c.dash), Ok);
        if (c.rotate != 0) {
            ASSERT_EQ(GdipTranslateWorldTransform(surf.g, -80, -60, MatrixOrderAppend), Ok);
            ASSERT_EQ(GdipRotateWorldTransform(surf.g, c.rotate, MatrixOrderAppend), Ok);
            ASSERT_EQ(GdipTranslateWorldTransform(surf.g, 80, 60, MatrixOrderAppend), Ok);
        }
        ASSERT_EQ(GdipDrawLines(surf.g, pen, pts, 5), Ok);
        GdipDeletePen(pen);

        // Pixel centres lie on whole numbers here and on halves in SVG.
        std::ostringstream svg;
        svg << "<g transform='translate(0.5 0.5) rotate(" << c.rotate << " 80 60)'><polyline points='";
        for (const PointF& p : pts) svg << p.X << "," << p.Y << " ";
        svg << "' fill='none' stroke='black' stroke-width='" << c.width << "' stroke-linecap='" << c.svgCap
            << "' stroke-linejoin='" << c.svgJoin << "' stroke-miterlimit='10'";
        if (*c.svgDash) {
            std::istringstream in(c.svgDash);
            svg << " stroke-dasharray='";
            for (float v; in >> v;) svg << v * c.width << " ";
            svg << "'";
        }
        svg << "/></g>";
        std::vector<bool> ours = Covered(surf.Pixels()), peer = Covered(RenderSvg(svg.str(), w, h));
        EXPECT_GE(Overlap(ours, peer), 0.95);
    }
}

TEST(GdiPlus, AliasedAndThinPensLandOnPixelCentres) {
    Started s;
    Surface surf(20, 12, SmoothingModeNone);
    GpPen* pen = nullptr;
    ASSERT_EQ(GdipCreatePen1(0xFF0000FFu, 0, UnitWorld, &pen), Ok);   // blue, a hairline
    ASSERT_EQ(GdipDrawLine(surf.g, pen, 2, 3, 15, 3), Ok);
    ASSERT_EQ(GdipSetPenWidth(pen, 0.2f), Ok);                        // thinner than a pixel
    ASSERT_EQ(GdipDrawLine(surf.g, pen, 2, 7, 15, 7), Ok);
    ASSERT_EQ(GdipSetPenWidth(pen, 3), Ok);                           // rows 8.5 to 11.5: 9, 10, 11
    ASSERT_EQ(GdipSetPenColor(pen, 0xFF00FF00u), Ok);
    ASSERT_EQ(GdipDrawLine(surf.g, pen, 2, 10, 15, 10), Ok);
    GdipDeletePen(pen);
    std::vector<uint32_t> px = surf.Pixels();
    for (int y = 0; y < 12; ++y) {
        uint32_t expect = y == 3 || y == 7 ? 0x0000FFu : y >= 9 ? 0x00FF00u : 0xFFFFFFu;
        for (int x = 3; x < 15; ++x) EXPECT_EQ(px[y * 20 + x], expect) << x << "," << y;
        EXPECT_EQ(px[y * 20 + 0], 0xFFFFFFu);
        EXPECT_EQ(px[y * 20 + 19], 0xFFFFFFu);
    }
}

// Ends of different caps: the same bytes as cairo told directly (flat stroke, each end's
// shape beside it, one translucent coverage); the same bytes again on a second run.
// Ends that differ are drawn in a group of the stroke's own box: a sharp join's miter tip,
// far outside the points' box, and a wide pen's ends stay whole.
TEST(GdiPlus, MixedCapsMatchCairoAndRepeat) {
    Started s;
    struct Case {
        const char* name;
        int w, h;
        float width, miter;
        std::vector<PointF> pts;
    } cases[] = {
        {"bend", 90, 50, 10, 10, {{15, 15}, {50, 35}, {75, 12}}},
        {"sharp miter", 120, 140, 8, 10, {{20, 20}, {60, 30}, {20, 40}}},
        {"wide short", 80, 80, 30, 10, {{38, 40}, {42, 41}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int w = c.w, h = c.h;
        auto draw = [&](std::vector<uint32_t>* out) {
            Surface surf(w, h);
            GpPen* pen = nullptr;
            ASSERT_EQ(GdipCreatePen1(0x80FF0000u, c.width, UnitWorld, &pen), Ok);
            ASSERT_EQ(GdipSetPenLineCap197819(pen, LineCapRound, LineCapSquare, DashCapFlat), Ok);
            ASSERT_EQ(GdipSetPenMiterLimit(pen, c.miter), Ok);
            ASSERT_EQ(GdipDrawLines(surf.g, pen, c.pts.data(), int(c.pts.size())), Ok);
            GdipDeletePen(pen);
            *out = surf.Pixels();
        };
        std::vector<uint32_t> first, second;
        draw(&first);
        draw(&second);
        EXPECT_EQ(first, second);

        cairo_surface_t* cs = cairo_image_surface_create(CAIRO_FORMAT_RGB24, w, h);
        cairo_t* cr = cairo_create(cs);
        cairo_set_source_rgb(cr, 1, 1, 1);
        cairo_paint(cr);
        cairo_translate(cr, 0.5, 0.5);
        cairo_set_antialias(cr, CAIRO_ANTIALIAS_GRAY);
        cairo_push_group(cr);
        cairo_set_line_width(cr, c.width);
        cairo_set_miter_limit(cr, c.miter);
        cairo_move_to(cr, c.pts[0].X, c.pts[0].Y);
        for (size_t i = 1; i < c.pts.size(); ++i) cairo_line_to(cr, c.pts[i].X, c.pts[i].Y);
        cairo_stroke(cr);
        auto cap = [&](PointF at, PointF from, cairo_line_cap_t lc) {
            double dx = at.X - from.X, dy = at.Y - from.Y, len = std::hypot(dx, dy);
            double k = std::min(c.width / 2.0, len) / len;
            cairo_set_line_cap(cr, lc);
            cairo_move_to(cr, at.X - dx * k, at.Y - dy * k);
            cairo_line_to(cr, at.X, at.Y);
            cairo_stroke(cr);
        };
        cap(c.pts.front(), c.pts[1], CAIRO_LINE_CAP_ROUND);
        cap(c.pts.back(), c.pts[c.pts.size() - 2], CAIRO_LINE_CAP_SQUARE);
        cairo_pattern_t* mask = cairo_pop_group(cr);
        cairo_set_source_rgba(cr, 1, 0, 0, 128 / 255.0);
        cairo_mask(cr, mask);
        cairo_pattern_destroy(mask);
        cairo_surface_flush(cs);
        std::vector<uint32_t> ref;
        const uint8_t* data = cairo_image_surface_get_data(cs);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                uint32_t v;
                memcpy(&v, data + y * cairo_image_surface_get_stride(cs) + 4 * x, 4);
                ref.push_back(v & 0xFFFFFFu);
            }
        cairo_destroy(cr);
        cairo_surface_destroy(cs);
        EXPECT_EQ(first, ref);
        if (c.pts.size() == 3 && c.miter == 10 && c.width == 10) {
            // The cap over its line's end is covered once: the same pink as the middle.
            uint32_t middle = first[25 * w + 32];
            EXPECT_EQ(first[15 * w + 15], middle);
            EXPECT_EQ(first[12 * w + 75], middle);
        }
    }
}

TEST(GdiPlus, ClipAndBottomUpRowsFollowTheContext) {
    Started s;
    Surface surf(30, 20, SmoothingModeNone);
    os::gdi::HRGN clip = os::gdi::CreateRectRgn(10, 0, 20, 20);
    ASSERT_NE(os::gdi::SelectClipRgn(surf.canvas.dc, clip), os::gdi::ERROR);
    os::gdi::DeleteObject(clip);
    GpPen* pen = nullptr;
    ASSERT_EQ(GdipCreatePen1(0xFF000000u, 1, UnitWorld, &pen), Ok);
    ASSERT_EQ(GdipDrawLine(surf.g, pen, 0, 4, 29, 4), Ok);
    std::vector<uint32_t> px = surf.Pixels();
    for (int x = 0; x < 30; ++x) EXPECT_EQ(px[4 * 30 + x], x >= 10 && x < 20 ? 0u : 0xFFFFFFu) << x;

    // A bottom-up DIB section: the line still lies on row 4 from the top.
    os::bitmap::BitmapInfoHeader hdr;
    hdr.width = 30;
    hdr.height = 20;
    hdr.bitCount = 32;
    void* bits = nullptr;
    HDC dc = os::gdi::CreateCompatibleDC(0);
    os::bitmap::HBITMAP bm = os::gdi::CreateDIBSection(dc, &hdr, nullptr, os::bitmap::DIB_RGB_COLORS, &bits);
    ASSERT_NE(bm, 0u);
    os::bitmap::HBITMAP old = os::gdi::SelectObject(dc, bm);
    GpGraphics* g = nullptr;
    ASSERT_EQ(GdipCreateFromHDC(dc, &g), Ok);
    ASSERT_EQ(GdipGraphicsClear(g, 0xFFFFFFFFu), Ok);
    ASSERT_EQ(GdipDrawLine(g, pen, 2, 4, 25, 4), Ok);
    EXPECT_EQ(os::gdi::GetPixel(dc, 10, 4), 0u);
    EXPECT_EQ(os::gdi::GetPixel(dc, 10, 15), 0xFFFFFFu);
    EXPECT_EQ(os::gdi::GetPixel(dc, 10, 3), 0xFFFFFFu);
    GdipDeleteGraphics(g);
    os::gdi::SelectObject(dc, old);
    os::gdi::DeleteObject(bm);
    os::gdi::DeleteDC(dc);
    GdipDeletePen(pen);
}

} // namespace

namespace {

// Each call borrows the context's clip as a region; none of them stays behind.
TEST(GdiPlus, DrawingLeavesNoObjectsBehind) {
    Started s;
    Surface surf(64, 64);
    os::gdi::HRGN clip = os::gdi::CreateRectRgn(4, 4, 60, 60);
    os::gdi::SelectClipRgn(surf.canvas.dc, clip);
    os::gdi::DeleteObject(clip);
    size_t objects = os::gdi::ObjectCount();
    int live = LiveObjects();
    GpPen* pen = nullptr;
    ASSERT_EQ(GdipCreatePen1(0xFF000000u, 2, UnitWorld, &pen), Ok);
    ASSERT_EQ(GdipSetPenLineCap197819(pen, LineCapTriangle, LineCapRound, DashCapFlat), Ok);
    for (int i = 0; i < 1000; ++i) ASSERT_EQ(GdipDrawLine(surf.g, pen, REAL(i % 60), 2, 30, REAL(i % 50)), Ok);
    GdipDeletePen(pen);
    EXPECT_EQ(os::gdi::ObjectCount(), objects);
    EXPECT_EQ(LiveObjects(), live);
}

} // namespace

namespace {

// The page transform: half an inch down at the context's 96 dpi is row 48; a page scale
// of 100 / dpi in display units makes a world unit 100 / 96 pixels.
TEST(GdiPlus, PageUnitAndScalePlaceWorldUnits) {
    Started s;
    Surface surf(120, 120, SmoothingModeNone);
    REAL dpi = 0;
    ASSERT_EQ(GdipGetDpiX(surf.g, &dpi), Ok);
    ASSERT_EQ(dpi, 96);
    Unit unit;
    ASSERT_EQ(GdipGetPageUnit(surf.g, &unit), Ok);
    EXPECT_EQ(unit, UnitDisplay);
    EXPECT_EQ(GdipSetPageUnit(surf.g, UnitWorld), InvalidParameter);
    EXPECT_EQ(GdipSetPageScale(surf.g, 0), InvalidParameter);
    EXPECT_EQ(GdipSetCompositingQuality(surf.g, CompositingQualityInvalid), InvalidParameter);
    EXPECT_EQ(GdipSetCompositingQuality(surf.g, CompositingQualityHighQuality), Ok);
    CompositingQuality quality;
    EXPECT_EQ(GdipGetCompositingQuality(surf.g, &quality), Ok);
    EXPECT_EQ(quality, CompositingQualityHighQuality);
    EXPECT_EQ(GdipSetCompositingMode(surf.g, static_cast<CompositingMode>(2)), InvalidParameter);
    GpPen* pen = nullptr;
    ASSERT_EQ(GdipCreatePen1(0xFF000000u, 0, UnitWorld, &pen), Ok);
    ASSERT_EQ(GdipSetPageUnit(surf.g, UnitInch), Ok);
    ASSERT_EQ(GdipDrawLine(surf.g, pen, 0.1f, 0.5f, 1.0f, 0.5f), Ok);
    ASSERT_EQ(GdipSetPageUnit(surf.g, UnitDisplay), Ok);
    ASSERT_EQ(GdipSetPageScale(surf.g, 100 / dpi), Ok);
    ASSERT_EQ(GdipDrawLine(surf.g, pen, 25, 10, 25, 110), Ok);   // 26.04: column 26
    GdipDeletePen(pen);
    std::vector<uint32_t> px = surf.Pixels();
    EXPECT_EQ(px[48 * 120 + 60], 0u);
    EXPECT_EQ(px[47 * 120 + 60], 0xFFFFFFu);
    EXPECT_EQ(px[49 * 120 + 60], 0xFFFFFFu);
    EXPECT_EQ(px[30 * 120 + 26], 0u);
    EXPECT_EQ(px[30 * 120 + 25], 0xFFFFFFu);
    EXPECT_EQ(px[30 * 120 + 27], 0xFFFFFFu);
}

// An inset pen keeps a closed outline inside its figure at full width; centred, half of it
// lies outside. Open figures stay centred.
TEST(GdiPlus, InsetPenStaysInsideClosedFigures) {
    Started s;
    auto draw = [](PenAlignment a, bool close) {
        Surface surf(60, 60, SmoothingModeNone);
        GpPen* pen = nullptr;
        EXPECT_EQ(GdipCreatePen1(0xFF000000u, 6, UnitWorld, &pen), Ok);
        EXPECT_EQ(GdipSetPenMode(pen, a), Ok);
        GpPath* path = nullptr;
        EXPECT_EQ(GdipCreatePath(FillModeAlternate, &path), Ok);
        PointF sq[4] = {{10, 10}, {50, 10}, {50, 50}, {10, 50}};
        EXPECT_EQ(GdipAddPathLine2(path, sq, 4), Ok);
        if (close) EXPECT_EQ(GdipClosePathFigure(path), Ok);
        EXPECT_EQ(GdipDrawPath(surf.g, pen, path), Ok);
        GdipDeletePath(path);
        GdipDeletePen(pen);
        return surf.Pixels();
    };
    auto row30 = [](const std::vector<uint32_t>& px) {
        std::string r;
        for (int x = 0; x < 60; ++x) r += px[30 * 60 + x] == 0 ? '#' : '.';
        return r;
    };
    std::string inset = row30(draw(PenAlignmentInset, true)), centre = row30(draw(PenAlignmentCenter, true));
    // Pixel centres 10 to 16 lie inside a 6-wide band from 10.5 (the edge) inwards.
    EXPECT_EQ(inset.substr(0, 20), std::string(10, '.') + std::string(6, '#') + std::string(4, '.'));
    EXPECT_EQ(centre.substr(0, 20), std::string(7, '.') + std::string(6, '#') + std::string(7, '.'));
    EXPECT_EQ(row30(draw(PenAlignmentInset, false)), row30(draw(PenAlignmentCenter, false)));
    PenAlignment got;
    GpPen* pen = nullptr;
    ASSERT_EQ(GdipCreatePen1(0xFF000000u, 1, UnitWorld, &pen), Ok);
    EXPECT_EQ(GdipSetPenMode(pen, static_cast<PenAlignment>(2)), InvalidParameter);
    EXPECT_EQ(GdipGetPenMode(pen, &got), Ok);
    EXPECT_EQ(got, PenAlignmentCenter);
    GdipDeletePen(pen);
}

// A pen wider than its figure covers every point within half its width of the path: cairo's
// stroker left holes where the offset path folds (a circle stroked wider than its diameter
// painted nothing), so such strokes are laid as the union of their pieces.
TEST(GdiPlus, PensWiderThanTheirFigureCoverAllTheyReach) {
    Started s;
    enum Shape { Circle, Pie, Arc, Dot };
    struct Case {
        const char* name;
        Shape shape;
        float width;
        LineJoin join;
        PenAlignment alignment;
        // Pixels that must be painted and pixels that must stay white.
        std::vector<std::pair<int, int>> painted, white;
    };
    std::vector<std::pair<int, int>> all;
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 48; ++x) all.push_back({x, y});
    const std::vector<Case> cases = {
        {"circle, twice its diameter", Circle, 100, LineJoinMiter, PenAlignmentCenter, all, {}},
        {"circle, far wider", Circle, 1000, LineJoinRound, PenAlignmentCenter, all, {}},
        {"pie, mitred", Pie, 1000, LineJoinMiter, PenAlignmentCenter, all, {}},
        {"pie, bevelled", Pie, 1e5f, LineJoinBevel, PenAlignmentCenter, all, {}},
        {"open arc, round", Arc, 1000, LineJoinRound, PenAlignmentCenter, all, {}},
        // A circle of radius 2 about the corner, 60 wide: out to 32 from the corner.
        {"small circle's reach", Dot, 60, LineJoinRound, PenAlignmentCenter, {{0, 0}, {20, 20}, {30, 0}}, {{47, 47}, {25, 25}, {40, 0}}},
        // Inset, the pen stays inside the circle and fills it.
        {"inset circle", Circle, 1000, LineJoinMiter, PenAlignmentInset, {{24, 24}, {10, 24}, {24, 40}}, {{0, 0}, {47, 47}, {2, 45}}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        Surface surf(48, 48);
        GpPen* pen = nullptr;
        ASSERT_EQ(GdipCreatePen1(0xFF000000u, k.width, UnitWorld, &pen), Ok);
        EXPECT_EQ(GdipSetPenLineJoin(pen, k.join), Ok);
        EXPECT_EQ(GdipSetPenMode(pen, k.alignment), Ok);
        switch (k.shape) {
        case Circle: EXPECT_EQ(GdipDrawEllipse(surf.g, pen, 4, 4, 40, 40), Ok); break;
        case Pie: EXPECT_EQ(GdipDrawPie(surf.g, pen, 4, 4, 40, 40, 0, 270), Ok); break;
        case Arc: EXPECT_EQ(GdipDrawArc(surf.g, pen, 4, 4, 40, 40, 0, 270), Ok); break;
        case Dot: EXPECT_EQ(GdipDrawEllipse(surf.g, pen, -2, -2, 4, 4), Ok); break;
        }
        GdipDeletePen(pen);
        const std::vector<uint32_t> px = surf.Pixels();
        int missed = 0;
        for (auto [x, y] : k.painted) missed += px[size_t(y) * 48 + x] != 0;
        EXPECT_EQ(missed, 0);
        for (auto [x, y] : k.white) EXPECT_EQ(px[size_t(y) * 48 + x], 0xFFFFFFu) << x << "," << y;
    }
}

// Text far larger on the device than a face is sized at is filled from its outlines (for the
// fuzz input's face and world cairo failed to make the scaled font, drew nothing and kept
// what it had made for it; its seed holds that case).
TEST(GdiPlus, TextFarLargerThanTheTargetIsFilledFromItsOutlines) {
    Started s;
    os::font::LogFontA lf;
    lf.height = -40;
    std::snprintf(lf.faceName, sizeof lf.faceName, "DejaVu Sans");
    Canvas probe(8, 8, 32);
    GpFont* font = nullptr;
    if (GdipCreateFontFromLogfontA(probe.dc, &lf, &font) != Ok) GTEST_SKIP() << "no DejaVu Sans";
    GpSolidFill* brush = nullptr;
    ASSERT_EQ(GdipCreateSolidFill(0xFF000000u, &brush), Ok);
    const RectF at{10, 10, 0, 0};
    // Where the stem of "I" lies at its own size: the middle of its ink.
    Surface plain(80, 80);
    ASSERT_EQ(GdipDrawString(plain.g, u"I", -1, font, &at, nullptr, reinterpret_cast<GpBrush*>(brush)), Ok);
    const std::vector<uint32_t> ink = plain.Pixels();
    int x0 = 80, x1 = -1, y0 = 80, y1 = -1;
    for (int y = 0; y < 80; ++y)
        for (int x = 0; x < 80; ++x)
            if (ink[size_t(y) * 80 + x] == 0) x0 = std::min(x0, x), x1 = std::max(x1, x), y0 = std::min(y0, y), y1 = std::max(y1, y);
    ASSERT_GT(x1 - x0, 2);
    const double cx = (x0 + x1) / 2.0, cy = (y0 + y1) / 2.0;
    // Enlarged about the stem's middle onto the target's centre: the target lies inside the
    // stem and is painted whole; beside the stem it stays white. The first is drawn through
    // cairo's glyphs, the others from outlines, the last stretched far more one way than the
    // other, as the fuzz input's world.
    const struct {
        double a, b, c, d;
    } worlds[] = {{200, 0, 0, 200}, {2e3, 0, 0, 2e3}, {1e4, 0, 0, 1e4}, {1e5, 0, 0, 1e5},
                  {-51.4218, 33.2146, 6779.79, 10496.3}};
    for (const auto& w : worlds) {
        for (double beside : {0.0, 1.0}) {
            SCOPED_TRACE(testing::Message() << "world " << w.a << " " << w.b << " " << w.c << " " << w.d
                                            << (beside ? ", beside the stem" : ""));
            Surface big(48, 48);
            GpMatrix* m = nullptr;
            const double ox = cx + beside * (x1 - x0 + 4);
            ASSERT_EQ(GdipCreateMatrix2(REAL(w.a), REAL(w.b), REAL(w.c), REAL(w.d), REAL(24 - (w.a * ox + w.c * cy)),
                                        REAL(24 - (w.b * ox + w.d * cy)), &m),
                      Ok);
            ASSERT_EQ(GdipSetWorldTransform(big.g, m), Ok);
            ASSERT_EQ(GdipDrawString(big.g, u"I", -1, font, &at, nullptr, reinterpret_cast<GpBrush*>(brush)), Ok);
            GdipDeleteMatrix(m);
            int painted = 0;
            for (uint32_t p : big.Pixels()) painted += p == 0;
            EXPECT_EQ(painted, beside ? 0 : 48 * 48);
        }
    }
    GdipDeleteBrush(reinterpret_cast<GpBrush*>(brush));
    GdipDeleteFont(font);
}

} // namespace

namespace {

using namespace os::gdiplus;

GpPath* Square(REAL x, REAL y, REAL w) {
    GpPath* path = nullptr;
    EXPECT_EQ(GdipCreatePath(FillModeAlternate, &path), Ok);
    PointF p[4] = {{x, y}, {x + w, y}, {x + w, y + w}, {x, y + w}};
    EXPECT_EQ(GdipAddPathLine2(path, p, 4), Ok);
    EXPECT_EQ(GdipClosePathFigure(path), Ok);
    return path;
}

// The 50 % hatch is a checkerboard on the device grid; hatches fill pens too.
TEST(GdiPlusBrushes, HatchesLieOnTheDeviceGrid) {
    Started s;
    Surface surf(40, 40, SmoothingModeNone);
    GpHatch* h = nullptr;
    EXPECT_EQ(GdipCreateHatchBrush(static_cast<HatchStyle>(53), 0xFF000000u, 0xFFFFFFFFu, &h), InvalidParameter);
    ASSERT_EQ(GdipCreateHatchBrush(HatchStyle50Percent, 0xFF000000u, 0xFFFFFFFFu, &h), Ok);
    HatchStyle style;
    ASSERT_EQ(GdipGetHatchStyle(h, &style), Ok);
    EXPECT_EQ(style, HatchStyle50Percent);
    GpPath* path = Square(-0.5f, -0.5f, 40);
    ASSERT_EQ(GdipFillPath(surf.g, reinterpret_cast<GpBrush*>(h), path), Ok);
    std::vector<uint32_t> px = surf.Pixels();
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 40; ++x) ASSERT_EQ(px[y * 40 + x], ((x + y) & 1) ? 0xFFFFFFu : 0u) << x << "," << y;
    GdipDeletePath(path);
    // A pen filled with the horizontal hatch draws only every eighth row of a wide stroke.
    GpHatch* rows = nullptr;
    ASSERT_EQ(GdipCreateHatchBrush(HatchStyleHorizontal, 0xFF000000u, 0xFFFFFFFFu, &rows), Ok);
    ASSERT_EQ(GdipGraphicsClear(surf.g, 0xFFFF0000u), Ok);
    GpPen* pen = nullptr;
    ASSERT_EQ(GdipCreatePen1(0xFF000000u, 16, UnitWorld, &pen), Ok);
    ASSERT_EQ(GdipSetPenBrushFill(pen, reinterpret_cast<GpBrush*>(rows)), Ok);
    GdipDeleteBrush(reinterpret_cast<GpBrush*>(rows));   // the pen keeps its own copy
    ASSERT_EQ(GdipDrawLine(surf.g, pen, 0, 20, 39, 20), Ok);
    px = surf.Pixels();
    int black = 0;
    for (int y = 12; y < 28; ++y) black += px[y * 40 + 20] == 0;
    EXPECT_EQ(black, 2);
    EXPECT_EQ(px[2 * 40 + 20], 0xFF0000u);
    GdipDeletePen(pen);
    GdipDeleteBrush(reinterpret_cast<GpBrush*>(h));
}

// A linear gradient runs from its first colour to its second along its points; preset
// colours replace the two; identical points are refused.
TEST(GdiPlusBrushes, LinearGradientsRunBetweenTheirPoints) {
    Started s;
    Surface surf(101, 10, SmoothingModeNone);
    PointF a{0, 0}, b{100, 0};
    GpLineGradient* l = nullptr;
    EXPECT_NE(GdipCreateLineBrush(&a, &a, 0xFF000000u, 0xFFFFFFFFu, WrapModeTile, &l), Ok);
    ASSERT_EQ(GdipCreateLineBrush(&a, &b, 0xFF000000u, 0xFFFFFFFFu, WrapModeTile, &l), Ok);
    GpPath* path = Square(-0.5f, -0.5f, 101);
    ASSERT_EQ(GdipFillPath(surf.g, reinterpret_cast<GpBrush*>(l), path), Ok);
    std::vector<uint32_t> px = surf.Pixels();
    EXPECT_LE(px[5 * 101 + 0] & 0xFF, 4u);
    EXPECT_NEAR(int(px[5 * 101 + 50] & 0xFF), 128, 4);
    EXPECT_GE(px[5 * 101 + 99] & 0xFF, 250u);
    ARGB colours[3] = {0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu};
    REAL at[3] = {0, 0.5f, 1};
    ASSERT_EQ(GdipSetLinePresetBlend(l, colours, at, 3), Ok);
    ASSERT_EQ(GdipFillPath(surf.g, reinterpret_cast<GpBrush*>(l), path), Ok);
    px = surf.Pixels();
    EXPECT_NEAR(int((px[5 * 101 + 50] >> 8) & 0xFF), 255, 6);
    EXPECT_LE(px[5 * 101 + 50] >> 16, 6u);
    GdipDeletePath(path);
    GdipDeleteBrush(reinterpret_cast<GpBrush*>(l));
}

} // namespace

namespace {

using namespace os::gdiplus;

// A linear gradient with preset colours against librsvg's rendering of the same SVG
// gradient: mean channel difference within 4/255.
TEST(GdiPlusBrushes, LinearGradientsMatchLibrsvg) {
    Started s;
    const int w = 120, h = 60;
    Surface surf(w, h);
    PointF a{10, 0}, b{110, 0};
    GpLineGradient* l = nullptr;
    ASSERT_EQ(GdipCreateLineBrush(&a, &b, 0xFF000000u, 0xFFFFFFFFu, WrapModeClamp, &l), Ok);
    ARGB colours[3] = {0xFFFF0000u, 0xFF00A0FFu, 0xFF204000u};
    REAL at[3] = {0, 0.4f, 1};
    ASSERT_EQ(GdipSetLinePresetBlend(l, colours, at, 3), Ok);
    GpPath* path = nullptr;
    ASSERT_EQ(GdipCreatePath(FillModeAlternate, &path), Ok);
    PointF p[4] = {{-0.5f, -0.5f}, {w - 0.5f, -0.5f}, {w - 0.5f, h - 0.5f}, {-0.5f, h - 0.5f}};
    ASSERT_EQ(GdipAddPathLine2(path, p, 4), Ok);
    ASSERT_EQ(GdipFillPath(surf.g, reinterpret_cast<GpBrush*>(l), path), Ok);
    GdipDeletePath(path);
    GdipDeleteBrush(reinterpret_cast<GpBrush*>(l));
    std::string svg =
        "<defs><linearGradient id='g' gradientUnits='userSpaceOnUse' x1='10.5' y1='0' x2='110.5' y2='0'>"
        "<stop offset='0' stop-color='#ff0000'/><stop offset='0.4' stop-color='#00a0ff'/>"
        "<stop offset='1' stop-color='#204000'/></linearGradient></defs>"
        "<rect x='0' y='0' width='120' height='60' fill='url(#g)'/>";
    std::vector<uint32_t> ours = surf.Pixels(), peer = RenderSvg(svg, w, h);
    ASSERT_EQ(ours.size(), peer.size());
    double sum = 0;
    for (size_t i = 0; i < ours.size(); ++i)
        for (int c = 0; c < 24; c += 8) sum += std::abs(int((ours[i] >> c) & 0xFF) - int((peer[i] >> c) & 0xFF));
    EXPECT_LE(sum / (ours.size() * 3.0), 4.0);
}

} // namespace

namespace {

// Arcs, pies and ellipses against librsvg: angles clockwise on the device (a negative sweep
// turns the other way), taken on the
// ellipse; containers restore what they saved; path gradients refuse more surround colours
// than points; clips replace.
TEST(GdiPlusShapes, ArcsPiesAndEllipsesMatchLibrsvg) {
    Started s;
    const int w = 160, h = 120;
    struct Case {
        const char* name;
        int kind;   // 0 arc, 1 pie, 2 ellipse
        REAL start, sweep;
        const char* svg;
    } cases[] = {
        {"arc", 0, 0, 90, "<path d='M 140.5 60.5 A 60 40 0 0 1 80.5 100.5' fill='none' stroke='black' stroke-width='4'/>"},
        {"pie", 1, 180, -90,
         "<path d='M 80.5 60.5 L 20.5 60.5 A 60 40 0 0 0 80.5 100.5 Z' fill='black'/>"},
        {"ellipse", 2, 0, 0, "<ellipse cx='80.5' cy='60.5' rx='60' ry='40' fill='black'/>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Surface surf(w, h);
        GpPen* pen = nullptr;
        GpSolidFill* brush = nullptr;
        ASSERT_EQ(GdipCreatePen1(0xFF000000u, 4, UnitWorld, &pen), Ok);
        ASSERT_EQ(GdipCreateSolidFill(0xFF000000u, &brush), Ok);
        auto* b = reinterpret_cast<GpBrush*>(brush);
        if (c.kind == 0) EXPECT_EQ(GdipDrawArc(surf.g, pen, 20, 20, 120, 80, c.start, c.sweep), Ok);
        if (c.kind == 1) EXPECT_EQ(GdipFillPie(surf.g, b, 20, 20, 120, 80, c.start, c.sweep), Ok);
        if (c.kind == 2) EXPECT_EQ(GdipFillEllipse(surf.g, b, 20, 20, 120, 80), Ok);
        GdipDeletePen(pen);
        GdipDeleteBrush(b);
        double overlap = Overlap(Covered(surf.Pixels()), Covered(RenderSvg(c.svg, w, h)));
        EXPECT_GE(overlap, 0.96) << overlap;
    }
}

TEST(GdiPlusShapes, ContainersGradientsAndClips) {
    Started s;
    Surface surf(40, 40);
    uint32_t outer = 0, inner = 0;
    ASSERT_EQ(GdipBeginContainer2(surf.g, &outer), Ok);
    ASSERT_EQ(GdipSetPageUnit(surf.g, UnitPoint), Ok);
    ASSERT_EQ(GdipBeginContainer2(surf.g, &inner), Ok);
    ASSERT_EQ(GdipSetPageScale(surf.g, 3), Ok);
    ASSERT_EQ(GdipEndContainer(surf.g, outer), Ok);   // ends the inner one too
    Unit unit;
    REAL scale;
    GdipGetPageUnit(surf.g, &unit);
    GdipGetPageScale(surf.g, &scale);
    EXPECT_EQ(unit, UnitDisplay);
    EXPECT_EQ(scale, 1);
    EXPECT_EQ(GdipEndContainer(surf.g, inner), InvalidParameter);

    PointF tri[3] = {{0, 0}, {30, 0}, {0, 30}};
    GpPathGradient* g = nullptr;
    ASSERT_EQ(GdipCreatePathGradient(tri, 3, WrapModeClamp, &g), Ok);
    ARGB four[4] = {1, 2, 3, 4};
    int n = 4;
    EXPECT_EQ(GdipSetPathGradientSurroundColorsWithCount(g, four, &n), InvalidParameter);
    n = 3;
    EXPECT_EQ(GdipSetPathGradientSurroundColorsWithCount(g, four, &n), Ok);
    GdipDeleteBrush(reinterpret_cast<GpBrush*>(g));

    // A clip path keeps a fill inside it.
    GpPath* clip = nullptr;
    ASSERT_EQ(GdipCreatePath(FillModeAlternate, &clip), Ok);
    ASSERT_EQ(GdipAddPathEllipse(clip, 10, 10, 20, 20), Ok);
    ASSERT_EQ(GdipSetClipPath(surf.g, clip, CombineModeReplace), Ok);
    GpSolidFill* black = nullptr;
    ASSERT_EQ(GdipCreateSolidFill(0xFF000000u, &black), Ok);
    ASSERT_EQ(GdipFillPolygon(surf.g, reinterpret_cast<GpBrush*>(black), tri, 3, FillModeAlternate), Ok);
    std::vector<uint32_t> px = surf.Pixels();
    EXPECT_EQ(px[2 * 40 + 2], 0xFFFFFFu);     // in the triangle, outside the clip
    EXPECT_EQ(px[14 * 40 + 14], 0u);          // in both
    GdipResetClip(surf.g);
    // An intersected clip keeps the fill inside both paths: the ellipse's left half here.
    GpPath* half = nullptr;
    ASSERT_EQ(GdipCreatePath(FillModeAlternate, &half), Ok);
    const PointF left[4] = {{0, 0}, {20, 0}, {20, 40}, {0, 40}}, all[4] = {{0, 0}, {40, 0}, {40, 40}, {0, 40}};
    ASSERT_EQ(GdipAddPathPolygon(half, left, 4), Ok);
    GpSolidFill* white = nullptr;
    ASSERT_EQ(GdipCreateSolidFill(0xFFFFFFFFu, &white), Ok);
    ASSERT_EQ(GdipFillPolygon(surf.g, reinterpret_cast<GpBrush*>(white), all, 4, FillModeAlternate), Ok);
    for (const bool first : {true, false}) {
        SCOPED_TRACE(first ? "on a clip" : "on no clip");
        if (first) ASSERT_EQ(GdipSetClipPath(surf.g, clip, CombineModeReplace), Ok);
        ASSERT_EQ(GdipSetClipPath(surf.g, half, CombineModeIntersect), Ok);
        ASSERT_EQ(GdipFillPolygon(surf.g, reinterpret_cast<GpBrush*>(black), all, 4, FillModeAlternate), Ok);
        px = surf.Pixels();
        EXPECT_EQ(px[20 * 40 + 14], 0u);                          // in both
        EXPECT_EQ(px[20 * 40 + 26], 0xFFFFFFu);                   // in the ellipse alone
        EXPECT_EQ(px[2 * 40 + 2], first ? 0xFFFFFFu : 0u);        // in the rectangle alone
        EXPECT_EQ(px[20 * 40 + 36], 0xFFFFFFu);                   // in neither
        GdipResetClip(surf.g);
        ASSERT_EQ(GdipFillPolygon(surf.g, reinterpret_cast<GpBrush*>(white), all, 4, FillModeAlternate), Ok);
    }
    GdipDeleteBrush(reinterpret_cast<GpBrush*>(white));
    GdipDeletePath(half);
    GdipDeleteBrush(reinterpret_cast<GpBrush*>(black));
    GdipDeletePath(clip);
}

// A path gradient reaching far outside the target draws inside it what a target large enough
// to hold it shows there; one stretched to the far ends of the float range (which cairo alone
// would rasterise for minutes, or recurse on until the stack ends) draws at once.
TEST(GdiPlusBrushes, PathGradientsFarLargerThanTheTargetDrawOnlyWhatIsSeen) {
    Started s;
    auto fill = [](Surface& surf, const PointF* pts, int n, const GpMatrix* m) {
        GpPathGradient* g = nullptr;
        ASSERT_EQ(GdipCreatePathGradient(pts, n, WrapModeClamp, &g), Ok);
        ARGB around[4] = {0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu, 0xFF808080u};
        int count = n;
        ASSERT_EQ(GdipSetPathGradientSurroundColorsWithCount(g, around, &count), Ok);
        ASSERT_EQ(GdipSetPathGradientCenterColor(g, 0xFFFFFF00u), Ok);
        if (m) ASSERT_EQ(GdipMultiplyPathGradientTransform(g, m, MatrixOrderPrepend), Ok);
        PointF box[4] = {{0, 0}, {float(surf.canvas.w), 0}, {float(surf.canvas.w), float(surf.canvas.h)},
                         {0, float(surf.canvas.h)}};
        EXPECT_EQ(GdipFillPolygon(surf.g, reinterpret_cast<GpBrush*>(g), box, 4, FillModeAlternate), Ok);
        GdipDeleteBrush(reinterpret_cast<GpBrush*>(g));
    };
    const PointF quad[4] = {{-300, -200}, {900, -100}, {800, 700}, {-200, 600}};
    Surface big(900, 900), small(60, 50);
    fill(big, quad, 4, nullptr);
    fill(small, quad, 4, nullptr);
    const std::vector<uint32_t> a = big.Pixels(), b = small.Pixels();
    int off = 0;
    for (int y = 0; y < 50; ++y)
        for (int x = 0; x < 60; ++x) {
            const uint32_t p = a[size_t(y) * 900 + x], q = b[size_t(y) * 60 + x];
            for (int k = 0; k < 24; k += 8) off += std::abs(int((p >> k) & 0xFF) - int((q >> k) & 0xFF)) > 2;
        }
    EXPECT_LT(off, 30) << "channels more than 2 apart of 9000";
    EXPECT_NE(b[0], 0xFFFFFFu) << "the gradient reached the small target";
    // Corners at the float range's ends, and a transform that throws them further still.
    const PointF huge[3] = {{-3e38f, -3e38f}, {3e38f, -1e30f}, {10, 3e38f}};
    Surface tiny(32, 32);
    fill(tiny, huge, 3, nullptr);
    EXPECT_NE(tiny.Pixels()[16 * 32 + 16], 0xFFFFFFu);
    // Flattened to a line, the gradient would need parts without end: its centre colour fills.
    GpMatrix* m = nullptr;
    ASSERT_EQ(GdipCreateMatrix2(1e20f, 0, 0, 1e-20f, 5, 5, &m), Ok);
    fill(tiny, quad, 4, m);
    GdipDeleteMatrix(m);
    EXPECT_EQ(tiny.Pixels()[16 * 32 + 16], 0xFFFF00u);
}

} // namespace

namespace {

// The font file is shared with the drawing library, which turns it for turned or vertical
// text: a string measured afterwards is as wide as before.
TEST(GdiPlus, TurnedTextLeavesLaterMeasuresAsTheyWere) {
    Started s;
    Surface surf(240, 240);
    os::font::LogFontA lf;
    lf.height = -40;
    std::snprintf(lf.faceName, sizeof lf.faceName, "DejaVu Sans");
    GpFont* font = nullptr;
    if (GdipCreateFontFromLogfontA(surf.canvas.dc, &lf, &font) != Ok) {
        GTEST_SKIP() << "no DejaVu Sans";
    }
    GpStringFormat *plain = nullptr, *vertical = nullptr;
    ASSERT_EQ(GdipCreateStringFormat(0, 0, &plain), Ok);
    ASSERT_EQ(GdipCreateStringFormat(0, 0, &vertical), Ok);
    ASSERT_EQ(GdipSetStringFormatFlags(vertical, StringFormatFlagsDirectionVertical), Ok);
    GpSolidFill* brush = nullptr;
    ASSERT_EQ(GdipCreateSolidFill(0xFF000000u, &brush), Ok);
    const RectF at{100, 100, 0, 0};
    RectF before{};
    ASSERT_EQ(GdipMeasureString(surf.g, u"Hello", -1, font, &at, plain, &before, nullptr, nullptr), Ok);
    ASSERT_GT(before.Width, 40);
    GpMatrix* m = nullptr;
    ASSERT_EQ(GdipCreateMatrix(&m), Ok);
    ASSERT_EQ(GdipRotateMatrix(m, 180, MatrixOrderPrepend), Ok);
    for (GpStringFormat* f : {vertical, plain}) {
        SCOPED_TRACE(f == vertical ? "vertical" : "turned");
        Surface other(240, 240);
        if (f == plain) ASSERT_EQ(GdipSetWorldTransform(other.g, m), Ok);
        ASSERT_EQ(GdipDrawString(other.g, u"Hello", -1, font, &at, f, reinterpret_cast<GpBrush*>(brush)), Ok);
        RectF after{};
        ASSERT_EQ(GdipMeasureString(surf.g, u"Hello", -1, font, &at, plain, &after, nullptr, nullptr), Ok);
        EXPECT_FLOAT_EQ(after.Width, before.Width);
        EXPECT_FLOAT_EQ(after.Height, before.Height);
    }
    GdipDeleteMatrix(m);
    GdipDeleteBrush(reinterpret_cast<GpBrush*>(brush));
    GdipDeleteStringFormat(plain);
    GdipDeleteStringFormat(vertical);
    GdipDeleteFont(font);
}

} // namespace
