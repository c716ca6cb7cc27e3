// Line, crossout and polyline drawers: the shortcut's last pixel, heads, exclusive-or and
// the device left as found.
#include "os/gdi.h"
#include "vx/cfg.h"
#include "vx/doc.h"
#include "vx/egf_draw.h"
#include "vx/style.h"
#include "vx/rmm.h"
#include "vx/sel_clor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>
#include "temp_dir.h"

namespace gdi = os::gdi;

namespace {

// The coordinates and pixel counts in these tests are picked to fit this surface of 120 by 90, or
// 10800 pixels, so shrinking it would push ink off the edge and break the expectations.
constexpr int kW = 120, kH = 90;
constexpr uint32_t kBlack = 0xFFFFFF;   // engine white is drawn black

// Gives a test its own white memory surface, a coordinate map and a display record. The record is
// zero apart from the right and bottom of its update rectangle, so that rectangle runs from (0, 0)
// to the last pixel, (119, 89).
struct Fixture {
    gdi::HDC dc = 0;
    os::bitmap::HBITMAP bm = 0;
    gdi::HGDIOBJ old = 0;
    COM_GUI gui{};
    MPL_Map* map = nullptr;
    SEL_DSP d{};
    // A depth of 32 gives a colour surface and 1 a monochrome one; the exclusive-or tests run on
    // both because the drawers must restore either kind.
    explicit Fixture(int bits = 32) {
        dc = gdi::CreateCompatibleDC(0);
        bm = os::bitmap::CreateBitmap(kW, kH, 1, uint32_t(bits), nullptr);
        old = gdi::SelectObject(dc, bm);
        gui.dc = dc;
        // White is the blank state for the whole group of tests: a pixel that differs from
        // 0xFFFFFF counts as ink.
        gdi::PatBlt(dc, 0, 0, kW, kH, gdi::WHITENESS);
        map = MPL_AllocMap();
        MPL_SetMap(1.0, 1.0, 0, 0, map);
        // The right and bottom members hold the last pixel inside the rectangle, not the width and
        // height, hence the minus one.
        d.more[EGF_DSP_UPDATE_RIGHT] = kW - 1;
        d.more[EGF_DSP_UPDATE_BOTTOM] = kH - 1;
    }
    ~Fixture() {
        MPL_FreeMap(map);
        // The original bitmap goes back into the device context first, because GDI does not delete
        // a bitmap properly while it is still selected.
        gdi::SelectObject(dc, old);
        gdi::DeleteObject(bm);
        gdi::DeleteDC(dc);
    }
    // The extended work point shown at a display pixel.
    EEL_POINT At(int32_t x, int32_t y) const {
        // Tests name display pixels but elements store extended work points. The point is
        // converted there and back, so a map whose rounding lands on another pixel is reported
        // here instead of as a puzzling drawing failure later.
        MPL_Point in{x, y}, out{};
        MPL_PT_DISPtoXWORK(&in, &out, map);
        MPL_Point back{};
        MPL_PT_XWORKtoDISP(&out, &back, map);
        EXPECT_EQ(back.x, x);
        EXPECT_EQ(back.y, y);
        return EEL_POINT{out.x, out.y};
    }
    // Row-major copy of the surface, so whole pictures compare with one ==. Pixel (50, 20) sits at
    // index 20 * 120 + 50 = 2450.
    std::vector<uint32_t> Pixels() const {
        std::vector<uint32_t> v(size_t(kW) * kH);
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x) v[size_t(y) * kW + x] = gdi::GetPixel(dc, x, y);
        return v;
    }
};

// Packs the raster mode into the low bits of the flags and the cap from bit 3 up. A rop of 2,
// which the tests use for exclusive-or, with cap 0 gives lineFlags 2. Unit 14 goes with a width
// counted in pixels.
EEL_LineParms Parms(double pixels, uint32_t rop, uint32_t style = 0, uint32_t cap = 0) {
    EEL_LineParms p{};
    p.width.unit = 14;
    p.width.value = pixels;
    p.colour = kBlack;
    p.lineStyle = style;
    p.lineFlags = rop | (cap << 3);
    return p;
}

// The id must stay 3, because elements ask for this pattern by passing line style 3 to Parms. One
// period is 6 and then 3 pixels, the second entry being stored as a negative length.
CFG_DashRecord Dashes() {
    CFG_DashRecord r{};
    r.id = 3;
    r.unit = 14;
    r.count = 2;
    r.lengths[0] = 6;
    r.lengths[1] = -3;
    return r;
}

TEST(LineDrawers, ThinShortcutSetsTheLastPixel) {
    Fixture f;
    EEL_OBJECT* l = EEL_AllocObject(5);
    l->u.line.start = f.At(10, 20);
    l->u.line.end = f.At(50, 20);
    l->u.line.line = Parms(1, 0);
    l->u.line.penNumber = 0xFFFF;
    EGF_DrwLine(&f.gui, l, nullptr, nullptr, f.map, &f.d, 2);
    // The whole row is checked, so overshoot fails as well as a short line. A GDI line normally
    // stops before its end point; here x = 10 and x = 50 must both be black, 41 pixels in total.
    for (int x = 0; x < kW; ++x) EXPECT_EQ(gdi::GetPixel(f.dc, x, 20) == 0, x >= 10 && x <= 50) << x;
    EEL_DestroyObject(l);
}

TEST(LineDrawers, CadLayerColourWins) {
    Fixture f;
    EEL_OBJECT* l = EEL_AllocObject(5);
    l->u.line.start = f.At(10, 20);
    l->u.line.end = f.At(50, 20);
    l->u.line.line = Parms(1, 0);
    EEL_CADLAYER cad{};
    cad.colour = 0xFF;   // engine red
    EGF_DrwLine(&f.gui, l, nullptr, &cad, f.map, &f.d, 2);
    // The line itself asks for kBlack, so red can only come from the layer. The translated colour
    // is cut to 24 bits to match what GetPixel is compared with elsewhere.
    EXPECT_EQ(gdi::GetPixel(f.dc, 30, 20), SEL_CLOR_XlatCOLOURtoGUI(0xFF, nullptr) & 0xFFFFFF);
    EEL_DestroyObject(l);
}

