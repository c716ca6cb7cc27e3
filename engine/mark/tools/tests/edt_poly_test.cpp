// The point-list tools driven by tool messages: clicks, the right button, the point limit.
#include "edt_poly.h"
#include "tools_fixture.h"
#include "vx/stubs.h"

namespace edttest {
namespace {

// Sends mouse and key messages to the drawing tools and counts what ends up in the edit layer.
// Clicks arrive in display pixels; the dispatch leaves the layer position in currentPoint, which
// the tests read back as the expected value. A point-list figure gathers in area_->points until a
// right press or double click ends it, while a box or ellipse spans one drag; the finished element
// becomes the last of the root group. Send answers 0 when a tool took the message and 1 when it
// did not. AreaTools and PageClip further down are this same class under other names.
class PolyTools : public ToolsTest {
protected:
    int Elements() {
        int n = 0;
        for (EEL_OBJECT* e = vx::edt::EditData(edit_)->root->u.group.first; e; e = e->next) ++n;
        return n;
    }
    EEL_OBJECT* Last() { return vx::edt::EditData(edit_)->root->u.group.last; }
    int UndoItems() {
        int n = 0;
        for (auto* i = static_cast<EEL_UNDOITEM*>(vx::edt::EditData(edit_)->undoList); i; i = i->newer) ++n;
        return n;
    }
};

TEST_F(PolyTools, FiveClicksAndARightPressMakeThatPolygon) {
    ASSERT_EQ(EDT_SelectTool(gui_, edit_, 1242), 1);
    ASSERT_EQ(area_->element.type, 9u);
    const int32_t at[5][2] = {{20, 20}, {120, 25}, {140, 90}, {70, 130}, {15, 80}};
    // Where each click lands in the layer, as the dispatch saw it (no grid snap).
    MPL_Point want[5];
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(Send(EDT_LEFT_DOWN, at[i][0], at[i][1]), 0);
        // Read after the click, because the dispatch has just converted its pixels into this
        // field.
        want[i] = MPL_Point{area_->currentPoint[0], area_->currentPoint[1]};
    }
    EXPECT_NE(want[0].x, want[1].x);
    // Neither this move nor the right press at the same place adds a point: the polygon keeps its
    // 5.
    EXPECT_EQ(Send(EDT_MOVE, 200, 200), 0);
    EXPECT_EQ(Elements(), 0) << "nothing stored while the figure is open";
    EXPECT_EQ(Send(EDT_RIGHT_DOWN, 200, 200), 0);
    EXPECT_EQ(Send(EDT_RIGHT_UP, 200, 200), 0) << "the release after the end is swallowed";
    EXPECT_EQ(Send(EDT_RIGHT_UP, 200, 200), 1) << "only once";
    ASSERT_EQ(Elements(), 1);
    EEL_OBJECT* e = Last();
    ASSERT_EQ(e->type, 9u);
    ASSERT_EQ(e->u.polygon.pointCount, 5u);
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(e->u.polygon.points[i].x, want[i].x) << i;
        EXPECT_EQ(e->u.polygon.points[i].y, want[i].y) << i;
    }
    EXPECT_EQ(EEL_FLAG_STA(e->flags), 1u) << "new";
    EXPECT_EQ(UndoItems(), 1);
    EXPECT_NE(e->u.polygon.points, reinterpret_cast<EEL_POINT*>(area_->points)) << "the element owns its points";
    EXPECT_EQ(area_->gesture, 0);
}

TEST_F(PolyTools, APolylineOfOneClickStoresNothingAndEscapeDropsAFigure) {
    ASSERT_EQ(EDT_SelectTool(gui_, edit_, 1241), 1);
    ASSERT_EQ(area_->element.type, 8u);
    EXPECT_EQ(Send(EDT_LEFT_DOWN, 30, 30), 0);
    // One point is too few to store, yet the figure still ends and the release that follows is
    // swallowed as before.
    EXPECT_EQ(Send(EDT_RIGHT_DOWN, 30, 30), 0);
    EXPECT_EQ(Elements(), 0);
    EXPECT_EQ(Send(EDT_RIGHT_UP, 30, 30), 0);
    for (int x : {30, 60, 90}) Send(EDT_LEFT_DOWN, x, 40);
    const int32_t m[5] = {EDT_CHARACTER, 27, 0, 90, 40};
    EDT_Proc(gui_, m);
    EXPECT_EQ(area_->gesture, 0);
    EXPECT_EQ(Send(EDT_RIGHT_DOWN, 90, 40), 1) << "no figure left to end";
    EXPECT_EQ(Elements(), 0);
    // Two clicks and a double click make a two-point polyline.
    Send(EDT_LEFT_DOWN, 30, 50);
    Send(EDT_LEFT_DOWN, 100, 50);
    EXPECT_EQ(Send(EDT_DOUBLE_CLICK, 100, 50), 0);
    ASSERT_EQ(Elements(), 1);
    EXPECT_EQ(Last()->u.polyline.pointCount, 2u);
}

