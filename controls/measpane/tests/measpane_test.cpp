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
#include "measpane_control.h"
#include "measpane_engine.h"
#include "os/folders.h"
#include "vx/cfg.h"
#include "vx/cfg_rec.h"

namespace {

using namespace os::com;
using namespace vx::measpane;

class EngineHeld : public ::testing::Environment {
public:
    void SetUp() override { vx::ctl::StartEngine(start_); }
    void TearDown() override { vx::ctl::StopEngine(start_); }

private:
    vx::ctl::EngineStart start_;
};
const auto* const g_engine = ::testing::AddGlobalTestEnvironment(new EngineHeld);

std::vector<int32_t> g_shown3D;

std::string NewTempDir() {
    const char* base = getenv("VX_TEST_TMP");
    std::string root = base && *base ? base : (getenv("TMPDIR") ? getenv("TMPDIR") : "/tmp");
    std::filesystem::create_directories(root);
    std::string t = root + "/measpane-XXXXXX";
    return mkdtemp(t.data()) ? t : std::string();
}

Variant Doubles(const std::vector<double>& v, int32_t lower = 0) {
    SafeArray* a = SafeArrayCreateVector(VT_R8, lower, uint32_t(v.size()));
    for (size_t i = 0; i < v.size(); ++i) static_cast<double*>(a->data)[i] = v[i];
    return Variant::OwnArray(a, VT_R8);
}

class MeasWinTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = NewTempDir();
        ASSERT_FALSE(dir_.empty());
        std::filesystem::create_directories(dir_ + "/windows");
        std::filesystem::create_directories(dir_ + "/appdata");
        std::ofstream(dir_ + "/windows/image.ini") << "";
        os::folders::SetWindows(dir_ + "/windows");
        os::folders::SetAppData(dir_ + "/appdata");
        RegisterTypeLib(&QUORELMEASUREMENTLib_Library());
        ResetEngineEntries();
        g_shown3D.clear();
        Engine().show3DMeasurementToolsWindow = [](int32_t v) {
            g_shown3D.push_back(v);
            return 0;
        };
        ASSERT_EQ(CreateObject<MeasWin>(nullptr, IID_IMeasWin, control_.put_void()), S_OK);
    }
    void TearDown() override {
        control_.reset();
        ResetEngineEntries();
        const TypeLibDesc& d = QUORELMEASUREMENTLib_Library();
        UnRegisterTypeLib(d.libid, d.major, d.minor, d.lcid);
        os::folders::SetWindows("");
        os::folders::SetAppData("");
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
        EXPECT_EQ(MeasWin::live, 0);
    }
    std::string dir_;
    Ptr<IMeasWin> control_;
};

TEST_F(MeasWinTest, GeometryTable) {
    double r = -1;
    Variant square = Doubles({0, 0, 4, 0, 4, 3, 0, 3});
    ASSERT_EQ(control_->GetPolygonArea(&square, &r), S_OK);
    EXPECT_DOUBLE_EQ(r, 12);
    Variant reversed = Doubles({0, 3, 4, 3, 4, 0, 0, 0});
    ASSERT_EQ(control_->GetPolygonArea(&reversed, &r), S_OK);
    EXPECT_DOUBLE_EQ(r, 12);
    ASSERT_EQ(control_->GetPolygonArea(nullptr, &r), S_OK);
    EXPECT_EQ(r, 0);
    ASSERT_EQ(control_->GetDistance(0, 0, 3, 4, &r), S_OK);
    EXPECT_DOUBLE_EQ(r, 5);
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
    Variant odd = Doubles({0, 0, 4, 0, 4});
    EXPECT_EQ(control_->GetPolygonArea(&odd, &r), E_INVALIDARG);
    Variant shifted = Doubles({0, 0, 4, 0, 4, 3}, 1);
    EXPECT_EQ(control_->GetPolygonArea(&shifted, &r), E_INVALIDARG);
    SafeArrayBound two[2] = {{2, 0}, {2, 0}};
    Variant square = Variant::OwnArray(SafeArrayCreate(VT_R8, 2, two), VT_R8);
    EXPECT_EQ(control_->GetPolygonArea(&square, &r), E_INVALIDARG);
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
    EXPECT_EQ(s->tool, 1235);
    ASSERT_EQ(control_->get_MeasurementTool(&v), S_OK);
    EXPECT_EQ(v, 1);
    EXPECT_EQ(control_->put_MeasurementTool(9), HRESULT(-4));
    EXPECT_EQ(control_->put_MeasurementTool(0), HRESULT(-4));
    EXPECT_EQ(s->tool, 1235);
    ASSERT_EQ(control_->put_MeasurementTool(8), S_OK);
    EXPECT_EQ(static_cast<CFG_MeasurementWindowSettings*>(CFG_GetDefaults(CFG_MEASUREMENT_WINDOW, 0))->tool, 1242);
}

TEST_F(MeasWinTest, UnitsTable) {
    struct Row {
        int32_t put;
        HRESULT hr;
        int32_t get;
    };
    for (const Row& row : std::vector<Row>{{18, S_OK, 18}, {13, HRESULT(-4), 18}, {12, S_OK, 17}, {34, S_OK, 34},
                                           {3, S_OK, 35}, {0, HRESULT(-4), 35}, {48, HRESULT(-4), 35},
                                           {45, HRESULT(-4), 35}}) {
        EXPECT_EQ(control_->put_MeasurementUnits(row.put), row.hr) << row.put;
        int32_t v = 0;
        ASSERT_EQ(control_->get_MeasurementUnits(&v), S_OK);
        EXPECT_EQ(v, row.get) << row.put;
    }
}

TEST_F(MeasWinTest, WindowMembersWaitForBinding) {
    EXPECT_EQ(control_->BindToViewControl(nullptr), S_FALSE);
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
}

} // namespace