// Draws a wide dashed line, a thin dashed crossout and a wide solid polyline with heads twice in
// exclusive-or mode. The rectangle put down first makes the strokes cross both black and white,
// and the second pass must bring back the exact starting picture.
TEST(LineDrawers, ExclusiveOrTwiceRestoresEveryClass) {
    for (int bits : {32, 1}) {
        Fixture f(bits);
        gdi::Rectangle(f.dc, 30, 30, 80, 70);
        auto before = f.Pixels();
        size_t objects = gdi::ObjectCount();
        CFG_DashRecord table = Dashes();
        EEL_OBJECT* line = EEL_AllocObject(5);
        line->u.line.start = f.At(5, 5);
        line->u.line.end = f.At(110, 80);
        line->u.line.line = Parms(4, 2, 3);
        EEL_OBJECT* cross = EEL_AllocObject(30);
        cross->u.crossout.stroke1[0] = f.At(20, 10);
        cross->u.crossout.stroke1[1] = f.At(90, 60);
        cross->u.crossout.stroke2[0] = f.At(90, 10);
        cross->u.crossout.stroke2[1] = f.At(20, 60);
        cross->u.crossout.line = Parms(1, 2, 3);
        EEL_OBJECT* poly = EEL_AllocObject(8);
        // The fourth point repeats the third, giving a segment of no length in the middle of the
        // line. The array lives on the stack, which is why the element's pointer is cleared before
        // the element is destroyed.
        EEL_POINT pts[] = {f.At(10, 80), f.At(60, 40), f.At(100, 85), f.At(100, 85), f.At(115, 10)};
        poly->u.polyline.points = pts;
        poly->u.polyline.pointCount = 5;
        poly->u.polyline.line = Parms(5, 2, 0);
        poly->u.polyline.endWings[0] = f.At(105, 20);
        poly->u.polyline.endWings[1] = f.At(112, 22);
        poly->u.polyline.startWings[0] = f.At(14, 72);
        poly->u.polyline.startWings[1] = f.At(18, 76);
        // Two head fields are packed here, one from bit 9 and one from bit 6. The values come to
        // 1024 + 192 + 16 = 1232 and 2048 + 64 + 16 = 2128, which are the numbers a failure
        // message prints.
        for (uint32_t heads : {uint32_t(2 << 9 | 3 << 6 | 0x10), uint32_t(4 << 9 | 1 << 6 | 0x10)}) {
            poly->u.polyline.polylineFlags = heads;
            for (int pass = 0; pass < 2; ++pass) {
                EGF_DrwLine(&f.gui, line, &table, nullptr, f.map, &f.d, 1);
                EGF_DrwCrossout(&f.gui, cross, &table, nullptr, f.map, &f.d, 1);
                EGF_DrwPolyline(&f.gui, poly, &table, nullptr, f.map, &f.d, 1);
                if (pass == 0) {
                    auto drawn = f.Pixels();
                    size_t changed = 0;
                    for (size_t i = 0; i < drawn.size(); ++i) changed += drawn[i] != before[i];
                    // Without this check a drawer that painted nothing would pass, since an
                    // untouched surface also equals the starting picture.
                    EXPECT_GT(changed, 500u) << bits;
                }
            }
            EXPECT_EQ(f.Pixels(), before) << bits << " heads " << heads;
        }
        // Drawing may leave brushes or bitmaps in the dither caches. They are emptied before the
        // count, otherwise cached objects would look like leaked ones.
        EGF_FreeDitherCaches();
        EXPECT_EQ(gdi::ObjectCount(), objects);
        poly->u.polyline.points = nullptr;
        EEL_DestroyObject(line);
        EEL_DestroyObject(cross);
        EEL_DestroyObject(poly);
    }
}

// Wings and a head style are set, yet with one point or none there is no segment to carry a head,
// so the surface must stay blank. The dashed style is part of the case: a solid walk of one point
// does leave ink in OnePixelLinesDrawTheChainOfTheirPixels.
TEST(LineDrawers, PolylineHeadsNeedTwoPoints) {
    Fixture f;
    auto before = f.Pixels();
    EEL_OBJECT* poly = EEL_AllocObject(8);
    EEL_POINT pts[] = {f.At(60, 40)};
    poly->u.polyline.points = pts;
    poly->u.polyline.pointCount = 1;
    poly->u.polyline.line = Parms(1, 0, 3);
    poly->u.polyline.polylineFlags = 2 << 9;
    poly->u.polyline.endWings[0] = f.At(10, 10);
    poly->u.polyline.endWings[1] = f.At(20, 10);
    CFG_DashRecord table = Dashes();
    EGF_DrwPolyline(&f.gui, poly, &table, nullptr, f.map, &f.d, 1);   // dashed single point: nothing
    EXPECT_EQ(f.Pixels(), before);
    poly->u.polyline.pointCount = 0;
    EGF_DrwPolyline(&f.gui, poly, &table, nullptr, f.map, &f.d, 1);
    EXPECT_EQ(f.Pixels(), before);
    poly->u.polyline.points = nullptr;
    EEL_DestroyObject(poly);
}

