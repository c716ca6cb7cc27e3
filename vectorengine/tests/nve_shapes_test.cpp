// Arcs, pies, ellipses and polygons through the renderer against librsvg's rendering of the
// same shapes as SVG, and the drawing classes' prepared fields.
#include "ObjectBuilder.h"

#include "os/bitmap.h"
#include "os/gdi.h"
#include "os/gdiplus.h"
#include "vx/cfg.h"
#include "vx/com.h"
#include "vx/rmm.h"
#include "vx/egf_shapes.h"
#include "vx/sel_clor.h"
#include "vx/stubs.h"
#include "vx/style.h"
#include "nve_canvas.h"

#include <cairo.h>
#include <unistd.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace gdi = os::gdi;
namespace gp = os::gdiplus;

namespace {

using namespace nvetest;

// Owns the style lists for one test: the constructor creates one per slot of the record and the
// destructor destroys them, so a test has to finish its Prepare and Draw calls with &st.r while
// this object is in scope. Keep it a plain local and pass its record by pointer.
struct Styles {
    DOC_StyleRecord r{};
    Styles() {
        for (auto& l : r.lists) l = STYLE_Create();
    }
    ~Styles() {
        for (auto& l : r.lists) STYLE_Destroy(l);
    }
    // Hands back the number STYLE_Append gives the record. Tests store that number in
    // rendererWord, open1 or open2, which is how an element refers to its style; a rendererWord of
    // 0 stands for no record at all.
    int32_t Add(int list, const std::vector<uint8_t>& b) {
        return STYLE_Append(r.lists[list], int32_t(b.size()), b.data());
    }
};

// Writes the value low byte first at offsets at to at + 3, so the records do not depend on the
// host's byte order. 90000000 is 0x055D4A80 and is stored as 80 4A 5D 05. Nothing checks the
// offset, so the vector must already have its full size.
void Put32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = uint8_t(v >> (8 * i));
}

// A line style record of arcs and pies.
std::vector<uint8_t> LineStyle(uint32_t fillKind, uint32_t penKind, uint8_t penAlpha = 255, uint8_t fillAlpha = 255,
                               uint8_t endCap = 1) {
    // Offsets that are not written below stay zero. The layout differs from that of FillStyle:
    // here the two alphas sit at 36 and 37, there at 32 and 33, so the two builders cannot stand
    // in for each other.
    std::vector<uint8_t> b(52, 0);
    b[0] = endCap;
    Put32(b, 4, fillKind);
    Put32(b, 8, penKind);
    b[36] = penAlpha;
    b[37] = fillAlpha;
    return b;
}

// An arc element about a device centre with device radii; angles in degrees.
EEL_OBJECT* Arc(const Canvas& c, int cx, int cy, int rx, int ry, double from, double to, int px, uint32_t closure,
                uint32_t style = 0) {
    // The caller owns the element and releases it with EEL_FreeObject.
    EEL_OBJECT* e = EEL_AllocObject(EEL_TYPE_ARC);
    EEL_ARC& a = e->u.arc;
    a.centre = Work(c, cx, cy);
    EEL_POINT corner = Work(c, cx + rx, cy + ry);
    // A radius is the distance between two converted points, because the map scales it and may
    // mirror an axis. Without the absolute values a mirrored map would give a negative radius.
    a.radius = {std::abs(corner.x - a.centre.x), std::abs(corner.y - a.centre.y)};
    // Angles are kept in millionths of a degree, so 90 becomes 90000000. An int32_t holds a little
    // over 2147 degrees, which leaves room for the 2000 degrees one of the tests uses.
    a.startAngle = int32_t(std::lround(from * 1e6));
    a.endAngle = int32_t(std::lround(to * 1e6));
    a.line.width.unit = 0;
    // The width goes through the map, so that the pen comes out px device pixels wide at the
    // canvas's own scale.
    a.line.width.value = MPL_SC_DISPtoXWORK(px, c.map) / 4096.0;
    a.line.colour = 0xFFFFFF;   // shown black
    a.line.lineStyle = style;
    a.line.lineFlags = 1u << 3;   // flat caps
    a.dashScale = 1.0;
    // As the tests use it, 0 makes the element a pie and 1 an open arc.
    a.arcFlags = closure;
    return e;
}

// The SVG of an arc counter-clockwise on the page from `from` to `to` degrees.
std::string SvgArc(double cx, double cy, double rx, double ry, double from, double to, bool pie) {
    // Finds where the ray at a given page angle meets the ellipse, using the polar form, not the
    // usual parameter angle. With radii 70 and 40 at 45 degrees r is about 49.1, so the point lies
    // 34.7 across and 34.7 up; the parameter form would give 49.5 and 28.3 and a different arc.
    // The sine is negated because y runs down the page.
    auto at = [&](double deg, double* x, double* y) {
        double t = deg * M_PI / 180, c = std::cos(t), s = -std::sin(t);
        double r = rx * ry / std::sqrt(ry * ry * c * c + rx * rx * s * s);
        *x = cx + r * c;
        *y = cy + r * s;
    };
    double x0, y0, x1, y1;
    at(from, &x0, &y0);
    at(to, &x1, &y1);
    // Adding 720 before the remainder keeps the sweep positive when the end is numerically below
    // the start: 300 to 45 gives 465, then 105. It decides the large-arc flag alone, so 45 to 300
    // with its 255 degrees sets the flag and 105 does not. A full turn comes out as 0 with both
    // ends equal, which SVG draws as nothing, so callers use an ellipse element for that case.
    double sweep = std::fmod(to - from + 720.0, 360.0);
    std::ostringstream p;
    if (pie) p << "M " << cx << ' ' << cy << " L " << x0 << ' ' << y0;
    else p << "M " << x0 << ' ' << y0;
    // The second flag, the sweep flag, is 0: with y running down, that makes SVG travel
    // counter-clockwise from the first point to the second.
    p << " A " << rx << ' ' << ry << " 0 " << (sweep > 180 ? 1 : 0) << " 0 " << x1 << ' ' << y1;
    if (pie) p << " Z";
    return p.str();
}

// Starts the renderer before each test and shuts it down afterwards. The started flag is written
// through the pointer that CFG_GetDefaults returns, so TearDown sets it back to 0 and it does not
// outlive the renderer it describes.
class Shapes : public ::testing::Test {
protected:
    void SetUp() override {
        sys = static_cast<CFG_SystemSettings*>(CFG_GetDefaults(CFG_SYSTEM, 0));
        ASSERT_NE(sys, nullptr);
        sys->vectorRendererStarted = NVE_Startup();
        ASSERT_EQ(sys->vectorRendererStarted, 1);
    }
    void TearDown() override {
        NVE_Shutdown();
        sys->vectorRendererStarted = 0;
    }
    // Draws one element with no hatch table and no raster fill list. Tests that need either of
    // them call NVE_DrawObjects directly and fill the fifth or the sixth argument.
    int32_t Draw(Canvas& c, EEL_OBJECT* e, DOC_StyleRecord* styles = nullptr, CFG_DashRecord* dashes = nullptr) {
        return NVE_DrawObjects(&c.gui, e, styles, dashes, nullptr, 0, nullptr, c.map, &c.dsp, nullptr, 0);
    }
    CFG_SystemSettings* sys = nullptr;
};

