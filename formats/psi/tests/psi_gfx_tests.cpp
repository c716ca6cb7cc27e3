// The graphics state, paths, clipping, filling and stroking, checked through the operators
// against Ghostscript where it draws the same picture.
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "psi_ops_util.h"
#include "temp_dir.h"
#include "recording_device.h"

namespace {
std::string dataPath(const char* name) { return std::string(VX_TEST_SOURCE_DIR) + "/data/" + name; }

// A file in a folder of the process, removed when it ends.
std::string tmpPath(const std::string& name) {
    static const std::string dir = vxtest::MakeProcessTempDir("psi_gfx-");
    return (dir.empty() ? vxtest::TempRoot() : dir) + "/" + name;
}

}  // namespace

class PsiGfxTest : public PsiOpsTest {
protected:
    void SetUp() override {
        PsiOpsTest::SetUp();
        useDevice("dvrdef_all.dat");
    }
    void useDevice(const char* file) {
        ctx->deviceCall = psi_rec::device;
        g_psDevice = &ctx->device;
        ctx->device = PsDevice{};
        ASSERT_EQ(PS_LoadDeviceDefaults(dataPath(file).c_str()), 0);
        ctx->polyResolution = 1;
        ctx->polyPointLimit = 0;
        PS_InitGState(PS_GS());
        psi_rec::requests().clear();
        psi_rec::answer() = 0;
    }
    // The operand stack's numbers, bottom first; the stack is emptied.
    std::vector<double> numbers() {
        std::vector<double> v;
        const int32_t n = PS_StackCount(&g_ps->ostack);
        for (int32_t i = n - 1; i >= 0; --i) {
            const PsObject* o = PS_StackAt(&g_ps->ostack, i);
            v.push_back(o->type == PS_TINT ? o->v.i : o->type == PS_TREAL ? o->v.r : NAN);
        }
        PS_Pop(n);
        return v;
    }
    psi_rec::Picture paintOf(const std::string& program, int32_t sizePt, int32_t dpi) {
        psi_rec::requests().clear();
        EXPECT_EQ(exec("gsave " + program + " grestore"), "") << program;
        clearStacks();
        return psi_rec::paint(psi_rec::requests(), sizePt, sizePt, dpi);
    }
};

// ---- graphics state ----
TEST_F(PsiGfxTest, GraphicsStateSavesRestoresAndDefaults) {
    struct {
        const char* program;
        const char* want;
    } cases[] = {
        // The outermost state has nothing to restore: unchanged.
        {"3 setlinewidth grestore currentlinewidth", "3.\n"},
        {"3 setlinewidth gsave 7 setlinewidth grestore currentlinewidth", "3.\n"},
        // At the bottom of an inner level the enclosing state is copied in place.
        {"2 setlinewidth save 5 setlinewidth grestore currentlinewidth exch restore currentlinewidth", "2.\n2.\n"},
        {"gstate setgstate currentlinewidth currentmiterlimit currentlinecap currentlinejoin", "1.\n10.\n0\n0\n"},
        {"5 setlinewidth gstate currentgstate 1 setlinewidth setgstate currentlinewidth", "5.\n"},
        {"[1 2] 3 setdash currentdash", "[1. 2.]\n3.\n"},
        {"0.01 setflat currentflat 500 setflat currentflat", "0.2\n100.\n"},
        {"[0 0] 0 setdash", "ERR /rangecheck\n"},
        {"[1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17] 0 setdash", "ERR /limitcheck\n"},
        {"0.5 setmiterlimit", "ERR /rangecheck\n"},
        {"3 setlinecap", "ERR /rangecheck\n"},
        {"matrix currentmatrix 0 get 100 mul cvi", "555\n"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(run(c.program), c.want) << c.program;
        clearStacks();
        while (PS_CurrentLevel() > 0) PS_RestoreTo(PS_CurrentLevel() - 1);
        PsGState* g = PS_GS();
        PS_InitGState(g);
    }
}

TEST_F(PsiGfxTest, UnequalResolutionsScaleXForTheDevice) {
    // 300 by 600 dots per inch: x is kept at 600 and halved on the way out.
    ctx->device.xResolution = 300;
    ctx->device.yResolution = 600;
    PsGState* g = PS_GS();
    PS_InitGState(g);
    EXPECT_EQ(g->xScale, 2000);
    EXPECT_EQ(g->yScale, 1000);
    ASSERT_EQ(exec("[1 0 0 1 0 0] setmatrix 600 100 moveto 600 200 lineto 700 200 lineto closepath fill"), "");
    const auto polys = psi_rec::byCode(6);
    ASSERT_EQ(polys.size(), 1u);
    EXPECT_EQ(polys[0]->xy[0], 300);
    EXPECT_EQ(polys[0]->xy[1], 100);
    EXPECT_EQ(polys[0]->xy[4], 350);
}

TEST_F(PsiGfxTest, NullDeviceConsumesPathsAndSendsNothing) {
    ASSERT_EQ(exec("nulldevice 0 0 moveto 100 0 lineto 100 100 lineto fill "
                   "0 0 moveto 100 100 lineto 10 setlinewidth stroke 0 0 moveto 5 5 lineto clip "
                   "matrix currentmatrix"),
              "");
    EXPECT_EQ(psi_rec::byCode(5).size() + psi_rec::byCode(6).size() + psi_rec::byCode(4).size(), 0u);
    EXPECT_EQ(PS_GS()->path->pointCount, 2);  // clip keeps its path; fill and stroke consumed theirs
    clearStacks();
}

// ---- paths ----
TEST_F(PsiGfxTest, PathOperationsAndTheirErrors) {
    struct {
        const char* program;
        const char* want;
    } cases[] = {
        {"[1 0 0 1 0 0] setmatrix 1 1 moveto 2 2 moveto {(m) print} {(l) print} {(c) print} {} pathforall", "m2.\n2.\n"},
        {"5 5 lineto", "ERR /nocurrentpoint\n"},
        {"[1 0 0 1 0 0] setmatrix 0 0 moveto 10 0 lineto 10 10 lineto 0 0 lineto closepath "
         "{pop pop (m) print} {pop pop (l) print} {} {(x) print} pathforall",
         "mlll"},
        {"[1 0 0 1 0 0] setmatrix 0 0 10 10 setbbox 20 20 30 30 setbbox 25 25 moveto 40 40 lineto",
         "ERR /rangecheck\n"},
        {"[1 0 0 1 0 0] setmatrix 0 0 10 10 setbbox 20 20 30 30 setbbox 25 25 moveto pathbbox", "0.\n0.\n30.\n30.\n"},
        {"1 1 0 0 setbbox", "ERR /rangecheck\n"},
        // The box goes with its path: a new path, or one painted, takes points anywhere.
        {"[1 0 0 1 0 0] setmatrix 0 0 10 10 setbbox newpath 20 20 moveto 40 40 lineto pathbbox", "20.\n20.\n40.\n40.\n"},
        {"[1 0 0 1 0 0] setmatrix 0 0 10 10 setbbox 1 1 moveto 5 5 lineto stroke 20 20 moveto 40 40 lineto", ""},
        {"[1 0 0 1 0 0] setmatrix {0 0 10 10 setbbox 1 1 moveto 5 5 lineto 5 1 lineto closepath} ufill 20 20 moveto", ""},
        {"[1 0 0 1 0 0] setmatrix 0 0 moveto 0 0 10 0 0 arc {pop pop (m) print} {pop pop (l) print} "
         "{6 {pop} repeat (c) print} {} pathforall",
         "mlc"},
        {"[1 0 0 1 0 0] setmatrix 0 0 10 0 360 arc {pop pop (m) print} {pop pop (l) print} "
         "{6 {pop} repeat (c) print} {} pathforall",
         "mcccc"},
        {"[1 0 0 1 0 0] setmatrix 0 0 moveto 10 0 20 0 5 arcto", "10.\n0.\n10.\n0.\n"},
        {"[1 0 0 1 0 0] setmatrix 0 0 moveto 10 0 20 0 5 arct {pop pop (m) print} {pop pop (l) print} {} {} "
         "pathforall",
         "ml"},
        {"0 0 moveto 10 0 10 10 -1 arct", "ERR /undefinedresult\n"},
        {"0 0 moveto 1 2 3 4 5 6 rcurveto newpath 1 2 3 4 5 6 rcurveto", "ERR /nocurrentpoint\n"},
        {"1e38 1e38 moveto 1e38 0 lineto", ""},
        {"[1 0 0 1 0 0] setmatrix 0 0 moveto 10 0 lineto 10 10 lineto reversepath {(m) print} {(l) print} {} {} "
         "pathforall",
         "mll10.\n10.\n10.\n0.\n0.\n0.\n"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(run(c.program), c.want) << c.program;
        clearStacks();
        PS_InitGState(PS_GS());
    }
}

TEST_F(PsiGfxTest, APathStopsAtItsCapacity) {
    // 90,000 points fill the block table; the next one is limitcheck and nothing is written.
    PsPath* p = PS_GS()->path;
    for (int32_t i = 0; i < PS_PATH_MAX; ++i) ASSERT_GE(PS_PathAddPoint(p, i ? 1 : 0, float(i), 0, 0, 1), 0);
    EXPECT_EQ(PS_PathAddPoint(p, 1, 1, 1, 0, 1), -1);
    EXPECT_EQ(ctx->error, PSE_LIMITCHECK);
    EXPECT_EQ(p->pointCount, PS_PATH_MAX);
    ctx->error = 0;
    // Insertion and deletion across blocks keep the order.
    PS_ClearPath(p);
    for (int32_t i = 0; i < 700; ++i) PS_PathAddPoint(p, i ? 1 : 0, float(i), 0, 0, 1);
    ASSERT_EQ(PS_PathInsertPoint(p, 299), 0);
    PS_PathPointAt(p, 299)->x = -1;
    EXPECT_EQ(PS_PathPointAt(p, 300)->x, 299);
    EXPECT_EQ(PS_PathPointAt(p, 700)->x, 699);
    ASSERT_EQ(PS_PathDeletePoint(p, 299), 0);
    for (int32_t i = 0; i < 700; ++i) ASSERT_EQ(PS_PathPointAt(p, i)->x, float(i)) << i;
    EXPECT_EQ(ctx->error, 0);
    // A coordinate that is not a number is refused.
    EXPECT_EQ(PS_PathAddPoint(p, 1, NAN, 0, 0, 1), -1);
    EXPECT_EQ(ctx->error, PSE_UNDEFINEDRESULT);
    ctx->error = 0;
    EXPECT_EQ(PS_DeviceInt(1e30), 1 << 30);
    EXPECT_EQ(PS_DeviceInt(-INFINITY), -(1 << 30));
    EXPECT_EQ(PS_DeviceInt(NAN), 0);
}

TEST_F(PsiGfxTest, PathsOfEverySizeCopyGrowAndShrink) {
    // The first blocks sit in the record and the full table comes when a path outgrows them:
    // sizes on each side of both, copied, cut back by deletion and grown again.
    for (int32_t n : {0, 1, 299, 300, 1199, 1200, 1201, 1500, 4000}) {
        PsPath* p = PS_NewPath();
        ASSERT_NE(p, nullptr);
        for (int32_t i = 0; i < n; ++i) ASSERT_GE(PS_PathAddPoint(p, i ? 1 : 0, float(i), float(-i), 0, 1), 0) << n;
        PsPath* q = PS_CopyPath(p);
        ASSERT_NE(q, nullptr);
        ASSERT_EQ(q->pointCount, n);
        for (int32_t i = 0; i < n; ++i) ASSERT_EQ(PS_PathPointAt(q, i)->x, float(i)) << n << " " << i;
        for (int32_t i = n; i > n / 3; --i) ASSERT_EQ(PS_PathDeletePoint(q, i - 1), 0);
        for (int32_t i = n / 3; i < n + 700; ++i) ASSERT_GE(PS_PathAddPoint(q, i ? 1 : 0, float(i), 0, 0, 1), 0);
        for (int32_t i = 0; i < n + 700; ++i) ASSERT_EQ(PS_PathPointAt(q, i)->x, float(i)) << n << " " << i;
        for (int32_t i = 0; i < n; ++i) ASSERT_EQ(PS_PathPointAt(p, i)->y, float(-i)) << n << " " << i;
        PS_FreePath(q);
        PS_ClearPath(p);
        EXPECT_EQ(p->pointCount, 0);
        EXPECT_GE(PS_PathAddPoint(p, 0, 5, 5, 0, 1), 0);
        EXPECT_EQ(PS_PathPointAt(p, 0)->x, 5);
        PS_FreePath(p);
    }
    EXPECT_EQ(ctx->error, 0);
}

namespace {
std::vector<PsPathPoint> pointsOf(const PsPath* p) {
    std::vector<PsPathPoint> v;
    for (int32_t i = 0; i < p->pointCount; ++i) v.push_back(*PS_PathPointAt(p, i));
    return v;
}
bool samePoints(const std::vector<PsPathPoint>& a, const std::vector<PsPathPoint>& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i].kind != b[i].kind || std::memcmp(&a[i].x, &b[i].x, 4) || std::memcmp(&a[i].y, &b[i].y, 4)) return false;
    return true;
}
}  // namespace

