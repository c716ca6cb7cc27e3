// Undo and redo through the edit commands, and the status line's text per tool.
#include "edt_undo.h"
#include "tools_fixture.h"
#include "vx/stubs.h"

namespace edttest {
namespace {

// Steps an edit layer back and forth through undo and redo, and checks which status message goes
// with each tool. The ellipse is put straight into the layer with its own add item, so the undo
// test depends on no drawing tool.
class UndoRedo : public ToolsTest {
protected:
    EEL_OBJECT* AddEllipse() {
        EEL_OBJECT* e = EEL_AllocObject(6);
        e->u.ellipse.centre = vx::edt::ToXwork(map_, 60, 60);
        e->u.ellipse.corner = vx::edt::ToXwork(map_, 80, 70);
        e->attribute = 0xFFFF;
        // The layer holds its own element, returned here. The local one is destroyed next, so the
        // undo item and the tests must use the returned pointer.
        EEL_OBJECT* put = EEL_PutObject(vx::edt::EditData(edit_)->root, e, map_);
        EEL_DestroyObject(e);
        EXPECT_EQ(EEL_AddUndoItem(vx::edt::LayerView(docwin_, edit_), EEL_UNDO_ADD, put, nullptr), 0);
        return put;
    }
};

TEST_F(UndoRedo, CommandsStepTheLayerBackAndForth) {
    EEL_OBJECT* e = AddEllipse();
    ASSERT_NE(e, nullptr);
    ASSERT_EQ(EEL_FLAG_DEL(e->flags), 0u);
    EXPECT_EQ(EDT_ToolCommand(docwin_, page_, EDT_EDIT_UNDO), 0);
    EXPECT_EQ(EEL_FLAG_DEL(e->flags), 1u);
    EXPECT_FALSE(vx::edt::Changed(edit_)) << "the refresh after the edit took the mark";
    EXPECT_EQ(EDT_ToolCommand(docwin_, page_, EDT_EDIT_REDO), 0);
    EXPECT_EQ(EEL_FLAG_DEL(e->flags), 0u);
    // Nothing left to redo: nothing changes, the command is still handled.
    EXPECT_EQ(EDT_ToolCommand(docwin_, page_, EDT_EDIT_REDO), 0);
    EXPECT_EQ(EEL_FLAG_DEL(e->flags), 0u);
    EXPECT_FALSE(vx::edt::Changed(edit_));
    // Missing arguments do nothing.
    EXPECT_EQ(iEDT_Undo(docwin_, nullptr, edit_), 0);
    EXPECT_EQ(iEDT_Redo(nullptr, edit_), 0);
    EXPECT_EQ(EEL_FLAG_DEL(e->flags), 0u);
    // Flushed lists leave nothing to undo.
    vx::edt::FlushUndoRedo(edit_);
    // The answer is 0 whether or not something was undone, so only the flag checked next shows
    // that the element was left alone.
    EXPECT_EQ(iEDT_Undo(docwin_, page_, edit_), 0);
    EXPECT_EQ(EEL_FLAG_DEL(e->flags), 0u);
}

TEST_F(UndoRedo, StatusTextFollowsTheTool) {
    EEL_EDTDESC* d = vx::edt::EditData(edit_);
    ASSERT_NE(d, nullptr);
    // Some tools take their message from a layer default: ERASEAREA gives 839 with erase tool 6
    // but 869 with 77, the same message as for tool 0.
    struct Case {
        int32_t tool;
        int32_t erase, hotspot, highlight;
        int32_t message;
    } cases[] = {
        {EDT_TOOL_BOX, 0, 0, 0, 827},          {EDT_EDIT_PASTE, 0, 0, 0, 858},
        {1242, 0, 0, 0, 859},                  {EDT_GROUP_ROTATE, 0, 0, 0, 861},
        {EDT_TOOL_ERASEAREA, 6, 0, 0, 839},    {EDT_TOOL_ERASEAREA, 77, 0, 0, 869},
        {EDT_TOOL_HOTSPOT, 0, 24, 0, 850},     {EDT_TOOL_HIGHLIGHTAREA, 0, 0, 14, 844},
        {EDT_TOOL_SYMBOL, 0, 0, 0, 853},       {0, 0, 0, 0, 869},
    };
    for (const Case& c : cases) {
        VIW_SetCurrentTool(docwin_, c.tool);
        // All three defaults are written for every row, so the hotspot value 24 of one row cannot
        // carry over into the next.
        d->defaults.eraseTool = c.erase;
        d->defaults.hotspotTool = c.hotspot;
        d->defaults.highlightTool = c.highlight;
        // Starts false for each row, so a true can only come from the call, which sets it for the
        // symbol tool alone.
        bool withName = false;
        EXPECT_EQ(vx::edt::StatusMessage(docwin_, &withName), c.message) << c.tool;
        EXPECT_EQ(withName, c.tool == EDT_TOOL_SYMBOL) << c.tool;
    }
    EXPECT_EQ(vx::edt::StatusMessage(nullptr, nullptr), 2506);
    area_->measurementMode = 1;
    // Measuring goes before the tool: tool 0, left by the last row, gave 869 and now gives 855.
    EXPECT_EQ(vx::edt::StatusMessage(docwin_, nullptr), 855);
    area_->measurementMode = 0;
    ISL_SetViewProperty(docwin_, page_, DOC_VIEW_ACTIVE_EDIT_LAYER, 0);
    // A window without an active edit layer gets the same message as no window at all.
    EXPECT_EQ(vx::edt::StatusMessage(docwin_, nullptr), 2506);
    // Puts the edit layer back as the active one, so that whatever runs after the checks finds it
    // again.
    ISL_SetViewProperty(docwin_, page_, DOC_VIEW_ACTIVE_EDIT_LAYER, VXLPARAM(edit_));
    VIW_SetCurrentTool(docwin_, 0);
}

} // namespace
} // namespace edttest
