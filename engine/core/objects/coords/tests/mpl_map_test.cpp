// The map record: worked examples, setters, refusals and the rational approximation.
#include "vx/mpl.h"

#include "objects/coords/mpl_internal.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <memory>

namespace {

// The unnamed namespace keeps this deleter and the helpers below private to the file, so equal
// names elsewhere in the test program do not clash.
struct MapDeleter {
    void operator()(MPL_Map* m) const { MPL_FreeMap(m); }
};
using MapPtr = std::unique_ptr<MPL_Map, MapDeleter>;
// A failed allocation is reported here, but the null map is still returned, because ASSERT cannot
// be used in a function with a result.
MapPtr NewMap() {
    MapPtr m(MPL_AllocMap());
    EXPECT_NE(m, nullptr);
    return m;
}

void ExpectRect(const MPL_Rect& r, int x1, int x2, int y1, int y2) {
    EXPECT_EQ(r.x1, x1);
    EXPECT_EQ(r.x2, x2);
    EXPECT_EQ(r.y1, y1);
    EXPECT_EQ(r.y2, y2);
}

TEST(MplMap, FreshMapConvertsUnchanged) {
    MapPtr m = NewMap();
    MPL_Rect r = {3, 17, -5, 40}, o;
    MPL_WORKtoPAGE(&r, &o, m.get());
    ExpectRect(o, 3, 17, -5, 40);
    MPL_WORKtoSCALE(&r, &o, m.get());
    ExpectRect(o, 3, 17, -5, 40);
    MPL_WORKtoDISP(&r, &o, m.get());
    ExpectRect(o, 3, 17, -5, 40);
    EXPECT_EQ(MPL_GetPAGEres(m.get()), 1200);
    // XWORK divides a WORK unit into 4096 parts, so with a total of 1 its factor is exactly
    // 1/4096.
    EXPECT_DOUBLE_EQ(m->xworkToScaleX, 1.0 / 4096);
}

// The worked examples, one row each: the map is set up by `setup` and checked by `check`.
struct Example {
    const char* name;
    // A plain function pointer, so the lambdas in the table cannot capture anything and work only
    // on the map passed in. Returning void lets them use ASSERT.
    void (*run)(MPL_Map* m);
};

const Example kExamples[] = {
    {"default element resolution is 100",
     [](MPL_Map* m) {
         ASSERT_EQ(MPL_SetElemMap(0, 0, 0, 0, m), 0);
         // A resolution of 0 is replaced by 100, and 1200 / 100 gives 12 PAGE per WORK.
         EXPECT_DOUBLE_EQ(m->pagePerWorkX, 12.0);
         EXPECT_EQ(MPL_GetXres(m), 100);
         EXPECT_EQ(MPL_GetYres(m), 100);
     }},
    {"300 dpi layer on a 1200 dpi page, work to page and back",
     [](MPL_Map* m) {
         MPL_SetElemMap(300, 300, 0, 0, m);
         EXPECT_DOUBLE_EQ(m->pagePerWorkX, 4.0);
         MPL_Rect w = {0, 9, 0, 9}, p, back;
         MPL_WORKtoPAGE(&w, &p, m);
         // The far edge covers the whole last pixel: (9 + 1) * 4 - 1 = 39. On the way back 39 / 4
         // is cut to 9.
         ExpectRect(p, 0, 39, 0, 39);
         MPL_PAGEtoWORK(&p, &back, m);
         ExpectRect(back, 0, 9, 0, 9);
     }},
    {"scale 2 on a 300 dpi layer gives totals of 8/1 and keeps the work centre",
     [](MPL_Map* m) {
         MPL_SetElemMap(300, 300, 0, 0, m);
         MPL_SetMap(1.0, 1.0, 0, 0, m);
         MPL_SetDISPsize(200, 100, m);
         MPL_Rect before;
         // Has to be taken before the scale changes, since MPL_SetMap rewrites dispRect.
         MPL_SCALEtoWORK(&m->dispRect, &before, m);
         ASSERT_EQ(MPL_SetMap(2.0, 1.0, 0, 0, m), 0);
         EXPECT_DOUBLE_EQ(m->totalX, 8.0);
         EXPECT_DOUBLE_EQ(m->totalY, 8.0);
         EXPECT_EQ(m->totalXNum, 8);
         EXPECT_EQ(m->totalXDen, 1);
         EXPECT_EQ(m->totalYNum, 8);
         EXPECT_EQ(m->totalYDen, 1);
         MPL_Rect after;
         MPL_SCALEtoWORK(&m->dispRect, &after, m);
         // The edges are cut to whole WORK pixels, so the centres may differ by up to one although
         // the view has not moved.
         EXPECT_NEAR((before.x1 + before.x2) / 2.0, (after.x1 + after.x2) / 2.0, 1.0);
         EXPECT_NEAR((before.y1 + before.y2) / 2.0, (after.y1 + after.y2) / 2.0, 1.0);
         EXPECT_EQ(m->dispRect.x2 - m->dispRect.x1 + 1, 200);
     }},
    {"rotation code 1 maps WORK (10, 0) to SCALE (0, -10)",
     [](MPL_Map* m) {
         MPL_SetMap(1.0, 1.0, 1, 0, m);
         // With the window corner at 0, 0, display and SCALE coordinates coincide, so the point
         // below gives the same -10 as the rectangle.
         m->dispRect = {0, 99, 0, 99};
         MPL_Rect r = {0, 10, 0, 0}, o;
         MPL_WORKtoSCALE(&r, &o, m);
         ExpectRect(o, 0, 0, -10, 0);
         MPL_Point p = {10, 0}, d;
         MPL_PT_WORKtoDISP(&p, &d, m);
         EXPECT_EQ(d.x, 0);
         EXPECT_EQ(d.y, -10);
     }},
    {"odd component rotation exchanges the resolution factors",
     [](MPL_Map* m) {
         MPL_SetElemMap(300, 600, 1, 0, m);
         MPL_Rect w = {0, 9, 0, 9}, p;
         MPL_WORKtoPAGE(&w, &p, m);
         // 1200 / 600 = 2 gives 10 * 2 - 1 = 19, and 1200 / 300 = 4 gives 39.
         ExpectRect(p, 0, 19, 0, 39); // x uses the y factor (2), y the x factor (4)
         MPL_SetElemMap(300, 600, 0, 0, m);
         MPL_WORKtoPAGE(&w, &p, m);
         ExpectRect(p, 0, 39, 0, 19);
     }},
    {"growing the window by 2 moves x1 one left and the offset by one",
     [](MPL_Map* m) {
         MPL_SetDISPsize(100, 50, m);
         MPL_Map before = *m;
         // Setting the size the window already has must change no field; otherwise repeated calls
         // would make the view creep.
         MPL_SetDISPsize(100, 50, m);
         EXPECT_EQ(memcmp(&before, m, sizeof before), 0);
         MPL_SetDISPsize(102, 50, m);
         EXPECT_EQ(m->dispRect.x1, before.dispRect.x1 - 1);
         EXPECT_EQ(m->dispRect.x2 - m->dispRect.x1 + 1, 102);
         EXPECT_EQ(m->dispOffsetX, before.dispOffsetX - 1);
     }},
    {"CalcScale fits 1000 x 500 into 0..505 by 0..255 at 0.5",
     [](MPL_Map*) {
         MPL_Rect r = {0, 999, 0, 499}, win = {0, 505, 0, 255};
         double s = 0;
         // At 0.5 the image takes 500 by 250 of the 506 by 256 window. Turned, its height of 1000
         // is the limit, and 0.25 brings that to 250 rows.
         MPL_CalcScale(&r, &win, 0, 1.0, &s);
         EXPECT_DOUBLE_EQ(s, 0.5);
         MPL_CalcScale(&r, &win, 1, 1.0, &s); // turned: 500 wide, 1000 high
         EXPECT_DOUBLE_EQ(s, 0.25);
     }},
    {"CenterImage position 7 puts the window on the bottom-left corner",
     [](MPL_Map* m) {
         MPL_SetCOMPloc(0, 0, 1000, 800, m);
         MPL_CenterImage(300, 200, 7, m);
         EXPECT_EQ(m->dispRect.x1, 0);
         // y grows downward here, so the bottom edge is the component's last row, 800 - 1.
         EXPECT_EQ(m->dispRect.y2, 799);
         EXPECT_EQ(m->dispRect.x2 - m->dispRect.x1 + 1, 300);
         EXPECT_EQ(m->dispRect.y2 - m->dispRect.y1 + 1, 200);
     }},
    {"SetDISPloc shows a PAGE rectangle",
     [](MPL_Map* m) {
         MPL_SetMap(0.5, 1.0, 0, 0, m);
         MPL_SetDISPsize(100, 100, m);
         MPL_Rect page = {200, 399, 600, 799};
         MPL_SetDISPloc(&page, m);
         // The edges are halved and cut: 399 * 0.5 = 199.5 becomes 199. The centre is cut too,
         // (200 + 399) / 2 giving 299.
         ExpectRect(m->dispRect, 100, 199, 300, 399);
         EXPECT_EQ(m->pageCentreX, 299);
         EXPECT_EQ(m->pageCentreY, 699);
         MPL_Rect view;
         MPL_GetVIEW(&view, m);
         ExpectRect(view, 200, 398, 600, 798); // corners, no end correction
     }},
    {"SetDISPloc under a half turn shows the same PAGE area",
     [](MPL_Map* m) {
         MPL_SetMap(0.5, 1.0, 2, 0, m);
         MPL_SetDISPsize(100, 100, m);
         MPL_Rect page = {200, 399, 600, 799};
         MPL_SetDISPloc(&page, m);
         // The half turn negates 100 to 199 and exchanges the two edges, so that x1 stays the
         // smaller.
         ExpectRect(m->dispRect, -199, -100, -399, -300);
         MPL_Rect view;
         MPL_GetVIEW(&view, m);
         ExpectRect(view, 200, 398, 600, 798);
     }},
};

TEST(MplMap, WorkedExamples) {
    for (const Example& e : kExamples) {
        SCOPED_TRACE(e.name);
        // A fresh map for each row, so no example depends on the settings of another.
        MapPtr m = NewMap();
        e.run(m.get());
    }
}

TEST(MplMap, GetRotationCombinesViewAndComponent) {
    // Quarter turns add modulo 4, so 3 and 2 give 1. Under a mirrored view the component's turns
    // are subtracted: 5 with 1 gives 1 - 1 = 0 plus the mirror, which is 4. Two mirrors cancel, so
    // 7 with 5 gives 3 - 1 = 2.
    struct Case {
        int rotation, comp, want, mirror;
    } cases[] = {
        {0, 0, 0, 0}, {1, 0, 1, 0}, {1, 1, 2, 0}, {3, 2, 1, 0}, {5, 1, 4, 1},
        {4, 4, 0, 0}, {0, 4, 4, 1}, {6, 3, 7, 1}, {7, 5, 2, 0},
    };
    MapPtr m = NewMap();
    for (const Case& c : cases) {
        m->rotation = c.rotation;
        m->compRotation = c.comp;
        EXPECT_EQ(MPL_GetRotation(m.get()), c.want) << c.rotation << "," << c.comp;
        EXPECT_EQ(MPL_GetMirror(m.get()), c.mirror) << c.rotation << "," << c.comp;
    }
    EXPECT_EQ(MPL_GetRotation(nullptr), 0);
}

TEST(MplMap, NullMapGettersAnswerDefaults) {
    double v = 0;
    MPL_GetScale(nullptr, &v);
    EXPECT_EQ(v, 1.0);
    MPL_GetAspect(nullptr, &v);
    EXPECT_EQ(v, 1.0);
    EXPECT_EQ(MPL_GetXres(nullptr), 200);
    EXPECT_EQ(MPL_GetPAGEres(nullptr), 1200);
    EXPECT_EQ(MPL_GetMirror(nullptr), 0);
    // Without a map the resolution counts as 200, and 200 / 100 gives 2.
    MPL_GetResXFactor(100, MPL_RES_PER_INCH, nullptr, &v);
    EXPECT_DOUBLE_EQ(v, 2.0);
}

TEST(MplMap, RefusedSettingLeavesTheMapAsItWas) {
    MapPtr m = NewMap();
    MPL_SetElemMap(300, 300, 0, 0, m.get());
    // Values other than the defaults, so that a refused call which reset or half wrote the map
    // would show in the comparison.
    MPL_SetMap(1.5, 1.0, 2, 1, m.get());
    MPL_Map before = *m;
    // 4 PAGE per WORK at scale 2000 is 8000 SCALE per WORK: beyond the precision.
    EXPECT_EQ(MPL_SetMap(2000.0, 1.0, 0, 0, m.get()), -1);
    EXPECT_EQ(memcmp(&before, m.get(), sizeof before), 0);
    EXPECT_EQ(MPL_SetMap(0.0, 1.0, 0, 0, m.get()), -1);
    // Here a resolution of 0 is refused, unlike in MPL_SetElemMap, which puts 100 in its place.
    EXPECT_EQ(MPL_SetResolution(0, 300, 1, 0, m.get()), -1);
    EXPECT_EQ(memcmp(&before, m.get(), sizeof before), 0);
}

TEST(MplMap, ResolutionFactors) {
    MapPtr m = NewMap();
    MPL_SetElemMap(300, 150, 0, 0, m.get());
    double f = 0;
    MPL_GetResXFactor(1, MPL_RES_PER_INCH, m.get(), &f);
    EXPECT_DOUBLE_EQ(f, 300.0);
    MPL_GetResYFactor(1, MPL_RES_PER_INCH, m.get(), &f);
    EXPECT_DOUBLE_EQ(f, 150.0);
    MPL_GetResXFactor(1, MPL_RES_PER_CM, m.get(), &f);
    // 300 pixels per inch divided by 2.54 cm per inch.
    EXPECT_NEAR(f, 118.11, 0.005);
    MPL_GetResXFactor(0, MPL_RES_PER_CM, m.get(), &f);
    // A resolution of 0 cannot be divided by, so the factor falls back to 1.
    EXPECT_EQ(f, 1.0);
}

TEST(MplMap, MergeAndConvKeepDerivedFieldsInStep) {
    MapPtr view = NewMap(), layer = NewMap(), out = NewMap();
    MPL_SetMap(2.0, 1.0, 1, 0, view.get());
    MPL_SetElemMap(300, 300, 0, 0, layer.get());
    MPL_SetCOMPloc(10, 20, 30, 40, layer.get());
    MPL_MergeMap(view.get(), layer.get(), out.get());
    EXPECT_EQ(out->rotation, 1);
    EXPECT_EQ(out->pageRotation, 0); // only `rotation` travels
    EXPECT_EQ(out->compWidth, 30);
    // The merged total comes from both inputs, so the factors that depend on it have to be worked
    // out again, not copied from either map.
    EXPECT_DOUBLE_EQ(out->xworkToScaleX, out->totalX / 4096);

    MPL_ConvMap(2.0, layer.get(), out.get());
    // Positions are divided by 2: 10 to 39 becomes 5 to 19, and 20 to 59 becomes 10 to 29. The
    // total falls from 4 to 2 and its inverse follows.
    ExpectRect(out->compRect, 5, 19, 10, 29);
    EXPECT_EQ(out->compX, 5);
    EXPECT_DOUBLE_EQ(out->totalX, 2.0);
    EXPECT_DOUBLE_EQ(out->invTotalX, 0.5);
    EXPECT_EQ(MPL_ConvMap(0.0, layer.get(), out.get()), -1);
}

TEST(MplMap, ComponentLocationIsNormalised) {
    MapPtr m = NewMap();
    MPL_SetCOMPloc(10, 10, -5, 3, m.get()); // a negative width runs left
    // The far edge is x + width - 1 = 10 - 5 - 1 = 4. After the exchange the span 4 to 10 holds 7
    // pixels, which is the stored width.
    ExpectRect(m->compRect, 4, 10, 10, 12);
    EXPECT_EQ(m->compX, 4);
    EXPECT_EQ(m->compWidth, 7);
    MPL_SetCOMPlocF(1.9, -2.7, 10.5, 4.0, m.get());
    // Fractions are cut toward zero, so -2.7 becomes -2. The far edge is cut after the sum: 1.9 +
    // 10.5 - 1 = 11.4 gives 11.
    ExpectRect(m->compRect, 1, 11, -2, 0);
    MPL_SetElemMap(300, 300, 0, 0, m.get());
    MPL_Rect page = {400, 800, 40, 80};
    MPL_SetCOMPlocPAGE(&page, m.get());
    // Only the corner comes from the PAGE rectangle, 400 / 4 and 40 / 4. The size stays 11 by 3
    // from the call before, so x2 is 110 and not 200.
    ExpectRect(m->compRect, 100, 110, 10, 12);
}

TEST(MplMap, RationalApproximation) {
    struct Case {
        // The limit bounds both parts of the fraction: pi gives 22/7 under 100 and 355/113 under
        // 4096. A value above the limit gives 1/0, so callers must expect a zero denominator, and
        // one too small for it gives 0/1.
        double x;
        int limit, num, den;
    } cases[] = {
        {0.333333, 100, 1, 3}, {3.14159265, 100, 22, 7}, {250.5, 100, 1, 0},
        {8.0, 4096, 8, 1},     {0.5, 4096, 1, 2},         {1e-5, 4096, 0, 1},
        {-2.7, 100, -2, 1},    {1.0 / 3.0, 4096, 1, 3},   {3.14159265, 4096, 355, 113},
    };
    for (const Case& c : cases) {
        // No expected value is -99, so an output left unwritten fails the check.
        int32_t n = -99, d = -99;
        vx::mpl::Rational(c.x, &n, &d, c.limit);
        EXPECT_EQ(n, c.num) << c.x << " limit " << c.limit;
        EXPECT_EQ(d, c.den) << c.x << " limit " << c.limit;
    }
}

} // namespace
