// Polygons, regions, ellipses and clouds: compression under the device limit, the display
// conversion, mask clips on the GUI record's stack, arc angles and huge circles.
#include "eelint.h"
#include "document/doc/tests/docfixture.h"
#include "egf_layer_canvas_fixture.h"
#include "platform/imh_internal.h"
#include "os/gdi.h"
#include "os/sysinfo.h"
#include "vx/cfg.h"
#include "vx/egf_draw.h"
#include "vx/egf_shapes.h"
#include "vx/rmm.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

#ifdef VX_HAVE_CAIRO
#include <cairo.h>
#include "temp_dir.h"
#endif

namespace gdi = os::gdi;

namespace {

// Copies the points into a block from RMM, because the element takes the array over and its points
// are released through RMM. Two elements given the same vector therefore need a call each.
EEL_POINT* Points(const std::vector<EEL_POINT>& v) {
    auto* p = static_cast<EEL_POINT*>(RMM_AllocName(v.size(), sizeof(EEL_POINT), VX_HERE));
    memcpy(p, v.data(), v.size() * sizeof(EEL_POINT));
    return p;
}

// Points run once round from angle 0, and the first is not repeated at the end. The noise moves x
// and y separately by up to its own size; 0 gives a plain circle. A fixed seed makes the same
// points on each run, so a failure can be repeated.
std::vector<EEL_POINT> NoisyCircle(size_t n, double r, double noise, uint32_t seed, double cx = 0, double cy = 0) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> u(-noise, noise);
    std::vector<EEL_POINT> v(n);
    for (size_t i = 0; i < n; ++i) {
        double t = 2 * M_PI * double(i) / double(n);
        v[i] = {int32_t(cx + r * std::cos(t) + u(rng)), int32_t(cy + r * std::sin(t) + u(rng))};
    }
    return v;
}

// Distance to the segment, not to the endless line: the clamp holds the foot between a and b. With
// a = (0, 0) and b = (10, 0), the point (5, 3) is 3 away, while (14, 3) is measured from b and
// gives 5. A segment of no length gives the distance to a.
double SegmentDistance(const EEL_POINT& p, const EEL_POINT& a, const EEL_POINT& b) {
    // One operand is made a double before the subtraction, so differences across the 32-bit range
    // do not overflow.
    double dx = double(b.x) - a.x, dy = double(b.y) - a.y, l2 = dx * dx + dy * dy;
    double t = l2 > 0 ? std::clamp(((double(p.x) - a.x) * dx + (double(p.y) - a.y) * dy) / l2, 0.0, 1.0) : 0.0;
    return std::hypot(double(p.x) - (a.x + t * dx), double(p.y) - (a.y + t * dy));
}

// Hausdorff distance of a thinned run to its source: the kept points are source points in
// order, so each dropped point is measured against the chord of its kept neighbours.
double Hausdorff(const EEL_POINT* src, uint32_t n, const EEL_POINT* kept, uint32_t m) {
    double worst = 0;
    uint32_t j = 0;
    for (uint32_t i = 0; i < n; ++i) {
        // j is the next kept point to be met. A source point equal to it is taken as that one and
        // moves j on; the others lie between kept[j - 1] and kept[j].
        if (j < m && src[i].x == kept[j].x && src[i].y == kept[j].y) {
            ++j;
            continue;
        }
        if (j == 0 || j >= m) return 1e300;   // first and last must stay
        worst = std::max(worst, SegmentDistance(src[i], kept[j - 1], kept[j]));
    }
    // A kept point that was not met in order leaves j short of m, and the huge value then fails
    // the caller's tolerance.
    return j == m ? worst : 1e300;
}

// The run is taken as open, so the edge from the last point back to the first is not measured.
// Writing i + 1 < n keeps n = 0 from wrapping, and gives 0 for it.
double LongestEdge(const EEL_POINT* p, uint32_t n) {
    double l = 0;
    for (uint32_t i = 0; i + 1 < n; ++i) l = std::max(l, std::hypot(double(p[i + 1].x) - p[i].x, double(p[i + 1].y) - p[i].y));
    return l;
}

// Sets the system version for one scope. The destructor puts the default back even when an ASSERT
// leaves the test early, so later tests do not inherit the other platform.
struct Platform {
    explicit Platform(bool nt) {
        os::sysinfo::Version v;
        if (!nt) v = {4, 10, false, 1998};
        // The version is set before the reset, so platform state worked out after the reset sees
        // the new one.
        os::sysinfo::SetVersion(v);
        vx::imh::ResetPlatform();
    }
    ~Platform() {
        os::sysinfo::SetVersion(os::sysinfo::Version{});
        vx::imh::ResetPlatform();
    }
};

TEST(PolygonCompression, NoisyCircleUnderTheLimitWithinTheTolerance) {
    for (bool nt : {true, false}) {
        Platform platform(nt);
        // The point limit depends on the platform, and 25,000 points exceed both values.
        const uint32_t limit = nt ? 20000 : 16380;
        std::vector<EEL_POINT> circle = NoisyCircle(25000, 1.0e7, 150.0, 7);
        EEL_OBJECT* src = EEL_AllocObject(EEL_TYPE_POLYGON);
        src->u.polygon.points = Points(circle);
        src->u.polygon.pointCount = uint32_t(circle.size());
        src->u.polygon.partCount = 0;
        EEL_OBJECT* dst = EEL_AllocObject(EEL_TYPE_POLYGON);
        // The target needs room of its own for the whole source, since the compressed points are
        // written there; its count is read back only after the call.
        dst->u.polygon.points = Points(circle);
        ASSERT_EQ(EGF_CompressPolygon(dst, src), 0);
        // The call also writes to the source: a polygon given with no parts has its count set to
        // 1, while the target keeps 0.
        EXPECT_EQ(src->u.polygon.partCount, 1u);   // single mode
        EXPECT_EQ(dst->u.polygon.partCount, 0u);
        uint32_t m = dst->u.polygon.pointCount;
        EXPECT_LE(m, limit);
        // The lower bound catches thinning that goes much further than the limit asks for.
        EXPECT_GT(m, limit - 100);
        double h = Hausdorff(circle.data(), uint32_t(circle.size()), dst->u.polygon.points, m);
        // The first pass's turn tolerance (tan 9 degrees) bounds each chord's sag.
        EXPECT_LE(h, 0.15838444 * LongestEdge(circle.data(), uint32_t(circle.size())));
        // Noise keeps the dropped points off the chords, so a distance of exactly 0 would mean
        // that nothing was dropped.
        EXPECT_GT(h, 0.0);
        EEL_DestroyObject(src);
        EEL_DestroyObject(dst);
    }
}

