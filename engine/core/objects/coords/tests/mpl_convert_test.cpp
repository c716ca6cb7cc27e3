// Conversions between spaces, rectangle tools, rotation codes and angles.
#include "vx/mpl.h"

#include "vx/sel_os.h"

#include "objects/coords/tests/mpl_python.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <random>
#include <sstream>

namespace {

// Pairs MPL_FreeMap with the MPL_AllocMap in the tests, so a map is released even when an ASSERT
// leaves the test early. The library calls only borrow the pointer through get().
struct MapDeleter {
    void operator()(MPL_Map* m) const { MPL_FreeMap(m); }
};
using MapPtr = std::unique_ptr<MPL_Map, MapDeleter>;

// The arguments run x1, x2, y1, y2, as in the record itself, not corner by corner. Four separate
// checks show which edge is wrong.
void ExpectRect(const MPL_Rect& r, int x1, int x2, int y1, int y2) {
    EXPECT_EQ(r.x1, x1);
    EXPECT_EQ(r.x2, x2);
    EXPECT_EQ(r.y1, y1);
    EXPECT_EQ(r.y2, y2);
}

// Edges are inclusive, so x1 == x2 is a rectangle one pixel wide and passes.
bool Normalised(const MPL_Rect& r) { return r.x1 <= r.x2 && r.y1 <= r.y2; }

// One random view of one random layer.
struct Case {
    // comp and view are rotation codes 0 to 7: the low two bits count quarter turns and bit 4 is
    // the mirror. Code 6, for example, is two quarter turns plus a mirror.
    int xres, yres, comp, view;
    double scale, aspect;
    int cx, cy;
    MPL_Rect rect;
    MPL_Point pt;
};

// Builds the map for one case and hands it to the caller. A refused SetMap is reported with
// EXPECT, because the ASSERT macros need a function that returns void.
MapPtr MakeMap(const Case& c) {
    MapPtr m(MPL_AllocMap());
    MPL_SetElemMap(c.xres, c.yres, c.comp & 3, c.comp & 4, m.get());
    EXPECT_EQ(MPL_SetMap(c.scale, c.aspect, c.view & 3, c.view & 4, m.get()), 0);
    // The window is written after MPL_SetMap, which may move dispRect to keep the centre of the
    // view. Inclusive edges make it 640 by 480 with its corner exactly at cx, cy.
    m->dispRect = {c.cx, c.cx + 639, c.cy, c.cy + 479};
    return m;
}

// Returns 64 * perCombination cases, one batch for each pair of view and component code, so 6
// gives 384. The fixed seed makes a failure repeatable with the same standard library; the
// distributions may draw other numbers with another one, so no test may rely on particular values.
std::vector<Case> RandomCases(int perCombination) {
    std::mt19937 rng(20261216);
    std::uniform_int_distribution<int> res(50, 1200), ord(-20000, 20000);
    std::uniform_real_distribution<double> scale(0.02, 4.0), aspect(0.5, 2.0);
    std::vector<Case> cases;
    for (int view = 0; view < 8; ++view)
        for (int comp = 0; comp < 8; ++comp)
            for (int i = 0; i < perCombination; ++i) {
                // A braced list is evaluated left to right, which fixes the order of the draws.
                // With constructor parentheses the compiler could choose the order.
                Case c{res(rng), res(rng), comp, view, scale(rng), aspect(rng),
                       ord(rng), ord(rng), {}, {}};
                c.rect = {ord(rng), ord(rng), ord(rng), ord(rng)}; // not normalised
                c.pt = {ord(rng), ord(rng)};
                cases.push_back(c);
            }
    return cases;
}

TEST(MplConvert, RoundTripsOverEveryRotationAndMirror) {
    for (const Case& c : RandomCases(6)) {
        SCOPED_TRACE(testing::Message() << "view " << c.view << " comp " << c.comp << " scale "
                                        << c.scale << " res " << c.xres << "x" << c.yres);
        MapPtr m = MakeMap(c);
        // The totals are display pixels per WORK unit. Both axes are considered together because a
        // quarter turn exchanges them.
        double tmax = std::max(m->totalX, m->totalY), tmin = std::min(m->totalX, m->totalY);
        // Display -> work -> display stays within one pixel of the coarser space.
        MPL_Point d = c.pt, w, back;
        MPL_PT_DISPtoWORK(&d, &w, m.get());
        MPL_PT_WORKtoDISP(&w, &back, m.get());
        // One WORK unit covers tmax display pixels, so going through WORK can lose that much: a
        // total of 2.3 allows 3 pixels. At 1 or below the display is the coarser space and a
        // single pixel is enough.
        double slack = tmax <= 1.0 ? 1.0 : std::ceil(tmax);
        EXPECT_LE(std::abs(back.x - d.x), slack);
        EXPECT_LE(std::abs(back.y - d.y), slack);
        // The smaller total decides, since both axes must be zoomed in. Below 1 several WORK
        // pixels share a display pixel and the way back could not tell them apart.
        if (tmin >= 1.0) { // zoomed in: a work pixel comes back as itself
            MPL_Point w2;
            MPL_PT_WORKtoDISP(&c.pt, &back, m.get());
            MPL_PT_DISPtoWORK(&back, &w2, m.get());
            EXPECT_LE(std::abs(w2.x - c.pt.x), 1);
            EXPECT_LE(std::abs(w2.y - c.pt.y), 1);
        }
        // Every rectangle that went through a turn comes out normalised.
        MPL_Rect r;
        MPL_WORKtoDISP(&c.rect, &r, m.get());
        EXPECT_TRUE(Normalised(r));
        MPL_DISPtoWORK(&c.rect, &r, m.get());
        EXPECT_TRUE(Normalised(r));
        MPL_XWORKtoDISP(&c.rect, &r, m.get());
        EXPECT_TRUE(Normalised(r));
        MPL_DISPtoXWORK(&c.rect, &r, m.get());
        EXPECT_TRUE(Normalised(r));
        MPL_PAGEtoSCALE(&c.rect, &r, m.get());
        EXPECT_TRUE(Normalised(r));
        MPL_WORKtoCOMPneg(&c.rect, &r, m.get());
        EXPECT_TRUE(Normalised(r));
        // COMP is WORK turned about the component: the way back is exact.
        MPL_Rect n = c.rect, comp, again;
        // The conversions return sorted edges, so the input has to be sorted before it can be
        // compared byte for byte.
        if (n.x1 > n.x2) std::swap(n.x1, n.x2);
        if (n.y1 > n.y2) std::swap(n.y1, n.y2);
        // COMP is measured from the component, so its place has to be set before the two
        // conversions. The same random corner serves here as the component's position.
        MPL_SetCOMPloc(c.cx, c.cy, 300, 200, m.get());
        MPL_WORKtoCOMPneg(&n, &comp, m.get());
        MPL_COMPtoWORK(&comp, &again, m.get());
        EXPECT_EQ(memcmp(&again, &n, sizeof n), 0);
    }
}

// The double forms use the same factors and turns without cutting: cut as the integer
// forms cut (before the turn, so an axis that the turn negates is cut upward), they give
// the integer results.
TEST(MplConvert, DoubleFormsMatchTheIntegerForms) {
    // A double holds any 32-bit integer exactly, so widening adds no error of its own.
    auto f = [](const MPL_Rect& r) {
        return MPL_FRect{double(r.x1), double(r.x2), double(r.y1), double(r.y2)};
    };
    // Cut toward the floor of the value before a turn of `code`.
    auto cutTurned = [](const MPL_FRect& r, int code) {
        // These are the codes whose turn negates the resulting x; the next line lists those for y.
        // The integer form floors first and negates afterwards: 2.3 becomes 2, then -2. The double
        // form yields -2.3, so only a ceiling gives -2, while a floor would give -3.
        bool negX = code == 2 || code == 3 || code == 4 || code == 7;
        bool negY = code == 1 || code == 2 || code == 6 || code == 7;
        auto cx = [&](double v) { return int(negX ? std::ceil(v) : std::floor(v)); };
        auto cy = [&](double v) { return int(negY ? std::ceil(v) : std::floor(v)); };
        return MPL_Rect{cx(r.x1), cx(r.x2), cy(r.y1), cy(r.y2)};
    };
    auto ceilR = [](const MPL_FRect& r) {
        return MPL_Rect{int(std::ceil(r.x1)), int(std::ceil(r.x2)), int(std::ceil(r.y1)),
                        int(std::ceil(r.y2))};
    };
    auto floorR = [](const MPL_FRect& r) {
        return MPL_Rect{int(std::floor(r.x1)), int(std::floor(r.x2)), int(std::floor(r.y1)),
                        int(std::floor(r.y2))};
    };
    auto same = [](const MPL_Rect& a, const MPL_Rect& b) { return memcmp(&a, &b, sizeof a) == 0; };
    for (const Case& c : RandomCases(3)) {
        SCOPED_TRACE(testing::Message() << "view " << c.view << " comp " << c.comp);
        MapPtr m = MakeMap(c);
        MPL_SetCOMPloc(c.cx, c.cy, 300, 200, m.get());
        // The view's code alone picks the direction of the cut in the checks below; the
        // component's code plays no part in it.
        const int v = c.view;
        MPL_FRect in = f(c.rect), fo;
        MPL_Rect io;
        MPL_WORKtoSCALE(&c.rect, &io, m.get());
        MPL_WORKtoSCALEF(&in, &fo, m.get());
        EXPECT_TRUE(same(io, cutTurned(fo, v)));
        MPL_WORKtoDISP(&c.rect, &io, m.get());
        MPL_WORKtoDISPF(&in, &fo, m.get());
        EXPECT_TRUE(same(io, cutTurned(fo, v))); // the corner is a whole number
        MPL_PAGEtoDISP(&c.rect, &io, m.get());
        MPL_PAGEtoDISPF(&in, &fo, m.get());
        EXPECT_TRUE(same(io, cutTurned(fo, v)));
        MPL_PAGEtoSCALE(&c.rect, &io, m.get());
        MPL_PAGEtoSCALEF(&in, &fo, m.get());
        EXPECT_TRUE(same(io, cutTurned(fo, v)));
        MPL_XWORKtoDISP(&c.rect, &io, m.get());
        // Unlike its neighbours, this double form reads the integer rectangle; only its result is
        // in doubles.
        MPL_XWORKtoDISPF(&c.rect, &fo, m.get());
        EXPECT_TRUE(same(io, cutTurned(fo, v)));
        // Back from the window the cut comes after the turn.
        MPL_SCALEtoWORK(&c.rect, &io, m.get());
        MPL_SCALEtoWORKF(&in, &fo, m.get());
        // Conversion to WORK cuts upward, while the conversion to PAGE below cuts downward: 2.3
        // would become 3 here and 2 there. Using one helper for both would fail.
        EXPECT_TRUE(same(io, ceilR(fo)));
        MPL_SCALEtoPAGE(&c.rect, &io, m.get());
        MPL_SCALEtoPAGEF(&in, &fo, m.get());
        EXPECT_TRUE(same(io, floorR(fo)));
        // COMP turns whole numbers: exact.
        MPL_WORKtoCOMPneg(&c.rect, &io, m.get());
        MPL_WORKtoCOMPnegF(&in, &fo, m.get());
        EXPECT_TRUE(same(io, floorR(fo)));
        MPL_COMPtoWORK(&c.rect, &io, m.get());
        MPL_COMPtoWORKF(&in, &fo, m.get());
        EXPECT_TRUE(same(io, floorR(fo)));
        MPL_WORKtoPAGE(&c.rect, &io, m.get());
        MPL_WORKtoPAGEF(&in, &fo, m.get());
        // Near edges are simply floored. A far edge is the start of the next WORK pixel less one,
        // so the next check adds the one back before the floor and takes it off again. At 4 PAGE
        // per WORK, x2 = 8 gives (8 + 1) * 4 - 1 = 35.
        EXPECT_EQ(io.x1, int(std::floor(fo.x1)));
        EXPECT_EQ(io.x2, int(std::floor(fo.x2 + 1)) - 1);
        // The fraction form of DISP to WORK is the point form up to the fraction's error.
        double wx, wy;
        MPL_Point w;
        // This form divides by the totals as stored fractions, the point form by the totals as
        // doubles, so the two drift apart with the distance from the origin.
        MPL_fPT_DISPtoWORK(c.pt.x, c.pt.y, &wx, &wy, m.get());
        MPL_PT_DISPtoWORK(&c.pt, &w, m.get());
        // Relative error of a stored fraction against the double it stands for: 1/3 for 0.3334 is
        // off by about 0.0002.
        auto relErr = [](int num, int den, double t) { return std::fabs(double(num) / den / t - 1); };
        double ex = relErr(m->totalXNum, m->totalXDen, m->totalX);
        double ey = relErr(m->totalYNum, m->totalYDen, m->totalY);
        if (c.comp & 1) std::swap(ex, ey);
        double e = std::max(ex, ey) * 2; // the view may also exchange the axes
        // One pixel allows for the cut to a whole number, and the second term grows with the
        // coordinate. With e = 0.0002 and wx = 10000 the limit is 3.
        EXPECT_LE(std::fabs(wx - w.x), 1.0 + e * std::fabs(wx));
        EXPECT_LE(std::fabs(wy - w.y), 1.0 + e * std::fabs(wy));
    }
}

// Sends the cases as text, one to a line, to a Python model and compares its integers with the
// library's. Without python3 and numpy the test is skipped, not failed.
TEST(MplConvert, AgreesWithAnIndependentNumpyModel) {
    if (!mpltest::HaveNumpy()) GTEST_SKIP() << "python3 with numpy is not installed";
    std::vector<Case> cases = RandomCases(8);
    std::ostringstream in;
    // Seventeen significant digits bring a double back bit for bit, so the model works with
    // exactly the scale and aspect used here.
    in.precision(17);
    for (const Case& c : cases)
        in << c.xres << ' ' << c.yres << ' ' << c.comp << ' ' << c.view << ' ' << c.scale << ' '
           << c.aspect << ' ' << c.cx << ' ' << c.cy << ' ' << c.rect.x1 << ' ' << c.rect.x2
           << ' ' << c.rect.y1 << ' ' << c.rect.y2 << ' ' << c.pt.x << ' ' << c.pt.y << '\n';
    std::vector<std::string> out = mpltest::RunModel("mpl_chain_model.py", in.str());
    // Has to be an ASSERT, because the loop below indexes out by case number.
    ASSERT_EQ(out.size(), cases.size());
    for (size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(testing::Message() << "case " << i << " view " << c.view << " comp "
                                        << c.comp);
        // The map's own scale is what SetMap stored: the model must see the same value.
        MapPtr m = MakeMap(c);
        MPL_Rect disp, work, page;
        MPL_Point pt;
        MPL_WORKtoDISP(&c.rect, &disp, m.get());
        // Starts from the display rectangle just computed, not from the case's own, so the model
        // has to repeat the rounding of both steps.
        MPL_DISPtoWORK(&disp, &work, m.get());
        MPL_PT_WORKtoDISP(&c.pt, &pt, m.get());
        MPL_WORKtoPAGE(&c.rect, &page, m.get());
        std::istringstream model(out[i]);
        // The answers come in a fixed order: display rectangle 0 to 3, WORK rectangle 4 to 7,
        // point 8 and 9, PAGE rectangle 10 to 13.
        int v[14];
        for (int& x : v) model >> x;
        ExpectRect(disp, v[0], v[1], v[2], v[3]);
        ExpectRect(work, v[4], v[5], v[6], v[7]);
        EXPECT_EQ(pt.x, v[8]);
        EXPECT_EQ(pt.y, v[9]);
        ExpectRect(page, v[10], v[11], v[12], v[13]);
    }
}

TEST(MplConvert, UndefinedOrdinatesKeptOnlyWhereMarked) {
    MapPtr m(MPL_AllocMap());
    MPL_SetElemMap(300, 300, 0, 0, m.get());
    // The same numbers are read below first as WORK and then as XWORK, which has 4096 units per
    // WORK unit. As XWORK, x2 is 9 WORK and y2 is 1. INT_MAX marks an undefined ordinate.
    const MPL_Rect r = {INT_MAX, 4096 * 9, 0, 4096};
    MPL_Rect o;
    MPL_WORKtoPAGE(&r, &o, m.get());
    EXPECT_EQ(o.x1, INT_MAX);
    // Read as WORK, y2 is pixel 4096, and its last PAGE pixel is (4096 + 1) * 4 - 1 at 4 PAGE per
    // WORK.
    EXPECT_EQ(o.y2, 4097 * 4 - 1);
    MPL_XWORKtoPAGE(&r, &o, m.get());
    EXPECT_EQ(o.x1, INT_MAX);
    // XWORK ordinates are positions, not pixels, so the far edge gets no end correction: 9 WORK *
    // 4 = 36, not 39.
    EXPECT_EQ(o.x2, 36);
    EXPECT_EQ(o.y2, 4);
    MPL_XWORKtoWORK(&r, &o);
    ExpectRect(o, INT_MAX, 9, 0, 1);
    // The double forms use the same mark, 2147483647.0, and return it unchanged. The defined x2
    // next to it is still converted, to (8 + 1) * 4 - 1 = 35.
    MPL_FRect f = {2147483647.0, 8.0, 0.0, 2147483647.0}, fo;
    MPL_WORKtoPAGEF(&f, &fo, m.get());
    EXPECT_EQ(fo.x1, 2147483647.0);
    EXPECT_EQ(fo.y2, 2147483647.0);
    EXPECT_DOUBLE_EQ(fo.x2, 35.0);
    // Unmarked routines convert INT_MAX like any number.
    MPL_PAGEtoWORK(&r, &o, m.get());
    EXPECT_NE(o.x1, INT_MAX);
    EXPECT_EQ(MPL_ORD_XWORKtoWORK(INT_MAX), INT_MAX);
    EXPECT_EQ(MPL_ORD_WORKtoXWORK(INT_MAX), INT_MAX);
    // The conversion to WORK rounds up: 4096 gives 1, and one unit more already gives 2.
    EXPECT_EQ(MPL_ORD_XWORKtoWORK(4097), 2);
    EXPECT_EQ(MPL_ORD_WORKtoXWORK(-1), -4096);
    MPL_Point p = {INT_MAX, 5};
    // One undefined ordinate refuses the whole point, so the valid y also stays as it was.
    EXPECT_EQ(MPL_PT_XWORKtoPAGEtoXWORK(&p, m.get(), m.get()), -1);
    EXPECT_EQ(p.x, INT_MAX);
    EXPECT_EQ(p.y, 5);
}

TEST(MplConvert, LargeCoordinatesSaturateInsteadOfWrapping) {
    MapPtr m(MPL_AllocMap());
    MPL_SetElemMap(50, 50, 0, 0, m.get());
    MPL_SetMap(4.0, 1.0, 2, 0, m.get()); // 96 SCALE per WORK, half turn
    MPL_Rect r = {100000000, 200000000, -200000000, 5}, o;
    MPL_WORKtoSCALE(&r, &o, m.get());
    // On x both products, 100000000 * 96 and twice that, pass the 32-bit range, and the half turn
    // sends them to INT_MIN. On y, 5 * 96 = 480 turns into -480 and the huge negative edge into
    // INT_MAX, and the two are then put in order.
    ExpectRect(o, INT_MIN, INT_MIN, -480, INT_MAX);
    MPL_Point far = {INT_MAX, INT_MIN}, x;
    MPL_PT_DISPtoXWORK(&far, &x, m.get());
    // The half turn changes the signs, so the limits come back exchanged.
    EXPECT_EQ(x.x, INT_MIN);
    EXPECT_EQ(x.y, INT_MAX);
    // 1000000 * 4096 is about 4.1 thousand million, nearly twice INT_MAX.
    EXPECT_EQ(MPL_ORD_WORKtoXWORK(1000000), INT_MAX);
    EXPECT_EQ(MPL_ORD_WORKtoXWORK(-1000000), INT_MIN);
    MPL_Point a = {INT_MIN, INT_MIN}, b = {INT_MAX, INT_MAX}, mid;
    MPL_CalcMidpoint(&a, &b, &mid);
    // The two limits add up to -1, and half of that is rounded down to -1. A truncating division
    // would give 0.
    EXPECT_EQ(mid.x, -1);
    m->dispRect = {INT_MAX - 10, INT_MAX, 0, 10};
    MPL_Rect s = {-5, 50, 0, 0};
    MPL_DISPtoSCALE(&s, &o, m.get());
    // The window corner is added to the ordinate, and INT_MAX - 10 + 50 has to stop at INT_MAX.
    EXPECT_EQ(o.x2, INT_MAX);
    // Widening an 11-pixel window that already touches INT_MAX leaves no room on the right. The
    // check asks only that the edges stay in order.
    MPL_SetDISPsize(100, 11, m.get());
    EXPECT_LE(m->dispRect.x1, m->dispRect.x2);
}

TEST(MplConvert, PageDisplayAndWindowForms) {
    MapPtr m(MPL_AllocMap());
    MPL_SetMap(0.5, 2.0, 1, 1, m.get()); // code 5: x and y exchange
    m->dispRect = {10, 109, 20, 119};
    MPL_Rect page = {0, 99, 0, 49}, d, back;
    MPL_PAGEtoDISP(&page, &d, m.get());
    // The exchange makes x from PAGE y: 49 * 0.5 is cut to 24, less the corner 10 is 14. PAGE x
    // becomes y at 0.5 * 2.0 = 1, so 99 less 20 is 79.
    ExpectRect(d, -10, 14, -20, 79);
    MPL_DISPtoPAGE(&d, &back, m.get());
    ExpectRect(back, 0, 99, 0, 48); // corners: no end correction
    // Window rectangles run left, top, right, bottom with the far edges excluded, so right 15 and
    // bottom 26 become x2 = 14 and y2 = 25.
    MPL_WinRect w = {5, 6, 15, 26};
    MPL_WINtoDISP(&w, &d);
    ExpectRect(d, 5, 14, 6, 25);
    MPL_WinRect w2;
    MPL_DISPtoWIN(&d, &w2);
    EXPECT_EQ(memcmp(&w, &w2, sizeof w), 0);
}

TEST(MplConvert, PolarVectorsKeepTheirDirection) {
    MapPtr m(MPL_AllocMap());
    MPL_SetMap(2.0, 1.0, 1, 0, m.get());
    // Angles are tenths of a degree running clockwise from +y: 900 is +x and 1800 is -y.
    MPL_Polar v = {900, 100}, s; // along +x
    ASSERT_EQ(MPL_WORKPOLtoSCALEPOL(&v, &s, m.get()), 0);
    EXPECT_EQ(s.length, 200);
    EXPECT_EQ(s.angle, 1800); // code 1 turns +x to -y
    MPL_Point c;
    MPL_WORKPOLtoSCALECART(&v, &c, m.get());
    EXPECT_EQ(c.x, 0);
    EXPECT_EQ(c.y, -200);
    MPL_Polar zero = {450, 0};
    // Sentinels: a vector without length has no direction, so the call answers -1 and the angle
    // must still be 7 afterwards.
    s = {7, 7};
    EXPECT_EQ(MPL_WORKPOLtoSCALEPOL(&zero, &s, m.get()), -1);
    EXPECT_EQ(s.angle, 7);
}

TEST(MplConvert, MapToMapByComponentProportion) {
    MapPtr a(MPL_AllocMap()), b(MPL_AllocMap());
    MPL_SetCOMPloc(100, 100, 101, 51, a.get()); // edges 100 and 50
    MPL_SetCOMPloc(0, 0, 201, 101, b.get());    // edges 200 and 100
    // Positions keep their share of the component's edge. x = 150 is 50 of 100 along, so it lands
    // at 100 of 200; y = 125 is 25 of 50 along, so it lands at 50 of 100. The rectangle is
    // converted in place.
    MPL_Rect r = {150, 200, 100, 125};
    MPL_MAPtoMAP(&r, a.get(), b.get());
    ExpectRect(r, 100, 200, 0, 50);
    MPL_SetCOMPloc(0, 0, 1, 1, a.get()); // a one-pixel source has no proportion
    r = {0, 0, 0, 0};
    MPL_MAPtoMAP(&r, a.get(), b.get());
    ExpectRect(r, 0, 0, 0, 0);
}

TEST(MplRect, Tools) {
    MPL_Rect a = {0, 10, 0, 10}, b = {20, 30, 20, 30}, out;
    EXPECT_EQ(MPL_FindRectsIntersect(&a, &b, &out), 0);
    // Without an overlap the output is filled with INT_MAX, the mark for undefined, so it does not
    // keep old values.
    ExpectRect(out, INT_MAX, INT_MAX, INT_MAX, INT_MAX);
    MPL_Rect c = {5, 25, -5, 5};
    EXPECT_EQ(MPL_FindRectsIntersect(&a, &c, &out), 1);
    // The overlap takes the larger near edges and the smaller far edges: x from 5 to 10, y from 0
    // to 5.
    ExpectRect(out, 5, 10, 0, 5);
    EXPECT_EQ(MPL_FindRectsIntersect(&a, nullptr, &out), 0);
    MPL_Rect touch = {10, 12, 10, 12}; // inclusive edges: one shared pixel
    EXPECT_EQ(MPL_RectsIntersect(&a, &touch), 1);
    EXPECT_EQ(MPL_PageIntersect(&a, &touch), 1);

    // Points inside or on an edge are at distance 0. Beyond a corner the distance is the diagonal,
    // so (13, 14) is 3 and 4 away from (10, 10) and gives 5. Beside an edge only one axis counts.
    struct DistCase {
        MPL_Point p;
        int want;
    } dist[] = {{{10, 5}, 0}, {{5, 5}, 0}, {{13, 14}, 5}, {{-3, -4}, 5}, {{5, 17}, 7}, {{-2, 3}, 2}};
    for (const DistCase& d : dist) EXPECT_EQ(MPL_DistPtToRect(&d.p, &a), d.want);

    MPL_Point p = {10, 10}, q = {13, 14};
    EXPECT_EQ(MPL_PtInRect(&p, &a), 1);
    EXPECT_EQ(MPL_PtInRect(&q, &a), 0);
    EXPECT_EQ(MPL_DistPtToPt(&p, &q), 5);
    // Shares both x edges with the outer rectangle, which still counts as inside.
    MPL_Rect inner = {0, 10, 3, 4};
    EXPECT_EQ(MPL_RectInRect(&inner, &a), 1);
    EXPECT_EQ(MPL_RectInRect(&c, &a), 0);

    MPL_Rect mer;
    // The initial rectangle counts as not set, so the first one merged into it is taken over
    // whole, without a stray 0 joining the union.
    MPL_Set_Init_iRect(&mer);
    EXPECT_EQ(MPL_PageRectSet(&mer), 0);
    MPL_AdjustMER(&mer, &a);
    ExpectRect(mer, 0, 10, 0, 10);
    MPL_Rect undef = {INT_MAX, 0, 0, 0};
    MPL_AdjustMER(&mer, &undef);
    MPL_AdjustMER(&mer, &c);
    ExpectRect(mer, 0, 25, -5, 10);
    EXPECT_EQ(MPL_RectsEqual(&mer, &mer), 1);
}

TEST(MplAngles, RotationCodesAndTenths) {
    for (int a = 0; a < 8; ++a)
        for (int b = 0; b < 8; ++b) {
            int sum = MPL_RotAdd(a, b);
            // Subtraction has to undo addition for the 64 pairs, including those where one code is
            // mirrored and the order of the turns matters.
            EXPECT_EQ(MPL_RotSub(sum, b), a) << a << "," << b;
            // Mirrors combine by exclusive or: two of them cancel, one remains.
            EXPECT_EQ(sum & 4, (a ^ b) & 4);
        }
    int deg = -1, mirror = -1, code = -1;
    MPL_MPLRotToDeg(7, &deg, &mirror);
    EXPECT_EQ(deg, 270);
    EXPECT_EQ(mirror, 1);
    // A code outside 0 to 7 answers no turn and no mirror. Both variables still hold 270 and 1
    // from the call before, so the zeros must have been written.
    MPL_MPLRotToDeg(9, &deg, &mirror);
    EXPECT_EQ(deg, 0);
    EXPECT_EQ(mirror, 0);
    MPL_DegToMPLRot(180, 1, &code);
    EXPECT_EQ(code, 6);
    // An angle that is not a quarter turn gives code 0, replacing the 6 left by the previous call.
    MPL_DegToMPLRot(45, 0, &code);
    EXPECT_EQ(code, 0);

    struct AngCase {
        int code, work, disp;
    } ang[] = {{0, 450, 450}, {1, 450, 1350}, {7, 450, 1350}, {2, 450, 2250}, {4, 450, 2250},
               {3, 450, 3150}, {5, 450, 3150}, {6, 450, 450}, {8, 450, 0}};
    for (const AngCase& c : ang) {
        EXPECT_EQ(MPL_ANG_WORKtoDISP(c.work, &c.code), c.disp) << c.code;
        // Code 8 is out of range and answers 0, which has no way back to 450.
        if (c.code < 8) {
            EXPECT_EQ(MPL_ANG_DISPtoWORK(c.disp, &c.code), c.work) << c.code;
        }
    }
    for (int code = 0; code < 8; ++code) {
        // A full circle is 360000000 in these units, so this is 30 degrees. The way back may end
        // outside one circle, hence the normalisation before the comparison.
        int disp = MPL_XANG_WORKtoDISP(30000000, &code);
        EXPECT_EQ(MPL_NormalizeXAngle(MPL_XANG_DISPtoWORK(disp, &code)), 30000000) << code;
    }
    int bad = 11;
    EXPECT_EQ(MPL_XANG_WORKtoDISP(5, &bad), 0);
}

TEST(MplAngles, NormalisationNeverAnswersANegativeAngle) {
    struct Case {
        int in, want;
    } cases[] = {{359500000, 359500000}, {-1, 359999999},   {360000000, 0},
                 {0, 0},                 {720000001, 1},     {-360000000, 0},
                 {INT_MIN, 12516352},   {INT_MAX, 347483647}};
    // The result lies from 0 to 359999999. INT_MIN needs six full turns added, -2147483648 +
    // 2160000000 = 12516352; a plain remainder in C++ would stay negative.
    for (const Case& c : cases) EXPECT_EQ(MPL_NormalizeXAngle(c.in), c.want) << c.in;
    // end works out as -340000000, which one turn brings to 20000000. start would then lie above
    // it, so it goes down a turn to -10000000.
    int start = 350000000, end = -350000000 + 360000000 * 0 + 10000000;
    EXPECT_EQ(MPL_NormalizeStartEndXAngles(&start, &end), 20000000);
    EXPECT_EQ(start, -10000000); // the sweep crosses zero
}

TEST(MplVisible, MerAndUnrotatedFrames) {
    MapPtr m(MPL_AllocMap());
    MPL_SetElemMap(300, 300, 0, 0, m.get());
    MPL_SetCOMPloc(0, 0, 100, 50, m.get());
    MPL_Rect mer;
    MPL_GetMER(&mer, m.get());
    // The extent is in PAGE units: 100 * 4 - 1 and 50 * 4 - 1 at 300 dpi on a 1200 dpi page.
    ExpectRect(mer, 0, 399, 0, 199);
    // A window larger than the component shrinks to the component's part, keeping one
    // pixel of margin on each side.
    MPL_SetMap(0.25, 1.0, 0, 0, m.get()); // one SCALE pixel per WORK pixel
    m->dispRect = {-10, 119, -5, 59};
    MPL_Rect d = {0, 129, 0, 64};
    MPL_GetMER_DISP(&d, m.get());
    // The component spans 0 to 99 in SCALE, which is 10 to 109 in a window starting at -10; the
    // margin makes that 9 to 110. Down the window, 5 to 54 becomes 4 to 55.
    ExpectRect(d, 9, 110, 4, 55);
    // Turned by a quarter, the unrotated frame gives the same component rectangle.
    MPL_Rect comp = {0, 99, 0, 49}, sccA, scdA, sccB, scdB, disp = {0, 9, 0, 9};
    MPL_GetSCC_SCD(&comp, &disp, &sccA, &scdA, m.get());
    MPL_SetMap(0.25, 1.0, 1, 0, m.get());
    MPL_GetSCC_SCD(&comp, &disp, &sccB, &scdB, m.get());
    // Only widths and heights are compared, since the frame's position may differ between the two
    // views.
    EXPECT_EQ(sccA.x2 - sccA.x1, sccB.x2 - sccB.x1);
    EXPECT_EQ(sccA.y2 - sccA.y1, sccB.y2 - sccB.y1);
}

// A component turned or mirrored in its map covers, in its own unrotated frame, the scaled
// rectangle the upright one covers: its far edges are not raised on its near side, which drew
// a turned paste a source pixel off along every turned side.
TEST(MplVisible, TurnedComponentsCoverTheUprightScaledRectangle) {
    MPL_Rect upright{}, uprightDisp{};
    for (int32_t code = 0; code < 8; ++code) {
        SCOPED_TRACE(code);
        MapPtr m(MPL_AllocMap());
        MPL_SetElemMap(300, 300, 0, 0, m.get());
        // Four source pixels a WORK unit of eight-and-a-bit page pixels each.
        MPL_SetElemScale(0.12, 0.12, code & 3, code & 4, m.get());
        MPL_SetCOMPloc(0, 0, 4, 3, m.get());
        MPL_SetMap(1.0, 1.0, 0, 0, m.get());
        MPL_Rect comp = {0, 3, 0, 2}, disp = {0, 99, 0, 99}, scc{}, scd{};
        MPL_GetSCC_SCD(&comp, &disp, &scc, &scd, m.get());
        // Code 0 supplies the reference for the later passes, so the loop has to begin with it.
        if (code == 0) {
            upright = scc;
            uprightDisp = scd;
        }
        EXPECT_EQ(scc.x2 - scc.x1, upright.x2 - upright.x1);
        EXPECT_EQ(scc.y2 - scc.y1, upright.y2 - upright.y1);
        if (code & 1) continue;
        // Unturned codes: along a mirrored axis the component's far edge lies as far past the
        // display's far edge as the upright component's near edge lies before the display's.
        const bool acrossFlipped = code == 2 || code == 4, downFlipped = code == 2 || code == 6;
        // Of the even codes, 2 and 4 reverse x while 2 and 6 reverse y, the same sets as in
        // cutTurned above. Where an axis is reversed, the gap is measured at the far edges.
        EXPECT_EQ(acrossFlipped ? scc.x2 - scd.x2 : scd.x1 - scc.x1, uprightDisp.x1 - upright.x1);
        EXPECT_EQ(downFlipped ? scc.y2 - scd.y2 : scd.y1 - scc.y1, uprightDisp.y1 - upright.y1);
    }
}

// A 1000 by 1000 extent of which 200 by 200 is shown at scale 0.5, filling the 100 by 100 display
// exactly. The arrays are in the order x1, x2, y1, y2, because they are copied in as bytes.
SEL_DSP MakeDsp() {
    SEL_DSP d;
    memset(&d, 0, sizeof d);
    d.scale = 0.5;
    d.aspect = 1.0;
    d.displayWidth = d.displayHeight = 100;
    const int32_t extent[4] = {0, 999, 0, 999}, shown[4] = {200, 399, 600, 799};
    memcpy(d.workRect, extent, sizeof extent);
    memcpy(d.pageRect, shown, sizeof shown);
    return d;
}

TEST(MplConvert, ThroughADisplayParameterRecord) {
    SEL_DSP v = MakeDsp();
    MPL_Rect shown = {200, 399, 600, 799}, d;
    EXPECT_EQ(MPL_PAGEtoDISP_Info(&shown, &d, nullptr), -1);
    ASSERT_EQ(MPL_PAGEtoDISP_Info(&shown, &d, &v), 0);
    ExpectRect(d, 0, 99, 0, 99);
    MPL_Rect p;
    MPL_DISPtoPAGE_Info(&d, &p, &v);
    // Corners convert as points: 200 + 99 / 0.5 = 398, not the 399 it started from.
    ExpectRect(p, 200, 398, 600, 798);
    MPL_Point pt = {10, 20}, pp, back;
    MPL_PT_DISPtoPAGE_Info(&pt, &pp, &v);
    EXPECT_EQ(pp.x, 220);
    EXPECT_EQ(pp.y, 640);
    MPL_PT_PAGEtoDISP_Info(&pp, &back, &v);
    EXPECT_EQ(back.x, 10);
    EXPECT_EQ(back.y, 20);
    // Positions run on a scale of 10000 and are cut to whole numbers: 1990000 / 599 gives 3322.
    // The last check starts from that cut value, so (5000 - 3322) * 1198 / 10000 gives 201.
    EXPECT_EQ(MPL_GetXscrollPos(&v), 199 * 10000 / 599);
    EXPECT_EQ(MPL_GetYscrollPos(&v), 399 * 10000 / 599);
    EXPECT_EQ(MPL_GetXpagePos(&v, 5000), (5000 - 199 * 10000 / 599) * 1198 / 10000);
}

} // namespace