TEST_F(Shapes, ArcsLieCounterClockwiseAsLibrsvgDrawsThem) {
    // The prepared angles run clockwise, the element's counter-clockwise, so the start is 360
    // minus the element's start and the sweep is negative: 30 to 200 becomes 330 and -170. For 300
    // to 45 the start is first taken as -60, which gives 420 and -(45 + 60) = -105.
    struct Case {
        double from, to;
        float start, sweep;
    } cases[] = {
        {0, 90, 360, -90},
        {30, 200, 330, -170},
        {300, 45, 420, -105},   // normalised: the start a turn below its end
        {0, 360, 360, 360},   // a turn apart: the whole ellipse
    };
    for (const Case& k : cases) {
        Canvas c;
        EEL_OBJECT* e = Arc(c, 100, 60, 70, 40, k.from, k.to, 3, 1);
        nve::ObjectBuilder b;
        nve::ArcFactory o;
        ASSERT_EQ(b.Prepare(&o, e, nullptr, nullptr, nullptr, nullptr, nullptr, c.map, &c.dsp), 0);
        EXPECT_FLOAT_EQ(o.startAngle, k.start) << k.from;
        EXPECT_FLOAT_EQ(o.sweepAngle, k.sweep) << k.from;
        // The rectangle is the centre less the radius and twice the radius in size: 100 - 70 = 30,
        // 140 wide and 80 high. Pies are prepared one unit larger.
        EXPECT_FLOAT_EQ(o.rectX, 30);
        EXPECT_FLOAT_EQ(o.rectWidth, 140);
        EXPECT_FLOAT_EQ(o.rectHeight, 80);
        Draw(c, e);
        std::vector<bool> ours = Covered(c.Pixels());
        // Both shape strings leave their tag open; the shared stroke attributes and the closing
        // bracket are added when they are rendered. The centre is 100.5 and 60.5 because SVG puts
        // the middle of pixel 100 at 100.5, while the renderer's whole coordinates are pixel
        // centres.
        std::string shape = k.sweep == 360 ? "<ellipse cx='100.5' cy='60.5' rx='70' ry='40'"
                                           : "<path d='" + SvgArc(100.5, 60.5, 70, 40, k.from, k.to, false) + "'";
        std::vector<bool> theirs =
            Covered(RenderSvg(shape + " fill='none' stroke='black' stroke-width='3'/>"));
        double overlap = Overlap(ours, theirs);
        std::printf("arc %g..%g overlap %.3f (%d / %d pixels)\n", k.from, k.to, overlap, Count(ours), Count(theirs));
        EXPECT_GE(overlap, 0.95) << k.from << ".." << k.to;
        EEL_FreeObject(e);
    }
}

// On a mirrored map the direction of travel reverses, so the converted end has to become the
// start. The expectation is worked out with the engine's own angle conversion, apart from the
// sweep, which is fixed at -90.
TEST_F(Shapes, MirroredMapsExchangeTheAngles) {
    Canvas c(0, 1);
    EEL_OBJECT* e = Arc(c, 100, 60, 70, 40, 0, 90, 3, 1);
    nve::ObjectBuilder b;
    nve::ArcFactory arc;
    ASSERT_EQ(b.Prepare(&arc, e, nullptr, nullptr, nullptr, nullptr, nullptr, c.map, &c.dsp), 0);
    // Work 0..90 shows as 90..180 on a map mirrored left to right.
    int32_t code = MPL_GetRotation(c.map);
    int32_t s = MPL_XANG_WORKtoDISP(0, &code), t = MPL_XANG_WORKtoDISP(90000000, &code);
    // The two ends convert to 180 and 90. Left in that order they would normalise to a sweep of
    // 270 degrees; exchanged they are 90 to 180, the same quarter seen in the mirror, and the
    // start expected below is 360 - 90 = 270.
    std::swap(s, t);
    MPL_NormalizeStartEndXAngles(&s, &t);
    EXPECT_FLOAT_EQ(arc.startAngle, float(360 - s * 1e-6));
    EXPECT_FLOAT_EQ(arc.sweepAngle, -90);
    // 360 is the start the same arc has on an unmirrored map, so this catches a Prepare that
    // ignores the mirroring.
    EXPECT_NE(arc.startAngle, 360);
    EEL_FreeObject(e);
}

// Each wedge is prepared and drawn with a solid fill and a one pixel pen, then compared with the
// closed SVG path. The case of 200 to 10 passes through angle 0, and 45 to 300 covers more than
// half a turn.
TEST_F(Shapes, PiesFillTheirWedgesAsLibrsvgDoes) {
    Styles st;
    int32_t solid = st.Add(nve::kLineStyleList, LineStyle(1, 1));
    struct Case {
        double from, to;
    } cases[] = {{0, 90}, {45, 300}, {200, 10}};
    for (const Case& k : cases) {
        Canvas c;
        EEL_OBJECT* e = Arc(c, 100, 60, 70, 40, k.from, k.to, 1, 0);
        // Without a record number here a pie leaves the canvas untouched, so the style is needed
        // even for a plain solid wedge.
        e->u.arc.rendererWord = uint32_t(solid);
        nve::ObjectBuilder b;
        nve::PieFactory o;
        ASSERT_EQ(b.Prepare(&o, e, &st.r, nullptr, nullptr, nullptr, nullptr, c.map, &c.dsp), 0);
        EXPECT_FLOAT_EQ(o.rectWidth, 141);   // one unit more than twice the radius
        EXPECT_FLOAT_EQ(o.rectHeight, 81);
        Draw(c, e, &st.r);
        std::vector<bool> ours = Covered(c.Pixels());
        // The radii are half the prepared rectangle: 141 / 2 = 70.5 and 81 / 2 = 40.5. The extra
        // unit also moves the middle by half a pixel, from the 100.5 and 60.5 used for arcs to 101
        // and 61.
        std::vector<bool> theirs = Covered(RenderSvg("<path d='" + SvgArc(101, 61, 70.5, 40.5, k.from, k.to, true) +
                                                     "' fill='black' stroke='black' stroke-width='1'/>"));
        double overlap = Overlap(ours, theirs);
        std::printf("pie %g..%g overlap %.3f (%d / %d pixels)\n", k.from, k.to, overlap, Count(ours), Count(theirs));
        EXPECT_GE(overlap, 0.98) << k.from << ".." << k.to;
        EEL_FreeObject(e);
    }
}

// Pins down which elements draw nothing. The two kinds differ: a pie needs a record that exists,
// while an arc draws without one but not when it names an unknown one. Line style 253 means no
// outline, and for a pie it suppresses the fill as well.
TEST_F(Shapes, WhatArcsAndPiesLeaveUntouched) {
    Styles st;
    int32_t solid = st.Add(nve::kLineStyleList, LineStyle(1, 1));
    struct Case {
        const char* what;
        double from, to;
        uint32_t closure, style;
        int32_t record;   // -1: a number the list does not hold
        bool inked;
    } cases[] = {
        {"pie of equal angles", 40, 40, 0, 0, 1, false},
        {"pie a turn apart", 0, 360, 0, 0, 1, false},
        {"pie with no outline, fill set", 0, 90, 0, 253, 1, false},
        {"pie without a record", 0, 90, 0, 0, 0, false},
        {"pie with an unknown record", 0, 90, 0, 0, -1, false},
        {"arc with no outline", 0, 90, 1, 253, 0, false},
        {"arc with an unknown record", 0, 90, 1, 0, -1, false},
        {"arc without a record", 0, 90, 1, 0, 0, true},
        {"pie", 0, 90, 0, 0, 1, true},
    };
    for (const Case& k : cases) {
        Canvas c;
        EEL_OBJECT* e = Arc(c, 100, 60, 70, 40, k.from, k.to, 2, k.closure, k.style);
        // The list holds a single record, so 99 is a number it cannot resolve. A record value of 1
        // selects the solid style and 0 leaves the element without one.
        e->u.arc.rendererWord = uint32_t(k.record < 0 ? 99 : k.record ? solid : 0);
        Draw(c, e, &st.r);
        EXPECT_EQ(Count(Covered(c.Pixels())) > 0, k.inked) << k.what;
        EEL_FreeObject(e);
    }
}