// A plain one-pixel polyline element (a glyph's outline) draws solid under whatever pattern is
// current and gives the pattern around it back whole; short walks and ones past the points it
// keeps on the stack paint what the thin line drawn alone under that pattern paints.
TEST(LineDrawers, OnePixelPolylinesKeepThePatternAroundThem) {
    CFG_DashRecord table = Dashes();
    // Lengths run from a single segment to 200 points. The neighbours 64 and 65 are both present
    // so that a change of method between them would show as a difference in pixels.
    for (uint32_t n : {2u, 9u, 64u, 65u, 200u}) {
        Fixture f, g;
        std::vector<EEL_POINT> pts;
        // The factor 0.6 + 0.4 * sin(5t) stays between 0.2 and 1, so x keeps within 10 to 110 and
        // y within 5 to 85, inside the surface. The walk is left open, since i stops one step
        // short of a full turn.
        for (uint32_t i = 0; i < n; ++i) {   // a winding walk over most of the surface
            const double t = double(i) / n * 6.2831853;
            pts.push_back(f.At(60 + int32_t(50 * std::cos(t) * (0.6 + 0.4 * std::sin(5 * t))),
                               45 + int32_t(40 * std::sin(t))));
        }
        EEL_OBJECT* poly = EEL_AllocObject(8);
        poly->u.polyline.points = pts.data();
        poly->u.polyline.pointCount = n;
        poly->u.polyline.line = Parms(1, 0);
        poly->u.polyline.penNumber = 0xFFFF;
        // Style 3 is made current before the element is drawn, so a drawer that let the
        // surrounding pattern leak into its solid line would leave gaps, and one that failed to
        // put it back would differ in the snapshots.
        DashState* outer = EGF_PushDashPattern(3, 1000, &table, f.map, &f.d, 2, 0);
        DashState* before = EGF_GetDashState();
        EGF_DrwPolyline(&f.gui, poly, &table, nullptr, f.map, &f.d, 2);
        DashState* after = EGF_GetDashState();
        ASSERT_TRUE(before && after);
        EXPECT_EQ(after->mode, before->mode) << n;
        EXPECT_EQ(after->count, before->count) << n;
        EXPECT_EQ(after->styleId, before->styleId) << n;
        EXPECT_EQ(after->total, before->total) << n;
        EXPECT_EQ(std::memcmp(after->lengths, before->lengths, sizeof after->lengths), 0) << n;
        // EGF_GetDashState hands back a state that the caller frees, so both snapshots are
        // released here. The pushed pattern is a separate matter and is undone by popping with the
        // value the push returned.
        RMM_Free(before);
        RMM_Free(after);
        EGF_PopDashPattern(outer);

        std::vector<MPL_Point> line;
        for (const EEL_POINT& q : pts) line.push_back(MPL_Point{q.x, q.y});
        // The reference picture passes work coordinates to the thin line, so its pattern is pushed
        // with 3. The walk over display pixels in the next test uses 2 instead.
        DashState* solid = EGF_PushDashPattern(0, 0, nullptr, g.map, &g.d, 3, 0);
        EGF_DrawThinPolyline(&g.gui, line.data(), n, kBlack, 0, g.map, &g.d, -1, 0);
        EGF_PopDashPattern(solid);
        EXPECT_EQ(f.Pixels(), g.Pixels()) << n;
        poly->u.polyline.points = nullptr;
        EEL_DestroyObject(poly);
    }
}

// A one-pixel line given on display pixels (a glyph's snapped outline) draws them as a chain
// that drops a pixel equal to the last and cuts the corner of a single step along one axis
// then the other, and ends a row lower: what the device's one-pixel line paints through the
// chain made by that rule plainly. Random walks of repeats, single steps and jumps.
TEST(LineDrawers, OnePixelLinesDrawTheChainOfTheirPixels) {
    // True when a to b is one step along one axis and b to c is one step along the other. (10,10),
    // (11,10), (11,11) is such a corner; (10,10), (11,10), (12,10) is not, because both steps go
    // along x.
    auto stair = [](const gdi::Point& a, const gdi::Point& b, const gdi::Point& c) {
        auto unit = [](const gdi::Point& p, const gdi::Point& q, bool alongX) {
            return alongX ? std::abs(q.x - p.x) == 1 && q.y == p.y : q.x == p.x && std::abs(q.y - p.y) == 1;
        };
        return (unit(a, b, true) && unit(b, c, false)) || (unit(a, b, false) && unit(b, c, true));
    };
    // A fixed seed repeats the same walks on each run with the same C library, so the walk number
    // in a failure message can be used to find the case again.
    std::srand(205);
    for (int walk = 0; walk < 80; ++walk) {
        Fixture f, g;
        // The first ten walks have 1 to 4 points, which covers the tiny cases, among them a single
        // point; later ones have 1 to 300.
        const uint32_t n = 1 + uint32_t(std::rand() % (walk < 10 ? 4 : 300));
        std::vector<MPL_Point> line;
        int32_t x = 20 + std::rand() % 80, y = 15 + std::rand() % 60;
        for (uint32_t i = 0; i < n; ++i) {
            const int r = std::rand() % 10;   // mostly single steps and repeats, now and then a jump
            // One roll picks the kind of move for both axes: below 8 each axis shifts by -1, 0 or
            // 1, otherwise by up to 4 either way. Clamping y to 85 leaves room for the extra end
            // point one row lower.
            x = std::clamp(x + (r < 8 ? std::rand() % 3 - 1 : std::rand() % 9 - 4), 4, kW - 5);
            y = std::clamp(y + (r < 8 ? std::rand() % 3 - 1 : std::rand() % 9 - 4), 4, kH - 5);
            line.push_back(MPL_Point{x, y});
        }
        DashState* solid = EGF_PushDashPattern(0, 0, nullptr, f.map, &f.d, 2, 0);   // points on the display
        EGF_DrawThinPolyline(&f.gui, line.data(), n, kBlack, 0, f.map, &f.d, -1, 0);
        EGF_PopDashPattern(solid);

        std::vector<gdi::Point> chain;
        for (const MPL_Point& q : line) {
            const gdi::Point p{q.x, q.y};
            if (!chain.empty() && chain.back().x == p.x && chain.back().y == p.y) continue;
            // Replacing the middle point cuts the corner: (10,10), (11,10), (11,11) becomes
            // (10,10), (11,11). A following (12,11) is then simply added, because the step before
            // it is now diagonal and no longer a unit step along one axis.
            if (chain.size() >= 2 && stair(chain[chain.size() - 2], chain.back(), p)) chain.back() = p;
            else chain.push_back(p);
        }
        // GDI leaves the final point of a polyline unpainted, so the extra point gets the true
        // last pixel drawn. It also turns a one-point chain into a line: (30,30) becomes (30,30)
        // to (30,31) and paints (30,30).
        chain.push_back(gdi::Point{chain.back().x, chain.back().y + 1});
        gdi::HPEN pen = gdi::CreatePen(0, 1, 0);
        gdi::HGDIOBJ was = gdi::SelectObject(g.dc, pen);
        gdi::Polyline(g.dc, chain.data(), int(chain.size()));
        gdi::SelectObject(g.dc, was);
        gdi::DeleteObject(pen);
        const std::vector<uint32_t> drawn = f.Pixels(), want = g.Pixels();
        size_t ink = 0, differ = 0;
        for (size_t i = 0; i < drawn.size(); ++i) {
            ink += want[i] != 0xFFFFFF;
            // Only ink against no ink is compared, not the colour. The separate ink count keeps
            // two blank surfaces from passing as equal.
            differ += (drawn[i] != 0xFFFFFF) != (want[i] != 0xFFFFFF);
        }
        EXPECT_GT(ink, 0u) << walk;
        EXPECT_EQ(differ, 0u) << "walk " << walk << " of " << n << " points";
    }
}

