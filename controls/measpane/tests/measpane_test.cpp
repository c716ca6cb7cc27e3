// The measurement control: geometry and units as tables, the degenerate figures refused,
// the tool and units in the settings, and the members that need binding.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <string>
#include <vector>

#include "fake_view.h"
#include "measpane_fixture.h"
#include "measpane_control.h"
#include "measpane_engine.h"
#include "os/folders.h"
#include "vx/cfg.h"
#include "vx/cfg_rec.h"

namespace {

using namespace os::com;
using namespace vx::measpane;


// Values the stubbed 3D tools entry was called with, in call order. The stub is a lambda without
// captures, so it needs a variable at file level to write to; SetUp empties it, or calls from an
// earlier test would count.
std::vector<int32_t> g_shown3D;

// The loop fills the storage from offset 0 whatever the lower bound is: the bound changes only how
// the array is indexed, so the same numbers can be passed as a 0-based or a 1-based array.
Variant Doubles(const std::vector<double>& v, int32_t lower = 0) {
    SafeArray* a = SafeArrayCreateVector(VT_R8, lower, uint32_t(v.size()));
    for (size_t i = 0; i < v.size(); ++i) static_cast<double*>(a->data)[i] = v[i];
    return Variant::OwnArray(a, VT_R8);
}

class MeasWinTest : public ::testing::Test {
protected:
    void SetUp() override {
        meastest::EngineHeld::FreshSettings();
        RegisterTypeLib(&QUORELMEASUREMENTLib_Library());
        ResetEngineEntries();
        g_shown3D.clear();
        // Set after ResetEngineEntries, so the reset cannot take the stub out again.
        Engine().show3DMeasurementToolsWindow = [](int32_t v) {
            g_shown3D.push_back(v);
            return 0;
        };
        ASSERT_EQ(CreateObject<MeasWin>(nullptr, IID_IMeasWin, control_.put_void()), S_OK);
    }
    void TearDown() override {
        // The reference is dropped before the live count is read at the end; an object still
        // counted there means that some call in the test kept a reference.
        control_.reset();
        ResetEngineEntries();
        const TypeLibDesc& d = QUORELMEASUREMENTLib_Library();
        UnRegisterTypeLib(d.libid, d.major, d.minor, d.lcid);
        EXPECT_EQ(MeasWin::live, 0);
    }
    Ptr<IMeasWin> control_;
};

TEST_F(MeasWinTest, GeometryTable) {
    double r = -1;
    Variant square = Doubles({0, 0, 4, 0, 4, 3, 0, 3});
    ASSERT_EQ(control_->GetPolygonArea(&square, &r), S_OK);
    EXPECT_DOUBLE_EQ(r, 12);
    // The same 4 by 3 rectangle walked the other way round. The signed sum of the cross products
    // changes sign with the direction, so 12 for both shows that the sign is dropped.
    Variant reversed = Doubles({0, 3, 4, 3, 4, 0, 0, 0});
    ASSERT_EQ(control_->GetPolygonArea(&reversed, &r), S_OK);
    EXPECT_DOUBLE_EQ(r, 12);
    ASSERT_EQ(control_->GetPolygonArea(nullptr, &r), S_OK);
    EXPECT_EQ(r, 0);
    ASSERT_EQ(control_->GetDistance(0, 0, 3, 4, &r), S_OK);
    EXPECT_DOUBLE_EQ(r, 5);
    // The chord is 2 and the radius 1, so the angle is 2·asin(1) = pi: the arc is pi long and the
    // pie's area is half of radius² times the angle, pi/2.
    ASSERT_EQ(control_->GetArcLength(1, 0, -1, 0, 1, &r), S_OK);
    EXPECT_NEAR(r, std::numbers::pi, 1e-12);
    ASSERT_EQ(control_->GetPieArea(1, 0, -1, 0, 1, &r), S_OK);
    EXPECT_NEAR(r, std::numbers::pi / 2, 1e-12);
    // A quarter circle, and a chord on a vertical line.
    ASSERT_EQ(control_->GetArcLength(1, 0, 0, 1, 1, &r), S_OK);
    EXPECT_NEAR(r, std::numbers::pi / 2, 1e-12);
    ASSERT_EQ(control_->GetArcLength(0, 1, 0, -1, 1, &r), S_OK);
    EXPECT_NEAR(r, std::numbers::pi, 1e-12);
}

TEST_F(MeasWinTest, DegenerateFiguresAreRefusedNeverNaN) {
    struct Arc {
        double x1, y1, x2, y2, radius;
    };
    // With a chord of 4 and a radius of 1 the half angle would be asin(2), which is NaN. A NaN
    // radius fails every ordinary comparison, so a test for "not above zero" written as radius <=
    // 0 would let it through.
    for (const Arc& a : std::vector<Arc>{{0, 0, 0, 0, 1},   // coincident points
                                         {0, 0, 4, 0, 1},   // radius below half the chord
                                         {0, 0, 0, 4, 1},   // the same on a vertical chord
                                         {0, 0, 1, 0, 0},   // no radius
                                         {0, 0, 1, 0, -2},  // a negative one
                                         {0, 0, 1, 0, NAN}}) {
        double r = 42;
        EXPECT_EQ(control_->GetArcLength(a.x1, a.y1, a.x2, a.y2, a.radius, &r), E_INVALIDARG) << a.x2 << " " << a.radius;
        EXPECT_EQ(control_->GetPieArea(a.x1, a.y1, a.x2, a.y2, a.radius, &r), E_INVALIDARG);
        EXPECT_EQ(r, 42);
    }
    double r = 42;
    // Five numbers leave the last x without its y.
    Variant odd = Doubles({0, 0, 4, 0, 4});
    EXPECT_EQ(control_->GetPolygonArea(&odd, &r), E_INVALIDARG);
    // Three complete points, so the lower bound of 1 is the only reason to refuse them.
    Variant shifted = Doubles({0, 0, 4, 0, 4, 3}, 1);
    EXPECT_EQ(control_->GetPolygonArea(&shifted, &r), E_INVALIDARG);
    SafeArrayBound two[2] = {{2, 0}, {2, 0}};
    Variant square = Variant::OwnArray(SafeArrayCreate(VT_R8, 2, two), VT_R8);
    EXPECT_EQ(control_->GetPolygonArea(&square, &r), E_INVALIDARG);
    // A value that is no array gives S_FALSE, not the error of a malformed array; the 42 checked
    // below has to survive all four calls.
    Variant text = Variant::Str("0,0");
    EXPECT_EQ(control_->GetPolygonArea(&text, &r), S_FALSE);
    EXPECT_EQ(r, 42);
}

TEST_F(MeasWinTest, UnitConversionTable) {
    struct Row {
        int32_t in;
        double value;
        int32_t out;
        HRESULT hr;
        double want;
    };
    // Units 16 and 32 are refused on either side with the control's own code -30; for those rows
    // the result is not compared.
    for (const Row& row : std::vector<Row>{{1, 1.0, 2, S_OK, 2.54},
                                           {2, 2.54, 1, S_OK, 1.0},
                                           {1, 1.0, 5, S_OK, 25.4},
                                           {4, 1.0, 1, S_OK, 12.0},
                                           {1, 1.0, 7, S_OK, 72.0},
                                           {1, 1.0, 16, HRESULT(-30), 0},
                                           {32, 1.0, 1, HRESULT(-30), 0}}) {
        double r = 0;
        EXPECT_EQ(control_->UnitConversion(row.in, row.value, row.out, &r), row.hr) << row.in << "->" << row.out;
        if (row.hr == S_OK) EXPECT_NEAR(r, row.want, 1e-9) << row.in << "->" << row.out;
    }
}

TEST_F(MeasWinTest, ToolIsKeptInTheMeasurementSettings) {
    int32_t v = 0;
    ASSERT_EQ(control_->get_MeasurementTool(&v), S_OK);
    EXPECT_EQ(v, 8) << "TOOL_PGON by default";
    ASSERT_EQ(control_->put_MeasurementTool(1), S_OK);
    auto* s = static_cast<CFG_MeasurementWindowSettings*>(CFG_GetDefaults(CFG_MEASUREMENT_WINDOW, 0));
    ASSERT_NE(s, nullptr);
    // The settings hold the tool as 1234 plus the control's number: 1 becomes 1235 and 8 becomes
    // 1242. Only 1 to 8 are taken, and a refused 0 or 9 leaves the stored tool alone.
    EXPECT_EQ(s->tool, 1235);
    ASSERT_EQ(control_->get_MeasurementTool(&v), S_OK);
    EXPECT_EQ(v, 1);
    EXPECT_EQ(control_->put_MeasurementTool(9), HRESULT(-4));
    EXPECT_EQ(control_->put_MeasurementTool(0), HRESULT(-4));
    EXPECT_EQ(s->tool, 1235);
    ASSERT_EQ(control_->put_MeasurementTool(8), S_OK);
    EXPECT_EQ(static_cast<CFG_MeasurementWindowSettings*>(CFG_GetDefaults(CFG_MEASUREMENT_WINDOW, 0))->tool, 1242);
}

// Without an active document window only the value is checked; the units read as pixel.
TEST_F(MeasWinTest, UnitsValuesAreCheckedWithoutAWindow) {
    // A value is a linear unit from 1 to 12 plus at most one of 16 and 32. So 48 fails for having
    // both and no linear unit, and 45 because 32 + 13 leaves 13.
    for (int32_t value : {0, 13, 15, 48, 45, 64, -1}) EXPECT_EQ(control_->put_MeasurementUnits(value), HRESULT(-4)) << value;
    for (int32_t value : {1, 12, 16 + 2, 32 + 11}) EXPECT_EQ(control_->put_MeasurementUnits(value), S_OK) << value;
    int32_t v = 0;
    ASSERT_EQ(control_->get_MeasurementUnits(&v), S_OK);
    EXPECT_EQ(v, 3);
    const std::vector<std::pair<std::pair<int32_t, int32_t>, int32_t>> table = {
        {{0, 0}, 3}, {{1, 16}, 17}, {{2, 17}, 34}, {{3, 0}, 5}, {{4, 0}, 6}, {{5, 16}, 20},
        {{6, 0}, 7}, {{7, 0}, 8}, {{8, 0}, 9}, {{10, 17}, 43}, {{11, 0}, 0}};
    // The engine's angular 16 adds 16 and its 17 adds 32: engine units 2 and 17 give 2 + 32 = 34.
    // An engine linear unit without a counterpart gives 0.
    for (auto [engine, want] : table) EXPECT_EQ(UnitsFromEngine(engine.first, engine.second), want) << engine.first;
    // Each linear unit survives the way to the engine and back except 12, which comes back as 1.
    for (int32_t value = 1; value <= 12; ++value)
        EXPECT_EQ(UnitsFromEngine(LinearUnitToEngine(value), 0), value == 12 ? 1 : value) << value;
}

TEST_F(MeasWinTest, WindowMembersWaitForBinding) {
    EXPECT_EQ(control_->BindToViewControl(nullptr), S_FALSE);
    // Before binding these calls succeed without doing anything, which the empty list of stub
    // calls below confirms.
    EXPECT_EQ(control_->put_ShowMeasurementWindow(1), S_OK);
    EXPECT_EQ(control_->Show3DMeasurementTools(1), S_OK);
    EXPECT_TRUE(g_shown3D.empty());
    int32_t v = 7;
    EXPECT_EQ(control_->get_ShowMeasurementWindow(&v), S_OK);
    EXPECT_EQ(v, 0);
    vx::ctltest::FakeView view;
    ASSERT_EQ(control_->BindToViewControl(&view), S_OK);
    EXPECT_EQ(view.refs, 1) << "the view is not kept";
    EXPECT_EQ(control_->Show3DMeasurementTools(30), S_OK);
    EXPECT_EQ(g_shown3D, std::vector<int32_t>{30});
    v = 7;
    EXPECT_EQ(control_->Get3DMeasurementToolsShown(&v), S_OK);
    EXPECT_EQ(v, 0);
    double x = 5;
    EXPECT_EQ(control_->GetSnapPtX(1, 1, 1, &x), S_FALSE) << "no active document window";
    EXPECT_EQ(x, 5);
}

} // namespace
