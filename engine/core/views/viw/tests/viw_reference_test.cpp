// The reference window over a document window on a real G4 page, driven by mouse messages
// posted to it: the embedded child's size, the frame drag that scrolls at one to one, the
// zoom drag, a band of no width, and the floating window's lock.
#include "viw_fixture.h"

#include <cmath>

#include "platform/msg_internal.h"
#include "views/viw/viw_internal.h"
#include "vx/viw_floating.h"

namespace viwtest {
namespace {

intptr_t At(int32_t x, int32_t y) { return intptr_t((uint32_t(uint16_t(y)) << 16) | uint16_t(x)); }

void SetFloating(bool on) {
    const auto* s = static_cast<const CFG_InitialWindowSettings*>(CFG_GetDefaults(CFG_INITIAL_WINDOW, 0));
    ASSERT_NE(s, nullptr);
    CFG_InitialWindowSettings copy = *s;
    copy.floatingReferenceWindow = on ? 1 : 0;
    CFG_SetDefaults(CFG_INITIAL_WINDOW, &copy, 0);
}

class ReferenceTest : public ViewWindowTest {
protected:
    void SetUp() override {
        ViewWindowTest::SetUp();
        if (!HaveConvert()) GTEST_SKIP() << "ImageMagick missing";
        std::filesystem::create_directories(dir_);
        Floating(false);
        docwin_ = Show(FaxPage(dir_, "fax"));
        ASSERT_NE(docwin_, nullptr);
        page_ = PageOf(docwin_);
    }
    static void Floating(bool on) { SetFloating(on); }
    VXHANDLE Child() { return VXHANDLE(vx::views::Docwin(docwin_)->referenceChild); }
    OBJ_Object* ObjectOf(VXHANDLE w) {
        COM_GUI g;
        COM_InitGUI(&g);
        g.hwnd = w;
        return COM_GetDocWinObject(&g);
    }
    void Post(VXHANDLE w, uint32_t m, uintptr_t keys, int32_t x, int32_t y) {
        win::PostMessage(w, m, keys, At(x, y));
        win::PumpMessages();
    }
    double Scale() const { return *reinterpret_cast<const double*>(ISL_GetViewProperty(docwin_, page_, DOC_VIEW_SCALE)); }
    MPL_Rect Visible() const { return *reinterpret_cast<const MPL_Rect*>(ISL_GetViewProperty(docwin_, page_, DOC_VIEW_PAGE_RECT)); }
    const RNDR_Window* Frame(OBJ_Object* reference) {
        return static_cast<const RNDR_Window*>(vx::views::ReferenceRenderWindow(reference));
    }
    void ExpectDocwinIsRender() {
        win::InvalidateRect(WindowOf(docwin_), nullptr, false);
        win::PumpMessages();
        win::Rect c{};
        win::GetClientRect(WindowOf(docwin_), &c);
        EXPECT_TRUE(WindowPixels(WindowOf(docwin_)) == Rendered(docwin_, c.right, c.bottom));
    }

