// Path and metafile elements through the renderer: paths against librsvg's rendering of
// the same SVG paths, their dash lists, their laid-out bounds against cairo's extents, and
// metafiles placed, turned and refused.
#include "ObjectBuilder.h"

#include "os/bitmap.h"
#include "os/gdi.h"
#include "os/gdiplus.h"
#include "os/metafile.h"
#include "vx/cfg.h"
#include "vx/pil_paint.h"
#include "vx/com.h"
#include "vx/rmm.h"
#include "vx/stubs.h"
#include "vx/sel_bmap.h"
#include "vx/sel_clor.h"
#include "vx/style.h"
#include "nve_canvas.h"

#include <cairo.h>
#include <unistd.h>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace gdi = os::gdi;
namespace gp = os::gdiplus;
namespace mf = os::metafile;

namespace {

using namespace nvetest;

// Creates each style list of the record and destroys it again. The number returned by Add is what
// the tests put into an element's styleNumber, so the object must outlive the drawing.
struct Styles {
    DOC_StyleRecord r{};
    Styles() {
        for (auto& l : r.lists) l = STYLE_Create();
    }
    ~Styles() {
        for (auto& l : r.lists) STYLE_Destroy(l);
    }
    int32_t Add(int list, const std::vector<uint8_t>& b) { return STYLE_Append(r.lists[list], int32_t(b.size()), b.data()); }
};

void Put32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
    // Lowest byte first, whatever the byte order of the machine.
    for (int i = 0; i < 4; ++i) b[at + i] = uint8_t(v >> (8 * i));
}

// A path style record: a device weight, black pen and fill, line style id, fill kind, flags.
std::vector<uint8_t> PathStyle(const Canvas& c, int px, uint32_t lineStyle, uint32_t fillKind, uint8_t flags = 0) {
    std::vector<uint8_t> b(64, 0);
    // Turns a width in display pixels back into the record's unit through the map of the canvas,
    // so the pen comes out px pixels wide on that canvas.
    double value = MPL_SC_DISPtoXWORK(px, c.map) / 4096.0;
    std::memcpy(&b[8], &value, 8);
    Put32(b, 16, 0xFFFFFF);   // shown black
    Put32(b, 20, 0xFFFFFF);
    Put32(b, 24, lineStyle);
    Put32(b, 28, fillKind);
    b[32] = flags;
    double scale = 1.0;
    std::memcpy(&b[56], &scale, 8);
    return b;
}

// In the tests below, closed adds the edge from the last end back to the first start, and connect
// joins a nested path to the member before it. Members are appended afterwards, and the tests free
// only the outermost path.
EEL_OBJECT* NewPath(int32_t style, bool closed = false, bool connect = false) {
    EEL_OBJECT* p = EEL_AllocObject(EEL_TYPE_PATH);
    p->u.path.styleNumber = uint32_t(style);
    p->u.path.field = closed ? 1 : 0;
    p->u.path.open2 = connect ? 1 : 0;
    return p;
}
EEL_OBJECT* Line(const Canvas& c, double x1, double y1, double x2, double y2) {
    EEL_OBJECT* e = EEL_AllocObject(EEL_TYPE_LINE);
    e->u.line.start = Work(c, x1, y1);
    e->u.line.end = Work(c, x2, y2);
    return e;
}
EEL_OBJECT* Polygon(const Canvas& c, const std::vector<std::pair<double, double>>& pts, uint32_t curveFlags) {
    EEL_OBJECT* e = EEL_AllocObject(EEL_TYPE_POLYGON);
    // Taken from the RMM allocator rather than from a vector, since the array is handed to the
    // element and is not freed here.
    auto* p = static_cast<EEL_POINT*>(RMM_CallocName(pts.size(), sizeof(EEL_POINT), __FILE__, __LINE__));
    for (size_t i = 0; i < pts.size(); ++i) p[i] = Work(c, pts[i].first, pts[i].second);
    e->u.polygon.points = p;
    e->u.polygon.pointCount = uint32_t(pts.size());
    e->u.polygon.curveFlags = curveFlags;
    return e;
}

// Starts the renderer for each test and stops it again. The started word lives in the system
// settings, outside the fixture, so it is kept in step with the renderer and cleared at the end; a
// stale 1 would keep EnsureStarted from starting it in a later test.
class Paths : public ::testing::Test {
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
    void Draw(Canvas& c, EEL_OBJECT* e, DOC_StyleRecord* styles, CFG_DashRecord* dashes = nullptr) {
        // The result is ignored: it is 1 even for an element that failed to draw, so the tests
        // judge the pixels instead.
        NVE_DrawObjects(&c.gui, e, styles, dashes, nullptr, 0, nullptr, c.map, &c.dsp, nullptr, 0);
    }
    CFG_SystemSettings* sys = nullptr;
};

