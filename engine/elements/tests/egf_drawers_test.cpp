// Line, crossout and polyline drawers: the shortcut's last pixel, heads, exclusive-or and
// the device left as found.
#include "os/gdi.h"
#include "vx/egf_draw.h"
#include "vx/rmm.h"
#include "vx/sel_clor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <vector>

namespace gdi = os::gdi;

namespace {

constexpr int kW = 120, kH = 90;
constexpr uint32_t kBlack = 0xFFFFFF;   // engine white is drawn black

// A private canvas for one test: a memory device context with its own bitmap, map and display
// record. The drawers write to the bitmap and the tests read it back by pixel.
struct Fixture {
    gdi::HDC dc = 0;
    os::bitmap::HBITMAP bm = 0;
    gdi::HGDIOBJ old = 0;
    COM_GUI gui{};
    MPL_Map* map = nullptr;
    SEL_DSP d{};
    explicit Fixture(int bits = 32) {
        dc = gdi::CreateCompatibleDC(0);
        bm = os::bitmap::CreateBitmap(kW, kH, 1, uint32_t(bits), nullptr);
        // The bitmap has to be selected before the clearing below, because a device context draws
        // on whatever bitmap it holds. The former one is kept for the destructor.
        old = gdi::SelectObject(dc, bm);
        gui.dc = dc;
        gdi::PatBlt(dc, 0, 0, kW, kH, gdi::WHITENESS);
        map = MPL_AllocMap();
        MPL_SetMap(1.0, 1.0, 0, 0, map);
        // The update limits are inclusive, so they name the last column and row, 119 and 89. The
        // other fields of the record stay zero.
        d.more[EGF_DSP_UPDATE_RIGHT] = kW - 1;
        d.more[EGF_DSP_UPDATE_BOTTOM] = kH - 1;
    }
    ~Fixture() {
        MPL_FreeMap(map);
        // The original bitmap goes back first, since a GDI object must not be deleted while it is
        // selected into a device context.
        gdi::SelectObject(dc, old);
        gdi::DeleteObject(bm);
        gdi::DeleteDC(dc);
    }
    // The extended work point shown at a display pixel.
    EEL_POINT At(int32_t x, int32_t y) const {
        MPL_Point in{x, y}, out{};
        MPL_PT_DISPtoXWORK(&in, &out, map);
        // Converts back to prove that rounding does not move the point. The tests name exact
        // pixels, and a shift of one would otherwise look like a drawer's mistake.
        MPL_Point back{};
        MPL_PT_XWORKtoDISP(&out, &back, map);
        EXPECT_EQ(back.x, x);
        EXPECT_EQ(back.y, y);
        return EEL_POINT{out.x, out.y};
    }
    // A snapshot in row order, index y * kW + x, so that two states of the whole canvas can be
    // compared with a single equality.
    std::vector<uint32_t> Pixels() const {
        std::vector<uint32_t> v(size_t(kW) * kH);
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x) v[size_t(y) * kW + x] = gdi::GetPixel(dc, x, y);
        return v;
    }
};

EEL_LineParms Parms(double pixels, uint32_t rop, uint32_t style = 0, uint32_t cap = 0) {
    EEL_LineParms p{};
    p.width.unit = 14;
    p.width.value = pixels;
    p.colour = kBlack;
    p.lineStyle = style;
    // The raster operation takes the low three bits and the cap starts at bit 3: rop 2 with cap 1
    // gives 10. A rop of 8 or more would run into the cap.
    p.lineFlags = rop | (cap << 3);
    return p;
}

// Six on, three off. The id is 3, so line style 3 selects it; the tests pass the record itself as
// a table of one.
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
    // The whole row is checked, so a line that runs too far fails as well. Both ends count, 41
    // pixels from 10 to 50, while a GDI line by itself leaves out its end point.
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
    // The line's own colour is black, so this pixel shows which of the two colours won. The mask
    // drops the top byte, which is not part of the pixel's colour.
    EXPECT_EQ(gdi::GetPixel(f.dc, 30, 20), SEL_CLOR_XlatCOLOURtoGUI(0xFF, nullptr) & 0xFFFFFF);
    EEL_DestroyObject(l);
}