TEST(PolygonCompression, PartsKeepTheirEnds) {
    std::vector<EEL_POINT> all;
    // The parts add up to 25,000 points, over the limit of 20,000, though none of them is over it
    // alone.
    const uint16_t sizes[3] = {9000, 12000, 4000};
    for (int p = 0; p < 3; ++p) {
        auto c = NoisyCircle(sizes[p], 4.0e6 * (p + 1), 80.0, 11 + p, 1.0e7 * p, 0);
        all.insert(all.end(), c.begin(), c.end());
    }
    EEL_OBJECT* src = EEL_AllocObject(EEL_TYPE_POLYGON);
    src->u.polygon.points = Points(all);
    src->u.polygon.pointCount = uint32_t(all.size());
    src->u.polygon.partCount = 3;
    src->u.polygon.partSizes = static_cast<uint16_t*>(RMM_AllocName(3, sizeof(uint16_t), VX_HERE));
    memcpy(src->u.polygon.partSizes, sizes, sizeof sizes);
    EEL_OBJECT* dst = EEL_AllocObject(EEL_TYPE_POLYGON);
    dst->u.polygon.points = Points(all);
    dst->u.polygon.partSizes = static_cast<uint16_t*>(RMM_AllocName(3, sizeof(uint16_t), VX_HERE));
    ASSERT_EQ(EGF_CompressPolygon(dst, src), 0);
    ASSERT_EQ(dst->u.polygon.partCount, 3u);
    uint32_t total = 0, sb = 0, db = 0;
    // Source and target need separate offsets: the parts lie end to end in both arrays, but they
    // shrink in the target, so the second part starts at 9,000 in one and earlier in the other.
    for (int p = 0; p < 3; ++p) {
        uint32_t n = dst->u.polygon.partSizes[p];
        // The loss is spread over the parts: even the smallest, with 4,000 points, has to give
        // some up.
        EXPECT_LT(n, sizes[p]);
        const EEL_POINT* s = all.data() + sb;
        const EEL_POINT* d = dst->u.polygon.points + db;
        EXPECT_EQ(d[0].x, s[0].x);
        EXPECT_EQ(d[n - 1].x, s[sizes[p] - 1].x);
        EXPECT_EQ(d[n - 1].y, s[sizes[p] - 1].y);
        sb += sizes[p];
        db += n;
        total += n;
    }
    EXPECT_EQ(total, dst->u.polygon.pointCount);
    EXPECT_LE(total, 20000u);
    EEL_DestroyObject(src);
    EEL_DestroyObject(dst);
}

TEST(PolygonCompression, PartSizesBeyondThePointsAreCut) {
    std::vector<EEL_POINT> pts = NoisyCircle(30, 1e5, 0, 1);
    EEL_OBJECT* src = EEL_AllocObject(EEL_TYPE_POLYGON);
    src->u.polygon.points = Points(pts);
    src->u.polygon.pointCount = 30;
    src->u.polygon.partCount = 2;
    src->u.polygon.partSizes = static_cast<uint16_t*>(RMM_AllocName(2, sizeof(uint16_t), VX_HERE));
    src->u.polygon.partSizes[0] = 20;
    // The first part takes 20 of the 30 points, which leaves 10 for this one whatever it claims.
    src->u.polygon.partSizes[1] = 60000;   // from a damaged file
    EEL_OBJECT* dst = EEL_AllocObject(EEL_TYPE_POLYGON);
    dst->u.polygon.points = Points(pts);
    dst->u.polygon.partSizes = static_cast<uint16_t*>(RMM_AllocName(2, sizeof(uint16_t), VX_HERE));
    ASSERT_EQ(EGF_CompressPolygon(dst, src), 0);
    EXPECT_EQ(dst->u.polygon.pointCount, 30u);
    EXPECT_EQ(dst->u.polygon.partSizes[1], 10u);
    uint32_t parts = 2;
    // The display conversion treats the same sizes differently: it does not cut them but returns
    // no points.
    EXPECT_EQ(EGF_PolygonToDisplay(src->u.polygon.points, 30, src->u.polygon.partSizes, &parts, nullptr, 0), 0);
    EEL_DestroyObject(src);
    EEL_DestroyObject(dst);
}

TEST(PolygonDisplay, ThinningKeepsEndsAndSparesSmallPolygons) {
    // This switch is global and outlives the test, so each display test sets the width it needs.
    EGF_SetWideCoordinates(1);
    MPL_Map* map = MPL_AllocMap();
    MPL_SetMap(1.0, 1.0, 0, 0, map);
    // The thinning distance is 9/16 of a display pixel, and this is half of it.
    int32_t near = MPL_SC_DISPtoXWORK(9, map) / 16 / 2;   // inside the thinning distance
    std::vector<EEL_POINT> four = {{0, 0}, {near, 0}, {2 * near, 0}, {3 * near, 0}};
    uint32_t parts = 0;
    // Four points are kept however close they lie, or a small shape could collapse.
    EXPECT_EQ(EGF_PolygonToDisplay(four.data(), 4, nullptr, &parts, map, 0), 4);
    // By the thinning rule the second point goes, the third is just beyond the distance from the
    // first and stays, the next two are near the third and go, and the last stays as an end.
    std::vector<EEL_POINT> six = {{0, 0}, {near, 0}, {2 * near + 2, 0}, {3 * near + 3, 0}, {3 * near + 4, 0}, {3 * near + 5, 0}};
    int32_t n = EGF_PolygonToDisplay(six.data(), 6, nullptr, &parts, map, 0);
    EXPECT_LT(n, 6);
    EXPECT_GE(n, 2);
    // A fill's corner goes to the nearest pixel corner.
    MPL_Point want{six.back().x, six.back().y};
    MPL_FPoint last{};
    MPL_PT_XWORKtoDISPF(&want, &last, map);
    EXPECT_EQ(EGF_DisplayPoints()[n - 1].x, int32_t(std::floor(last.x + 0.5)));
    // One sub-polygon comes back as a plain polygon.
    uint16_t one[1] = {6};
    // The part count is read and written by the call: it goes in as 1 and comes back as 0.
    parts = 1;
    EGF_PolygonToDisplay(six.data(), 6, one, &parts, map, 0);
    EXPECT_EQ(parts, 0u);
    MPL_FreeMap(map);
}