// Angles are in millionths of a degree, so 300000000 is 300 degrees. The radius is measured per
// axis between two converted pixels, and the absolute value makes it positive whichever way the
// work axes run. The caller destroys the returned element.
EEL_OBJECT* Arc(const Fixture& f, int32_t cx, int32_t cy, int32_t r, int32_t start, int32_t end, EEL_LineParms lp) {
    EEL_OBJECT* a = EEL_AllocObject(4);
    a->u.arc.centre = f.At(cx, cy);
    EEL_POINT edge = f.At(cx + r, cy + r);
    a->u.arc.radius = {std::abs(edge.x - a->u.arc.centre.x), std::abs(edge.y - a->u.arc.centre.y)};
    a->u.arc.startAngle = start;
    a->u.arc.endAngle = end;
    a->u.arc.line = lp;
    a->u.arc.penNumber = 0xFFFF;
    return a;
}

TEST(ArcDrawers, InkLiesOnTheEllipseAndExclusiveOrRestores) {
    struct Case {
        int32_t width;
        uint32_t style;
        int32_t position;   // 2 takes the device's own arc where it may
    } cases[] = {{1, 0, 2}, {1, 0, 1}, {5, 0, 2}, {5, 0, 1}, {3, 3, 1}};
    for (const Case& c : cases) {
        for (int bits : {32, 1}) {
            Fixture f(bits);
            CFG_DashRecord table = Dashes();
            auto before = f.Pixels();
            EEL_OBJECT* a = Arc(f, 60, 45, 30, 0, 300000000, Parms(c.width, 0, c.style));
            EGF_DrwArc(&f.gui, a, &table, nullptr, f.map, &f.d, c.position);
            // Every ink pixel is within the pen's reach of the circle, and none in the open 60 degrees.
            size_t ink = 0;
            for (int y = 0; y < kH; ++y)
                for (int x = 0; x < kW; ++x) {
                    if (gdi::GetPixel(f.dc, x, y) == 0xFFFFFF) continue;
                    ++ink;
                    // Rows grow downwards, so y is flipped to make angles grow anticlockwise, with
                    // 90 degrees at the top of the circle.
                    double dx = x - 60, dy = 45 - y;
                    // The tolerance is half the pen plus two pixels for rounding: a width of 5
                    // allows distances from 25.5 to 34.5, a width of 1 from 27.5 to 32.5.
                    EXPECT_NEAR(std::hypot(dx, dy), 30.0, c.width / 2.0 + 2.0) << x << "," << y;
                    double deg = std::atan2(dy, dx) * 180 / M_PI;
                    if (deg < 0) deg += 360;
                    // The gap runs from 300 to 360 degrees, but 5 degrees at either end are left
                    // out of the check. At radius 30 that is about 2.6 pixels, room for the pen's
                    // own width at the arc's ends.
                    EXPECT_FALSE(deg > 305 && deg < 355) << c.width << " " << x << "," << y;
                }
            // 300 degrees at radius 30 is about 157 pixels of length, so 100 per pixel of width is
            // a loose lower bound. Dashes halve it: width 3 with style 3 needs more than 150.
            EXPECT_GT(ink, size_t(100 * c.width) / (c.style ? 2 : 1)) << c.width;
            gdi::PatBlt(f.dc, 0, 0, kW, kH, gdi::WHITENESS);
            a->u.arc.line.lineFlags = 2;   // exclusive-or
            EGF_DrwArc(&f.gui, a, &table, nullptr, f.map, &f.d, c.position);
            EGF_DrwArc(&f.gui, a, &table, nullptr, f.map, &f.d, c.position);
            EXPECT_EQ(f.Pixels(), before) << c.width << " " << bits;
            EEL_DestroyObject(a);
        }
    }
    // Angles more than a turn apart draw the arc within one turn after the start.
    {
        Fixture f;
        // Adding two full turns to -420 degrees gives 300, the same arc as in the cases above.
        EEL_OBJECT* a = Arc(f, 60, 45, 30, 0, -420000000, Parms(1, 0));   // ends at 300 degrees
        EGF_DrwArc(&f.gui, a, nullptr, nullptr, f.map, &f.d, 1);
        EXPECT_EQ(gdi::GetPixel(f.dc, 60, 15), 0u);     // 90 degrees
        // At 315 degrees the offset is 30 * cos 45, about 21 pixels, right and down from the
        // centre (60, 45), hence (81, 66).
        EXPECT_NE(gdi::GetPixel(f.dc, 81, 66), 0u);     // 315 degrees stays open
        EEL_DestroyObject(a);
    }
    // Line style 253 draws nothing.
    Fixture f;
    auto before = f.Pixels();
    EEL_OBJECT* a = Arc(f, 60, 45, 30, 0, 300000000, Parms(1, 0, 253));
    EGF_DrwArc(&f.gui, a, nullptr, nullptr, f.map, &f.d, 1);
    EXPECT_EQ(f.Pixels(), before);
    EEL_DestroyObject(a);
}