// Each case builds the members of a path and names the SVG that should look the same. SVG
// coordinates are half a unit larger, as pixel 20 has its centre at 20.5. Line style 0 is a solid
// outline and 253 none; fill kind 1 fills.
TEST_F(Paths, MembersMatchLibrsvgsPaths) {
    struct Case {
        const char* name;
        uint32_t lineStyle, fillKind;
        bool closed;
        std::function<void(Canvas&, EEL_OBJECT*)> build;
        std::string svg;
    };
    std::vector<Case> cases = {
        {"nested, connected", 0, 0, false,
         [](Canvas& c, EEL_OBJECT* p) {
             EEL_AppendObject(p, Line(c, 20, 20, 100, 20));
             // The connect flag is what adds the edge from 100, 20 down to 100, 80. The next case
             // leaves it out and expects a gap there.
             EEL_OBJECT* n = NewPath(0, false, true);
             EEL_AppendObject(n, Line(c, 100, 80, 180, 80));
             EEL_AppendObject(p, n);
         },
         "<path d='M20.5 20.5 L100.5 20.5 L100.5 80.5 L180.5 80.5' fill='none' stroke='black' stroke-width='3' "
         "stroke-linejoin='round'/>"},
        {"nested, apart", 0, 0, false,
         [](Canvas& c, EEL_OBJECT* p) {
             EEL_AppendObject(p, Line(c, 20, 20, 100, 20));
             EEL_OBJECT* n = NewPath(0, false, false);
             EEL_AppendObject(n, Line(c, 100, 80, 180, 80));
             EEL_AppendObject(p, n);
         },
         "<path d='M20.5 20.5 L100.5 20.5 M100.5 80.5 L180.5 80.5' fill='none' stroke='black' stroke-width='3'/>"},
        {"two lines closed and filled", 253, 1, true,
         [](Canvas& c, EEL_OBJECT* p) {
             EEL_AppendObject(p, Line(c, 30, 20, 170, 20));
             // Starts 20 pixels below the end of the first line. The two members are joined by an
             // edge, and closing the path adds the one from 100, 100 back to 30, 20.
             EEL_AppendObject(p, Line(c, 170, 40, 100, 100));
         },
         "<path d='M30.5 20.5 L170.5 20.5 L170.5 40.5 L100.5 100.5 Z' fill='black'/>"},
        {"pie", 253, 1, false,
         [](Canvas& c, EEL_OBJECT* p) {
             EEL_OBJECT* a = EEL_AllocObject(EEL_TYPE_ARC);
             a->u.arc.centre = Work(c, 100, 60);
             EEL_POINT k = Work(c, 170, 100);
             // The radii are the distances from the centre to the corner 170, 100, that is 70 and
             // 40 pixels. The absolute values make them positive whichever way the work axes run.
             a->u.arc.radius = {std::abs(k.x - a->u.arc.centre.x), std::abs(k.y - a->u.arc.centre.y)};
             a->u.arc.startAngle = 0;
             // Angles are in millionths of a degree, so this is a quarter. It runs
             // counter-clockwise on the page, from 170, 60 up to 100, 20, hence the sweep flag 0
             // in the SVG.
             a->u.arc.endAngle = 90000000;
             a->u.arc.arcFlags = 0;
             EEL_AppendObject(p, a);
         },
         "<path d='M100.5 60.5 L170.5 60.5 A70 40 0 0 0 100.5 20.5 Z' fill='black'/>"},
        {"open arc", 0, 0, false,
         [](Canvas& c, EEL_OBJECT* p) {
             EEL_OBJECT* a = EEL_AllocObject(EEL_TYPE_ARC);
             a->u.arc.centre = Work(c, 100, 60);
             EEL_POINT k = Work(c, 170, 100);
             a->u.arc.radius = {std::abs(k.x - a->u.arc.centre.x), std::abs(k.y - a->u.arc.centre.y)};
             a->u.arc.startAngle = 0;
             a->u.arc.endAngle = 90000000;
             // The only difference from the pie: with flag 1 the two edges to the centre are gone
             // and just the curve is left.
             a->u.arc.arcFlags = 1;
             EEL_AppendObject(p, a);
         },
         "<path d='M170.5 60.5 A70 40 0 0 0 100.5 20.5' fill='none' stroke='black' stroke-width='3'/>"},
        {"rotated ellipse", 253, 1, false,
         [](Canvas& c, EEL_OBJECT* p) {
             EEL_OBJECT* e = EEL_AllocObject(EEL_TYPE_ELLIPSE);
             e->u.ellipse.centre = Work(c, 100, 60);
             // The corner gives radii of 60 and 25 pixels before the turn. SVG counts positive
             // angles clockwise, so 30 degrees here are -30 there.
             e->u.ellipse.corner = Work(c, 160, 85);
             e->u.ellipse.endAngle = 360000000;
             e->u.ellipse.rotation = 30000000;   // 30 degrees (millionths), counter-clockwise on the page
             EEL_AppendObject(p, e);
         },
         "<ellipse cx='100.5' cy='60.5' rx='60' ry='25' transform='rotate(-30 100.5 60.5)' fill='black'/>"},
        {"four-point Bezier", 0, 0, false,
         [](Canvas& c, EEL_OBJECT* p) {
             // Flag bit 2 makes the four points one curve: start, two control points and end.
             // Without flags they would be an ordinary polygon, as in the ring test below.
             EEL_AppendObject(p, Polygon(c, {{20, 100}, {60, 10}, {140, 10}, {180, 100}}, 1u << 2));
         },
         "<path d='M20.5 100.5 C60.5 10.5 140.5 10.5 180.5 100.5' fill='none' stroke='black' stroke-width='3'/>"},
    };
    for (const Case& k : cases) {
        Canvas c;
        Styles s;
        int32_t id = s.Add(nve::kPathList, PathStyle(c, 3, k.lineStyle, k.fillKind));
        EEL_OBJECT* p = NewPath(id, k.closed);
        k.build(c, p);
        Draw(c, p, &s.r);
        std::vector<bool> ours = Covered(c.Pixels()), theirs = Covered(RenderSvg(k.svg));
        double overlap = Overlap(ours, theirs);
        std::printf("%s: overlap %.3f (%d / %d)\n", k.name, overlap, Count(ours), Count(theirs));
        EXPECT_GE(overlap, 0.9) << k.name;
        // Guards the overlap, which is 1.0 when neither side has drawn anything.
        EXPECT_GT(Count(ours), 50) << k.name;
        EEL_FreeObject(p);
    }
}

// Looks at the points of the built path directly, since neither a doubled point nor the start of a
// figure can be told reliably from pixels.
TEST_F(Paths, PolylinePointsOnOnePixelAreKeptOnceAndRingsAreFiguresOfTheirOwn) {
    Canvas c;
    EEL_OBJECT* p = NewPath(0);
    EEL_OBJECT* l = EEL_AllocObject(EEL_TYPE_POLYLINE);
    auto* pts = static_cast<EEL_POINT*>(RMM_CallocName(4, sizeof(EEL_POINT), __FILE__, __LINE__));
    pts[0] = Work(c, 10, 10);
    pts[1] = {pts[0].x + 1, pts[0].y + 1};   // the same display pixel
    pts[2] = Work(c, 50, 10);
    pts[3] = Work(c, 50, 50);
    l->u.polyline.points = pts;
    l->u.polyline.pointCount = 4;
    EEL_AppendObject(p, l);
    gp::GpPath* path = nullptr;
    ASSERT_EQ(gp::GdipCreatePath(gp::FillModeAlternate, &path), gp::Ok);
    nve::BuildPathGeometry(path, p, 0, c.map, nullptr, nullptr, nullptr);
    int n = 0;
    gp::GdipGetPointCount(path, &n);
    // Four points go in and three come out, the second having fallen on the pixel of the first.
    EXPECT_EQ(n, 3);
    gp::GdipDeletePath(path);
    EEL_FreeObject(p);

    // Two rings: two closed figures, no edge between them.
    p = NewPath(0);
    EEL_OBJECT* g = Polygon(c, {{10, 10}, {40, 10}, {40, 40}, {100, 10}, {130, 10}, {130, 40}}, 0);
    // Two parts of three points each share one array of six; the part sizes have to add up to the
    // point count.
    g->u.polygon.partCount = 2;
    g->u.polygon.partSizes = static_cast<uint16_t*>(RMM_CallocName(2, sizeof(uint16_t), __FILE__, __LINE__));
    g->u.polygon.partSizes[0] = g->u.polygon.partSizes[1] = 3;
    EEL_AppendObject(p, g);
    ASSERT_EQ(gp::GdipCreatePath(gp::FillModeAlternate, &path), gp::Ok);
    nve::BuildPathGeometry(path, p, 0, c.map, nullptr, nullptr, nullptr);
    std::vector<gp::PointF> fp(16);
    std::vector<uint8_t> types(16);
    gp::GdipGetPointCount(path, &n);
    ASSERT_EQ(n, 6);
    gp::PathData data;
    data.Count = n;
    data.Points = fp.data();
    data.Types = types.data();
    ASSERT_EQ(gp::GdipGetPathData(path, &data), gp::Ok);
    // The low three bits of a point type are its kind, 0 being the start of a figure, and 0x80
    // closes the figure at that point. So points 0 and 3 must start the rings and points 2 and 5
    // close them.
    EXPECT_EQ(types[0] & 7, 0);
    EXPECT_EQ(types[3] & 7, 0);   // the second ring starts a figure
    EXPECT_TRUE(types[2] & 0x80);
    EXPECT_TRUE(types[5] & 0x80);
    gp::GdipDeletePath(path);
    EEL_FreeObject(p);
}