TEST_F(Shapes, PiesRestoreTheGraphicsStateAndReportRefusedFills) {
    Canvas c;
    gp::GpGraphics* g = nullptr;
    ASSERT_EQ(gp::GdipCreateFromHDC(gp::HDC(c.dc), &g), gp::Ok);
    // Unit and scale are set to values that differ from a new graphics object's defaults.
    // Otherwise a Draw that merely reset them would look the same as one that restored what it
    // found.
    ASSERT_EQ(gp::GdipSetPageUnit(g, gp::UnitPoint), gp::Ok);
    ASSERT_EQ(gp::GdipSetPageScale(g, 2.0f), gp::Ok);
    for (int32_t fill : {1, 9, 8}) {
        // The factory's fields are filled by hand instead of by Prepare, which is what leaves
        // kinds 9 and 8 without the gradient or texture they need. Kind 1 is the solid fill that
        // has to succeed.
        nve::PieFactory o;
        o.fillKind = fill;
        o.fillColour = 0xFF000000u;
        o.rectX = 10, o.rectY = 10, o.rectWidth = 50, o.rectHeight = 50, o.sweepAngle = -90;
        // An unprepared gradient or texture is refused: reported, the state still restored.
        int32_t status = o.Draw(g);
        EXPECT_EQ(status != gp::Ok, fill != 1) << fill;
        gp::Unit unit;
        float scale = 0;
        gp::GdipGetPageUnit(g, &unit);
        gp::GdipGetPageScale(g, &scale);
        EXPECT_EQ(unit, gp::UnitPoint) << fill;
        EXPECT_EQ(scale, 2.0f) << fill;
    }
    gp::GdipDeleteGraphics(g);
}

TEST_F(Shapes, ArcDashListsFollowTheEllipse) {
    Canvas c;
    CFG_DashRecord dash{};
    // The id has to equal the line style passed to Arc below; that match is what ties the element
    // to this dash record.
    dash.id = 9;
    dash.unit = 14;
    dash.count = 2;
    dash.lengths[0] = 6;
    dash.lengths[1] = -4;
    EEL_OBJECT* e = Arc(c, 100, 60, 70, 40, 0, 180, 2, 1, 9);
    nve::ObjectBuilder b;
    nve::ArcFactory o;
    ASSERT_EQ(b.Prepare(&o, e, nullptr, &dash, nullptr, nullptr, nullptr, c.map, &c.dsp), 0);
    // 5 is the GDI+ value for a custom dash style.
    EXPECT_EQ(o.dashStyle, 5);
    ASSERT_GT(o.dashes.size(), 8u);
    for (const gp::PointF& p : o.dashes) {
        // Dividing by the radii turns the ellipse into a unit circle, so one tolerance serves the
        // whole outline. 0.05 allows 3.5 pixels at the sides and 2 at the top.
        double u = (p.X - 100) / 70, v = (p.Y - 60) / 40;
        EXPECT_NEAR(std::hypot(u, v), 1.0, 0.05);
        // One pixel of slack below the centre line at 60 leaves room for rounding at the two ends
        // of the half.
        EXPECT_LE(p.Y, 61);   // the upper half, counter-clockwise from the right
    }
    // Degenerate radii: the centre twice.
    e->u.arc.radius = {0, 0};
    auto pts = nve::ArcOutline(e->u.arc, c.map);
    ASSERT_EQ(pts.size(), 2u);
    EXPECT_EQ(pts[0].x, e->u.arc.centre.x);
    e->u.arc.radius = {e->u.arc.centre.x, 0};
    EXPECT_EQ(nve::ArcOutline(e->u.arc, c.map).size(), 2u);
    EEL_FreeObject(e);
}

// The RGB an engine colour shows as on the canvas.
uint32_t Rgb(uint32_t colour, const SEL_DSP* d) {
    uint32_t ref = SEL_CLOR_XlatCOLOURtoGUI(colour, d);
    // The translated colour has red in its low byte, whereas canvas and SVG pixels are compared
    // with red in bits 16 to 23. Red and blue change places and green stays: 0x0000FF becomes
    // 0xFF0000.
    return (ref & 0xFF) << 16 | (ref & 0xFF00) | ((ref >> 16) & 0xFF);
}
std::string Hex(uint32_t rgb) {
    char b[8];
    // Eight bytes hold the hash, six digits and the terminator. The mask keeps a set top byte from
    // adding digits that would be cut off at the end.
    std::snprintf(b, sizeof b, "#%06X", rgb & 0xFFFFFF);
    return b;
}
int Channel(uint32_t p, int i) { return int((p >> (8 * i)) & 0xFF); }
// The largest difference in a single channel, with the top byte left out. 0x808080 against
// 0x7F7F90 gives 16, from the lowest channel alone.
int MaxDiff(uint32_t a, uint32_t b) {
    int m = 0;
    for (int i = 0; i < 3; ++i) m = std::max(m, std::abs(Channel(a, i) - Channel(b, i)));
    return m;
}

// The element stores a corner, centre plus radii, in work coordinates, and not the radii
// themselves. Line and fill colour start out equal, which the fill type 3 test depends on; it
// changes the fill colour afterwards to get the other branch. As with Arc, the caller frees the
// element.
EEL_OBJECT* Ellipse(const Canvas& c, int cx, int cy, int rx, int ry, int px, uint32_t fillType, uint32_t style = 0) {
    EEL_OBJECT* e = EEL_AllocObject(EEL_TYPE_ELLIPSE);
    EEL_ELLIPSE& el = e->u.ellipse;
    el.centre = Work(c, cx, cy);
    el.corner = Work(c, cx + rx, cy + ry);
    el.area.width.unit = 0;
    el.area.width.value = MPL_SC_DISPtoXWORK(px, c.map) / 4096.0;
    el.area.lineColour = 0xFFFFFF;   // shown black
    el.area.fillColour = 0xFFFFFF;
    el.area.lineStyle = style;
    el.area.areaFlags = fillType;
    el.dashScale = 1.0;
    return e;
}

// Attaches the points that lay out a gradient. The tests pass two ends for a linear gradient, two
// opposite corners when the angle flag is set, and for a path gradient the centre twice followed
// by a corner. The count is stored in 16 bits, so no more than 65535 points fit. The tests release
// only the element and never this block themselves.
void SetPoints(EEL_OBJECT* e, std::vector<EEL_POINT> pts) {
    auto* w = static_cast<EEL_POINT*>(RMM_CallocName(pts.size(), sizeof(EEL_POINT), __FILE__, __LINE__));
    for (size_t i = 0; i < pts.size(); ++i) w[i] = pts[i];
    e->u.ellipse.extraPoints = w;
    e->u.ellipse.extraPointCount = uint16_t(pts.size());
}

// A fill style record: pen kind, alphas, preset and elliptical flags.
std::vector<uint8_t> FillStyle(uint32_t penKind, uint8_t penAlpha = 255, uint8_t fillAlpha = 255, bool preset = false,
                               bool elliptical = false) {
    std::vector<uint8_t> b(64, 0);
    Put32(b, 8, penKind);
    b[32] = penAlpha;
    b[33] = fillAlpha;
    // Bit 0 marks preset colours and bit 2 an elliptical gradient, so both together give 5.
    Put32(b, 44, (preset ? 1u : 0u) | (elliptical ? 4u : 0u));
    float miter = 10;
    // The float is copied bytewise, since the record is a byte array and offset 52 is not a float
    // object.
    std::memcpy(&b[52], &miter, 4);
    b[60] = 255;
    return b;
}