TEST(PolygonDisplay, ThinningKeepsWhatTheRuleKeeps) {
    // Without a map the points come back unchanged: those kept must be the first and last of
    // each part and every one further than the distance from the last kept on either axis,
    // at the distance itself, one past it, in both directions and across the parts.
    EGF_SetWideCoordinates(1);
    struct Case {
        const char* name;
        int32_t thinning, d;   // the distance without a map
        std::vector<uint16_t> parts;
        std::vector<EEL_POINT> given;   // else points a table of steps apart
    };
    // That is 2304 units, the distance used when there is no map; the wide thinning case uses 24
    // in place of 9 and gets 6144.
    const int32_t d9 = 9 * 4096 / 16;
    std::vector<EEL_POINT> ends;   // at the ends of 32 bits, where differences wrap
    // INT32_MAX minus INT32_MIN wraps to -1 in 32 bits, so a careless difference would take the
    // two furthest points for neighbours.
    const int32_t edge[] = {INT32_MIN, INT32_MAX, INT32_MIN + d9, INT32_MAX - d9, 0, INT32_MIN + 1, INT32_MAX, 5};
    // The y index moves on by one more after every eight points, so the same x value meets a
    // different y in each round.
    for (int i = 0; i < 60; ++i) ends.push_back({edge[i % 8], edge[(i / 8 + i) % 8]});
    // Runs of 1 to 11 points each far from the one before, broken by near ones, whole and cut
    // into parts at odd places.
    std::vector<EEL_POINT> runs{{0, 0}};
    // left counts the far points still to come. When it runs out one near point follows, and a new
    // run of 1 + (r * 7) % 11 is drawn, so from 1 to 11.
    for (int r = 0, left = 1; runs.size() < 400; ++r) {
        const EEL_POINT was = runs.back();
        const bool far = left-- > 0;
        if (!far) left = 1 + (r * 7) % 11;
        // Far steps are 2 * d9, d9 + 1 and -d9 - 1. Near steps are d9 and -1, since a point at the
        // distance itself still counts as near.
        const int32_t step = far ? (r % 3 == 0 ? 2 * d9 : r % 3 == 1 ? d9 + 1 : -d9 - 1) : (r % 2 ? d9 : -1);
        runs.push_back(r % 4 == 1 ? EEL_POINT{was.x + (far ? 1 : 0), was.y + step} : EEL_POINT{was.x + step, was.y});
    }
    // Part sizes have to add up to the number of points: 1 + 2 + 37 + 1 + 19 = 60 for the table of
    // steps, and 400 for the runs.
    const std::vector<Case> cases = {
        {"one part", 0, d9, {}, {}},
        {"wide thinning", 1, 24 * 4096 / 16, {}, {}},
        {"parts of one, two and many", 0, d9, {1, 2, 37, 1, 19}, {}},
        {"the ends of the range", 0, d9, {}, ends},
        {"runs of far points", 0, d9, {}, runs},
        {"runs of far points in parts", 0, d9, {3, 5, 4, 6, 150, 1, 9, 222}, runs},
        // The third is far from the second, which went, but near the first; after a run of
        // far points, one at the distance itself and one far from it.
        {"near the last kept, not the one before", 0, d9, {},
         {{0, 0}, {d9, 0}, {-1, 0}, {5 * d9, 0}, {7 * d9, 0}, {9 * d9, 0}, {10 * d9, 0}, {13 * d9, 0},
          {13 * d9, d9}, {13 * d9, -1}, {0, 0}}},
    };
    for (const Case& c : cases) {
        // The steps stand at, just under and just over the distance in both directions, with zero
        // steps for repeated points.
        const int32_t steps[] = {0, 1, -1, c.d, -c.d, c.d + 1, -c.d - 1, c.d - 1, 2 * c.d, 7};
        std::vector<EEL_POINT> pts = c.given;
        EEL_POINT at{1000, -2000};
        for (int i = 0; c.given.empty() && i < 60; ++i) {
            at.x += steps[i % 10];
            // 7 and 10 share no factor, so y goes through the same ten steps in another order, and
            // the two axes cross the distance at different points.
            at.y += steps[(i * 7 + 3) % 10];
            pts.push_back(at);
        }
        // These are part lengths and hide the outer vector of points with the same name. A case
        // without parts is treated as one part holding everything.
        std::vector<uint32_t> runs(c.parts.begin(), c.parts.end());
        if (runs.empty()) runs.push_back(uint32_t(pts.size()));
        std::vector<EEL_POINT> want;
        std::vector<int32_t> wantCounts;
        size_t base = 0;
        for (uint32_t m : runs) {
            // The last kept point starts anew for each part, so a part is not thinned against the
            // end of the one before.
            EEL_POINT last{};
            int32_t kept = 0;
            for (uint32_t k = 0; k < m; ++k) {
                const EEL_POINT q = pts[base + k];
                // A point goes only if it is near on both axes and is neither end of its part. A
                // part of one or two points therefore stays whole. The 64-bit difference does not
                // wrap.
                if (k != 0 && k + 1 != m && std::llabs(int64_t(q.x) - last.x) <= c.d &&
                    std::llabs(int64_t(q.y) - last.y) <= c.d)
                    continue;
                last = q;
                want.push_back(q);
                ++kept;
            }
            wantCounts.push_back(kept);
            base += m;
        }
        uint32_t parts = uint32_t(c.parts.size());
        int32_t n = EGF_PolygonToDisplay(pts.data(), uint32_t(pts.size()), c.parts.empty() ? nullptr : c.parts.data(),
                                         &parts, nullptr, c.thinning);
        ASSERT_EQ(n, int32_t(want.size())) << c.name;
        for (int32_t i = 0; i < n; ++i) {
            EXPECT_EQ(EGF_DisplayPoints()[i].x, want[size_t(i)].x) << c.name << " " << i;
            EXPECT_EQ(EGF_DisplayPoints()[i].y, want[size_t(i)].y) << c.name << " " << i;
        }
        EXPECT_EQ(parts, c.parts.empty() ? 0u : uint32_t(c.parts.size())) << c.name;
    }
}

// The display point of one element point by the map's general step: its nearest pixel corner
// (halves up), or the whole-number conversion where the value leaves +-2e9.
MPL_Point GeneralDisplayPoint(const EEL_POINT& q, const MPL_Map* map) {
    double x = 0, y = 0;
    MPL_fPT_XWORKtoDISP(double(q.x), double(q.y), &x, &y, map);
    // The negated test also sends a value that is not a number to the whole-number conversion,
    // since each comparison with it is false.
    if (!(std::fabs(x) < 2e9 && std::fabs(y) < 2e9)) {
        MPL_Point in = q, o = q;
        MPL_PT_XWORKtoDISP(&in, &o, map);
        return o;
    }
    // Halves go up on both sides of zero: 2.5 becomes 3 and -2.5 becomes -2. A cast alone would
    // cut toward zero.
    return MPL_Point{int32_t(std::floor(x + 0.5)), int32_t(std::floor(y + 0.5))};
}

