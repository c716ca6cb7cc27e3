// Drawing rules: exclusive end points and edges, XOR and NOTXOR symmetry, context state,
// object lifetimes and the creation failures callers must survive.
#include "gdi_support.h"

using namespace gditest;

namespace {

// Draws every figure once with the context as set up.
void DrawAll(HDC dc) {
    MoveToEx(dc, 2, 3, nullptr);
    LineTo(dc, 60, 41);
    LineTo(dc, 5, 44);
    LineTo(dc, 5, 5);
    Rectangle(dc, 10, 10, 30, 25);
    Ellipse(dc, 20, 5, 55, 40);
    Ellipse(dc, -7, 30, 12, 70);   // partly off the surface
    const Point tri[] = {{40, 2}, {62, 30}, {33, 35}, {50, 10}};
    Polygon(dc, tri, 4);
    const Point line[] = {{1, 45}, {30, 2}, {63, 47}};
    Polyline(dc, line, 3);
    Rect r{4, 4, 20, 17};
    InvertRect(dc, &r);
    DrawFocusRect(dc, &r);
    RoundRect(dc, 30, 30, 60, 46, 10, 8);
    Pie(dc, 5, 20, 40, 47, 40, 20, 5, 30);
    Arc(dc, 0, 0, 64, 48, 64, 0, 0, 48);
    Chord(dc, 10, 0, 50, 30, 10, 0, 50, 30);
}

} // namespace

TEST_F(GdiTest, XorPensDrawnTwiceRestoreTheSurface) {
    for (int bits : {1, 8, 32}) {
        for (int rop2 : {R2_XORPEN, R2_NOTXORPEN}) {
            for (int width : {1, 5}) {
                Canvas c(64, 48, bits);
                std::mt19937 rng(static_cast<unsigned>(bits * 100 + rop2 + width));
                c.Fill(rng);
                std::vector<uint8_t> before = c.Bits();
                HPEN pen = CreatePen(PS_SOLID, width, RGB(200, 100, 50));
                HBRUSH brush = CreateHatchBrush(HS_DIAGCROSS, RGB(10, 220, 30));
                HPEN op = SelectObject(c.dc, pen);
                HBRUSH ob = SelectObject(c.dc, brush);
                SetROP2(c.dc, rop2);
                DrawAll(c.dc);
                EXPECT_NE(c.Bits(), before) << "drawing changed something";
                DrawAll(c.dc);
                EXPECT_EQ(c.Bits(), before) << "bits " << bits << " rop2 " << rop2 << " width " << width;
                SelectObject(c.dc, op);
                SelectObject(c.dc, ob);
                DeleteObject(pen);
                DeleteObject(brush);
            }
        }
    }
}

TEST_F(GdiTest, RectangleCoversWhatItsRegionCovers) {
    Canvas c(20, 20, 8);
    PatBlt(c.dc, 0, 0, 20, 20, WHITENESS);
    HBRUSH brush = CreateSolidBrush(0);
    HBRUSH ob = SelectObject(c.dc, brush);
    ASSERT_TRUE(Rectangle(c.dc, 0, 0, 10, 10));
    HRGN rgn = CreateRectRgn(0, 0, 10, 10);
    std::vector<uint8_t> b = c.Bits();
    uint32_t white = c.Px(b, 19, 19);
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 20; ++x)
            ASSERT_EQ(c.Px(b, x, y) != white, PtInRegion(rgn, x, y)) << x << "," << y;
    // The ellipse and its region agree too.
    PatBlt(c.dc, 0, 0, 20, 20, WHITENESS);
    Ellipse(c.dc, 1, 2, 18, 13);
    HRGN e = CreateEllipticRgn(1, 2, 18, 13);
    b = c.Bits();
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 20; ++x) ASSERT_EQ(c.Px(b, x, y) != white, PtInRegion(e, x, y)) << x << "," << y;
    SelectObject(c.dc, ob);
    DeleteObject(brush);
    DeleteObject(rgn);
    DeleteObject(e);
}

TEST_F(GdiTest, LinesLeaveTheirEndPixel) {
    Canvas c(16, 16, 32);
    PatBlt(c.dc, 0, 0, 16, 16, BLACKNESS);
    SelectObject(c.dc, GetStockObject(WHITE_PEN));
    struct Case {
        Point a, b;
    } cases[] = {{{1, 1}, {10, 1}}, {{1, 3}, {1, 12}}, {{14, 14}, {3, 5}}, {{2, 13}, {9, 9}}};
    for (const Case& k : cases) {
        PatBlt(c.dc, 0, 0, 16, 16, BLACKNESS);
        MoveToEx(c.dc, k.a.x, k.a.y, nullptr);
        ASSERT_TRUE(LineTo(c.dc, k.b.x, k.b.y));
        EXPECT_EQ(GetPixel(c.dc, k.a.x, k.a.y), RGB(255, 255, 255));
        EXPECT_EQ(GetPixel(c.dc, k.b.x, k.b.y), RGB(0, 0, 0));
        Point pos;
        GetCurrentPositionEx(c.dc, &pos);
        EXPECT_EQ(pos.x, k.b.x);
        int lit = 0;
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x) lit += GetPixel(c.dc, x, y) != 0;
        EXPECT_EQ(lit, std::max(std::abs(k.b.x - k.a.x), std::abs(k.b.y - k.a.y)));
    }
    // A dotted pen: three on, three off.
    HPEN dot = CreatePen(PS_DOT, 1, RGB(255, 255, 255));
    HPEN op = SelectObject(c.dc, dot);
    SetBkMode(c.dc, TRANSPARENT);
    PatBlt(c.dc, 0, 0, 16, 16, BLACKNESS);
    MoveToEx(c.dc, 0, 0, nullptr);
    LineTo(c.dc, 15, 0);
    for (int x = 0; x < 15; ++x) EXPECT_EQ(GetPixel(c.dc, x, 0) != 0, (x / 3) % 2 == 0) << x;
    SelectObject(c.dc, op);
    DeleteObject(dot);
}