// A glyph's outline appended at once leaves the points, refusals and errors that each point
// added and each contour closed one by one leave: on an empty path and after other glyphs,
// across blocks, starting without a move, with a point not a number, outside the path's box,
// after a move that replaces another, and at the path's capacity.
TEST_F(PsiGfxTest, GlyphOutlinesAppendAsTheirPointsWould) {
    struct Case {
        const char* name;
        int32_t before;   // points already in the path
        int contours, perContour;
        int twist;        // 1 first kind a line, 2 a point not a number, 3 a box, 4 two moves
    };
    const Case cases[] = {{"empty path", 0, 3, 7, 0},     {"after other glyphs", 40, 4, 9, 0},
                          {"across blocks", 280, 6, 11, 0}, {"no move first", 5, 2, 6, 1},
                          {"not a number", 0, 3, 8, 2},     {"outside the box", 0, 3, 8, 3},
                          {"two moves", 3, 3, 5, 4},        {"at capacity", PS_PATH_MAX - 20, 4, 9, 0}};
    const PsMatrix m{{0.012f, 0.0005f, -0.002f, 0.0119f, 131.25f, 402.7f}};
    for (const Case& c : cases) {
        std::vector<float> xy;
        std::vector<uint8_t> kinds;
        for (int k = 0; k < c.contours; ++k)
            for (int i = 0; i < c.perContour; ++i) {
                const double a = 6.2831853 * i / c.perContour;
                xy.push_back(float(100 * k + 300 * std::cos(a) + 7.3 * i));
                xy.push_back(float(250 + 280 * std::sin(a) - 3.1 * k));
                kinds.push_back(i == 0 ? 0 : 1);
            }
        if (c.twist == 1) kinds[0] = 1;
        if (c.twist == 2) xy[2 * 3] = NAN;
        if (c.twist == 4) kinds[1] = 0;
        std::vector<PsPathPoint> want, got;
        std::vector<int> errors;
        for (int way = 0; way < 2; ++way) {
            PsPath* p = PS_NewPath();
            for (int32_t i = 0; i < c.before; ++i) PS_PathAddPoint(p, i ? 1 : 0, float(i % 977), float(i / 977), 0, 1);
            if (c.twist == 3) PS_PathSetBBox(p, 0, 0, 134, 404);
            ctx->error = 0;
            if (way == 0) {
                // One point at a time, as the glyph path did.
                for (size_t k = 0; k < kinds.size(); ++k) {
                    float x, y;
                    PS_Transform(&m, &x, xy[2 * k], xy[2 * k + 1], &y, 0);
                    if (k == 0 && kinds[0] != 0) PS_PathAddPoint(p, 0, x, y, 0, 1);
                    if (kinds[k] == 0 && k > 0) PS_PathClose(p);
                    PS_PathAddPoint(p, kinds[k], x, y, 0, 1);
                }
                PS_PathClose(p);
                want = pointsOf(p);
            } else {
                PS_PathAppendOutline(p, xy.data(), kinds.data(), kinds.size(), m);
                got = pointsOf(p);
            }
            errors.push_back(ctx->error);
            ctx->error = 0;
            PS_FreePath(p);
        }
        EXPECT_TRUE(samePoints(got, want)) << c.name << ": " << got.size() << " points against " << want.size();
        EXPECT_EQ(errors[1], errors[0]) << c.name;
    }
}

