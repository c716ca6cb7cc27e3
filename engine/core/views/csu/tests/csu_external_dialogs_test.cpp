// The entries that open the engine's dialogs on a client's record: the command gate, the
// argument checks, and the dialog library's answer passed through (0 without the library).
#include "viw_fixture.h"

#include "os/module.h"
#include "vx/csl_rasterize.h"

namespace viwtest {
namespace {

struct Calls {
    int open = 0, save = 0, banner = 0;
    void* files = reinterpret_cast<void*>(1);
};
Calls g_calls;

extern "C" int32_t FakeOpen(void* files, int32_t* record) {
    g_calls.open++;
    g_calls.files = files;
    record[0] = 1;
    return 0;
}
extern "C" int32_t FakeSave(int32_t*) {
    g_calls.save++;
    return -1;
}
extern "C" int32_t FakeBanner(void*, int32_t* record) {
    g_calls.banner++;
    record[0] = 2;
    return 0;
}

class ExternalDialogTest : public ViewWindowTest {
protected:
    void TearDown() override {
        CSL_RemoveAPIDisabling();
        vx::imh::ClearTable();
        if (module_) os::module::FreeLibrary(module_);
        os::module::SetSystemModule(kName, false);
        ViewWindowTest::TearDown();
    }
    // Scripted dialogs in row 18 for the rest of the test.
    void Bind() {
        g_calls = Calls{};
        os::module::SetSystemEntry(kName, "iDLG_ExternalOpenDialog", reinterpret_cast<void*>(&FakeOpen));
        os::module::SetSystemEntry(kName, "iDLG_ExternalSaveDialog", reinterpret_cast<void*>(&FakeSave));
        os::module::SetSystemEntry(kName, "iDLG_BannerInfo", reinterpret_cast<void*>(&FakeBanner));
        os::module::SetSystemModule(kName, true);
        module_ = os::module::LoadLibrary(kName);
        vx::imh::ResetStubModules();
        vx::imh::SetRowModule(18, module_);
    }
    // Row 18 bound to a library without the dialogs, whatever the engine folder holds.
    void BindNone() {
        os::module::SetSystemModule(kName, true);
        module_ = os::module::LoadLibrary(kName);
        vx::imh::ResetStubModules();
        vx::imh::SetRowModule(18, module_);
    }
    static constexpr const char* kName = "VX_dlgext.dll";
    os::Handle module_ = 0;
};

TEST_F(ExternalDialogTest, WithoutTheDialogLibraryEnabledEntriesAnswerZeroAndLeaveTheRecord) {
    BindNone();
    int32_t record[64] = {7};
    COM_GUI gui;
    COM_InitGUI(&gui);
    EXPECT_EQ(CSU_ExternalBannerDialog(&gui, record), 0);
    EXPECT_EQ(CSU_ExternalResizeDialog(&gui, record), 0);
    EXPECT_EQ(CSU_ExternalWatermarkDialog(&gui, record), 0);
    EXPECT_EQ(CSU_ExternalThumbnailDialog(&gui, record), 0);
    EXPECT_EQ(CSU_ExternalOpenDialog(nullptr, record), 0);
    EXPECT_EQ(CSU_ExternalSaveDialog(record), 0);
    EXPECT_EQ(record[0], 7);
    // A missing record (or GUI record where one is asked) opens nothing.
    EXPECT_EQ(CSU_ExternalBannerDialog(nullptr, record), -1);
    EXPECT_EQ(CSU_ExternalResizeDialog(&gui, nullptr), -1);
    EXPECT_EQ(CSU_ExternalWatermarkDialog(nullptr, record), -1);
    EXPECT_EQ(CSU_ExternalThumbnailDialog(&gui, nullptr), -1);
    EXPECT_EQ(CSU_ExternalOpenDialog(record, nullptr), -1);
    EXPECT_EQ(CSU_ExternalSaveDialog(nullptr), -1);
}

TEST_F(ExternalDialogTest, TheGateComesFirstAndTheDialogsAnswerGoesBack) {
    Bind();
    int32_t record[64] = {};
    COM_GUI gui;
    COM_InitGUI(&gui);
    // The open dialog is called even without a place for its file list.
    EXPECT_EQ(CSU_ExternalOpenDialog(nullptr, record), 0);
    EXPECT_EQ(g_calls.open, 1);
    EXPECT_EQ(g_calls.files, nullptr);
    EXPECT_EQ(record[0], 1);
    EXPECT_EQ(CSU_ExternalSaveDialog(record), -1);
    EXPECT_EQ(g_calls.save, 1);
    EXPECT_EQ(CSU_ExternalBannerDialog(&gui, record), 0);
    EXPECT_EQ(record[0], 2);
    // A client that withholds the command gets -1, and no dialog opens.
    for (int32_t id : {1679, 1677}) ASSERT_EQ(CSL_APIOverrideCommandEnabling(id, CSL_CMD_ENABLED, 0), 0);
    EXPECT_EQ(CSU_ExternalOpenDialog(nullptr, record), -1);
    EXPECT_EQ(CSU_ExternalBannerDialog(&gui, record), -1);
    EXPECT_EQ(g_calls.open, 1);
    EXPECT_EQ(g_calls.banner, 1);
    EXPECT_EQ(CSU_ExternalSaveDialog(record), -1);
    EXPECT_EQ(g_calls.save, 2);
}

} // namespace
} // namespace viwtest