TEST_F(GdiTest, FarCoordinatesAreClippedBeforeStepping) {
    Canvas c(32, 32, 1);
    PatBlt(c.dc, 0, 0, 32, 32, WHITENESS);
    MoveToEx(c.dc, INT32_MIN, INT32_MIN, nullptr);
    ASSERT_TRUE(LineTo(c.dc, INT32_MAX, INT32_MAX));   // through the surface's diagonal
    EXPECT_EQ(GetPixel(c.dc, 10, 10), RGB(0, 0, 0));
    const Point big[] = {{INT32_MIN, INT32_MIN}, {INT32_MAX, INT32_MIN}, {INT32_MAX, INT32_MAX}, {INT32_MIN, INT32_MAX}};
    SelectObject(c.dc, GetStockObject(BLACK_BRUSH));
    ASSERT_TRUE(Polygon(c.dc, big, 4));
    EXPECT_EQ(GetPixel(c.dc, 31, 31), RGB(0, 0, 0));
    ASSERT_TRUE(Ellipse(c.dc, INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX));
    ASSERT_TRUE(Rectangle(c.dc, INT32_MIN, 0, INT32_MAX, 5));
    SelectObject(c.dc, GetStockObject(WHITE_BRUSH));
}

TEST_F(GdiTest, SaveAndRestoreBringBackTheState) {
    Canvas c(8, 8, 32);
    HPEN pen = CreatePen(PS_DASH, 1, RGB(1, 2, 3));
    HBRUSH brush = CreateSolidBrush(RGB(4, 5, 6));
    HGDIOBJ stockPen = GetCurrentObject(c.dc, OBJ_PEN);
    EXPECT_EQ(stockPen, GetStockObject(BLACK_PEN)) << "a new context holds the stock pen";
    int level = SaveDC(c.dc);
    EXPECT_EQ(level, 1);
    SelectObject(c.dc, pen);
    SelectObject(c.dc, brush);
    SetROP2(c.dc, R2_XORPEN);
    SetBkMode(c.dc, TRANSPARENT);
    SetPolyFillMode(c.dc, WINDING);
    SetMapMode(c.dc, MM_LOMETRIC);
    IntersectClipRect(c.dc, 0, 0, 10, -10);
    EXPECT_EQ(SaveDC(c.dc), 2);
    SetROP2(c.dc, R2_BLACK);
    ASSERT_TRUE(RestoreDC(c.dc, -1));
    EXPECT_EQ(GetROP2(c.dc), R2_XORPEN);
    EXPECT_EQ(GetCurrentObject(c.dc, OBJ_PEN), pen);
    HRGN clip = CreateRectRgn(0, 0, 0, 0);
    EXPECT_EQ(GetClipRgn(c.dc, clip), 1);
    ASSERT_TRUE(RestoreDC(c.dc, level));
    EXPECT_EQ(GetCurrentObject(c.dc, OBJ_PEN), stockPen);
    EXPECT_EQ(GetCurrentObject(c.dc, OBJ_BRUSH), GetStockObject(WHITE_BRUSH));
    EXPECT_EQ(GetROP2(c.dc), R2_COPYPEN);
    EXPECT_EQ(GetBkMode(c.dc), OPAQUE);
    EXPECT_EQ(GetPolyFillMode(c.dc), ALTERNATE);
    EXPECT_EQ(GetMapMode(c.dc), MM_TEXT);
    EXPECT_EQ(GetClipRgn(c.dc, clip), 0);
    EXPECT_FALSE(RestoreDC(c.dc, 1)) << "nothing saved any more";
    DeleteObject(clip);
    DeleteObject(pen);
    DeleteObject(brush);
}

TEST_F(GdiTest, ObjectsLiveWhileSelectedAndStockObjectsForever) {
    Canvas c(8, 8, 8);
    HPEN pen = CreatePen(PS_SOLID, 1, 0);
    size_t n = ObjectCount();
    SelectObject(c.dc, pen);
    SaveDC(c.dc);
    EXPECT_TRUE(DeleteObject(pen));
    EXPECT_EQ(ObjectCount(), n) << "still selected";
    EXPECT_EQ(GetObjectType(pen), OBJ_PEN);
    SelectObject(c.dc, GetStockObject(BLACK_PEN));
    EXPECT_EQ(ObjectCount(), n) << "still held by the saved state";
    RestoreDC(c.dc, -1);
    SelectObject(c.dc, GetStockObject(BLACK_PEN));
    EXPECT_EQ(ObjectCount(), n - 1) << "freed once let go";
    EXPECT_EQ(GetObjectType(pen), 0);
    // Stale handles fail softly.
    EXPECT_EQ(SelectObject(c.dc, pen), 0u);
    EXPECT_FALSE(DeleteObject(pen));
    EXPECT_FALSE(Rectangle(0xDEAD, 0, 0, 1, 1));
    EXPECT_EQ(SetROP2(0xDEAD, R2_XORPEN), 0);
    // Stock objects are never freed.
    EXPECT_TRUE(DeleteObject(GetStockObject(WHITE_BRUSH)));
    EXPECT_EQ(GetObjectType(GetStockObject(WHITE_BRUSH)), OBJ_BRUSH);
    LogBrush lb;
    ASSERT_TRUE(GetBrushInfo(GetStockObject(GRAY_BRUSH), &lb));
    EXPECT_EQ(lb.colour, RGB(128, 128, 128));
    // A context deleted with objects selected lets them go.
    HDC dc = CreateCompatibleDC(0);
    HBRUSH b = CreateSolidBrush(1);
    SelectObject(dc, b);
    DeleteObject(b);
    DeleteDC(dc);
    EXPECT_EQ(GetObjectType(b), 0);
}