// A gradient record of colours at positions (thousandths), with blend factors.
std::vector<uint8_t> GradientRec(std::vector<uint32_t> colours, std::vector<int16_t> positions, uint8_t repeat = 0,
                                 std::vector<std::pair<int16_t, int16_t>> blend = {}) {
    // The arrays have fixed places: alphas from 27, colours from 44, positions from 108, blend
    // factors from 140 and blend positions from 172. With 16-bit entries the last array ends at
    // 172 + 32 = 204, so 16 colours and 16 blend pairs are the limit, and nothing here checks it.
    // There must be at least as many positions as colours, because both are read with the same
    // index.
    std::vector<uint8_t> b(204, 0);
    // The record begins with a 2 by 3 transform of six floats; this is the identity, which leaves
    // the gradient where the element's points put it.
    float id[6] = {1, 0, 0, 1, 0, 0};
    std::memcpy(b.data(), id, 24);
    b[24] = repeat;
    b[25] = uint8_t(colours.size());
    b[26] = uint8_t(blend.size());
    for (size_t i = 0; i < colours.size(); ++i) {
        b[27 + i] = 255;
        Put32(b, 44 + 4 * i, colours[i]);
        b[108 + 2 * i] = uint8_t(positions[i]);
        b[109 + 2 * i] = uint8_t(uint16_t(positions[i]) >> 8);
    }
    for (size_t i = 0; i < blend.size(); ++i) {
        // In each blend pair the factor comes first and the position second, both in thousandths.
        // The pair 1000, 500 therefore means the end colour in full at the halfway point.
        b[140 + 2 * i] = uint8_t(blend[i].first);
        b[141 + 2 * i] = uint8_t(uint16_t(blend[i].first) >> 8);
        b[172 + 2 * i] = uint8_t(blend[i].second);
        b[173 + 2 * i] = uint8_t(uint16_t(blend[i].second) >> 8);
    }
    return b;
}

// Marks the pixels whose every channel lies within the tolerance, the limit included. A tolerance
// of 127 also accepts rim pixels that are about half blended with the page.
std::vector<bool> Coloured(const std::vector<uint32_t>& px, uint32_t rgb, int tolerance = 60) {
    std::vector<bool> m;
    for (uint32_t p : px) m.push_back(MaxDiff(p, rgb) <= tolerance);
    return m;
}

TEST_F(Shapes, EllipseFillsGrowHighlightsAndTurns) {
    // Fill type 2: engine colour 0 over an area one pen width larger, on a dark page.
    {
        Canvas c;
        gdi::PatBlt(c.dc, 0, 0, kW, kH, gdi::BLACKNESS);
        // The pen is 4 wide and the line style is 253, so only the enlarged fill is left to see:
        // radii 50 + 4 = 54 and 30 + 4 = 34, as in the SVG.
        EEL_OBJECT* e = Ellipse(c, 100, 60, 50, 30, 4, 2, 253);
        Draw(c, e);
        uint32_t zero = Rgb(0, &c.dsp);
        std::vector<bool> ours = Coloured(c.Pixels(), zero, 127);
        std::vector<bool> theirs = Coloured(
            RenderSvg("<rect width='100%' height='100%' fill='black'/><ellipse cx='100.5' cy='60.5' rx='54' ry='34' fill='" +
                      Hex(zero) + "'/>"),
            zero, 127);
        double overlap = Overlap(ours, theirs);
        std::printf("fill type 2 overlap %.3f (%d / %d)\n", overlap, Count(ours), Count(theirs));
        EXPECT_GE(overlap, 0.98);
        EEL_FreeObject(e);
    }
    // Fill type 3, fill colour equal to the line colour: half-transparent, grown, no outline.
    {
        Canvas c;
        EEL_OBJECT* e = Ellipse(c, 100, 60, 50, 30, 4, 3);
        nve::ObjectBuilder b;
        nve::EllipseFactory o;
        ASSERT_EQ(b.Prepare(&o, e, nullptr, nullptr, nullptr, nullptr, nullptr, c.map, &c.dsp), 0);
        EXPECT_EQ(o.penKind, 0);
        Draw(c, e);
        std::vector<uint32_t> px = c.Pixels();
        // The second sample lies 52 pixels from the centre, beyond the element's radius of 50 but
        // inside the grown 54. One half-transparent black layer on white gives about 127; a second
        // layer on top, such as an outline, would give about 64.
        uint32_t mid = px[60 * kW + 100], rim = px[60 * kW + 152];
        EXPECT_NEAR(Channel(mid, 0), 127, 3) << std::hex << mid;
        EXPECT_NEAR(Channel(rim, 0), 127, 3) << "the grown area, no darker outline " << std::hex << rim;
        std::vector<bool> theirs =
            Coloured(RenderSvg("<ellipse cx='100.5' cy='60.5' rx='54' ry='34' fill='black' fill-opacity='0.5'/>"),
                     0x808080, 40);
        double overlap = Overlap(Coloured(px, 0x808080, 40), theirs);
        std::printf("highlight overlap %.3f\n", overlap);
        EXPECT_GE(overlap, 0.98);
        // A different fill colour keeps the outline, half-transparent.
        e->u.ellipse.area.fillColour = 0;
        nve::EllipseFactory k;
        ASSERT_EQ(b.Prepare(&k, e, nullptr, nullptr, nullptr, nullptr, nullptr, c.map, &c.dsp), 0);
        EXPECT_EQ(k.penKind, 3);
        EEL_FreeObject(e);
    }
    // Element rotation 30,000,000: turned -30 degrees about the centre.
    {
        Canvas c;
        EEL_OBJECT* e = Ellipse(c, 100, 60, 60, 25, 2, 1);
        // Rotation uses millionths of a degree counter-clockwise. The prepared angle and the SVG
        // transform both count clockwise, which is why each of them is -30.
        e->u.ellipse.rotation = 30000000;
        nve::ObjectBuilder b;
        nve::EllipseFactory o;
        ASSERT_EQ(b.Prepare(&o, e, nullptr, nullptr, nullptr, nullptr, nullptr, c.map, &c.dsp), 0);
        EXPECT_FLOAT_EQ(o.angle, -30);
        Draw(c, e);
        std::vector<bool> ours = Covered(c.Pixels());
        std::vector<bool> theirs = Covered(RenderSvg(
            "<ellipse cx='100.5' cy='60.5' rx='60' ry='25' fill='black' stroke='black' stroke-width='2' "
            "transform='rotate(-30 100.5 60.5)'/>"));
        double overlap = Overlap(ours, theirs);
        std::printf("rotated ellipse overlap %.3f\n", overlap);
        EXPECT_GE(overlap, 0.98);
        EEL_FreeObject(e);
    }
}

TEST_F(Shapes, TurnedEllipsesAndPortionsOutlineThroughTheirDashLists) {
    CFG_DashRecord dash{};
    dash.id = 9;
    dash.unit = 14;
    dash.count = 2;
    dash.lengths[0] = 8;
    dash.lengths[1] = -4;
    // A turned portion: only its dash list outlines it; no angles or turn are prepared.
    {
        Canvas c;
        EEL_OBJECT* e = Ellipse(c, 100, 60, 60, 30, 2, 0, 9);
        e->u.ellipse.startAngle = 0;
        e->u.ellipse.endAngle = 180000000;
        e->u.ellipse.rotation = 20000000;
        nve::ObjectBuilder b;
        nve::EllipseFactory o;
        ASSERT_EQ(b.Prepare(&o, e, nullptr, &dash, nullptr, nullptr, nullptr, c.map, &c.dsp), 0);
        EXPECT_EQ(o.partial, 1);
        EXPECT_EQ(o.dashStyle, 5);
        // Sweep and angle stay zero since the dash points already contain both the portion and the
        // turn. Applying them again while drawing would displace the outline.
        EXPECT_EQ(o.sweepAngle, 0);
        EXPECT_EQ(o.angle, 0);
        EXPECT_GT(o.dashes.size(), 4u);
        Draw(c, e, nullptr, &dash);
        EXPECT_GT(Count(Covered(c.Pixels())), 50);
        // The dashed outline is still on the canvas, and without clearing it the count after the
        // next Draw could not be zero.
        c.Clear();
        e->u.ellipse.area.lineStyle = 0;   // no dash record: no outline at all
        Draw(c, e, nullptr, &dash);
        EXPECT_EQ(Count(Covered(c.Pixels())), 0);
        EEL_FreeObject(e);
    }
    // A whole turned ellipse dashed: the dash points drawn where they lie, not turned twice.
    {
        Canvas c;
        EEL_OBJECT* e = Ellipse(c, 100, 60, 60, 25, 2, 0, 9);
        e->u.ellipse.rotation = 30000000;
        Draw(c, e, nullptr, &dash);
        std::vector<bool> ours = Covered(c.Pixels());
        // The reference ring is 5 wide against a pen of 2, which forgives small offsets of the
        // dash points. Dashes turned a second time would lie at 60 degrees and leave the ring over
        // most of their length.
        std::vector<bool> ring = Covered(RenderSvg(
            "<ellipse cx='100.5' cy='60.5' rx='60' ry='25' fill='none' stroke='black' stroke-width='5' "
            "transform='rotate(-30 100.5 60.5)'/>"));
        int inside = 0;
        for (size_t i = 0; i < ours.size(); ++i) inside += ours[i] && ring[i];
        std::printf("dashed turned ellipse: %d of %d pixels on the ring\n", inside, Count(ours));
        // Requires real ink first, because an empty drawing would pass the proportion check that
        // follows.
        EXPECT_GT(Count(ours), 100);
        EXPECT_GE(inside, Count(ours) * 95 / 100);
        EEL_FreeObject(e);
    }
    // Segment counts: even, between 40 and 250.
    EXPECT_EQ(nve::EllipseSegments(0), 40);
    EXPECT_EQ(nve::EllipseSegments(100), 40);
    EXPECT_EQ(nve::EllipseSegments(2000), 140);   // pi * sqrt(2000) = 140.5
    EXPECT_EQ(nve::EllipseSegments(2400), 154);   // 153.9: odd, raised
    EXPECT_EQ(nve::EllipseSegments(1e9), 250);
}

