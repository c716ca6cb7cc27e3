// The input entries driven through the window's queue as a person would: routing by the
// mode bits to the overlays and the recording edit tool library, the zoom-window band, and
// the context-region drag with its popup menu.
#include <fstream>
#include "platform/msg_internal.h"
#include <sstream>

#include "viw_fixture.h"
#include "viw_marktool.h"
#include "vx/viw_overlays.h"

#include <algorithm>

#include "os/menu.h"
#include "vx/com.h"

namespace viwtest {
namespace {

VXLPARAM At(int32_t x, int32_t y) { return VXLPARAM((uint32_t(y) & 0xFFFF) << 16 | (uint32_t(x) & 0xFFFF)); }

// The dialogs of library 18 run by the os dialogs, so that "CropVerify" can be answered.
extern "C" VXLPARAM InputDialogBox(VXHANDLE instance, const char* name, VXHANDLE owner, DLG_PROC proc, VXLPARAM param) {
    return os::dialog::DialogBoxParam(instance, name, owner, reinterpret_cast<os::dialog::DlgProc>(proc), param);
}

std::vector<int32_t> g_commands;

std::string ReadText(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

class InputTest : public ViewWindowTest {
protected:
    void SetUp() override {
        ViewWindowTest::SetUp();
        if (!HaveConvert()) GTEST_SKIP() << "ImageMagick is missing";
        g_commands.clear();
        os::menu::ClearPopupAnswers();
        doc_ = Open(FaxPage(dir_, "fax"));
        ASSERT_NE(doc_, nullptr);
        docwin_ = NewWindow(doc_);
        ASSERT_NE(docwin_, nullptr);
        window_ = WindowOf(docwin_);
        ClientSize(window_, 800, 600);
        win::PumpMessages();
        page_ = PageOf(docwin_);
        d_ = vx::views::Docwin(docwin_);
        ASSERT_NE(d_, nullptr);
    }
    void TearDown() override {
        os::menu::ClearPopupAnswers();
        CFG_UIsetConfigure(81, 0);
        CFG_DestroyUIConfig();
        ViewWindowTest::TearDown();
    }
    void Post(uint32_t m, uintptr_t keys, int32_t x, int32_t y) {
        win::PostMessage(window_, m, keys, At(x, y));
        win::PumpMessages();
    }
    double Scale() const { return *reinterpret_cast<const double*>(ISL_GetViewProperty(docwin_, page_, DOC_VIEW_SCALE)); }
    size_t Journal(const std::string& kind, const std::string& text) const {
        size_t n = 0;
        for (const auto& e : os::journal::Of(kind))
            if (e.text.find(text) != std::string::npos) n++;
        return n;
    }

    OBJ_Object* doc_ = nullptr;
    OBJ_Object* docwin_ = nullptr;
    OBJ_Object* page_ = nullptr;
    VXHANDLE window_ = 0;
    vx::views::DocwinRecord* d_ = nullptr;
};

TEST_F(InputTest, TheModeBitsRouteEachEvent) {
    MarkToolBinder tool;
    ASSERT_TRUE(tool.Bound());
    RowBinder dialogs(18, "VX_dlginput.dll", {{"iDLG_DialogBoxParamUI", reinterpret_cast<void*>(&InputDialogBox)}});
    os::dialog::ClearDialogAnswers();
    // An edit tool is selected on the page's edit layer.
    VIW_SetCurrentTool(docwin_, 1235);
    ISL_SetViewProperty(docwin_, page_, DOC_VIEW_ACTIVE_EDIT_LAYER, VXLPARAM(OBJ_GetFirstChildTrace(page_, VX_HERE)));
    VIW_SetProperty(docwin_, 120, VIW_MODE_EDIT_TOOL);
    g_tool.answer = 0;
    Post(win::WM_LBUTTONDOWN, win::MK_LBUTTON, 40000, 70);
    ASSERT_EQ(g_tool.messages.size(), 1u);
    EXPECT_EQ(g_tool.messages[0], (std::array<int32_t, 5>{2025, 0, 1, -25536, 70}));

    // The crop overlay takes the mouse, even beside the edit-tool bit: the press starts its
    // drag, the release asks "CropVerify" (Adjust ends the drag and keeps the mode); the tools
    // hear nothing.
    g_tool.messages.clear();
    ASSERT_EQ(CSU_DoCommand(1329, 0, docwin_, nullptr, 0, 0), 0);
    ASSERT_EQ(VIW_GetProperty(docwin_, 120), VIW_MODE_CROP) << "the crop's mode alone";
    VIW_SetProperty(docwin_, 120, VIW_MODE_EDIT_TOOL | VIW_MODE_CROP);
    Post(win::WM_LBUTTONDOWN, win::MK_LBUTTON, 10, 10);
    EXPECT_TRUE(vx::views::CropState().dragging);
    Post(win::WM_MOUSEMOVE, win::MK_LBUTTON, 60, 50);
    os::dialog::QueueDialogAnswer(os::dialog::DialogAnswer("CropVerify").Click(1031));
    Post(win::WM_LBUTTONUP, 0, 60, 50);
    EXPECT_FALSE(vx::views::CropState().dragging);
    EXPECT_TRUE(g_tool.messages.empty());

    // A right press during the overlay reaches no tool and starts no context menu.
    CFG_UIsetConfigure(1071, 1);
    Post(win::WM_RBUTTONDOWN, win::MK_RBUTTON, 20, 20);
    EXPECT_TRUE(g_tool.messages.empty());
    EXPECT_EQ(VIW_GetProperty(docwin_, 120), VIW_MODE_EDIT_TOOL | VIW_MODE_CROP);

    // Escape in context-help mode only leaves help mode; the next one ends the crop.
    COM_SetHelpMode(1, 0);
    win::SendMessage(window_, win::WM_KEYDOWN, win::VK_ESCAPE, 0);
    EXPECT_EQ(COM_GetHelpMode(), 0);
    EXPECT_EQ(VIW_GetProperty(docwin_, 120), VIW_MODE_EDIT_TOOL | VIW_MODE_CROP);
    win::SendMessage(window_, win::WM_KEYDOWN, win::VK_ESCAPE, 0);
    EXPECT_EQ(VIW_GetProperty(docwin_, 120), 0);

    // Keys and moves reach the tool with their codes; a page not yet loaded takes the move.
    VIW_SetProperty(docwin_, 120, VIW_MODE_EDIT_TOOL);
    g_tool.messages.clear();
    win::SendMessage(window_, win::WM_CHAR, 'a', 0);
    win::SendMessage(window_, win::WM_KEYDOWN, win::VK_ESCAPE, 0);
    Post(win::WM_MOUSEMOVE, 0, 5, 6);
    ASSERT_EQ(g_tool.messages.size(), 3u);
    EXPECT_EQ(g_tool.messages[0][0], 2035);
    EXPECT_EQ(g_tool.messages[0][1], 'a');
    EXPECT_EQ(g_tool.messages[1][1], 27);
    EXPECT_EQ(g_tool.messages[2], (std::array<int32_t, 5>{2034, 0, 0, 5, 6}));
    OBJ_Object* unknown = DOC_CreateUnknown("later", nullptr, 0);
    ASSERT_NE(unknown, nullptr);
    d_->page = unknown;
    g_tool.messages.clear();
    EXPECT_EQ(CSU_MouseMove(docwin_, 7, 8, 0), 0);
    EXPECT_TRUE(g_tool.messages.empty());
    d_->page = page_;
    OBJ_DestroyObjectTrace(unknown, VX_HERE);
    // Nothing takes an event of an object that is not a document window.
    EXPECT_EQ(CSU_LeftMouseDown(page_, 1, 1, 0), -7301);
    EXPECT_EQ(CSU_EscapeKey(nullptr), -7301);
}

TEST_F(InputTest, ZoomWindowDragZoomsTheBandAndRestoresCaptureAndClip) {
    ASSERT_EQ(CFG_UIsetConfigure(81, 1), 0);
    const double s = Scale();
    ASSERT_GT(s, 0);
    const Pixels before = WindowPixels(window_);
    // A 4 x 4 band is too small: logged, no zoom, and the band is gone again.
    const std::string log = folders_.dir() + "/zoom.log";
    MSG_Logout();
    vx::msg::ResetDisplay();
    ASSERT_EQ(MSG_Login(log.c_str(), MSG_MODE_LOG | MSG_MODE_FILELINE), 0);
    Post(win::WM_LBUTTONDOWN, win::MK_LBUTTON, 100, 100);
    EXPECT_EQ(VIW_GetProperty(docwin_, 120), VIW_MODE_ZOOM_BAND);
    EXPECT_EQ(win::GetCapture(), window_);
    Post(win::WM_MOUSEMOVE, win::MK_LBUTTON, 102, 103);
    Post(win::WM_MOUSEMOVE, win::MK_LBUTTON, 104, 104);
    Post(win::WM_LBUTTONUP, 0, 104, 104);
    MSG_Logout();
    // The test's own log goes with it: a later login names its own file again.
    vx::msg::ResetDisplay();
    MSG_ChangeMode(MSG_MODE_QUIET);
    EXPECT_NE(ReadText(log).find("viw_zoom.cpp"), std::string::npos) << ReadText(log);
    EXPECT_EQ(Scale(), s);
    EXPECT_EQ(WindowPixels(window_), before);
    EXPECT_EQ(VIW_GetProperty(docwin_, 120), 0);

    os::journal::Clear();
    Post(win::WM_LBUTTONDOWN, win::MK_LBUTTON, 100, 100);
    for (int i = 1; i <= 4; i++) Post(win::WM_MOUSEMOVE, win::MK_LBUTTON, 100 + 50 * i, 100 + 37 * i);
    Post(win::WM_MOUSEMOVE, win::MK_LBUTTON, 300, 250);
    Post(win::WM_LBUTTONUP, 0, 300, 250);
    EXPECT_DOUBLE_EQ(Scale(), std::min(800 * s / 200, 600 * s / 150));
    EXPECT_EQ(ISL_GetViewProperty(docwin_, page_, DOC_VIEW_SCALE_MODE), 2);
    win::PumpMessages();
    EXPECT_EQ(WindowPixels(window_), Rendered(docwin_, 800, 600));
    EXPECT_NE(WindowPixels(window_), before);
    // The cursor was confined while dragging and is free again; the capture is released.
    EXPECT_EQ(Journal("window", "clip none"), 1u);
    EXPECT_GE(os::journal::Of("window").size(), 2u);
    EXPECT_EQ(win::GetCapture(), 0u);
    EXPECT_EQ(VIW_GetProperty(docwin_, 120), 0);
}

TEST_F(InputTest, EscapeCancelsTheZoomBand) {
    ASSERT_EQ(CFG_UIsetConfigure(81, 1), 0);
    const double s = Scale();
    Post(win::WM_LBUTTONDOWN, win::MK_LBUTTON, 100, 100);
    Post(win::WM_MOUSEMOVE, win::MK_LBUTTON, 300, 300);
    win::SendMessage(window_, win::WM_KEYDOWN, win::VK_ESCAPE, 0);
    win::PumpMessages();
    EXPECT_EQ(VIW_GetProperty(docwin_, 120), 0);
    EXPECT_EQ(win::GetCapture(), 0u);
    EXPECT_EQ(Scale(), s);
    EXPECT_EQ(WindowPixels(window_), Rendered(docwin_, 800, 600));
}

int32_t RecordCommand(void*, int32_t id) {
    g_commands.push_back(id);
    return 1;
}

TEST_F(InputTest, ContextDragShowsThePopupAndItsCommandIsDone) {
    ASSERT_EQ(CFG_UIsetConfigure(1071, 1), 0);
    vx::later::EngineApi api{};
    api.handleMenuIntercept = RecordCommand;
    vx::later::Set(api);
    // The UI configuration holds the drag's popup (8): the script's choice is done.
    const std::string cfg = folders_.dir() + "/ui.cfg";
    {
        std::ofstream src(folders_.dir() + "/ui.src");
        src << "section menubar\n  90 \"Copy region\"\n  92 1085\n  90 \"Cut\"\n  92 1077\n"
               "  100 \"Edit\"\n  103 1001\n  101 1\n  102 1085\n  102 1077\nend\n"
               "section 8\n  100 \"Region\"\n  102 1085\n  102 -2\n  102 1077\nend\n";
    }
    snprintf(system_->interfaceProfileFile, sizeof system_->interfaceProfileFile, "%s", cfg.c_str());
    ASSERT_EQ(CFG_ReadUIConfig(), 0);
    ASSERT_NE(CFG_GetPopupMenu(8), nullptr);
    const Pixels before = WindowPixels(window_);
    os::menu::QueuePopupAnswer(1085);
    Post(win::WM_RBUTTONDOWN, win::MK_RBUTTON, 50, 50);
    EXPECT_EQ(VIW_GetProperty(docwin_, 120), VIW_MODE_RIGHT_DRAG);
    EXPECT_EQ(win::GetCapture(), window_);
    Post(win::WM_MOUSEMOVE, win::MK_RBUTTON, 120, 90);
    Post(win::WM_MOUSEMOVE, win::MK_RBUTTON, 200, 120);
    EXPECT_EQ(d_->rightDrag[0], 50);
    EXPECT_EQ(d_->rightDrag[3], 120);
    Post(win::WM_RBUTTONUP, 0, 200, 120);
    const auto popups = os::journal::Of("popup");
    ASSERT_EQ(popups.size(), 1u);
    EXPECT_NE(popups[0].text.find("-> 1085"), std::string::npos) << popups[0].text;
    EXPECT_EQ(std::count(g_commands.begin(), g_commands.end(), 1085), 1) << "the command reaches the dispatch";
    // The popup is shown at the release point in screen coordinates.
    win::Point p{200, 120};
    win::ClientToScreen(window_, &p);
    EXPECT_NE(popups[0].text.find(" at " + std::to_string(p.x) + "," + std::to_string(p.y)), std::string::npos);
    EXPECT_EQ(VIW_GetProperty(docwin_, 120), 0);
    EXPECT_EQ(win::GetCapture(), 0u);
    EXPECT_EQ(WindowPixels(window_), before) << "the drag rectangle is gone";

    // Escape during the drag cancels it.
    Post(win::WM_RBUTTONDOWN, win::MK_RBUTTON, 50, 50);
    win::SendMessage(window_, win::WM_KEYDOWN, win::VK_ESCAPE, 0);
    win::PumpMessages();
    EXPECT_EQ(VIW_GetProperty(docwin_, 120), 0);
    EXPECT_EQ(win::GetCapture(), 0u);
}

TEST_F(InputTest, ContextClickWithoutLayersOrIn3DCleansUp) {
    ASSERT_EQ(CFG_UIsetConfigure(1071, 1), 0);
    // A page without layers: no popup, the capture released and the drag bit cleared.
    OBJ_Object* bare = DOC_CreateNewPage();
    ASSERT_NE(bare, nullptr);
    held_.push_back(bare);
    ASSERT_NE(DOC_NewView(docwin_, bare), nullptr);
    d_->page = bare;
    Post(win::WM_RBUTTONDOWN, win::MK_RBUTTON, 60, 60);
    EXPECT_EQ(VIW_GetProperty(docwin_, 120), VIW_MODE_RIGHT_DRAG);
    Post(win::WM_RBUTTONUP, 0, 60, 60);
    EXPECT_TRUE(os::journal::Of("popup").empty());
    EXPECT_EQ(VIW_GetProperty(docwin_, 120), 0);
    EXPECT_EQ(win::GetCapture(), 0u);
    d_->page = page_;
    // A popup in 3D mode runs the same clean-up.
    d_->modeBits = VIW_MODE_RIGHT_DRAG;
    win::SetCapture(window_);
    EXPECT_EQ(CSU_RightMouseUp(docwin_, 60, 60, 0), 0);
    EXPECT_EQ(os::journal::Of("popup").size(), 1u);
    EXPECT_EQ(VIW_GetProperty(docwin_, 120), 0);
    EXPECT_EQ(win::GetCapture(), 0u);
}

} // namespace
} // namespace viwtest