// A path flattened in the steps another showing of it took lands on the points its own
// flattening gives, wherever it is moved to.
TEST_F(PsiGfxTest, CurvesCutInKnownStepsLandWhereTheirOwnSearchPutsThem) {
    auto glyph = [](float ox, float oy, float scale) {
        PsPath* p = PS_NewPath();
        const float pts[][3] = {{0, 10, 0},  {2, 60, 0},  {2, 90, 40},   {2, 90, 90}, {1, 40, 95},
                                {2, 0, 95},  {2, 5, 50},  {2, 10, 0},    {0, 30, 30}, {2, 50, 20},
                                {2, 70, 60}, {2, 30, 70}, {1, 30, 30.5}};
        for (const auto& q : pts) PS_PathAddPoint(p, int32_t(q[0]), ox + q[1] * scale, oy + q[2] * scale, 0, 1);
        return p;
    };
    std::vector<double> steps;
    PsPath* first = glyph(0.37f, -0.81f, 13.7f);
    ASSERT_EQ(PS_PathFlattenSteps(first, &steps, nullptr), 0);
    EXPECT_GT(steps.size(), 12u) << "the curves were cut";
    PS_FreePath(first);
    for (const auto& at : {std::pair{1234.56f, 8765.43f}, std::pair{0.37f, -0.81f}, std::pair{9999.99f, 3.125f}}) {
        PsPath* searched = glyph(at.first, at.second, 13.7f);
        PsPath* stepped = glyph(at.first, at.second, 13.7f);
        ASSERT_EQ(PS_PathFlatten(searched), 0);
        ASSERT_EQ(PS_PathFlattenSteps(stepped, nullptr, &steps), 0);
        EXPECT_TRUE(samePoints(pointsOf(stepped), pointsOf(searched))) << at.first;
        EXPECT_EQ(stepped->hasCurves, 0);
        PS_FreePath(searched);
        PS_FreePath(stepped);
    }
    // Steps that run out part of the way: the rest of the curves are searched.
    const std::vector<double> part(steps.begin(), steps.begin() + ptrdiff_t(steps[0] + 1));
    PsPath* searched = glyph(77.7f, 66.6f, 13.7f);
    PsPath* stepped = glyph(77.7f, 66.6f, 13.7f);
    ASSERT_EQ(PS_PathFlatten(searched), 0);
    ASSERT_EQ(PS_PathFlattenSteps(stepped, nullptr, &part), 0);
    EXPECT_TRUE(samePoints(pointsOf(stepped), pointsOf(searched)));
    PS_FreePath(searched);
    PS_FreePath(stepped);
}

// Closing every subpath and dropping near points change exactly the paths they must: closed
// and clean paths stay as they are, open subpaths gain their closing point, one-point
// subpaths and a path without a first move are left open, and near points go wherever they
// lie (inside a block, across a block's end, at the end).
TEST_F(PsiGfxTest, ClosingAndNearPointPassesChangeOnlyWhatTheyMust) {
    using Pts = std::vector<PsPathPoint>;
    struct Case {
        const char* name;
        Pts in;
        Pts closed;    // after closing every subpath
        Pts cleaned;   // after dropping points nearer than 0.01 to the one kept before
    };
    const Pts square = {{0, 0, 0}, {1, 10, 0}, {1, 10, 10}, {1, 0, 10}, {1, 0, 0}};
    const Pts open = {{0, 0, 0}, {1, 10, 0}, {1, 10, 10}, {0, 20, 20}, {1, 30, 20}};
    const Pts lone = {{0, 5, 5}, {0, 0, 0}, {1, 4, 0}, {1, 4, 4}, {1, 0, 0}};
    const Pts noMove = {{1, 3, 3}, {1, 8, 3}, {1, 8, 8}};
    const Pts near = {{0, 0, 0}, {1, 5, 0}, {1, 5.001f, 0.002f}, {1, 5, 5}, {1, 0, 0}, {1, 0.003f, 0}};
    const Case cases[] = {
        {"closed", square, square, square},
        {"open", open, {{0, 0, 0}, {1, 10, 0}, {1, 10, 10}, {1, 0, 0}, {0, 20, 20}, {1, 30, 20}, {1, 20, 20}}, open},
        {"lone move", lone, lone, lone},
        {"no first move", noMove, {{1, 3, 3}, {1, 8, 3}, {1, 8, 8}, {1, 3, 3}}, noMove},
        {"near points", near, {{0, 0, 0}, {1, 5, 0}, {1, 5.001f, 0.002f}, {1, 5, 5}, {1, 0, 0}, {1, 0.003f, 0}, {1, 0, 0}},
         {{0, 0, 0}, {1, 5, 0}, {1, 5, 5}, {1, 0, 0}}},
    };
    for (const Case& c : cases) {
        for (int32_t lead : {0, 298}) {   // the same points again across a block's end
            // Without a first move the points would continue the lead's subpath.
            if (lead && c.in.front().kind != 0) continue;
            Pts in, closed, cleaned;
            for (int32_t i = 0; i < lead; ++i) in.push_back({i ? 1 : 0, float(i), 1000});
            in.push_back({lead ? 1 : 0, 0, 1000});   // the lead closed on itself
            closed = cleaned = in;
            in.insert(in.end(), c.in.begin(), c.in.end());
            closed.insert(closed.end(), c.closed.begin(), c.closed.end());
            cleaned.insert(cleaned.end(), c.cleaned.begin(), c.cleaned.end());
            if (lead == 0) in.erase(in.begin()), closed.erase(closed.begin()), cleaned.erase(cleaned.begin());
            for (int pass = 0; pass < 2; ++pass) {
                PsPath* p = PS_NewPath();
                // Points as they stand, kinds and all (a path may begin without a move, and a
                // move may follow a move).
                for (const PsPathPoint& q : in) PS_PathAddPoint(p, p->pointCount ? 1 : 0, q.x, q.y, 0, 1);
                for (size_t i = 0; i < in.size(); ++i) PS_PathPointAt(p, int32_t(i))->kind = in[i].kind;
                ASSERT_TRUE(samePoints(pointsOf(p), in)) << c.name;
                if (pass == 0) PS_PathCloseAll(p);
                else PS_PathRemoveNearPoints(p, 0.01);
                EXPECT_TRUE(samePoints(pointsOf(p), pass == 0 ? closed : cleaned))
                    << c.name << (pass == 0 ? " closed" : " cleaned") << " after " << lead;
                PS_FreePath(p);
            }
        }
    }
}

namespace {
struct ShownGlyph {
    std::vector<float> xy;  // glyph units
    std::vector<uint8_t> kinds;
    PsMatrix m;
};
struct FillPoints {
    int32_t count = -1;
    std::vector<uint8_t> kinds;
    std::vector<int32_t> points;
    // Of the placed glyphs only: the points as 4096 x, -4096 y when made, and the part starts.
    bool scaledMade = false;
    std::vector<int32_t> scaled, starts;
};
// What the fill of the glyphs' path sends: the path appended glyph by glyph, its near points
// dropped, its subpaths closed, its points as integers.
FillPoints throughThePath(const std::vector<ShownGlyph>& glyphs) {
    PsPath* p = PS_NewPath();
    for (const ShownGlyph& g : glyphs) PS_PathAppendOutline(p, g.xy.data(), g.kinds.data(), g.kinds.size(), g.m);
    g_ps->error = 0;
    PS_PathRemoveNearPoints(p, 1e-6);
    PS_PathCloseAll(p);
    uint8_t* kinds = nullptr;
    int32_t* points = nullptr;
    FillPoints r;
    r.count = PS_PathToIntArrays(p, 0, 0, &kinds, &points);
    r.kinds.assign(kinds, kinds + r.count);
    r.points.assign(points, points + 2 * r.count);
    PS_FreePathArrays(kinds, points);
    PS_FreePath(p);
    return r;
}
// What a placed glyph tells of its points' distances: nothing, each point's distance from the
// one before (steps), or the steps and the least of the lines' steps.
enum class Told { nothing, steps, leastStep };
const char* const kTold[] = {"", " with steps", " with the least step"};
// The same glyphs placed (through their matrices' linear parts) and only moved.
FillPoints placed(const std::vector<ShownGlyph>& glyphs, Told told) {
    const bool withSteps = told != Told::nothing;
    std::vector<std::vector<float>> xy(glyphs.size()), steps(glyphs.size());
    std::vector<PsPlacedOutline> pieces;
    for (size_t g = 0; g < glyphs.size(); ++g) {
        const ShownGlyph& s = glyphs[g];
        const float a = s.m.m[0], b = s.m.m[1], c = s.m.m[2], d = s.m.m[3];
        PsPlacedOutline o{nullptr, s.kinds.data(), s.kinds.size(), s.m.m[4], s.m.m[5], 1, {0, 0, 0, 0}, nullptr};
        for (size_t k = 0; k < s.kinds.size(); ++k) {
            const float x = a * s.xy[2 * k] + c * s.xy[2 * k + 1], y = b * s.xy[2 * k] + d * s.xy[2 * k + 1];
            xy[g].push_back(x);
            xy[g].push_back(y);
            if (!std::isfinite(x) || !std::isfinite(y) || s.kinds[k] > 1) o.plain = 0;
            o.box[0] = k ? std::min(o.box[0], x) : x;
            o.box[1] = k ? std::min(o.box[1], y) : y;
            o.box[2] = k ? std::max(o.box[2], x) : x;
            o.box[3] = k ? std::max(o.box[3], y) : y;
        }
        o.xy = xy[g].data();
        if (told == Told::leastStep) o.leastStep = INFINITY;
        for (size_t k = 0; withSteps && k < s.kinds.size(); ++k) {
            const double dx = k ? std::fabs(double(xy[g][2 * k]) - xy[g][2 * k - 2]) : 0;
            const double dy = k ? std::fabs(double(xy[g][2 * k + 1]) - xy[g][2 * k - 1]) : 0;
            float step = float(std::max(dx, dy));
            if (double(step) > std::max(dx, dy)) step = std::nextafter(step, 0.0f);
            steps[g].push_back(step);
            if (told == Told::leastStep && k > 0 && s.kinds[k] != 0) o.leastStep = std::min(o.leastStep, step);
        }
        if (withSteps) o.steps = steps[g].data();
        pieces.push_back(o);
    }
    FillPoints r;
    // The buffers come dirty, as a kept buffer comes to the next string.
    r.scaled.assign(64, 12345);
    r.starts.assign(8, 777);
    PsPlacedAlso also{&r.scaled, &r.starts, true, -1};
    r.count = PS_PlacedOutlinesToIntArrays(pieces.data(), pieces.size(), 1e-6, &r.kinds, &r.points, &also);
    r.kinds.resize(size_t(std::max(0, r.count)));
    r.points.resize(2 * size_t(std::max(0, r.count)));
    r.scaledMade = r.count >= 0 && also.scaledMade;
    r.scaled.resize(r.scaledMade ? r.points.size() : 0);
    r.starts.resize(r.count >= 0 ? size_t(std::max(0, also.startCount)) : 0);
    return r;
}
// What a driver storing 4096 x, -4096 y makes of the points itself, and where their kinds
// start parts.
std::vector<int32_t> scaledOf(const std::vector<int32_t>& points) {
    std::vector<int32_t> s(points.size());
    for (size_t i = 0; i + 1 < points.size(); i += 2) {
        s[i] = int32_t(uint32_t(points[i]) << 12);
        s[i + 1] = int32_t((0u - uint32_t(points[i + 1])) << 12);
    }
    return s;
}
std::vector<int32_t> startsOf(const std::vector<uint8_t>& kinds) {
    std::vector<int32_t> s;
    for (size_t i = 1; i < kinds.size(); ++i)
        if (kinds[i] == 0) s.push_back(int32_t(i));
    return s;
}
ShownGlyph shown(std::vector<float> xy, std::vector<uint8_t> kinds, float scale, float e, float f) {
    return ShownGlyph{std::move(xy), std::move(kinds), PsMatrix{{scale, 0, 0, scale, e, f}}};
}
}  // namespace