// Compares colours and not coverage. The line style is 253, so no pen hides the rim, and the SVG
// gradient uses box-relative units, which stretch its circle to the same 70 by 40 ellipse.
TEST_F(Shapes, PathGradientEllipsesMatchRadialGradients) {
    Canvas c;
    Styles st;
    uint32_t inner = 0xFF, outer = 0xFF00;   // engine colours
    int32_t fs = st.Add(nve::kFillList, FillStyle(1, 255, 255, false, true));
    int32_t gr = st.Add(nve::kGradientList, GradientRec({inner, outer}, {0, 1000}));
    EEL_OBJECT* e = Ellipse(c, 100, 60, 70, 40, 1, 10, 253);
    e->u.ellipse.rendererWord = uint32_t(fs);
    e->u.ellipse.open1 = e->u.ellipse.open2 = uint32_t(gr);
    // The corner is the centre plus the ellipse's radii, so the gradient's last colour falls
    // exactly on the rim.
    SetPoints(e, {Work(c, 100, 60), Work(c, 100, 60), Work(c, 170, 100)});
    Draw(c, e, &st.r);
    std::vector<uint32_t> ours = c.Pixels();
    std::vector<uint32_t> theirs = RenderSvg(
        "<defs><radialGradient id='g' cx='0.5' cy='0.5' r='0.5'><stop offset='0' stop-color='" +
        Hex(Rgb(inner, &c.dsp)) + "'/><stop offset='1' stop-color='" + Hex(Rgb(outer, &c.dsp)) +
        "'/></radialGradient></defs><ellipse cx='100.5' cy='60.5' rx='70' ry='40' fill='url(#g)'/>");
    // Inside the ellipse, away from its anti-aliased rim.
    double sum = 0;
    int n = 0;
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
            // Radii two pixels short of 70 and 40 leave out the blended edge, where both pictures
            // mix in the page.
            double u = (x - 100) / 68.0, v = (y - 60) / 38.0;
            if (u * u + v * v >= 1) continue;
            for (int i = 0; i < 3; ++i) sum += std::abs(Channel(ours[y * kW + x], i) - Channel(theirs[y * kW + x], i));
            // Three channels are added for each pixel, so the mean is taken per channel and can be
            // read against 255.
            n += 3;
        }
    double mean = sum / n;
    std::printf("path gradient mean channel difference %.2f / 255\n", mean);
    EXPECT_LE(mean, 6.0);
    EEL_FreeObject(e);
}

TEST_F(Shapes, GradientsOfStyleRecords) {
    uint32_t red = 0xFF, green = 0xFF00, blue = 0xFF0000;
    // A path gradient with preset colours, three colours repeated once: 0, 1, 0, 1, 2 from
    // the rim to the centre.
    {
        Canvas c;
        Styles st;
        int32_t fs = st.Add(nve::kFillList, FillStyle(1, 255, 255, true, true));
        // The stored positions are in thousandths: 500, 250 and 0 for red, green and blue.
        // Repeating once makes five stops a quarter apart, which floats represent exactly, so the
        // test can compare the positions for equality.
        int32_t gr = st.Add(nve::kGradientList, GradientRec({red, green, blue}, {500, 250, 0}, 1));
        EEL_OBJECT* e = Ellipse(c, 100, 60, 56, 56, 1, 10, 253);
        e->u.ellipse.rendererWord = uint32_t(fs);
        e->u.ellipse.open1 = e->u.ellipse.open2 = uint32_t(gr);
        SetPoints(e, {Work(c, 100, 60), Work(c, 100, 60), Work(c, 156, 116)});
        nve::ObjectBuilder b;
        nve::EllipseFactory o;
        ASSERT_EQ(b.Prepare(&o, e, &st.r, nullptr, nullptr, nullptr, nullptr, c.map, &c.dsp), 0);
        ASSERT_EQ(o.gradient.surround.size(), 5u);
        std::vector<float> at(o.gradient.surroundPositions);
        EXPECT_EQ(at, (std::vector<float>{0, 0.25f, 0.5f, 0.75f, 1}));
        Draw(c, e, &st.r);
        std::vector<uint32_t> px = c.Pixels();
        // Distance from the centre for position t: 56 (1 - t).
        struct Sample {
            int d;
            uint32_t colour;
        } samples[] = {{42, green}, {28, red}, {14, green}, {0, blue}};   // t = 0.25, 0.5, 0.75, 1
        for (const Sample& s : samples) {
            uint32_t want = Rgb(s.colour, &c.dsp), got = px[60 * kW + 100 + s.d];
            // Neighbouring stops are 56 / 4 = 14 pixels apart, so a channel that runs through its
            // full range changes by about 18 per pixel. A limit of 16 therefore allows less than
            // one pixel of displacement.
            EXPECT_LE(MaxDiff(got, want), 16) << s.d << std::hex << " got " << got << " want " << want;
        }
        EEL_FreeObject(e);
    }
    // Linear: preset colours along the line, and blend factors between two colours.
    struct Case {
        const char* what;
        std::vector<uint32_t> colours;
        std::vector<int16_t> positions;
        std::vector<std::pair<int16_t, int16_t>> blend;
        uint32_t left, middle, right;
    } cases[] = {
        {"preset", {red, green, blue}, {0, 500, 1000}, {}, red, green, blue},
        {"blend", {red, blue}, {0, 1000}, {{0, 0}, {1000, 500}, {0, 1000}}, red, blue, red},
    };
    for (const Case& k : cases) {
        Canvas c;
        Styles st;
        int32_t fs = st.Add(nve::kFillList, FillStyle(1));
        int32_t gr = st.Add(nve::kGradientList, GradientRec(k.colours, k.positions, 0, k.blend));
        EEL_OBJECT* e = Ellipse(c, 100, 60, 90, 50, 1, 9, 253);
        e->u.ellipse.rendererWord = uint32_t(fs);
        e->u.ellipse.open1 = e->u.ellipse.open2 = uint32_t(gr);
        // The line runs from 20 to 180, so x = 100 is its exact middle, and 21 and 179 lie one
        // pixel inside its ends. The ellipse reaches from 10 to 190 and covers all three samples.
        SetPoints(e, {Work(c, 20, 60), Work(c, 180, 60)});
        Draw(c, e, &st.r);
        std::vector<uint32_t> px = c.Pixels();
        EXPECT_LE(MaxDiff(px[60 * kW + 21], Rgb(k.left, &c.dsp)), 12) << k.what;
        EXPECT_LE(MaxDiff(px[60 * kW + 100], Rgb(k.middle, &c.dsp)), 12) << k.what;
        EXPECT_LE(MaxDiff(px[60 * kW + 179], Rgb(k.right, &c.dsp)), 12) << k.what;
        EEL_FreeObject(e);
    }    // The angle flag: the points' rectangle at the record's angle, here 90 degrees, top to bottom.
    {
        Canvas c;
        Styles st;
        std::vector<uint8_t> f = FillStyle(1);
        Put32(f, 24, 90000000);   // gradient angle
        Put32(f, 48, 1);          // angle flag
        int32_t fs = st.Add(nve::kFillList, f);
        int32_t gr = st.Add(nve::kGradientList, GradientRec({red, blue}, {0, 1000}));
        EEL_OBJECT* e = Ellipse(c, 100, 60, 90, 50, 1, 9, 253);
        e->u.ellipse.rendererWord = uint32_t(fs);
        e->u.ellipse.open1 = e->u.ellipse.open2 = uint32_t(gr);
        // These are opposite corners of a rectangle, not the ends of a line. Read as a line they
        // would make the colour vary from left to right, which the last comparison of this block
        // rules out.
        SetPoints(e, {Work(c, 10, 10), Work(c, 190, 110)});
        Draw(c, e, &st.r);
        std::vector<uint32_t> px = c.Pixels();
        EXPECT_LE(MaxDiff(px[12 * kW + 100], Rgb(red, &c.dsp)), 16);
        EXPECT_LE(MaxDiff(px[108 * kW + 100], Rgb(blue, &c.dsp)), 16);
        EXPECT_LE(MaxDiff(px[60 * kW + 30], px[60 * kW + 170]), 4) << "no change across";
        EEL_FreeObject(e);
    }
}

