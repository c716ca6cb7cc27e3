// The detail window over a document window on a real G4 page: the slider's scales, magnify
// with the zoom step, following the pointer posted to the document window (its pixels
// against the page renderer's detail render), freezing and the scale limit.
#include "viw_fixture.h"

#include <cmath>

#include "views/viw/viw_internal.h"
#include "vx/viw_floating.h"

namespace viwtest {
namespace {

TEST(DetailSlider, PositionsAndScales) {
    EXPECT_DOUBLE_EQ(DTL_ScaleOfSlider(45), std::pow(1.15, 10));
    EXPECT_DOUBLE_EQ(DTL_ScaleOfSlider(65), std::pow(1.15, -10));
    EXPECT_DOUBLE_EQ(DTL_ScaleOfSlider(55), 1.0);
    const struct {
        double scale;
        int32_t position;
    } kCases[] = {{1.0, 55}, {std::pow(1.15, 10) * 1.0001, 45}, {1e9, 0}, {1e-9, 110}, {0.0, 55}, {-3.0, 55}};
    for (const auto& c : kCases) EXPECT_EQ(DTL_SliderOfScale(c.scale), c.position) << c.scale;
}

intptr_t At(int32_t x, int32_t y) { return intptr_t((uint32_t(uint16_t(y)) << 16) | uint16_t(x)); }

class DetailTest : public ViewWindowTest {
protected:
    void SetUp() override {
        ViewWindowTest::SetUp();
        if (!HaveConvert()) GTEST_SKIP() << "ImageMagick missing";
        std::filesystem::create_directories(dir_);
        const auto* v = static_cast<const CFG_ViewSettings*>(CFG_GetDefaults(CFG_VIEW, 0));
        ASSERT_NE(v, nullptr);
        CFG_ViewSettings copy = *v;
        copy.zoomStep = 3;
        copy.detailScale = 1;
        CFG_SetDefaults(CFG_VIEW, &copy, 0);
        docwin_ = Show(FaxPage(dir_, "fax"));
        ASSERT_NE(docwin_, nullptr);
        ASSERT_EQ(DTL_DetailWin(frame_), 1);
        window_ = COM_GetDetailWnd();
        ASSERT_NE(window_, VXHANDLE(0));
        ClientSize(window_, 120, 90);
        COM_GUI g;
        COM_InitGUI(&g);
        g.hwnd = window_;
        detail_ = COM_GetDocWinObject(&g);
        ASSERT_NE(detail_, nullptr);
        if (VIW_GetProperty(docwin_, 151) != VXLPARAM(detail_)) ASSERT_EQ(VIW_LinkToDocwin(docwin_, detail_), 0);
        win::PumpMessages();
    }
    void TearDown() override {
        if (COM_GetDetailWnd()) DTL_DetailWin(frame_);
        ViewWindowTest::TearDown();
    }
    void Command(int32_t id) {
        win::SendMessage(window_, win::WM_COMMAND, uintptr_t(id), 0);
        win::PumpMessages();
    }
    void MoveTo(int32_t x, int32_t y) {
        win::PostMessage(WindowOf(docwin_), win::WM_MOUSEMOVE, 0, At(x, y));
        win::PumpMessages();
    }
    // The renderer's detail render of the same state into a fresh surface.
    Pixels Rendered() {
        win::Rect c{};
        win::GetClientRect(window_, &c);
        bmp::HDC dc = bmp::CreateCompatibleDC(0);
        bmp::BitmapInfoHeader hd{};
        hd.width = c.right;
        hd.height = -c.bottom;
        hd.bitCount = 32;
        void* bits = nullptr;
        bmp::HBITMAP b = bmp::CreateDIBSection(dc, &hd, nullptr, 0, &bits);
        os::Handle old = bmp::SelectObject(dc, b);
        auto* rw = static_cast<RNDR_Window*>(vx::views::DetailRenderWindow(detail_));
        const VXHANDLE back = rw ? rw->backBuffer : 0;
        if (rw) rw->backBuffer = 0, rw->bufferValid = 0;
        COM_GUI g;
        COM_InitGUI(&g);
        g.dc = dc;
        g.hwnd = window_;
        EXPECT_EQ(RNDR_PageDetailDisplay(&g, detail_, PageOf(docwin_), 0), 0);
        if (rw) rw->backBuffer = back;
        Pixels p = SurfaceOf(dc);
        bmp::SelectObject(dc, old);
        bmp::DeleteObject(b);
        bmp::DeleteDC(dc);
        return p;
    }
    static size_t Black(const Pixels& p) { return size_t(std::count(p.ink.begin(), p.ink.end(), uint8_t(0))); }