TEST_F(Paths, LineStyleIdsAndDashLists) {
    Canvas c;
    CFG_DashRecord dash{};
    dash.id = 9;
    dash.unit = 14;
    dash.count = 2;
    dash.lengths[0] = 10;
    dash.lengths[1] = -5;
    // Draws the same closed outline with the given line style and returns its covered pixels. The
    // canvas is shared by the calls, so it is cleared each time, or the ink would add up.
    auto drawn = [&](uint32_t style, CFG_DashRecord* table) {
        Styles s;
        int32_t id = s.Add(nve::kPathList, PathStyle(c, 3, style, 0));
        EEL_OBJECT* p = NewPath(id, true);
        EEL_AppendObject(p, Line(c, 20, 20, 180, 20));
        EEL_AppendObject(p, Line(c, 180, 60, 20, 100));
        c.Clear();
        Draw(c, p, &s.r, table);
        EEL_FreeObject(p);
        return Count(Covered(c.Pixels()));
    };
    int solid = drawn(0, nullptr), dotted = drawn(248, nullptr), none = drawn(253, nullptr);
    int dashed = drawn(9, &dash), missing = drawn(77, &dash), brush = drawn(251, &dash);
    std::printf("solid %d dotted %d none %d dashed %d missing %d 251 %d\n", solid, dotted, none, dashed, missing, brush);
    // The outline is 160 + 40 + 165 + 80, about 445 pixels long, so a pen of 3 pixels covers about
    // 1,300. The limits here and below are loose on purpose, to leave room for joins and
    // smoothing.
    EXPECT_GT(solid, 600);
    EXPECT_GT(dotted, 100);
    EXPECT_LT(dotted, solid * 3 / 4);
    EXPECT_EQ(none, 0);
    EXPECT_GT(dashed, solid / 3);
    EXPECT_LT(dashed, solid * 9 / 10);
    EXPECT_EQ(missing, 0);   // a dash id the table lacks draws no outline
    EXPECT_EQ(brush, 0);     // 251 without a record of its own: no dash list

    // Three lists: the two lines and the closing segment between the first start and the last end.
    nve::PathStyleRecord ps;
    ps.lineStyle = 9;
    EEL_OBJECT* p = NewPath(0, true);
    EEL_AppendObject(p, Line(c, 20, 20, 180, 20));
    EEL_AppendObject(p, Line(c, 180, 60, 20, 100));
    gp::GpPath* path = nullptr;
    ASSERT_EQ(gp::GdipCreatePath(gp::FillModeAlternate, &path), gp::Ok);
    std::vector<gp::PointF> d = nve::BuildPathGeometry(path, p, 0, c.map, &c.dsp, &dash, &ps);
    ASSERT_FALSE(d.empty());
    // The points come in pairs, so an odd count would mean a dash without its other end.
    EXPECT_EQ(d.size() % 2, 0u);
    bool closing = false;
    // Only the closing edge can match: the two lines come near x 20 just at y 20 and y 100, both
    // outside the range tested.
    for (const gp::PointF& q : d) closing |= std::fabs(q.X - 20) < 1 && q.Y > 30 && q.Y < 90;
    EXPECT_TRUE(closing);
    gp::GdipDeletePath(path);
    EEL_FreeObject(p);
}

// Nests 200 paths, each holding one line, to show that the depth limit stops the descent and that
// the dash list stays within its own limit.
TEST_F(Paths, DeepNestingIsCutAndManyMembersStayBounded) {
    Canvas c;
    EEL_OBJECT* root = NewPath(0);
    EEL_OBJECT* at = root;
    for (int i = 0; i < 200; ++i) {
        EEL_AppendObject(at, Line(c, 10, 10 + i % 50, 100, 10 + i % 50));
        EEL_OBJECT* n = NewPath(0, false, i & 1);
        EEL_AppendObject(at, n);
        at = n;
    }
    CFG_DashRecord dash{};
    dash.id = 9;
    dash.unit = 14;
    dash.count = 2;
    // The shortest possible pattern, which yields the most dash points for a given length.
    dash.lengths[0] = 1;
    dash.lengths[1] = -1;
    nve::PathStyleRecord ps;
    ps.lineStyle = 9;
    gp::GpPath* path = nullptr;
    ASSERT_EQ(gp::GdipCreatePath(gp::FillModeAlternate, &path), gp::Ok);
    std::vector<gp::PointF> d = nve::BuildPathGeometry(path, root, 0, c.map, &c.dsp, &dash, &ps);
    int n = 0;
    gp::GdipGetPointCount(path, &n);
    // Every level followed adds the two ends of its line. Every second nested path is connected,
    // which must not add points of its own.
    EXPECT_EQ(n, 2 * nve::kPathDepth);   // one line per level followed
    EXPECT_LE(d.size(), nve::kPathDashPoints);
    gp::GdipDeletePath(path);
    EEL_FreeObject(root);
}

