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
#include "vx/msg.h"
#include "vx/rmm.h"
#include "vx/sel_clor.h"
#include "vx/stubs.h"
#include "vx/style.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace gdi = os::gdi;
namespace gp = os::gdiplus;

namespace {

// Canvas size in pixels. The bitmap, the update rectangle and the pixel scans all use it, and the
// tests' fixed coordinates must stay inside 200 by 120.
constexpr int kW = 200, kH = 120;

// A white 32-bit memory bitmap with the map and display settings a draw call needs. It owns the
// context, bitmap and map, and a copy would release them twice, so the helpers and tests take it
// by reference.
struct Canvas {
    gdi::HDC dc = gdi::CreateCompatibleDC(0);
    os::bitmap::HBITMAP bm = os::bitmap::CreateBitmap(kW, kH, 1, 32, nullptr);
    VXHANDLE old = 0;
    COM_GUI gui{};
    MPL_Map* map = MPL_AllocMap();
    SEL_DSP dsp{};
    Canvas() {
        // Selecting returns the bitmap the context held before. It is kept so the destructor can
        // put it back, because a bitmap must not be deleted while it is still selected.
        old = VXHANDLE(gdi::SelectObject(dc, bm));
        gdi::PatBlt(dc, 0, 0, kW, kH, gdi::WHITENESS);
        gui.dc = VXHANDLE(dc);
        MPL_SetMap(1.0, 1.0, 0, 0, map);
        dsp.renderWord1 = dsp.renderWord2 = 1;
        // The update rectangle is given by its last pixels, 199 and 119, not by the width and
        // height.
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
    // Counts inked pixels by the low byte of the pixel, which is red in a GDI colour. Black counts
    // and white does not, but pure red reads 255 and would not count either, so this suits dark
    // ink on the white canvas only.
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

// Builds a line from device points; the caller frees it with EEL_FreeObject. The width is cut to a
// whole pixel before conversion, so 2.9 acts as 2, and the extended-work length is divided by 4096
// to give the stored width.
EEL_OBJECT* Line(const Canvas& c, int x1, int y1, int x2, int y2, double px = 1, uint32_t style = 0) {
    EEL_OBJECT* e = EEL_AllocObject(EEL_TYPE_LINE);
    e->u.line.start = Work(c, x1, y1);
    e->u.line.end = Work(c, x2, y2);
    e->u.line.line.width.unit = 0;
    e->u.line.line.width.value = MPL_SC_DISPtoXWORK(int32_t(px), c.map) / 4096.0;
    e->u.line.line.colour = 0xFFFFFF;   // shown black
    e->u.line.line.lineStyle = style;
    // The cap code sits from bit 3 upward: 1 is flat here, and a later test uses 3 for round. Bit
    // 0 of the same word makes the line translucent, so tests that change one part must write the
    // other again.
    e->u.line.line.lineFlags = 1u << 3;   // flat caps
    e->u.line.dashScale = 1.0;
    return e;
}


// A stroke style record of the given pen kind, end cap code and alignment bit.
std::vector<uint8_t> Stroke(uint32_t kind, uint32_t endCap, uint32_t inset, uint8_t alpha = 255) {
    std::vector<uint8_t> b(56, 0);
    // The low byte holds the end cap and the next byte the pen kind, stored lowest byte first.
    // Stroke(2, 1, 0) gives 0x0201, so the record starts 01 02 00 00.
    uint32_t w0 = endCap | kind << 8;
    for (int i = 0; i < 4; ++i) b[i] = uint8_t(w0 >> (8 * i));
    b[8] = uint8_t(inset);
    b[12] = alpha;
    float miter = 10;
    // Copied bytewise because the vector holds raw bytes. The miter value fills the last four of
    // the 56 bytes; the reader also accepts a record of 52 bytes, which ends just before it.
    std::memcpy(&b[52], &miter, 4);
    return b;
}

// Owns one style list per slot of the record, from construction to destruction. It must outlive
// each draw that is given its record.
struct Styles {
    DOC_StyleRecord r{};
    Styles() {
        for (auto& l : r.lists) l = STYLE_Create();
    }
    ~Styles() {
        for (auto& l : r.lists) STYLE_Destroy(l);
    }
    // Returns the value from STYLE_Append, which tests put in an element's rendererWord to select
    // this stroke.
    int32_t AddStroke(const std::vector<uint8_t>& b) {
        return STYLE_Append(r.lists[nve::kStrokeList], int32_t(b.size()), b.data());
    }
};

// Polyline counterpart of Line, with the same width conversion and flat caps. The point array
// comes from the RMM allocator and is attached to the element; the tests release only the element.
EEL_OBJECT* Polyline(const Canvas& c, std::vector<std::pair<int, int>> pts, double px, uint32_t style = 0) {
    EEL_OBJECT* e = EEL_AllocObject(EEL_TYPE_POLYLINE);
    auto* w = static_cast<EEL_POINT*>(RMM_CallocName(pts.size(), sizeof(EEL_POINT), __FILE__, __LINE__));
    for (size_t i = 0; i < pts.size(); ++i) w[i] = Work(c, pts[i].first, pts[i].second);
    e->u.polyline.points = w;
    e->u.polyline.pointCount = uint32_t(pts.size());
    e->u.polyline.line.width.unit = 0;
    e->u.polyline.line.width.value = MPL_SC_DISPtoXWORK(int32_t(px), c.map) / 4096.0;
    e->u.polyline.line.colour = 0xFFFFFF;
    e->u.polyline.line.lineStyle = style;
    e->u.polyline.line.lineFlags = 1u << 3;
    e->u.polyline.dashScale = 1.0;
    return e;
}

// Binary mode keeps carriage returns, which the log test searches for. A file that can't be opened
// gives an empty string, so a search for expected text then fails.
std::string ReadAll(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

class Renderer : public ::testing::Test {
protected:
    // A failed ASSERT here makes the framework skip the test body, so no test draws without a
    // started renderer.
    void SetUp() override {
        sys = static_cast<CFG_SystemSettings*>(CFG_GetDefaults(CFG_SYSTEM, 0));
        ASSERT_NE(sys, nullptr);
        sys->vectorRendererStarted = NVE_Startup();
        ASSERT_EQ(sys->vectorRendererStarted, 1) << "VX_nve.so bound with gdiplus.dll present";
    }
    void TearDown() override {
        // Failure switches are cleared first, so a test that stopped early with one set affects
        // neither the shutdown nor the next test.
        gp::SetFailures(0);
        NVE_Shutdown();
        sys->vectorRendererStarted = 0;
    }
    // Passes the canvas's own context, map and display settings and leaves the other inputs null
    // or zero. The tests expect 1 for a handled element, even one that draws nothing, and 0 when
    // no graphics object can be made.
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
    // Must be counted before the canvas is cleared for the engine's version.
    int ours = c.Dark();
    // The engine's own aliased drawing of the same element covers the same interior.
    c.Clear();
    EGF_DrwLine(&c.gui, e, nullptr, nullptr, c.map, &c.dsp, 0);
    int theirs = c.Dark();
    // Edge pixels may differ by 5 percent: if the engine inks 480 pixels, the renderer may be 24
    // off either way.
    EXPECT_NEAR(ours, theirs, theirs * 0.05);
    EEL_OBJECT* group = EEL_AllocObject(EEL_TYPE_GROUP);
    c.Clear();
    // A class the renderer does not draw still answers 1 and leaves the canvas white.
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
        // Each case starts from a white canvas, otherwise ink from the solid line would hide a
        // failure of the "no outline" case.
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
    // The switch has to be off before the loop, or the draws would stop at the graphics object and
    // the leak check would cover almost nothing.
    gp::SetFailures(0);
    // Drawing objects and os/ handles are back where they were after 1,000 elements.
    Styles st;
    int32_t hatched = st.AddStroke(Stroke(4, 1, 0));
    EEL_OBJECT* p = Polyline(c, {{20, 20}, {180, 20}, {180, 100}}, 3, 248);
    p->u.polyline.rendererWord = uint32_t(hatched);
    // The baselines are taken after the elements, styles and canvas exist, so a difference
    // afterwards can only come from the draws. The loop mixes a plain line with a hatched polyline
    // to cover both kinds of pen.
    int before = gp::LiveObjects();
    size_t handles = gdi::ObjectCount();
    for (int i = 0; i < 500; ++i) {
        Draw(c, e);
        Draw(c, p, &st.r);
    }
    EXPECT_EQ(gp::LiveObjects(), before);
    EXPECT_EQ(gdi::ObjectCount(), handles);
    EEL_FreeObject(p);
    EEL_FreeObject(e);
}

TEST(StyleRecords, ShortRecordsAreUnknownAndCountsAreClamped) {
    std::vector<uint8_t> bytes(204, 0);
    // Byte 25 is the colour count and byte 26 the blend count. Both are limited to 16; 17 is the
    // first value over the limit and 200 lies far beyond it.
    bytes[25] = 200;
    bytes[26] = 17;
    nve::GradientRecord g{};
    // The same buffer is offered one byte short and then at full length, so only the stated size
    // decides. 204 is the smallest gradient record accepted, and 52 the smallest stroke record
    // below.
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
    // Codes from 300 map by subtraction, so 352 gives 52. The small codes follow a table of their
    // own: 1 gives 3 and 6 gives 2.
    EXPECT_EQ(nve::HatchStyleFromCode(300), 0);
    EXPECT_EQ(nve::HatchStyleFromCode(352), 52);
    EXPECT_EQ(nve::HatchStyleFromCode(1), 3);
    EXPECT_EQ(nve::HatchStyleFromCode(6), 2);
    EXPECT_EQ(nve::HatchStyleFromCode(7), 53);
    // Results are GDI+ values: caps 0 flat, 1 square, 2 round; joins 0 miter, 1 bevel; fill mode 1
    // winding. Cap codes 0 and 12 both end up round.
    EXPECT_EQ(nve::LineCapFromCode(0), 2);
    EXPECT_EQ(nve::LineCapFromCode(1), 0);
    EXPECT_EQ(nve::LineCapFromCode(12), 2);
    EXPECT_EQ(nve::LineJoinFromCode(1), 0);
    EXPECT_EQ(nve::LineJoinFromCode(11), 1);
    EXPECT_EQ(nve::FillModeFromFlag(0), 1);
}

// A point on a map of each rotation code: the scaled point turned by the code's table, less
// the display offset.
TEST(StyleHelpers, PointsTurnByTheMapsRotationCode) {
    MPL_Map* map = MPL_AllocMap();
    ASSERT_EQ(MPL_SetMap(0.5, 1.0, 0, 0, map), 0);
    map->dispRect = {7, 500, -3, 400};
    const EEL_POINT p{4096 * 100, 4096 * 30};
    map->rotation = 0;
    gp::PointF plain = nve::PointToDevice(p, map);
    // Adds the display offset (7, -3) back to the unrotated result, giving the scaled point before
    // the offset is taken off. The other codes are worked out from it.
    double X = plain.X + 7, Y = plain.Y - 3;
    // Indexed by rotation code. Codes 0 to 3 are pure turns and 4 to 7 include a mirror. X and Y
    // differ in size, so a swapped axis or a wrong sign shows up.
    const double want[8][2] = {{X, Y}, {Y, -X}, {-X, -Y}, {-Y, X}, {-X, Y}, {Y, X}, {X, -Y}, {-Y, -X}};
    for (int code = 0; code < 8; ++code) {
        map->rotation = code;
        gp::PointF d = nve::PointToDevice(p, map);
        EXPECT_NEAR(d.X, want[code][0] - 7, 1e-3) << code;
        // Taking off an offset of -3 adds 3. The offset applies after the turn and is not turned
        // itself.
        EXPECT_NEAR(d.Y, want[code][1] + 3, 1e-3) << code;
    }
    MPL_FreeMap(map);
}

TEST_F(Renderer, MatrixOperationsAppend) {
    float m[6] = {1, 0, 0, 1, 0, 0};
    double by[2] = {2, 3};
    EXPECT_EQ(NVE_MatrixScale(m, by), 1);
    double off[2] = {5, 7};
    EXPECT_EQ(NVE_MatrixTranslate(m, off), 1);
    EXPECT_FLOAT_EQ(m[0], 2);
    EXPECT_FLOAT_EQ(m[3], 3);
    // Shows the order: the translation appended after the scale stays 5 and 7. Were it prepended,
    // the scale would act on it and give 10 and 21.
    EXPECT_FLOAT_EQ(m[4], 5);
    EXPECT_FLOAT_EQ(m[5], 7);
}


TEST_F(Renderer, PolylinesKeepTheirCornersAndDashesLieWhereTheEngineDrawsThem) {
    Canvas c;
    EEL_OBJECT* p = Polyline(c, {{20, 20}, {180, 20}, {180, 100}}, 3);
    Draw(c, p);
    EXPECT_EQ(c.At(100, 20), 0u);
    EXPECT_EQ(c.At(180, 60), 0u);
    // This point lies inside the corner of the open polyline; white here shows that the shape is
    // stroked and not filled.
    EXPECT_EQ(c.At(100, 60), 0xFFFFFFu);
    EEL_FreeObject(p);
    // A custom dash at 1 px, smoothing off: the same pixels as the engine's dash drawing.
    CFG_DashRecord dash{};
    // The id matches line style 9 given to the element below, which is how the record is chosen. A
    // positive length is drawn and a negative one is a gap: 10 on, 5 off.
    dash.id = 9;
    dash.unit = 14;
    dash.count = 2;
    dash.lengths[0] = 10;
    dash.lengths[1] = -5;
    EEL_OBJECT* l = Line(c, 10, 50, 190, 50, 1, 9);
    c.Clear();
    Draw(c, l, nullptr, &dash);
    std::vector<bool> ours(kW);
    for (int x = 0; x < kW; ++x) ours[x] = (c.At(x, 50) & 0xFF) < 128;
    c.Clear();
    EGF_DrwLine(&c.gui, l, &dash, nullptr, c.map, &c.dsp, 0);
    // Compares the two dash patterns on row 50 as shared pixels over pixels inked by either. A
    // shifted phase lowers the ratio even when both ink equally many. The ASSERT also keeps the
    // division from having a zero divisor.
    int both = 0, either = 0;
    for (int x = 0; x < kW; ++x) {
        bool t = (c.At(x, 50) & 0xFF) < 128;
        both += t && ours[x];
        either += t || ours[x];
    }
    ASSERT_GT(either, 0);
    EXPECT_GE(double(both) / either, 0.95);
    EEL_FreeObject(l);
}

TEST_F(Renderer, StrokeRecordsChooseKindCapsAndAlignment) {
    Canvas c;
    Styles st;
    // Pen kind 2 draws white whatever the colour, dashed or not.
    int32_t white = st.AddStroke(Stroke(2, 1, 0));
    // White ink can't be seen on the usual background, so this part starts from black.
    gdi::PatBlt(c.dc, 0, 0, kW, kH, gdi::BLACKNESS);
    EEL_OBJECT* e = Line(c, 20, 40, 180, 40, 3, 17);
    e->u.line.rendererWord = uint32_t(white);
    Draw(c, e, &st.r);
    EXPECT_EQ(c.At(100, 40), 0xFFFFFFu);
    // An unknown stroke style draws nothing.
    c.Clear();
    e->u.line.rendererWord = 40;
    // Back to a solid line, so the empty canvas is due to the unknown stroke style and not to a
    // dash gap.
    e->u.line.line.lineStyle = 0;
    Draw(c, e, &st.r);
    EXPECT_EQ(c.Dark(), 0);
    EEL_FreeObject(e);
    // The element's start cap, the record's end cap; the inset bit sets the alignment.
    int32_t squareEnd = st.AddStroke(Stroke(1, 11, 1));
    EEL_OBJECT* l = Line(c, 50, 40, 150, 40, 10);
    l->u.line.rendererWord = uint32_t(squareEnd);
    nve::LineFactory o;
    nve::ObjectBuilder b;
    ASSERT_EQ(b.Prepare(&o, l, &st.r, nullptr, nullptr, nullptr, nullptr, c.map, &c.dsp), 0);
    // Flat (0) comes from the element's flags, square (1) from cap code 11 in the record, and
    // alignment 1 from its inset bit.
    EXPECT_EQ(o.startCap, 0);
    EXPECT_EQ(o.endCap, 1);
    EXPECT_EQ(o.alignment, 1);
    c.Clear();
    Draw(c, l, &st.r);
    EXPECT_EQ(c.At(48, 40), 0xFFFFFFu);   // flat at the start
    // A square cap extends by half the width: 10 / 2 = 5 pixels past x = 150, which covers 152.
    // The flat start ends at 50 and leaves 48 white.
    EXPECT_EQ(c.At(152, 40), 0u);         // square at the end
    // Cap code 3 keeps the element's round cap at both ends.
    l->u.line.line.lineFlags = 3u << 3;
    nve::LineFactory round;
    ASSERT_EQ(b.Prepare(&round, l, &st.r, nullptr, nullptr, nullptr, nullptr, c.map, &c.dsp), 0);
    EXPECT_EQ(round.startCap, 2);
    EXPECT_EQ(round.endCap, 2);
    // A hatch pen (50 %) draws every other pixel of the line in the pen colour.
    std::vector<uint8_t> hatched = Stroke(4, 1, 0);
    // The hatch code is stored low byte first: 312 is 0x138, so 0x38 then 0x01. Less 300 it is 12,
    // the GDI+ 50 percent hatch.
    hatched[4] = uint8_t(312 & 0xFF);
    hatched[5] = uint8_t(312 >> 8);
    int32_t hatch = st.AddStroke(hatched);
    l->u.line.rendererWord = uint32_t(hatch);
    l->u.line.line.lineFlags = 1u << 3;
    c.Clear();
    Draw(c, l, &st.r);
    int dark = 0, light = 0;
    // Samples 80 pixels, x from 60 to 139, well clear of the caps at 50 and 150, so an alternating
    // pattern must split exactly 40 to 40.
    for (int x = 60; x < 140; ++x) ((c.At(x, 40) & 0xFF) < 128 ? dark : light)++;
    EXPECT_EQ(dark, 40);
    EXPECT_EQ(light, 40);
    // A texture pen has no image here: no outline.
    int32_t texture = st.AddStroke(Stroke(8, 1, 0));
    l->u.line.rendererWord = uint32_t(texture);
    c.Clear();
    Draw(c, l, &st.r);
    EXPECT_EQ(c.Dark(), 0);
    EEL_FreeObject(l);
}

// A path-gradient pen (kind 10) fills the stroke from the centre colour at gradient point 0
// to the surround colour at the polygon of the points after it.
TEST_F(Renderer, PathGradientPensRunFromTheCentreToTheSurround) {
    Canvas c;
    Styles st;
    int32_t stroke = st.AddStroke(Stroke(10, 1, 0));
    std::vector<uint8_t> g(204, 0);
    const float identity[6] = {1, 0, 0, 1, 0, 0};
    std::memcpy(g.data(), identity, sizeof identity);
    g[25] = 2;   // colours
    g[27] = g[28] = 255;
    const uint32_t centre = 0x0000FF, surround = 0x00FF00;
    // Colours are four bytes each from offset 44: the centre first, then the surround.
    std::memcpy(&g[44], &centre, 4);
    std::memcpy(&g[48], &surround, 4);
    int32_t gradient = STYLE_Append(st.r.lists[nve::kGradientList], int32_t(g.size()), g.data());
    EEL_OBJECT* l = Line(c, 20, 60, 180, 60, 9);
    l->u.line.rendererWord = uint32_t(stroke);
    // The element names two styles: rendererWord picks the stroke and open1 the gradient that its
    // pen uses.
    l->u.line.open1 = uint32_t(gradient);
    // The first point is the centre; the other four form the polygon that carries the surround
    // colour.
    const int pts[5][2] = {{100, 60}, {10, 10}, {190, 10}, {190, 110}, {10, 110}};
    auto* w = static_cast<EEL_POINT*>(RMM_CallocName(5, sizeof(EEL_POINT), __FILE__, __LINE__));
    for (int i = 0; i < 5; ++i) w[i] = Work(c, pts[i][0], pts[i][1]);
    l->u.line.extraPoints = w;
    l->u.line.extraPointCount = 5;
    EXPECT_EQ(Draw(c, l, &st.r), 1);
    auto channels = [](uint32_t ref) { return std::vector<int>{int(ref & 0xFF), int(ref >> 8 & 0xFF), int(ref >> 16 & 0xFF)}; };
    auto near = [&](uint32_t got, uint32_t want, int by) {
        std::vector<int> a = channels(got), b = channels(want);
        for (int i = 0; i < 3; ++i)
            if (std::abs(a[i] - b[i]) > by) return false;
        return true;
    };
    // Expected colours go through the engine's own translation for this display, so the test does
    // not assume how a document colour appears on screen.
    uint32_t inner = SEL_CLOR_XlatCOLOURtoGUI(centre, &c.dsp), outer = SEL_CLOR_XlatCOLOURtoGUI(surround, &c.dsp);
    EXPECT_TRUE(near(c.At(100, 60), inner, 8)) << std::hex << c.At(100, 60);
    // The tolerance is wide because x = 22 is not yet at the polygon edge at 10. It is 78 of 90
    // pixels out, so about 13 percent of the centre colour remains, some 34 of 255.
    EXPECT_TRUE(near(c.At(22, 60), outer, 40)) << std::hex << c.At(22, 60);
    EXPECT_EQ(c.At(100, 50), 0xFFFFFFu);   // only the stroke is painted
    EEL_FreeObject(l);
}

TEST_F(Renderer, GreyModesAndTranslucency) {
    Canvas c;
    nve::ObjectBuilder b;
    EEL_OBJECT* e = Line(c, 20, 40, 180, 40, 1);
    e->u.line.line.colour = 0x0000FF;   // red
    c.dsp.colourMode = 8;
    nve::LineFactory grey;
    ASSERT_EQ(b.Prepare(&grey, e, nullptr, nullptr, nullptr, nullptr, nullptr, c.map, &c.dsp), 0);
    // In colour mode 8 the red line gets the same pen colour as 0xFFFFFF, the value shown black.
    EXPECT_EQ(grey.penColour, nve::ColourToArgb(0xFFFFFF, &c.dsp));
    c.dsp.colourMode = 0;
    e->u.line.line.lineFlags = 1u | 1u << 3;
    nve::LineFactory half;
    ASSERT_EQ(b.Prepare(&half, e, nullptr, nullptr, nullptr, nullptr, nullptr, c.map, &c.dsp), 0);
    // Flag bit 0 selects pen kind 3 and an alpha of 128, about half of 255.
    EXPECT_EQ(half.penKind, 3);
    EXPECT_EQ(half.penColour >> 24, 128u);
    // A thin weight is one device unit; the minimum weight raises it to its display length.
    EXPECT_FLOAT_EQ(half.penWidth, 1.0f);
    c.dsp.more[EGF_DSP_MIN_LINE_WIDTH] = 100;
    double minimum = MPL_SC_XWORKtoDISPF(MPL_ORD_WORKtoXWORK(MPL_ORD_PAGEtoWORK(100, c.map)), c.map);
    // Guards the comparison below: if the minimum came out near one device unit, an ignored
    // setting would pass unnoticed.
    ASSERT_GT(minimum, 1.5);
    nve::LineFactory wide;
    ASSERT_EQ(b.Prepare(&wide, e, nullptr, nullptr, nullptr, nullptr, nullptr, c.map, &c.dsp), 0);
    EXPECT_FLOAT_EQ(wide.penWidth, float(minimum));
    EEL_FreeObject(e);
}

TEST_F(Renderer, DashBufferGrowsPastItsFirstSize) {
    Canvas c;
    CFG_DashRecord dash{};
    dash.id = 9;
    dash.unit = 14;
    dash.count = 2;
    dash.lengths[0] = 2;
    dash.lengths[1] = -2;
    // Moves the right edge of the update rectangle far out, so the segment up to x = 20000 lies
    // within it.
    c.dsp.more[EGF_DSP_UPDATE_RIGHT] = 1000000;
    EEL_POINT a = Work(c, 0, 10), z = Work(c, 20000, 10);
    auto pts = nve::SegmentDashPoints(a, z, &dash, c.map, &c.dsp);
    EXPECT_GT(pts.size(), nve::kDashBuffer);
    // Staying under the ceiling while the last point is close to x = 20000 shows that the buffer
    // grew and the dashes were not cut short.
    EXPECT_LT(pts.size(), nve::kDashCeiling);
    EXPECT_NEAR(pts.back().X, 20000, 4);
    EXPECT_TRUE(nve::SegmentDashPoints(a, z, nullptr, c.map, &c.dsp).empty());
}

// The failure switches: start-up and graphics; 34039 with its status line only at level 3
// and selector 71.
TEST(RendererLog, FailuresAreLoggedAtTheirLevels) {
    std::string dir = std::string(std::getenv("VX_TEST_TMP") ? std::getenv("VX_TEST_TMP") : "/tmp") + "/nve_log";
    std::string cmd = "mkdir -p '" + dir + "'";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    std::string log = dir + "/nve.log";
    // Messages left from an earlier run would satisfy the searches below.
    std::remove(log.c_str());
    ASSERT_EQ(MSG_Login(log.c_str(), MSG_MODE_LOG | MSG_MODE_RAWLOG), 0);
    auto* sys = static_cast<CFG_SystemSettings*>(CFG_GetDefaults(CFG_SYSTEM, 0));
    int32_t level = sys->logErrors, selector = sys->timing;
    gp::SetFailures(gp::kFailStartup);
    EXPECT_EQ(NVE_Startup(), 0);
    gp::SetFailures(0);
    EXPECT_NE(ReadAll(log).find("GDI+ Startup Failed"), std::string::npos);
    ASSERT_EQ(NVE_Startup(), 1);
    gp::SetFailures(gp::kFailGraphics);
    {
        Canvas c;
        EEL_OBJECT* e = Line(c, 20, 40, 180, 40, 3);
        EXPECT_EQ(NVE_DrawObjects(&c.gui, e, nullptr, nullptr, nullptr, 0, nullptr, c.map, &c.dsp, nullptr, 0), 0);
        EEL_FreeObject(e);
    }
    gp::SetFailures(0);
    EXPECT_NE(ReadAll(log).find("GDI+ Graphics Object Creation Failed"), std::string::npos);
    sys->logErrors = 0;
    nve::ReportStatus(2);
    // The log only grows, so each check for absent text has to come before the step that writes
    // it: this one before level 3, and "Status returned" before selector 71.
    EXPECT_EQ(ReadAll(log).find("GDI+ Object Rendering Failed"), std::string::npos);
    sys->logErrors = 3;
    sys->timing = 70;
    nve::ReportStatus(2);
    std::string text = ReadAll(log);
    EXPECT_NE(text.find("GDI+ Object Rendering Failed"), std::string::npos);
    EXPECT_EQ(text.find("Status returned"), std::string::npos);
    sys->timing = 71;
    nve::ReportStatus(2);
    EXPECT_NE(ReadAll(log).find("\r\nStatus returned 2."), std::string::npos);
    sys->logErrors = level;
    sys->timing = selector;
    NVE_Shutdown();
    MSG_Logout();
}

} // namespace