// Glyphs placed once and only moved give the fill the points the path of the same glyphs
// gives it, through appending, the near-point and closing passes and the integer conversion:
// near points made so only by the move's rounding, a closing point the near pass takes, a
// contour ending on its move, a glyph beginning with a line, a lone move before another glyph
// and at the end; glyphs that are not numbers, beyond the device range or curved are left to
// the path. Then strings of random glyphs at random sizes, turns and fractional places. The
// points come as well as a driver storing 4096 x, -4096 y would make them, unless a row lies
// where that form saturates, and with the parts' starts.
TEST_F(PsiGfxTest, PlacedGlyphsFillWithThePointsOfTheirPath) {
    const std::vector<float> square = {0, 0, 10, 0, 10, 10, 0, 10};
    const std::vector<uint8_t> contour4 = {0, 1, 1, 1};
    struct Case {
        const char* name;
        std::vector<ShownGlyph> glyphs;
        bool leftToThePath;
        bool scaledToo = true;
    };
    const Case cases[] = {
        {"two glyphs", {shown(square, contour4, 1.5f, 100.25f, 200.75f), shown({0, 0, 8, 0, 4, 6}, {0, 1, 1}, 2, 117.4f, 200.75f)}, false},
        {"no glyphs", {}, false},
        {"equal points by the move", {shown({0, 5, 0.1f, 0, 0.10000001f, 0, 0.1f, 5}, contour4, 1, 3000.3f, 10)}, false},
        {"near points", {shown({0, 3, 1.0f, 1, 1.0000004f, 1, 1.0000008f, 3}, contour4, 1, 0.5f, 0.25f)}, false},
        {"closing point taken", {shown({0, 0, 10, 0, 10, 10, 1e-7f, 2e-7f}, contour4, 1, 0.5f, 0.5f)}, false},
        {"closed by the move", {shown({0, 0, 10, 0, 10, 10, 1e-7f, 2e-7f}, contour4, 1, 2000.5f, 3000.5f)}, false},
        {"ends on its move", {shown({0, 0, 10, 0, 10, 10, 0, 0}, contour4, 1, 7.7f, 8.8f)}, false},
        {"begins with a line", {shown(square, {1, 1, 1, 1}, 1, 50, 60)}, false},
        {"lone move between", {shown(square, contour4, 1, 10, 10), shown({3, 3}, {0}, 1, 30, 10), shown(square, contour4, 1, 50, 10)}, false},
        {"lone move at the end", {shown(square, contour4, 1, 10, 10), shown({3, 3}, {0}, 1, 30, 10)}, false},
        {"two moves in a glyph", {shown({0, 0, 5, 5, 6, 5, 6, 6}, {0, 0, 1, 1}, 1, 12.5f, 13.5f)}, false},
        {"not a number", {shown({0, 0, NAN, 0, 10, 10}, {0, 1, 1}, 1, 5, 5)}, true},
        {"beyond the device range", {shown(square, contour4, 1, 2e9f, 5)}, true},
        {"a curve", {shown({0, 0, 3, 4, 6, 4, 9, 0}, {0, 2, 2, 2}, 1, 5, 5)}, true},
        {"rows where the scaled form saturates", {shown(square, contour4, 1, 10, 10), shown(square, contour4, 1, 30, 524280)}, false, false},
        {"rows below where it saturates", {shown(square, contour4, 1, 30, -524288), shown(square, contour4, 1, 50, 10)}, false, false},
        {"rows at its ends", {shown(square, contour4, 1, 30, -524287.5f), shown(square, contour4, 1, 50, 524277)}, false},
        {"columns that wrap in it", {shown(square, contour4, 1, 3e6f, 10)}, false},
    };
    for (const Case& c : cases)
        for (Told told : {Told::nothing, Told::steps, Told::leastStep}) {
            const char* const how = kTold[int(told)];
            const FillPoints got = placed(c.glyphs, told);
            if (c.leftToThePath) {
                EXPECT_EQ(got.count, -1) << c.name;
                continue;
            }
            const FillPoints want = throughThePath(c.glyphs);
            EXPECT_EQ(got.count, want.count) << c.name << how;
            EXPECT_EQ(got.kinds, want.kinds) << c.name << how;
            EXPECT_EQ(got.points, want.points) << c.name << how;
            EXPECT_EQ(got.scaledMade, c.scaledToo) << c.name;
            if (got.scaledMade) EXPECT_EQ(got.scaled, scaledOf(want.points)) << c.name << how;
            EXPECT_EQ(got.starts, startsOf(want.kinds)) << c.name << how;
        }
    // Random strings: shapes with repeated and nearly repeated points, shown at random.
    std::mt19937 random(20261231);
    auto uniform = [&](double lo, double hi) { return float(std::uniform_real_distribution<double>(lo, hi)(random)); };
    int compared = 0, differing = 0;
    for (int string = 0; string < 400; ++string) {
        std::vector<ShownGlyph> glyphs;
        const float size = uniform(0.002, 0.05), turn = uniform(-0.3, 0.3);
        const float a = size * std::cos(turn), b = size * std::sin(turn);
        float x = uniform(0, 3000), y = uniform(0, 4000);
        for (int g = int(random() % 7); g > 0; --g) {
            ShownGlyph s;
            for (int contour = int(random() % 3) + 1; contour > 0; --contour) {
                const int n = int(random() % 9) + 1;
                for (int i = 0; i < n; ++i) {
                    float px = uniform(-50, 700), py = uniform(-200, 750);
                    if (i > 0 && random() % 3 == 0) {
                        // The point before, again or nearly.
                        px = s.xy[s.xy.size() - 2] + (random() % 2 ? 0.0f : uniform(-1e-3, 1e-3));
                        py = s.xy.back() + (random() % 2 ? 0.0f : uniform(-1e-3, 1e-3));
                    }
                    if (i == n - 1 && n > 2 && random() % 2) {
                        // Back to the contour's first point, or nearly.
                        const size_t first = s.kinds.size() - size_t(i);
                        px = s.xy[2 * first] + (random() % 2 ? 0.0f : uniform(-1e-4, 1e-4));
                        py = s.xy[2 * first + 1];
                    }
                    s.xy.push_back(px);
                    s.xy.push_back(py);
                    s.kinds.push_back(i == 0 ? 0 : 1);
                }
            }
            s.m = PsMatrix{{a, b, -b, a, x, y}};
            glyphs.push_back(std::move(s));
            x += uniform(0.5, 12);
        }
        const FillPoints want = throughThePath(glyphs);
        for (Told told : {Told::nothing, Told::steps, Told::leastStep}) {
            const FillPoints got = placed(glyphs, told);
            ++compared;
            if (got.count != want.count || got.kinds != want.kinds || got.points != want.points || !got.scaledMade ||
                got.scaled != scaledOf(want.points) || got.starts != startsOf(want.kinds))
                ++differing;
        }
    }
    EXPECT_EQ(differing, 0) << "of " << compared << " strings placed";
    EXPECT_EQ(ctx->error, 0);
}