// Builds a horizontal arrow along row 45 whose wings lie 8 pixels back from each end and 8 to
// either side. Width is 3 pixels, so the shaft covers about rows 44 to 46 and ink on row 48 must
// belong to a head.
EEL_OBJECT* Arrow(const Fixture& f, uint32_t flags, uint32_t headStyles) {
    EEL_OBJECT* a = EEL_AllocObject(7);
    EEL_ARROW& r = a->u.arrow;
    r.tail = f.At(15, 45);
    r.tip = f.At(100, 45);
    r.tipWings[0] = f.At(92, 37);   // 8 behind the tip: the point opposite lies 16 away
    r.tipWings[1] = f.At(92, 53);
    r.tailWings[0] = f.At(23, 37);
    r.tailWings[1] = f.At(23, 53);
    r.width = {14, 0, 3};
    r.colour = kBlack;
    r.arrowFlags = flags;
    r.headStyles = headStyles;
    r.penNumber = 0xFFFF;
    return a;
}

TEST(ArrowDrawer, HeadStylesAndExclusiveOr) {
    // An arrow stored without head styles and with a closed tip gets a closed tip head and
    // keeps the styles it was drawn with.
    {
        Fixture f;
        EEL_OBJECT* a = Arrow(f, 0x2000 | 0x8000, 0);
        EGF_DrwArrow(&f.gui, a, nullptr, nullptr, f.map, &f.d, 1);
        // Drawing writes the derived styles into the element. The mask keeps two three-bit fields,
        // the tip's from bit 3 and the tail's from bit 0, and both must be 2, making 18.
        EXPECT_EQ(a->u.arrow.headStyles & 0x3F, (2u << 3) | 2u);
        EXPECT_EQ(gdi::GetPixel(f.dc, 95, 48), 0u);   // inside the closed tip
        EXPECT_EQ(gdi::GetPixel(f.dc, 20, 48), 0u);   // inside the closed tail
        EEL_DestroyObject(a);
    }
    // A dot head has radius trunc(16) / 4 = 4 about the tip.
    {
        Fixture f;
        EEL_OBJECT* a = Arrow(f, 0, 3u << 3);
        a->u.arrow.width = {14, 0, 1};
        a->u.arrow.tail = f.At(15, 20);   // the shaft away from the head
        EGF_DrwArrow(&f.gui, a, nullptr, nullptr, f.map, &f.d, 1);
        // These starting values lie outside the surface on the wrong sides, so a row without ink
        // leaves 120 and -1 and fails both range checks.
        int lo = kW, hi = -1;
        for (int x = 0; x < kW; ++x)
            if (gdi::GetPixel(f.dc, x, 45) == 0) lo = std::min(lo, x), hi = std::max(hi, x);
        EXPECT_NEAR(lo, 96, 1);
        EXPECT_NEAR(hi, 104, 1);
        EEL_DestroyObject(a);
    }
    for (int bits : {32, 1}) {
        Fixture f(bits);
        gdi::Rectangle(f.dc, 30, 30, 80, 70);
        auto before = f.Pixels();
        size_t objects = gdi::ObjectCount();
        CFG_DashRecord table = Dashes();
        // Mixed styles at the two ends: the upper field takes 2, 3 and 4 while the lower takes 3,
        // 4 and 1. A failure prints them as 19, 28 and 33.
        for (uint32_t heads : {2u << 3 | 3u, 3u << 3 | 4u, 4u << 3 | 1u}) {
            EEL_OBJECT* a = Arrow(f, 2 | 0x8000, heads);
            a->u.arrow.lineStyle = 3;
            for (int pass = 0; pass < 2; ++pass) {
                EGF_DrwArrow(&f.gui, a, &table, nullptr, f.map, &f.d, 1);
                if (pass == 0) EXPECT_NE(f.Pixels(), before);
            }
            EXPECT_EQ(f.Pixels(), before) << bits << " heads " << heads;
            EEL_DestroyObject(a);
        }
        EGF_FreeDitherCaches();
        EXPECT_EQ(gdi::ObjectCount(), objects);
    }
}

// A document style record with one complex line style: number 1.
struct Styles {
    DOC_StyleRecord record{};
    explicit Styles(const EGF_LINESTYLE& s) {
        // Slot 5 is where the infinite line drawer finds its styles. Style numbers count from 1,
        // so the single entry is number 1, and 0 or 2 must be refused.
        record.lists[5] = STYLE_Create();
        STYLE_Append(record.lists[5], int32_t(sizeof s), &s);
    }
    ~Styles() { STYLE_Destroy(record.lists[5]); }
};

EGF_LINESTYLE LineStyle(double pixels, uint32_t style = 0) {
    EGF_LINESTYLE s{};
    s.line = Parms(pixels, 0, style);
    s.penNumber = 0xFFFF;
    return s;
}

