// IVectorEdit on a line drawn with the mouse: undo and redo through the engine's commands,
// the clipboard commands agreeing with their availabilities, and the find-text dialog.
#include "mark_fixture.h"

namespace marktest {

// Drives the bound control's IVectorEdit over the fixture's document window. One test drags out a
// line and follows undo and redo by the number of live elements on the edit layer. Another binds
// the control to a window without a page and back again, holding each clipboard command against
// its availability, and the last calls the find dialog with and without a view. Messages are
// pumped after each undo and redo before the elements are counted.
TEST_F(MarkTest, UndoAndRedoTakeALineAwayAndBringItBack) {
    auto tools = Feature<IUserTools>();
    auto edit = Feature<IVectorEdit>();
    PrepareDrawing();
    ASSERT_EQ(tools->put_ActiveTool(VN_TOOL_LINE), S_OK);
    const int before = Count();
    Drag(120, 80, 260, 220);
    ASSERT_EQ(Count(), before + 1);

    int32_t a = 0;
    ASSERT_EQ(edit->get_UndoAvailability(&a), S_OK);
    // Only the enabled bits are compared, so an availability that carries further bits still
    // passes.
    EXPECT_EQ(a & vx::ctl::VN_UI_ENABLED, vx::ctl::VN_UI_ENABLED);
    ASSERT_EQ(edit->Undo(), S_OK);
    win::PumpMessages();
    EXPECT_EQ(Count(), before);
    ASSERT_EQ(edit->get_RedoAvailability(&a), S_OK);
    EXPECT_EQ(a & vx::ctl::VN_UI_ENABLED, vx::ctl::VN_UI_ENABLED);
    ASSERT_EQ(edit->Redo(), S_OK);
    win::PumpMessages();
    EXPECT_EQ(Count(), before + 1);
}

TEST_F(MarkTest, ClipboardCommandsAgreeWithTheirAvailabilities) {
    auto edit = Feature<IVectorEdit>();
    struct Row {
        HRESULT (IVectorEdit::*availability)(int32_t*);
        HRESULT (IVectorEdit::*command)();
    };
    // Pointers to members pair each command with its own availability, so that one loop puts the
    // same two questions to copy, cut and paste.
    const Row rows[] = {{&IVectorEdit::get_CopyAvailability, &IVectorEdit::Copy},
                        {&IVectorEdit::get_CutAvailability, &IVectorEdit::Cut},
                        {&IVectorEdit::get_PasteAvailability, &IVectorEdit::Paste}};
    // A window that shows no page yet: every command is greyed and refused.
    win::HWND bare = win::CreateWindowEx(0, "VxMarkFrame", "", win::WS_CHILD | win::WS_VISIBLE, 0, 0, 200, 100,
                                         frame_, 2, 0, nullptr);
    OBJ_Object* empty = nullptr;
    ASSERT_EQ(VIW_CreateDocwin(VXHANDLE(bare), &empty), 0);
    vx::ctltest::FakeView other;
    // The id goes in before the bind, because the control finds its window through the view it is
    // given.
    other.docwinId = Id(empty);
    ASSERT_EQ(mark_->BindToViewControl(&other), S_OK);
    ASSERT_EQ(Control()->Docwin(), empty);
    for (const Row& r : rows) {
        int32_t a = 0;
        ASSERT_EQ((edit.get()->*r.availability)(&a), S_OK);
        EXPECT_EQ(a, vx::ctl::VN_UI_GREYED);
        EXPECT_EQ((edit.get()->*r.command)(), S_FALSE);
    }
    // The control returns to the fixture's view before the empty window goes, so it is not left
    // bound to a destroyed object.
    ASSERT_EQ(mark_->BindToViewControl(&view_), S_OK);
    OBJ_DestroyObjectTrace(empty, __FILE__, __LINE__);
    win::DestroyWindow(bare);
    // Shown with a page, the area copy is there to take.
    int32_t a = 0;
    ASSERT_EQ(edit->get_CopyAvailability(&a), S_OK);
    EXPECT_EQ(a & vx::ctl::VN_UI_ENABLED, vx::ctl::VN_UI_ENABLED);
    EXPECT_EQ(edit->Copy(), S_OK);
}

TEST_F(MarkTest, TheFindDialogAnswersSuccessEitherWay) {
    auto edit = Feature<IVectorEdit>();
    int32_t a = 0;
    ASSERT_EQ(edit->get_TextSearchDialogAvailability(&a), S_OK);
    EXPECT_EQ(edit->TextSearchDialog(), S_OK);
    ASSERT_EQ(mark_->BindToViewControl(nullptr), S_OK);
    EXPECT_EQ(edit->TextSearchDialog(), S_OK);
    // The call may or may not leave a find window. If there is one, it is destroyed and the
    // engine's handle cleared, so that no stale handle reaches a later test.
    if (VXHANDLE find = COM_GetFindWnd()) {
        win::DestroyWindow(win::HWND(find));
        COM_SetFindWnd(0);
    }
}

} // namespace marktest