// The ring sizes split the one point list in order, so they have to add up to its length: 4 and 4
// for eight points. With no rings the part fields are left alone and the points form a single
// outline. Both arrays are allocated here and stored in the element; the tests free only the
// element.
EEL_OBJECT* Polygon(const Canvas& c, std::vector<std::pair<int, int>> pts, std::vector<uint16_t> rings, int px,
                    uint32_t fillKind, uint32_t style = 0) {
    EEL_OBJECT* e = EEL_AllocObject(EEL_TYPE_POLYGON);
    EEL_POLYGON& p = e->u.polygon;
    auto* w = static_cast<EEL_POINT*>(RMM_CallocName(pts.size(), sizeof(EEL_POINT), __FILE__, __LINE__));
    for (size_t i = 0; i < pts.size(); ++i) w[i] = Work(c, pts[i].first, pts[i].second);
    p.points = w;
    p.pointCount = uint32_t(pts.size());
    if (!rings.empty()) {
        auto* r = static_cast<uint16_t*>(RMM_CallocName(rings.size(), sizeof(uint16_t), __FILE__, __LINE__));
        for (size_t i = 0; i < rings.size(); ++i) r[i] = rings[i];
        p.partSizes = r;
        p.partCount = uint32_t(rings.size());
    }
    p.area.width.unit = 0;
    p.area.width.value = MPL_SC_DISPtoXWORK(px, c.map) / 4096.0;
    p.area.lineColour = p.area.fillColour = 0xFFFFFF;   // shown black
    p.area.lineStyle = style;
    p.area.areaFlags = fillKind;
    // Bit 0 closes the outline and the curve kind starts at bit 2. Tests that assign the whole
    // word therefore also decide whether the polygon stays open.
    p.curveFlags = 1;   // closed
    p.dashScale = 1.0;
    return e;
}

TEST_F(Shapes, PolygonPointsAreThinnedByTheTolerance) {
    Canvas c;
    // A device unit of 4,096 extended work units is below the 0.0005 factor: 7 units.
    int32_t tol = nve::ThinningTolerance(c.map, &c.dsp);
    // With 4096 extended work units to a pixel this is 7 * 4096 / 16 = 1792, a little under half a
    // pixel. The factor 1 / 4096 is about 0.00024, hence the smaller of the two unit counts.
    EXPECT_EQ(tol, MPL_SC_DISPtoXWORK(7, c.map) / 16);
    {
        MPL_Map* near = MPL_AllocMap();
        MPL_SetMap(4.0, 1.0, 0, 0, near);
        // Makes sure the enlarged map really lies on the other side of the 0.0005 limit; otherwise
        // the 9 unit expectation would test the wrong branch.
        ASSERT_GE(near->xworkToScaleX, 0.0005);
        EXPECT_EQ(nve::ThinningTolerance(near, &c.dsp), MPL_SC_DISPtoXWORK(9, near) / 16);
        c.dsp.more[EGF_DSP_THINNING] = 1;
        EXPECT_EQ(nve::ThinningTolerance(near, &c.dsp), MPL_SC_DISPtoXWORK(24, near) / 16);
        // Has to be reset, because the thinning checks below use the same display settings with
        // the tolerance measured while the flag was 0.
        c.dsp.more[EGF_DSP_THINNING] = 0;
        MPL_FreeMap(near);
    }
    EEL_POINT a = Work(c, 10, 10), z = Work(c, 60, 40);
    // Lies exactly the tolerance away on both axes, so it tests the limit itself, which counts as
    // near enough to drop.
    EEL_POINT near{a.x + tol, a.y - tol};
    EEL_POINT two[2] = {a, near};
    EXPECT_EQ(nve::ThinPoints(two, 2, c.map, &c.dsp).size(), 2u) << "two points are always kept";
    EEL_POINT three[3] = {a, near, z};
    EXPECT_EQ(nve::ThinPoints(three, 3, c.map, &c.dsp).size(), 2u) << "the second lies within the tolerance";
    // One work unit beyond the tolerance on a single axis is enough to keep the point, even though
    // the other axis is still within it.
    three[1].x += 1;
    EXPECT_EQ(nve::ThinPoints(three, 3, c.map, &c.dsp).size(), 3u);
    // Reaching the limit, not only passing it, gives an empty result. The points are identical,
    // yet the refusal still comes before thinning could reduce them.
    std::vector<EEL_POINT> many(nve::kPolygonPointLimit, a);
    EXPECT_TRUE(nve::ThinPoints(many.data(), uint32_t(many.size()), c.map, &c.dsp).empty());
    // With rings the limit refuses the element; each ring keeps its last point.
    EEL_OBJECT* e = Polygon(c, {{20, 20}, {20, 20}, {21, 20}}, {3}, 1, 1);
    nve::ObjectBuilder b;
    nve::PolygonFactory o;
    ASSERT_EQ(b.Prepare(&o, e, nullptr, nullptr, nullptr, nullptr, nullptr, c.map, &c.dsp), 0);
    int n = 0;
    gp::GdipGetPointCount(o.path, &n);
    EXPECT_EQ(n, 2);
    EEL_FreeObject(e);
}

// Both rings run in the same direction. A point in the inner one is therefore wound twice: the
// nonzero rule fills it, and the even-odd rule leaves a hole. With opposite directions both rules
// would give the hole and the test could not tell them apart. Style 253 leaves the fill alone to
// be compared.
TEST_F(Shapes, RingsWithHolesFollowTheFillRule) {
    std::vector<std::pair<int, int>> pts = {{20, 10}, {180, 10}, {180, 110}, {20, 110},
                                            {60, 30}, {140, 30}, {140, 90}, {60, 90}};
    for (bool evenOdd : {true, false}) {
        Canvas c;
        EEL_OBJECT* e = Polygon(c, pts, {4, 4}, 1, 1, 253);
        e->u.polygon.fillRule = evenOdd ? 1 : 0;
        Draw(c, e);
        std::vector<bool> ours = Covered(c.Pixels());
        std::vector<bool> theirs = Covered(RenderSvg(
            std::string("<path fill-rule='") + (evenOdd ? "evenodd" : "nonzero") +
            "' d='M 20.5 10.5 L 180.5 10.5 L 180.5 110.5 L 20.5 110.5 Z M 60.5 30.5 L 140.5 30.5 L 140.5 90.5 L "
            "60.5 90.5 Z' fill='black'/>"));
        double overlap = Overlap(ours, theirs);
        std::printf("rings %s overlap %.3f\n", evenOdd ? "evenodd" : "nonzero", overlap);
        EXPECT_GE(overlap, 0.99);
        EEL_FreeObject(e);
    }
}

