// Status bars, tool bars with image lists, tool tips and the tree view's own rows: parts and
// texts, a click that tells the command, a disabled button that does not, and a tip that
// follows the pointer over its tools; the objects go with their lists.
#include "dialog_support.h"

#include <vector>

#include "os/clock.h"
#include "os/icon.h"

using namespace os::window;
using namespace os::controls;
using dlgtest::DialogFixture;

namespace {

// Command ids the parent has received, in order of arrival. It is a global because the window
// procedure is a plain function with no fixture to reach; SetUp empties it so that one test's
// clicks do not count in the next.
std::vector<uintptr_t> g_commands;
// The low word of wParam carries the command id and the high word a notification code, so the mask
// keeps the id alone. Each message, WM_COMMAND included, still goes on to the default procedure.
intptr_t Parent(HWND h, uint32_t m, uintptr_t wp, intptr_t lp) {
    if (m == WM_COMMAND) g_commands.push_back(wp & 0xFFFF);
    return DefWindowProc(h, m, wp, lp);
}

// Gives each test a fresh 400 by 300 popup as the parent of its controls. The base fixture is set
// up first and torn down last, so the parent window lives wholly inside it.
struct Panes : DialogFixture {
    void SetUp() override {
        DialogFixture::SetUp();
        g_commands.clear();
        RegisterClass("VxPaneParent", &Parent);
        parent_ = CreateWindowEx(0, "VxPaneParent", "", WS_POPUP, 0, 0, 400, 300, 0, 0, 0, nullptr);
    }
    void TearDown() override {
        DestroyWindow(parent_);
        DialogFixture::TearDown();
    }
    HWND parent_ = 0;
};

TEST_F(Panes, StatusPartsKeepTheirTexts) {
    HWND s = CreateWindowEx(0, kStatusBar, "", WS_CHILD | WS_VISIBLE, 0, 280, 400, 20, parent_, 9, 0, nullptr);
    // Each value is the right edge of a part in client coordinates, and -1 runs the last part to
    // the bar's end: the parts span 0 to 100, 100 to 250 and 250 to 400.
    const int32_t edges[] = {100, 250, -1};
    EXPECT_EQ(SendMessage(s, SB_SETPARTS, 3, intptr_t(edges)), 1);
    SendMessage(s, SB_SETTEXTA, 1, intptr_t("Page 2 of 7"));
    // The length leaves out the terminator: 11 characters here, hence the buffer of 12 below.
    EXPECT_EQ(SendMessage(s, SB_GETTEXTLENGTHA, 1, 0), 11);
    char text[12] = {};
    SendMessage(s, SB_GETTEXTA, 1, intptr_t(text));
    EXPECT_STREQ(text, "Page 2 of 7");
    // With three parts the valid indices are 0 to 2, so a text for part 5 is refused with 0.
    EXPECT_EQ(SendMessage(s, SB_SETTEXTA, 5, intptr_t("x")), 0);
    Rect r;
    EXPECT_EQ(SendMessage(s, SB_GETRECT, 2, intptr_t(&r)), 1);
    EXPECT_EQ(r.left, 250);
    EXPECT_EQ(r.right, 400);
}

TEST_F(Panes, ToolButtonsTellTheirCommandsWhileEnabled) {
    os::icon::Image img;
    img.width = img.height = 16, img.bitCount = 32;
    // 16 by 16 pixels make 256 entries of one opaque colour; the all-zero mask lets every pixel of
    // it show.
    img.colour.assign(256, 0xFF2040A0u);
    img.mask.assign(256, 0);
    os::Handle icon = os::icon::CreateIconFromImage(img);
    ASSERT_NE(icon, 0u);
    HIMAGELIST list = ImageList_Create(16, 16, 0, 2, 2);
    EXPECT_EQ(ImageList_AddIcon(list, icon), 0);
    EXPECT_EQ(ImageList_GetImageCount(list), 1);
    HWND t = CreateWindowEx(0, kToolBar, "", WS_CHILD | WS_VISIBLE, 0, 0, 400, 24, parent_, 8, 0, nullptr);
    SendMessage(t, TB_SETIMAGELIST, 0, intptr_t(list));
    TbButton b[3];
    b[0].image = 0, b[0].command = 100;
    b[1].style = TBSTYLE_SEP;
    b[2].image = 0, b[2].command = 101, b[2].style = TBSTYLE_CHECK;
    SendMessage(t, TB_ADDBUTTONSA, 3, intptr_t(b));
    // The separator counts as a button and takes index 1, so the check button is clicked as index
    // 2.
    EXPECT_EQ(SendMessage(t, TB_BUTTONCOUNT, 0, 0), 3);
    // Presses and releases at the middle of a button, found by index. The point is packed as mouse
    // messages carry it, x in the low word and y in the high word: a button spanning 0 to 24 both
    // ways gives (12, 12), or 0x000C000C.
    auto click = [&](int index) {
        Rect r;
        SendMessage(t, TB_GETITEMRECT, uintptr_t(index), intptr_t(&r));
        const intptr_t at = intptr_t(uint32_t(((r.left + r.right) / 2) | (((r.top + r.bottom) / 2) << 16)));
        SendMessage(t, WM_LBUTTONDOWN, MK_LBUTTON, at);
        SendMessage(t, WM_LBUTTONUP, 0, at);
    };
    click(0);
    click(2);
    // State messages name a button by its command id, 101, not by its index as TB_GETITEMRECT
    // does.
    EXPECT_EQ(SendMessage(t, TB_ISBUTTONCHECKED, 101, 0), 1);
    SendMessage(t, TB_ENABLEBUTTON, 100, 0);
    click(0);
    // Three clicks but two commands: the last one fell on button 100 after it was disabled.
    EXPECT_EQ(g_commands, (std::vector<uintptr_t>{100, 101}));
    // the bar paints its images
    os::gdi::HDC dc = os::gdi::GetDC(t);
    SendMessage(t, WM_PRINTCLIENT, dc, 0);
    Rect r;
    SendMessage(t, TB_GETITEMRECT, 0, intptr_t(&r));
    // Eight pixels in from the button's corner has to land inside the 16-pixel image. The fill has
    // red 0x20, green 0x40 and blue 0xA0, and a COLORREF keeps red in the lowest byte, so it reads
    // back as 0xA04020.
    EXPECT_EQ(os::gdi::GetPixel(dc, r.left + 8, r.top + 8) & 0xFFFFFF, 0xA04020u);   // 0xRRGGBB as a COLORREF
    os::gdi::ReleaseDC(t, dc);
    DestroyWindow(t);
    // The list outlives the tool bar that used it, so the first destroy succeeds; the second finds
    // a dead handle and fails.
    EXPECT_TRUE(ImageList_Destroy(list));
    EXPECT_FALSE(ImageList_Destroy(list));
    os::icon::DestroyIcon(icon);
}

TEST_F(Panes, TheTipFollowsThePointerOverItsTools) {
    HWND tip = CreateWindowEx(0, kToolTip, "", WS_POPUP, 0, 0, 10, 10, parent_, 0, 0, nullptr);
    TtToolInfo a;
    // No TTF_SUBCLASS here, so the tip sees only the mouse messages the test relays to it. The
    // rectangle is in the parent's client coordinates.
    a.window = parent_, a.id = 1, a.rect = Rect{0, 0, 50, 50}, a.text = "Zoom in";
    SendMessage(tip, TTM_ADDTOOLA, 0, intptr_t(&a));
    EXPECT_EQ(SendMessage(tip, TTM_GETTOOLCOUNT, 0, 0), 1);
    Message m;
    m.window = parent_, m.message = WM_MOUSEMOVE, m.lParam = intptr_t(10 | (10 << 16));
    SendMessage(tip, TTM_RELAYEVENT, 0, intptr_t(&m));
    EXPECT_TRUE(IsWindowVisible(tip));
    EXPECT_EQ(GetWindowText(tip), "Zoom in");
    m.lParam = intptr_t(100 | (100 << 16));
    SendMessage(tip, TTM_RELAYEVENT, 0, intptr_t(&m));
    EXPECT_FALSE(IsWindowVisible(tip));
    // A zero wParam switches the tip off; the same point that showed it before must now leave it
    // hidden.
    SendMessage(tip, TTM_ACTIVATE, 0, 0);
    m.lParam = intptr_t(10 | (10 << 16));
    SendMessage(tip, TTM_RELAYEVENT, 0, intptr_t(&m));
    EXPECT_FALSE(IsWindowVisible(tip));
    DestroyWindow(tip);
}


// A tool the tip watches itself: shown only once the pointer has rested for the delay, hidden
// on leaving or pressing; the window keeps its own procedure, and gets it back when the tip goes.
TEST_F(Panes, AWatchedToolShowsAfterTheDelayAndHidesOnLeaving) {
    ShowWindow(parent_, SW_SHOW);
    // Kept as the baseline: the procedure must differ from it while the tip watches and equal it
    // again once the tip is destroyed.
    const intptr_t own = GetWindowLongPtr(parent_, GWLP_WNDPROC);
    EXPECT_EQ(own, reinterpret_cast<intptr_t>(&Parent)) << "a class of RegisterClass answers its own procedure";
    HWND tip = CreateWindowEx(0, kToolTip, "", WS_POPUP | TTS_ALWAYSTIP, 0, 0, 10, 10, parent_, 0, 0, nullptr);
    TtToolInfoW a;
    // TTF_SUBCLASS has the tip put its own procedure in front of the window's, so it sees mouse
    // moves without TTM_RELAYEVENT.
    a.flags = TTF_SUBCLASS, a.window = parent_, a.rect = Rect{10, 10, 60, 40}, a.text = u"BLOCK: DOOR";
    TtToolInfoW b = a;
    b.rect = Rect{100, 10, 150, 40}, b.text = u"TEXT: \"abc\"";
    EXPECT_EQ(SendMessage(tip, TTM_ADDTOOLW, 0, intptr_t(&a)), 1);
    EXPECT_EQ(SendMessage(tip, TTM_ADDTOOLW, 0, intptr_t(&b)), 1);
    EXPECT_NE(GetWindowLongPtr(parent_, GWLP_WNDPROC), own);
    g_commands.clear();
    // Moves the pointer to a client point of the parent. Input takes screen coordinates, hence the
    // conversion, and the pump delivers the move so that the tip can react before the next check.
    auto rest = [&](int32_t x, int32_t y) {
        Point p{x, y};
        ClientToScreen(parent_, &p);
        input::MouseMove(p.x, p.y);
        PumpMessages();
    };
    rest(20, 20);
    EXPECT_FALSE(IsWindowVisible(tip));
    // Stops 50 short of the delay; the further 60 below ends 10 past it. Each advance needs a pump
    // after it for the tip to act on the elapsed time.
    os::clock::Advance(kToolTipInitialDelay - 50);
    PumpMessages();
    EXPECT_FALSE(IsWindowVisible(tip));
    os::clock::Advance(60);
    PumpMessages();
    EXPECT_TRUE(IsWindowVisible(tip));
    EXPECT_EQ(GetWindowText(tip), "BLOCK: DOOR");
    rest(120, 20);   // the other tool: hidden until its own delay ends
    EXPECT_FALSE(IsWindowVisible(tip));
    os::clock::Advance(kToolTipInitialDelay + 10);
    PumpMessages();
    EXPECT_EQ(GetWindowText(tip), "TEXT: \"abc\"");
    EXPECT_TRUE(IsWindowVisible(tip));
    // Outside both tools: x lies between 60 and 100, and y is below 40.
    rest(80, 80);
    EXPECT_FALSE(IsWindowVisible(tip));
    os::clock::Advance(kToolTipInitialDelay + 10);
    PumpMessages();
    EXPECT_FALSE(IsWindowVisible(tip)) << "nothing pending outside the tools";
    // The window's own messages still reach it.
    SendMessage(parent_, WM_COMMAND, 77, 0);
    EXPECT_EQ(g_commands, std::vector<uintptr_t>{77});
    DestroyWindow(tip);
    EXPECT_EQ(GetWindowLongPtr(parent_, GWLP_WNDPROC), own);
}

} // namespace