TEST(PolygonDisplay, EveryPointLandsWhereTheGeneralStepPutsIt) {
    // Four points a polygon are never thinned, so each comes back converted: for each map, at
    // the extremes of 32 bits, at and beside every half pixel, past the range where the
    // whole-number conversion takes over, and at random.
    struct Case {
        const char* name;
        double scale, aspect;
        int32_t rotation, mirror, elemRes, compRotation;
        int32_t dx, dy;   // the display corner moved
    };
    const std::vector<Case> cases = {
        {"a page at 100 dpi", 100.0 / 1200.0, 1.0, 0, 0, 400, 0, -3, 5000},
        {"one to one", 1.0, 1.0, 0, 0, 0, 0, 0, 0},
        {"uneven aspect", 0.3, 1.7, 0, 0, 0, 0, 17, -29},
        {"magnified", 7.77, 1.0, 0, 0, 400, 0, -123456, 654321},
        {"magnified past the range", 4096.0, 1.0, 0, 0, 0, 0, 0, 0},
        {"tiny", 1e-5, 1.0, 0, 0, 0, 0, 1, 1},
        {"far corner", 1.0 / 3.0, 1.0, 0, 0, 0, 0, 2100000000, -5},
        {"the finest power of two in whole numbers", 0x1p-10, 1.0, 0, 0, 0, 0, -77, 1 << 29},
        {"a power of two too fine for them", 0x1p-20, 1.0, 0, 0, 0, 0, 3, -3},
        {"one too fine for them by the corner", 0x1p-13, 1.0, 0, 0, 0, 0, (1 << 29) - 8, 8 - (1 << 29)},
        {"half, the corner far out", 2048.0, 1.0, 0, 0, 0, 0, -1500000000, 1500000000},
        {"the corner past the whole-number bound", 1.0, 1.0, 0, 0, 0, 0, (1 << 29) + 1, 0},
        {"turned", 0.5, 1.0, 1, 0, 0, 0, 5, 5},
        {"mirrored", 0.5, 1.0, 0, 1, 0, 0, 5, 5},
        {"odd component turn", 0.25, 2.0, 0, 0, 0, 1, 0, 0},
    };
    std::mt19937 rng(173);
    std::uniform_int_distribution<int32_t> any(INT32_MIN, INT32_MAX), small(-(1 << 24), 1 << 24), step(-3, 3);
    // The largest product is 131000 * 16384 = 2,146,304,000; with 8192 and the step added it is
    // still below INT32_MAX.
    std::uniform_int_distribution<int32_t> pixel(-131000, 131000);   // a pixel of 2^14 units still in 32 bits
    for (bool wide : {true, false}) {
        EGF_SetWideCoordinates(wide ? 1 : 0);
        for (const Case& c : cases) {
            MPL_Map* map = MPL_AllocMap();
            ASSERT_NE(map, nullptr);
            if (c.compRotation) MPL_SetResolution(400, 400, MPL_RES_PER_INCH, c.compRotation, map);
            if (c.elemRes) MPL_SetElemMap(c.elemRes, c.elemRes, 0, 0, map);
            MPL_SetMap(c.scale, c.aspect, c.rotation, c.mirror, map);
            // The corner is moved last, on the map that MPL_SetMap has just set.
            MPL_MoveDISPloc(c.dx, c.dy, map);
            std::vector<EEL_POINT> pts;
            // Ten values on each axis make 100 pairs: the ends of the range, zero and its
            // neighbours, and 8192, half of 2^14, with its neighbours.
            const int32_t edges[] = {INT32_MIN, INT32_MIN + 1, -1, 0, 1, 8191, 8192, 8193, INT32_MAX - 1, INT32_MAX};
            for (int32_t a : edges)
                for (int32_t b : edges) pts.push_back({a, b});
            // Beside the element points whose scaled values are halves (the corner is whole),
            // near zero and across the range.
            const double fx = std::fabs(map->xworkToScaleX), fy = std::fabs(map->xworkToScaleY);
            for (int32_t k = 0; k < 400; ++k) {
                // Returns the element value that scales to j + 0.5. With a factor of 0.5 and j = 3
                // that is 7, and 7 * 0.5 = 3.5. The first 80 turns take j from -40 to 39, the rest
                // anywhere in the range.
                auto half = [&](double f) {
                    const double j = k < 80 ? k - 40 : std::floor(double(any(rng)) * f);
                    return (j + 0.5) / f;
                };
                const double hx = half(fx), hy = half(fy);
                // The bound leaves room for rounding and for the two units added below, so the
                // casts stay within 32 bits.
                if (!(std::fabs(hx) < 2.1e9 && std::fabs(hy) < 2.1e9)) continue;
                // Two units on either side of the half show that the rounding turns over at the
                // right element point. x goes up while y goes down, so the axes cross their halves
                // in opposite directions.
                for (int32_t d = -2; d <= 2; ++d)
                    pts.push_back({int32_t(std::lround(hx)) + d, int32_t(std::lround(hy)) - d});
            }
            for (int i = 0; i < 4000; ++i) pts.push_back({any(rng), any(rng)});
            for (int i = 0; i < 4000; ++i) pts.push_back({small(rng), small(rng)});
            for (int i = 0; i < 400; ++i) pts.push_back({pixel(rng) * 16384 + 8192 + step(rng), pixel(rng) * 4096 + step(rng)});
            while (pts.size() % 4) pts.push_back({0, 0});
            // The points go in by fours, the count that escapes thinning; the padding above makes
            // the total divisible by four.
            for (size_t at = 0; at < pts.size(); at += 4) {
                std::vector<MPL_Point> want;
                for (size_t k = at; k < at + 4; ++k) {
                    const MPL_Point o = GeneralDisplayPoint(pts[k], map);
                    // In narrow mode a point is expected back only if both coordinates lie
                    // strictly between -32000 and 32000, so a polygon can return fewer than four
                    // points, or none.
                    if (wide || (o.x > -32000 && o.x < 32000 && o.y > -32000 && o.y < 32000)) want.push_back(o);
                }
                uint32_t parts = 0;
                const int32_t n = EGF_PolygonToDisplay(pts.data() + at, 4, nullptr, &parts, map, 0);
                ASSERT_EQ(n, int32_t(want.size())) << c.name << " at " << at;
                for (int32_t i = 0; i < n; ++i) {
                    const MPL_Point o = EGF_DisplayPoints()[i];
                    ASSERT_TRUE(o.x == want[size_t(i)].x && o.y == want[size_t(i)].y)
                        << c.name << (wide ? "" : ", narrow") << ": point " << at + size_t(i) << " (" << pts[at].x
                        << ", " << pts[at].y << ") gives (" << o.x << ", " << o.y << ") for (" << want[size_t(i)].x
                        << ", " << want[size_t(i)].y << ")";
                }
            }
            MPL_FreeMap(map);
        }
    }
    // Wide coordinates go back on, since the switch is shared with the tests that follow.
    EGF_SetWideCoordinates(1);
}

