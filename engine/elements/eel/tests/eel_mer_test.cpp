// Enclosing rectangles: per kind, of trees, against cairo's extents of the same curves.
#include "vx/eel.h"
#include "vx/rmm.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <cstring>

#ifdef VX_HAVE_CAIRO
#include <cairo.h>
#endif

namespace {

// Elements are built by small helpers, measured by the EGF_Calc functions for one kind or by
// EEL_CalcObjectMer for any kind and for trees, and compared with rectangles worked out by hand or
// taken from cairo. Coordinates are fixed point: W is one whole work unit, so 100 * W stands for
// 100 units and the low 12 bits hold the fraction. Most rectangles are stored in the element by
// the calculation and must be calculated before EEL_GetObjectMer reads them. The later tests carry
// this on to groups, display rectangles and infinite lines.
constexpr int32_t W = 4096;

// The array comes from RMM because the element it is given to releases it when destroyed; the
// tests never free it themselves.
EEL_POINT* Points(std::initializer_list<EEL_POINT> pts) {
    auto* p = static_cast<EEL_POINT*>(RMM_CallocName(pts.size(), sizeof(EEL_POINT), __FILE__, __LINE__));
    size_t i = 0;
    for (const EEL_POINT& q : pts) p[i++] = q;
    return p;
}

// The width goes into the third member, in pixels; 0 makes a hairline whose rectangle is not
// widened.
EEL_OBJECT* Line(EEL_POINT a, EEL_POINT b, double widthPixels) {
    EEL_OBJECT* l = EEL_AllocObject(5);
    l->u.line.start = a;
    l->u.line.end = b;
    l->u.line.line.width = {0, 0, widthPixels};
    return l;
}

// Angles are in millionths of a degree, so 10000000 is 10 degrees. A start above the end means a
// sweep through 360.
EEL_OBJECT* Arc(int32_t r, int32_t s, int32_t e) {
    EEL_OBJECT* a = EEL_AllocObject(4);
    a->u.arc.centre = {100 * W, 100 * W};
    a->u.arc.radius = {r, -r};   // the magnitudes count
    a->u.arc.startAngle = s;
    a->u.arc.endAngle = e;
    return a;
}

// rx and ry are the half axes before rotation, stored as the offset of the corner from the centre.
// The default angles give the whole ellipse.
EEL_OBJECT* Ellipse(int32_t rx, int32_t ry, int32_t rotation, int32_t s = 0,
                    int32_t e = 360000000) {
    EEL_OBJECT* el = EEL_AllocObject(6);
    el->u.ellipse.centre = {300 * W, 200 * W};
    el->u.ellipse.corner = {300 * W + rx, 200 * W + ry};
    el->u.ellipse.rotation = rotation;
    el->u.ellipse.startAngle = s;
    el->u.ellipse.endAngle = e;
    return el;
}

EEL_OBJECT* Cloud() {
    EEL_OBJECT* c = EEL_AllocObject(27);
    c->u.cloud.corners[0] = {0, 0};
    c->u.cloud.corners[1] = {0, 400 * W};
    c->u.cloud.corners[2] = {1000 * W, 400 * W};
    c->u.cloud.corners[3] = {1000 * W, 0};
    return c;
}

// The part sizes 3, 2 and 3 add up to the 8 points. The lowest x, -20 units, lies in the last part
// and the highest, 60, in the second, so a calculation that skips a part gives a wrong total.
EEL_OBJECT* Polygon3() {
    EEL_OBJECT* p = EEL_AllocObject(9);
    p->u.polygon.curveFlags = 0;
    p->u.polygon.points = Points({{0, 0}, {W, 0}, {0, W},                 // part 1
                                  {50 * W, 50 * W}, {60 * W, 55 * W},    // part 2
                                  {-20 * W, 5 * W}, {-10 * W, 9 * W}, {-15 * W, 1 * W}});
    p->u.polygon.pointCount = 8;
    p->u.polygon.partCount = 3;
    p->u.polygon.partSizes = static_cast<uint16_t*>(RMM_CallocName(3, 2, __FILE__, __LINE__));
    p->u.polygon.partSizes[0] = 3;
    p->u.polygon.partSizes[1] = 2;
    p->u.polygon.partSizes[2] = 3;
    return p;
}

// The order is that of EEL_MER itself: both x values, then both y values.
void ExpectMer(const EEL_MER& m, int32_t x1, int32_t x2, int32_t y1, int32_t y2) {
    EXPECT_EQ(m.x1, x1);
    EXPECT_EQ(m.x2, x2);
    EXPECT_EQ(m.y1, y1);
    EXPECT_EQ(m.y2, y2);
}

TEST(KindMers, LineWidths) {
    EEL_OBJECT* l = Line({10, 20}, {5000, 7000}, 0);
    ExpectMer(EGF_CalcLineMer(l), 10, 5000, 20, 7000);   // width 0: the exact box
    EEL_DestroyObject(l);
    // 10 pixels: half width 20,480; the second end point is rounded to whole work units.
    l = Line({10, 20}, {5000, 7000}, 10);
    // Half of 10 pixels is 5 * 4096 = 20480. The start point is widened as it is, 10 - 20480 =
    // -20470, while 5000 and 7000 first go up to 8192, the next multiple of 4096, giving 28672.
    ExpectMer(EGF_CalcLineMer(l), 10 - 20480, 8192 + 20480, 20 - 20480, 8192 + 20480);
    EEL_DestroyObject(l);
}

TEST(KindMers, ArcQuadrants) {
    int32_t r = 10 * W;
    int32_t cx = 100 * W, cy = 100 * W;
    EEL_OBJECT* a = Arc(r, 10000000, 100000000);
    EEL_MER m = EGF_CalcArcMer(a);
    // 10 degrees, the 90-degree axis point and 100 degrees.
    EXPECT_EQ(m.y1, cy - r);
    // The offset is cut towards zero: cos(10) * 40960 is 40337.7 and counts as 40337, and cos(100)
    // * 40960 is -7112.6 and counts as -7112.
    EXPECT_EQ(m.x2, cx + int32_t(std::cos(10 * M_PI / 180) * r));
    EXPECT_EQ(m.x1, cx + int32_t(std::cos(100 * M_PI / 180) * r));
    EEL_DestroyObject(a);
    a = Arc(r, 300000000, 30000000);
    m = EGF_CalcArcMer(a);
    // 300 to 30 degrees passes 0, so the right edge is the full radius. The left end is at 300
    // degrees, half a radius to the right of the centre, which is why m.x1 lies beyond cx below.
    EXPECT_EQ(m.x2, cx + r);   // through 360: the 0-degree axis point
    a->u.arc.arcFlags = 0;     // closure 0: the centre joins
    EEL_MER withCentre = EGF_CalcArcMer(a);
    EXPECT_LE(withCentre.x1, cx);
    EXPECT_GT(m.x1, cx);
    EEL_DestroyObject(a);
}

TEST(KindMers, CloudWithoutOutline) {
    EEL_OBJECT* c = Cloud();
    EGF_CalcCloudMer(c, nullptr);
    const EEL_MER& m = c->u.cloud.mer;
    // The overhang is not even. With 262.5 units on the right, a width of 1605 leaves 342.5 on the
    // left of the 1000 unit box; a height of 885 with 262.5 at the top leaves 222.5 at the bottom.
    EXPECT_EQ(m.x2 - m.x1, 1605 * W);
    EXPECT_EQ(m.y2 - m.y1, 885 * W);
    EXPECT_EQ(m.x2, 1000 * W + 1075200);   // (xmax + 262.5, ymin - 262.5) work units
    EXPECT_EQ(m.y1, -1075200);
    EEL_DestroyObject(c);
}

TEST(KindMers, PolygonParts) {
    EEL_OBJECT* p = Polygon3();
    EGF_CalcPolygonMer(p, nullptr);
    ASSERT_NE(p->u.polygon.partMers, nullptr);
    ExpectMer(p->u.polygon.partMers[1], 50 * W, 60 * W, 50 * W, 55 * W);
    // The left edge comes from part 3, the right and bottom edges from part 2, and y 0 from part
    // 1.
    ExpectMer(p->u.polygon.mer, -20 * W, 60 * W, 0, 55 * W);
    // Part sizes from a file may claim more points than there are: never read past them.
    p->u.polygon.partSizes[2] = 60000;
    p->u.polygon.partCount = 3;
    EGF_CalcPolygonMer(p, nullptr);
    // Parts 1 and 2 use five of the eight points, so the claimed 60000 has to shrink to the three
    // that remain, and the result is unchanged.
    ExpectMer(p->u.polygon.mer, -20 * W, 60 * W, 0, 55 * W);
    // A larger part count than the array was made for gets a new array.
    RMM_Free(p->u.polygon.partSizes);
    p->u.polygon.partSizes = static_cast<uint16_t*>(RMM_CallocName(6, 2, __FILE__, __LINE__));
    p->u.polygon.partCount = 6;
    for (int i = 0; i < 6; i++) p->u.polygon.partSizes[i] = 1;
    EGF_CalcPolygonMer(p, nullptr);
    // The array made for three parts is too small for six, so its block size shows whether it was
    // replaced.
    EXPECT_GE(RMM_Size(p->u.polygon.partMers), 6 * sizeof(EEL_MER));
    EEL_DestroyObject(p);
}

// Runs of points of every length up to a few lane widths, each extreme placed at every point
// in turn: a hairline polyline's and polygon's rectangles are the points' own extremes, and
// widened polylines by whole work units.
TEST(KindMers, PointRunsTakeTheirExtremesWhereverTheyLie) {
    for (uint32_t n = 1; n <= 11; ++n) {
        for (uint32_t k = 0; k < n; ++k) {
            auto* pts = static_cast<EEL_POINT*>(RMM_CallocName(n, sizeof(EEL_POINT), __FILE__, __LINE__));
            // The plain points stay between -5 and 25 units in x, far inside the extremes set
            // next. The 7 added to y keeps those values off whole units, so that rounding shows.
            for (uint32_t i = 0; i < n; ++i) pts[i] = {int32_t(i) * 3 * W - 5 * W, -int32_t(i % 3) * W + 7};
            // The lowest x and the highest y at point k, the highest x and lowest y at its mirror.
            pts[k].x = -900 * W - 1, pts[k].y = 800 * W + 3;
            // In the middle of an odd run both writes hit the same point and this one wins. The
            // expected values are therefore taken from the finished points and not from the
            // constants.
            pts[n - 1 - k].x = 700 * W + 5, pts[n - 1 - k].y = -600 * W - 9;
            EEL_MER want{};
            want.x1 = want.x2 = pts[0].x, want.y1 = want.y2 = pts[0].y;
            for (uint32_t i = 0; i < n; ++i) {
                want.x1 = std::min(want.x1, pts[i].x), want.x2 = std::max(want.x2, pts[i].x);
                want.y1 = std::min(want.y1, pts[i].y), want.y2 = std::max(want.y2, pts[i].y);
            }
            for (uint32_t type : {8u, 9u}) {
                EEL_OBJECT* e = EEL_AllocObject(type);
                // Each element needs its own copy, since destroying it frees the points, and pts
                // is still wanted for the next type and for the wide polyline.
                EEL_POINT* own = static_cast<EEL_POINT*>(RMM_AllocName(n, sizeof(EEL_POINT), __FILE__, __LINE__));
                memcpy(own, pts, n * sizeof(EEL_POINT));
                if (type == 8) e->u.polyline.points = own, e->u.polyline.pointCount = n;
                else e->u.polygon.points = own, e->u.polygon.pointCount = n;
                EEL_CalcObjectMer(nullptr, e);
                EEL_MER m{};
                EEL_GetObjectMer(e, &m, nullptr);
                ExpectMer(m, want.x1, want.x2, want.y1, want.y2);
                EXPECT_FALSE(HasFailure()) << "type " << type << ", " << n << " points, extreme at " << k;
                EEL_DestroyObject(e);
            }
            // Two pixels wide: every corner rounded out to whole units, then widened by one.
            EEL_OBJECT* e = EEL_AllocObject(8);
            // Here pts itself is handed over, so destroying this element also ends the array's
            // life.
            e->u.polyline.points = pts, e->u.polyline.pointCount = n;
            e->u.polyline.line.width = {0, 0, 2.0};
            EEL_CalcObjectMer(nullptr, e);
            EEL_MER m{};
            EEL_GetObjectMer(e, &m, nullptr);
            const int32_t half = 4096;
            // Clearing the low 12 bits rounds down for negative values too: -900 * W - 1 becomes
            // -901 * W. up does the opposite, 800 * W + 3 becoming 801 * W. Both work in 64 bits,
            // so that adding 4095 cannot overflow.
            auto down = [](int32_t v) { return int32_t(int64_t(v) & ~int64_t(0xFFF)); };
            auto up = [](int32_t v) { return int32_t((int64_t(v) + 4095) & ~int64_t(0xFFF)); };
            EEL_MER w{};
            // The first point is widened but not rounded, as with the start of a line in
            // LineWidths; the loop below rounds from the second point on.
            w.x1 = pts[0].x - half, w.x2 = pts[0].x + half, w.y1 = pts[0].y - half, w.y2 = pts[0].y + half;
            for (uint32_t i = 1; i < n; ++i) {
                w.x1 = std::min(w.x1, down(pts[i].x) - half), w.x2 = std::max(w.x2, up(pts[i].x) + half);
                w.y1 = std::min(w.y1, down(pts[i].y) - half), w.y2 = std::max(w.y2, up(pts[i].y) + half);
            }
            ExpectMer(m, w.x1, w.x2, w.y1, w.y2);
            EXPECT_FALSE(HasFailure()) << "wide polyline, " << n << " points, extreme at " << k;
            EEL_DestroyObject(e);
            // Stops at the first bad combination, after the element is released, so that one fault
            // does not repeat through the remaining lengths and positions.
            if (HasFailure()) return;
        }
    }
}

TEST(KindMers, MissingPointsKeepTheEmptyMer) {
    for (uint32_t type : {8u, 9u, 29u, 34u, 35u}) {
        EEL_OBJECT* e = EEL_AllocObject(type);
        // A count without an array: the calculation has to test the pointer and not trust the
        // count.
        if (type == 8) e->u.polyline.pointCount = 5;
        if (type == 9) e->u.polygon.pointCount = 7;
        if (type == 34) e->u.complex.pointCount = 7;
        if (type == 35) e->u.region.pointCount = 7;
        EEL_CalcObjectMer(nullptr, e);
        EEL_MER m{};
        EEL_GetObjectMer(e, &m, nullptr);
        // Type 34 is left out because it has no rectangle of its own; DeletedAndMerlessMembers
        // shows EEL_GetObjectMer answering -1 for it.
        if (type != 34) EXPECT_EQ(m.x1, EEL_MER_EMPTY) << type;
        EEL_DestroyObject(e);
    }
    EEL_OBJECT* t = EEL_AllocObject(10);
    EGF_CalcTextMer(t, nullptr);
    // A text with nothing in it ends up with zeros and not with the empty mark.
    ExpectMer(t->u.text.mer, 0, 0, 0, 0);
    EEL_DestroyObject(t);
}

TEST(TreeMers, ExpandCentreAndMask) {
    EEL_MER a, b{1, 4, 10, 13};
    EEL_InitMer(&a);
    EEL_ExpandMer(&a, &b);
    ExpectMer(a, 1, 4, 10, 13);
    EEL_MER e;
    EEL_InitMer(&e);
    // An empty rectangle must add nothing. If its marker value were taken as a coordinate, it
    // would spoil the bounds.
    EEL_ExpandMer(&a, &e);
    ExpectMer(a, 1, 4, 10, 13);

    EEL_OBJECT* g = EEL_AllocObject(1);
    g->u.group.groupFlags = 1;
    EEL_OBJECT* first = Line({W, 10 * W}, {4 * W, 13 * W}, 0);
    EEL_AppendObject(g, first);
    EEL_AppendObject(g, Line({100 * W, 100 * W}, {200 * W, 200 * W}, 0));
    g->u.group.groupFlags |= 1u << 6;   // group MSK: the first member answers
    EEL_CalcGroupMer(nullptr, g);
    EEL_MER m;
    ASSERT_EQ(EEL_GetObjectMer(g, &m, nullptr), 0);
    // The second line reaches 200 units but does not count while the mask bit is set.
    ExpectMer(m, W, 4 * W, 10 * W, 13 * W);
    EEL_POINT c;
    EEL_GetObjectCenter(first, &c, nullptr);
    // The centre is the left edge plus half the width: 4096 + 12288 / 2 = 10240.
    EXPECT_EQ(c.x, W + 3 * W / 2);
    EEL_OBJECT* neg = Line({-4, 0}, {-1, 0}, 0);
    EEL_GetObjectCenter(neg, &c, nullptr);
    // The middle of -4 and -1 is -2.5, and the result is the lower whole number, -3, not -2.
    EXPECT_EQ(c.x, -3);
    EXPECT_EQ(c.y, 0);
    EEL_DestroyObject(neg);
    EEL_DestroyObject(g);
}

TEST(TreeMers, DeletedAndMerlessMembers) {
    EEL_OBJECT* g = EEL_AllocObject(1);
    g->u.group.groupFlags = 1;
    EEL_OBJECT* l = Line({0, 0}, {W, W}, 0);
    l->flags |= EEL_FLAGS_DEL;
    EEL_AppendObject(g, l);
    // The line is marked deleted before the calculation, which passes over it although it is still
    // in the member list.
    EEL_CalcObjectMer(nullptr, g);
    EXPECT_EQ(g->u.group.mer.x1, EEL_MER_EMPTY);   // only deleted members: empty
    EEL_OBJECT* cx = EEL_AllocObject(34);
    cx->u.complex.points = Points({{5 * W, 5 * W}, {6 * W, 6 * W}});
    cx->u.complex.pointCount = 2;
    EEL_AppendObject(g, cx);
    EEL_AppendObject(g, EEL_AllocObject(28));
    // Types 34, 28 and 96 are live members, yet the group stays empty: being in the list is not
    // enough to widen it.
    EEL_AppendObject(g, EEL_AllocObject(96));
    EEL_CalcObjectMer(nullptr, g);
    EXPECT_EQ(g->u.group.mer.x1, EEL_MER_EMPTY);   // no MER of their own to widen with
    EEL_MER m;
    EXPECT_EQ(EEL_GetObjectMer(cx, &m, nullptr), -1);
    EEL_DestroyObject(g);
}

#ifdef VX_HAVE_CAIRO
// Extents of a path in work units, y growing downwards as in element coordinates.
struct Extents {
    double x1, y1, x2, y2;
};

// draw is a plain function pointer, so the case travels through arg. The 4 by 4 surface is enough
// because cairo_path_extents ignores the surface size and the clip.
Extents CairoExtents(void (*draw)(cairo_t*, const void*), const void* arg) {
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_A8, 4, 4);
    cairo_t* cr = cairo_create(s);
    draw(cr, arg);
    Extents e;
    cairo_path_extents(cr, &e.x1, &e.y1, &e.x2, &e.y2);
    cairo_destroy(cr);
    cairo_surface_destroy(s);
    return e;
}

