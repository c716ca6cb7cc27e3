// The renderer bound through the core's stubs, drawing lines and polylines into a 32-bit
// context, beside the engine's own drawing; its style records and helpers.
#include "ObjectBuilder.h"

#include "os/bitmap.h"
#include "os/gdi.h"
#include "os/gdiplus.h"
#include "os/module.h"
#include "vx/cfg.h"
#include "vx/com.h"
#include "vx/egf_draw.h"
#include "vx/stubs.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace gdi = os::gdi;
namespace gp = os::gdiplus;

namespace {

constexpr int kW = 200, kH = 120;

struct Canvas {
    gdi::HDC dc = gdi::CreateCompatibleDC(0);
    os::bitmap::HBITMAP bm = os::bitmap::CreateBitmap(kW, kH, 1, 32, nullptr);
    VXHANDLE old = 0;
    COM_GUI gui{};
    MPL_Map* map = MPL_AllocMap();
    SEL_DSP dsp{};
    Canvas() {
        old = VXHANDLE(gdi::SelectObject(dc, bm));
        gdi::PatBlt(dc, 0, 0, kW, kH, gdi::WHITENESS);
        gui.dc = VXHANDLE(dc);
        MPL_SetMap(1.0, 1.0, 0, 0, map);
        dsp.renderWord1 = dsp.renderWord2 = 1;
        dsp.more[EGF_DSP_UPDATE_RIGHT] = kW - 1;
        dsp.more[EGF_DSP_UPDATE_BOTTOM] = kH - 1;
    }
    ~Canvas() {
        MPL_FreeMap(map);
        gdi::SelectObject(dc, gdi::HGDIOBJ(old));
        gdi::DeleteObject(bm);
        gdi::DeleteDC(dc);
    }
    uint32_t At(int x, int y) { return gdi::GetPixel(dc, x, y); }
    void Clear() { gdi::PatBlt(dc, 0, 0, kW, kH, gdi::WHITENESS); }
    int Dark() {
        int n = 0;
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x) n += (At(x, y) & 0xFF) < 128;
        return n;
    }
};

// A device point's extended-work coordinates for the canvas map.
EEL_POINT Work(const Canvas& c, int x, int y) {
    MPL_Point d{x, y}, w{};
    MPL_PT_DISPtoXWORK(&d, &w, c.map);
    return w;
}

EEL_OBJECT* Line(const Canvas& c, int x1, int y1, int x2, int y2, double px = 1, uint32_t style = 0) {
    EEL_OBJECT* e = EEL_AllocObject(EEL_TYPE_LINE);
    e->u.line.start = Work(c, x1, y1);
    e->u.line.end = Work(c, x2, y2);
    e->u.line.line.width.unit = 0;
    e->u.line.line.width.value = MPL_SC_DISPtoXWORK(int32_t(px), c.map) / 4096.0;
    e->u.line.line.colour = 0xFFFFFF;   // shown black
    e->u.line.line.lineStyle = style;
    e->u.line.line.lineFlags = 1u << 3;   // flat caps
    e->u.line.dashScale = 1.0;
    return e;
}

class Renderer : public ::testing::Test {
protected:
    void SetUp() override {
        sys = static_cast<CFG_SystemSettings*>(CFG_GetDefaults(CFG_SYSTEM, 0));
        ASSERT_NE(sys, nullptr);
        sys->vectorRendererStarted = NVE_Startup();
        ASSERT_EQ(sys->vectorRendererStarted, 1) << "VX_nve.so bound with gdiplus.dll present";
    }
    void TearDown() override {
        gp::SetFailures(0);
        NVE_Shutdown();
        sys->vectorRendererStarted = 0;
    }
    int32_t Draw(Canvas& c, EEL_OBJECT* e, DOC_StyleRecord* styles = nullptr, CFG_DashRecord* dashes = nullptr) {
        return NVE_DrawObjects(&c.gui, e, styles, dashes, nullptr, 0, nullptr, c.map, &c.dsp, nullptr, 0);
    }
    CFG_SystemSettings* sys = nullptr;
};

TEST_F(Renderer, LinesDrawWhereTheEngineDrawsThemAndOtherClassesAnswerOne) {
    Canvas c;
    EEL_OBJECT* e = Line(c, 20, 40, 180, 40, 3);
    EXPECT_EQ(Draw(c, e), 1);
    EXPECT_EQ(c.At(100, 40), 0u);
    EXPECT_EQ(c.At(100, 30), 0xFFFFFFu);
    int ours = c.Dark();
    // The engine's own aliased drawing of the same element covers the same interior.
    c.Clear();
    EGF_DrwLine(&c.gui, e, nullptr, nullptr, c.map, &c.dsp, 0);
    int theirs = c.Dark();
    EXPECT_NEAR(ours, theirs, theirs * 0.05);
    EEL_OBJECT* group = EEL_AllocObject(EEL_TYPE_GROUP);
    c.Clear();
    EXPECT_EQ(Draw(c, group), 1);
    EXPECT_EQ(c.Dark(), 0);
    EEL_FreeObject(group);
    EEL_FreeObject(e);
}