TEST_F(Paths, BoundsAreTheLaidOutGeometryWithoutThePen) {
    Canvas c;
    // Cleared so that EnsureStarted finds work to do; the word must read 1 again after the call.
    sys->vectorRendererStarted = 0;
    EEL_OBJECT* p = NewPath(0);
    EEL_AppendObject(p, Line(c, 20, 40, 180, 40));
    EXPECT_EQ(NVE_CalcPathMer(p, c.map), 1);
    EXPECT_EQ(sys->vectorRendererStarted, 1);   // started on the way
    const EEL_MER& m = p->u.path.mer;
    // A level line has no height. Were a pen of any width counted, the two edges would lie apart.
    EXPECT_EQ(m.y1, m.y2);
    EXPECT_LT(m.x1, m.x2);
    EXPECT_EQ(NVE_CalcPathMer(p, nullptr), 0);
    EEL_FreeObject(p);

    // Mixed members against cairo's extents of the same geometry.
    p = NewPath(0);
    EEL_AppendObject(p, Line(c, 20, 30, 60, 90));
    EEL_OBJECT* e = EEL_AllocObject(EEL_TYPE_ELLIPSE);
    e->u.ellipse.centre = Work(c, 120, 60);
    e->u.ellipse.corner = Work(c, 150, 80);
    e->u.ellipse.rotation = 0;
    EEL_AppendObject(p, e);
    EEL_AppendObject(p, Polygon(c, {{100, 10}, {190, 15}, {170, 50}}, 0));
    ASSERT_EQ(NVE_CalcPathMer(p, c.map), 1);
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1, 1);
    cairo_t* cr = cairo_create(s);
    cairo_move_to(cr, 20, 30);
    cairo_line_to(cr, 60, 90);
    // Breaks off the line before the arc; cairo would otherwise draw an edge from 60, 90 to the
    // arc's first point.
    cairo_new_sub_path(cr);
    cairo_save(cr);
    cairo_translate(cr, 120, 60);
    // Scales a unit circle to radii 30 and 20, the distances from the element's centre to its
    // corner. The restore below returns to plain coordinates before the polygon is added.
    cairo_scale(cr, 30, 20);
    cairo_arc(cr, 0, 0, 1, 0, 2 * M_PI);
    cairo_restore(cr);
    cairo_new_sub_path(cr);
    cairo_move_to(cr, 100, 10);
    cairo_line_to(cr, 190, 15);
    cairo_line_to(cr, 170, 50);
    cairo_close_path(cr);
    double x1, y1, x2, y2;
    // Path extents ignore the line width, as the tested bounds do. The three shapes together span
    // x 20 to 190 and y 10 to 90.
    cairo_path_extents(cr, &x1, &y1, &x2, &y2);
    cairo_destroy(cr);
    cairo_surface_destroy(s);
    MPL_Rect disp{int32_t(std::lround(x1)), int32_t(std::lround(x2)), int32_t(std::lround(y1)), int32_t(std::lround(y2))};
    MPL_Rect want{};
    MPL_DISPtoXWORK(&disp, &want, c.map);
    // One display pixel in work units, the tolerance that rounding to whole pixels calls for.
    int32_t unit = MPL_SC_DISPtoXWORK(1, c.map);
    const EEL_MER& got = p->u.path.mer;
    EXPECT_NEAR(got.x1, want.x1, unit);
    EXPECT_NEAR(got.x2, want.x2, unit);
    EXPECT_NEAR(got.y1, want.y1, unit);
    EXPECT_NEAR(got.y2, want.y2, unit);
    EEL_FreeObject(p);
}

// An EMF of one black rectangle filling its frame.
std::vector<uint8_t> RectangleEmf() {
    gdi::HDC dc = mf::CreateEnhMetaFileA(0, nullptr, nullptr, nullptr);   // framed by its drawing
    gdi::SelectObject(dc, gdi::GetStockObject(gdi::BLACK_BRUSH));
    gdi::Rectangle(dc, 0, 0, 200, 100);
    mf::HENHMETAFILE h = mf::CloseEnhMetaFile(dc);
    // The first call, without a buffer, returns the size and the second fills the vector. The
    // handle can then be deleted, as the bytes are a copy.
    std::vector<uint8_t> bits(mf::GetEnhMetaFileBits(h, 0, nullptr));
    mf::GetEnhMetaFileBits(h, uint32_t(bits.size()), bits.data());
    mf::DeleteEnhMetaFile(h);
    return bits;
}

// Places metafile bits in the box between two display corners, both taken through the map of the
// canvas. The turn is in tenths of a degree; kind is 1 for an EMF and 0 for a WMF.
EEL_OBJECT* Metafile(const Canvas& c, std::vector<uint8_t>& bits, int x1, int y1, int x2, int y2, int32_t tenths,
                     uint32_t kind = 1) {
    EEL_OBJECT* e = EEL_AllocObject(32)   /* metafile */;
    EEL_POINT a = Work(c, x1, y1), b = Work(c, x2, y2);
    e->u.metafile.placement = {a.x, b.x, a.y, b.y};
    e->u.metafile.kind = kind;
    e->u.metafile.mappingMode = 8;   // MM_ANISOTROPIC
    e->u.metafile.rotation = tenths;
    // The element owns its bits.
    e->u.metafile.bits = static_cast<uint8_t*>(RMM_CallocName(bits.size(), 1, __FILE__, __LINE__));
    std::memcpy(e->u.metafile.bits, bits.data(), bits.size());
    e->u.metafile.bitsSize = uint32_t(bits.size());
    return e;
}

// Starts inside out, so the first pixel found sets all four edges. Without ink x1 stays below x0
// and n stays 0, and a width taken from the box is far below zero.
struct Box {
    int x0 = 1 << 30, y0 = 1 << 30, x1 = -1, y1 = -1, n = 0;
};
Box Extent(const std::vector<bool>& m) {
    Box b;
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x)
            if (m[size_t(y) * kW + x]) {
                b.x0 = std::min(b.x0, x), b.x1 = std::max(b.x1, x);
                b.y0 = std::min(b.y0, y), b.y1 = std::max(b.y1, y);
                ++b.n;
            }
    return b;
}

// Checks the extent and the amount of ink for upright, turned and turned-view placements, then the
// same drawing as a WMF, then two elements that must leave the canvas white.
TEST_F(Paths, MetafilesFillTheirBoxTurnedAndSmallOnesAreNotDrawn) {
    std::vector<uint8_t> emf = RectangleEmf();
    ASSERT_GT(emf.size(), 80u);
    struct Case {
        int x1, y1, x2, y2;
        int32_t tenths;
        uint32_t kind;
        int w, h;   // the drawn extent, about
        int32_t view = 0;
    } cases[] = {
        {40, 30, 120, 70, 0, 1, 80, 40},
        {80, 20, 120, 100, 0, 1, 40, 80},
        {60, 60, 100, 80, 900, 1, 20, 40},    // a quarter turn about the first corner
        {60, 60, 100, 80, -900, 1, 20, 40},
        {80, 20, 120, 100, 0, 1, 40, 80, 1},   // in a view turned by 90 degrees
    };
    for (const Case& k : cases) {
        Canvas c(k.view);
        EEL_OBJECT* e = Metafile(c, emf, k.x1, k.y1, k.x2, k.y2, k.tenths, k.kind);
        Draw(c, e, nullptr);
        Box b = Extent(Covered(c.Pixels()));
        std::printf("metafile %d: %d..%d x %d..%d (%d)\n", k.tenths, b.x0, b.x1, b.y0, b.y1, b.n);
        EXPECT_NEAR(b.x1 - b.x0 + 1, k.w, 3) << k.tenths;
        EXPECT_NEAR(b.y1 - b.y0 + 1, k.h, 3) << k.tenths;
        EXPECT_GT(b.n, k.w * k.h * 8 / 10) << k.tenths;
        EEL_FreeObject(e);
    }
    // The WMF of the same drawing.
    mf::HENHMETAFILE h = mf::SetEnhMetaFileBits(uint32_t(emf.size()), emf.data());
    gdi::HDC screen = gdi::GetDC(0);
    // Again a call for the size and one for the bytes. The conversion needs a reference context,
    // which is released once both are done.
    std::vector<uint8_t> wmf(mf::GetWinMetaFileBits(h, 0, nullptr, 8, screen));
    mf::GetWinMetaFileBits(h, uint32_t(wmf.size()), wmf.data(), 8, screen);
    gdi::ReleaseDC(0, screen);
    mf::DeleteEnhMetaFile(h);
    ASSERT_GT(wmf.size(), 18u);
    {
        Canvas c;
        EEL_OBJECT* e = Metafile(c, wmf, 40, 30, 120, 70, 0, 0);
        Draw(c, e, nullptr);
        Box b = Extent(Covered(c.Pixels()));
        std::printf("wmf: %d..%d x %d..%d (%d)\n", b.x0, b.x1, b.y0, b.y1, b.n);
        EXPECT_GT(b.n, 80 * 40 * 7 / 10);
        EXPECT_GE(b.x0, 38);
        EXPECT_LE(b.x1, 122);
        EEL_FreeObject(e);
    }
    // Under 2 display units, and bytes that are no metafile: nothing drawn.
    std::vector<uint8_t> junk(64, 0x5A);
    // The first element is one pixel wide, from 40 to 41, and Prepare refuses it with 1. The junk
    // passes Prepare with 0, so its bytes are turned down only when it is drawn; the canvas must
    // stay white either way.
    for (auto [bits, x2] : {std::pair{&emf, 41}, std::pair{&junk, 120}}) {
        Canvas c;
        EEL_OBJECT* e = Metafile(c, *bits, 40, 30, x2, 70, 0);
        nve::ObjectBuilder ob;
        nve::MetafileFactory o;
        EXPECT_EQ(ob.Prepare(&o, e, nullptr, nullptr, nullptr, nullptr, nullptr, c.map, &c.dsp), x2 == 41 ? 1 : 0);
        Draw(c, e, nullptr);
        EXPECT_EQ(Count(Covered(c.Pixels())), 0);
        EEL_FreeObject(e);
    }
}