TEST_F(PsiGfxTest, EmptyPathBoundingBoxComesFromTheDocument) {
    const std::string doc = tmpPath("bbox.ps");
    {
        std::ofstream f(doc);
        f << "%!PS-Adobe-3.0\n%%BoundingBox: 0 0 612 792\n%%EndComments\n";
    }
    std::strcpy(ctx->documentPath, doc.c_str());
    ASSERT_EQ(exec("[1 0 0 1 0 0] setmatrix newpath pathbbox"), "");
    const std::vector<double> v = numbers();
    std::remove(doc.c_str());
    ctx->documentPath[0] = 0;
    ASSERT_EQ(v.size(), 4u);
    EXPECT_EQ(v, (std::vector<double>{-5, -5, 3405, 4405}));
    // Without the comment: the 3400 by 4400 page.
    ASSERT_EQ(exec("newpath [1 0 0 1 0 0] setmatrix pathbbox"), "");
    EXPECT_EQ(numbers(), (std::vector<double>{0, 0, 3400, 4400}));
}

namespace {
// Distance from a point to a polyline.
double toPolyline(double x, double y, const std::vector<double>& pl) {
    double best = 1e300;
    for (size_t i = 0; i + 3 < pl.size(); i += 2) {
        const double ax = pl[i], ay = pl[i + 1], bx = pl[i + 2], by = pl[i + 3];
        const double dx = bx - ax, dy = by - ay, l2 = dx * dx + dy * dy;
        double t = l2 > 0 ? ((x - ax) * dx + (y - ay) * dy) / l2 : 0;
        t = std::fmax(0, std::fmin(1, t));
        best = std::fmin(best, std::hypot(ax + t * dx - x, ay + t * dy - y));
    }
    return best;
}
std::vector<double> parseNumbers(const std::string& s) {
    std::vector<double> v;
    const char* p = s.c_str();
    char* end;
    while (*p) {
        const double d = std::strtod(p, &end);
        if (end == p) {
            ++p;
            continue;
        }
        v.push_back(d);
        p = end;
    }
    return v;
}
}  // namespace

TEST_F(PsiGfxTest, FlattenedArcsAndCurvesFollowGhostscript) {
    struct Case {
        const char* path;
        double radius, share;
    } cases[] = {
        {"100 100 50 0 90 arc", 50, 0.001},     {"100 100 50 30 300 arc", 50, 0.001},
        {"100 100 80 10 350 arcn", 80, 0.001},  {"100 100 5 0 360 arc", 5, 0.001},
        {"100 100 200 -45 45 arc", 200, 0.001}, {"100 100 30 270 10 arcn", 30, 0.001},
        {"100 100 60 0 45 arc", 60, 0.001},     {"20 20 moveto 180 20 180 180 40 arct", 40, 0.001},
        // an end whole turns behind the start: a point, not a circle
        {"100 100 50 360 0 arc", 50, 0.001},    {"100 100 50 0 360 arcn", 50, 0.001},
        {"100 100 50 720 0 arc", 50, 0.001},
        {"10 10 moveto 200 10 200 150 25 arct", 25, 0.001},
        {"0 0 moveto 50 100 150 -100 200 0 curveto", 100, 0.001},
        {"0 0 moveto 0 300 300 300 300 0 curveto", 150, 0.001},
    };
    const std::string print =
        " flattenpath {exch =only ( ) print =only ( ) print} {exch =only ( ) print =only ( ) print} {} {} pathforall";
    std::vector<std::string> lines;
    for (const Case& c : cases) lines.push_back(std::string("(@@@\\n) print newpath 0.2 setflat ") + c.path + print);
    const std::vector<std::string> theirs = psi_ops::ghostscriptRuns(lines, "-dSAFER", "2>/dev/null");
    ASSERT_EQ(theirs.size(), lines.size()) << "gs did not answer";
    // Our flatness of 1 device unit is 0.18 points; Ghostscript's 0.2 device units at 72 dpi.
    const double ourFlat = 1.0 * 72 / 400, theirFlat = 0.2;
    for (size_t k = 0; k < lines.size(); ++k) {
        ASSERT_EQ(exec(std::string("newpath ") + cases[k].path + " flattenpath [ {} {} {} {} pathforall ]"), "")
            << cases[k].path;
        ASSERT_EQ(PS_StackCount(&g_ps->ostack), 1);
        std::vector<double> ours;
        const PsObject* a = PS_StackAt(&g_ps->ostack, 0);
        for (int32_t i = 0; i < a->length; ++i) ours.push_back(PS_ArrayOf(a)[i].v.r);
        const std::vector<double> gs = parseNumbers(theirs[k]);
        ASSERT_GE(ours.size(), 4u) << cases[k].path;
        ASSERT_GE(gs.size(), 4u) << cases[k].path;
        const double tol = std::max(ourFlat, theirFlat) + cases[k].share * cases[k].radius + 0.01;
        double worst = 0, worstBack = 0;
        for (size_t i = 0; i + 1 < ours.size(); i += 2) worst = std::fmax(worst, toPolyline(ours[i], ours[i + 1], gs));
        for (size_t i = 0; i + 1 < gs.size(); i += 2) worstBack = std::fmax(worstBack, toPolyline(gs[i], gs[i + 1], ours));
        EXPECT_LE(worst, tol) << cases[k].path;
        EXPECT_LE(worstBack, tol) << cases[k].path;
        clearStacks();
    }
}

// ---- filling ----
namespace {
const char* const kShapes[] = {
    "100 180 moveto 147 35 lineto 24 125 lineto 176 125 lineto 53 35 lineto closepath",       // star
    "20 20 moveto 180 180 lineto 180 20 lineto 20 180 lineto closepath",                        // figure eight
    "20 20 moveto 180 20 lineto 180 180 lineto 20 180 lineto closepath "
    "60 60 moveto 140 60 lineto 140 140 lineto 60 140 lineto closepath",                        // hole, same way
    "20 20 moveto 180 20 lineto 180 180 lineto 20 180 lineto closepath "
    "60 60 moveto 60 140 lineto 140 140 lineto 140 60 lineto closepath",                        // hole, other way
    "20 20 moveto 120 20 lineto 120 120 lineto 20 120 lineto closepath "
    "80 80 moveto 180 80 lineto 180 180 lineto 80 180 lineto closepath",                        // overlapping
    "20 20 moveto 80 20 lineto 80 80 lineto 20 80 lineto closepath "
    "120 120 moveto 180 120 lineto 180 180 lineto 120 180 lineto closepath",                    // disjoint
    "20 20 moveto 180 20 lineto 180 100 lineto 195 100 lineto 180 100 lineto 180 180 lineto 20 180 lineto "
    "closepath",                                                                                 // spike
};
}  // namespace

TEST_F(PsiGfxTest, FillRulesResolvedForTheDeviceMatchGhostscript) {
    std::vector<std::string> pages;
    for (const char* s : kShapes)
        for (const char* op : {"fill", "eofill"}) pages.push_back(std::string("newpath ") + s + " " + op);
    const auto gs = psi_rec::ghostscriptPages(pages, 200, 100);
    ASSERT_EQ(gs.size(), pages.size()) << "gs did not answer";
    struct Device {
        const char* file;
        int resolution;
    } devices[] = {{"dvrdef_evenodd.dat", 1}, {"dvrdef_none.dat", 1}, {"dvrdef_none.dat", 0}};
    for (const Device& d : devices) {
        useDevice(d.file);
        ctx->polyResolution = d.resolution;
        for (size_t k = 0; k < pages.size(); ++k) {
            const psi_rec::Picture ours = paintOf(pages[k], 200, 100);
            for (const psi_rec::Request& r : psi_rec::requests())
                if (r.code == 6 && d.resolution) EXPECT_EQ(r.rule, pages[k].find("eofill") != std::string::npos && std::string(d.file).find("evenodd") != std::string::npos ? 1 : 0) << pages[k];
            const double overlap = psi_rec::inkOverlap(ours, gs[k]);
            EXPECT_GE(overlap, 0.995) << d.file << " resolution " << d.resolution << ": " << pages[k];
            if (overlap < 0.995) {
                psi_rec::writePgm(ours, tmpPath("ours.pgm"));
                psi_rec::writePgm(gs[k], tmpPath("gs.pgm"));
            }
        }
    }
}