TEST_F(GdiTest, CreationsCanBeMadeToFail) {
    FailCreations(1, 1);
    EXPECT_EQ(CreateCompatibleDC(0), 0u);
    HDC dc = CreateCompatibleDC(0);
    EXPECT_NE(dc, 0u);
    FailCreations(2, 1);
    EXPECT_EQ(os::bitmap::CreateCompatibleBitmap(dc, 4, 4), 0u);
    FailCreations(4, 2);
    EXPECT_EQ(CreatePen(PS_SOLID, 1, 0), 0u);
    EXPECT_EQ(CreateRectRgn(0, 0, 1, 1), 0u);
    HBRUSH b = CreateSolidBrush(0);
    EXPECT_NE(b, 0u);
    DeleteObject(b);
    FailCreations(0, 0);
    DeleteDC(dc);
}

TEST_F(GdiTest, DeviceCapsAnswerFromTheVirtualScreen) {
    HDC screen = GetDC(0);
    EXPECT_EQ(GetDeviceCaps(screen, HORZRES), 1024);
    EXPECT_EQ(GetDeviceCaps(screen, VERTRES), 768);
    EXPECT_EQ(GetDeviceCaps(screen, LOGPIXELSX), 96);
    EXPECT_EQ(GetDeviceCaps(screen, HORZSIZE), 271);
    int caps = GetDeviceCaps(screen, RASTERCAPS);
    for (int bit : {RC_BITBLT, RC_STRETCHBLT, RC_STRETCHDIB, RC_DIBTODEV, RC_BITMAP64}) EXPECT_TRUE(caps & bit) << bit;
    EXPECT_FALSE(caps & RC_PALETTE);
    SetScreenDpi(120);
    EXPECT_EQ(GetDeviceCaps(screen, LOGPIXELSY), 120);
    SetScreenDpi(96);
    // The screen is a surface too: drawing on it reads back.
    SetPixel(screen, 3, 4, RGB(9, 8, 7));
    EXPECT_EQ(GetPixel(screen, 3, 4), RGB(9, 8, 7));
    ReleaseDC(0, screen);
}

#include "os/window.h"

TEST_F(GdiTest, WindowSurfacesLastAcrossPaints) {
    os::window::RegisterClass("gdi test", nullptr);
    os::window::HWND w = os::window::CreateWindow("gdi test", "", 0, 0, os::window::Rect{0, 0, 40, 30});
    ASSERT_NE(w, 0u);
    HDC dc = GetDC(w);
    ASSERT_NE(dc, 0u);
    EXPECT_EQ(GetObjectType(dc), OBJ_DC);
    SetPixel(dc, 39, 29, RGB(1, 2, 3));
    EXPECT_EQ(GetPixel(dc, 40, 29), CLR_INVALID) << "outside the client area";
    ReleaseDC(w, dc);
    dc = GetDC(w);
    EXPECT_EQ(GetPixel(dc, 39, 29), RGB(1, 2, 3));
    EXPECT_EQ(GetROP2(dc), R2_COPYPEN) << "a new context starts from the defaults";
    ReleaseDC(w, dc);
    os::window::DestroyWindow(w);
    EXPECT_EQ(GetDC(w), 0u);
    os::window::UnregisterClass("gdi test");
}

TEST_F(GdiTest, GeometricPensMitreWithinTheirLimit) {
    // A sharp turn: the mitre tip lies far beyond the corner.
    const Point v[] = {{10, 40}, {40, 10}, {70, 40}};
    LogBrush lb{BS_SOLID, 0, 0};
    HPEN pen = ExtCreatePen(PS_GEOMETRIC | PS_SOLID | PS_ENDCAP_FLAT | PS_JOIN_MITER, 10, &lb, 0, nullptr);
    ASSERT_NE(pen, 0u);
    for (float limit : {10.0f, 1.0f}) {
        Canvas c(80, 50, 8);
        PatBlt(c.dc, 0, 0, 80, 50, WHITENESS);
        COLORREF white = GetPixel(c.dc, 0, 0);
        SelectObject(c.dc, pen);
        float old;
        ASSERT_TRUE(SetMiterLimit(c.dc, limit, &old));
        EXPECT_EQ(old, 10.0f);
        ASSERT_TRUE(Polyline(c.dc, v, 3));
        // The tip of the mitre: straight above the corner, about 7 pixels out.
        EXPECT_EQ(GetPixel(c.dc, 40, 4) != white, limit > 5) << limit;
        EXPECT_NE(GetPixel(c.dc, 40, 12), white);
        SelectObject(c.dc, GetStockObject(BLACK_PEN));
    }
    DeleteObject(pen);
    // A pattern brush paints the pen.
    std::vector<uint8_t> rows(16, 0);
    HBITMAP bits = os::bitmap::CreateBitmap(8, 8, 1, 1, rows.data());   // all text colour
    LogBrush pb{BS_PATTERN, 0, bits};
    HPEN pp = ExtCreatePen(PS_GEOMETRIC | PS_SOLID, 6, &pb, 0, nullptr);
    DeleteObject(bits);
    Canvas c(40, 20, 32);
    PatBlt(c.dc, 0, 0, 40, 20, WHITENESS);
    SetTextColor(c.dc, RGB(0, 128, 0));
    SelectObject(c.dc, pp);
    MoveToEx(c.dc, 5, 10, nullptr);
    LineTo(c.dc, 35, 10);
    EXPECT_EQ(GetPixel(c.dc, 20, 10), RGB(0, 128, 0));
    EXPECT_EQ(GetPixel(c.dc, 20, 2), RGB(255, 255, 255));
    SelectObject(c.dc, GetStockObject(BLACK_PEN));
    DeleteObject(pp);
    EXPECT_EQ(ExtCreatePen(PS_COSMETIC | PS_SOLID, 3, &lb, 0, nullptr), 0u) << "cosmetic pens are one pixel";
    uint32_t dashes[] = {4, 2};
    EXPECT_EQ(ExtCreatePen(PS_GEOMETRIC | PS_SOLID, 3, &lb, 2, dashes), 0u) << "dashes only with a user style";
}