TEST(LineDrawers, ExclusiveOrTwiceRestoresEveryClass) {
    for (int bits : {32, 1}) {
        Fixture f(bits);
        // Puts some ink on the background, so that restoring is tried over black pixels as well as
        // white ones.
        gdi::Rectangle(f.dc, 30, 30, 80, 70);
        auto before = f.Pixels();
        // Counted after the fixture has made its own objects, so that only what the drawers leave
        // behind can change the number.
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
        // The repeated point (100, 85) makes a segment of length zero, which must also cancel out.
        // The array lives on the stack and is only lent to the element.
        EEL_POINT pts[] = {f.At(10, 80), f.At(60, 40), f.At(100, 85), f.At(100, 85), f.At(115, 10)};
        poly->u.polyline.points = pts;
        poly->u.polyline.pointCount = 5;
        poly->u.polyline.line = Parms(5, 2, 0);
        poly->u.polyline.endWings[0] = f.At(105, 20);
        poly->u.polyline.endWings[1] = f.At(112, 22);
        poly->u.polyline.startWings[0] = f.At(14, 72);
        poly->u.polyline.startWings[1] = f.At(18, 76);
        // The two values are 1232 and 2128; they differ in the fields at bits 6 and 9 and share
        // bit 4. The failure message prints them in decimal.
        for (uint32_t heads : {uint32_t(2 << 9 | 3 << 6 | 0x10), uint32_t(4 << 9 | 1 << 6 | 0x10)}) {
            poly->u.polyline.polylineFlags = heads;
            for (int pass = 0; pass < 2; ++pass) {
                EGF_DrwLine(&f.gui, line, &table, nullptr, f.map, &f.d, 1);
                EGF_DrwCrossout(&f.gui, cross, &table, nullptr, f.map, &f.d, 1);
                EGF_DrwPolyline(&f.gui, poly, &table, nullptr, f.map, &f.d, 1);
                // Checks that the first pass really drew. Otherwise a drawer that does nothing
                // would pass the comparison with the untouched canvas.
                if (pass == 0) {
                    auto drawn = f.Pixels();
                    size_t changed = 0;
                    for (size_t i = 0; i < drawn.size(); ++i) changed += drawn[i] != before[i];
                    EXPECT_GT(changed, 500u) << bits;
                }
            }
            // Exclusive-or does not depend on order, so the overlapping shapes cancel even though
            // the second pass draws them in the same order as the first.
            EXPECT_EQ(f.Pixels(), before) << bits << " heads " << heads;
        }
        // The caches go first, so that what they hold between draws is not counted as left over.
        EGF_FreeDitherCaches();
        EXPECT_EQ(gdi::ObjectCount(), objects);
        // Detaches the stack array before the element is destroyed, so that destroying it cannot
        // touch memory it does not own.
        poly->u.polyline.points = nullptr;
        EEL_DestroyObject(line);
        EEL_DestroyObject(cross);
        EEL_DestroyObject(poly);
    }
}

TEST(LineDrawers, PolylineHeadsNeedTwoPoints) {
    Fixture f;
    auto before = f.Pixels();
    EEL_OBJECT* poly = EEL_AllocObject(8);
    EEL_POINT pts[] = {f.At(60, 40)};
    poly->u.polyline.points = pts;
    poly->u.polyline.pointCount = 1;
    poly->u.polyline.line = Parms(1, 0, 3);
    // Asks for a head, and the wings below lie far from the single point, so a head drawn by
    // mistake would leave visible ink.
    poly->u.polyline.polylineFlags = 2 << 9;
    poly->u.polyline.endWings[0] = f.At(10, 10);
    poly->u.polyline.endWings[1] = f.At(20, 10);
    CFG_DashRecord table = Dashes();
    EGF_DrwPolyline(&f.gui, poly, &table, nullptr, f.map, &f.d, 1);   // dashed single point: nothing
    EXPECT_EQ(f.Pixels(), before);
    // The array and the wings stay in place; only the count says that there is nothing to draw.
    poly->u.polyline.pointCount = 0;
    EGF_DrwPolyline(&f.gui, poly, &table, nullptr, f.map, &f.d, 1);
    EXPECT_EQ(f.Pixels(), before);
    poly->u.polyline.points = nullptr;
    EEL_DestroyObject(poly);
}

// Builds an arc from display pixels, with angles in millionths of a degree. It belongs to no
// document, so the caller destroys it.
EEL_OBJECT* Arc(const Fixture& f, int32_t cx, int32_t cy, int32_t r, int32_t start, int32_t end, EEL_LineParms lp) {
    EEL_OBJECT* a = EEL_AllocObject(4);
    a->u.arc.centre = f.At(cx, cy);
    EEL_POINT edge = f.At(cx + r, cy + r);
    // Each radius is the distance between two converted points. The absolute value is needed
    // because an axis may run the other way in work units.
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
                    // Rows grow downwards on the device, so y is turned round to make angles grow
                    // anticlockwise.
                    double dx = x - 60, dy = 45 - y;
                    // Half the pen plus two pixels for rounding: 2.5 for the thin pen and 4.5 for
                    // width 5.
                    EXPECT_NEAR(std::hypot(dx, dy), 30.0, c.width / 2.0 + 2.0) << x << "," << y;
                    double deg = std::atan2(dy, dx) * 180 / M_PI;
                    // atan2 gives negative angles below the horizontal; adding 360 brings them
                    // into the range used for the gap, so -30 becomes 330.
                    if (deg < 0) deg += 360;
                    // The gap runs from 300 to 360 degrees. Five degrees at either end, about 2.6
                    // pixels at radius 30, are left for the width of the pen.
                    EXPECT_FALSE(deg > 305 && deg < 355) << c.width << " " << x << "," << y;
                }
            // Guards against an empty picture passing the loop above. The arc is about 157 pixels
            // long, so 100 per pixel of width is a loose floor, halved for dashes.
            EXPECT_GT(ink, size_t(100 * c.width) / (c.style ? 2 : 1)) << c.width;
            // Clears the first drawing, because the snapshot in before was taken from the white
            // canvas.
            gdi::PatBlt(f.dc, 0, 0, kW, kH, gdi::WHITENESS);
            a->u.arc.line.lineFlags = 2;   // exclusive-or
            EGF_DrwArc(&f.gui, a, &table, nullptr, f.map, &f.d, c.position);
            EGF_DrwArc(&f.gui, a, &table, nullptr, f.map, &f.d, c.position);
            EXPECT_EQ(f.Pixels(), before) << c.width << " " << bits;
            EEL_DestroyObject(a);
        }
    }
    // Line style 253 draws nothing.
    Fixture f;
    auto before = f.Pixels();
    EEL_OBJECT* a = Arc(f, 60, 45, 30, 0, 300000000, Parms(1, 0, 253));
    EGF_DrwArc(&f.gui, a, nullptr, nullptr, f.map, &f.d, 1);
    EXPECT_EQ(f.Pixels(), before);
    EEL_DestroyObject(a);
}

} // namespace
