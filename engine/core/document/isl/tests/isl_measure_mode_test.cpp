// Measuring in a document window: the window a GUI record names, the measure flag, and the
// frame asked to open and close the measurement window.
#include "docfixture.h"
#include "os/window.h"
#include "vx/later.h"
#include "vx/viw.h"
#include "vx/com.h"

namespace {

namespace w = os::window;

EDT_BuildArea g_area;
int g_commands = 0;

intptr_t FrameProc(w::HWND window, uint32_t message, uintptr_t wParam, intptr_t lParam) {
    if (message == w::WM_COMMAND && wParam == 1410) {
        // The frame opens the measurement window, or closes the one that is open.
        ++g_commands;
        COM_SetMeasurementWnd(COM_GetMeasurementWnd() ? 0 : window);
        return 0;
    }
    return w::DefWindowProc(window, message, wParam, lParam);
}

class MeasureModeTest : public DocTest {
protected:
    void SetUp() override {
        DocTest::SetUp();
        g_area = EDT_BuildArea{};
        g_commands = 0;
        vx::later::Views v{};
        v.windowGet = [](OBJ_Object*, int32_t id) -> VXLPARAM { return id == 116 ? VXLPARAM(&g_area) : 0; };
        vx::later::Set(v);
        ASSERT_TRUE(w::RegisterClass("measure-frame", FrameProc));
        frame_ = w::CreateWindow("measure-frame", "frame", 0, 0, {0, 0, 400, 300}, false);
        client_ = w::CreateWindow("measure-frame", "client", frame_, 0, {0, 0, 400, 300}, false);
        COM_SetFrameWnd(frame_);
        docwin_ = OBJ_CreateObjectTrace(OBJ_TYPE_DOCWIN, 7, 16, nullptr, VX_HERE);
        ASSERT_NE(docwin_, nullptr);
        ASSERT_EQ(COM_RegisterHWnd(client_, docwin_), 0);
        COM_InitGUI(&gui_);
        gui_.hwnd = client_;
    }
    void TearDown() override {
        COM_UnregisterHWnd(client_);
        COM_SetMeasurementWnd(0);
        COM_SetFrameWnd(0);
        OBJ_DestroyObjectTrace(docwin_, VX_HERE);
        w::ResetAll();
        vx::later::Reset();
        DocTest::TearDown();
    }
    w::HWND frame_ = 0, client_ = 0;
    OBJ_Object* docwin_ = nullptr;
    COM_GUI gui_{};
};

TEST_F(MeasureModeTest, TheGuiRecordNamesItsDocumentWindow) {
    EXPECT_EQ(ISL_GetDocwinFromGui(&gui_), docwin_);
    COM_GUI other{};
    other.hwnd = frame_;
    EXPECT_EQ(ISL_GetDocwinFromGui(&other), nullptr);
    EXPECT_EQ(ISL_GetDocwinFromGui(nullptr), nullptr);
    // A registered object of another type is no document window.
    OBJ_Object* page = DOC_CreateNewPage();
    ASSERT_EQ(COM_RegisterHWnd(frame_, page), 0);
    EXPECT_EQ(ISL_GetDocwinFromGui(&other), nullptr);
    COM_UnregisterHWnd(frame_);
    destroy(page);
}

TEST_F(MeasureModeTest, ToggleTwiceReturnsToTheFirstState) {
    EXPECT_EQ(ISL_SetMeasureMode(&gui_, 2), 0);
    EXPECT_EQ(g_area.measurementMode, 1);
    EXPECT_EQ(g_commands, 1);
    EXPECT_NE(COM_GetMeasurementWnd(), VXHANDLE(0));
    // On again changes nothing; the frame is not asked twice.
    EXPECT_EQ(ISL_SetMeasureMode(&gui_, 1), 0);
    EXPECT_EQ(g_commands, 1);
    EXPECT_EQ(ISL_SetMeasureMode(&gui_, 2), 0);
    EXPECT_EQ(g_area.measurementMode, 0);
    EXPECT_EQ(g_commands, 2);
    EXPECT_EQ(COM_GetMeasurementWnd(), VXHANDLE(0));
    EXPECT_EQ(ISL_SetMeasureMode(&gui_, 0), 0);
    EXPECT_EQ(g_commands, 2);
    // A window with a current tool opens the measurement window but does not measure.
    vx::later::Views busy = vx::later::Get().views;
    busy.currentTool = [](OBJ_Object*) -> int32_t { return 5; };
    vx::later::Set(busy);
    EXPECT_EQ(ISL_SetMeasureMode(&gui_, 2), 0);
    EXPECT_EQ(g_area.measurementMode, 0);
    EXPECT_EQ(g_commands, 3);
    EXPECT_NE(COM_GetMeasurementWnd(), VXHANDLE(0));
    // Without the window's record nothing happens.
    vx::later::Reset();
    EXPECT_EQ(ISL_SetMeasureMode(&gui_, 1), 0);
    EXPECT_EQ(g_area.measurementMode, 0);
    EXPECT_EQ(g_commands, 3);
}

} // namespace