TEST_F(PolyTools, TheClickPastTheLimitTruncatesTheFigure) {
    ASSERT_EQ(EDT_SelectTool(gui_, edit_, 1242), 1);
    vx::edt::Ctx c;
    ASSERT_TRUE(vx::edt::Resolve(gui_, &c));
    vx::edt::InstallPolyTool();
    const vx::edt::ToolSteps& s = vx::edt::State().steps[vx::edt::TOOL_POLY];
    ASSERT_NE(s.down, nullptr);
    // Runs one past the limit, 20,001 calls for 20,000 points. The step is called directly with
    // the layer point set by hand, so no pixel conversion is involved; rows of 200 keep
    // neighbouring points apart.
    for (uint32_t i = 0; i <= vx::edt::kMaxFigurePoints; ++i) {
        area_->currentPoint[0] = int32_t(i % 200) * 4096;
        area_->currentPoint[1] = int32_t(i / 200) * 4096;
        s.down(c, edit_, 1, 0);
    }
    EXPECT_EQ(area_->gesture, 0) << "the 20,001st click ended the figure";
    ASSERT_EQ(Elements(), 1);
    EXPECT_EQ(Last()->u.polygon.pointCount, vx::edt::kMaxFigurePoints);
    // Index 19999 is the last one kept: 19999 % 200 = 199, so x is 199 * 4096.
    EXPECT_EQ(Last()->u.polygon.points[19999].x, (19999 % 200) * 4096);
}

} // namespace
} // namespace edttest

namespace edttest {
namespace {

using AreaTools = PolyTools;

TEST_F(AreaTools, BoxDragMakesAFourCornerPolygon) {
    ASSERT_EQ(EDT_SelectTool(gui_, edit_, EDT_TOOL_BOX), 1);
    ASSERT_EQ(area_->element.type, 3u);
    EXPECT_EQ(Send(EDT_LEFT_DOWN, 40, 30), 0);
    const MPL_Point a{area_->currentPoint[0], area_->currentPoint[1]};
    EXPECT_EQ(Send(EDT_LEFT_MOVE, 90, 60), 0);
    const MPL_Point b{area_->currentPoint[0], area_->currentPoint[1]};
    EXPECT_EQ(Send(EDT_LEFT_UP, 90, 60), 0);
    ASSERT_EQ(Elements(), 1);
    EEL_OBJECT* e = Last();
    ASSERT_EQ(e->u.polygon.pointCount, 4u);
    // The drag gives two opposite corners, a and b; the stored order goes round from a along its
    // own y first.
    const EEL_POINT want[4] = {{a.x, a.y}, {b.x, a.y}, {b.x, b.y}, {a.x, b.y}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(e->u.polygon.points[i].x, want[i].x) << i;
        EXPECT_EQ(e->u.polygon.points[i].y, want[i].y) << i;
    }
    EXPECT_EQ(UndoItems(), 1);
    // Escape during a drag stores nothing.
    Send(EDT_LEFT_DOWN, 40, 30);
    const int32_t esc[5] = {EDT_CHARACTER, 27, 0, 50, 50};
    EDT_Proc(gui_, esc);
    Send(EDT_LEFT_UP, 50, 50);
    EXPECT_EQ(Elements(), 1);
}

TEST_F(AreaTools, ACircleTakesTheLargerDistanceBothWays) {
    ASSERT_EQ(EDT_SelectTool(gui_, edit_, EDT_TOOL_CIRC), 1);
    ASSERT_EQ(area_->element.type, 14u);
    Send(EDT_LEFT_DOWN, 100, 100);
    const MPL_Point centre{area_->currentPoint[0], area_->currentPoint[1]};
    Send(EDT_LEFT_MOVE, 130, 90);
    const MPL_Point to{area_->currentPoint[0], area_->currentPoint[1]};
    Send(EDT_LEFT_UP, 130, 90);
    ASSERT_EQ(Elements(), 1);
    const EEL_ELLIPSE& el = Last()->u.ellipse;
    // 30 pixels across against 10 up, so the distance along x is the radius. The corner is stored
    // at centre + r on both axes, though the pointer went up.
    const int32_t r = std::abs(to.x - centre.x);
    ASSERT_GT(r, std::abs(to.y - centre.y));
    EXPECT_EQ(el.centre.x, centre.x);
    EXPECT_EQ(el.corner.x - el.centre.x, r);
    EXPECT_EQ(el.corner.y - el.centre.y, r);
    // An ellipse keeps its two radii.
    ASSERT_EQ(EDT_SelectTool(gui_, edit_, 1239), 1);
    Send(EDT_LEFT_DOWN, 100, 100);
    const MPL_Point c2{area_->currentPoint[0], area_->currentPoint[1]};
    Send(EDT_LEFT_MOVE, 130, 90);
    const MPL_Point to2{area_->currentPoint[0], area_->currentPoint[1]};
    Send(EDT_LEFT_UP, 130, 90);
    ASSERT_EQ(Elements(), 2);
    EXPECT_EQ(Last()->u.ellipse.corner.x - Last()->u.ellipse.centre.x, std::abs(to2.x - c2.x));
    EXPECT_EQ(Last()->u.ellipse.corner.y - Last()->u.ellipse.centre.y, std::abs(to2.y - c2.y));
    // With equal distances the ellipse checks would pass for a circle too.
    EXPECT_NE(std::abs(to2.x - c2.x), std::abs(to2.y - c2.y));
}

TEST_F(AreaTools, ACutBoxOfNoWidthCutsNothing) {
    ASSERT_EQ(EDT_SelectTool(gui_, edit_, EDT_EDIT_CUT), 1);
    Send(EDT_LEFT_DOWN, 50, 50);
    // The box is 70 pixels high but has x 50 on both sides; the drag still ends, with no element
    // and no undo item.
    Send(EDT_LEFT_MOVE, 50, 120);
    Send(EDT_LEFT_UP, 50, 120);
    EXPECT_EQ(Elements(), 0);
    EXPECT_EQ(UndoItems(), 0);
    EXPECT_EQ(area_->gesture, 0);
}

} // namespace
} // namespace edttest