TEST(InfiniteLineDrawer, CrossesTheViewAndNeedsItsStyle) {
    Fixture f;
    auto before = f.Pixels();
    EEL_OBJECT* l = EEL_AllocObject(EEL_TYPE_INFINITE);
    ASSERT_EQ(EGF_GetObjectClass(l), EEL_CLASS_INFINITE);
    EEL_INFINITE& r = l->u.infinite;
    r.pointA = f.At(50, 40);
    r.pointB = f.At(60, 40);
    r.direction = {2147483647.0, 2147483647.0};
    Styles styles(LineStyle(1));
    EXPECT_EQ(EGF_DrwInfiniteLine(&f.gui, l, nullptr, nullptr, f.map, &f.d, 1, &styles.record), -1);   // style 0
    r.styleNumber = 2;   // not in the list
    EXPECT_EQ(EGF_DrwInfiniteLine(&f.gui, l, nullptr, nullptr, f.map, &f.d, 1, &styles.record), -1);
    EXPECT_EQ(f.Pixels(), before);
    r.styleNumber = 1;
    EXPECT_EQ(EGF_DrwInfiniteLine(&f.gui, l, nullptr, nullptr, f.map, &f.d, 1, &styles.record), 0);
    // The two defining points are at x = 50 and x = 60, so ink across the full row shows that the
    // line is extended past both of them to the edges of the view.
    for (int x = 0; x < kW; ++x) EXPECT_EQ(gdi::GetPixel(f.dc, x, 40), 0u) << x;
    EEL_DestroyObject(l);
}

// A text member placed at an ordinal, an arrow and a line placed at others.
struct ComplexLine {
    EEL_OBJECT* e;
    EEL_OBJECT *text, *arrow, *line;
    uint8_t ordinals[3] = {1, 2, 0};
    ComplexLine(const Fixture& f, std::vector<EEL_POINT> pts) {
        e = EEL_AllocObject(EEL_TYPE_COMPLEX);
        EEL_COMPLEX& x = e->u.complex;
        // Points and ordinals come from RMM because the element keeps them until it is destroyed,
        // unlike the stack arrays lent to polylines above.
        x.points = static_cast<EEL_POINT*>(RMM_AllocName(pts.size(), sizeof(EEL_POINT), VX_HERE));
        memcpy(x.points, pts.data(), pts.size() * sizeof(EEL_POINT));
        x.pointCount = uint32_t(pts.size());
        text = EEL_AllocObject(10);
        arrow = EEL_AllocObject(7);
        line = EEL_AllocObject(5);
        for (EEL_OBJECT* m : {text, arrow, line}) EEL_AppendObject(e, m);
        x.memberOrdinals = static_cast<uint8_t*>(RMM_AllocName(3, 1, VX_HERE));
        memcpy(x.memberOrdinals, ordinals, 3);
        x.memberOrdinalCount = 3;
        (void)f;
    }
    ~ComplexLine() { EEL_DestroyObject(e); }
};

TEST(ComplexLineDrawer, MembersTakeTheirSlots) {
    Fixture f;
    CFG_DashRecord four{};
    four.id = 5;
    four.unit = 14;
    four.count = 4;
    for (int i = 0; i < 4; ++i) four.lengths[i] = i % 2 ? -4.0 : 8.0;
    ComplexLine c(f, {f.At(5, 45), f.At(115, 45)});
    // Ordinal k mod 4: 0 the line (5), 1 the text, 2 the arrow (no member), 3 none.
    EXPECT_EQ(EGF_GetComplexLineMember(c.e, 0, &four), c.line);
    // 5 mod 4 is 1, the text's ordinal. In the same way 7 mod 4 is 3, which no member has.
    EXPECT_EQ(EGF_GetComplexLineMember(c.e, 5, &four), c.text);
    EXPECT_EQ(EGF_GetComplexLineMember(c.e, 2, &four), nullptr);
    EXPECT_EQ(EGF_GetComplexLineMember(c.e, 7, &four), nullptr);
    EXPECT_EQ(EGF_GetComplexLineMember(c.e, 3, nullptr), c.line);   // no entries: ordinal 0
    EXPECT_EQ(EGF_GetComplexLineMember(c.text, 0, &four), nullptr);

    // Without members only the first and the last piece of an open line are stroked.
    c.e->u.complex.memberOrdinalCount = 0;
    EGF_LINESTYLE style = LineStyle(1, 5);
    EXPECT_EQ(EGF_DrwComplexLine(&f.gui, c.e, nullptr, &four, nullptr, 0, nullptr, f.map, &f.d, nullptr, 1), 0);
    auto blank = Fixture().Pixels();
    EXPECT_EQ(f.Pixels(), blank);   // no style: nothing
    EGF_DrwComplexLine(&f.gui, c.e, &style, &four, nullptr, 0, nullptr, f.map, &f.d, nullptr, 1);
    std::vector<int> ink;
    for (int x = 0; x < kW; ++x)
        if (gdi::GetPixel(f.dc, x, 45) == 0) ink.push_back(x);
    // Stops the test before front() and back(), which must not be called on an empty vector.
    ASSERT_FALSE(ink.empty());
    EXPECT_LE(ink.front(), 6);
    EXPECT_GE(ink.back(), 113);
    for (int x : ink) EXPECT_TRUE(x < 20 || x > 100) << x;   // the middle pieces are slots
    // A closed line shows members only: nothing here.
    gdi::PatBlt(f.dc, 0, 0, kW, kH, gdi::WHITENESS);
    ComplexLine closed(f, {f.At(10, 10), f.At(110, 10), f.At(110, 80), f.At(10, 80), f.At(10, 10)});
    closed.e->u.complex.memberOrdinalCount = 0;
    DashState* saved = EGF_GetDashState();
    // 340 is the perimeter of the rectangle below, 100 + 70 + 100 + 70 pixels. The state returned
    // by the push is freed at once, because the snapshot taken just before it is put back with
    // EGF_SetDashState instead of a pop.
    RMM_Free(EGF_PushDashPattern(5, 340, &four, f.map, &f.d, 2 | 4, 0));   // closed pattern, display pixels
    MPL_Point pts[4] = {{10, 10}, {110, 10}, {110, 80}, {10, 80}};
    EGF_DrawComplexLineBody(&f.gui, closed.e, pts, 4, 1, kBlack, 0, 0, 0, f.map, &f.d, -1, 0, &four);
    EGF_SetDashState(saved);
    EXPECT_EQ(f.Pixels(), blank);
}

std::string TempDir() { return vxtest::MakeTempDir("egfpen"); }