// Dividing by W turns the fixed point values into cairo's units. One unit of slack covers the
// rounding on our side and cairo's approximation of arcs by curves.
void ExpectWithinOneUnit(const EEL_MER& m, const Extents& e) {
    EXPECT_NEAR(m.x1 / double(W), e.x1, 1.0);
    EXPECT_NEAR(m.x2 / double(W), e.x2, 1.0);
    EXPECT_NEAR(m.y1 / double(W), e.y1, 1.0);
    EXPECT_NEAR(m.y2 / double(W), e.y2, 1.0);
}

TEST(KindMers, ArcsAndEllipsesAgreeWithCairo) {
    struct ArcCase {
        int32_t s, e;
    } arcs[] = {{10000000, 100000000}, {300000000, 30000000}, {45000000, 315000000},
                {-30000000, 200000000}};
    for (const ArcCase& c : arcs) {
        EEL_OBJECT* a = Arc(40 * W, c.s, c.e);
        EEL_MER m = EGF_CalcArcMer(a);
        Extents x = CairoExtents([](cairo_t* cr, const void* v) {
            auto* c = static_cast<const ArcCase*>(v);
            double s = c->s * 1e-6 * M_PI / 180, e = c->e * 1e-6 * M_PI / 180;
            // Our angles turn counter-clockwise with y up: cairo's, negated.
            cairo_new_sub_path(cr);
            // cairo lowers the end angle by full turns until it is below the start. For 300 to 30
            // degrees it gets -300 and -30, takes -390 as the end and sweeps the wanted 90
            // degrees.
            cairo_arc_negative(cr, 100, 100, 40, -s, -e);
        }, &c);
        SCOPED_TRACE(c.s);
        ExpectWithinOneUnit(m, x);
        EEL_DestroyObject(a);
    }
    struct EllCase {
        int32_t rx, ry, rot, s, e;
    } ells[] = {{50, 20, 30000000, 0, 360000000}, {20, 50, 30000000, 0, 360000000},
                {50, 20, 30000000, 20000000, 160000000}, {50, 20, 75000000, 300000000, 60000000},
                {40, 40, 0, 0, 0}};
    for (const EllCase& c : ells) {
        EEL_OBJECT* el = Ellipse(c.rx * W, c.ry * W, c.rot, c.s, c.e);
        EEL_MER m = EGF_CalcEllipseMer(el);
        Extents x = CairoExtents([](cairo_t* cr, const void* v) {
            auto* c = static_cast<const EllCase*>(v);
            double s = c->s * 1e-6 * M_PI / 180, e = c->e * 1e-6 * M_PI / 180;
            // A sweep of 0 or of 360 degrees both mean the full ellipse. It needs its own branch,
            // because a negative arc between equal angles would draw nothing.
            bool whole = (int64_t(c->e) - c->s) % 360000000 == 0;
            cairo_save(cr);
            cairo_translate(cr, 300, 200);
            cairo_rotate(cr, -c->rot * 1e-6 * M_PI / 180);
            // A unit circle is stretched into the ellipse, so the angles apply before the stretch:
            // with half axes 50 and 20, 45 degrees lands at about (35.4, 14.1) and not on the
            // diagonal.
            cairo_scale(cr, c->rx, c->ry);
            cairo_new_sub_path(cr);
            if (whole) cairo_arc(cr, 0, 0, 1, 0, 2 * M_PI);
            else cairo_arc_negative(cr, 0, 0, 1, -s, -e);
            // Restored before the extents are read, so that they come back in plain work units and
            // not in the rotated and scaled system.
            cairo_restore(cr);
        }, &c);
        SCOPED_TRACE(c.rot + c.s);
        ExpectWithinOneUnit(m, x);
        EEL_DestroyObject(el);
    }
    // A spread of radii, whole-degree turns and spans, from a fixed sequence.
    uint32_t seed = 12345;
    // The unsigned product wraps by definition, so the sequence is the same on every platform. The
    // low 8 bits are dropped because they repeat after short cycles in a generator of this kind.
    auto next = [&seed](uint32_t n) {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 8 & 0xFFFFFF) % n;
    };
    for (int i = 0; i < 300; i++) {
        // The braces fix the order of the calls from left to right, which keeps the cases
        // repeatable. Adding 1 gives radii from 1 to 200; a radius of 0 would give cairo a scale
        // it cannot invert.
        EllCase c{int32_t(1 + next(200)), int32_t(1 + next(200)), int32_t(next(360)) * 1000000,
                  int32_t(next(360)) * 1000000, int32_t(next(360)) * 1000000};
        EEL_OBJECT* el = Ellipse(c.rx * W, c.ry * W, c.rot, c.s, c.e);
        EEL_MER m = EGF_CalcEllipseMer(el);
        Extents x = CairoExtents([](cairo_t* cr, const void* v) {
            auto* c = static_cast<const EllCase*>(v);
            double s = c->s * 1e-6 * M_PI / 180, e = c->e * 1e-6 * M_PI / 180;
            cairo_save(cr);
            cairo_translate(cr, 300, 200);
            cairo_rotate(cr, -c->rot * 1e-6 * M_PI / 180);
            cairo_scale(cr, c->rx, c->ry);
            cairo_new_sub_path(cr);
            // Both angles lie between 0 and 359 whole degrees, so comparing them is enough to find
            // a full ellipse here.
            if (c->s == c->e) cairo_arc(cr, 0, 0, 1, 0, 2 * M_PI);
            else cairo_arc_negative(cr, 0, 0, 1, -s, -e);
            cairo_restore(cr);
        }, &c);
        SCOPED_TRACE(::testing::Message() << c.rx << " " << c.ry << " " << c.rot << " " << c.s
                                          << " " << c.e);
        ExpectWithinOneUnit(m, x);
        EEL_DestroyObject(el);
    }
}
#endif