// Polygons painted straight from the scan, and through whole points under moved origins,
// set exactly the pixels of their regions painted with the same brush and operation.
TEST_F(GdiTest, PolygonFillsPaintTheirRegions) {
    std::mt19937 rng(11);
    std::uniform_int_distribution<int> u(-12, 76);
    for (int bits : {1, 8, 32}) {
        for (int rop2 : {R2_COPYPEN, R2_XORPEN}) {
            for (int mode : {ALTERNATE, WINDING}) {
                Canvas a(64, 48, bits), b(64, 48, bits);
                std::mt19937 fill(static_cast<unsigned>(bits + rop2 + mode));
                a.Fill(fill);
                PatBlt(b.dc, 0, 0, 64, 48, WHITENESS);
                BitBlt(b.dc, 0, 0, 64, 48, a.dc, 0, 0, SRCCOPY);
                HBRUSH brush = CreateSolidBrush(RGB(200, 90, 30));
                HBRUSH oa = SelectObject(a.dc, brush), ob = SelectObject(b.dc, brush);
                HPEN pa = SelectObject(a.dc, GetStockObject(NULL_PEN));
                for (HDC dc : {a.dc, b.dc}) SetROP2(dc, rop2), SetPolyFillMode(dc, mode);
                SetViewportOrgEx(a.dc, 7, -3, nullptr);
                SetWindowOrgEx(a.dc, 2, 4, nullptr);
                for (int k = 0; k < 40; ++k) {
                    std::vector<Point> p(static_cast<size_t>(3 + k % 9));
                    for (Point& q : p) q = {u(rng), u(rng)};
                    // Stepped outlines, as bands of strokes come, now and then.
                    if (k % 4 == 0)
                        for (size_t i = 1; i < p.size(); ++i) p[i].x = i % 2 ? p[i - 1].x : p[i].x, p[i].y = i % 2 ? p[i].y : p[i - 1].y;
                    ASSERT_TRUE(Polygon(a.dc, p.data(), static_cast<int>(p.size())));
                    for (Point& q : p) q = {q.x + 5, q.y - 7};   // the origins' move
                    HRGN r = CreatePolygonRgn(p.data(), static_cast<int>(p.size()), mode);
                    ASSERT_TRUE(PaintRgn(b.dc, r));
                    DeleteObject(r);
                }
                EXPECT_EQ(a.Bits(), b.Bits()) << "bits " << bits << " rop2 " << rop2 << " mode " << mode;
                SelectObject(a.dc, oa);
                SelectObject(a.dc, pa);
                SelectObject(b.dc, ob);
                DeleteObject(brush);
            }
        }
    }
}

