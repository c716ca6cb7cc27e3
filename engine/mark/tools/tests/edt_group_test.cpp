// The group tools driven by a person's mouse over a fax page: click and band selection,
// moves and scale drags by the selection and its handles, rotation with the right-angle
// snap, measurement mode, and the selection status.
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "group_fixture.h"
#include "os/clock.h"
#include "vx/csl.h"
#include "vx/msg.h"
#include "vx/stubs.h"

namespace edttest {
namespace {

using vx::edt::ScaleFactors;
using vx::edt::SnapRightAngle;

TEST_F(GroupTest, ClickSelectsOnceBandKeepsItsStartAndCtrlAtButtonUpDeselects) {
    EEL_OBJECT* a = Box(20, 20, 60, 60);
    EEL_OBJECT* b = Box(100, 20, 140, 60);
    EEL_OBJECT* c = Box(200, 100, 240, 140);
    ASSERT_TRUE(a && b && c);
    Select(EDT_GROUP_SELECT);
    Click(40, 40);
    EXPECT_TRUE(Selected(a));
    ASSERT_EQ(g_heard.selected.size(), 1u);
    EXPECT_EQ(g_heard.selected[0], a);
    // A band of more than 5 pixels from inside b: b stays as it was, c lies inside.
    Press(120, 40);
    MoveTo(200, 90);
    Release(250, 150);
    EXPECT_TRUE(Selected(a));
    EXPECT_FALSE(Selected(b));
    EXPECT_TRUE(Selected(c));
    // Ctrl goes down only after the button: the band deselects.
    Press(190, 90);
    MoveTo(220, 120);
    os::window::input::Key(os::window::VK_CONTROL, true);
    Release(250, 150);
    os::window::input::Key(os::window::VK_CONTROL, false);
    EXPECT_FALSE(Selected(c));
    EXPECT_TRUE(Selected(a));
}

TEST_F(GroupTest, TheBandDrawnTwiceLeavesThePixels) {
    Box(20, 20, 40, 40);
    Select(EDT_GROUP_SELECT);
    Repaint();
    const viwtest::Pixels before = Shown();
    Press(200, 150);
    // Captured, and confined to the window's client area within its parent's.
    EXPECT_EQ(os::window::GetCapture(), window_);
    [[maybe_unused]] os::window::Rect clip{}, own{}, parent{};
    bool clipped = false;
    ASSERT_TRUE(os::window::GetClipCursor(&clip, &clipped));
    EXPECT_TRUE(clipped);
    os::window::GetClientRect(window_, &own);
    os::window::Point o{0, 0}, e{own.right, own.bottom}, po{0, 0};
    os::window::ClientToScreen(window_, &o);
    os::window::ClientToScreen(window_, &e);
    os::window::ClientToScreen(os::window::GetParent(window_), &po);
    EXPECT_EQ(clip.left, std::max(o.x, po.x));
    EXPECT_EQ(clip.top, std::max(o.y, po.y));
    EXPECT_EQ(clip.right, e.x);
    EXPECT_EQ(clip.bottom, e.y);
    MoveTo(280, 210);
    EXPECT_FALSE(Shown() == before) << "the band is on the window";
    MoveTo(250, 190);
    Release(250, 190);
    EXPECT_TRUE(Shown() == before);
    EXPECT_EQ(os::window::GetCapture(), 0u);
    EXPECT_TRUE(os::window::GetClipCursor(&clip, &clipped));
    EXPECT_FALSE(clipped);
}

TEST_F(GroupTest, MoveDragShiftsByTheExactDeltaAndTheWindowShowsIt) {
    EEL_OBJECT* a = Box(20, 20, 60, 60);
    EEL_OBJECT* b = Box(100, 30, 150, 70);
    ASSERT_TRUE(a && b);
    ASSERT_EQ(Command(EDT_GROUP_SELALL), 0);
    Select(EDT_GROUP_MOVE);
    std::vector<EEL_POINT> was;
    for (EEL_OBJECT* e : {a, b})
        for (uint32_t i = 0; i < e->u.polygon.pointCount; ++i) was.push_back(e->u.polygon.points[i]);
    // An undo item left from before: the move empties the lists first.
    EEL_AddUndoItem(edit_, EEL_UNDO_ADD, a, nullptr);
    ASSERT_EQ(UndoCount(), 1);
    vx::edt::ClearChanged(edit_);
    MoveTo(40, 40);
    const MPL_Point start = Xwork(40, 40);
    Press(40, 40);
    MoveTo(70, 60);
    Release(90, 70);
    const MPL_Point end = Xwork(90, 70);
    const int32_t dx = end.x - start.x, dy = end.y - start.y;
    size_t k = 0;
    for (EEL_OBJECT* e : {a, b})
        for (uint32_t i = 0; i < e->u.polygon.pointCount; ++i, ++k) {
            EXPECT_EQ(e->u.polygon.points[i].x, was[k].x + dx);
            EXPECT_EQ(e->u.polygon.points[i].y, was[k].y + dy);
        }
    EXPECT_EQ(UndoCount(), 0);
    // Without the highlights the window is the render of the moved boxes.
    Command(EDT_GROUP_DESELALL);
    EDT_DeselectTool(gui_, edit_);
    CSL_ViewRefresh(docwin_, page_, 1);
    os::window::PumpMessages();
    EXPECT_TRUE(Shown() == Rendered(docwin_, 320, 240));
}

TEST_F(GroupTest, MeasurementDragsChangeNothing) {
    EEL_OBJECT* a = Box(20, 20, 60, 60);
    ASSERT_TRUE(a);
    Command(EDT_GROUP_SELALL);
    const std::vector<EEL_POINT> was(a->u.polygon.points, a->u.polygon.points + a->u.polygon.pointCount);
    EEL_AddUndoItem(edit_, EEL_UNDO_ADD, a, nullptr);
    vx::edt::ClearChanged(edit_);
    area_->measurementMode = 1;
    for (int32_t tool : {EDT_GROUP_MOVE, EDT_GROUP_ROTATE}) {
        Select(tool);
        const EEL_MER m = Mer(a);
        const MPL_Point corner = HandlePoint(5);
        const MPL_Point inside = vx::edt::ToWindow(map_, {(m.x1 + m.x2) / 2, (m.y1 + m.y2) / 2});
        const MPL_Point from = tool == EDT_GROUP_MOVE ? inside : corner;
        MoveTo(from.x, from.y);
        Press(from.x, from.y);
        MoveTo(from.x + 40, from.y + 25);
        Release(from.x + 60, from.y + 30);
        EXPECT_EQ(area_->groupDrag[1] | area_->groupDrag[3], 0) << tool;
    }
    // A scale drag by the right-hand handle as well.
    Select(EDT_GROUP_MOVE);
    [[maybe_unused]] const EEL_MER m = Mer(a);
    const MPL_Point right = HandlePoint(2);
    MoveTo(right.x, right.y);
    Press(right.x, right.y);
    EXPECT_EQ(area_->groupDrag[2], 1);
    Release(right.x + 30, right.y);
    EXPECT_EQ(std::vector<EEL_POINT>(a->u.polygon.points, a->u.polygon.points + a->u.polygon.pointCount).size(),
              was.size());
    for (size_t i = 0; i < was.size(); ++i) {
        EXPECT_EQ(a->u.polygon.points[i].x, was[i].x);
        EXPECT_EQ(a->u.polygon.points[i].y, was[i].y);
    }
    EXPECT_EQ(UndoCount(), 1);
    EXPECT_FALSE(vx::edt::Changed(edit_));
}

TEST_F(GroupTest, ScaleFactorsFloorAtOneWorkUnitMirrorAndKeepAFlatAxis) {
    struct Case {
        int32_t w, dx, handle;
        double sx;
    };
    // The right side (2) dragged by dx over a selection 10 work units wide.
    const Case cases[] = {
        {40960, 40960, 2, 2.0},        // twice as wide
        {40960, -40960, 2, 0.1},       // onto the far side: one work unit
        {40960, -40961, 2, -0.1},      // just past it: mirrored, one work unit
        {40960, -81920, 2, -1.0},      // mirrored whole
        {40960, -20480, 1, 1.5},       // the left side dragged outwards
        {0, 5000, 2, 1.0},             // no width: the axis keeps its factor
    };
    for (const Case& t : cases) {
        const EEL_MER mer{100000, 100000 + t.w, 5000, 9096};
        double sx = 0, sy = 0;
        EEL_POINT anchor{};
        ScaleFactors(mer, 0, t.dx, 0, t.handle, &sx, &sy, &anchor);
        EXPECT_NEAR(sx, t.sx, 1e-12) << t.w << " " << t.dx;
        EXPECT_EQ(sy, 1.0);
        EXPECT_TRUE(std::isfinite(sx));
    }
    // A quarter turn of the map sends the right handle to the bottom side.
    double sx = 0, sy = 0;
    EEL_POINT anchor{};
    ScaleFactors(EEL_MER{0, 40960, 0, 40960}, 1, 0, 40960, 2, &sx, &sy, &anchor);
    EXPECT_EQ(sx, 1.0);
    EXPECT_EQ(sy, 2.0);
}

TEST_F(GroupTest, ScaleDragPastTheFarSideMirrorsAndAVerticalLineStaysFinite) {
    EEL_OBJECT* a = Box(40, 40, 80, 80);
    ASSERT_TRUE(a);
    Command(EDT_GROUP_SELALL);
    Select(EDT_GROUP_MOVE);
    const EEL_MER before = Mer(a);
    const MPL_Point right = HandlePoint(2);
    MoveTo(right.x, right.y);
    Press(right.x, right.y);
    ASSERT_EQ(area_->groupDrag[2], 1);
    MoveTo(right.x - 60, right.y);
    Release(right.x - 80, right.y);
    const EEL_MER after = Mer(a);
    EXPECT_LT(after.x1, before.x1);
    EXPECT_LE(after.x2, before.x1 + 4096);
    EXPECT_GE(after.x2 - after.x1, 4096);
    // A vertical line: no width to scale by.
    Command(EDT_GROUP_DESELALL);
    Select(EDT_TOOL_LINE);
    Press(150, 30);
    Release(150, 120);
    EDT_DeselectTool(gui_, edit_);
    EEL_OBJECT* line = Members(Root()).back();
    ASSERT_EQ(line->type, 5u);
    const EEL_POINT s = line->u.line.start;
    EEL_SelectObject(edit_, line);
    vx::edt::Ctx c;
    ASSERT_TRUE(vx::edt::Resolve(gui_, &c));
    vx::edt::ScaleSelection(c, edit_, 40960, 0, 2);
    // Only its pen's width is there to scale across: it stays a vertical line of its length.
    EXPECT_EQ(line->u.line.start.x, line->u.line.end.x);
    EXPECT_LT(std::abs(line->u.line.start.x - s.x), 4096 * 16);
    EXPECT_EQ(line->u.line.start.y, s.y);
}

TEST_F(GroupTest, RightAngleSnapRoundsByTheRule) {
    const int32_t table[][2] = {{451, 900}, {450, 0}, {-500, 0}, {899, 900}, {900, 900}, {1351, 1800}, {-1351, -900}};
    for (const auto& t : table) EXPECT_EQ(SnapRightAngle(t[0]), t[1]) << t[0];
}

// Boxes of the tool's default width (0 here) and of a wide outline, in pixels.
class CornerDrag : public GroupTest, public ::testing::WithParamInterface<double> {};

TEST_P(CornerDrag, TurnsAboutThePlacedCentreAndThePreviewLeavesNoTrace) {
    if (GetParam() > 0) vx::edt::EditData(edit_)->defaults.box.thickness = CFG_Measure{MPL_UNIT_PIXELS, GetParam()};
    EEL_OBJECT* a = Box(100, 80, 180, 110);
    ASSERT_TRUE(a);
    Command(EDT_GROUP_SELALL);
    Select(EDT_GROUP_ROTATE);
    view_->more[EDT_DSP_SNAP_ORTHO] = 1;
    const EEL_MER m = Mer(a);
    const EEL_POINT centre{area_->dragPoints[0], area_->dragPoints[1]};
    EXPECT_EQ(centre.x, (m.x2 - m.x1) / 2 + m.x1);
    EXPECT_EQ(centre.y, (m.y2 - m.y1) / 2 + m.y1);
    const MPL_Point corner = HandlePoint(5);
    const MPL_Point cw = vx::edt::ToWindow(map_, centre);
    // Measuring first: the outline comes and goes, the pixels stay.
    Repaint();
    const viwtest::Pixels before = Shown();
    area_->measurementMode = 1;
    MoveTo(corner.x, corner.y);
    Press(corner.x, corner.y);
    ASSERT_EQ(area_->groupDrag[3], 1);
    MoveTo(corner.x + 15, corner.y - 20);
    EXPECT_FALSE(Shown() == before);
    Release(corner.x + 20, corner.y - 25);
    EXPECT_TRUE(Shown() == before);
    area_->measurementMode = 0;
    os::clock::Advance(2000);  // not a double click
    // The corner carried 95 degrees about the centre: the snap makes it a quarter turn. Just
    // short of a quarter the snap would give none, as every turn this way moves towards zero,
    // and pixel rounding of the centre and the press is worth about a degree either way.
    const double vx0 = corner.x - cw.x, vy0 = corner.y - cw.y, turn = 95.0 * M_PI / 180.0;
    const int32_t tx = cw.x + int32_t(std::lround(vx0 * std::cos(turn) - vy0 * std::sin(turn)));
    const int32_t ty = cw.y + int32_t(std::lround(vx0 * std::sin(turn) + vy0 * std::cos(turn)));
    MoveTo(corner.x, corner.y);
    Press(corner.x, corner.y);
    MoveTo(tx, ty);
    Release(tx, ty);
    const EEL_MER r = Mer(a);
    // Within the box's line width, its sides have changed places about the same centre.
    const double slack = 0.05 * double(m.x2 - m.x1);
    EXPECT_NEAR(double(r.x2 - r.x1), double(m.y2 - m.y1), slack);
    EXPECT_NEAR(double(r.y2 - r.y1), double(m.x2 - m.x1), slack);
    EXPECT_NEAR((double(r.x1) + r.x2) / 2, double(centre.x), slack);
    EXPECT_NEAR((double(r.y1) + r.y2) / 2, double(centre.y), slack);
    EXPECT_EQ(UndoCount(), 0);
}

INSTANTIATE_TEST_SUITE_P(Widths, CornerDrag, ::testing::Values(0.0, 9.0));

TEST_F(GroupTest, SelectionStatusCountsAndNamesTheLastMatchingKind) {
    EXPECT_EQ(vx::edt::KindName(0x200), 965);
    EXPECT_EQ(vx::edt::KindName(0x1 | 0x4000), 1081);
    EXPECT_EQ(vx::edt::KindName(0x8000 | 0x10), 1076);
    EXPECT_EQ(vx::edt::KindName(0x20ull << 32), 1059);
    EXPECT_EQ(vx::edt::KindName(0), 0);
    Box(20, 20, 60, 60);
    Box(100, 20, 140, 60);
    Command(EDT_GROUP_SELALL);
    int32_t message = 0, name = 0, count = 0;
    vx::edt::SelectionStatus(edit_, &message, &name, &count);
    EXPECT_EQ(message, 841);
    EXPECT_EQ(count, 2);
    char text[16] = "";
    MSG_LoadStringEx(0, 61440, text, sizeof text);
    EXPECT_STREQ(text, "2");
    Command(EDT_GROUP_DESELALL);
    EXPECT_EQ(VIW_GetCurrentGroupTool(docwin_), EDT_GROUP_SELECT);
    EEL_SelectObject(edit_, Members(Root())[0]);
    vx::edt::SelectionStatus(edit_, &message, &name, &count);
    EXPECT_EQ(message, 857);
    EXPECT_NE(name, 0);
}

TEST_F(GroupTest, DeletingTheLastElementsEndsTheToolAndDeselectAllFromMoveSelects) {
    Box(20, 20, 60, 60);
    Command(EDT_GROUP_SELALL);
    Select(EDT_GROUP_MOVE);
    Command(EDT_GROUP_DESELALL);
    EXPECT_EQ(VIW_GetCurrentGroupTool(docwin_), EDT_GROUP_SELECT);
    Command(EDT_GROUP_SELALL);
    Command(EDT_GROUP_DELETE);
    EXPECT_EQ(VIW_GetCurrentTool(docwin_), 0);
    EXPECT_EQ(EEL_ObjectsPresent(edit_), 0);
    // The deletion is one step back.
    EXPECT_EQ(EEL_UndoLastAction(edit_, nullptr), 0);
    EXPECT_NE(EEL_ObjectsPresent(edit_), 0);
}

// The live elements of a group in their order.
std::vector<EEL_OBJECT*> Live(const std::vector<EEL_OBJECT*>& all) {
    std::vector<EEL_OBJECT*> out;
    for (EEL_OBJECT* e : all)
        if (!EEL_FLAG_DEL(e->flags)) out.push_back(e);
    return out;
}

// Bind makes one internal group of the selection and unbind takes it apart again (the
// selected ones, or every group of the layer); front and back move the selection to the
// end and the start of the drawing order.
TEST_F(GroupTest, BindUnbindFrontAndBackChangeTheLayerAsTheCommandsSay) {
    EEL_OBJECT* a = Box(20, 20, 50, 50);
    EEL_OBJECT* b = Box(70, 20, 100, 50);
    EEL_OBJECT* c = Box(120, 20, 150, 50);
    ASSERT_TRUE(a && b && c);
    Command(EDT_GROUP_SELALL);
    Command(EDT_GROUP_BIND);
    std::vector<EEL_OBJECT*> top = Live(Members(Root()));
    ASSERT_EQ(top.size(), 1u);
    EXPECT_EQ(top[0]->type, uint32_t(EEL_TYPE_GROUP));
    ASSERT_NE(top[0]->u.group.name, nullptr);
    EXPECT_STREQ(top[0]->u.group.name, "**INTERNAL**");
    EXPECT_EQ(Live(Members(top[0])).size(), 3u);
    Command(EDT_GROUP_UNBIND);
    top = Live(Members(Root()));
    ASSERT_EQ(top.size(), 3u);
    for (EEL_OBJECT* e : top) EXPECT_EQ(e->type, 3u);

    EEL_DeselectAll(edit_);
    EEL_SelectObject(edit_, top[0]);
    EEL_OBJECT* first = top[0];
    Command(EDT_GROUP_TOFRONT);
    top = Live(Members(Root()));
    EXPECT_EQ(top.back(), first);
    Command(vx::edt::EDT_GROUP_TOBACK);
    top = Live(Members(Root()));
    EXPECT_EQ(top.front(), first);

    // Groups in groups: unbind takes the outer one apart, unbind-all every level.
    EEL_DeselectAll(edit_);
    EEL_SelectObject(edit_, top[0]);
    EEL_SelectObject(edit_, top[1]);
    Command(EDT_GROUP_BIND);
    Command(EDT_GROUP_SELALL);
    Command(EDT_GROUP_BIND);
    ASSERT_EQ(Live(Members(Root())).size(), 1u);
    Command(EDT_GROUP_UNBIND);
    top = Live(Members(Root()));
    ASSERT_EQ(top.size(), 2u);
    Command(EDT_GROUP_SELALL);
    Command(EDT_GROUP_BIND);
    Command(EDT_GROUP_UNBIND_ALL);
    top = Live(Members(Root()));
    EXPECT_EQ(top.size(), 3u);
    for (EEL_OBJECT* e : top) EXPECT_NE(e->type, uint32_t(EEL_TYPE_GROUP));
}

// Changing attributes empties the undo and redo lists whatever the options dialog answers;
// only its answer 1 marks the layer changed.
int32_t g_optionsAnswer = 0;
int g_optionsCalls = 0;
extern "C" int32_t ScriptedOptions(void*, COM_GUI*, int32_t, int32_t) {
    g_optionsCalls++;
    return g_optionsAnswer;
}

TEST_F(GroupTest, ChangeAttributesEmptiesTheUndoListsAndMarksOnlyWhatTheDialogChanged) {
    Box(20, 20, 60, 60);
    Box(80, 20, 120, 60);
    static constexpr const char* kOptions = "VX_cdltest.dll";
    os::module::SetSystemEntry(kOptions, "iCDL_Options", (void*)&ScriptedOptions);
    os::module::SetSystemModule(kOptions, true);
    const os::Handle options = os::module::LoadLibrary(kOptions);
    struct Case {
        bool bound;
        int32_t answer;
        bool changed;
    } cases[] = {{false, 0, false}, {true, 2, false}, {true, 1, true}};
    int32_t x = 140;
    for (const Case& k : cases) {
        SCOPED_TRACE(k.answer);
        vx::imh::ResetStubModules();
        vx::imh::SetRowModule(17, k.bound ? options : 0);
        ASSERT_GT(UndoCount(), 0);
        Command(EDT_GROUP_SELALL);
        vx::edt::ClearChanged(edit_);
        VIW_SetProperty(docwin_, 108, 0);
        g_optionsAnswer = k.answer;
        g_optionsCalls = 0;
        // The command itself, without the refresh after an edit that takes the marks.
        vx::edt::Ctx c;
        ASSERT_TRUE(vx::edt::Resolve(gui_, &c));
        const int32_t message[5] = {vx::edt::EDT_GROUP_CHANGEATTRIB, 0, 0, 0, 0};
        EXPECT_EQ(vx::edt::GroupMessage(c, edit_, message), 0);
        EXPECT_EQ(UndoCount(), 0);
        EXPECT_EQ(vx::edt::EditData(edit_)->redoList, nullptr);
        EXPECT_EQ(g_optionsCalls, k.bound ? 1 : 0);
        EXPECT_EQ(vx::edt::Changed(edit_), k.changed);
        EXPECT_EQ(VIW_GetProperty(docwin_, 108) != 0, k.changed);
        Box(x, 80, x + 20, 110);  // an undo item for the next case
        x += 30;
    }
    vx::imh::ClearTable();
    os::module::FreeLibrary(options);
    os::module::SetSystemModule(kOptions, false);
}

// The OCR page command hands the page's shown rectangle to OCR as a file and is handled;
// other view commands are passed on.
std::vector<std::string> g_ocrPages;
TEST_F(GroupTest, TheOcrPageCommandHandsThePageOverAndOthersPassOn) {
    g_ocrPages.clear();
    const vx::later::EngineApi kept = vx::later::Get().api;
    vx::later::EngineApi api = kept;
    api.notifyOCRRegion = [](const char* file) { g_ocrPages.push_back(file ? file : ""); };
    vx::later::Set(api);
    auto* f = const_cast<CFG_FileSettings*>(static_cast<const CFG_FileSettings*>(CFG_GetDefaults(CFG_FILE, 0)));
    const CFG_FileSettings saved = *f;
    const std::string drawings = dir_ + "/ocr";
    std::filesystem::create_directories(drawings);
    snprintf(f->documentDir, sizeof f->documentDir, "%s", drawings.c_str());
    f->ocrRegionRasterFormat = 0x304;
    ISL_SetViewProperty(docwin_, page_, DOC_VIEW_ACTIVE_RASTER_LAYER, VXLPARAM(OBJ_GetFirstChildTrace(page_, VX_HERE)));
    int32_t shown[4] = {0, 1200, 0, 1200};
    ISL_SetViewProperty(docwin_, page_, DOC_VIEW_WORK_RECT, VXLPARAM(shown));
    EXPECT_EQ(iVVM_ToolCommand(docwin_, page_, vx::edt::EDT_FILE_OCR_PAGE), 0);
    ASSERT_EQ(g_ocrPages.size(), 1u);
    EXPECT_EQ(std::filesystem::path(g_ocrPages[0]).parent_path(), std::filesystem::path(drawings));
    EXPECT_TRUE(std::filesystem::exists(g_ocrPages[0]));
    EXPECT_EQ(iVVM_ToolCommand(docwin_, page_, EDT_GROUP_SELECT), 1);
    EXPECT_EQ(g_ocrPages.size(), 1u);
    *f = saved;
    vx::later::Set(kept);
}

} // namespace
} // namespace edttest