TEST_F(Paths, MetafileAnglesTakeTheViewsTurn) {
    std::vector<uint8_t> emf = RectangleEmf();
    Canvas c;
    nve::ObjectBuilder ob;
    // A turn is kept as 360 plus its degrees and not reduced to one circle: 900 tenths give 450
    // and -900 give 270, while no turn stays 0.
    for (auto [tenths, angle] : {std::pair{0, 0.0f}, std::pair{900, 450.0f}, std::pair{-900, 270.0f}}) {
        EEL_OBJECT* e = Metafile(c, emf, 40, 30, 120, 70, tenths);
        nve::MetafileFactory o;
        ASSERT_EQ(ob.Prepare(&o, e, nullptr, nullptr, nullptr, nullptr, nullptr, c.map, &c.dsp), 0);
        EXPECT_FLOAT_EQ(o.angle, angle) << tenths;
        EEL_FreeObject(e);
    }
    // A view turned by 90 degrees turns the metafile back by 270, its box's sides exchanged.
    Canvas turned(1);
    EEL_OBJECT* e = Metafile(turned, emf, 40, 30, 120, 70, 0);
    nve::MetafileFactory o;
    ASSERT_EQ(ob.Prepare(&o, e, nullptr, nullptr, nullptr, nullptr, nullptr, turned.map, &turned.dsp), 0);
    EXPECT_FLOAT_EQ(o.angle, 270.0f);
    // On the display the box is 81 x 41 pixels, counting both edges. Turned back by 270 degrees
    // the metafile needs the sides the other way round.
    EXPECT_NEAR(o.destWidth, 41, 1);
    EXPECT_NEAR(o.destHeight, 81, 1);
    EEL_FreeObject(e);
}

} // namespace

namespace {

// A paste element over a raster of its own: left half `left`, right half `right` (0xRRGGBB),
// or for one bit the left half black.
struct Paste {
    EEL_OBJECT* e = EEL_AllocObject(EEL_TYPE_PASTE);
    Paste(const Canvas& c, int w, int h, bool bilevel, uint32_t left, uint32_t right, int x1, int y1, int x2, int y2) {
        SEL_BMAP* b = bilevel ? SEL_BMAP_Alloc(w, h, 16, 1, 0, 2) : SEL_BMAP_Alloc(w, h, 32, 1, 0, 16777216);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                uint8_t* row = b->pixels + size_t(y) * b->rowBytes;
                if (bilevel) {
                    // Set bits are ink, the leftmost pixel being the highest bit of its byte: x 9
                    // sets 0x40 in byte 1.
                    if (x < w / 2) row[x / 8] |= uint8_t(0x80 >> (x % 8));
                } else {
                    uint32_t v = x < w / 2 ? left : right;
                    // Three bytes a pixel, blue first. Rows are found through rowBytes and not
                    // through the width, as they may be padded.
                    row[3 * x] = uint8_t(v), row[3 * x + 1] = uint8_t(v >> 8), row[3 * x + 2] = uint8_t(v >> 16);
                }
            }
        EEL_PASTE& p = e->u.paste;
        EEL_POINT a = Work(c, x1, y1), z = Work(c, x2, y2);
        p.rect = {a.x, z.x, a.y, z.y};
        p.colour = 0xFFFFFF;
        EXPECT_EQ(PIL_BMAPToRSL(b, &p.raster), 0);
        SEL_CLOR* colours = SEL_CLOR_Alloc(bilevel ? 2 : 0);
        colours->bits = bilevel ? 1 : 24;
        p.colourTable = colours;
        // The raster in the element was made from the bitmap, which is no longer needed once the
        // conversion has run.
        SEL_BMAP_Free(b);
    }
    ~Paste() { EEL_FreeObject(e); }
};

// One canvas pixel as 0xRRGGBB, the order in which the tests write their expected colours.
uint32_t At(Canvas& c, int x, int y) {
    uint32_t v = gdi::GetPixel(c.dc, x, y);
    return (v & 0xFF) << 16 | (v & 0xFF00) | ((v >> 16) & 0xFF);
}

} // namespace