TEST(PolygonDisplay, NarrowCoordinatesDropPointsFromTheirOwnParts) {
    // Without wide coordinates a point the display cannot hold goes after thinning has seen it:
    // each part's count loses its own, and a point dropped still counts as the last kept.
    EGF_SetWideCoordinates(0);
    const int32_t far = 40000;
    // Part two ends with {-far, 5}: thinning keeps it as an end and the display then drops it.
    // {32000, 0} is just outside the narrow range, {31999, 0} just inside.
    std::vector<EEL_POINT> pts = {{0, 0},   {32000, 0}, {31999, 0},      {100, 100}, {10, 10}, {20, 20},
                                  {30, 30}, {-far, 5},  {40, 40}, {far + 1, far}, {50, 50}};
    uint16_t sizes[3] = {4, 4, 3};
    uint32_t parts = 3;
    const int32_t n = EGF_PolygonToDisplay(pts.data(), uint32_t(pts.size()), sizes, &parts, nullptr, 0);
    // Without a map the distance is 9 * 4096 / 16 units: {31999, 0} is near {32000, 0}, which
    // the display drops, so it goes too; {20, 20} and {30, 30} are near {10, 10}.
    const std::vector<MPL_Point> want = {{0, 0}, {100, 100}, {10, 10}, {40, 40}, {50, 50}};
    ASSERT_EQ(n, int32_t(want.size()));
    for (int32_t i = 0; i < n; ++i) {
        EXPECT_EQ(EGF_DisplayPoints()[i].x, want[size_t(i)].x) << i;
        EXPECT_EQ(EGF_DisplayPoints()[i].y, want[size_t(i)].y) << i;
    }
    EXPECT_EQ(parts, 3u);
    // Part one keeps {0, 0} and {100, 100}, part two only {10, 10}, part three {40, 40} and {50,
    // 50}: 2 + 1 + 2 are the five points returned.
    EXPECT_EQ(EGF_DisplayCounts()[0], 2);
    EXPECT_EQ(EGF_DisplayCounts()[1], 1);
    EXPECT_EQ(EGF_DisplayCounts()[2], 2);
    EGF_SetWideCoordinates(1);
}

TEST(EllipseAngles, DirectionsBecomeParameterAngles) {
    EEL_OBJECT* e = EEL_AllocObject(EEL_TYPE_ELLIPSE);
    e->u.ellipse.centre = {0, 0};
    e->u.ellipse.corner = {4096 * 100, 4096 * 100};
    // Equal half axes make a circle, where direction and parameter angle agree. Angles are in
    // millionths of a degree, and 315 degrees comes back as -45.
    EGF_SetEllipseArcAngs(e, 90000000, 315000000);
    EXPECT_EQ(e->u.ellipse.startAngle, 90000000);
    EXPECT_EQ(e->u.ellipse.endAngle, -45000000);
    e->u.ellipse.corner = {4096 * 200, 4096 * 100};
    // With half axes of 200 and 100 the direction of 45 degrees has the parameter angle atan(200 /
    // 100 * tan 45) = atan 2 = 63.434948 degrees. The end angle, -315 degrees, is the same
    // direction and must give the same number.
    EGF_SetEllipseArcAngs(e, 45000000, -360000000 + 45000000);
    EXPECT_EQ(e->u.ellipse.startAngle, 63434948);
    EXPECT_EQ(e->u.ellipse.endAngle, 63434948);
    EEL_DestroyObject(e);
}

// ---- drawing on a bitmap through the layer drawing -------------------------------------------

constexpr int kW = 200, kH = 150;

class AreaDrawing : public LayerCanvasTest<kW, kH> {
protected:
    void SetUp() override {
        DocTest::SetUp();
        EEL_InstallCoreHooksForTests();
        OpenCanvas(1.0);
    }
    // Lets the tests name places in display pixels, by turning the pixel back into element units
    // through the canvas map.
    EEL_POINT At(int32_t x, int32_t y) const {
        MPL_Point in{x, y}, out{};
        MPL_PT_DISPtoXWORK(&in, &out, map);
        return EEL_POINT{out.x, out.y};
    }
    // Builds a rectangle from four corners, without repeating the first, and appends it. The
    // parent owns it from then on, so the returned pointer is for changes and not for destroying.
    EEL_OBJECT* Rect(EEL_OBJECT* to, int x1, int y1, int x2, int y2, uint32_t fillStyle, bool mask, uint8_t clip) {
        EEL_OBJECT* p = EEL_AllocObject(EEL_TYPE_POLYGON);
        std::vector<EEL_POINT> c = {At(x1, y1), At(x2, y1), At(x2, y2), At(x1, y2)};
        p->u.polygon.points = Points(c);
        p->u.polygon.pointCount = 4;
        p->u.polygon.area.width = {14, 0, 1};
        // This element colour does not come out as the white that Ink looks for: shapes painted
        // with it are expected to count as ink.
        p->u.polygon.area.lineColour = p->u.polygon.area.fillColour = 0xFFFFFF;
        p->u.polygon.area.areaFlags = fillStyle;
        p->u.polygon.area.lineStyle = 253;
        p->u.polygon.curveFlags = 1;
        p->u.polygon.clipMode = clip;
        if (mask) p->flags |= EEL_FLAGS_MSK;
        EEL_AppendObject(to, p);
        EEL_CalcObjectMer(map, p);
        return p;
    }
    // Whatever is not white counts, so the canvas has to be white before a drawing is judged.
    bool Ink(int x, int y) const { return gdi::GetPixel(dc, x, y) != 0xFFFFFF; }
};