// The SVG of a cardinal curve through points with the same control points.
std::string SvgCardinal(const std::vector<std::pair<int, int>>& p, double tension) {
    // Indexes outside the list are clamped, so the end points serve as their own missing
    // neighbours.
    auto at = [&](int i) { return p[std::clamp(i, 0, int(p.size()) - 1)]; };
    std::ostringstream s;
    s << "M " << p[0].first + 0.5 << ' ' << p[0].second + 0.5;
    // Each control point lies a third of the tension times the distance between the neighbours
    // away from its end. For the first segment of the five test points k is 1/6: from 20,90 to
    // 60,20 with 100,80 next, the control points are 26.67,78.33 and 46.67,21.67, before the half
    // pixel is added.
    double k = tension / 3;
    for (int i = 0; i + 1 < int(p.size()); ++i) {
        auto a = at(i), d = at(i + 1), before = at(i - 1), after = at(i + 2);
        s << " C " << a.first + k * (d.first - before.first) + 0.5 << ' ' << a.second + k * (d.second - before.second) + 0.5
          << ' ' << d.first - k * (after.first - a.first) + 0.5 << ' ' << d.second - k * (after.second - a.second) + 0.5
          << ' ' << d.first + 0.5 << ' ' << d.second + 0.5;
    }
    return s.str();
}

TEST_F(Shapes, CurvedOutlinesFollowTheirControlPoints) {
    std::vector<std::pair<int, int>> four = {{20, 100}, {60, 10}, {140, 10}, {180, 100}};
    std::vector<std::pair<int, int>> five = {{20, 90}, {60, 20}, {100, 80}, {140, 20}, {180, 90}};
    struct Case {
        const char* what;
        std::vector<std::pair<int, int>> pts;
        uint32_t curve;
        std::string svg;
    } cases[] = {
        {"bezier", four, 1, "M 20.5 100.5 C 60.5 10.5 140.5 10.5 180.5 100.5"},
        {"cardinal", five, 2, SvgCardinal(five, 0.5)},
    };
    for (const Case& k : cases) {
        Canvas c;
        EEL_OBJECT* e = Polygon(c, k.pts, {}, 3, 0);
        // Assigning the whole word also clears the closing bit that Polygon set. Kind 1 becomes 4
        // and kind 2 becomes 8.
        e->u.polygon.curveFlags = k.curve << 2;   // open
        e->u.polygon.open2 = 500;                 // tension 0.5
        Draw(c, e);
        std::vector<bool> ours = Covered(c.Pixels());
        std::vector<bool> theirs =
            Covered(RenderSvg("<path d='" + k.svg + "' fill='none' stroke='black' stroke-width='3' stroke-linecap='round'/>"));
        double overlap = Overlap(ours, theirs);
        std::printf("%s overlap %.3f\n", k.what, overlap);
        EXPECT_GE(overlap, 0.95) << k.what;
        EEL_FreeObject(e);
    }
    // Curve kind 1 below four points draws no outline.
    Canvas c;
    // A Bezier segment takes a start point and three more, so three points cannot make one. The
    // element has no fill either, and the canvas stays blank.
    EEL_OBJECT* e = Polygon(c, {{20, 100}, {60, 10}, {140, 10}}, {}, 3, 0);
    e->u.polygon.curveFlags = 1u << 2;
    Draw(c, e);
    EXPECT_EQ(Count(Covered(c.Pixels())), 0);
    EEL_FreeObject(e);
}

TEST_F(Shapes, OpenPolygonsTakeCapsAndStayOpen) {
    Styles st;
    std::vector<uint8_t> fs = FillStyle(1);
    // Start and end cap are separate bytes, so both are set for the two ends to match the SVG's
    // square caps.
    fs[0] = fs[1] = 11;   // square caps
    int32_t number = st.Add(nve::kFillList, fs);
    Canvas c;
    c.dsp.more[EGF_DSP_SMOOTHING] = 0;
    EEL_OBJECT* e = Polygon(c, {{30, 100}, {100, 20}, {170, 100}}, {}, 6, 0);
    e->u.polygon.rendererWord = uint32_t(number);
    e->u.polygon.curveFlags = 0;
    Draw(c, e, &st.r);
    std::vector<bool> ours = Covered(c.Pixels());
    // The pixel lies halfway along the straight line from the last point back to the first, at y =
    // 100, far from either drawn side. Ink there would mean the outline had been closed.
    EXPECT_FALSE(ours[100 * kW + 100]) << "the closing edge is not drawn";
    std::vector<bool> theirs = Covered(RenderSvg(
        "<polyline points='30.5,100.5 100.5,20.5 170.5,100.5' fill='none' stroke='black' stroke-width='6' "
        "stroke-linecap='square' stroke-linejoin='round'/>"));
    double overlap = Overlap(ours, theirs);
    std::printf("open polygon overlap %.3f\n", overlap);
    EXPECT_GE(overlap, 0.95);
    EEL_FreeObject(e);
}

TEST_F(Shapes, HatchedRingsStayInsideTheirArea) {
    Canvas c;
    c.dsp.more[EGF_DSP_SMOOTHING] = 0;
    EEL_OBJECT* e = Polygon(c, {{20, 10}, {180, 10}, {180, 110}, {20, 110}, {60, 30}, {140, 30}, {140, 90}, {60, 90}},
                            {4, 4}, 1, 4, 253);
    // Even-odd makes the second ring a hole; the two rings run the same way, so the other rule
    // would hatch it as well.
    e->u.polygon.fillRule = 1;
    e->u.polygon.hatchStyle = 304;   // cross
    Draw(c, e);
    std::vector<bool> ink = Covered(c.Pixels());
    int inside = 0, hole = 0, outside = 0;
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
            if (!ink[y * kW + x]) continue;
            // The outer bounds include their edges and the inner ones do not, so lines that end on
            // either ring's border count as inside. That leaves 161 * 101 - 79 * 59 = 11,600
            // pixels for the hatch, of which more than 1000 must be inked. With no outline drawn,
            // the ink comes from the hatch alone.
            bool outer = x >= 20 && x <= 180 && y >= 10 && y <= 110;
            bool inner = x > 60 && x < 140 && y > 30 && y < 90;
            (inner ? hole : outer ? inside : outside)++;
        }
    EXPECT_GT(inside, 1000);
    EXPECT_EQ(hole, 0);
    EXPECT_EQ(outside, 0);
    // A hatch code of 0 fills nothing.
    c.Clear();
    e->u.polygon.hatchStyle = 0;
    Draw(c, e);
    EXPECT_EQ(Count(Covered(c.Pixels())), 0);
    EEL_FreeObject(e);
}

// A table whose pattern 8 is vertical lines 10 pixels apart, 2 wide.
HatchPattern* VerticalTable() {
    HatchPattern* table = nullptr;
    for (int i = 0; i <= 8; ++i) {
        HatchPattern r{};
        std::snprintf(r.name, sizeof r.name, "P%d", i);
        r.angle = i == 8 ? 90 : 0;
        r.spacing = 10;
        r.offsetUnit = MPL_UNIT_PIXELS;
        r.penWidth = {14, 0, 2.0};
        r.colour = 0xFFFFFF;
        EGF_AddHatchPattern(&table, &r);
    }
    return table;
}