    OBJ_Object* docwin_ = nullptr;
    OBJ_Object* detail_ = nullptr;
    VXHANDLE window_ = 0;
};

TEST_F(DetailTest, FollowsThePointerAtItsScaleUntilFrozen) {
    EXPECT_EQ(DTL_GetProperty(detail_, 152), VXLPARAM(docwin_));
    EXPECT_EQ(DTL_GetProperty(detail_, 109), VXLPARAM(window_));
    EXPECT_EQ(DTL_SetProperty(detail_, 109, 0), -1) << "only the owner and the link are set";
    // "Zoom Step" 3: magnify multiplies by half of it.
    Command(DTL_CMD_MAGNIFY);
    EXPECT_DOUBLE_EQ(vx::views::DetailScale(detail_), 1.5);
    EXPECT_EQ(vx::views::DetailSlider(detail_), DTL_SliderOfScale(1.5));
    Command(DTL_CMD_REDUCE);
    EXPECT_DOUBLE_EQ(vx::views::DetailScale(detail_), 1.0);
    // The slider sets the scale.
    win::SendMessage(window_, win::WM_VSCROLL, uintptr_t(win::SB_THUMBPOSITION) | (uintptr_t(45) << 16), 0);
    EXPECT_DOUBLE_EQ(vx::views::DetailScale(detail_), std::pow(1.15, 10));
    EXPECT_EQ(win::GetScrollPos(window_, win::SB_VERT), 45);
    // The right button tracks the popup menu at the point.
    const size_t popups = os::journal::Of("popup").size();
    win::PostMessage(window_, win::WM_RBUTTONDOWN, win::MK_RBUTTON, At(30, 30));
    win::PumpMessages();
    EXPECT_EQ(os::journal::Of("popup").size(), popups + 1);
    Command(DTL_CMD_ONE_TO_ONE);
    EXPECT_DOUBLE_EQ(vx::views::DetailScale(detail_), 1.0);
    EXPECT_EQ(win::GetScrollPos(window_, win::SB_VERT), 55);
    Command(DTL_CMD_MAGNIFY);

    // The page fits the document window, the circle centred: its top edge lies 73 pixels
    // above the centre. The detail window shows the renderer's detail of that point.
    MoveTo(250, 127);
    const Pixels onCircle = WindowPixels(window_);
    EXPECT_TRUE(onCircle == Rendered());
    EXPECT_GT(Black(onCircle), 20u) << "the circle's edge";
    MoveTo(120, 300);
    const Pixels blank = WindowPixels(window_);
    EXPECT_TRUE(blank == Rendered());
    EXPECT_FALSE(blank == onCircle);

    // Frozen it keeps its picture and loses its sizing frame.
    MoveTo(250, 127);
    Command(DTL_CMD_FREEZE);
    EXPECT_TRUE(vx::views::DetailFrozen(detail_));
    EXPECT_EQ(win::GetWindowLong(window_, win::GWL_STYLE) & int32_t(win::WS_THICKFRAME), 0);
    // Its client area grew by the frame it lost; the spot is the same.
    win::InvalidateRect(window_, nullptr, false);
    win::PumpMessages();
    const Pixels frozen = WindowPixels(window_);
    EXPECT_GT(Black(frozen), 20u);
    MoveTo(120, 300);
    win::InvalidateRect(window_, nullptr, false);
    win::PumpMessages();
    EXPECT_TRUE(WindowPixels(window_) == frozen);
    Command(DTL_CMD_FREEZE);
    EXPECT_NE(win::GetWindowLong(window_, win::GWL_STYLE) & int32_t(win::WS_THICKFRAME), 0);
    MoveTo(120, 300);
    MoveTo(250, 127);
    const Pixels again = WindowPixels(window_);
    EXPECT_TRUE(again == Rendered()) << "unfrozen it follows again";
    EXPECT_GT(Black(again), 20u);

    // Magnifying at the limit keeps the scale and the slider at their ends.
    for (int i = 0; i < 60; ++i) Command(DTL_CMD_MAGNIFY);
    const double top = vx::views::DetailScale(detail_);
    EXPECT_DOUBLE_EQ(top, 1e5);
    EXPECT_EQ(win::GetScrollPos(window_, win::SB_VERT), 0);
    Command(DTL_CMD_MAGNIFY);
    EXPECT_DOUBLE_EQ(vx::views::DetailScale(detail_), top);
    EXPECT_EQ(win::GetScrollPos(window_, win::SB_VERT), 0);
}

// Another window's palette redraws it through the followed window's palette; a display
// change brings it back onto the desktop; the focus sets its help; a reset sets its caption.
TEST_F(DetailTest, PaletteDisplayChangeFocusAndCaption) {
    bmp::PaletteEntry grey[256];
    for (int i = 0; i < 256; i++) grey[i] = bmp::PaletteEntry{uint8_t(i), uint8_t(i), uint8_t(i), 0};
    bmp::SetScreenFormat(8, grey, 256);
    struct Restore {
        vx::later::Views views = vx::later::Get().views;
        ~Restore() {
            bmp::SetScreenFormat(32, nullptr, 0);
            vx::later::Set(views);
        }
    } restore;
    // A bilevel page builds no palette of its own: the window gets a grey one, as a grey
    // page's would be.
    VXHANDLE& palette = vx::views::Docwin(docwin_)->palette;
    if (!palette) palette = bmp::CreatePalette(0x300, grey, 256);
    ASSERT_NE(vx::views::Docwin(docwin_)->palette, VXHANDLE(0));
    win::PumpMessages();
    ASSERT_FALSE(win::IsInvalid(window_));
    win::SendMessage(window_, 0x0311 /* WM_PALETTECHANGED */, uintptr_t(window_), 0);
    EXPECT_FALSE(win::IsInvalid(window_)) << "its own change";
    win::SendMessage(window_, 0x0311, uintptr_t(WindowOf(docwin_)), 0);
    EXPECT_TRUE(win::IsInvalid(window_));
    win::PumpMessages();

    vx::later::Views v{};
    v.checkWinCoords = [](int32_t* x, int32_t* y, int32_t*, int32_t*) { *x = std::max(*x, 0), *y = std::max(*y, 0); };
    vx::later::Set(v);
    win::SetWindowPos(window_, 0, -3000, -2000, 0, 0, win::SWP_NOZORDER | win::SWP_NOSIZE);
    win::SendMessage(window_, 0x007E /* WM_DISPLAYCHANGE */, 8, 0);
    win::Rect now{};
    win::GetWindowRect(window_, &now);
    EXPECT_EQ(now.left, 0);
    EXPECT_EQ(now.top, 0);

    COM_SetDialogId(0);
    win::SendMessage(window_, win::WM_SETFOCUS, 0, 0);
    EXPECT_EQ(COM_GetDialogId(), 468);

    win::SetWindowText(window_, "stale");
    win::SendMessage(window_, VIW_PRIVATE_MESSAGE, VIW_CODE_CAPTION, 0);
    const char* name = CFG_GetWindowName(5);
    EXPECT_EQ(win::GetWindowText(window_), name ? name : "");
}

// In context-help mode a click asks for the window's help once and ends the mode; outside
// it a click asks nothing. The menu's help asks for the same context.
TEST_F(DetailTest, HelpModeClickAndTheHelpCommandOpenItsHelp) {
    std::filesystem::create_directories(folders_.dir() + "/help");
    ContextHelp help(folders_.dir() + "/help", {468});
    size_t from = os::journal::Of("help").size();
    win::PostMessage(window_, win::WM_LBUTTONDOWN, win::MK_LBUTTON, At(10, 10));
    win::PumpMessages();
    EXPECT_TRUE(ContextHelp::Asked(from).empty());

    COM_SetHelpMode(1, 1);
    win::PostMessage(window_, win::WM_LBUTTONDOWN, win::MK_LBUTTON, At(10, 10));
    win::PumpMessages();
    EXPECT_EQ(ContextHelp::Asked(from), std::vector<std::string>{"468"});
    EXPECT_EQ(COM_GetHelpMode(), 0);
    win::PostMessage(window_, win::WM_LBUTTONDOWN, win::MK_LBUTTON, At(10, 10));
    win::PumpMessages();
    EXPECT_EQ(ContextHelp::Asked(from).size(), 1u) << "help mode is over";

    from = os::journal::Of("help").size();
    Command(DTL_CMD_HELP);
    EXPECT_EQ(ContextHelp::Asked(from), std::vector<std::string>{"468"});
}

TEST_F(DetailTest, ClosingStoresItsRectangleAndUnlinks) {
    win::SetWindowPos(window_, 0, 40, 50, 0, 0, win::SWP_NOZORDER | win::SWP_NOSIZE);
    win::Rect r{};
    win::GetWindowRect(window_, &r);
    ASSERT_EQ(DTL_DetailWin(frame_), 1);
    EXPECT_EQ(COM_GetDetailWnd(), VXHANDLE(0));
    EXPECT_EQ(VIW_GetProperty(docwin_, 151), 0) << "the document window lets go";
    const auto* s = static_cast<const CFG_InitialWindowSettings*>(CFG_GetDefaults(CFG_INITIAL_WINDOW, 0));
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->detailRect[0], r.left);
    EXPECT_EQ(s->detailRect[1], r.right);
    EXPECT_EQ(s->detailRect[2], r.top);
    EXPECT_EQ(s->detailRect[3], r.bottom);
    // Opened again where it was.
    ASSERT_EQ(DTL_DetailWin(frame_), 1);
    win::Rect again{};
    win::GetWindowRect(COM_GetDetailWnd(), &again);
    EXPECT_EQ(again.left, r.left);
    EXPECT_EQ(again.top, r.top);
}

} // namespace
} // namespace viwtest
