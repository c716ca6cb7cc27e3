// The freehand and icon tools driven by tool messages: a sketch stroke stored whole, a
// rubout stroke cut into the pieces the page leaves of it, however many; an icon placed at
// the release.
#include <vector>

#include "edt_poly.h"
#include "tools_fixture.h"
#include "os/window.h"
#include "vx/cfg.h"
#include "vx/stubs.h"

namespace edttest {
namespace {

class Freehand : public ToolsTest {
protected:
    std::vector<EEL_OBJECT*> Stored() {
        std::vector<EEL_OBJECT*> out;
        for (EEL_OBJECT* e = vx::edt::EditData(edit_)->root->u.group.first; e; e = e->next) out.push_back(e);
        return out;
    }
    int UndoItems() {
        int n = 0;
        for (auto* i = static_cast<EEL_UNDOITEM*>(vx::edt::EditData(edit_)->undoList); i; i = i->newer) ++n;
        return n;
    }
    void Stroke(const std::vector<std::pair<int, int>>& at) {
        Send(EDT_LEFT_DOWN, at[0].first, at[0].second);
        for (size_t i = 1; i < at.size(); ++i) Send(EDT_LEFT_MOVE, at[i].first, at[i].second);
        Send(EDT_LEFT_UP, at.back().first, at.back().second);
    }
    // The page's left edge in the window, grown by the strokes' margin.
    int32_t LeftEdge() {
        vx::edt::Ctx c;
        EXPECT_TRUE(vx::edt::ResolveDocwin(docwin_, &c));
        MPL_Rect page{};
        EXPECT_TRUE(vx::edt::PageInDisplay(c, vx::edt::LayerMap(docwin_, edit_), &page));
        MPL_Point d{page.x1 - 2, page.y1}, w{};
        MPL_PT_DISPtoWIN(&d, &w);
        return w.x;
    }
    int32_t WindowX(const EEL_POINT& p) {
        MPL_Point d{}, w{};
        MPL_PT_XWORKtoDISP(&p, &d, vx::edt::LayerMap(docwin_, edit_));
        MPL_PT_DISPtoWIN(&d, &w);
        return w.x;
    }
};

TEST_F(Freehand, ASketchStrokeIsStoredWholeAndEscapeDropsIt) {
    ASSERT_EQ(EDT_SelectTool(gui_, edit_, 1240), 1);
    ASSERT_EQ(area_->element.type, 17u);
    Send(EDT_LEFT_DOWN, 100, 50);
    Send(EDT_LEFT_MOVE, 120, 60);
    const int32_t m[5] = {EDT_CHARACTER, 27, 0, 120, 60};
    EDT_Proc(gui_, m);
    EXPECT_EQ(area_->gesture, 0);
    Send(EDT_LEFT_UP, 120, 60);
    EXPECT_TRUE(Stored().empty());
    Stroke({{100, 50}, {120, 60}, {140, 60}, {150, 90}});
    ASSERT_EQ(Stored().size(), 1u);
    EEL_OBJECT* e = Stored()[0];
    EXPECT_EQ(e->type, 17u);
    EXPECT_EQ(e->u.polyline.pointCount, 4u);
    EXPECT_EQ(EEL_FLAG_STA(e->flags), 1u);
    EXPECT_EQ(UndoItems(), 1);
}

TEST_F(Freehand, ARuboutStrokeIsCutIntoThePiecesInsideThePage) {
    // A first stroke inside the page, after which the window has laid the page out.
    ASSERT_EQ(EDT_SelectTool(gui_, edit_, EDT_TOOL_RUBOUT), 1);
    ASSERT_EQ(area_->element.type, 18u);
    Stroke({{150, 150}, {160, 160}});
    os::window::PumpMessages();
    ASSERT_EQ(Stored().size(), 1u);
    const int32_t edge = LeftEdge();
    const int out = edge - 15, in = edge + 40;

    // Out of the page and back in: two pieces, each ending on the edge.
    Stroke({{in, 50}, {out, 50}, {out, 100}, {in, 100}});
    std::vector<EEL_OBJECT*> pieces = Stored();
    pieces.erase(pieces.begin());
    ASSERT_EQ(pieces.size(), 2u);
    EXPECT_EQ(pieces[0]->u.polyline.pointCount, 2u);
    EXPECT_NEAR(WindowX(pieces[0]->u.polyline.points[1]), edge, 1);
    EXPECT_NEAR(WindowX(pieces[1]->u.polyline.points[0]), edge, 1);
    EXPECT_EQ(UndoItems(), 3);
    // A stroke the edge cuts 150 times stores 150 pieces.
    std::vector<std::pair<int, int>> zigzag;
    for (int i = 0; i <= 300; ++i) zigzag.push_back({i % 2 ? in : out, 20 + (i * 2) / 3});
    Stroke(zigzag);
    EXPECT_EQ(Stored().size(), 3u + 150u);
    // Wholly outside: nothing.
    Stroke({{out, 50}, {out - 5, 120}});
    EXPECT_EQ(Stored().size(), 153u);
    // With edits outside the image allowed the stroke is kept whole.
    auto* sys = const_cast<CFG_SystemSettings*>(static_cast<const CFG_SystemSettings*>(CFG_GetDefaults(CFG_SYSTEM, 0)));
    ASSERT_NE(sys, nullptr);
    const int32_t kept = sys->allowEditsOutsideImage;
    sys->allowEditsOutsideImage = 1;
    Stroke({{in, 50}, {out, 50}, {out, 100}, {in, 100}});
    sys->allowEditsOutsideImage = kept;
    ASSERT_EQ(Stored().size(), 154u);
    EXPECT_EQ(Stored().back()->u.polyline.pointCount, 4u);
}

TEST(ClipStroke, PiecesEndOnTheEdge) {
    const MPL_Rect r{0, 100, 0, 100};
    using P = std::vector<MPL_Point>;
    struct Case {
        P stroke;
        std::vector<P> want;
    } cases[] = {
        {{{10, 10}, {50, 50}}, {{{10, 10}, {50, 50}}}},
        {{{50, 50}, {150, 50}}, {{{50, 50}, {100, 50}}}},
        {{{-50, 50}, {150, 50}}, {{{0, 50}, {100, 50}}}},
        {{{50, 10}, {-50, 10}, {-50, 20}, {50, 20}}, {{{50, 10}, {0, 10}}, {{0, 20}, {50, 20}}}},
        {{{-10, -10}, {-20, 200}}, {}},
    };
    for (const Case& k : cases) {
        const std::vector<P> got = vx::edt::ClipStroke(k.stroke, r);
        ASSERT_EQ(got.size(), k.want.size());
        for (size_t i = 0; i < got.size(); ++i) {
            ASSERT_EQ(got[i].size(), k.want[i].size()) << i;
            for (size_t j = 0; j < got[i].size(); ++j) {
                EXPECT_EQ(got[i][j].x, k.want[i][j].x) << i << "," << j;
                EXPECT_EQ(got[i][j].y, k.want[i][j].y) << i << "," << j;
            }
        }
    }
}

} // namespace
} // namespace edttest