TEST_F(AreaDrawing, MaskGroupsClipTheirLaterMembersToTheIntersection) {
    EEL_OBJECT* g = EEL_AllocObject(EEL_TYPE_GROUP);
    EEL_SetGroupFlags(g, EEL_GSET_MSK);
    EEL_AppendObject(d->root, g);
    // The masks are appended before the shape they clip, because a mask acts on the members after
    // it.
    Rect(g, 0, 0, 100, 149, 1, true, 1);    // left half
    Rect(g, 0, 0, 199, 75, 1, true, 1);     // and the top half
    Rect(g, 0, 0, 199, 149, 1, false, 0);   // painted through both
    EEL_CalcObjectMer(map, g);
    // This one hangs on the root and not in the group, so it shows whether the group's clips were
    // taken off again.
    EEL_OBJECT* after = Rect(d->root, 150, 100, 190, 140, 1, false, 0);
    (void)after;
    EEL_DrwLayer(&gui, nullptr, layer, &dsp);
    EXPECT_EQ(EEL_ClipDepth(&gui), 0);
    // The masks meet in x 0 to 100 and y 0 to 75. The point (50, 40) lies in both, and the next
    // two each miss one of them.
    EXPECT_TRUE(Ink(50, 40));
    EXPECT_FALSE(Ink(150, 40));   // right of the first mask
    EXPECT_FALSE(Ink(50, 110));   // below the second
    EXPECT_TRUE(Ink(170, 120));   // after the group nothing clips
}

// A colour the display's mask table gives a width of its own is outlined at that width.
TEST_F(AreaDrawing, ColourMaskWidthWidensTheOutline) {
    std::string dir = vxtest::MakeTempDir("egf_mask");
    ASSERT_FALSE(dir.empty());
    std::string path = dir + "/exact.msk";
    std::string cmd = std::string("/usr/bin/python3 '") + VX_TEST_SOURCE_DIR +
                      "/../../../core/objects/ui/tests/ui_files.py' mask exact '" + path + "'";
    ASSERT_EQ(system(cmd.c_str()), 0);
    OBJ_Object** tables = nullptr;
    int32_t count = 0;
    ASSERT_EQ(CFG_LoadMaskFile(&tables, &count, path.c_str()), 0);
    ASSERT_GE(count, 1);
    // The table is taken out before the array is freed; it lives on until CFG_UnloadMaskTable.
    OBJ_Object* masks = tables[0];
    RMM_Free(tables);
    EEL_OBJECT* p = Rect(d->root, 40, 20, 160, 130, 0, false, 0);
    p->u.polygon.area.lineColour = 250;   // the table's red, 3/100 of an inch wide
    p->u.polygon.area.lineStyle = 0;
    // The scan runs along row 75 from x = 20 to 69, so it meets the left edge at 40 and stays
    // clear of the right one at 160.
    auto across = [&] {   // ink across the left edge
        int n = 0;
        for (int x = 20; x < 70; ++x) n += Ink(x, 75);
        return n;
    };
    EEL_DrwLayer(&gui, nullptr, layer, &dsp);
    // Without a table the outline is one pixel wide, the figure the widened line is set against.
    EXPECT_EQ(across(), 1);
    // The first outline has to go, or its ink would be counted with the second.
    gdi::PatBlt(dc, 0, 0, kW, kH, gdi::WHITENESS);
    EGF_SetDisplayTables(&dsp, nullptr, masks);
    int32_t xwork = 4096, disp = 1;
    ASSERT_TRUE(EEL_MaskWidthsForTests(&dsp, 250, map, &xwork, &disp));
    ASSERT_GT(disp, 1);
    EEL_DrwLayer(&gui, nullptr, layer, &dsp);
    // One pixel either way is allowed for rounding: a width of 3 passes with 2, 3 or 4 pixels of
    // ink.
    EXPECT_GE(across(), disp - 1);
    EXPECT_LE(across(), disp + 1);
    // A colour the table leaves alone keeps its pen.
    xwork = 4096, disp = 1;
    EXPECT_FALSE(EEL_MaskWidthsForTests(&dsp, 0x123456, map, &xwork, &disp));
    EXPECT_EQ(disp, 1);
    // The display record lets go of the table before it is unloaded and so holds no pointer to
    // freed memory.
    EGF_SetDisplayTables(&dsp, nullptr, nullptr);
    CFG_UnloadMaskTable(masks);
    unlink(path.c_str());
    // rmdir removes empty directories only, so the file goes first.
    rmdir(dir.c_str());
}

TEST_F(AreaDrawing, RegionsRefuseShapesThatDoNotFit) {
    EEL_OBJECT* r = EEL_AllocObject(35);
    std::vector<EEL_POINT> c = {At(10, 10), At(50, 50), At(8, 8), At(60, 60)};
    r->u.region.shape = 1;
    r->u.region.points = Points(c);
    r->u.region.pointCount = 4;
    // With shape 1 four points are refused and three accepted. A refusal has to leave the clip
    // stack as it was, since the caller has nothing to pop.
    EXPECT_EQ(EGF_DrwRegion(&gui, r, map, &dsp, 2), -1);
    EXPECT_EQ(EEL_ClipDepth(&gui), 0);
    r->u.region.pointCount = 3;
    EXPECT_EQ(EGF_DrwRegion(&gui, r, map, &dsp, 2), 0);
    EXPECT_EQ(EEL_ClipDepth(&gui), 1);
    // A full stack takes no more.
    for (int i = 1; i < 16; ++i) EXPECT_EQ(EGF_DrwRegion(&gui, r, map, &dsp, 2), 0);
    EXPECT_EQ(EGF_DrwRegion(&gui, r, map, &dsp, 2), -1);
    while (EEL_ClipDepth(&gui)) EEL_PopClip(&gui);
    // The region was never appended to a group, so the test has to destroy it.
    EEL_DestroyObject(r);
}

TEST_F(AreaDrawing, HugeCirclesAreDrawn) {
    EEL_OBJECT* e = EEL_AllocObject(EEL_TYPE_ELLIPSE);
    // The centre lies 20,000 pixels below the row y = 100, so only the top of the circle touches
    // the canvas.
    e->u.ellipse.centre = At(100, 20100);
    e->u.ellipse.corner = At(20100, 100);   // radius 20,000 display pixels
    e->u.ellipse.area.width = {14, 0, 1};
    e->u.ellipse.area.areaFlags = 0;
    e->u.ellipse.rotation = 0;
    EXPECT_EQ(EGF_DrwEllipse(&gui, e, nullptr, nullptr, nullptr, nullptr, map, &dsp, nullptr, 2), 0);
    int ink = 0;
    for (int x = 90; x <= 110; ++x)
        for (int y = 97; y <= 103; ++y) ink += Ink(x, y);
    // Ten pixels to the side the arc falls by 10 * 10 / (2 * 20000) = 0.0025 pixel, so it is a
    // level line across the 21 columns. Fifteen inked pixels leave room for small gaps.
    EXPECT_GE(ink, 15);
    EXPECT_FALSE(Ink(100, 130));
    EEL_DestroyObject(e);
}