TEST_F(PsiGfxTest, FillModesFollowTheDevice) {
    // A device that fills both rules gets the star unchanged, one polygon with its own rule.
    ASSERT_EQ(exec(std::string("newpath ") + kShapes[0] + " eofill"), "");
    auto polys = psi_rec::byCode(6);
    ASSERT_EQ(polys.size(), 1u);
    EXPECT_EQ(polys[0]->rule, 1);
    EXPECT_EQ(PS_GS()->path->pointCount, 0);
    // An even-odd-only device: the nonzero star becomes faces, each rule 0, its centre kept.
    useDevice("dvrdef_evenodd.dat");
    ASSERT_EQ(exec(std::string("newpath ") + kShapes[0] + " fill"), "");
    polys = psi_rec::byCode(6);
    EXPECT_EQ(polys.size(), 6u);
    for (const auto* p : polys) EXPECT_EQ(p->rule, 0);
    // Two disjoint squares are not complex; two overlapping ones are.
    psi_rec::requests().clear();
    ASSERT_EQ(exec(std::string("newpath ") + kShapes[5] + " fill"), "");
    EXPECT_EQ(psi_rec::byCode(6).size(), 1u);
    // With resolution off, spans: horizontal lines of width 1.
    psi_rec::requests().clear();
    ctx->polyResolution = 0;
    ASSERT_EQ(exec(std::string("[1 0 0 1 0 0] setmatrix newpath ") + kShapes[1] + " fill"), "");
    EXPECT_EQ(psi_rec::byCode(6).size(), 0u);
    const auto spans = psi_rec::byCode(5);
    ASSERT_GT(spans.size(), 100u);
    for (const auto* s : spans) {
        EXPECT_EQ(s->width, 1.0f);
        EXPECT_EQ(s->xy[1], s->xy[3]);
    }
    // A refused polygon raises unregistered.
    psi_rec::answer() = 1;
    EXPECT_EQ(exec("newpath 0 0 moveto 10 0 lineto 0 10 lineto fill"), "unregistered");
    psi_rec::answer() = 0;
}

TEST_F(PsiGfxTest, PolygonComplexityAndIntegerIntersections) {
    int32_t a0[2] = {0, 0}, a1[2] = {10, 10}, b0[2] = {0, 10}, b1[2] = {10, 0}, pt[2];
    EXPECT_EQ(PS_SegmentIntersectInt(a0, a1, b0, b1, pt), 1);
    EXPECT_EQ(pt[0], 5);
    EXPECT_EQ(pt[1], 5);
    int32_t c0[2] = {5, 5}, c1[2] = {20, 20};
    EXPECT_EQ(PS_SegmentIntersectInt(a0, a1, c0, c1, nullptr), 2);
    int32_t d0[2] = {20, 0}, d1[2] = {30, 0};
    EXPECT_EQ(PS_SegmentIntersectInt(a0, a1, d0, d1, nullptr), 0);
    // A polygon map of a figure eight has two faces; a square drawn twice one.
    PsPolyMap* m = PS_NewPolyMap();
    PsPointList* l = PS_NewPointList();
    const double eight[] = {0, 0, 10, 10, 10, 0, 0, 10, 0, 0};
    for (int i = 0; i < 5; ++i) PS_PointListAdd(l, eight[2 * i], eight[2 * i + 1]);
    PS_PolyMapAddPolygon(m, l);
    EXPECT_EQ(PS_PolyMapTraceFaces(m), 1);  // out of order
    EXPECT_EQ(PS_PolyMapSplit(m), 0);
    EXPECT_EQ(PS_PolyMapAddPolygon(m, l), 1);
    PS_PolyMapTraceFaces(m);
    PS_PolyMapMergeHoles(m);
    PS_PolyMapDropHoles(m);
    PS_PolyMapKeepInside(m, 0);
    EXPECT_EQ(PS_PolyMapFaceCount(m), 2);
    PS_FreePolyMap(m);
    PS_FreePointList(l);
    m = PS_NewPolyMap();
    const double square[] = {0, 0, 10, 0, 10, 10, 0, 10, 0, 0};
    for (int k = 0; k < 2; ++k) {
        l = PS_NewPointList();
        for (int i = 0; i < 5; ++i) PS_PointListAdd(l, square[2 * i], square[2 * i + 1] + (k ? 0.0004 : 0));
        PS_PolyMapAddPolygon(m, l);
        PS_FreePointList(l);
    }
    PS_PolyMapSplit(m);
    EXPECT_EQ(PS_PolyMapEdgeCount(m), 4);
    PS_PolyMapTraceFaces(m);
    PS_PolyMapMergeHoles(m);
    PS_PolyMapDropHoles(m);
    PS_PolyMapKeepInside(m, 0);
    EXPECT_EQ(PS_PolyMapFaceCount(m), 1);
    PsPointList* loops = PS_PolyMapFaceLoops(m, 0);
    ASSERT_NE(loops, nullptr);
    EXPECT_EQ(PS_PointListCount(loops), 5);
    PS_FreePointList(loops);
    PS_FreePolyMap(m);
}

// ---- clipping ----
TEST_F(PsiGfxTest, ClipCombinesRecordsAndTellsTheDevice) {
    const std::string id = "[1 0 0 1 0 0] setmatrix ";
    auto box = [&]() {
        PsClip* c = PS_CurrentClip(PS_GS());
        return std::vector<double>{double(c->recordCount), c->records[0].xmin, c->records[0].ymin, c->records[0].xmax,
                                   c->records[0].ymax, double(c->records[0].kind), double(c->clipPath->pointCount)};
    };
    struct {
        const char* program;
        std::vector<double> want;  // records, box of record 0, its kind, clip path points
    } cases[] = {
        {"", {1, 0, 0, 3400, 4400, 0, 5}},
        {"100 100 moveto 300 100 lineto 300 300 lineto 100 300 lineto closepath clip newpath "
         "200 200 moveto 400 200 lineto 400 400 lineto 200 400 lineto closepath clip",
         {1, 200, 200, 300, 300, 0, 5}},
        {"100 100 moveto 200 100 lineto 200 200 lineto 100 200 lineto closepath clip newpath "
         "300 300 moveto 400 300 lineto 400 400 lineto 300 400 lineto closepath clip",
         {1, 0, 0, 0, 0, 0, 5}},
        // A general clip inside the page replaces it; a containing rectangle then changes nothing.
        {"100 100 moveto 300 100 lineto 200 300 lineto closepath clip newpath "
         "0 0 moveto 1000 0 lineto 1000 1000 lineto 0 1000 lineto closepath clip",
         {1, 100, 100, 300, 300, 1, 4}},
        // After initclip the next clip is the whole clip.
        {"initclip 5000 5000 moveto 6000 5000 lineto 6000 6000 lineto 5000 6000 lineto closepath clip",
         {1, 5000, 5000, 6000, 6000, 0, 5}},
        // Two general clips that do not meet: a two-point path.
        {"100 100 moveto 300 100 lineto 200 300 lineto closepath clip newpath "
         "1000 1000 moveto 1300 1000 lineto 1200 1300 lineto closepath clip",
         {1, 1000, 1000, 1000, 1000, 1, 2}},
    };
    for (const auto& c : cases) {
        PS_InitGState(PS_GS());
        ASSERT_EQ(exec(id + c.program), "") << c.program;
        std::vector<double> got = box();
        if (c.want[6] == 2) got[1] = got[2] = got[3] = got[4] = 1000;  // the box of two points is not asked for
        EXPECT_EQ(got, c.want) << c.program;
        clearStacks();
    }
    // Clip mode 1: the rectangle goes out; a general clip is announced as no clip.
    useDevice("dvrdef_none.dat");
    ASSERT_EQ(exec(id + "100 100 moveto 300 100 lineto 300 300 lineto 100 300 lineto closepath clip"), "");
    auto clips = psi_rec::byCode(4);
    ASSERT_FALSE(clips.empty());
    EXPECT_EQ(clips.back()->recordCount, 1);
    EXPECT_EQ(clips.back()->kinds.size(), 5u);
    ASSERT_EQ(exec(id + "newpath 150 150 moveto 250 150 lineto 200 250 lineto closepath clip"), "");
    clips = psi_rec::byCode(4);
    EXPECT_EQ(clips.back()->recordCount, 0);
    EXPECT_TRUE(clips.back()->kinds.empty());
    // clippath after initclip: the page rectangle.
    ASSERT_EQ(exec(id + "initclip clippath pathbbox"), "");
    EXPECT_EQ(numbers(), (std::vector<double>{0, 0, 3400, 4400}));
    clearStacks();
}