TEST(ModeTables, PenMapColoursAndWeights) {
    std::string dir = TempDir();
    ASSERT_FALSE(dir.empty());
    std::string path = dir + "/pens.spm";
    FILE* out = fopen(path.c_str(), "w");
    ASSERT_NE(out, nullptr);
    fputs("[Table Information]\ntable title = Pens\nnumber of pens = 4\n"
          "[Pen 2]\nline color mapped on = 1,1,1\nline color = 200,0,0\n"
          "weight mapped on = 1,1,1\nmap weight units = 3\nweight = 5\n"
          "[Pen 3]\nline color mapped on = 1,1,1\nline color = 0,0,0\n",
          out);
    fclose(out);
    OBJ_Object* pens = nullptr;
    ASSERT_EQ(CFG_LoadPenMapFile(path.c_str(), &pens), 0);
    ASSERT_NE(pens, nullptr);
    uint32_t mapped = 0;
    // The expected colour is read back from the loaded map, so the check below follows whatever
    // form the loader gives to 200,0,0.
    ASSERT_EQ(CFG_GetPenMapLineColour(pens, 2, 1, &mapped), 0);
    Fixture f;
    EGF_SetDisplayTables(&f.d, pens, nullptr);
    EXPECT_EQ(EGF_GetDisplayPenMap(&f.d), pens);
    EXPECT_EQ(f.d.more[EGF_DSP_PENMAP_SWITCH], 1);
    size_t objects = gdi::ObjectCount();
    EEL_OBJECT* l = EEL_AllocObject(5);
    l->u.line.start = f.At(10, 20);
    l->u.line.end = f.At(100, 20);
    l->u.line.line = Parms(1, 0);
    l->u.line.penNumber = 2;
    EGF_DrwLine(&f.gui, l, nullptr, nullptr, f.map, &f.d, 2);
    uint32_t red = SEL_CLOR_XlatCOLOURtoGUI(mapped, &f.d) & 0xFFFFFF;
    EXPECT_EQ(gdi::GetPixel(f.dc, 50, 20), red);
    int thick = 0;
    for (int y = 10; y < 30; ++y) thick += gdi::GetPixel(f.dc, 50, y) == red;
    EXPECT_GE(thick, 4);   // the map's weight, not the element's pixel
    // The map's black and white change places before the display's translation; the CAD
    // layer's colour is left alone by the map.
    l->u.line.penNumber = 3;
    l->u.line.start = f.At(10, 50);
    l->u.line.end = f.At(100, 50);
    EGF_DrwLine(&f.gui, l, nullptr, nullptr, f.map, &f.d, 2);
    // Pen 3 maps to 0,0,0 and the expected pixel is the translation of 0xFFFFFF, which shows the
    // swap. The next check makes sure that the two translations differ, or this one would prove
    // nothing.
    EXPECT_EQ(gdi::GetPixel(f.dc, 50, 50), SEL_CLOR_XlatCOLOURtoGUI(0xFFFFFF, &f.d) & 0xFFFFFF);
    EXPECT_NE(SEL_CLOR_XlatCOLOURtoGUI(0xFFFFFF, &f.d), SEL_CLOR_XlatCOLOURtoGUI(0, &f.d));
    EEL_CADLAYER cad{};
    cad.colour = 0xFF;
    l->u.line.start = f.At(10, 80);
    l->u.line.end = f.At(100, 80);
    EGF_DrwLine(&f.gui, l, nullptr, &cad, f.map, &f.d, 2);
    EXPECT_EQ(gdi::GetPixel(f.dc, 50, 80), SEL_CLOR_XlatCOLOURtoGUI(0xFF, &f.d) & 0xFFFFFF);
    EXPECT_EQ(gdi::ObjectCount(), objects);
    // The display record lets go of the map before the tables are unloaded, so it is not left
    // pointing at a table that is gone.
    EGF_SetDisplayTables(&f.d, nullptr, nullptr);
    EXPECT_EQ(EGF_GetDisplayPenMap(&f.d), nullptr);
    EXPECT_EQ(f.d.more[EGF_DSP_PENMAP_SWITCH], 0);
    EEL_DestroyObject(l);
    CFG_UnloadAllPenMapTables(1);
    unlink(path.c_str());
    rmdir(dir.c_str());
}

TEST(ModeTables, ColourMaskReplacesAColour) {
    std::string dir = TempDir();
    ASSERT_FALSE(dir.empty());
    std::string path = dir + "/exact.msk";
    std::string cmd = std::string("/usr/bin/python3 '") + VX_TEST_SOURCE_DIR +
                      "/../../../core/objects/ui/tests/ui_files.py' mask exact '" + path + "'";
    // The mask file is generated by a Python script, so this test needs /usr/bin/python3 and the
    // script in the source tree; a non-zero exit ends the test here.
    ASSERT_EQ(system(cmd.c_str()), 0);
    OBJ_Object** tables = nullptr;
    int32_t count = 0;
    ASSERT_EQ(CFG_LoadMaskFile(&tables, &count, path.c_str()), 0);
    ASSERT_GE(count, 1);
    OBJ_Object* masks = tables[0];
    // Only the array of pointers is freed here. The table taken from it stays in use and is
    // released separately by CFG_UnloadMaskTable at the end.
    RMM_Free(tables);
    const uint32_t red = 250;   // the table's red entry, drawn in its own colour
    ASSERT_EQ(CFG_GetMaskType(masks, 250, 0, 0), 1);
    uint8_t r = 0, g = 0, b = 0;
    ASSERT_EQ(CFG_GetMaskRGB(masks, 250, 0, 0, &r, &g, &b), 0);
    // Red goes in the lowest byte, then green, then blue, the same layout that makes 250 a pure
    // red. If the mask gave that value back unchanged, the checks below could not detect a
    // replacement, hence the assertion.
    uint32_t drawn = uint32_t(r) | uint32_t(g) << 8 | uint32_t(b) << 16;
    ASSERT_NE(drawn, red);
    uint32_t c = red;
    EGF_ApplyColourMask(masks, nullptr, &c, nullptr);
    EXPECT_EQ(c, drawn);
    EGF_ApplyColourMask(masks, nullptr, nullptr, nullptr);   // nothing to change
    Fixture f;
    EGF_SetDisplayTables(&f.d, nullptr, masks);
    EXPECT_EQ(f.d.more[EGF_DSP_MASK_SWITCH], 1);
    size_t objects = gdi::ObjectCount();
    EEL_OBJECT* l = EEL_AllocObject(5);
    l->u.line.start = f.At(10, 20);
    l->u.line.end = f.At(100, 20);
    l->u.line.line = Parms(1, 0);
    l->u.line.line.colour = red;
    l->u.line.penNumber = 0xFFFF;
    EGF_DrwLine(&f.gui, l, nullptr, nullptr, f.map, &f.d, 1);
    EXPECT_EQ(gdi::GetPixel(f.dc, 50, 20), SEL_CLOR_XlatCOLOURtoGUI(drawn, &f.d) & 0xFFFFFF);
    EXPECT_EQ(gdi::ObjectCount(), objects);
    EGF_SetDisplayTables(&f.d, nullptr, nullptr);
    EXPECT_EQ(EGF_GetDisplayMaskTable(&f.d), nullptr);
    EEL_DestroyObject(l);
    CFG_UnloadMaskTable(masks);
    unlink(path.c_str());
    rmdir(dir.c_str());
}