// Several outlines in one PolyPolygon, as glyphs with holes come, go to the scan as whole
// points when nothing moves them but the origins: they paint what their polygon region paints,
// under both fill modes, with mixing operations, and with a pen and a clip region (which take
// the general route) as well.
TEST_F(GdiTest, PolyPolygonFillsPaintTheirRegions) {
    std::mt19937 rng(31);
    std::uniform_int_distribution<int> u(-12, 76), parts(1, 4);
    for (int bits : {1, 8, 32}) {
        for (int rop2 : {R2_COPYPEN, R2_XORPEN}) {
            for (int mode : {ALTERNATE, WINDING}) {
                for (int clipped = 0; clipped <= 1; ++clipped) {
                    Canvas a(64, 48, bits), b(64, 48, bits);
                    std::mt19937 fill(static_cast<unsigned>(bits + rop2 + mode));
                    a.Fill(fill);
                    PatBlt(b.dc, 0, 0, 64, 48, WHITENESS);
                    BitBlt(b.dc, 0, 0, 64, 48, a.dc, 0, 0, SRCCOPY);
                    HBRUSH brush = CreateSolidBrush(RGB(200, 90, 30));
                    HBRUSH oa = SelectObject(a.dc, brush), ob = SelectObject(b.dc, brush);
                    HPEN pa = SelectObject(a.dc, GetStockObject(NULL_PEN));
                    for (HDC dc : {a.dc, b.dc}) SetROP2(dc, rop2), SetPolyFillMode(dc, mode);
                    HRGN clip = CreateRectRgn(5, 3, 50, 40);
                    if (clipped) SelectClipRgn(a.dc, clip), SelectClipRgn(b.dc, clip);
                    SetViewportOrgEx(a.dc, 7, -3, nullptr);
                    SetWindowOrgEx(a.dc, 2, 4, nullptr);
                    for (int k = 0; k < 30; ++k) {
                        std::vector<int> counts(static_cast<size_t>(parts(rng)));
                        std::vector<Point> p;
                        for (int& c : counts) {
                            c = 2 + int(rng() % 9);
                            for (int i = 0; i < c; ++i) p.push_back({u(rng), u(rng)});
                        }
                        ASSERT_TRUE(PolyPolygon(a.dc, p.data(), counts.data(), static_cast<int>(counts.size())));
                        for (Point& q : p) q = {q.x + 5, q.y - 7};   // the origins' move
                        HRGN r = CreatePolyPolygonRgn(p.data(), counts.data(), static_cast<int>(counts.size()), mode);
                        ASSERT_TRUE(PaintRgn(b.dc, r));
                        DeleteObject(r);
                    }
                    EXPECT_EQ(a.Bits(), b.Bits()) << "bits " << bits << " rop2 " << rop2 << " mode " << mode
                                                  << " clipped " << clipped;
                    SelectObject(a.dc, oa);
                    SelectObject(a.dc, pa);
                    SelectObject(b.dc, ob);
                    DeleteObject(brush);
                    DeleteObject(clip);
                }
            }
        }
    }
}

// Whole points under a plain mapping take a scan of their own; the same points under the
// advanced mode (identity world transform) take the general scan: both paint the same pixels,
// on 8 and 32 bits (rows top-down and bottom-up), under both fill modes, without a clip,
// inside a rectangle and inside an ellipse. The kinds:
// a line of glyphs (small outlines side by side, rows of many crossings), the same wholly on
// the surface (on 32 bits, summed by rows rather than sorted), tall outlines whose
// edges cross many rows, outlines in no order along a few rows (crossings far from sorted),
// thousands of points over every row (each row's crossings counted first), points far off
// the surface, and points so far that only the general scan takes them.
TEST_F(GdiTest, WholePointFillsEqualTheGeneralScan) {
    struct Kind {
        const char* name;
        int outlines, points;
    };
    const Kind kinds[] = {{"glyphs", 16, 12}, {"on the page", 8, 12}, {"tall", 3, 8}, {"unordered", 40, 3},
                          {"dense", 6, 800},  {"off", 4, 6},          {"far", 4, 6}};
    constexpr int W = 96, H = 64;
    std::mt19937 rng(53);
    auto u = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    const std::pair<int, bool> surfaces[] = {{8, false}, {32, false}, {32, true}};
    for (const Kind& k : kinds) {
        const std::string name = k.name;
        for (const auto& [bits, bottomUp] : surfaces) {
            for (int mode : {ALTERNATE, WINDING}) {
                for (int clip = 0; clip < 3; ++clip) {
                    Canvas a(W, H, bits, bottomUp), b(W, H, bits, bottomUp);
                    HBRUSH brush = CreateSolidBrush(RGB(30, 140, 220));
                    HRGN region = clip == 1 ? CreateRectRgn(7, 5, 81, 50) : CreateEllipticRgn(-10, 4, 90, 70);
                    for (HDC dc : {a.dc, b.dc}) {
                        PatBlt(dc, 0, 0, W, H, WHITENESS);
                        SelectObject(dc, brush);
                        SelectObject(dc, GetStockObject(NULL_PEN));
                        SetPolyFillMode(dc, mode);
                        SetViewportOrgEx(dc, 3, -2, nullptr);
                        if (clip) SelectClipRgn(dc, region);
                    }
                    ASSERT_EQ(SetGraphicsMode(b.dc, GM_ADVANCED), GM_COMPATIBLE);
                    for (int round = 0; round < (name == "dense" ? 2 : 12); ++round) {
                        std::vector<Point> p;
                        std::vector<int> counts(size_t(k.outlines), k.points);
                        const int band = u(0, H - 8), line = u(2, H - 16);
                        for (int o = 0; o < k.outlines; ++o) {
                            const int left = o * (W / k.outlines) - 4, top = u(-4, H - 8);
                            for (int i = 0; i < k.points; ++i) {
                                if (name == "glyphs") p.push_back({left + u(0, 9), top + u(0, 12)});
                                else if (name == "on the page") p.push_back({8 + o * 9 + u(0, 9), line + u(0, 12)});
                                else if (name == "unordered") p.push_back({u(-6, W + 6), band + u(0, 6)});
                                else p.push_back({u(-20, W + 20), u(-20, H + 20)});
                            }
                        }
                        if (name == "off") p[1] = {-100000, 30}, p[8] = {50, 120000};
                        if (name == "far") p[1] = {400000000, 20}, p[8] = {40, -400000000};
                        for (HDC dc : {a.dc, b.dc})
                            ASSERT_TRUE(PolyPolygon(dc, p.data(), counts.data(), int(counts.size())));
                    }
                    EXPECT_EQ(a.Bits(), b.Bits()) << name << " bits " << bits << (bottomUp ? " bottom-up" : "") << " mode "
                                                  << mode << " clip " << clip;
                    for (HDC dc : {a.dc, b.dc}) SelectClipRgn(dc, 0), SelectObject(dc, GetStockObject(WHITE_BRUSH));
                    DeleteObject(brush);
                    DeleteObject(region);
                }
            }
        }
    }
}

