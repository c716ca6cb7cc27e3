// Line geometry and the angle helpers.
#include "vx/eel.h"

#include <gtest/gtest.h>

#include <cfloat>

namespace {

constexpr int32_t W = 4096;   // one work unit

TEST(LineGeometry, ArcThroughThreePoints) {
    EEL_OBJECT* arc = EEL_AllocObject(4);
    EEL_POINT a{0, 0}, b{2 * W, 0}, c{W, W};
    ASSERT_EQ(EGF_CalcArc(arc, &a, &b, &c), 0);
    EXPECT_EQ(arc->u.arc.centre.x, W);
    EXPECT_EQ(arc->u.arc.centre.y, 0);
    EXPECT_EQ(arc->u.arc.radius.x, W);
    EXPECT_EQ(arc->u.arc.radius.y, W);
    EXPECT_EQ(arc->u.arc.startAngle, 180000000);
    EXPECT_EQ(arc->u.arc.endAngle, 0);   // 180 to 0 degrees through 270
    EXPECT_EQ(EGF_GetAngleSweep(180000000, 270000000), 90000000);

    arc->u.arc.centre = {5, 5};
    EEL_POINT h1{0, 0}, h2{10 * W, 0}, h3{20 * W, 0};
    EXPECT_EQ(EGF_CalcArc(arc, &h1, &h2, &h3), -1);   // collinear on one horizontal line
    EEL_POINT n1{0, 0}, n2{4000, 4000}, n3{9 * W, 3 * W};
    EXPECT_EQ(EGF_CalcArc(arc, &n1, &n2, &n3), -1);   // two within one work unit
    EXPECT_EQ(arc->u.arc.centre.x, 5);                // unchanged
    EEL_DestroyObject(arc);
}

TEST(LineGeometry, ArrowHeads) {
    struct Case {
        int32_t length;     // work units
        uint32_t flags;     // size mode
        double headSize;    // pixels, work units without a map
        double expected;    // head length in work units
    } cases[] = {
        {100, 0x800, 0, 10}, {15, 0x800, 0, 1}, {20, 0, 30, 10}, {100, 0, 30, 30},
    };
    for (const Case& c : cases) {
        EEL_OBJECT* a = EEL_AllocObject(7);
        a->u.arrow.tail = {0, 0};
        a->u.arrow.tip = {c.length * W, 0};
        a->u.arrow.arrowFlags = c.flags;
        a->u.arrow.headSize = {0, 0, c.headSize};
        EGF_CalcArrow(a, nullptr);
        // Wing x offset of a horizontal shaft: L cos 15 degrees.
        double back = double(a->u.arrow.tip.x - a->u.arrow.tipWings[0].x) / W;
        EXPECT_NEAR(back, c.expected * 0.9659258262890683, 1e-3) << c.length;
        EXPECT_EQ(a->u.arrow.tailWings[0].x, 0);   // no tail head: the tail itself
        EXPECT_EQ(a->u.arrow.tailWings[1].y, 0);
        EEL_DestroyObject(a);
    }
    // Tail and tip together: everything is the tip.
    EEL_OBJECT* z = EEL_AllocObject(7);
    z->u.arrow.tail = z->u.arrow.tip = {W, W};
    z->u.arrow.arrowFlags = 0x800 | (1u << 15);
    EGF_CalcArrow(z, nullptr);
    for (const EEL_POINT& p : {z->u.arrow.tipWings[0], z->u.arrow.tipWings[1],
                               z->u.arrow.tailWings[0], z->u.arrow.tailWings[1]}) {
        EXPECT_EQ(p.x, W);
        EXPECT_EQ(p.y, W);
    }
    EEL_DestroyObject(z);
}

TEST(LineGeometry, DimensionOrientation) {
    struct Case {
        EEL_POINT place;
        int32_t expected;
    } cases[] = {
        {{50 * W, -100 * W}, 1},   // above, between them in x
        {{200 * W, 5 * W}, 2},     // right, between them in y
        {{200 * W, -200 * W}, 0},  // diagonally away from both spans
        {{50 * W, 5 * W}, 0},      // inside both
    };
    for (const Case& c : cases) {
        EGF_DIMREC d{{0, 0}, {100 * W, 10 * W}, c.place, 9};
        EGF_CalcDimOrient(&d);
        EXPECT_EQ(d.orientation, c.expected) << c.place.x << "," << c.place.y;
    }
}

TEST(LineGeometry, LineRecords) {
    EGF_LINE l;
    EEL_POINT a{0, 0}, b{10, 20};
    EXPECT_EQ(EGF_LineFromPoints(&l, &a, &b), 0);
    EXPECT_EQ(l.slope, 2.0);
    EXPECT_EQ(l.intercept, 0.0);
    EXPECT_EQ(EGF_LineFromCoords(&l, 5, 0, 5, 9), 1);
    EXPECT_EQ(l.slope, DBL_MAX);
    EXPECT_EQ(l.intercept, DBL_MAX);
    EXPECT_EQ(EGF_PerpendicularBisector(&a, &b, &l), 0);
    EXPECT_EQ(l.slope, -0.5);
    EXPECT_EQ(l.intercept, 10 + 5 * 0.5);
    EEL_POINT c{30, 0};
    EXPECT_EQ(EGF_PerpendicularBisector(&a, &c, &l), 1);
    EXPECT_EQ(l.slope, -DBL_MAX);

    // Parallel lines: the difference of slopes becomes 1e-8 and the huge crossing saturates.
    EGF_LINE p{1.0, 0.0}, q{1.0, 1e6};
    EEL_POINT x;
    EXPECT_EQ(EGF_IntersectLines(&p, &q, &x), 0);
    EXPECT_EQ(x.x, INT32_MAX);
    EXPECT_EQ(x.y, INT32_MAX);
    // A vertical line against the largest-double mark: saturated, not undefined.
    EGF_LINE v{DBL_MAX, 100.0}, w{DBL_MAX, DBL_MAX};
    EXPECT_EQ(EGF_IntersectLines(&w, &v, &x), 0);
    EXPECT_EQ(x.x, INT32_MAX);

    EEL_MER r{0, 100, 0, 100};
    EGF_LINE diag{1.0, 0.0}, high{1.0, 500.0}, vert{DBL_MAX, 50.0};
    EXPECT_EQ(EGF_LineCrossesRect(&r, &diag), 1);
    EXPECT_EQ(EGF_LineCrossesRect(&r, &high), 0);
    EXPECT_EQ(EGF_LineCrossesRect(&r, &vert), 1);

    EEL_POINT s1{0, 50}, s2{100, 50}, hit;
    EXPECT_EQ(EGF_IntersectLineSegment(&diag, &s1, &s2, &hit), 0);
    EXPECT_EQ(hit.x, 50);
    EXPECT_EQ(hit.y, 50);
    EEL_POINT t1{0, 0}, t2{10, 10};
    EXPECT_EQ(EGF_IntersectLineSegment(&diag, &t1, &t2, &hit), 1);   // on the line
    EEL_POINT u1{200, 50}, u2{300, 50};
    EXPECT_EQ(EGF_IntersectLineSegment(&diag, &u1, &u2, &hit), -1);  // beyond the segment

    EEL_POINT p1, p2;
    EXPECT_EQ(EGF_ClipLineByRect(&p1, &p2, 0, 100, 0, 100, &diag), 0);
    EXPECT_EQ(p1.x, 0);   // through the corner (0, 0): found on the top edge first
    EXPECT_EQ(p2.x, 100);
    EXPECT_EQ(p2.y, 100);
    EXPECT_NE(EGF_ClipLineByRect(&p1, &p2, 0, 100, 0, 100, &high), 0);
}

TEST(Angles, FromPointsAndAdding) {
    EEL_POINT o{0, 0}, d{10, 10}, l{-10, 0};
    EXPECT_EQ(EEL_GetAngleFromPoints(&o, &d), 450);
    EXPECT_EQ(EEL_GetAngleFromPoints(&o, &l), 1800);
    EXPECT_EQ(EEL_GetAngleFromPoints(&d, &d), 0);
    struct Case {
        int32_t start, add, expected;
    } plain[] = {{100, 3500, 3600}, {100, -200, 3500}, {3601, 0, 1}, {0, -3600, 0},
                 {INT32_MAX, INT32_MAX, 1694}};
    for (const Case& c : plain) {
        int32_t a = c.start;
        EXPECT_EQ(EEL_RotateAngleByAngle(c.add, &a), &a);
        EXPECT_EQ(a, c.expected) << c.start << "+" << c.add;
    }
    int32_t x = 350000000;
    EEL_RotateXAngleByAngle(200, &x);
    EXPECT_EQ(x, 10000000);
    EEL_RotateXAngleByXAngle(-20000000, &x);
    EXPECT_EQ(x, 350000000);
}

TEST(Angles, TurningPoints) {
    EEL_POINT c{0, 0};
    EEL_POINT p{1000, 0};
    EXPECT_EQ(EEL_RotatePointByAngle(900, &c, &p), 0);
    EXPECT_EQ(p.x, 0);
    EXPECT_EQ(p.y, -1000);
    p = {1000, 0};
    EXPECT_EQ(EEL_RotatePointByAngle(450, &c, &p), 707);
    EXPECT_EQ(p.y, -707);
    p = {1000, 0};
    EEL_RotatePointByXAngle(90000000, &c, &p);
    EXPECT_EQ(p.x, 0);
    EXPECT_EQ(p.y, -1000);
    p = {1234, 5678};
    EXPECT_EQ(EEL_RotatePointByAngle(0, &c, &p), 0);
    EXPECT_EQ(p.x, 1234);
    // Far points saturate instead of wrapping.
    EEL_POINT far{INT32_MAX, INT32_MAX}, q{INT32_MIN, INT32_MIN};
    EEL_RotatePointByAngle(450, &far, &q);
    EXPECT_EQ(q.x, INT32_MIN);
    EXPECT_EQ(q.y, INT32_MAX);
}

} // namespace