TEST_F(AreaDrawing, LargePolygonsAreThinnedForDrawingOnly) {
    std::vector<EEL_POINT> c;
    for (int i = 0; i < 24000; ++i) {
        double t = 2 * M_PI * i / 24000.0;
        c.push_back(At(0, 0));
        // Neighbouring points lie about 2 * pi * 245760 / 24000 = 64 element units apart, and
        // 24,000 of them exceed the limit of 20,000.
        c.back() = {At(100, 75).x + int32_t(4096 * 60 * std::cos(t)), At(100, 75).y + int32_t(4096 * 60 * std::sin(t))};
    }
    EEL_OBJECT* p = Rect(d->root, 0, 0, 1, 1, 1, false, 0);
    // The helper's four points are freed before the pointer is overwritten, or the block would be
    // lost.
    RMM_Free(p->u.polygon.points);
    p->u.polygon.points = Points(c);
    p->u.polygon.pointCount = uint32_t(c.size());
    // The enclosing rectangle still belongs to the small square, so it is worked out again for the
    // new points.
    EEL_CalcObjectMer(map, p);
    EEL_DrwLayer(&gui, nullptr, layer, &dsp);
    // Count and a sample point are unchanged: the drawing thins a copy and leaves the element as
    // the document holds it.
    EXPECT_EQ(p->u.polygon.pointCount, 24000u);
    EXPECT_EQ(p->u.polygon.points[12345].x, c[12345].x);
    EXPECT_TRUE(Ink(100, 75));
    EXPECT_FALSE(Ink(100, 5));
}

TEST_F(AreaDrawing, CloudOutlinesAreBuiltOnceWithTheirArcCounts) {
    EEL_OBJECT* cl = EEL_AllocObject(27);
    const int32_t w = 1000 * 4096, h = 500 * 4096;
    cl->u.cloud.corners[0] = {w, h};
    cl->u.cloud.corners[1] = {w, 0};
    cl->u.cloud.corners[2] = {0, 0};
    cl->u.cloud.corners[3] = {0, h};
    cl->u.cloud.width = {14, 0, 1};
    MPL_Map* small = MPL_AllocMap();
    MPL_SetMap(0.1, 1.0, 0, 0, small);
    // The first draw builds the outline and stores it in the element; the second has to find it
    // there.
    EGF_DrwCloud(&gui, cl, nullptr, nullptr, small, &dsp, 1);
    ASSERT_GT(cl->u.cloud.outlineCount, 0u);
    // 4 + 2 + 4 + 2 quarter arcs: the outline turns 12 times through a quarter.
    uint32_t count = cl->u.cloud.outlineCount;
    EEL_POINT* kept = cl->u.cloud.outline;
    EGF_DrwCloud(&gui, cl, nullptr, nullptr, small, &dsp, 1);
    // The same pointer shows that the outline was reused and not built again with equal contents.
    EXPECT_EQ(cl->u.cloud.outline, kept);
    EXPECT_EQ(cl->u.cloud.outlineCount, count);
    // Twelve quarter arcs with equal numbers of points make the count a multiple of 12.
    EXPECT_EQ(count % 12, 0u);
    EEL_MER m;
    EEL_InitMer(&m);
    for (uint32_t i = 0; i < count; ++i) EGF_ExpandMerByPoint(&m, &kept[i], 0);
    // The expected width is 1080 + 371 = 1451 units with a tolerance of 787.5, so this checks the
    // scale of the outline and not its exact shape.
    EXPECT_NEAR(double(m.x2 - m.x1) / 4096.0, 360.0 * 3 + 2 * 262.5 * std::sin(M_PI / 4) , 3 * 262.5);
    MPL_FreeMap(small);
    EEL_DestroyObject(cl);
}