TEST(TreeMers, GroupOfKindsIsTheUnion) {
    EEL_OBJECT* g = EEL_AllocObject(1);
    g->u.group.groupFlags = 1;
    EEL_OBJECT* kids[] = {Line({-5 * W, 7 * W}, {3 * W, 9 * W}, 0), Arc(10 * W, 10000000, 100000000),
                          Arc(10 * W, 300000000, 30000000), Ellipse(50 * W, 20 * W, 30000000),
                          Polygon3(), Cloud()};
    EEL_MER expected;
    EEL_InitMer(&expected);
    for (EEL_OBJECT* k : kids) EEL_AppendObject(g, k);
    // No member is calculated on its own beforehand; this one call on the group has to fill in
    // their rectangles as well, which the loop then reads.
    EEL_CalcObjectMer(nullptr, g);
    for (EEL_OBJECT* k : kids) {
        EEL_MER m;
        ASSERT_EQ(EEL_GetObjectMer(k, &m, nullptr), 0);
        EEL_ExpandMer(&expected, &m);
    }
    EEL_MER m;
    ASSERT_EQ(EEL_GetObjectMer(g, &m, nullptr), 0);
    ExpectMer(m, expected.x1, expected.x2, expected.y1, expected.y2);
    EXPECT_EQ(m.x2, 1000 * W + 1075200);   // the cloud's
    // That is -342.5 units. The cloud reaches beyond the other members on all four sides, so it
    // alone sets the union.
    EXPECT_EQ(m.x1, 1000 * W + 1075200 - 1605 * W);
    EEL_DestroyObject(g);
}