TEST_F(Shapes, CustomHatchLinesLieWhereTheEnginesOwnHatchDoes) {
    HatchPattern* table = VerticalTable();
    ASSERT_NE(EGF_GetHatchPattern(table, nullptr, 8), nullptr);
    struct Case {
        const char* what;
        std::vector<uint16_t> rings;
    } cases[] = {{"one list", {}}, {"rings", {4, 4}}};
    for (const Case& k : cases) {
        Canvas c;
        c.dsp.more[EGF_DSP_SMOOTHING] = 0;
        std::vector<std::pair<int, int>> pts = {{20, 10}, {180, 10}, {180, 110}, {20, 110}};
        // The inner ring's points are added only for the case whose ring sizes mention them, which
        // keeps the point count and the sizes in step.
        if (!k.rings.empty()) pts.insert(pts.end(), {{60, 30}, {140, 30}, {140, 90}, {60, 90}});
        EEL_OBJECT* e = Polygon(c, pts, k.rings, 2, 4, 253);
        e->u.polygon.hatchStyle = 8;
        e->u.polygon.fillRule = 1;
        // Runs before Prepare and before both drawings, so that the renderer and the engine's own
        // routine work from the same element data.
        EGF_CalcPolygonMer(e, nullptr);
        nve::ObjectBuilder b;
        nve::PolygonFactory o;
        ASSERT_EQ(b.Prepare(&o, e, nullptr, nullptr, table, nullptr, nullptr, c.map, &c.dsp), 0);
        EXPECT_GT(o.hatchLines.size(), 10u) << k.what;
        NVE_DrawObjects(&c.gui, e, nullptr, nullptr, table, 0, nullptr, c.map, &c.dsp, nullptr, 0);
        std::vector<bool> ours = Covered(c.Pixels());
        // Both drawings share one canvas. Without clearing it, the engine's picture would still
        // contain the renderer's ink and the overlap would prove nothing.
        c.Clear();
        EGF_DrwPolygon(&c.gui, e, nullptr, table, nullptr, nullptr, c.map, &c.dsp, nullptr, 0);
        std::vector<bool> theirs = Covered(c.Pixels());
        double overlap = Overlap(ours, theirs);
        std::printf("custom hatch %s overlap %.3f (%d / %d)\n", k.what, overlap, Count(ours), Count(theirs));
        EXPECT_GT(Count(ours), 500) << k.what;
        EXPECT_GE(overlap, 0.95) << k.what;
        EEL_FreeObject(e);
    }
    EGF_DestroyHatchTable(table);
}

// Two cases at the edges of the prepared fields: a fill and a pen gradient of different lengths,
// and arc angles far more than a turn apart.
TEST_F(Shapes, FaultsOfTheShapeClassesAreMended) {
    // The pen gradient of an ellipse is laid out with its own colour count.
    Canvas c;
    Styles st;
    int32_t fs = st.Add(nve::kFillList, FillStyle(9));
    int32_t fillG = st.Add(nve::kGradientList, GradientRec({0xFF, 0xFF00, 0xFF0000, 0xFFFF}, {0, 300, 600, 1000}));
    int32_t penG = st.Add(nve::kGradientList, GradientRec({0xFF00, 0xFF}, {0, 1000}));
    EEL_OBJECT* e = Ellipse(c, 100, 60, 50, 30, 2, 9);
    // The fill gradient has four colours and the pen gradient two, under separate numbers in open1
    // and open2. Had the pen been laid out with the fill's count, its colour list would not be
    // empty.
    e->u.ellipse.rendererWord = uint32_t(fs);
    e->u.ellipse.open1 = uint32_t(fillG);
    e->u.ellipse.open2 = uint32_t(penG);
    SetPoints(e, {Work(c, 50, 60), Work(c, 150, 60)});
    nve::ObjectBuilder b;
    nve::EllipseFactory o;
    ASSERT_EQ(b.Prepare(&o, e, &st.r, nullptr, nullptr, nullptr, nullptr, c.map, &c.dsp), 0);
    EXPECT_EQ(o.sameGradient, 0);
    EXPECT_EQ(o.gradient.colours.size(), 4u);
    EXPECT_TRUE(o.penGradient.colours.empty()) << "two colours: a start and an end";
    // The mask removes the alpha byte, since Rgb returns the three colour channels only.
    EXPECT_EQ(o.penGradient.start & 0xFFFFFFu, Rgb(0xFF00, &c.dsp));
    EXPECT_EQ(o.penGradient.end & 0xFFFFFFu, Rgb(0xFF, &c.dsp));
    EXPECT_EQ(Draw(c, e, &st.r), 1);
    EEL_FreeObject(e);
    // Arc angles more than a turn below each other: the dash outline is the end point alone.
    EEL_OBJECT* a = Arc(c, 100, 60, 50, 30, 2000, 10, 2, 1);
    EXPECT_EQ(nve::ArcOutline(a->u.arc, c.map).size(), 1u);
    EEL_FreeObject(a);
}

TEST_F(Shapes, TexturesOfTheRasterFillListTileAndFlip) {
    // A 2 x 1 texture: black, then white.
    Canvas c;
    c.dsp.more[EGF_DSP_SMOOTHING] = 0;
    os::bitmap::HBITMAP tile = os::bitmap::CreateBitmap(2, 1, 1, 32, nullptr);
    gdi::HDC tdc = gdi::CreateCompatibleDC(0);
    auto keep = gdi::SelectObject(tdc, tile);
    gdi::SetPixel(tdc, 0, 0, 0x000000);
    gdi::SetPixel(tdc, 1, 0, 0xFFFFFF);
    // GDI lets a bitmap be selected into one device context at a time, so the tile is released
    // here before the renderer uses it.
    gdi::SelectObject(tdc, keep);
    gdi::DeleteDC(tdc);
    EGF_RasterFillStyle fills{42, VXHANDLE(tile), nullptr};
    // For this fill the rop field selects the tiling. Kind 4 mirrors every second tile, so the two
    // pixels "#." are followed by ".#" and the row repeats every four pixels instead of every two.
    struct Case {
        const char* what;
        uint32_t kind;
        const char* row;   // from the polygon's left edge: # black, . white
    } cases[] = {{"tiled", 1, "#.#.#.#."}, {"flipped", 4, "#..##..#"}};
    for (const Case& k : cases) {
        c.Clear();
        EEL_OBJECT* e = Polygon(c, {{20, 20}, {100, 20}, {100, 80}, {20, 80}}, {}, 1, 8, 253);
        // 42 is the id given to the entry in the raster fill list above; the element finds its
        // texture through this number.
        e->u.polygon.hatchStyle = 42;
        e->u.polygon.rop = k.kind;
        NVE_DrawObjects(&c.gui, e, nullptr, nullptr, nullptr, &fills, nullptr, c.map, &c.dsp, nullptr, 0);
        std::vector<bool> ink = Covered(c.Pixels());
        std::string row;
        for (int x = 20; x < 28; ++x) row += ink[50 * kW + x] ? '#' : '.';
        EXPECT_EQ(row, k.row) << k.what;
        // The pixel is 10 beyond the right edge. In the tiled case it lies an even number of steps
        // from x = 20, so a texture running past the polygon would be black there.
        EXPECT_FALSE(ink[50 * kW + 110]) << k.what;
        EEL_FreeObject(e);
    }
    // An id the list does not hold draws nothing.
    c.Clear();
    // Line style 0 would normally outline the polygon, so the blank canvas shows that an unknown
    // texture suppresses the outline along with the fill.
    EEL_OBJECT* e = Polygon(c, {{20, 20}, {100, 20}, {100, 80}, {20, 80}}, {}, 1, 8, 0);
    e->u.polygon.hatchStyle = 7;
    NVE_DrawObjects(&c.gui, e, nullptr, nullptr, nullptr, &fills, nullptr, c.map, &c.dsp, nullptr, 0);
    EXPECT_EQ(Count(Covered(c.Pixels())), 0);
    EEL_FreeObject(e);
    // Comes after the last drawing, because the fill entry refers to this bitmap by its handle.
    gdi::DeleteObject(tile);
}

} // namespace