#ifdef VX_HAVE_CAIRO
// A picture fill laid out by its mode (the polygon's raster operation word) against cairo
// filling the same polygon with the picture as a nearest-sampled pattern: tiled at the
// picture's size, stretched over the polygon's rectangle, and tiled at the fixed page size.
TEST_F(AreaDrawing, PictureFillsTileStretchOrKeepTheirPageSize) {
    constexpr int bw = 7, bh = 5;
    // Red is at most 30 * 6 + 10 = 190, so no picture pixel is white and each painted one counts
    // as ink. The blue term is cut to eight bits, since 6 * 4 * 17 + 60 = 468 would spill over.
    auto colour = [](int i, int j) {   // 0x00BBGGRR
        return uint32_t(30 * i + 10) | uint32_t(40 * j + 20) << 8 | uint32_t((i * j * 17 + 60) & 255) << 16;
    };
    os::bitmap::BitmapInfoHeader h;
    h.width = bw;
    // A negative height makes the first row the top one, the order cairo uses as well.
    h.height = -bh;
    h.bitCount = 32;
    std::vector<uint32_t> rows(bw * bh);
    for (int j = 0; j < bh; ++j)
        for (int i = 0; i < bw; ++i) {
            uint32_t c = colour(i, j);   // DIB pixels are blue, green, red
            // Red and blue change places: the first pixel, 0x3C140A, is stored as 0x0A143C.
            rows[size_t(j) * bw + i] = (c & 0xFF) << 16 | (c & 0xFF00) | (c >> 16);
        }
    const std::vector<gdi::Point> shape = {{20, 15}, {180, 32}, {163, 134}, {44, 121}, {15, 70}};
    // Display pixels per element unit, measured over 2^24 units so that a rounding error in the
    // conversion counts for little.
    const double perPixel = MPL_SC_XWORKtoDISPF(1 << 24, map) / double(1 << 24);
    struct Case {
        uint32_t mode;
        double tw, th;   // display size of one picture (0: the polygon's rectangle)
    } cases[] = {{1, bw, bh}, {2, 0, 0}, {3, std::round(bw * 13979.52218431488 * perPixel),
                                          std::round(bh * 13979.52218431488 * perPixel)}};
    ASSERT_GT(cases[2].tw, bw * 2);   // the fixed size differs from the picture's pixels here
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        gdi::PatBlt(dc, 0, 0, kW, kH, gdi::WHITENESS);
        // The number 321 here is the one put in the polygon's hatchStyle below. The bitmap stays
        // with the test, which deletes it at the end of the turn.
        EGF_RasterFillStyle fill{321, VXHANDLE(os::bitmap::CreateDIBitmap(0, &h, os::bitmap::CBM_INIT, rows.data(),
                                                                          nullptr, os::bitmap::DIB_RGB_COLORS)),
                                 nullptr};
        EEL_OBJECT* p = EEL_AllocObject(EEL_TYPE_POLYGON);
        std::vector<EEL_POINT> pts;
        for (auto q : shape) pts.push_back(At(q.x, q.y));
        p->u.polygon.points = Points(pts);
        p->u.polygon.pointCount = uint32_t(pts.size());
        p->u.polygon.area.width = {14, 0, 0};
        p->u.polygon.area.areaFlags = 8;
        p->u.polygon.area.lineStyle = 253;
        p->u.polygon.hatchStyle = 321;
        p->u.polygon.rop = c.mode;
        EEL_CalcObjectMer(map, p);
        ASSERT_EQ(EGF_DrwPolygon(&gui, p, nullptr, nullptr, &fill, nullptr, map, &dsp, nullptr, 2), 0);
        // The rectangle the picture is laid from: the polygon's enclosing rectangle on the display.
        MPL_Point a{p->u.polygon.mer.x1, p->u.polygon.mer.y1}, b{p->u.polygon.mer.x2, p->u.polygon.mer.y2}, da, db;
        MPL_PT_XWORKtoDISP(&a, &da, map);
        MPL_PT_XWORKtoDISP(&b, &db, map);
        // The smaller value is taken because the map may swap the order of the corners on the
        // display.
        const double left = std::min(da.x, db.x), top = std::min(da.y, db.y);
        // A zero size stands for the stretch mode, where one picture covers the whole rectangle.
        const double tw = c.tw ? c.tw : std::abs(db.x - da.x), th = c.th ? c.th : std::abs(db.y - da.y);

        cairo_surface_t* pic = cairo_image_surface_create(CAIRO_FORMAT_RGB24, bw, bh);
        // Rows are copied one at a time because cairo chooses the stride, which need not equal the
        // row's own size.
        for (int j = 0; j < bh; ++j)
            memcpy(cairo_image_surface_get_data(pic) + j * cairo_image_surface_get_stride(pic), &rows[size_t(j) * bw],
                   bw * 4);
        // Cairo has to be told that the pixels were written past it, or it may use stale contents.
        cairo_surface_mark_dirty(pic);
        cairo_surface_t* out = cairo_image_surface_create(CAIRO_FORMAT_RGB24, kW, kH);
        cairo_t* cr = cairo_create(out);
        cairo_set_source_rgb(cr, 1, 1, 1);
        cairo_paint(cr);
        // Without smoothing a pixel is either picture or white, so colours can be compared for
        // equality.
        cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
        cairo_pattern_t* pat = cairo_pattern_create_for_surface(pic);
        cairo_pattern_set_filter(pat, CAIRO_FILTER_NEAREST);
        // When stretched, a sample that falls just past the picture takes its edge pixel and not
        // the opposite side; the tiled modes need the repeat.
        cairo_pattern_set_extend(pat, c.mode == 2 ? CAIRO_EXTEND_PAD : CAIRO_EXTEND_REPEAT);
        cairo_matrix_t m;
        // A pattern matrix leads from the canvas to the picture. The translation acts first: x =
        // left becomes 0, and x = left + tw becomes bw.
        cairo_matrix_init_scale(&m, bw / tw, bh / th);
        cairo_matrix_translate(&m, -left, -top);
        cairo_pattern_set_matrix(pat, &m);
        cairo_set_source(cr, pat);
        // The half moves the corners to pixel centres, since cairo's whole coordinates lie between
        // pixels.
        cairo_move_to(cr, shape[0].x + 0.5, shape[0].y + 0.5);
        for (auto q : shape) cairo_line_to(cr, q.x + 0.5, q.y + 0.5);
        cairo_close_path(cr);
        cairo_fill(cr);
        // Pending drawing has to reach the memory before it is read directly.
        cairo_surface_flush(out);
        // Cairo holds red in the high byte and GetPixel in the low one, so they are swapped before
        // comparing.
        auto peer = [&](int x, int y) {
            uint32_t v = *reinterpret_cast<const uint32_t*>(cairo_image_surface_get_data(out) +
                                                             y * cairo_image_surface_get_stride(out) + x * 4);
            return (v >> 16 & 0xFF) | (v & 0xFF00) | (v & 0xFF) << 16;
        };
        // Inside (away from the outline by a pixel) the colours agree; nothing is painted
        // beyond a pixel of the peer's polygon.
        size_t interior = 0, differ = 0, outside = 0;
        // The outermost pixels are left out so that the 3 by 3 neighbourhood stays on the canvas.
        for (int y = 1; y + 1 < kH; ++y)
            for (int x = 1; x + 1 < kW; ++x) {
                // in holds when the whole neighbourhood is painted, near when at least one pixel
                // of it is. A pixel with in false and near true lies on the outline and is not
                // judged.
                bool in = true, near = false;
                for (int dy = -1; dy <= 1; ++dy)
                    for (int dx = -1; dx <= 1; ++dx) {
                        bool ink = peer(x + dx, y + dy) != 0xFFFFFF;
                        in &= ink;
                        near |= ink;
                    }
                uint32_t ours = gdi::GetPixel(dc, x, y);
                if (in) {
                    ++interior;
                    differ += ours != peer(x, y);
                } else if (!near) {
                    outside += ours != 0xFFFFFF;
                }
            }
        // The polygon covers about 15,380 pixels. This floor keeps an empty or misplaced peer from
        // passing with nothing compared.
        EXPECT_GT(interior, 12000u);
        // Half a percent may differ, 75 pixels in 15,000, where the two round a sample to
        // neighbouring picture pixels.
        EXPECT_LE(differ, interior / 200);
        EXPECT_EQ(outside, 0u);
        cairo_pattern_destroy(pat);
        cairo_destroy(cr);
        cairo_surface_destroy(out);
        cairo_surface_destroy(pic);
        EEL_DestroyObject(p);
        gdi::DeleteObject(gdi::HGDIOBJ(fill.object));
    }
}
#endif

} // namespace
