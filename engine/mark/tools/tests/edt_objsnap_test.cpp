// Object snap: a table of elements, pointers and masks against the kind and point found, the
// closing edges of polygons and paths, a formatted text's drawing left as it was, and the
// marker kept on the window by the tracking.
#include <functional>

#include "draw_fixture.h"
#include "vx/cfg.h"
#include "vx/cfg_rec.h"
#include "vx/rmm.h"

namespace edttest {
namespace {

using namespace vx::edt;

// Sets elements before the snap search and checks the kind and point it answers for a pointer and
// a mask. Snap turns display pixels into layer units and calls snap_ElementPoint directly, while
// the marker test goes through snap_TrackMarker, which depends on the settings and shows on the
// window's pixels. The measurement window settings are shared beyond one test, so SetUp keeps a
// copy, Settings varies it and TearDown writes it back. Elements from Make belong to the fixture
// until TearDown. This pointer is the drawing that QueryTree hands out in the formatted-text
// library's place.
EEL_OBJECT* g_ftextTree = nullptr;
extern "C" void* QueryTree(void*, int32_t, int32_t) { return g_ftextTree; }

class ObjectSnap : public DrawTest {
protected:
    void SetUp() override {
        DrawTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        const auto* m = static_cast<const CFG_MeasurementWindowSettings*>(CFG_GetDefaults(CFG_MEASUREMENT_WINDOW, 0));
        ASSERT_NE(m, nullptr);
        saved_ = *m;
    }
    void TearDown() override {
        // saved_ is zero when SetUp stopped before the copy; writing that back would wipe the
        // settings, so a spacing that is set serves as the sign of a real copy.
        if (saved_.xSpacing.unit || saved_.xSpacing.value != 0) CFG_SetDefaults(CFG_MEASUREMENT_WINDOW, &saved_, 0);
        for (EEL_OBJECT* e : made_) EEL_DestroyObject(e);
        DrawTest::TearDown();
    }
    // Starts from the saved settings and not from the current ones, so changes of an earlier call
    // in the same test are dropped.
    void Settings(const std::function<void(CFG_MeasurementWindowSettings&)>& f) {
        CFG_MeasurementWindowSettings s = saved_;
        f(s);
        CFG_SetDefaults(CFG_MEASUREMENT_WINDOW, &s, 0);
    }
    EEL_OBJECT* Make(uint32_t type) {
        EEL_OBJECT* e = EEL_AllocObject(type);
        made_.push_back(e);
        return e;
    }
    EEL_OBJECT* Line(MPL_Point a, MPL_Point b) {
        EEL_OBJECT* e = Make(5);
        e->u.line.start = a, e->u.line.end = b;
        return e;
    }
    // The array comes from RMM and not the stack because the element that points to it lives on
    // until TearDown destroys it.
    EEL_POINT* Points(std::initializer_list<MPL_Point> pts) {
        auto* p = static_cast<EEL_POINT*>(RMM_AllocName(pts.size(), sizeof(EEL_POINT), VX_HERE));
        size_t i = 0;
        for (const MPL_Point& q : pts) p[i++] = q;
        return p;
    }
    struct Found {
        int32_t kind;
        MPL_Point point;
    };
    // A kind of 0 means that nothing was found or that the mask refused it; the distance is not
    // passed on.
    Found Snap(EEL_OBJECT* e, int32_t x, int32_t y, int32_t mask) {
        const MPL_Point cursor = Xwork(x, y);
        MPL_Point p{};
        int32_t d = 0;
        const int32_t k = snap_ElementPoint(edit_, e->type, e, &cursor, &p, &d, mask, map_);
        return {k, p};
    }

    std::vector<uint8_t> Bytes() const {
        os::bitmap::HDC dc = os::bitmap::GetDC(window_);
        std::vector<uint8_t> rows;
        int32_t w = 0, h = 0;
        uint32_t bits = 0;
        os::gdi::GetSurfaceBits(dc, &rows, &w, &h, &bits);
        os::bitmap::ReleaseDC(window_, dc);
        return rows;
    }