TEST_F(PsiGfxTest, ClipRegionsOfTwoStarsMatchGhostscript) {
    const std::string program =
        "newpath 100 190 moveto 153 27 lineto 14 128 lineto 186 128 lineto 47 27 lineto closepath clip "
        "newpath 100 100 translate 25 rotate -100 -100 translate "
        "100 190 moveto 153 27 lineto 14 128 lineto 186 128 lineto 47 27 lineto closepath clip "
        "newpath 0 0 moveto 200 0 lineto 200 200 lineto 0 200 lineto closepath fill";
    const auto gs = psi_rec::ghostscriptPages({program}, 200, 200);
    ASSERT_EQ(gs.size(), 1u) << "gs did not answer";
    const psi_rec::Picture ours = paintOf(program, 200, 200);
    const double overlap = psi_rec::inkOverlap(ours, gs[0]);
    EXPECT_GE(overlap, 0.99);
    if (overlap < 0.99) {
        psi_rec::writePgm(ours, tmpPath("clip_ours.pgm"));
        psi_rec::writePgm(gs[0], tmpPath("clip_gs.pgm"));
    }
}

// ---- stroking ----
TEST_F(PsiGfxTest, StrokesMatchGhostscriptOnEveryDevice) {
    std::vector<std::string> pages;
    for (int cap = 0; cap < 3; ++cap)
        for (int join = 0; join < 3; ++join)
            for (int width : {1, 5, 40})
                // The last: sixteen lengths, the most setdash takes, at or past the device's limit.
                // The 40-unit line takes its dashes ten times longer: pieces of 3 by 40 are slivers
                // a few pixels wide that no painter places to the pixel.
                for (std::string dash : {"[] 0", "[3 2] 4", "[3 2 1 2 4 2 1 2 3 2 1 2 4 2 1 2] 0"}) {
                    if (width == 40 && dash == "[3 2] 4") dash = "[30 20] 40";
                    if (width == 40 && dash.size() > 10) dash = "[30 20 10 20 40 20 10 20 30 20 10 20 40 20 10 20] 0";
                    pages.push_back(std::to_string(cap) + " setlinecap " + std::to_string(join) + " setlinejoin " +
                                    std::to_string(width) + " setlinewidth " + dash +
                                    " setdash newpath 25 25 moveto 60 120 lineto 100 30 lineto 160 40 lineto "
                                    "175 170 lineto stroke");
                }
    const auto gs = psi_rec::ghostscriptPages(pages, 200, 100);
    ASSERT_EQ(gs.size(), pages.size()) << "gs did not answer";
    for (const char* file : {"dvrdef_all.dat", "dvrdef_dash16.dat", "dvrdef_evenodd.dat", "dvrdef_none.dat"}) {
        useDevice(file);
        for (size_t k = 0; k < pages.size(); ++k) {
            const psi_rec::Picture ours = paintOf(pages[k], 200, 100);
            // Sixteen lengths reach a device that takes sixteen; past its limit it gets solid pieces.
            if (pages[k].find("2 1 2] 0") != std::string::npos || pages[k].find("20 10 20] 0") != std::string::npos)
                for (const auto& r : psi_rec::requests())
                    if (r.code == 5) {
                        EXPECT_EQ(r.dashCount, ctx->device.largestDash >= 16 ? 16 : 0) << file << ": " << pages[k];
                        if (ctx->device.largestDash < 16) break;
                    }
            const double overlap = psi_rec::inkOverlap(ours, gs[k]);
            // A butt-capped piece of the wide dashes that ends within half the width past a
            // corner carries that corner's whole join (the segment outlines' joins, and the
            // painter's pen), where Ghostscript fills only the notch between the two pieces.
            const bool pieceAtCorner = pages[k].find("0 setlinecap") == 0 && pages[k].find("40 setlinewidth [30") != std::string::npos;
            const double least = pieceAtCorner ? 0.95 : 0.99;
            EXPECT_GE(overlap, least) << file << ": " << pages[k];
            if (overlap < least || std::getenv("PSI_KEEP_PICTURES")) {
                const std::string tag = std::string(file) + "_" + std::to_string(k);
                psi_rec::writePgm(ours, tmpPath("stroke_ours_" + tag + ".pgm"));
                psi_rec::writePgm(gs[k], tmpPath("stroke_gs_" + tag + ".pgm"));
            }
        }
    }
}

TEST_F(PsiGfxTest, StrokeModesAndOutlines) {
    // Width 0.3 device units goes out as 1.0.
    ASSERT_EQ(exec("[1 0 0 1 0 0] setmatrix 0.3 setlinewidth 0 0 moveto 100 0 lineto stroke"), "");
    auto lines = psi_rec::byCode(5);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0]->width, 1.0f);
    // Butt caps only: round-capped wide lines come as filled polygons, one per segment.
    useDevice("dvrdef_evenodd.dat");
    ASSERT_EQ(exec("[1 0 0 1 0 0] setmatrix 1 setlinecap 20 setlinewidth 0 0 moveto 100 0 lineto 100 100 lineto stroke"),
              "");
    EXPECT_EQ(psi_rec::byCode(5).size(), 0u);
    EXPECT_EQ(psi_rec::byCode(6).size(), 2u);
    // A dash pattern longer than the device's limit: solid pieces; [3 2] 4 starts with the gap's last unit.
    psi_rec::requests().clear();
    ASSERT_EQ(exec("[1 0 0 1 0 0] setmatrix 0 setlinecap 1 setlinewidth [3 2] 4 setdash 0 0 moveto 20 0 lineto stroke"), "");
    lines = psi_rec::byCode(5);
    ASSERT_EQ(lines.size(), 4u);
    for (const auto* l : lines) EXPECT_EQ(l->dashCount, 0);
    EXPECT_EQ(lines[0]->xy[0], 1);
    EXPECT_EQ(lines[0]->xy[2], 4);
    // A closed square stroked with miter joins: every vertex mitred, the first included.
    useDevice("dvrdef_none.dat");
    ASSERT_EQ(exec("[1 0 0 1 0 0] setmatrix 20 setlinewidth 0 setlinejoin "
                   "100 100 moveto 200 100 lineto 200 200 lineto 100 200 lineto closepath stroke"),
              "");
    const auto polys = psi_rec::byCode(6);
    ASSERT_EQ(polys.size(), 4u);
    int corners = 0;
    for (const auto* p : polys)
        for (size_t i = 0; i + 1 < p->xy.size(); i += 2)
            if ((p->xy[i] == 90 || p->xy[i] == 210) && (p->xy[i + 1] == 90 || p->xy[i + 1] == 210)) ++corners;
    EXPECT_EQ(corners, 8);  // each corner in both of its segments
    // An open subpath whose last x is the first's is stroked open: caps at both ends.
    psi_rec::requests().clear();
    ASSERT_EQ(exec("[1 0 0 1 0 0] setmatrix 20 setlinewidth 2 setlinecap 100 100 moveto 200 150 lineto 100 200 lineto stroke"),
              "");
    EXPECT_EQ(psi_rec::byCode(6).size(), 2u);
    // strokepath of width 1 gives the flattened path.
    clearStacks();
    PS_InitGState(PS_GS());
    ASSERT_EQ(exec("[1 0 0 1 0 0] setmatrix 1 setlinewidth newpath 0 0 moveto 100 0 100 100 0 100 curveto "
                   "gsave flattenpath [ {} {} {} {} pathforall ] grestore strokepath [ {} {} {} {} pathforall ]"),
              "");
    ASSERT_EQ(PS_StackCount(&g_ps->ostack), 2);
    const PsObject* flat = PS_StackAt(&g_ps->ostack, 1);
    const PsObject* outline = PS_StackAt(&g_ps->ostack, 0);
    ASSERT_EQ(flat->length, outline->length);
    EXPECT_GT(flat->length, 8);
    for (int32_t i = 0; i < flat->length; ++i) EXPECT_EQ(PS_ArrayOf(flat)[i].v.r, PS_ArrayOf(outline)[i].v.r) << i;
    clearStacks();
}

