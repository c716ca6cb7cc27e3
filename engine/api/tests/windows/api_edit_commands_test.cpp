// Group commands, undo and redo, the option dialogs and job tickets through the API on real
// pages in document windows; the option-dialog library is a stand-in that records its calls.
#include <string>
#include <vector>

#include "viw_fixture.h"
#include "vx/api.h"
#include "vx/impl.h"

namespace {

using viwtest::ViewWindowTest;

// One record per call that reaches the library's options entry. The object is a borrowed pointer,
// kept only to be compared with the window a test opened.
struct OptionsCall {
    OBJ_Object* object;
    VXHANDLE window;
    int32_t group, page;
};
// Global because FakeOptions gets no context argument. It outlives each fixture, so SetUp empties
// it.
std::vector<OptionsCall> g_options;

// Reached through a void pointer, so the compiler cannot check this signature against the one the
// engine calls with. A missing gui is recorded as window 0, and the 0 returned is what
// IMPL_ShowDialog hands back in the tests below.
extern "C" int32_t FakeOptions(OBJ_Object* object, COM_GUI* gui, int32_t group, int32_t page) {
    g_options.push_back({object, gui ? gui->hwnd : 0, group, page});
    return 0;
}

class ApiEditCommands : public ViewWindowTest {
protected:
    void SetUp() override {
        ViewWindowTest::SetUp();
        // The skip returns from here with module_ still 0, and TearDown runs all the same.
        if (!viwtest::HaveConvert()) GTEST_SKIP() << "ImageMagick missing";
        std::filesystem::create_directories(dir_);
        tif_ = viwtest::FaxPage(dir_, "a");
        g_options.clear();
        // The entry and the module name are registered before LoadLibrary asks for them. The
        // handle then goes into row 17 after the table has been reset.
        os::module::SetSystemEntry(kName, "iCDL_Options", reinterpret_cast<void*>(&FakeOptions));
        os::module::SetSystemModule(kName, true);
        module_ = os::module::LoadLibrary(kName);
        vx::imh::ResetStubModules();
        vx::imh::SetRowModule(17, module_);
    }
    void TearDown() override {
        // The table is emptied before the handle is freed, so no row is left holding a freed
        // module.
        vx::imh::ClearTable();
        if (module_) os::module::FreeLibrary(module_);
        os::module::SetSystemModule(kName, false);
        ViewWindowTest::TearDown();
    }
    static uint32_t Id(OBJ_Object* o) { return OBJ_GetObjectIDTrace(o, VX_HERE); }
    static constexpr const char* kName = "VX_cdlfake.dll";
    os::Handle module_ = 0;
    std::string tif_;
};

// A bad window with the bad command 16 still gives the window error, which shows the order of the
// checks. With a real window, 0 and 16 fall outside the accepted commands, while 2 passes that
// check and fails later.
TEST_F(ApiEditCommands, GroupCommandsAreCheckedAfterTheWindowAndPage) {
    OBJ_Object* docwin = Show(tif_);
    ASSERT_NE(docwin, nullptr);
    EXPECT_EQ(IMPL_SelectedSetCommand(0xBEEF, 1), VN_ERR_INVALID_DOCWIN);
    EXPECT_EQ(IMPL_SelectedSetCommand(0xBEEF, 16), VN_ERR_INVALID_DOCWIN);
    EXPECT_EQ(IMPL_SelectedSetCommand(Id(docwin), 16), VN_ERR_INVALID_PARAMETERS);
    EXPECT_EQ(IMPL_SelectedSetCommand(Id(docwin), 0), VN_ERR_INVALID_PARAMETERS);
    // A raster page has no selection to act on: the command gate refuses.
    EXPECT_EQ(IMPL_SelectedSetCommand(Id(docwin), 2), VN_ERR_FAILURE);
}

TEST_F(ApiEditCommands, UndoNeedsALayerAWindowShowsAndAnEnabledCommand) {
    // Open loads the file without a window. Its layer is therefore a real object that no window
    // shows, and gets a different error from 0xBEEF, which names nothing.
    OBJ_Object* unseen = Open(tif_);
    ASSERT_NE(unseen, nullptr);
    OBJ_Object* hidden = OBJ_GetFirstChildTrace(unseen, VX_HERE);
    ASSERT_NE(hidden, nullptr);
    EXPECT_EQ(IMPL_EditUndo(Id(hidden)), VN_ERR_INVALID_OBJECT);
    EXPECT_EQ(IMPL_EditRedo(Id(hidden)), VN_ERR_INVALID_OBJECT);
    EXPECT_EQ(IMPL_EditUndo(0xBEEF), VN_ERR_INVALID_LAYER);

    OBJ_Object* docwin = Show(tif_);
    ASSERT_NE(docwin, nullptr);
    OBJ_Object* layer = OBJ_GetFirstChildTrace(PageOf(docwin), VX_HERE);
    ASSERT_NE(layer, nullptr);
    // Nothing was edited: neither command is enabled.
    EXPECT_EQ(IMPL_EditUndo(Id(layer)), VN_ERR_NOT_ALLOWED);
    EXPECT_EQ(IMPL_EditRedo(Id(layer)), VN_ERR_NOT_ALLOWED);
}

TEST_F(ApiEditCommands, DialogsOpenWithOrWithoutAWindow) {
    // Dialog 6 needs no window, so none is looked up.
    ASSERT_EQ(IMPL_ShowDialog(0xBEEF, 6), 0);
    // The count is asserted first because indexing an empty vector is undefined.
    ASSERT_EQ(g_options.size(), 1u);
    EXPECT_EQ(g_options[0].object, nullptr);
    EXPECT_EQ(g_options[0].window, frame_);
    EXPECT_EQ(g_options[0].group, 1);
    // Dialog 14 is the printer set-up, not the options dialog.
    ASSERT_EQ(IMPL_ShowDialog(0xBEEF, 14), 0);
    EXPECT_EQ(g_options.size(), 1u);
    // Dialog 0 is refused before the window is looked up. Dialog 17 is refused only after it: a
    // bad window wins here, and the parameter error appears below once the window is real.
    EXPECT_EQ(IMPL_ShowDialog(0xBEEF, 0), VN_ERR_INVALID_PARAMETERS);
    EXPECT_EQ(IMPL_ShowDialog(0xBEEF, 3), VN_ERR_INVALID_DOCWIN);
    EXPECT_EQ(IMPL_ShowDialog(0xBEEF, 17), VN_ERR_INVALID_DOCWIN);

    OBJ_Object* docwin = Show(tif_);
    ASSERT_NE(docwin, nullptr);
    // Drops the call dialog 6 left behind, so the emptiness check below speaks only for the three
    // refused dialogs.
    g_options.clear();
    EXPECT_EQ(IMPL_ShowDialog(Id(docwin), 17), VN_ERR_INVALID_PARAMETERS);
    EXPECT_EQ(IMPL_ShowDialog(Id(docwin), 3), VN_ERR_NO_ACTIVE_EDIT);
    EXPECT_EQ(IMPL_ShowDialog(Id(docwin), 15), VN_ERR_NO_ACTIVE_EDIT);
    EXPECT_TRUE(g_options.empty());
    ASSERT_EQ(IMPL_ShowDialog(Id(docwin), 1), 0);
    ASSERT_EQ(IMPL_ShowDialog(Id(docwin), 2), 0);
    ASSERT_EQ(IMPL_ShowDialog(Id(docwin), 13), 0);
    // Calls are recorded in order, so indexes 0, 1 and 2 belong to dialogs 1, 2 and 13. Dialog 13
    // passes no object even though a window was named.
    ASSERT_EQ(g_options.size(), 3u);
    EXPECT_EQ(g_options[0].object, docwin);
    EXPECT_EQ(g_options[0].window, WindowOf(docwin));
    EXPECT_EQ(g_options[0].group, 32);   // a 2D page
    EXPECT_EQ(g_options[1].group, 16);
    EXPECT_EQ(g_options[1].page, 69);    // no active edit layer
    EXPECT_EQ(g_options[2].object, nullptr);
    EXPECT_EQ(g_options[2].page, 96);
}

TEST_F(ApiEditCommands, JobTicketsRunOnThePageAndTellTheLastStep) {
    OBJ_Object* docwin = Show(tif_);
    ASSERT_NE(docwin, nullptr);
    const uint32_t id = Id(docwin);
    // Odd starting values show whether a call wrote its outputs: empty or null text succeeds and
    // leaves 7, 8 and 9 as they were.
    uint32_t out = 7, thumb = 8;
    uint16_t step = 9;
    EXPECT_EQ(IMPL_ProcessOperations(id, 0, "", &out, &thumb, &step), 0);
    EXPECT_EQ(IMPL_ProcessOperations(id, 0, nullptr, &out, &thumb, &step), 0);
    EXPECT_EQ(out, 7u);
    EXPECT_EQ(thumb, 8u);
    EXPECT_EQ(step, 9);
    // Window 0 is no window here, and the window is checked before the text.
    EXPECT_EQ(IMPL_ProcessOperations(0, 0, "Mirror()", &out, &thumb, &step), VN_ERR_INVALID_DOCWIN);
    EXPECT_EQ(IMPL_ProcessOperations(0, 0, "", &out, &thumb, &step), VN_ERR_INVALID_DOCWIN);
    // A page's id names a live object, but not a window, and is refused like an unknown id.
    EXPECT_EQ(IMPL_ProcessOperations(Id(PageOf(docwin)), 0, "Mirror()", &out, &thumb, &step),
              VN_ERR_INVALID_DOCWIN);
    EXPECT_EQ(IMPL_ProcessOperations(id, 0xBEEF, "Mirror()", &out, &thumb, &step), VN_ERR_INVALID_PAGE);
    EXPECT_EQ(step, 9);

    // Steps count from 1: Mirror is step 1 and the unknown Xyzzy is step 2, so the failing step is
    // reported while out keeps its 7.
    EXPECT_EQ(IMPL_ProcessOperations(id, 0, "Mirror() Xyzzy()", &out, &thumb, &step), VN_ERR_FAILURE);
    EXPECT_EQ(step, 2);
    EXPECT_EQ(out, 7u);
    ASSERT_EQ(IMPL_ProcessOperations(id, 0, "Mirror()", &out, &thumb, &step), 0);
    EXPECT_EQ(step, 1);
    // The mirrored raster is shown in the window the run ends in; no thumbnail was made.
    OBJ_Object* result = OBJ_GetObjectFromIDTrace(out, VX_HERE);
    ASSERT_NE(result, nullptr);
    EXPECT_EQ(OBJ_GetTypeTrace(result, VX_HERE), OBJ_TYPE_DOCWIN);
    // Without a thumbnail the output is still written: it takes the id of the window passed in,
    // replacing the 8.
    EXPECT_EQ(thumb, id);
}

} // namespace