namespace edttest {
namespace {

using IconTool = Freehand;

// The icon follows the pointer and is placed once, where the button is released. Its own
// command is never offered, so the icon kind is built under another drawing tool.
TEST_F(IconTool, AnIconIsPlacedAtTheRelease) {
    ASSERT_EQ(EDT_SelectTool(gui_, edit_, EDT_TOOL_BOX), 1);
    area_->element.type = 24;
    Send(EDT_LEFT_DOWN, 100, 100);
    Send(EDT_LEFT_MOVE, 130, 110);
    EXPECT_TRUE(Stored().empty());
    const MPL_Point at{area_->currentPoint[0], area_->currentPoint[1]};
    Send(EDT_LEFT_UP, 130, 110);
    ASSERT_EQ(Stored().size(), 1u);
    EEL_OBJECT* e = Stored()[0];
    EXPECT_EQ(e->type, area_->element.type);
    MPL_Point got{}, want{};
    MPL_PT_XWORKtoDISP(&e->u.icon.anchor, &got, vx::edt::LayerMap(docwin_, edit_));
    MPL_PT_XWORKtoDISP(&at, &want, vx::edt::LayerMap(docwin_, edit_));
    EXPECT_EQ(got.x, want.x);
    EXPECT_EQ(got.y, want.y);
    EXPECT_LT(e->u.icon.mer.x1, e->u.icon.mer.x2);
    EXPECT_EQ(EEL_FLAG_STA(e->flags), 1u);
    EXPECT_EQ(UndoItems(), 1);
    // A release without a press places nothing.
    Send(EDT_LEFT_UP, 150, 150);
    EXPECT_EQ(Stored().size(), 1u);
}

} // namespace
} // namespace edttest