// A one-pixel polyline under a clip of one rectangle, its points moved by the origins, paints
// what the same line paints through the world transform (identity) without the clip, cut to
// the rectangle afterwards: on every depth, copied and mixed, solid and dashed, with lines
// partly off the surface, of one point repeated, and of glyph-like steps, some wholly inside
// the rectangle (a glyph's outline on its page).
TEST_F(GdiTest, OnePixelPolylinesInsideARectangleClipPaintTheTransformedLineCut) {
    std::mt19937 rng(59);
    std::uniform_int_distribution<int> u(-20, 84), step(-2, 2), count(2, 12);
    const Rect box{6, 4, 51, 39};
    for (int bits : {1, 8, 32}) {
        for (int rop2 : {R2_COPYPEN, R2_XORPEN}) {
            for (int style : {PS_SOLID, PS_DOT}) {
                Canvas base(64, 48, bits), a(64, 48, bits), b(64, 48, bits), cut(64, 48, bits);
                std::mt19937 fill(static_cast<unsigned>(bits + rop2 + style));
                base.Fill(fill);
                for (Canvas* c : {&a, &b, &cut}) BitBlt(c->dc, 0, 0, 64, 48, base.dc, 0, 0, SRCCOPY);
                HPEN pen = CreatePen(style, 1, RGB(30, 160, 220));
                HRGN clip = CreateRectRgn(box.left, box.top, box.right, box.bottom);
                SelectClipRgn(a.dc, clip);
                ASSERT_EQ(SetGraphicsMode(b.dc, GM_ADVANCED), GM_COMPATIBLE);
                for (HDC dc : {a.dc, b.dc}) {
                    SelectObject(dc, pen);
                    SetROP2(dc, rop2);
                    SetViewportOrgEx(dc, 5, -2, nullptr);
                    SetWindowOrgEx(dc, 3, 6, nullptr);
                }
                for (int k = 0; k < 60; ++k) {
                    std::vector<Point> p(static_cast<size_t>(count(rng)));
                    // Moved by the origins (2, -8), a walk from here stays inside the rectangle.
                    Point at = k >= 40 ? Point{26 + step(rng), 30 + step(rng)} : Point{u(rng), u(rng)};
                    for (Point& q : p) {
                        if (k >= 20) at = {at.x + step(rng), at.y + step(rng)};
                        q = k >= 36 && k < 40 ? p.front() : k >= 20 ? at : Point{u(rng), u(rng)};
                    }
                    ASSERT_TRUE(Polyline(a.dc, p.data(), static_cast<int>(p.size())));
                    ASSERT_TRUE(Polyline(b.dc, p.data(), static_cast<int>(p.size())));
                }
                SetViewportOrgEx(b.dc, 0, 0, nullptr);
                SetWindowOrgEx(b.dc, 0, 0, nullptr);
                BitBlt(cut.dc, box.left, box.top, box.right - box.left, box.bottom - box.top, b.dc, box.left, box.top,
                       SRCCOPY);
                EXPECT_NE(a.Bits(), base.Bits()) << "bits " << bits;
                EXPECT_EQ(a.Bits(), cut.Bits()) << "bits " << bits << " rop2 " << rop2 << " style " << style;
                for (HDC dc : {a.dc, b.dc}) SelectObject(dc, GetStockObject(BLACK_PEN)), SelectClipRgn(dc, 0);
                DeleteObject(pen);
                DeleteObject(clip);
            }
        }
    }
}