    CFG_MeasurementWindowSettings saved_{};
    std::vector<EEL_OBJECT*> made_;
};

TEST_F(ObjectSnap, KeyPointTable) {
    // The radius is 40 pixels, so 0.75 R is 30. In the table a pointer 20 pixels from the centre
    // finds the centre, and one at (185, 104), about 35 away, finds the quadrant at (190, 100).
    const MPL_Point c = Xwork(150, 100), k = Xwork(190, 100);
    const int32_t r = std::abs(k.x - c.x);
    // One pixel long, too short to tell its ends and middle apart, so it is offered as a single
    // node.
    EEL_OBJECT* shortLine = Line(Xwork(50, 50), Xwork(51, 50));
    EEL_OBJECT* line = Line(Xwork(40, 150), Xwork(140, 150));
    EEL_OBJECT* circle = Make(14);
    circle->u.ellipse.centre = c, circle->u.ellipse.corner = k;
    EEL_OBJECT* arc = Make(4);
    arc->u.arc.centre = c, arc->u.arc.radius = {r, r};
    arc->u.arc.startAngle = 0, arc->u.arc.endAngle = 360000000;
    EEL_OBJECT* text = Make(10);
    text->u.text.anchor = Xwork(200, 200);
    const MPL_Point far = Xwork(260, 170);
    // Both x values, then both y values: the anchor is the lower left corner on the display and
    // far the upper right.
    text->u.text.mer = EEL_MER{text->u.text.anchor.x, far.x, far.y, text->u.text.anchor.y};
    const MPL_Point midLine = Xwork(90, 150);
    const struct Case {
        const char* name;
        EEL_OBJECT* e;
        int32_t x, y, mask;
        int32_t kind;
        MPL_Point point;
    } cases[] = {
        {"short line: its start as a node", shortLine, 60, 60, 256, SNAP_NODE, shortLine->u.line.start},
        {"line near its start", line, 45, 152, 256, SNAP_ENDPOINT, line->u.line.start},
        {"line near its end", line, 138, 149, 1, SNAP_ENDPOINT, line->u.line.end},
        {"line near its middle", line, 91, 151, 256, SNAP_MIDPOINT, midLine},
        {"middle chosen, then refused by the mask", line, 91, 151, 1, 0, {}},
        {"mask 2 refuses an endpoint", line, 45, 152, 2, 0, {}},
        {"circle within 0.75 R: centre", circle, 170, 100, 256, SNAP_CENTRE, c},
        {"circle beyond: nearest quadrant", circle, 185, 104, 256, SNAP_QUADRANT, {c.x + r, c.y}},
        {"full-circle arc: centre", arc, 160, 95, 256, SNAP_CENTRE, c},
        {"full-circle arc: quadrant", arc, 186, 98, 256, SNAP_QUADRANT, {c.x + r, c.y}},
        {"text: insertion point", text, 201, 199, 256, SNAP_INSERTION, text->u.text.anchor},
        {"text: far corner as a node", text, 258, 171, 256, SNAP_NODE, far},
    };
    for (const Case& t : cases) {
        const Found f = Snap(t.e, t.x, t.y, t.mask);
        EXPECT_EQ(f.kind, t.kind) << t.name;
        // A refused case has no point to compare. The tolerance of 1 covers rounding in the pixel
        // conversion.
        if (t.kind && f.kind == t.kind) {
            EXPECT_NEAR(f.point.x, t.point.x, 1) << t.name;
            EXPECT_NEAR(f.point.y, t.point.y, 1) << t.name;
        }
    }
}

TEST_F(ObjectSnap, ClosingEdgesOfPolygonsAndPaths) {
    // A square; the pointer by the middle of the edge from the last corner to the first.
    const MPL_Point a = Xwork(50, 50), b = Xwork(150, 50), cc = Xwork(150, 150), d = Xwork(50, 150);
    EEL_OBJECT* polygon = Make(9);
    polygon->u.polygon.points = Points({a, b, cc, d});
    polygon->u.polygon.pointCount = 4;
    polygon->u.polygon.curveFlags = 1;
    EXPECT_EQ(Snap(polygon, 48, 100, 256).kind, SNAP_MIDPOINT);
    // Same points and pointer, so the flag alone decides whether the edge from d back to a exists.
    polygon->u.polygon.curveFlags = 0;
    EXPECT_NE(Snap(polygon, 48, 100, 256).kind, SNAP_MIDPOINT) << "open: no closing edge";
    EEL_OBJECT* polyline = Make(8);
    polyline->u.polyline.points = Points({a, b, cc, d});
    polyline->u.polyline.pointCount = 4;
    EXPECT_NE(Snap(polyline, 48, 100, 256).kind, SNAP_MIDPOINT) << "a polyline never closes";
    // A path whose last member ends at x = 0 still offers its closing segment.
    EEL_OBJECT* path = Make(33);
    EEL_OBJECT* first = EEL_AllocObject(5);
    first->u.line.start = {0, 0}, first->u.line.end = {409600, 0};
    EEL_OBJECT* last = EEL_AllocObject(5);
    last->u.line.start = {409600, 0}, last->u.line.end = {0, 409600};
    EEL_AppendObject(path, first);
    EEL_AppendObject(path, last);
    path->u.path.outlineMode = 1;
    // The closing segment runs from (0, 409600) back to (0, 0), so its middle is at 204800; the
    // pointer is in layer units already, so Snap is not used.
    const MPL_Point mid{0, 204800};
    MPL_Point p{};
    int32_t dist = 0;
    const int32_t kind = snap_ElementPoint(edit_, 33, path, &mid, &p, &dist, SNAP_MIDPOINT, map_);
    EXPECT_EQ(kind, SNAP_MIDPOINT);
    EXPECT_EQ(p.x, 0);
    EXPECT_EQ(p.y, 204800);
}

TEST_F(ObjectSnap, FormattedTextKeepsItsDrawing) {
    os::module::SetSystemEntry("VX_etxtest.dll", "iETX_ObjQueryStdObj", (void*)&QueryTree);
    os::module::SetSystemModule("VX_etxtest.dll", true);
    os::Handle etx = os::module::LoadLibrary("VX_etxtest.dll");
    vx::imh::SetRowModule(11, etx);
    vx::imh::ResetStubModules();
    g_ftextTree = EEL_AllocObject(5);
    g_ftextTree->u.line.start = {0, 0}, g_ftextTree->u.line.end = {4096 * 4000, 0};
    const size_t size = offsetof(EEL_OBJECT, u) + sizeof(EEL_LINE);
    std::vector<uint8_t> before(reinterpret_cast<uint8_t*>(g_ftextTree), reinterpret_cast<uint8_t*>(g_ftextTree) + size);
    EEL_OBJECT* ft = Make(26);
    ft->u.ftext.textObject = reinterpret_cast<void*>(0x1);
    ft->u.ftext.position = Xwork(100, 100);
    ft->u.ftext.angle = 450;
    int found = 0;
    // The same tree is handed out on each of the 1000 calls, so a move or turn left in it would
    // add up and lose the endpoint at (100, 100).
    for (int i = 0; i < 1000; i++) found += Snap(ft, 101, 101, 256).kind == SNAP_ENDPOINT;
    EXPECT_EQ(found, 1000);
    EXPECT_EQ(memcmp(before.data(), g_ftextTree, size), 0) << "the drawing tree is unchanged";
    EEL_DestroyObject(g_ftextTree);
    g_ftextTree = nullptr;
    // Taken out of the table before the library is freed, so that no later call goes through a
    // freed module.
    vx::imh::SetRowModule(11, 0);
    os::module::FreeLibrary(etx);
    os::module::SetSystemModule("VX_etxtest.dll", false);
    // Without the formatted-text library, no point.
    EXPECT_EQ(Snap(ft, 101, 101, 256).kind, 0);
}

TEST_F(ObjectSnap, MarkerFollowsThePointerAndGoesWhenSnapIsOff) {
    Settings([](CFG_MeasurementWindowSettings& s) { s.markerSize = 5, s.snapOn = 1, s.snapEndpoint = 1; });
    Select(EDT_TOOL_LINE);
    EEL_OBJECT* line = Line(Xwork(60, 60), Xwork(200, 60));
    ASSERT_NE(EEL_PutLine(Root(), line, map_), nullptr);
    EDT_KillSketchTool(gui_, edit_);
    // Taken with the line stored and the tool ended, so the marker is the one thing meant to
    // differ later.
    const auto before = Bytes();
    const MPL_Point p = Xwork(62, 62);
    area_->currentPoint[0] = p.x, area_->currentPoint[1] = p.y;
    snap_TrackMarker(gui_, edit_, view_, 0);
    ASSERT_EQ(area_->snapMarker[0], 1);
    EXPECT_EQ(area_->snapMarker[5], SNAP_ENDPOINT);
    EXPECT_EQ(area_->snapMarker[3], line->u.line.start.x);
    EXPECT_FALSE(Bytes() == before) << "the marker is drawn";
    snap_TrackMarker(gui_, edit_, view_, 0);  // same point: nothing more
    // A second drawing at the same place would have removed the marker, so its pixels still being
    // there shows that nothing was drawn.
    EXPECT_FALSE(Bytes() == before);
    Settings([](CFG_MeasurementWindowSettings& s) { s.markerSize = 5, s.snapOn = 0; });
    snap_TrackMarker(gui_, edit_, view_, 0);
    EXPECT_EQ(area_->snapMarker[0], 0);
    EXPECT_TRUE(Bytes() == before) << "drawn twice, the pixels are back";
    // Drawn twice by hand as well.
    ASSERT_EQ(iEDT_DrawSnapToMarker(gui_, edit_, p.x, p.y, SNAP_QUADRANT, view_), 1);
    EXPECT_FALSE(Bytes() == before);
    iEDT_DrawSnapToMarker(gui_, edit_, p.x, p.y, SNAP_QUADRANT, view_);
    EXPECT_TRUE(Bytes() == before);
}

TEST_F(ObjectSnap, KindMaskFromTheSettings) {
    Settings([](CFG_MeasurementWindowSettings& s) {
        s.snapEndpoint = 1, s.snapMidpoint = 0, s.snapCenter = 1, s.snapNode = 0, s.snapQuadrant = 1, s.snapInsertion = 1;
    });
    // Four kinds on, four bits: 1 + 4 + 16 + 128 = 149. Midpoint and node are off and add nothing.
    EXPECT_EQ(snap_GetKindMask(), 1 | 4 | 16 | 128);
}

} // namespace
} // namespace edttest