TEST(TreeMers, DisplayRectangleGrowsByTwoPixels) {
    MPL_Map* map = MPL_AllocMap();
    ASSERT_NE(map, nullptr);
    MPL_SetMap(0.5, 1.0, 0, 0, map);
    EEL_OBJECT* l = Line({0, 0}, {100 * W, 0}, 0);
    MPL_Rect box{0, 100 * W, 0, 0}, disp, out;
    // The plain conversion of the same box is the reference, so the test does not depend on how
    // the map places it.
    MPL_XWORKtoDISP(&box, &disp, map);
    ASSERT_EQ(EEL_GetObjectMerInDSP(l, &out, map), 0);
    EXPECT_EQ(out.x1, disp.x1 - 2);
    EXPECT_EQ(out.x2, disp.x2 + 2);
    // The line has no height, yet its display rectangle still grows by two pixels above and below.
    EXPECT_EQ(out.y1, disp.y1 - 2);
    EXPECT_EQ(out.y2, disp.y2 + 2);
    EEL_OBJECT* hot = EEL_AllocObject(96);
    // Type 96 has no rectangle, so both the display rectangle and the clipping answer with -1.
    EXPECT_EQ(EEL_GetObjectMerInDSP(hot, &out, map), -1);
    EXPECT_EQ(EEL_ClipMer(hot, 0), -1);
    EXPECT_EQ(EEL_ClipMer(l, 0), 0);
    EEL_DestroyObject(hot);
    EEL_DestroyObject(l);
    MPL_FreeMap(map);
}