// A filled poly-polygon's one-pixel pen paints what closed polylines of its outlines paint
// after the fill alone: on every depth, copied and mixed, without a clip, inside one
// rectangle (which becomes the pen's limit) and inside an ellipse, partly off the surface
// or wholly inside, and with glyph-like points a step apart; on 32 bits
// also with the rows kept bottom-up.
TEST_F(GdiTest, PolyPolygonPenPaintsWhatClosedPolylinesPaint) {
    std::mt19937 rng(43);
    // Now and then every point inside the clip's rectangle, as a line of glyphs lies.
    std::uniform_int_distribution<int> u(-12, 76), inner(10, 38), parts(1, 5);
    const std::pair<int, bool> surfaces[] = {{1, false}, {8, false}, {32, false}, {32, true}};
    for (const auto& [bits, bottomUp] : surfaces) {
        for (int rop2 : {R2_COPYPEN, R2_XORPEN}) {
            for (int clipKind = 0; clipKind < 3; ++clipKind) {
                Canvas a(64, 48, bits, bottomUp), b(64, 48, bits, bottomUp);
                std::mt19937 fill(static_cast<unsigned>(bits + rop2 + clipKind));
                a.Fill(fill);
                BitBlt(b.dc, 0, 0, 64, 48, a.dc, 0, 0, SRCCOPY);
                HBRUSH brush = CreateSolidBrush(RGB(200, 90, 30));
                HPEN pen = CreatePen(PS_SOLID, 1, RGB(20, 40, 220));
                HRGN clip = clipKind == 1 ? CreateRectRgn(5, 3, 50, 40) : CreateEllipticRgn(4, 2, 60, 44);
                // The closed polylines go through the world transform (identity): the general
                // line, not the one-pixel pen's own steps.
                ASSERT_EQ(SetGraphicsMode(b.dc, GM_ADVANCED), GM_COMPATIBLE);
                for (HDC dc : {a.dc, b.dc}) {
                    SelectObject(dc, brush);
                    SetROP2(dc, rop2);
                    if (clipKind) SelectClipRgn(dc, clip);
                    SetViewportOrgEx(dc, 7, -3, nullptr);
                    SetWindowOrgEx(dc, 2, 4, nullptr);
                }
                // Then outlines as glyphs have them: points a step or two apart, some repeated;
                // last, a first outline all of one point (which paints nothing) and others
                // whose second point repeats the first.
                std::mt19937 walk(static_cast<unsigned>(bits + rop2 + clipKind + 7));
                std::uniform_int_distribution<int> step(-2, 2);
                for (int k = 0; k < 56; ++k) {
                    std::vector<int> counts(static_cast<size_t>(parts(k < 30 ? rng : walk)));
                    std::vector<Point> p;
                    for (int& c : counts) {
                        c = 2 + int((k < 30 ? rng : walk)() % 9);
                        Point at{inner(walk), inner(walk)};
                        for (int i = 0; i < c; ++i) {
                            if (k >= 50 && (&c == &counts[0] || i == 1)) {
                                p.push_back(at);
                                continue;
                            }
                            if (k >= 30) {
                                at = {at.x + step(walk), at.y + step(walk)};
                                p.push_back(at);
                                continue;
                            }
                            p.push_back(k % 3 ? Point{u(rng), u(rng)} : Point{inner(rng), inner(rng)});
                        }
                    }
                    SelectObject(a.dc, pen);
                    ASSERT_TRUE(PolyPolygon(a.dc, p.data(), counts.data(), static_cast<int>(counts.size())));
                    SelectObject(b.dc, GetStockObject(NULL_PEN));
                    ASSERT_TRUE(PolyPolygon(b.dc, p.data(), counts.data(), static_cast<int>(counts.size())));
                    SelectObject(b.dc, pen);
                    size_t at = 0;
                    for (int c : counts) {
                        std::vector<Point> closed(p.begin() + long(at), p.begin() + long(at) + c);
                        closed.push_back(closed.front());
                        at += size_t(c);
                        ASSERT_TRUE(Polyline(b.dc, closed.data(), static_cast<int>(closed.size())));
                    }
                }
                EXPECT_EQ(a.Bits(), b.Bits()) << "bits " << bits << (bottomUp ? " bottom-up" : "") << " rop2 " << rop2
                                              << " clip " << clipKind;
                for (HDC dc : {a.dc, b.dc})
                    SelectObject(dc, GetStockObject(WHITE_BRUSH)), SelectObject(dc, GetStockObject(BLACK_PEN)),
                        SelectClipRgn(dc, 0);
                DeleteObject(brush);
                DeleteObject(pen);
                DeleteObject(clip);
            }
        }
    }
}

// Rows filled straight from their runs set the pixels their stepped outline sets through
// Polygon with the null pen: under clips, pattern brushes, mixing operations and moved
// origins, with runs off the surface, empty rows and rows whose runs do not touch.
TEST_F(GdiTest, FilledRowsPaintWhatTheirSteppedOutlinePaints) {
    std::mt19937 rng(23);
    std::uniform_int_distribution<int> u(-20, 84), len(-3, 30), top(-10, 50);
    for (int bits : {1, 8, 32}) {
        for (int rop2 : {R2_COPYPEN, R2_XORPEN, R2_MERGEPEN}) {
            for (int setup = 0; setup < 4; ++setup) {
                Canvas a(64, 48, bits), b(64, 48, bits);
                std::mt19937 fill(static_cast<unsigned>(bits * 7 + rop2 + setup));
                a.Fill(fill);
                BitBlt(b.dc, 0, 0, 64, 48, a.dc, 0, 0, SRCCOPY);
                HBRUSH brush = setup == 1 ? CreateHatchBrush(HS_DIAGCROSS, RGB(10, 200, 60)) : CreateSolidBrush(RGB(200, 90, 30));
                HRGN clip = CreateEllipticRgn(5, 3, 58, 40);
                for (HDC dc : {a.dc, b.dc}) {
                    SelectObject(dc, brush);
                    SelectObject(dc, GetStockObject(NULL_PEN));
                    SetROP2(dc, rop2);
                    if (setup == 1) SetBkMode(dc, TRANSPARENT), SetBrushOrgEx(dc, 3, 1, nullptr);
                    if (setup == 2) SelectClipRgn(dc, clip);
                    if (setup == 3) SetViewportOrgEx(dc, 7, -3, nullptr), SetWindowOrgEx(dc, 2, 4, nullptr);
                }
                for (int k = 0; k < 30; ++k) {
                    const int y0 = top(rng), rows = 1 + k % 17;
                    std::vector<int32_t> xs;
                    int x = u(rng);
                    for (int i = 0; i < rows; ++i) {
                        const int w = i % 7 == 3 ? -1 : len(rng);   // now and then an empty row
                        xs.push_back(x);
                        xs.push_back(x + w);
                        x += (k % 3 == 0) ? 40 * (i % 2 ? -1 : 1) : len(rng) / 4;   // apart, or stepping
                    }
                    ASSERT_TRUE(FillRows(a.dc, y0, xs.data(), rows));
                    // The stepped outline of each stretch of rows with runs.
                    std::vector<Point> left, right;
                    auto flush = [&] {
                        if (!left.empty()) {
                            left.insert(left.end(), right.rbegin(), right.rend());
                            ASSERT_TRUE(Polygon(b.dc, left.data(), static_cast<int>(left.size())));
                        }
                        left.clear();
                        right.clear();
                    };
                    for (int i = 0; i < rows; ++i) {
                        if (xs[2 * i + 1] <= xs[2 * i]) {
                            flush();
                            continue;
                        }
                        left.push_back({xs[2 * i], y0 + i});
                        left.push_back({xs[2 * i], y0 + i + 1});
                        right.push_back({xs[2 * i + 1], y0 + i});
                        right.push_back({xs[2 * i + 1], y0 + i + 1});
                    }
                    flush();
                }
                EXPECT_EQ(a.Bits(), b.Bits()) << "bits " << bits << " rop2 " << rop2 << " setup " << setup;
                for (HDC dc : {a.dc, b.dc}) SelectObject(dc, GetStockObject(WHITE_BRUSH)), SelectClipRgn(dc, 0);
                DeleteObject(brush);
                DeleteObject(clip);
            }
        }
    }
}

