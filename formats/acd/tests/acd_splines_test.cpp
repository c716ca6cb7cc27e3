// Splines: SPLINE entities that ezdxf writes, sampled here and by ezdxf.math.BSpline at the
// same parameters; fitted curves against scipy's CubicSpline; the limits and degenerate data.
#include "acd_test_env.h"
#include "driver/acd_converters.h"
#include "driver/acd_driver.h"
#include "driver/acd_entries.h"
#include "entities/acd_splines.h"
#include "vx/flr.h"

#include <cmath>
#include <cstdio>
#include <array>
#include <map>
#include <sstream>
#include <vector>

namespace {

// Checks the spline code both through direct calls to acd_SampleNurbsCurve and acd_FitCubicSpline
// and through SPLINE entities read from DXF drawings. For the peer cases ezdxf_splines.py prints
// the expected numbers, and they are skipped when the Python module is not there. To see what the
// reader hands over, a test puts its own converter into the ACD_CV_SPLINE slot, reads the drawing,
// resets the table and compares what the converter stored in a global vector. A second read with
// the table reset then checks the sizes of the polylines drawn.
bool Have(const char* module) { return acdtest::HavePython(module); }

using acdtest::Shell;

using Points = std::vector<std::array<double, 3>>;

// What the scripted converter sampled, SPLINE by SPLINE.
std::vector<Points> g_sampled;

// Reports success even when the sampling fails: the failed curve leaves an empty entry, so
// g_sampled stays in step with the expected curves and the size comparison shows which one failed.
int32_t Sample(AcdEntityHeader*, AcdEntityBody* body, int32_t*, int32_t) {
    const auto* b = static_cast<const AcdSplineBody*>(body);
    Points out(ACD_CURVE_CAPACITY);
    int32_t count = ACD_CURVE_CAPACITY;
    // count goes in as the room in points and comes back as the number written. The cast relies on
    // std::array<double, 3> being laid out as three plain doubles.
    const int32_t r = acd_SampleNurbsCurve(b->degree, b->controlCount, b->controlPoints, b->weights, b->knots,
                                           reinterpret_cast<double(*)[3]>(out.data()), &count);
    out.resize(r == 0 ? size_t(count) : 0);
    g_sampled.push_back(out);
    return 0;
}

class Splines : public acdtest::Engine {
protected:
    int32_t Read(const std::string& path) {
        OBJ_Object* layer = NewLayer();
        if (!layer) return -9999;
        // Kept for PolylineSizes, which looks at the last drawing read. NewLayer destroys the page
        // before it, so elements of an earlier read must not be used any more.
        layer_ = layer;
        const int32_t r = acdtest::ReadDxfFile(layer, path);
        return r;
    }
    // Sizes in drawing order, from the top level only; polylines inside groups are not counted.
    std::vector<uint32_t> PolylineSizes() {
        std::vector<uint32_t> out;
        EEL_EDTDESC* d = Edit(layer_);
        if (!d || !d->root) return out;
        for (EEL_OBJECT* e = d->root->u.group.first; e; e = e->next)
            if (EGF_GetObjectClass(e) == EEL_CLASS_POLYLINE) out.push_back(e->u.polyline.pointCount);
        return out;
    }
    OBJ_Object* layer_ = nullptr;
};

TEST_F(Splines, NurbsSamplesEqualEzdxfsBSpline) {
    if (!Have("ezdxf")) GTEST_SKIP() << "no python3-ezdxf";
    const std::string path = acdtest::SharedDir() + "/splines.dxf";
    // Shell returns after the script has closed its output, so the drawing at path has to be
    // complete before Read opens it.
    std::istringstream in(Shell("/usr/bin/python3 " VX_TEST_SOURCE_DIR "/ezdxf_splines.py nurbs " + path));
    std::vector<std::pair<std::string, Points>> want;
    std::string tag, name;
    size_t n = 0;
    while (in >> tag >> name >> n) {
        ASSERT_EQ(tag, "CURVE");
        Points p(n);
        for (auto& q : p) in >> q[0] >> q[1] >> q[2];
        want.emplace_back(name, p);
    }
    ASSERT_EQ(want.size(), 4u);
    acd::Converters()[ACD_CV_SPLINE] = Sample;
    g_sampled.clear();
    // The result is held back until the converters are reset: an ASSERT returns at once and would
    // leave Sample in the table for the tests that follow.
    const int32_t r = Read(path);
    acd::ResetConverters();
    ASSERT_EQ(r, 0) << Log();
    ASSERT_EQ(g_sampled.size(), want.size());
    for (size_t c = 0; c < want.size(); ++c) {
        SCOPED_TRACE(want[c].first);
        ASSERT_EQ(g_sampled[c].size(), want[c].second.size());
        for (size_t i = 0; i < want[c].second.size(); ++i)
            for (int k = 0; k < 3; ++k) {
                const double w = want[c].second[i][k];
                // Relative for large values and absolute for small ones: 250 may be off by 2.5e-7,
                // 0.01 by 1e-9.
                ASSERT_NEAR(g_sampled[c][i][k], w, 1e-9 * std::max(1.0, fabs(w))) << i << " " << k;
            }
    }
    // The converter draws one polyline of the samples each; the long one at 21 a span.
    ASSERT_EQ(Read(path), 0) << Log();
    // 93 is 3 spans of 31 points. 18900 is 900 spans of 21, since a curve of more than 880 spans
    // gets the coarser step.
    EXPECT_EQ(PolylineSizes(), (std::vector<uint32_t>{93, 93, 93, 18900}));
}

// What the scripted converter was given, SPLINE by SPLINE: fit points and end tangents.
struct FitData {
    Points fit;
    std::array<double, 3> start, end;
};
std::vector<FitData> g_fits;

int32_t KeepFit(AcdEntityHeader*, AcdEntityBody* body, int32_t*, int32_t) {
    const auto* b = static_cast<const AcdSplineBody*>(body);
    FitData d{};
    // A spline without fit points may have a null pointer here; the loop then does not run and the
    // entry keeps an empty list.
    for (int16_t i = 0; b->fitPoints && i < b->fitCount; ++i) d.fit.push_back({b->fitPoints[i][0], b->fitPoints[i][1], b->fitPoints[i][2]});
    for (int k = 0; k < 3; ++k) d.start[k] = b->startTangent[k], d.end[k] = b->endTangent[k];
    g_fits.push_back(d);
    return 0;
}

// ezdxf's add_spline writes fit points alone: the import keeps them and their tangents, and
// draws the curve through them.
TEST_F(Splines, SplinesOfFitPointsAloneAreDrawnThroughThem) {
    if (!Have("ezdxf")) GTEST_SKIP() << "no python3-ezdxf";
    const std::string path = acdtest::SharedDir() + "/fitted.dxf";
    std::istringstream in(Shell("/usr/bin/python3 " VX_TEST_SOURCE_DIR "/ezdxf_splines.py fitted " + path));
    std::vector<FitData> want;
    std::string tag, name;
    size_t n = 0;
    while (in >> tag >> name >> n) {
        ASSERT_EQ(tag, "FITTED");
        FitData d{};
        d.fit.resize(n);
        for (auto& q : d.fit) in >> q[0] >> q[1] >> q[2];
        in >> d.start[0] >> d.start[1] >> d.start[2] >> d.end[0] >> d.end[1] >> d.end[2];
        want.push_back(d);
    }
    ASSERT_EQ(want.size(), 2u);
    acd::Converters()[ACD_CV_SPLINE] = KeepFit;
    g_fits.clear();
    const int32_t r = Read(path);
    acd::ResetConverters();
    ASSERT_EQ(r, 0) << Log();
    ASSERT_EQ(g_fits.size(), want.size());
    for (size_t c = 0; c < want.size(); ++c) {
        SCOPED_TRACE(c);
        ASSERT_EQ(g_fits[c].fit.size(), want[c].fit.size());
        for (size_t i = 0; i < want[c].fit.size(); ++i)
            for (int k = 0; k < 3; ++k) EXPECT_DOUBLE_EQ(g_fits[c].fit[i][k], want[c].fit[i][k]);
        for (int k = 0; k < 3; ++k) {
            EXPECT_DOUBLE_EQ(g_fits[c].start[k], want[c].start[k]);
            EXPECT_DOUBLE_EQ(g_fits[c].end[k], want[c].end[k]);
        }
    }
    // Drawn: one polyline each, 31 points an interval.
    ASSERT_EQ(Read(path), 0) << Log();
    EXPECT_EQ(PolylineSizes(), (std::vector<uint32_t>{4 * 31, 3 * 31}));
}

TEST_F(Splines, FittedCurvesEqualScipysCubicSpline) {
    if (!Have("scipy")) GTEST_SKIP() << "no python3-scipy";
    std::istringstream in(Shell("/usr/bin/python3 " VX_TEST_SOURCE_DIR "/ezdxf_splines.py fit"));
    std::string tag, name;
    size_t n = 0;
    int cases = 0;
    while (in >> tag >> name >> n) {
        SCOPED_TRACE(name);
        ++cases;
        // n fit points make n - 1 intervals of 31 samples: 5 points give 124, 4 give 93.
        Points fit(n), want((n - 1) * 31);
        double st[3], et[3];
        for (auto& q : fit) in >> q[0] >> q[1] >> q[2];
        in >> st[0] >> st[1] >> st[2] >> et[0] >> et[1] >> et[2];
        for (auto& q : want) in >> q[0] >> q[1] >> q[2];
        Points out(want.size());
        int32_t count = int32_t(out.size());
        ASSERT_EQ(acd_FitCubicSpline(int32_t(n), reinterpret_cast<const double(*)[3]>(fit.data()), &count,
                                     reinterpret_cast<double(*)[3]>(out.data()), st, et),
                  0);
        ASSERT_EQ(size_t(count), want.size());
        for (size_t i = 0; i < want.size(); ++i)
            for (int k = 0; k < 3; ++k) ASSERT_NEAR(out[i][k], want[i][k], 1e-9) << i << " " << k;
    }
    // If the script printed nothing, the loop above would not run and no comparison could fail;
    // the count catches that.
    EXPECT_EQ(cases, 3);
}

TEST_F(Splines, LimitsAndDegenerateCurves) {
    Points out(ACD_CURVE_CAPACITY);
    auto* buffer = reinterpret_cast<double(*)[3]>(out.data());
    // A clamped cubic of 4 control points: one span of 31, from the first control point to the last.
    const double ctrl[4][3] = {{0, 0, 0}, {1, 2, 0}, {3, 2, 0}, {4, 0, 1}};
    const double w[4] = {1, 1, 1, 1};
    // A curve needs controls + degree + 1 knots, here 4 + 3 + 1 = 8. Only the step from knot 3 to
    // knot 4 has any length, which makes the single span. Its 31 samples include both ends, so
    // sample 0 is the first control point and sample 30 the last.
    const double knots[8] = {0, 0, 0, 0, 1, 1, 1, 1};
    int32_t count = ACD_CURVE_CAPACITY;
    ASSERT_EQ(acd_SampleNurbsCurve(3, 4, ctrl, w, knots, buffer, &count), 0);
    ASSERT_EQ(count, 31);
    EXPECT_EQ(out[0][0], 0);
    EXPECT_EQ(out[30][0], 4);
    EXPECT_EQ(out[30][2], 1);
    // No span: nothing; weights that cancel: those samples are left out.
    count = ACD_CURVE_CAPACITY;
    // Three control points of degree 3 leave 3 - 3 = 0 spans. That counts as success with no
    // points, not as an error.
    EXPECT_EQ(acd_SampleNurbsCurve(3, 3, ctrl, w, knots, buffer, &count), 0);
    EXPECT_EQ(count, 0);
    const double zero[4] = {0, 0, 0, 0};
    count = ACD_CURVE_CAPACITY;
    EXPECT_EQ(acd_SampleNurbsCurve(3, 4, ctrl, zero, knots, buffer, &count), 0);
    EXPECT_EQ(count, 0);
    // Past 1,300 spans the curve fails; past 880 it takes 21 points a span.
    std::vector<double> many(1400 * 3, 0.0), mw(1400, 1.0), mk(1404 + 1);
    for (size_t i = 0; i < mk.size(); ++i) mk[i] = double(i);
    for (const auto& [ctrlCount, result, points] : std::vector<std::array<int32_t, 3>>{
             {880 + 3, 0, 880 * 31}, {881 + 3, 0, 881 * 21}, {1300 + 3, 0, 1300 * 21}, {1301 + 3, -6403, 0}}) {
        // count is both input and output, so it is set anew before every call; otherwise the last
        // result would become the room for the next curve. The largest result is 1300 * 21 = 27300
        // points.
        count = ACD_CURVE_CAPACITY;
        EXPECT_EQ(acd_SampleNurbsCurve(3, ctrlCount, reinterpret_cast<const double(*)[3]>(many.data()), mw.data(),
                                       mk.data(), buffer, &count),
                  result)
            << ctrlCount;
        EXPECT_EQ(count, points) << ctrlCount;
    }
    // Fit points: more than 881 fail; repeated points are passed over; two points make a line.
    Points fit(900);
    for (size_t i = 0; i < fit.size(); ++i) fit[i] = {double(i), double(i % 3), 0};
    const auto* f = reinterpret_cast<const double(*)[3]>(fit.data());
    count = ACD_CURVE_CAPACITY;
    // 882 points make 881 intervals, one more than a fitted curve may have. The failure also sets
    // count to 0, so a caller cannot take old buffer contents for samples.
    EXPECT_EQ(acd_FitCubicSpline(882, f, &count, buffer, nullptr, nullptr), -6403);
    EXPECT_EQ(count, 0);
    count = ACD_CURVE_CAPACITY;
    EXPECT_EQ(acd_FitCubicSpline(881, f, &count, buffer, nullptr, nullptr), 0);
    EXPECT_EQ(count, 880 * 31);
    // The repeated point would make an interval of no length, where a division could give NaN;
    // hence the check for finite values. What remains is the line from (0, 0) to (3, 6), so y = 2x
    // holds at each sample.
    const double twice[3][3] = {{0, 0, 0}, {0, 0, 0}, {3, 6, 0}};
    count = ACD_CURVE_CAPACITY;
    ASSERT_EQ(acd_FitCubicSpline(3, twice, &count, buffer, nullptr, nullptr), 0);
    for (int32_t i = 0; i < count; ++i) {
        ASSERT_TRUE(std::isfinite(out[i][0]) && std::isfinite(out[i][1])) << i;
        EXPECT_NEAR(out[i][1], 2 * out[i][0], 1e-12) << i;
    }
}

} // namespace