TEST_F(Paths, PastesDrawTheirRasterMirroredKeyedAndInTheirForeground) {
    struct Case {
        const char* name;
        bool bilevel, flop;
        uint32_t key = 0, fore = 0xFFFFFF;
        int32_t invert = 0;
        uint32_t left, right;   // drawn colours at the two halves' centres
    } cases[] = {
        {"colour", false, false, 0, 0xFFFFFF, 0, 0xFF0000, 0x0000FF},
        {"mirrored", false, true, 0, 0xFFFFFF, 0, 0x0000FF, 0xFF0000},
        {"keyed", false, false, 0x0000FF, 0xFFFFFF, 0, 0xFFFFFF, 0x0000FF},
        {"bilevel", true, false, 0, 0xFFFFFF, 0, 0x000000, 0xFFFFFF},
        {"bilevel red", true, false, 0, 0xFF0000, 0, 0xFF0000, 0xFFFFFF},
        {"bilevel red inverted", true, false, 0, 0xFF0000, 1, 0xFF0000, 0x000000},
    };
    for (const Case& k : cases) {
        Canvas c;
        // The canvas leaves both factors at 0, so each paste test sets them for itself.
        c.dsp.scale = c.dsp.aspect = 1.0;
        c.dsp.invert = k.invert;
        Paste p(c, 40, 20, k.bilevel, 0xFF0000, 0x0000FF, k.flop ? 140 : 60, 40, k.flop ? 60 : 140, 80);
        EEL_PASTE& e = p.e->u.paste;
        if (k.key) {
            e.colour2 = k.key;   // the key as the engine keeps it (red in its low byte)
            e.rop2 = 1;
        }
        e.colour = k.fore;
        uint8_t kept = e.orientation;
        Draw(c, p.e, nullptr);
        // The renderer gets the element as const but casts that away for pastes. Drawing must
        // leave the orientation as it was, or the next drawing would come out differently.
        EXPECT_EQ(e.orientation, kept) << k.name;
        // The paste covers columns 60 to 140, so 80 and 120 are the centres of its halves, well
        // away from the seam. Column 30 lies outside and must stay white, inverted or not.
        uint32_t l = At(c, 80, 60), r = At(c, 120, 60), out = At(c, 30, 60);
        std::printf("%s: %06x %06x outside %06x\n", k.name, l, r, out);
        auto near = [](uint32_t a, uint32_t b) {
            for (int s = 0; s < 24; s += 8)
                if (std::abs(int(a >> s & 255) - int(b >> s & 255)) > 40) return false;
            return true;
        };
        EXPECT_TRUE(near(l, k.left)) << k.name << std::hex << " " << l;
        EXPECT_TRUE(near(r, k.right)) << k.name << std::hex << " " << r;
        EXPECT_EQ(out, 0xFFFFFFu) << k.name;
    }
}

TEST_F(Paths, RotatedPastesAndTheOwnResolutionFactor) {
    for (bool bilevel : {false, true}) {
        Canvas c;
        c.dsp.scale = c.dsp.aspect = 1.0;
        // 80 x 20 turned by 90 degrees about its first corner; a bilevel raster's right half is paper.
        Paste p(c, 40, 20, bilevel, 0xFF0000, 0x0000FF, 60, 90, 140, 110);
        p.e->u.paste.rotation = 900;
        Draw(c, p.e, nullptr);
        Box b = Extent(Covered(c.Pixels()));
        std::vector<uint32_t> px = c.Pixels();
        int inked = 0;
        for (uint32_t v : px) inked += v != 0xFFFFFF;
        std::printf("rotated %s: %d..%d x %d..%d (%d inked)\n", bilevel ? "bilevel" : "colour", b.x0, b.x1, b.y0, b.y1,
                    inked);
        // The colour raster inks all 1,600 pixels and must reach 1,280. Only half of the bilevel
        // one is ink, so 640 will do, and its height below is 41 instead of 81.
        EXPECT_GT(inked, 20 * 80 * (bilevel ? 4 : 8) / 10);
        int x0 = kW, x1 = -1, y0 = kH, y1 = -1;
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x)
                if (px[size_t(y) * kW + x] != 0xFFFFFF)
                    x0 = std::min(x0, x), x1 = std::max(x1, x), y0 = std::min(y0, y), y1 = std::max(y1, y);
        EXPECT_NEAR(x1 - x0 + 1, 21, 3) << bilevel;
        EXPECT_NEAR(y1 - y0 + 1, bilevel ? 41 : 81, 3) << bilevel;
    }
    // 10,000 x 10,000 pixels in a view of 1,000 x 800: the factor comes from 3,000 x 2,400.
    Canvas c;
    SEL_DSP d{};
    d.scale = d.aspect = 1.0;
    d.more[EGF_DSP_UPDATE_RIGHT] = 1000;
    d.more[EGF_DSP_UPDATE_BOTTOM] = 800;
    int32_t w = 500, h = 400;
    MPL_Rect page{0, 100, 0, 100}, scaled{};
    double f = nve::FitPasteToView(&d, c.map, 10000, 10000, &w, &h, page, &scaled);
    // Both quotients are 6 here, so the factor is 6. The width is rewritten to match the scaled
    // rectangle, counted with both edges.
    EXPECT_DOUBLE_EQ(f, (3000.0 / 500 + 2400.0 / 400) / 2);
    EXPECT_EQ(w, scaled.x2 - scaled.x1 + 1);
}

// A view without grey shows a colour paste in one bit, diffused: a light half mostly paper,
// a dark half mostly ink.
TEST_F(Paths, GreyModesShowColourPastesInOneBit) {
    for (int32_t mode : {0x4, 0x8}) {
        Canvas c;
        c.dsp.scale = c.dsp.aspect = 1.0;
        c.dsp.colourMode = mode;
        Paste p(c, 40, 20, false, 0xE0F0D0, 0x3050C0, 60, 40, 140, 80);
        Draw(c, p.e, nullptr);
        int dark[2] = {}, other = 0, total = 0;
        for (int y = 45; y < 76; ++y)
            for (int x = 62; x < 138; ++x) {
                // Leaves out four columns around the seam, where the halves blend. That leaves 31
                // rows of 36 columns, 1,116 pixels, for each half.
                if (x >= 98 && x < 102) continue;
                uint32_t v = At(c, x, y);
                if (v != 0 && v != 0xFFFFFF) ++other;
                dark[x >= 100] += v == 0;
                ++total;
            }
        std::printf("grey mode %x: dark %d | %d of %d, other %d\n", mode, dark[0], dark[1], total / 2, other);
        // At most a quarter of the light half, 279 pixels, may be black, and more than half of the
        // dark one, 558, must be. Any colour besides black and white would show that the paste was
        // not reduced to one bit.
        EXPECT_LT(dark[0], total / 2 / 4) << mode;
        EXPECT_GT(dark[1], total / 2 / 2) << mode;
        EXPECT_EQ(other, 0) << mode;
        EXPECT_EQ(At(c, 30, 60), 0xFFFFFFu) << mode;
    }
}