TEST_F(GdiTest, ContextsKeepTheirOwnStateWhicheverWasAskedLast) {
    // Modes set on contexts asked in turn stay each context's own, and a context made after
    // one is deleted starts from the defaults, not from what the deleted one held.
    struct Mode {
        int rop2, bkMode, fillMode;
    } modes[] = {{R2_NOTXORPEN, TRANSPARENT, WINDING}, {R2_MASKPEN, OPAQUE, ALTERNATE}, {R2_XORPEN, TRANSPARENT, ALTERNATE}};
    for (int round = 0; round < 3; ++round) {
        HDC dcs[3];
        for (HDC& dc : dcs) {
            dc = CreateCompatibleDC(0);
            EXPECT_EQ(GetROP2(dc), R2_COPYPEN) << round;
            EXPECT_EQ(GetBkMode(dc), OPAQUE) << round;
            EXPECT_EQ(GetPolyFillMode(dc), ALTERNATE) << round;
        }
        for (int i = 0; i < 3; ++i) {
            SetROP2(dcs[i], modes[i].rop2);
            SetBkMode(dcs[i], modes[i].bkMode);
            SetPolyFillMode(dcs[i], modes[i].fillMode);
        }
        for (int i : {2, 0, 1, 1, 0}) {
            EXPECT_EQ(GetROP2(dcs[i]), modes[i].rop2) << round << " " << i;
            EXPECT_EQ(GetBkMode(dcs[i]), modes[i].bkMode) << round << " " << i;
            EXPECT_EQ(GetPolyFillMode(dcs[i]), modes[i].fillMode) << round << " " << i;
        }
        // The last one asked goes first: what is asked of it afterwards finds no state.
        ASSERT_TRUE(DeleteDC(dcs[round]));
        EXPECT_EQ(SetROP2(dcs[round], R2_BLACK), 0) << round;
        EXPECT_EQ(GetROP2(dcs[round]), 0) << round;
        for (int i = 0; i < 3; ++i)
            if (i != round) ASSERT_TRUE(DeleteDC(dcs[i]));
    }
}

TEST_F(GdiTest, ObjectsStayFoundWhileOthersGo) {
    // Pens and brushes made, selected, drawn with and deleted in turn, as elements do: each
    // handle reaches its own object whichever others went before, and a deleted one none;
    // more of them than the objects last found are remembered.
    Canvas c(8, 8, 32);
    constexpr int kPens = 6;
    const COLORREF colours[kPens] = {RGB(200, 0, 0), RGB(0, 200, 0), RGB(0, 0, 200), RGB(90, 0, 0), RGB(0, 90, 0), RGB(0, 0, 90)};
    for (int gone = 0; gone < kPens; ++gone) {
        HPEN pens[kPens];
        for (int i = 0; i < kPens; ++i) pens[i] = CreatePen(PS_SOLID, 1, colours[i]);
        HBRUSH brush = CreateSolidBrush(RGB(9, 9, 9));
        HGDIOBJ oldPen = SelectObject(c.dc, pens[0]);
        HGDIOBJ oldBrush = SelectObject(c.dc, brush);
        for (int i = 1; i < kPens; ++i) EXPECT_EQ(SelectObject(c.dc, pens[i]), pens[i - 1]);
        EXPECT_EQ(SelectObject(c.dc, oldPen), pens[kPens - 1]);
        ASSERT_TRUE(DeleteObject(pens[gone]));
        EXPECT_EQ(SelectObject(c.dc, pens[gone]), HGDIOBJ(0)) << gone;
        EXPECT_FALSE(DeleteObject(pens[gone])) << gone;
        for (int i = 0; i < kPens; ++i) {
            if (i == gone) continue;
            EXPECT_EQ(SelectObject(c.dc, pens[i]), oldPen) << gone << " " << i;
            MoveToEx(c.dc, 0, i, nullptr);
            LineTo(c.dc, 8, i);
            EXPECT_EQ(GetPixel(c.dc, 3, i), colours[i]) << gone << " " << i;
            EXPECT_EQ(SelectObject(c.dc, oldPen), pens[i]);
            EXPECT_EQ(GetCurrentObject(c.dc, OBJ_BRUSH), brush);
        }
        EXPECT_EQ(SelectObject(c.dc, oldBrush), brush);
        for (int i = 0; i < kPens; ++i)
            if (i != gone) EXPECT_TRUE(DeleteObject(pens[i]));
        EXPECT_TRUE(DeleteObject(brush));
    }
}