    OBJ_Object* docwin_ = nullptr;
    OBJ_Object* page_ = nullptr;
};

TEST_F(ReferenceTest, EmbeddedChildIsKeptBetween50And150) {
    ClientSize(WindowOf(docwin_), 40, 400);
    win::PumpMessages();
    ASSERT_EQ(COM_GetActiveDocwin(), docwin_);
    ASSERT_EQ(VIW_ReferenceWin(), 1);
    ASSERT_NE(Child(), VXHANDLE(0));
    win::Rect r{};
    win::GetWindowRect(Child(), &r);
    EXPECT_EQ(r.right - r.left, 50);
    EXPECT_EQ(r.bottom - r.top, 150);
    OBJ_Object* reference = ObjectOf(Child());
    ASSERT_NE(reference, nullptr);
    EXPECT_EQ(VIW_RefGetProperty(reference, 152), VXLPARAM(docwin_));
    EXPECT_EQ(VIW_RefGetProperty(reference, 107), VXLPARAM(page_));
    EXPECT_EQ(ISL_GetViewProperty(docwin_, page_, DOC_VIEW_REFERENCE_WINDOW), 1);
    // Toggled again it goes.
    ASSERT_EQ(VIW_ReferenceWin(), 1);
    EXPECT_EQ(Child(), VXHANDLE(0));
    EXPECT_EQ(ISL_GetViewProperty(docwin_, page_, DOC_VIEW_REFERENCE_WINDOW), 0);
}

// The child's own procedure under a stand-in for a system move or size: it lets the pointer
// go, as the window system does when such a loop ends.
win::WndProc g_childProc = nullptr;
int g_freed = 0;
intptr_t FreeingProc(win::HWND w, uint32_t m, uintptr_t wp, intptr_t lp) {
    if (m == win::WM_SIZE) win::ClipCursor(nullptr), ++g_freed;
    return win::CallWindowProc(g_childProc, w, m, wp, lp);
}

TEST_F(ReferenceTest, EmbeddedChildHelpModeClicksAndSystemCommandsKeepTheClip) {
    ClientSize(WindowOf(docwin_), 300, 300);
    win::PumpMessages();
    ASSERT_EQ(VIW_ReferenceWin(), 1);
    const VXHANDLE child = Child();
    ASSERT_NE(child, VXHANDLE(0));

    // Outside help mode a caption click asks nothing; in it, the caption's help once.
    std::filesystem::create_directories(folders_.dir() + "/help");
    ContextHelp help(folders_.dir() + "/help", {1000, 1003});
    const size_t from = os::journal::Of("help").size();
    win::SendMessage(child, win::WM_NCLBUTTONDOWN, win::HTCAPTION, At(5, 5));
    EXPECT_TRUE(ContextHelp::Asked(from).empty());
    COM_SetHelpMode(1, 1);
    win::SendMessage(child, win::WM_NCLBUTTONDOWN, win::HTCAPTION, At(5, 5));
    EXPECT_EQ(ContextHelp::Asked(from), std::vector<std::string>{std::to_string(COM_MapNCtoHelp(win::HTCAPTION))});
    EXPECT_EQ(COM_GetHelpMode(), 0);

    // A system command that frees the pointer gives back the confinement held before it,
    // and leaves a free pointer free.
    g_childProc = reinterpret_cast<win::WndProc>(
        win::SetWindowLongPtr(child, win::GWLP_WNDPROC, reinterpret_cast<intptr_t>(&FreeingProc)));
    g_freed = 0;
    const win::Rect confined{10, 20, 200, 220};
    win::ClipCursor(&confined);
    win::SendMessage(child, win::WM_SYSCOMMAND, win::SC_MAXIMIZE, 0);
    ASSERT_GT(g_freed, 0) << "the command went through a resize";
    win::Rect clip{};
    bool clipped = false;
    win::GetClipCursor(&clip, &clipped);
    EXPECT_TRUE(clipped);
    EXPECT_EQ(clip.left, 10);
    EXPECT_EQ(clip.top, 20);
    EXPECT_EQ(clip.right, 200);
    EXPECT_EQ(clip.bottom, 220);
    win::ClipCursor(nullptr);
    win::SendMessage(child, win::WM_SYSCOMMAND, win::SC_RESTORE, 0);
    win::GetClipCursor(&clip, &clipped);
    EXPECT_FALSE(clipped);
    win::SetWindowLongPtr(child, win::GWLP_WNDPROC, reinterpret_cast<intptr_t>(g_childProc));
    ASSERT_EQ(VIW_ReferenceWin(), 1);
}

TEST_F(ReferenceTest, FrameDragScrollsAtOneToOneAndZoomDragZooms) {
    ASSERT_EQ(VIW_ReferenceWin(), 1);
    const VXHANDLE child = Child();
    ASSERT_NE(child, VXHANDLE(0));
    OBJ_Object* reference = ObjectOf(child);
    ASSERT_NE(reference, nullptr);
    win::PumpMessages();
    win::InvalidateRect(child, nullptr, false);
    win::PumpMessages();

    // The whole page fits the document window: a press on the frame starts no drag.
    const int32_t* box = Frame(reference)->viewBox;
    int32_t cx = (box[0] + box[2]) / 2, cy = (box[1] + box[3]) / 2;
    Post(child, win::WM_MOUSEMOVE, 0, cx, cy);
    EXPECT_EQ(VIW_RefGetProperty(reference, 120) & 0x200, 0x200) << "over the frame's centre";
    Post(child, win::WM_LBUTTONDOWN, win::MK_LBUTTON, cx, cy);
    EXPECT_EQ(VIW_RefGetProperty(reference, 120), 0);

    // One to one: the frame is small; dragging it moves the view by the drag over the
    // reference window's scale, the scale kept.
    ASSERT_EQ(CSU_DoCommand(1126, 0, docwin_, nullptr, 0, 0), 0);
    win::PumpMessages();
    win::SendMessage(child, REF_MSG_VIEW_CHANGED, 0, 0);
    win::PumpMessages();
    const double scale = Scale();
    const MPL_Rect before = Visible();
    cx = (box[0] + box[2]) / 2, cy = (box[1] + box[3]) / 2;
    ASSERT_LT(box[2] - box[0], 60) << "the frame marks a part of the page";
    {
        // The painted frame is three pixels wide in the highlight colour.
        win::InvalidateRect(child, nullptr, false);
        win::PumpMessages();
        bmp::HDC dc = bmp::GetDC(child);
        const uint32_t green = 0x00FF00;  // the default "Highlight Box Colour"
        int wide = 0;
        for (int x = box[0] - 4; x <= box[0] + 4; ++x) wide += (os::gdi::GetPixel(dc, x, cy) & 0xFFFFFF) == green;
        bmp::ReleaseDC(child, dc);
        EXPECT_EQ(wide, 3);
    }
    Post(child, win::WM_MOUSEMOVE, 0, cx, cy);
    Post(child, win::WM_LBUTTONDOWN, win::MK_LBUTTON, cx, cy);
    EXPECT_EQ(VIW_RefGetProperty(reference, 120), 0x200);
    Post(child, win::WM_MOUSEMOVE, win::MK_LBUTTON, cx + 5, cy + 4);
    Post(child, win::WM_MOUSEMOVE, win::MK_LBUTTON, cx + 10, cy + 8);
    Post(child, win::WM_LBUTTONUP, 0, cx + 10, cy + 8);
    EXPECT_EQ(VIW_RefGetProperty(reference, 120), 0);
    EXPECT_DOUBLE_EQ(Scale(), scale);
    const double perPixel =
        1.0 / *reinterpret_cast<const double*>(ISL_GetViewProperty(reference, page_, DOC_VIEW_SCALE));
    const MPL_Rect after = Visible();
    EXPECT_NEAR((after.x1 + after.x2) / 2.0 - (before.x1 + before.x2) / 2.0, 10 * perPixel, 1.5 * perPixel);
    EXPECT_NEAR((after.y1 + after.y2) / 2.0 - (before.y1 + before.y2) / 2.0, 8 * perPixel, 1.5 * perPixel);
    ExpectDocwinIsRender();

    // A band of no width zooms nothing and is logged.
    const int logged = vx::msg::LogCount();
    Post(child, win::WM_MOUSEMOVE, 0, 2, 2);
    Post(child, win::WM_LBUTTONDOWN, win::MK_LBUTTON, 20, 20);
    Post(child, win::WM_MOUSEMOVE, win::MK_LBUTTON, 20, 60);
    Post(child, win::WM_LBUTTONUP, 0, 20, 60);
    EXPECT_GT(vx::msg::LogCount(), logged);
    EXPECT_DOUBLE_EQ(Scale(), scale);

    // A zoom band: the document window shows the band's part of the page at a new scale.
    Post(child, win::WM_LBUTTONDOWN, win::MK_LBUTTON, 20, 20);
    EXPECT_EQ(VIW_RefGetProperty(reference, 120), 0x40);
    Post(child, win::WM_MOUSEMOVE, win::MK_LBUTTON, 60, 50);
    Post(child, win::WM_LBUTTONUP, 0, 60, 50);
    EXPECT_EQ(VIW_RefGetProperty(reference, 120), 0);
    EXPECT_NE(Scale(), scale);
    EXPECT_EQ(ISL_GetViewProperty(docwin_, page_, DOC_VIEW_SCALE_MODE), 2);
    const MPL_Rect zoomed = Visible();
    EXPECT_NEAR((zoomed.x1 + zoomed.x2) / 2.0, 40 * perPixel, 0.2 * (zoomed.x2 - zoomed.x1) + perPixel * 60);
    ExpectDocwinIsRender();
}

TEST_F(ReferenceTest, FloatingWindowDrawsNothingWhileLocked) {
    Floating(true);
    ASSERT_EQ(VIW_ReferenceWin(), 1);
    const VXHANDLE floating = vx::views::FloatingReferenceWindow();
    ASSERT_NE(floating, VXHANDLE(0));
    OBJ_Object* reference = ObjectOf(floating);
    ASSERT_NE(reference, nullptr);
    if (!VIW_RefGetProperty(reference, 152)) ASSERT_EQ(VIW_LinkToDocwin(docwin_, reference), 0);
    win::PumpMessages();
    win::InvalidateRect(floating, nullptr, false);
    win::PumpMessages();
    const Pixels shown = WindowPixels(floating);
    ASSERT_GT(std::count(shown.ink.begin(), shown.ink.end(), uint8_t(0)), 0) << "the page is drawn";
    // Blank the window by hand: locked, a repaint leaves it blank.
    auto blank = [&] {
        bmp::HDC dc = bmp::GetDC(floating);
        os::gdi::PatBlt(dc, 0, 0, shown.w, shown.h, 0x00FF0062 /* WHITENESS */);
        bmp::ReleaseDC(floating, dc);
    };
    VIW_SetRefLock(1);
    blank();
    VIW_RefSetProperty(reference, 108, 1);
    win::InvalidateRect(floating, nullptr, false);
    win::PumpMessages();
    const Pixels locked = WindowPixels(floating);
    EXPECT_EQ(std::count(locked.ink.begin(), locked.ink.end(), uint8_t(0)), 0);
    VIW_SetRefLock(0);
    EXPECT_TRUE(WindowPixels(floating) == shown) << "unlocking repaints";
    // Opening document windows holds the lock and repaints after.
    blank();
    OBJ_Object* list = VIW_NewDocumentWindows(Open(FaxPage(dir_, "second")), 0);
    ASSERT_NE(list, nullptr);
    OBJ_DestroyObjectTrace(list, VX_HERE);
    const Pixels reopened = WindowPixels(floating);
    EXPECT_GT(std::count(reopened.ink.begin(), reopened.ink.end(), uint8_t(0)), 0);
    ASSERT_EQ(VIW_ReferenceWin(), 1);
    EXPECT_EQ(vx::views::FloatingReferenceWindow(), VXHANDLE(0));
    Floating(false);
}

// On an eight-bit screen a palette another window realised redraws both forms through the
// document window's palette; the floating form's own change does not, and a display change
// brings it back onto the desktop.
TEST_F(ReferenceTest, PaletteChangesRedrawAndADisplayChangeKeepsItOnTheDesktop) {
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
    const VXHANDLE docWindow = WindowOf(docwin_);
    // A bilevel page builds no palette of its own: the window gets a grey one, as a grey
    // page's would be.
    VXHANDLE& palette = vx::views::Docwin(docwin_)->palette;
    if (!palette) palette = bmp::CreatePalette(0x300, grey, 256);
    ASSERT_NE(vx::views::Docwin(docwin_)->palette, VXHANDLE(0));

    ASSERT_EQ(VIW_ReferenceWin(), 1);
    const VXHANDLE child = Child();
    ASSERT_NE(child, VXHANDLE(0));
    win::PumpMessages();
    ASSERT_FALSE(win::IsInvalid(child));
    win::SendMessage(docWindow, 0x0311 /* WM_PALETTECHANGED */, uintptr_t(frame_), 0);
    EXPECT_TRUE(win::IsInvalid(child)) << "the document window passes it on";
    win::PumpMessages();
    ASSERT_EQ(VIW_ReferenceWin(), 1);

    Floating(true);
    ASSERT_EQ(VIW_ReferenceWin(), 1);
    const VXHANDLE floating = vx::views::FloatingReferenceWindow();
    ASSERT_NE(floating, VXHANDLE(0));
    OBJ_Object* reference = ObjectOf(floating);
    if (!VIW_RefGetProperty(reference, 152)) ASSERT_EQ(VIW_LinkToDocwin(docwin_, reference), 0);
    win::PumpMessages();
    const Pixels before = WindowPixels(floating);
    win::SendMessage(floating, 0x0311, uintptr_t(floating), 0);
    EXPECT_FALSE(win::IsInvalid(floating)) << "its own change";
    win::SendMessage(floating, 0x0311, uintptr_t(docWindow), 0);
    EXPECT_TRUE(win::IsInvalid(floating));
    win::PumpMessages();
    EXPECT_TRUE(WindowPixels(floating) == before) << "the same picture through the same palette";
    EXPECT_EQ(VIW_PaletteChanged(floating, reference, docWindow), 0);

    vx::later::Views v{};
    v.checkWinCoords = [](int32_t* x, int32_t* y, int32_t*, int32_t*) { *x = std::max(*x, 0), *y = std::max(*y, 0); };
    vx::later::Set(v);
    win::Rect r{};
    win::GetWindowRect(floating, &r);
    win::SetWindowPos(floating, 0, -3000, -2000, 0, 0, win::SWP_NOZORDER | win::SWP_NOSIZE);
    win::SendMessage(floating, 0x007E /* WM_DISPLAYCHANGE */, 8, 0);
    win::Rect now{};
    win::GetWindowRect(floating, &now);
    EXPECT_EQ(now.left, 0);
    EXPECT_EQ(now.top, 0);
    EXPECT_EQ(now.right - now.left, r.right - r.left);
    ASSERT_EQ(VIW_ReferenceWin(), 1);
    Floating(false);
}

// The floating form turned on through the command door while no document window is open
// turns off again the same way, and its object goes with its window.
class ReferenceAloneTest : public ViewWindowTest {};

TEST_F(ReferenceAloneTest, AFloatingWindowWithoutADocumentWindowTurnsOffAndFreesItsObject) {
    SetFloating(true);
    ASSERT_EQ(COM_GetActiveDocwin(), nullptr);
    ASSERT_EQ(CSU_DoCommand(1136, 0, nullptr, nullptr, 0, 0), 0);
    win::PumpMessages();
    const VXHANDLE floating = vx::views::FloatingReferenceWindow();
    ASSERT_NE(floating, VXHANDLE(0));
    COM_GUI g;
    COM_InitGUI(&g);
    g.hwnd = floating;
    OBJ_Object* reference = COM_GetDocWinObject(&g);
    ASSERT_NE(reference, nullptr);
    const uint32_t id = OBJ_GetObjectIDTrace(reference, VX_HERE);
    ASSERT_EQ(CSU_DoCommand(1136, 0, nullptr, nullptr, 0, 0), 0);
    win::PumpMessages();
    EXPECT_EQ(vx::views::FloatingReferenceWindow(), VXHANDLE(0));
    EXPECT_FALSE(win::IsWindow(floating));
    EXPECT_EQ(OBJ_GetObjectFromIDTrace(id, VX_HERE), nullptr) << "the object goes with its window";
    SetFloating(false);
}

} // namespace
} // namespace viwtest
