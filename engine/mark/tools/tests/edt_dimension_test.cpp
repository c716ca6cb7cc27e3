// The dimension tool: the group it leaves for each style, the fit of the text between the
// points, the ignored corner click, the cancelled dialog and the leader's shelf.
#include "draw_fixture.h"

namespace edttest {
namespace {

using namespace vx::edt;

// Distances in the units of the work points: 40960, 61440 and 81920. A is the gap between a point
// and its extension line, and also the overshoot past the dimension line. B enters the room needed
// for arrows, and G is the length of the leader's shelf.
constexpr int32_t A = 10 * 4096, B = 15 * 4096, G = 20 * 4096;

// Read through the entry at every call, so a test can switch direction between clicks without
// loading the module again.
int32_t g_rightToLeft = 0;
extern "C" int32_t RightToLeft() { return g_rightToLeft; }

// Drives the tool in two ways: by mouse in window pixels, or by calling its steps with exact
// points, which lets the tests compare coordinates for equality.
class Dimension : public DrawTest {
protected:
    void SetUp() override {
        DrawTest::SetUp();
        // The base set-up may have skipped or failed, and then the tool cannot be selected.
        if (IsSkipped() || HasFatalFailure()) return;
        Select(EDT_TOOL_DIM);
        ASSERT_EQ(area_->element.type, 13u);
        g_dialog.answer = "12.5";
    }
    // A reference into the edit layer's own defaults: a style written here applies from the next
    // step and lasts until it is written again.
    CFG_ToolSettings& Settings() { return EditData(edit_)->defaults; }
    // The tool's steps at extended work points, as its element procedure calls them.
    void ClickAt(MPL_Point p) {
        Ctx c;
        // A failed assertion leaves only this helper, not the test that called it.
        ASSERT_TRUE(Resolve(gui_, &c));
        // The step takes no point as an argument, so the point has to be in the area before the
        // call.
        area_->currentPoint[0] = p.x, area_->currentPoint[1] = p.y;
        State().steps[TOOL_DIMENSION].down(c, edit_, 1, Settings().dimStyle);
    }
    void MoveAt(MPL_Point p) {
        Ctx c;
        ASSERT_TRUE(Resolve(gui_, &c));
        area_->currentPoint[0] = p.x, area_->currentPoint[1] = p.y;
        State().steps[TOOL_DIMENSION].move(c, edit_, Settings().dimStyle);
    }
    std::vector<uint32_t> Kinds(EEL_OBJECT* g) const {
        std::vector<uint32_t> k;
        for (EEL_OBJECT* m : Members(g)) k.push_back(m->type);
        return k;
    }
    // The last member of the root, whichever click stored it: after a click that stores nothing
    // this is still the earlier group.
    EEL_OBJECT* Last() const {
        auto m = Members(Root());
        return m.empty() ? nullptr : m.back();
    }
    // A horizontal style-0 dimension of the points (x1, y) and (x2, y), its line G above.
    EEL_OBJECT* Horizontal(int32_t x1, int32_t x2, int32_t y) {
        // Style 0 takes three clicks: both points, then the place of the line. The third is at the
        // middle, 3 * G = 245760 above y.
        ClickAt({x1, y});
        MoveAt({x2, y});
        ClickAt({x2, y});
        MoveAt({(x1 + x2) / 2, y - 3 * G});
        ClickAt({(x1 + x2) / 2, y - 3 * G});
        return Last();
    }
};

TEST_F(Dimension, ExtensionLineDimensionByMouse) {
    Settings().dimStyle = 0;
    Click(40, 120);
    MoveTo(260, 120);
    Click(260, 120);
    MoveTo(150, 80);
    Click(150, 80);
    EXPECT_EQ(g_dialog.calls, 1);
    EXPECT_EQ(g_dialog.maxLength, 7998);
    EEL_OBJECT* g = Last();
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->type, 13u);
    // Text, two extension lines, two arrows. The order matters, as the other tests pick members by
    // index.
    EXPECT_EQ(Kinds(g), (std::vector<uint32_t>{10, 5, 5, 7, 7}));
    EXPECT_STREQ(Members(g)[0]->u.text.text, "12.5");
    EXPECT_EQ(EEL_FLAG_STA(g->flags), 1u);
    EXPECT_EQ(UndoCount(), 1);
    ASSERT_EQ(g_placed.size(), 1u);
    EXPECT_EQ(g_placed[0].element, g);
    EXPECT_EQ(area_->gesture, 0);
}

TEST_F(Dimension, FitCases) {
    Settings().dimStyle = 0;
    // A wide span first, to learn the text's width.
    const int32_t y = 0, x1 = 0;
    EEL_OBJECT* wide = Horizontal(x1, 4096 * 4000, y);
    ASSERT_NE(wide, nullptr);
    const EEL_OBJECT* t0 = Members(wide)[0];
    // Measured rather than fixed, so the spans below follow whatever font the text is laid out in.
    const int64_t w = int64_t(t0->u.text.mer.x2) - t0->u.text.mer.x1;
    ASSERT_GT(w, 0);
    const struct Case {
        const char* name;
        int64_t span;
        bool moved;
        // True when the arrows stand outside the points and point in at them.
        bool inward;
    } cases[] = {{"room", w + 2 * A + 2 * B + 8192, false, false},
                 {"tight", w + 2 * A + B, false, true},
                 {"past xmax", w / 2, true, true}};
    for (const Case& c : cases) {
        const int32_t x2 = int32_t(x1 + c.span);
        EEL_OBJECT* g = Horizontal(x1, x2, y);
        ASSERT_NE(g, nullptr) << c.name;
        auto m = Members(g);
        ASSERT_EQ(m.size(), 5u) << c.name;
        const EEL_OBJECT* text = m[0];
        const int32_t line = y - 3 * G;
        const int64_t cx = x1 + (int64_t(x2) - x1) / 2;
        // Text that does not fit moves beyond the second point: its anchor is half its width plus
        // 143360 past x2.
        if (c.moved) EXPECT_EQ(text->u.text.anchor.x, x2 + w / 2 + 2 * A + B) << c.name;
        else EXPECT_EQ(text->u.text.anchor.x, cx) << c.name;
        EXPECT_EQ(text->u.text.anchor.y, c.moved ? line : line) << c.name;
        // Extension lines from A off the points to A beyond the dimension line.
        EXPECT_EQ(m[1]->u.line.start.x, x1);
        // With y = 0 the line is at -245760, so the extension line runs from -40960 to -286720.
        EXPECT_EQ(m[1]->u.line.start.y, y - A);
        EXPECT_EQ(m[1]->u.line.end.y, line - A);
        EXPECT_EQ(m[2]->u.line.start.x, x2);
        // Arrows: heads on the points, tails inside (room) or outside (tight, moved).
        EXPECT_EQ(m[3]->u.arrow.tip.x, x1) << c.name;
        EXPECT_EQ(m[4]->u.arrow.tip.x, x2) << c.name;
        EXPECT_EQ(m[3]->u.arrow.tip.y, line);
        if (c.inward) {
            // The span cancels out: the tail is A + B outside the first point, at -102400 for x1 =
            // 0, however short the span.
            EXPECT_EQ(m[3]->u.arrow.tail.x, cx - (int64_t(x2) - x1 + 2 * B) / 2 - A) << c.name;
            EXPECT_LT(m[3]->u.arrow.tail.x, x1) << c.name;
            EXPECT_GT(m[4]->u.arrow.tail.x, x2) << c.name;
        } else {
            const int64_t tw = int64_t(text->u.text.mer.x2) - text->u.text.mer.x1;
            // The tail stops A short of the text. In the room case, with tw equal to w, that is
            // 106496 - 40960 = 65536.
            EXPECT_EQ(m[3]->u.arrow.tail.x, cx - tw / 2 - A) << c.name;
            EXPECT_GT(m[3]->u.arrow.tail.x, x1) << c.name;
        }
    }
}

TEST_F(Dimension, CornerClickIgnoredAndCancelStoresNothing) {
    Settings().dimStyle = 0;
    ClickAt({0, 0});
    MoveAt({409600, 0});
    ClickAt({409600, 0});
    // A corner zone: beyond the points both ways.
    ClickAt({409600 + 2 * G, -2 * G});
    // The gesture is still open with both points kept, so the next click can place the line.
    EXPECT_EQ(area_->gesture, 1);
    EXPECT_EQ(area_->toolScratch[1], 2);
    EXPECT_TRUE(Members(Root()).empty());
    g_cancelDialog = true;
    ClickAt({204800, -3 * G});
    // One call in all, so the corner click did not open the dialog either.
    EXPECT_EQ(g_dialog.calls, 1);
    EXPECT_TRUE(Members(Root()).empty());
    EXPECT_EQ(UndoCount(), 0);
    EXPECT_TRUE(g_placed.empty());
    EXPECT_EQ(area_->gesture, 0);
}

// Both differences are 409600. The tie goes to horizontal: both heads lie at y = 0, and the second
// click already finishes the group, without extension lines.
TEST_F(Dimension, LinearStyleWithEqualDifferencesIsHorizontal) {
    Settings().dimStyle = 1;
    ClickAt({0, 0});
    MoveAt({409600, 409600});
    ClickAt({409600, 409600});
    EEL_OBJECT* g = Last();
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(Kinds(g), (std::vector<uint32_t>{10, 7, 7}));
    auto m = Members(g);
    EXPECT_EQ(m[1]->u.arrow.tip.y, 0);
    EXPECT_EQ(m[2]->u.arrow.tip.y, 0);
    EXPECT_EQ(m[2]->u.arrow.tip.x, 409600);
}

TEST_F(Dimension, LeaderShelfAndDualHeads) {
    Settings().dimStyle = 2;
    // The shelf's direction depends on the view's rotation, so the expected signs hold only for 0.
    ASSERT_EQ(map_->rotation, 0);
    // Knee left of the tip: the shelf runs toward smaller x.
    ClickAt({409600, 0});
    MoveAt({0, 204800});
    ClickAt({0, 204800});
    EEL_OBJECT* g = Last();
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(Kinds(g), (std::vector<uint32_t>{10, 7, 5}));
    auto m = Members(g);
    EXPECT_EQ(m[1]->u.arrow.tip.x, 409600) << "the leader's head on the tip";
    EXPECT_EQ(m[2]->u.line.start.x, 0);
    EXPECT_EQ(m[2]->u.line.end.x, -G) << "the shelf toward smaller x";
    // Dual heads: a second arrow toward the shelf's end, before the leader.
    Settings().dimStyleWord |= 1u << 15;
    ClickAt({409600, 0});
    MoveAt({0, 204800});
    ClickAt({0, 204800});
    m = Members(Last());
    // The added arrow goes in at index 1 and moves the leader to 2. Its tip is at the shelf's end,
    // -81920.
    EXPECT_EQ(Kinds(Last()), (std::vector<uint32_t>{10, 7, 7, 5}));
    EXPECT_EQ(m[1]->u.arrow.tip.x, -G);
    EXPECT_EQ(m[2]->u.arrow.tip.x, 409600);
    // The style's bit 15 adds an arrow element; it is not carried into the flags of either arrow.
    EXPECT_EQ(m[1]->u.arrow.arrowFlags & (3u << 15), 0u);
    EXPECT_EQ(m[2]->u.arrow.arrowFlags & (3u << 15), 0u);
    Settings().dimStyleWord &= ~(1u << 15);
    // A mirrored view: no shelf direction, no shelf length.
    ClickAt({409600, 0});
    MoveAt({0, 204800});
    const int32_t saved = map_->rotation;
    // Changed only for the click that builds the group, then put back, since the map outlives this
    // check. The shelf is still stored, as a line whose start and end coincide.
    map_->rotation = 4;
    ClickAt({0, 204800});
    map_->rotation = saved;
    m = Members(Last());
    ASSERT_EQ(m.size(), 3u);
    EXPECT_EQ(m[2]->u.line.start.x, m[2]->u.line.end.x);
    EXPECT_EQ(m[2]->u.line.start.y, m[2]->u.line.end.y);
}

TEST_F(Dimension, RightToLeftTextWhenTheSystemRunsBidirectionalText) {
    os::module::SetSystemEntry("VX_biditest.dll", "iWIN_InRightToLeftMode", (void*)&RightToLeft);
    os::module::SetSystemModule("VX_biditest.dll", true);
    os::Handle bidi = os::module::LoadLibrary("VX_biditest.dll");
    vx::imh::SetRowModule(6, bidi);
    vx::imh::ResetStubModules();
    Settings().dimStyle = 2;
    for (int32_t rtl : {1, 0}) {
        g_rightToLeft = rtl;
        // Bits 17 to 23 all set, so the checks below show which requests the tool drops.
        Settings().dimStyleWord = (Settings().dimStyleWord & ~(0x7Fu << 17)) | (0x7Fu << 17);  // every justification bit
        ClickAt({409600, 0});
        MoveAt({0, 204800});
        ClickAt({0, 204800});
        EEL_OBJECT* text = Members(Last())[0];
        const uint32_t f = text->u.text.parms.textFlags;
        EXPECT_EQ((g_lastOptions & 4) != 0, rtl == 1);
        EXPECT_EQ((f & 0x1000u) != 0, rtl == 1);
        EXPECT_EQ(f & 0x2000u, 0u);
        // Of the flags checked, right-to-left text keeps 2 and 8, while left-to-right text keeps
        // only 8.
        EXPECT_EQ(f & (1u | 4u | 32u | 64u), 0u) << rtl;
        EXPECT_EQ((f & 2u) != 0, rtl == 1);
        EXPECT_NE(f & 8u, 0u) << "other justification bits stay";
    }
    // The row is cleared before the library is freed, so it never holds a released handle.
    vx::imh::SetRowModule(6, 0);
    os::module::FreeLibrary(bidi);
    os::module::SetSystemModule("VX_biditest.dll", false);
}

TEST_F(Dimension, EscapeAndMeasuringStoreNothing) {
    Settings().dimStyle = 0;
    ClickAt({0, 0});
    Escape();
    EXPECT_EQ(area_->gesture, 0);
    // The same three clicks that would finish a style-0 dimension now end without a dialog or an
    // element.
    area_->measurementMode = 1;
    ClickAt({0, 0});
    ClickAt({409600, 0});
    ClickAt({204800, -3 * G});
    EXPECT_EQ(g_dialog.calls, 0);
    EXPECT_TRUE(Members(Root()).empty());
}

} // namespace
} // namespace edttest
