// Tiling of document windows in strips, the current tool and element kind of a window, and
// the layer move with its rubber line and "MOVEVERIFY" answers.
#include "viw_fixture.h"

#include "os/resource.h"
#include "viw_marktool.h"

#include "vx/cfg_rec.h"

namespace viwtest {
namespace {

intptr_t PlainProc(win::HWND w, uint32_t m, uintptr_t wp, intptr_t lp) { return win::DefWindowProc(w, m, wp, lp); }

// Uses a 256 by 256 client so the strip sizes can be worked out by hand, and tells the three
// results apart: -1 for too many windows, 1 for tiled, 0 for nothing to tile.
TEST_F(ViewWindowTest, TilingGivesStripsOrWarnsAndLeavesTheWindows) {
    win::RegisterClass(VIW_VIEW_CLASS, PlainProc);
    VXHANDLE client = win::CreateWindowEx(0, "STATIC", "", win::WS_CHILD | win::WS_VISIBLE, 0, 0, 256, 256, frame_, 7, 0,
                                          nullptr);
    std::vector<VXHANDLE> w;
    // Six windows are one more than the tiling accepts here. They start 30 pixels high, so any
    // window that was tiled shows up by its changed height.
    for (int i = 0; i < 6; i++)
        w.push_back(win::CreateWindowEx(0, VIW_VIEW_CLASS, "", win::WS_CHILD | win::WS_VISIBLE, 5, 5, 30, 30, client, 0,
                                        0, nullptr));
    // Measures the first n windows in creation order. The count is a parameter because w keeps the
    // handle of a destroyed window, which must not be measured: after w[5] goes, the call passes
    // 5.
    auto heights = [&](size_t n) {
        std::vector<int32_t> h;
        for (size_t i = 0; i < n; i++) {
            win::Rect r{};
            win::GetWindowRect(w[i], &r);
            h.push_back(r.bottom - r.top);
        }
        return h;
    };
    EXPECT_EQ(VIW_TileStrips(client, 0), -1);
    EXPECT_EQ(heights(6), std::vector<int32_t>(6, 30)) << "too many windows: none moves";
    win::DestroyWindow(w[5]);
    EXPECT_EQ(VIW_TileStrips(client, 0), 1);
    // 256 divided by 5 is 51 with 1 left over, and the spare pixel goes to the first strip: 52 + 4
    // * 51 = 256.
    EXPECT_EQ(heights(5), (std::vector<int32_t>{52, 51, 51, 51, 51}));
    win::Rect last{}, origin{};
    win::GetWindowRect(w[4], &last);
    win::GetWindowRect(client, &origin);
    // GetWindowRect answers in screen coordinates, so the client's own top is taken off. The last
    // strip starts at 52 + 153 = 205 and its 51 pixels end exactly at 256.
    EXPECT_EQ(last.top - origin.top, 52 + 3 * 51);
    EXPECT_EQ(last.right - last.left, 256);
    // The same five windows are tiled again without a reset, so the spare pixel now shows in the
    // width of the first window while its height fills the client.
    EXPECT_EQ(VIW_TileVerticalStrips(client, 0), 1);
    win::GetWindowRect(w[0], &last);
    EXPECT_EQ(last.right - last.left, 52);
    EXPECT_EQ(last.bottom - last.top, 256);
    // No open window: nothing to tile.
    VXHANDLE empty = win::CreateWindowEx(0, "STATIC", "", win::WS_CHILD, 0, 0, 256, 256, frame_, 8, 0, nullptr);
    EXPECT_EQ(VIW_TileStrips(empty, 0), 0);
}

class ToolTest : public ViewWindowTest {
protected:
    // The base SetUp runs first because the steps below use what the fixture prepares. A skip or a
    // failed ASSERT returns from here and gtest then leaves out the test body, so tests may use
    // these pointers without checking them again.
    void SetUp() override {
        ViewWindowTest::SetUp();
        if (!HaveConvert()) GTEST_SKIP() << "ImageMagick is missing";
        doc_ = Open(FaxPage(dir_, "fax"));
        ASSERT_NE(doc_, nullptr);
        docwin_ = NewWindow(doc_);
        ASSERT_NE(docwin_, nullptr);
        window_ = WindowOf(docwin_);
        // The size must agree with the 800 by 600 given to Rendered in the move test, which
        // compares whole pixel buffers.
        ClientSize(window_, 800, 600);
        win::PumpMessages();
        page_ = PageOf(docwin_);
        d_ = vx::views::Docwin(docwin_);
    }
    OBJ_Object* doc_ = nullptr;
    OBJ_Object* docwin_ = nullptr;
    OBJ_Object* page_ = nullptr;
    VXHANDLE window_ = 0;
    vx::views::DocwinRecord* d_ = nullptr;
};

TEST_F(ToolTest, ToolSlotsAndTheElementKindTable) {
    // A null object and an object that is no document window, here the page, both give the default
    // tool 1562.
    EXPECT_EQ(VIW_GetCurrentTool(nullptr), 1562);
    EXPECT_EQ(VIW_GetCurrentTool(page_), 1562);
    VIW_SetCurrentTool(docwin_, 1235);
    EXPECT_EQ(VIW_GetCurrentTool(docwin_), 1235);
    VIW_SetCurrentGroupTool(docwin_, 1286);
    VIW_SetCurrentTool(docwin_, 1284);
    EXPECT_EQ(VIW_GetCurrentTool(docwin_), 1286) << "the group tool stands for GROUP";
    EXPECT_EQ(VIW_GetCurrentGroupTool(docwin_), 1286);

    // The defaults are written through this pointer, so the change reaches whatever else reads
    // them. A copy is kept and put back near the end; until then the checks are EXPECT, as a
    // failing ASSERT would return early and leave the changed words behind.
    auto* tools = const_cast<CFG_ToolSettings*>(static_cast<const CFG_ToolSettings*>(CFG_GetDefaults(CFG_TOOL, 0)));
    ASSERT_NE(tools, nullptr);
    const CFG_ToolSettings kept = *tools;
    // With a null shape the kind follows from the tool id alone. Otherwise value is first stored
    // in the settings word that shape points to: tool 1249 with hotspotTool at 2 gives kind 102,
    // and with 3 gives 97.
    struct Case {
        int32_t tool;
        int32_t* shape;
        int32_t value;
        int32_t kind;
    } cases[] = {
        {1045, nullptr, 0, 128},           {1235, nullptr, 0, 5},    {1236, nullptr, 0, 4},
        {1237, nullptr, 0, 3},             {1238, nullptr, 0, 14},   {1239, nullptr, 0, 6},
        {1240, nullptr, 0, 17},            {1241, nullptr, 0, 8},    {1242, nullptr, 0, 9},
        {1243, nullptr, 0, 7},             {1244, nullptr, 0, 10},   {1245, nullptr, 0, 13},
        {1246, nullptr, 0, 11},            {1248, nullptr, 0, 2},    {1250, nullptr, 0, 18},
        {1253, nullptr, 0, 19},            {1285, nullptr, 0, 40},
        {1249, &tools->hotspotTool, 2, 102}, {1249, &tools->hotspotTool, 3, 97}, {1249, &tools->hotspotTool, 6, 99},
        {1249, &tools->hotspotTool, 9, 100}, {1249, &tools->hotspotTool, 14, 98}, {1249, &tools->hotspotTool, 24, 101},
        {1254, &tools->highlightTool, 3, 81}, {1254, &tools->highlightTool, 6, 83},
        {1254, &tools->highlightTool, 9, 84}, {1254, &tools->highlightTool, 14, 82},
        {1251, &tools->eraseTool, 9, 9},     {1078, &tools->cutTool, 14, 14},
    };
    for (const Case& c : cases) {
        if (c.shape) *c.shape = c.value;
        // Starting from kind 3 keeps the result of the previous row from passing for this one.
        VIW_SetCurrentObject(docwin_, 1237);  // a known kind first
        EXPECT_EQ(VIW_SetCurrentObject(docwin_, c.tool), 0) << c.tool;
        EXPECT_EQ(VIW_GetCurrentObject(docwin_), c.kind) << c.tool << " " << c.value;
    }
    // A shape word outside the table and an id without a row leave the kind.
    tools->hotspotTool = 5;
    // The call still returns 0 when it finds no kind, so the unchanged 3 set here is what shows
    // that nothing was stored.
    VIW_SetCurrentObject(docwin_, 1237);
    EXPECT_EQ(VIW_SetCurrentObject(docwin_, 1249), 0);
    EXPECT_EQ(VIW_GetCurrentObject(docwin_), 3);
    EXPECT_EQ(VIW_SetCurrentObject(docwin_, 1000), 0);
    EXPECT_EQ(VIW_GetCurrentObject(docwin_), 3);
    *tools = kept;
    // Paste with an empty clipboard, and a group move without a selection.
    EXPECT_EQ(VIW_SetCurrentObject(docwin_, 1079), -1);
    EXPECT_EQ(VIW_SetCurrentObject(docwin_, 1286), -1);
    EXPECT_EQ(VIW_SetCurrentObject(page_, 1235), -1);
}

// "MOVEVERIFY" answered as a person would, in turn: 1 new base point, 2 OK, 0 cancel.
void AnswerMoves(std::initializer_list<int32_t> answers) {
    // Answers are queued ahead, so call this before the mouse-up that opens the dialog. {1, 2}
    // queues a click on 1050 for the first dialog and on 1 for the second.
    for (int32_t a : answers)
        os::dialog::QueueDialogAnswer(os::dialog::DialogAnswer("MOVEVERIFY").Click(a == 1 ? 1050 : a == 2 ? 1 : 2));
}
// Where a layer lies on its page: its map's rectangle.
MPL_Rect PlaceOf(OBJ_Object* layer) {
    // Stays all zero when the layer has no map. The result is a copy, so a rectangle taken before
    // a move can be compared with one taken after it.
    MPL_Rect r{};
    const auto* map = reinterpret_cast<const MPL_Map*>(ISL_GetViewProperty(nullptr, layer, DOC_VIEW_MAP));
    if (map) MPL_GetMER(&r, map);
    return r;
}

TEST_F(ToolTest, LayerMoveByTwoClicksAndTheRubberLine) {
    os::dialog::ClearDialogAnswers();
    // The rubber line drawn twice restores the pixels.
    const Pixels before = WindowPixels(window_);
    viw_DrawMoveLine(docwin_, 10, 10, 400, 300);
    // Without this check the restore test below would also pass if no line were drawn at all.
    EXPECT_NE(WindowPixels(window_), before);
    viw_DrawMoveLine(docwin_, 10, 10, 400, 300);
    EXPECT_EQ(WindowPixels(window_), before);

    OBJ_Object* layer = OBJ_GetFirstChildTrace(page_, VX_HERE);
    // A layer moves on a page of more than one.
    OBJ_Object* other = DOC_CreateLayer("other", nullptr, DOC_LOADED, 0, 3, 3);
    ASSERT_NE(other, nullptr);
    ASSERT_EQ(OBJ_InsertObjectTrace(page_, layer, other, VX_HERE), 0);
    ISL_SetProperty(other, DOC_PROP_DATA_PRESENT, 1);
    // Sets a known cursor before the move starts, so that its return can be checked by handle
    // later.
    const os::Handle arrow = os::resource::LoadSystemCursor(os::resource::IDC_ARROW);
    os::resource::SetCursor(arrow);
    auto cursorId = [] {
        os::resource::Info i;
        return os::resource::Describe(os::resource::GetCursor(), &i) ? i.id : 0u;
    };
    viw_MoveKnownLayer(docwin_, layer);
    EXPECT_EQ(VIW_GetProperty(docwin_, 120), VIW_MODE_LAYER_MOVE);
    EXPECT_EQ(cursorId(), os::resource::IDC_CROSS) << "the move runs under the cross";
    // Packs a point as mouse messages carry it, y in the high word and x in the low: (150, 120)
    // becomes 120 * 65536 + 150 = 7864470.
    auto at = [](int32_t x, int32_t y) { return VXLPARAM((uint32_t(y) << 16) | uint32_t(x)); };
    const double s5 = *reinterpret_cast<const double*>(ISL_GetViewProperty(docwin_, page_, DOC_VIEW_SCALE));
    const MPL_Rect start = PlaceOf(layer);
    // Answer 1 keeps the mode and waits for a new base point.
    AnswerMoves({1, 2});
    // The first button-up sets the base point, and the second sets the target and takes the queued
    // answer.
    win::SendMessage(window_, win::WM_LBUTTONUP, 0, at(100, 100));
    win::SendMessage(window_, win::WM_MOUSEMOVE, 0, at(150, 120));
    win::SendMessage(window_, win::WM_LBUTTONUP, 0, at(150, 120));
    EXPECT_EQ(VIW_GetProperty(docwin_, 120), VIW_MODE_LAYER_MOVE);
    EXPECT_EQ(PlaceOf(layer).x1, start.x1);
    EXPECT_EQ(PlaceOf(layer).y1, start.y1);
    EXPECT_EQ(cursorId(), os::resource::IDC_CROSS);
    // Answer 2 moves by the target minus the base, in page units.
    win::SendMessage(window_, win::WM_LBUTTONUP, 0, at(100, 100));
    win::SendMessage(window_, win::WM_MOUSEMOVE, 0, at(160, 130));
    win::SendMessage(window_, win::WM_LBUTTONUP, 0, at(160, 130));
    win::PumpMessages();
    const MPL_Rect moved = PlaceOf(layer);
    // The pointer went 160 - 100 = 60 pixels, and dividing by the scale gives page units. The
    // tolerance is one pixel plus one unit: at a scale of 0.5 that is 120, give or take 3.
    EXPECT_NEAR(moved.x1 - start.x1, 60 / s5, 1 / s5 + 1);
    // Compares the distance alone, so the check holds whichever way the page's y axis runs.
    EXPECT_NEAR(std::abs(moved.y1 - start.y1), 30 / s5, 1 / s5 + 1);
    EXPECT_EQ(moved.x2 - moved.x1, start.x2 - start.x1) << "the layer keeps its size";
    EXPECT_EQ(VIW_GetProperty(docwin_, 120), 0);
    EXPECT_EQ(os::resource::GetCursor(), arrow) << "the cursor before the move comes back";
    // Matching a fresh rendering shows that the layer was redrawn in its new place and that no
    // piece of the rubber line remains.
    EXPECT_EQ(WindowPixels(window_), Rendered(docwin_, 800, 600));

    // The grid move does the same, driven through its entries: Cancel in "MOVEVERIFY" ends it
    // and so does the cancel entry, each giving the cursor back.
    VIW_MoveGrid(docwin_);
    EXPECT_EQ(VIW_GetProperty(docwin_, 120), VIW_MODE_GRID_MOVE);
    EXPECT_EQ(cursorId(), os::resource::IDC_CROSS);
    AnswerMoves({0});
    VIW_MoveMouseMove(docwin_, 200, 200);
    // A single button-up ends the grid move, with no base click before it as in the layer move.
    VIW_GridMoveLeftMouseUp(docwin_, 200, 200);
    EXPECT_EQ(VIW_GetProperty(docwin_, 120), 0);
    EXPECT_EQ(os::resource::GetCursor(), arrow);
    VIW_MoveGrid(docwin_);
    VIW_MoveCancel(docwin_);
    EXPECT_EQ(VIW_GetProperty(docwin_, 120), 0);
    EXPECT_EQ(os::resource::GetCursor(), arrow);
    // Not a document window: nothing happens.
    VIW_MoveMouseMove(nullptr, 1, 1);
    // These calls have no result to check; the test passes if they return.
    VIW_LayerMoveLeftMouseUp(nullptr, 1, 1);
    VIW_MovePaint(nullptr);
    os::dialog::ClearDialogAnswers();
}

} // namespace
} // namespace viwtest