namespace {

struct Picture {
    int w = 0, h = 0;
    std::vector<uint32_t> px;   // 0xRRGGBB
    // Does not check its arguments; callers keep them inside the picture.
    uint32_t At(int x, int y) const { return px[size_t(y) * w + x]; }
};

// ImageMagick's `convert` with the given arguments, its output read back as a binary PPM.
Picture Magick(const std::string& args) {
    // A folder of its own: the caller's files may share the test's.
    std::string dir = TempDir() + "/magick", out = dir + "/m.ppm";
    std::string made = "mkdir -p '" + dir + "'";
    EXPECT_EQ(std::system(made.c_str()), 0);
    std::string cmd = "convert " + args + " -depth 8 'ppm:" + out + "' 2>&1";
    EXPECT_EQ(std::system(cmd.c_str()), 0) << cmd;
    Picture p;
    std::ifstream in(out, std::ios::binary);
    std::string magic;
    int max = 0;
    in >> magic >> p.w >> p.h >> max;
    // Exactly one whitespace byte separates the PPM header from the pixels. Skipping more could
    // swallow a first pixel that looks like a space.
    in.get();
    if (magic != "P6" || max != 255 || p.w <= 0 || p.h <= 0) {
        ADD_FAILURE() << "no PPM from: " << cmd;
        return {};
    }
    std::vector<uint8_t> b(size_t(p.w) * p.h * 3);
    in.read(reinterpret_cast<char*>(b.data()), std::streamsize(b.size()));
    for (size_t i = 0; i < b.size(); i += 3) p.px.push_back(uint32_t(b[i]) << 16 | b[i + 1] << 8 | b[i + 2]);
    std::string clean = "rm -rf '" + dir + "'";
    EXPECT_EQ(std::system(clean.c_str()), 0);
    return p;
}

// A colour paste element over the picture's pixels.
EEL_OBJECT* Picturepaste(const Canvas& c, const Picture& pic, int x1, int y1, int x2, int y2) {
    EEL_OBJECT* e = EEL_AllocObject(EEL_TYPE_PASTE);
    SEL_BMAP* b = SEL_BMAP_Alloc(pic.w, pic.h, 32, 1, 0, 16777216);
    for (int y = 0; y < pic.h; ++y)
        for (int x = 0; x < pic.w; ++x) {
            uint8_t* row = b->pixels + size_t(y) * b->rowBytes;
            uint32_t v = pic.At(x, y);
            row[3 * x] = uint8_t(v), row[3 * x + 1] = uint8_t(v >> 8), row[3 * x + 2] = uint8_t(v >> 16);
        }
    EEL_PASTE& p = e->u.paste;
    EEL_POINT a = Work(c, x1, y1), z = Work(c, x2, y2);
    p.rect = {a.x, z.x, a.y, z.y};
    p.colour = 0xFFFFFF;
    EXPECT_EQ(PIL_BMAPToRSL(b, &p.raster), 0);
    SEL_CLOR* colours = SEL_CLOR_Alloc(0);
    colours->bits = 24;
    p.colourTable = colours;
    SEL_BMAP_Free(b);
    return e;
}

// Peak signal to noise over the picture's area, the canvas read from (x0, y0).
double Psnr(Canvas& c, const Picture& want, int x0, int y0) {
    double sum = 0;
    size_t n = 0;
    for (int y = 0; y < want.h; ++y)
        for (int x = 0; x < want.w; ++x) {
            // Parts of the picture beyond the canvas are left out of the mean instead of counting
            // as errors.
            if (x0 + x < 0 || y0 + y < 0 || x0 + x >= kW || y0 + y >= kH) continue;
            uint32_t a = At(c, x0 + x, y0 + y), b = want.At(x, y);
            for (int s = 0; s < 24; s += 8) {
                double d = double(int(a >> s & 255) - int(b >> s & 255));
                sum += d * d;
                ++n;
            }
        }
    // Identical pictures would divide by zero and get 99; with nothing compared the result is 0,
    // which fails each limit. A mean squared error of 65, about 8 levels per channel, comes to 30
    // dB, and 35 dB allows about 4.5 levels.
    return n == 0 ? 0 : sum == 0 ? 99 : 10 * std::log10(255.0 * 255.0 / (sum / double(n)));
}

// Counts anything not pure white as ink, unlike Covered, which would miss light colours such as
// yellow. It does not fill in n.
Box InkBox(Canvas& c) {
    Box b;
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x)
            if (At(c, x, y) != 0xFFFFFF)
                b.x0 = std::min(b.x0, x), b.x1 = std::max(b.x1, x), b.y0 = std::min(b.y0, y), b.y1 = std::max(b.y1, y);
    return b;
}

} // namespace

// A colour paste resampled to its rectangle as ImageMagick resizes the raster, mirrored by
// a reversed rectangle as `-flop`, and turned by 30 degrees as `-rotate -30`.
TEST_F(Paths, ColourPastesMatchImageMagick) {
    const std::string source = "-size 160x100 radial-gradient:yellow-navy";
    Picture raster = Magick(source);
    ASSERT_EQ(raster.w, 160);
    struct Case {
        const char* name;
        std::string args;
        bool flop;
        int32_t rotation;
        double least;
    } cases[] = {
        {"resized", " -resize 80x50!", false, 0, 35},
        {"mirrored", " -resize 80x50! -flop", true, 0, 35},
        {"turned", " -resize 80x50! -background white -rotate -30", false, 300, 30},
    };
    for (const Case& k : cases) {
        Picture want = Magick(source + k.args);
        Canvas c;
        c.dsp.scale = c.dsp.aspect = 1.0;
        // Turned about its first corner, the picture rises: it starts lower on the canvas.
        const int top = k.rotation ? 60 : 20;
        // Columns 40 to 119 and 50 rows, both ends included, are exactly the 80 x 50 pixels of the
        // resized picture. Swapping the columns mirrors it.
        EEL_OBJECT* e = Picturepaste(c, raster, k.flop ? 119 : 40, top, k.flop ? 40 : 119, top + 49);
        e->u.paste.rotation = k.rotation;
        Draw(c, e, nullptr);
        double psnr = 0;
        if (k.rotation == 0) {
            psnr = Psnr(c, want, 40, 20);
        } else {
            // The turned picture's box, as ImageMagick's canvas holds it.
            Box ours = InkBox(c);
            // Lays the centres of both boxes on each other, as their sizes may differ by a pixel
            // or so. The turned picture is about 94 x 83 pixels: 80 cos 30 + 50 sin 30 by 80 sin
            // 30 + 50 cos 30.
            psnr = Psnr(c, want, (ours.x0 + ours.x1 + 1 - want.w) / 2, (ours.y0 + ours.y1 + 1 - want.h) / 2);
            EXPECT_NEAR(ours.x1 - ours.x0 + 1, want.w, 3);
            EXPECT_NEAR(ours.y1 - ours.y0 + 1, want.h, 3);
        }
        std::printf("%s: PSNR %.1f dB\n", k.name, psnr);
        EXPECT_GE(psnr, k.least) << k.name;
        EEL_FreeObject(e);
    }
}