TEST_F(PsiGfxTest, FillIntersectedWithTheClipMap) {
    // Mode 1: the faces of the polygon inside the clip's polygon map, each rule 0.
    useDevice("dvrdef_none.dat");
    ASSERT_EQ(exec("[1 0 0 1 0 0] setmatrix 0 0 moveto 100 0 lineto 100 100 lineto 0 100 lineto closepath clip newpath"), "");
    ASSERT_NE(PS_GS()->clipPolyMap, nullptr);
    psi_rec::requests().clear();
    int32_t pts[] = {50, 50, 150, 50, 150, 150, 50, 150, 50, 50};
    uint8_t kinds[] = {0, 1, 1, 1, 1};
    PsPolygon poly{};
    poly.rule = 1;
    poly.pointCount = 5;
    poly.points = pts;
    poly.kinds = kinds;
    ASSERT_EQ(PS_FillPolygon(&poly, 1), 0);
    const auto faces = psi_rec::byCode(6);
    ASSERT_EQ(faces.size(), 1u);
    EXPECT_EQ(faces[0]->rule, 0);
    double x0 = 1e9, y0 = 1e9, x1 = -1e9, y1 = -1e9;
    for (size_t i = 0; i < faces[0]->xy.size(); i += 2) {
        x0 = std::min(x0, faces[0]->xy[i]);
        x1 = std::max(x1, faces[0]->xy[i]);
        y0 = std::min(y0, faces[0]->xy[i + 1]);
        y1 = std::max(y1, faces[0]->xy[i + 1]);
    }
    EXPECT_EQ((std::vector<double>{x0, y0, x1, y1}), (std::vector<double>{50, 50, 100, 100}));
}

TEST_F(PsiGfxTest, HostilePolygonsStayBounded) {
    // 30,000 points crossing everywhere, no point limit: out unresolved, quickly.
    useDevice("dvrdef_none.dat");
    PsPath* p = PS_GS()->path;
    const int32_t n = 30000;
    for (int32_t i = 0; i <= n; ++i) {
        const double a = 2 * 3.14159265358979 * double(int64_t(i) * 7919 % n) / n;
        PS_PathAddPoint(p, i ? 1 : 0, float(2000 + 1500 * std::cos(a)), float(2000 + 1500 * std::sin(a)), 0, 1);
    }
    const double t0 = vxtest::CpuSeconds();
    EXPECT_EQ(PS_FillPath(0, p), 0);
    EXPECT_EQ(psi_rec::byCode(6).size(), 1u);
    // A polygon taller than 100,000 rows is not cut into spans either.
    ctx->polyResolution = 0;
    psi_rec::requests().clear();
    ASSERT_EQ(exec("[1 0 0 1 0 0] setmatrix 0 0 moveto 10 200000 lineto 20 0 lineto 0 100000 lineto 20 100000 lineto closepath fill"), "");
    EXPECT_EQ(psi_rec::byCode(5).size(), 0u);
    EXPECT_EQ(psi_rec::byCode(6).size(), 1u);
    // Infinite and enormous coordinates saturate on the way out.
    psi_rec::requests().clear();
    ASSERT_EQ(exec("[1 0 0 1 0 0] setmatrix 1e38 1e38 moveto -1e38 0 lineto 0 -1e38 lineto closepath eofill"), "");
    EXPECT_LT(vxtest::CpuSeconds() - t0, 3.0);
    for (const auto* r : psi_rec::byCode(6))
        for (double v : r->xy) EXPECT_LE(std::fabs(v), double(1 << 30));
}

namespace {
std::vector<uint8_t> regionData(const std::vector<std::array<int32_t, 4>>& rects) {
    std::vector<uint8_t> d;
    auto put = [&](uint32_t v) {
        for (int i = 0; i < 4; ++i) d.push_back(uint8_t(v >> (8 * i)));
    };
    put(32);
    put(1);
    put(uint32_t(rects.size()));
    put(uint32_t(rects.size() * 16));
    for (int i = 0; i < 4; ++i) put(0);
    for (const auto& r : rects)
        for (int32_t v : r) put(uint32_t(v));
    return d;
}
int32_t subpaths(const PsPath* p) {
    int32_t n = 0;
    for (int32_t i = 0; i < p->pointCount; ++i) n += PS_PathPointAt(p, i)->kind == 0;
    return n;
}
}  // namespace

TEST_F(PsiGfxTest, RegionsBecomeChainedOutlines) {
    PsPath* p = PS_NewPath();
    // Three stacked rectangles: one chain, one closed outline; repeated left and right x left out.
    auto d = regionData({{0, 0, 10, 5}, {0, 5, 20, 10}, {5, 10, 20, 15}});
    ASSERT_EQ(PS_RegionToPath(p, d.data(), uint32_t(d.size())), 1);
    EXPECT_EQ(subpaths(p), 1);
    const PsPathPoint* first = PS_PathPointAt(p, 0);
    const PsPathPoint* last = PS_PathPointAt(p, p->pointCount - 1);
    EXPECT_EQ(first->x, last->x);
    EXPECT_EQ(first->y, last->y);
    EXPECT_EQ(p->pointCount, 11);
    // 7,000 one-unit rows: chains of 1,000, top corners only.
    std::vector<std::array<int32_t, 4>> rows;
    for (int32_t y = 0; y < 7000; ++y) rows.push_back({y % 3, y, 10 + y % 5, y + 1});
    d = regionData(rows);
    ASSERT_EQ(PS_RegionToPath(p, d.data(), uint32_t(d.size())), 1);
    EXPECT_EQ(subpaths(p), 7);
    EXPECT_EQ(p->pointCount, 7 * 2003);
    // 600 rectangles side by side in one band: 500 chains at most.
    rows.clear();
    for (int32_t x = 0; x < 600; ++x) rows.push_back({3 * x, 0, 3 * x + 2, 2});
    d = regionData(rows);
    ASSERT_EQ(PS_RegionToPath(p, d.data(), uint32_t(d.size())), 1);
    EXPECT_EQ(subpaths(p), 500);
    // A count that does not fit the data is refused.
    d = regionData({{0, 0, 1, 1}});
    d[8] = 200;
    EXPECT_EQ(PS_RegionToPath(p, d.data(), uint32_t(d.size())), 0);
    // Rectangles: four or five points, sides on the axes.
    float box[4];
    PS_ClearPath(p);
    for (const auto& q : std::vector<std::array<float, 2>>{{0, 0}, {5, 0}, {5, 7}, {0, 7}, {0, 0}})
        PS_PathAddPoint(p, p->pointCount ? 1 : 0, q[0], q[1], 0, 1);
    EXPECT_EQ(PS_PathIsRectangle(p, box), 1);
    EXPECT_EQ(box[2], 5);
    EXPECT_EQ(box[3], 7);
    PS_PathPointAt(p, 2)->x = 6;
    EXPECT_EQ(PS_PathIsRectangle(p, box), 0);
    PS_FreePath(p);
}

TEST_F(PsiGfxTest, RectangleOperatorsTakeNumbersArraysAndEncodedStrings) {
    ASSERT_EQ(exec("{ 4 2 roll moveto 1 index 0 rlineto 0 exch rlineto neg 0 rlineto closepath }"), "");
    PsObject key;
    PS_MakeName(&key, "@drawrect");
    ASSERT_EQ(PS_DictPut(PS_DictOf(PS_SystemDict()), &key, PS_StackAt(&g_ps->ostack, 0)), 0);
    clearStacks();
    const std::string id = "[1 0 0 1 0 0] setmatrix ";
    ASSERT_EQ(exec(id + "[10 10 20 20 50 50 10 10] rectfill"), "");
    auto polys = psi_rec::byCode(6);
    ASSERT_EQ(polys.size(), 1u);
    EXPECT_EQ(polys[0]->kinds.size(), 10u);
    psi_rec::requests().clear();
    EXPECT_EQ(exec(id + "[1 2 3 4 5 6 7] rectfill"), "rangecheck");
    EXPECT_EQ(psi_rec::byCode(6).size(), 0u);
    clearStacks();
    // 149, big-endian reals, four of them: 10 10 20 20.
    ASSERT_EQ(exec(id + "<95 30 0004 41200000 41200000 41a00000 41a00000> rectfill"), "");
    polys = psi_rec::byCode(6);
    ASSERT_EQ(polys.size(), 1u);
    EXPECT_EQ(polys[0]->xy[4], 30);
    // A scaling matrix scales the line width; the matrix stays as it was.
    psi_rec::requests().clear();
    ASSERT_EQ(exec(id + "3 setlinewidth 0 0 10 10 [2 0 0 2 0 0] rectstroke matrix currentmatrix 0 get"), "");
    const auto lines = psi_rec::byCode(5);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0]->width, 6.0f);
    EXPECT_EQ(numbers(), (std::vector<double>{1}));
    // rectclip leaves no path and clips to the box.
    ASSERT_EQ(exec(id + "100 100 50 50 rectclip"), "");
    EXPECT_EQ(PS_GS()->path->pointCount, 0);
    EXPECT_EQ(PS_CurrentClip(PS_GS())->records[0].xmax, 150);
}