TEST_F(Renderer, EdgeCasesOfLines) {
    Canvas c;
    struct Case {
        const char* what;
        uint32_t style, flags;
        bool inked;
    } cases[] = {
        {"solid", 0, 1u << 3, true},
        {"no outline", 253, 1u << 3, false},
        {"dots of the interface", 248, 1u << 3, true},
    };
    for (const Case& k : cases) {
        c.Clear();
        EEL_OBJECT* e = Line(c, 20, 60, 180, 60, 2, k.style);
        e->u.line.line.lineFlags = k.flags;
        Draw(c, e);
        EXPECT_EQ(c.Dark() > 0, k.inked) << k.what;
        EEL_FreeObject(e);
    }
    // A zero-length line is a dot one unit high.
    c.Clear();
    EEL_OBJECT* dot = Line(c, 50, 50, 50, 50, 1);
    Draw(c, dot);
    EXPECT_GT(c.Dark(), 0);
    EEL_FreeObject(dot);
}

TEST_F(Renderer, FailuresOfTheInterfaceAreContained) {
    Canvas c;
    gp::SetFailures(gp::kFailGraphics);
    EEL_OBJECT* e = Line(c, 20, 40, 180, 40, 3);
    EXPECT_EQ(Draw(c, e), 0);
    EXPECT_EQ(c.Dark(), 0);
    gp::SetFailures(0);
    int before = gp::LiveObjects();
    for (int i = 0; i < 1000; ++i) Draw(c, e);
    EXPECT_EQ(gp::LiveObjects(), before);
    EEL_FreeObject(e);
}

TEST(StyleRecords, ShortRecordsAreUnknownAndCountsAreClamped) {
    std::vector<uint8_t> bytes(204, 0);
    bytes[25] = 200;
    bytes[26] = 17;
    nve::GradientRecord g{};
    EXPECT_FALSE(nve::ReadGradientRecord(bytes.data(), 203, &g));
    ASSERT_TRUE(nve::ReadGradientRecord(bytes.data(), 204, &g));
    EXPECT_EQ(g.colourCount, 16);
    EXPECT_EQ(g.blendCount, 16);
    nve::StrokeRecord s{};
    EXPECT_FALSE(nve::ReadStrokeRecord(bytes.data(), 51, &s));
    bytes[0] = 11;
    bytes[1] = 4;
    bytes[8] = 1;
    ASSERT_TRUE(nve::ReadStrokeRecord(bytes.data(), 52, &s));
    EXPECT_EQ(s.capAndKind & 0xFF, 11u);
    EXPECT_EQ((s.capAndKind >> 8) & 0xF, 4u);
}

TEST(StyleHelpers, MapsOfCodes) {
    EXPECT_EQ(nve::HatchStyleFromCode(300), 0);
    EXPECT_EQ(nve::HatchStyleFromCode(352), 52);
    EXPECT_EQ(nve::HatchStyleFromCode(1), 3);
    EXPECT_EQ(nve::HatchStyleFromCode(6), 2);
    EXPECT_EQ(nve::HatchStyleFromCode(7), 53);
    EXPECT_EQ(nve::LineCapFromCode(0), 2);
    EXPECT_EQ(nve::LineCapFromCode(1), 0);
    EXPECT_EQ(nve::LineCapFromCode(12), 2);
    EXPECT_EQ(nve::LineJoinFromCode(1), 0);
    EXPECT_EQ(nve::LineJoinFromCode(11), 1);
    EXPECT_EQ(nve::FillModeFromFlag(0), 1);
}

TEST_F(Renderer, MatrixOperationsAppend) {
    float m[6] = {1, 0, 0, 1, 0, 0};
    double by[2] = {2, 3};
    EXPECT_EQ(NVE_MatrixScale(m, by), 1);
    double off[2] = {5, 7};
    EXPECT_EQ(NVE_MatrixTranslate(m, off), 1);
    EXPECT_FLOAT_EQ(m[0], 2);
    EXPECT_FLOAT_EQ(m[3], 3);
    EXPECT_FLOAT_EQ(m[4], 5);
    EXPECT_FLOAT_EQ(m[5], 7);
}

} // namespace