TEST(TreeMers, InfiniteLineClippedToTheWindow) {
    EEL_OBJECT* l = EEL_AllocObject(36);
    l->u.infinite.pointA = {10 * W, 10 * W};
    // Both points have the same y, so the ray runs level, its slope is 0 and just the x of B has
    // to move.
    l->u.infinite.pointB = {20 * W, 10 * W};
    l->u.infinite.kind = 1;
    MPL_Map* map = MPL_AllocMap();
    ASSERT_NE(map, nullptr);
    MPL_SetMap(1.0, 1.0, 0, 0, map);
    EEL_VIEWREC view{{0, 100, 0, 100}};
    MPL_Rect win;
    MPL_DISPtoXWORK(&view.dispRect, &win, map);
    EEL_MER m;
    ASSERT_EQ(EEL_CalcInfiniteMer(&m, l, map, &view, nullptr), 0);
    EXPECT_EQ(l->u.infinite.pointA.x, 10 * W);   // a ray keeps A
    // The calculation writes the clipped point back into the element. The larger of the two window
    // edges is taken, so the check holds whichever way round the map delivers them.
    EXPECT_EQ(l->u.infinite.pointB.x, std::max(win.x1, win.x2));   // B at the window edge
    EXPECT_EQ(l->u.infinite.direction.slope, 0.0);
    EXPECT_EQ(m.x2, l->u.infinite.pointB.x);
    l->u.infinite.styleNumber = 3;   // a style the (missing) style set cannot give
    EXPECT_EQ(EEL_CalcInfiniteMer(&m, l, map, &view, nullptr), -1);
    // On failure the caller's rectangle is reset to empty, so the bounds of the earlier successful
    // call do not linger in m.
    EXPECT_EQ(m.x1, EEL_MER_EMPTY);
    MPL_FreeMap(map);
    EEL_DestroyObject(l);
}

} // namespace