TEST(ComplexLineDrawer, TextMemberShowsOnItsSlot) {
    Fixture f;
    CFG_DashRecord two{};
    two.id = 6;
    two.unit = 14;
    two.count = 2;
    two.lengths[0] = 30;
    two.lengths[1] = -10;
    ComplexLine c(f, {f.At(5, 60), f.At(115, 60)});
    EEL_TEXT& t = c.text->u.text;
    t.parms.height = {MPL_UNIT_TWIPS, 0, 24.0};
    snprintf(t.parms.fontName, sizeof t.parms.fontName, "DejaVu Sans");
    t.text = static_cast<char*>(RMM_CallocName(4, 1, VX_HERE));
    strcpy(t.text, "WWW");
    c.e->u.complex.memberOrdinals[0] = 1;   // the text at ordinal 1 only
    c.e->u.complex.memberOrdinalCount = 1;
    EGF_LINESTYLE style = LineStyle(1, 6);
    // Counts any ink in columns 38 to 81 over the full height, since letters reach above and below
    // the line's row. The columns at 20 and 100 are checked apart, as the end pieces are stroked
    // with or without a member.
    auto middle = [&] {
        size_t ink = 0;
        for (int y = 0; y < kH; ++y)
            for (int x = 38; x < 82; ++x) ink += gdi::GetPixel(f.dc, x, y) != 0xFFFFFF;
        return ink;
    };
    c.e->u.complex.memberOrdinalCount = 0;
    EGF_DrwComplexLine(&f.gui, c.e, &style, &two, nullptr, 0, nullptr, f.map, &f.d, nullptr, 1);
    EXPECT_EQ(middle(), 0u);   // an empty slot
    EXPECT_EQ(gdi::GetPixel(f.dc, 20, 60), 0u);
    EXPECT_EQ(gdi::GetPixel(f.dc, 100, 60), 0u);
    gdi::PatBlt(f.dc, 0, 0, kW, kH, gdi::WHITENESS);
    c.e->u.complex.memberOrdinalCount = 1;
    uint32_t colour = t.parms.colour;
    EGF_DrwComplexLine(&f.gui, c.e, &style, &two, nullptr, 0, nullptr, f.map, &f.d, nullptr, 1);
    // A loose bound is enough, because the exact number of pixels depends on how the font is
    // rendered.
    EXPECT_GT(middle(), 20u);   // the text
    EXPECT_EQ(t.parms.colour, colour);   // the member keeps its own colour
    EXPECT_EQ(gdi::GetPixel(f.dc, 20, 60), 0u);
}

TEST(ComplexLineDrawer, ExclusiveOrTwiceRestoresInfiniteAndComplexLines) {
    for (int bits : {32, 1}) {
        Fixture f(bits);
        gdi::Rectangle(f.dc, 30, 30, 80, 70);
        auto before = f.Pixels();
        size_t objects = gdi::ObjectCount();
        CFG_DashRecord table = Dashes();
        EGF_LINESTYLE style = LineStyle(3, 3);
        // The mode is set before the style list is built from this record; the complex line drawer
        // receives the same record directly, so both lines are drawn in exclusive-or.
        style.line.lineFlags = 2;
        Styles styles(style);
        EEL_OBJECT* l = EEL_AllocObject(EEL_TYPE_INFINITE);
        l->u.infinite.pointA = f.At(10, 5);
        l->u.infinite.pointB = f.At(20, 25);
        l->u.infinite.direction = {2147483647.0, 2147483647.0};
        l->u.infinite.styleNumber = 1;
        // The doubled middle point adds a segment of no length, here for the complex line's walk.
        ComplexLine c(f, {f.At(5, 80), f.At(60, 20), f.At(60, 20), f.At(115, 85)});
        for (int pass = 0; pass < 2; ++pass) {
            EXPECT_EQ(EGF_DrwInfiniteLine(&f.gui, l, &table, nullptr, f.map, &f.d, 1, &styles.record), 0);
            EGF_DrwComplexLine(&f.gui, c.e, &style, &table, nullptr, 0, nullptr, f.map, &f.d, nullptr, 1);
            if (pass == 0) EXPECT_NE(f.Pixels(), before) << bits;
        }
        EXPECT_EQ(f.Pixels(), before) << bits;
        EGF_FreeDitherCaches();
        EXPECT_EQ(gdi::ObjectCount(), objects);
        EEL_DestroyObject(l);
    }
}

} // namespace