namespace edttest {
namespace {

using PageClip = PolyTools;

// The page's rectangle in display pixels, as the fax page's size gives it.
MPL_Rect PageDisp(OBJ_Object* page, const MPL_Map* map) {
    // Inside out to begin with, lows at the top of the range and highs at the bottom, so the first
    // extent joined to it replaces all four values.
    MPL_Rect r{INT32_MAX, INT32_MIN, INT32_MAX, INT32_MIN};
    DOC_Get(page, DOC_GET_EXTENT, 0, VXLPARAM(&r));
    MPL_Point a{r.x1, r.y1}, b{r.x2, r.y2}, wa{}, wb{}, da{}, db{};
    MPL_PT_PAGEtoWORK(&a, &wa, map);
    MPL_PT_PAGEtoWORK(&b, &wb, map);
    // The page conversion gives whole units, and MPL_PT_XWORKtoDISP takes 4096 to the unit.
    const MPL_Point xa{wa.x * 4096, wa.y * 4096}, xb{wb.x * 4096, wb.y * 4096};
    MPL_PT_XWORKtoDISP(&xa, &da, map);
    MPL_PT_XWORKtoDISP(&xb, &db, map);
    // The map may turn an axis round, so the corners are sorted again.
    return MPL_Rect{std::min(da.x, db.x), std::max(da.x, db.x), std::min(da.y, db.y), std::max(da.y, db.y)};
}

TEST_F(PageClip, AreasOutsideAreRefusedAndThoseAcrossTheEdgeClamped) {
    vx::edt::Ctx c;
    ASSERT_TRUE(vx::edt::Resolve(gui_, &c));
    const MPL_Rect page = PageDisp(page_, map_);
    ASSERT_LT(page.x1, page.x2);
    // The element borrows the caller's pts, and ClipAreaToPage changes them in place; the results
    // are therefore read from pts and must be checked before the next box overwrites them.
    auto box = [&](int32_t x1, int32_t y1, int32_t x2, int32_t y2, EEL_POINT* pts) {
        const MPL_Point d[4] = {{x1, y1}, {x2, y1}, {x2, y2}, {x1, y2}};
        for (int i = 0; i < 4; ++i) MPL_PT_DISPtoXWORK(&d[i], &pts[i], map_);
        EEL_OBJECT e{};
        e.type = 3;
        e.u.polygon.points = pts;
        e.u.polygon.pointCount = 4;
        return e;
    };
    EEL_POINT pts[4];
    EEL_OBJECT across = box(page.x2 - 20, page.y2 - 10, page.x2 + 50, page.y2 + 30, pts);
    ASSERT_EQ(vx::edt::ClipAreaToPage(c, edit_, &across), 0);
    MPL_Point d{};
    MPL_PT_XWORKtoDISP(&pts[2], &d, map_);
    // The corner 50 pixels past the right edge and 30 past the bottom is pulled back to one pixel
    // beyond the page on both axes, while pts[0], inside, keeps its x.
    EXPECT_EQ(d.x, page.x2 + 1);
    EXPECT_EQ(d.y, page.y2 + 1);
    MPL_PT_XWORKtoDISP(&pts[0], &d, map_);
    EXPECT_EQ(d.x, page.x2 - 20);
    // Begins 10 pixels to the right of the page, so nothing of it is left and the answer is -1.
    EEL_OBJECT outside = box(page.x2 + 10, page.y1, page.x2 + 40, page.y1 + 20, pts);
    EXPECT_EQ(vx::edt::ClipAreaToPage(c, edit_, &outside), -1);
    EEL_OBJECT inside = box(page.x1 + 1, page.y1 + 1, page.x1 + 9, page.y1 + 9, pts);
    EXPECT_EQ(vx::edt::ClipAreaToPage(c, edit_, &inside), 0);
    MPL_PT_XWORKtoDISP(&pts[2], &d, map_);
    EXPECT_EQ(d.x, page.x1 + 9);
}

} // namespace
} // namespace edttest