namespace {

// A drawing's pixels as white, blue, red or green, whichever is nearest.
int ClassOf(uint32_t p) {
    // White and the three fills of the drawing in the last test. Class 0 is white and stands for
    // no ink; on a tie the earlier entry wins.
    static const uint32_t palette[4] = {0xFFFFFF, 0x2040C0, 0xE03020, 0x20A040};
    int best = 0, bestD = 1 << 30;
    for (int i = 0; i < 4; ++i) {
        int d = 0;
        for (int s = 0; s < 24; s += 8) d += std::abs(int(p >> s & 255) - int(palette[i] >> s & 255));
        if (d < bestD) best = i, bestD = d;
    }
    return best;
}

// Pixels of the same colour over pixels drawn by either, the picture laid at (x0, y0).
double ColourOverlap(Canvas& c, const Picture& want, int x0, int y0) {
    size_t same = 0, either = 0;
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
            int ours = ClassOf(At(c, x, y));
            int wx = x - x0, wy = y - y0;
            // Outside the picture the peer counts as white, so ink of ours beyond its edges lowers
            // the result.
            int peer = wx >= 0 && wy >= 0 && wx < want.w && wy < want.h ? ClassOf(want.At(wx, wy)) : 0;
            if (ours == 0 && peer == 0) continue;
            ++either;
            same += ours == peer;
        }
    // With no ink on either side the result is 0, unlike in Overlap, so a blank canvas cannot
    // pass.
    return either ? double(same) / double(either) : 0;
}

Box PictureInk(const Picture& p) {
    Box b;
    for (int y = 0; y < p.h; ++y)
        for (int x = 0; x < p.w; ++x)
            if (ClassOf(p.At(x, y)) != 0)
                b.x0 = std::min(b.x0, x), b.x1 = std::max(b.x1, x), b.y0 = std::min(b.y0, y), b.y1 = std::max(b.y1, y);
    return b;
}

std::vector<uint8_t> ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

} // namespace

// An EMF and a WMF that LibreOffice makes of an SVG drawing, placed upright, turned and in a
// turned view, against the metafile converters' SVGs drawn by librsvg at the same size.
TEST_F(Paths, LibreOfficeMetafilesMatchTheConverters) {
    std::string dir = TempDir();
    std::ofstream(dir + "/d.svg") << "<svg xmlns='http://www.w3.org/2000/svg' width='400' height='200'>"
                                     "<rect x='10' y='10' width='380' height='180' fill='#2040c0'/>"
                                     "<circle cx='120' cy='100' r='60' fill='#e03020'/>"
                                     "<polygon points='250,30 370,170 230,170' fill='#20a040'/></svg>";
    for (const char* kind : {"emf", "wmf"}) {
        // HOME points into the temporary folder, so LibreOffice keeps its profile there and not in
        // the user's own, and the clean-up at the end removes it.
        std::string cmd = "cd '" + dir + "' && HOME='" + dir + "' soffice --headless --convert-to " + kind +
                          " d.svg > /dev/null 2>&1";
        ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
    }
    std::string convert = "emf2svg-conv -i '" + dir + "/d.emf' -o '" + dir + "/emf.svg' && wmf2svg -o '" + dir +
                          "/wmf.svg' '" + dir + "/d.wmf' 2>/dev/null";
    ASSERT_EQ(std::system(convert.c_str()), 0);
    struct File {
        const char* name;
        uint32_t kind;
    } files[] = {{"emf", 1}, {"wmf", 0}};
    for (const File& f : files) {
        std::vector<uint8_t> bits = ReadAll(dir + "/d." + f.name);
        ASSERT_GT(bits.size(), 100u) << f.name;
        // An element holds a WMF as the clipboard gives it, without the file's placeable header.
        if (f.kind == 0 && bits[0] == 0xD7 && bits[1] == 0xCD && bits[2] == 0xC6 && bits[3] == 0x9A)
            bits.erase(bits.begin(), bits.begin() + 22);
        // A player maps an EMF's frame onto the box; the converters' SVGs span its bounds,
        // which here lie inside the frame: the peer is drawn at the bounds' share of the box.
        double fx = 1, fy = 1;
        if (f.kind == 1) {
            int32_t h[22];   // bounds at 2, frame at 6 (0.01 mm), device pixels at 18, millimetres at 20
            ASSERT_GE(bits.size(), sizeof h);
            std::memcpy(h, bits.data(), sizeof h);
            // The frame in device pixels. A frame of 10,000 on a device of 1,000 pixels and 200 mm
            // is 500 pixels wide; bounds from 0 to 449 then give a share of 450 / 500, or 0.9.
            double frameW = double(h[8] - h[6]) * h[18] / (h[20] * 100.0);
            double frameH = double(h[9] - h[7]) * h[19] / (h[21] * 100.0);
            fx = (h[4] - h[2] + 1) / frameW, fy = (h[5] - h[3] + 1) / frameH;
        }
        // Renders the converter's SVG at its share of a w x h box, then flattens it onto white and
        // turns it as asked. For a WMF both shares stay 1.
        auto peer = [&](int w, int h, const char* turn) {
            w = int(std::lround(w * fx)), h = int(std::lround(h * fy));
            std::string png = dir + "/" + f.name + ".png";
            std::string cmd = "rsvg-convert -w " + std::to_string(w) + " -h " + std::to_string(h) + " -o '" + png +
                              "' '" + dir + "/" + f.name + ".svg'";
            EXPECT_EQ(std::system(cmd.c_str()), 0) << cmd;
            return Magick("'" + png + "' -background white -flatten " + turn);
        };
        // Upright, in its box.
        {
            Canvas c;
            EEL_OBJECT* e = Metafile(c, bits, 40, 30, 140, 77, 0, f.kind);
            Draw(c, e, nullptr);
            double o = ColourOverlap(c, peer(101, 48, ""), 40, 30);   // both corners inclusive
            std::printf("%s upright: %.3f\n", f.name, o);
            EXPECT_GE(o, 0.95) << f.name;
            EEL_FreeObject(e);
        }
        // A quarter turn about the first corner, and a turned view: laid where the ink is.
        for (int view : {0, 1}) {
            Canvas c(view);
            // In the turned view, a box wide in the drawing's own space shows tall.
            EEL_OBJECT* e = view ? Metafile(c, bits, 60, 5, 111, 115, 0, f.kind)
                                 : Metafile(c, bits, 60, 115, 170, 166, 900, f.kind);
            Draw(c, e, nullptr);
            double best = 0;
            // Tries both directions and keeps the better match. The circle and the triangle sit at
            // opposite ends, so the wrong direction scores low.
            for (const char* turn : {"-rotate 90", "-rotate -90"}) {
                Picture want = peer(111, 52, turn);
                Box ours = InkBox(c), theirs = PictureInk(want);
                // Shifts the peer so that the top left corners of both inks meet; only shape and
                // colours count here, not the position in the box.
                best = std::max(best, ColourOverlap(c, want, ours.x0 - theirs.x0, ours.y0 - theirs.y0));
            }
            std::printf("%s %s: %.3f\n", f.name, view ? "in a turned view" : "turned", best);
            EXPECT_GE(best, 0.95) << f.name << " " << view;
            EEL_FreeObject(e);
        }
    }
    std::string clean = "rm -rf '" + dir + "'";
    EXPECT_EQ(std::system(clean.c_str()), 0);
}
