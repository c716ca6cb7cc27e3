// The image button on a window of its own: its frames, colours, text and icon in pixels as
// it rests, is hovered and is pressed; the repeated click while held; the drop-down menu,
// check-box mode, and a link that opens only a file of ours by absolute path.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <unistd.h>
#include <vector>

#include "cdl_imagebutton.h"
#include "os/clock.h"
#include "os/controls.h"
#include "os/gdi.h"
#include "os/icon.h"
#include "os/journal.h"
#include "os/menu.h"
#include "os/window.h"
#include "temp_dir.h"

namespace {

namespace ow = os::window;
namespace oc = os::controls;
namespace og = os::gdi;
using vx::cdl::SImageButton;

// Each test subclasses a real button on a popup, sends it the messages a mouse or dialog would,
// and reads the outcome from painted pixels, from the button object's own fields or from the
// journal. ParentProc records the commands that reach the popup in g_commands, which outlives a
// test, so SetUp empties it together with the journal and the queued menu answers. Time is
// virtual: the repeat while held is observed by advancing the clock and then pumping messages.
std::vector<uint32_t> g_commands;   // id | code << 16
intptr_t ParentProc(ow::HWND h, uint32_t m, uintptr_t wp, intptr_t lp) {
    // The whole wParam is kept: control id in the low word, notification code in the high word. A
    // menu command has code 0, so it is stored as its bare id, such as 502.
    if (m == ow::WM_COMMAND) g_commands.push_back(uint32_t(wp));
    return ow::DefWindowProc(h, m, wp, lp);
}

constexpr uint32_t kId = 77;
// A COLORREF keeps red in the low byte, the reverse of the ARGB values the icons below use: icon
// pixel 0xFFFF0000 reads back as kRed, 0x0000FF.
constexpr og::COLORREF kRed = 0x0000FF, kGreen = 0x00FF00, kBlue = 0xFF0000, kYellow = 0x00FFFF;

class ImageButtonWindows : public ::testing::Test {
protected:
    void SetUp() override {
        os::clock::UseVirtualClock();
        os::journal::Clear();
        os::menu::ClearPopupAnswers();
        g_commands.clear();
        ow::RegisterClass("VxImageButtonParent", &ParentProc);
        parent_ = ow::CreateWindowEx(0, "VxImageButtonParent", "", ow::WS_POPUP | ow::WS_VISIBLE, 100, 100, 200, 100, 0,
                                     0, 0, nullptr);
    }
    void TearDown() override {
        // Destroying the parent takes any remaining child with it. The queue is emptied afterwards
        // so that no message for a dead window reaches the next test.
        ow::DestroyWindow(parent_);
        ow::ClearQueue();
    }
    // The fixed size of 60 by 30 makes the client area 0..59 by 0..29. The corner (59, 29), the
    // middle (30, 15) and the loops in Count depend on it.
    ow::HWND Make(uint32_t style, const char* text = "") {
        return ow::CreateWindowEx(0, oc::kButton, text, ow::WS_CHILD | ow::WS_VISIBLE | style, 10, 10, 60, 30, parent_,
                                  kId, 0, nullptr);
    }
    // WM_PRINTCLIENT paints synchronously into the given DC, so the pixel shows the state at this
    // moment without a WM_PAINT being pumped. The mask drops the top byte, which is no part of the
    // colour.
    static og::COLORREF Pixel(ow::HWND b, int32_t x, int32_t y) {
        og::HDC dc = og::GetDC(b);
        ow::SendMessage(b, oc::WM_PRINTCLIENT, dc, 0);
        const og::COLORREF c = og::GetPixel(dc, x, y) & 0xFFFFFF;
        og::ReleaseDC(b, dc);
        return c;
    }
    // Counts the pixels of one exact colour over the whole button. It serves for text, where the
    // position of a glyph's pixels depends on the font.
    static int32_t Count(ow::HWND b, og::COLORREF colour) {
        og::HDC dc = og::GetDC(b);
        ow::SendMessage(b, oc::WM_PRINTCLIENT, dc, 0);
        int32_t n = 0;
        for (int32_t y = 0; y < 30; ++y)
            for (int32_t x = 0; x < 60; ++x) n += (og::GetPixel(dc, x, y) & 0xFFFFFF) == colour;
        og::ReleaseDC(b, dc);
        return n;
    }
    // Packs a mouse position as lParam, x low and y high: (200, 10) gives 0x000A00C8. Coordinates
    // must not be negative, as the sign bits of x would spill into y.
    static intptr_t At(int32_t x, int32_t y) { return intptr_t(uint32_t(x) | (uint32_t(y) << 16)); }
    // Sends press and release directly and pumps nothing, so a caller that expects a posted result
    // must run PumpMessages itself.
    static void Click(ow::HWND b) {
        ow::SendMessage(b, ow::WM_LBUTTONDOWN, ow::MK_LBUTTON, At(5, 5));
        ow::SendMessage(b, ow::WM_LBUTTONUP, 0, At(5, 5));
    }
    // Matches id and code together, so a command chosen from the drop-down menu is not taken for a
    // click.
    uint32_t Clicks() const {
        uint32_t n = 0;
        for (uint32_t c : g_commands) n += c == (kId | (uint32_t(oc::BN_CLICKED) << 16));
        return n;
    }
    ow::HWND parent_ = 0;
};

TEST_F(ImageButtonWindows, FramesAndColoursFollowRestHoverAndPress) {
    ow::HWND h = Make(oc::BS_PUSHBUTTON);
    SImageButton b;
    b.Subclass(h);
    // Subclass swaps the push-button type for owner-draw. The type is a single value in the bits
    // of BS_TYPEMASK, so it has to be compared under that mask.
    EXPECT_EQ(uint32_t(ow::GetWindowLong(h, ow::GWL_STYLE)) & oc::BS_TYPEMASK, uint32_t(oc::BS_OWNERDRAW));
    b.SetColor(0, kGreen, false);   // background-in
    b.SetColor(2, kRed, false);     // background-out
    b.hoverWhenInactive = true;

    // Flat and resting: the out colour to the edge, no frame.
    EXPECT_EQ(Pixel(h, 30, 15), kRed);
    EXPECT_EQ(Pixel(h, 0, 0), kRed);
    // Hovered: the in colour inside a raised one-pixel border.
    ow::SendMessage(h, ow::WM_MOUSEMOVE, 0, At(20, 10));
    EXPECT_TRUE(b.mouseOver);
    EXPECT_EQ(Pixel(h, 30, 15), kGreen);
    // Light at the upper left and shadow at the lower right make the border look raised; pressing
    // exchanges the two.
    EXPECT_EQ(Pixel(h, 0, 0), oc::GetSysColor(oc::COLOR_BTNHIGHLIGHT));
    EXPECT_EQ(Pixel(h, 59, 29), oc::GetSysColor(oc::COLOR_BTNSHADOW));
    // Pressed: the border sinks.
    ow::SendMessage(h, oc::BM_SETSTATE, 1, 0);
    EXPECT_EQ(Pixel(h, 0, 0), oc::GetSysColor(oc::COLOR_BTNSHADOW));
    EXPECT_EQ(Pixel(h, 59, 29), oc::GetSysColor(oc::COLOR_BTNHIGHLIGHT));
    ow::SendMessage(h, oc::BM_SETSTATE, 0, 0);
    // The pointer leaves: resting again.
    ow::SendMessage(h, ow::WM_MOUSEMOVE, 0, At(200, 10));
    // x = 200 lies beyond the 60-pixel width, so a move with an outside position ends the hover by
    // itself, without a leave message.
    EXPECT_FALSE(b.mouseOver);
    EXPECT_EQ(Pixel(h, 0, 0), kRed);
    ow::SendMessage(h, ow::WM_MOUSEMOVE, 0, At(20, 10));
    ow::SendMessage(h, 0x02A3, 0, 0);   // WM_MOUSELEAVE
    EXPECT_FALSE(b.mouseOver);

    // Not flat: the 3-D frame, highlight over dark shadow; pressed, a shadow frame.
    b.SetState(false, false);
    EXPECT_EQ(Pixel(h, 0, 0), oc::GetSysColor(oc::COLOR_BTNHIGHLIGHT));
    EXPECT_EQ(Pixel(h, 59, 29), oc::GetSysColor(oc::COLOR_3DDKSHADOW));
    // The 3-D frame is two pixels deep at the lower right: dark shadow at (59, 29), then plain
    // shadow one pixel further in.
    EXPECT_EQ(Pixel(h, 58, 28), oc::GetSysColor(oc::COLOR_BTNSHADOW));
    ow::SendMessage(h, oc::BM_SETSTATE, 1, 0);
    EXPECT_EQ(Pixel(h, 0, 0), oc::GetSysColor(oc::COLOR_BTNSHADOW));
    EXPECT_EQ(Pixel(h, 59, 29), oc::GetSysColor(oc::COLOR_BTNSHADOW));
    EXPECT_EQ(Pixel(h, 30, 15), kGreen);   // pressed takes the in colour
    ow::SendMessage(h, oc::BM_SETSTATE, 0, 0);
    // A default button gets a black frame outside its 3-D one.
    b.isDefault = true;
    EXPECT_EQ(Pixel(h, 0, 0), 0u);
    // The black frame takes the outermost pixel and pushes the 3-D frame in by one, so the
    // highlight seen at (0, 0) before is now at (1, 1).
    EXPECT_EQ(Pixel(h, 1, 1), oc::GetSysColor(oc::COLOR_BTNHIGHLIGHT));
    // Owner-draw has displaced the default-button type in the style, so a dialog can learn of the
    // default state only through this answer.
    EXPECT_EQ(ow::SendMessage(h, oc::WM_GETDLGCODE, 0, 0) & oc::DLGC_DEFPUSHBUTTON, intptr_t(oc::DLGC_DEFPUSHBUTTON));
    // The button object is a local and ends with the test body, before TearDown. The window is
    // destroyed here so that it goes first.
    ow::DestroyWindow(h);
}

TEST_F(ImageButtonWindows, TextInItsForegroundAndTheIconByItsSlot) {
    ow::HWND h = Make(oc::BS_PUSHBUTTON, "Go");
    SImageButton b;
    b.Subclass(h);
    b.hoverWhenInactive = true;
    b.SetColor(3, kBlue, false);     // foreground-out
    b.SetColor(1, kYellow, false);   // foreground-in
    EXPECT_GT(Count(h, kBlue), 5);
    EXPECT_EQ(Count(h, kYellow), 0);
    ow::SendMessage(h, ow::WM_MOUSEMOVE, 0, At(20, 10));
    EXPECT_EQ(Count(h, kBlue), 0);
    EXPECT_GT(Count(h, kYellow), 5);
    // The hover has to end before the shadow pixels are counted: a raised border is drawn partly
    // in that same colour and would be counted as text.
    ow::SendMessage(h, ow::WM_MOUSEMOVE, 0, At(200, 10));
    // Disabled: embossed, in neither foreground.
    ow::EnableWindow(h, false);
    EXPECT_EQ(Count(h, kBlue), 0);
    EXPECT_GT(Count(h, oc::GetSysColor(oc::COLOR_BTNSHADOW)), 5);
    ow::EnableWindow(h, true);

    // Icons without text: the second while resting, the normal one while hovered.
    ow::SetWindowText(h, "");
    // Makes a 16 by 16 icon of one colour, hence 256 entries. The mask is zero throughout, so
    // every pixel is opaque and any point inside the icon shows the colour.
    auto icon = [](uint32_t argb) {
        os::icon::Image img;
        img.width = img.height = 16, img.bitCount = 32;
        img.colour.assign(256, argb);
        img.mask.assign(256, 0);
        return os::icon::CreateIconFromImage(img);
    };
    ASSERT_EQ(b.SetIcons(icon(0xFF00FF00u), icon(0xFFFF0000u)), 0);   // green normal, red second
    EXPECT_EQ(b.images[0].width, 16);
    // (60 - 16) / 2 = 22 and (30 - 16) / 2 = 7 give the upper left corner; x = 20 in the next
    // check is just left of the icon and shows the background.
    EXPECT_EQ(Pixel(h, 30, 15), kRed);   // centred: 22..37 by 7..22
    EXPECT_EQ(Pixel(h, 20, 15), oc::GetSysColor(oc::COLOR_BTNFACE));
    ow::SendMessage(h, ow::WM_MOUSEMOVE, 0, At(20, 10));
    EXPECT_EQ(Pixel(h, 30, 15), kGreen);
    // Pressed, the image moves one pixel right and down.
    ow::SendMessage(h, oc::BM_SETSTATE, 1, 0);
    // The icon now covers 23..38 by 8..23. Its old corner (22, 7) shows the background-in colour
    // of slot 0, and its new last pixel is (38, 23).
    EXPECT_EQ(Pixel(h, 22, 7), b.colours[0]);
    EXPECT_EQ(Pixel(h, 38, 23), kGreen);
    ow::DestroyWindow(h);
}

TEST_F(ImageButtonWindows, HoldingRepeatsTheClickAfterHalfASecondThenEveryTenth) {
    ow::HWND h = Make(oc::BS_PUSHBUTTON);
    SImageButton b;
    b.Subclass(h);
    ow::SendMessage(h, ow::WM_LBUTTONDOWN, ow::MK_LBUTTON, At(5, 5));
    // Advancing the clock only makes a timer due; the pump is what delivers it to the button.
    auto wait = [](uint64_t ms) {
        os::clock::Advance(ms);
        ow::PumpMessages();
    };
    // Waiting 499 and then 1 ms pins the first repeat to exactly 500 ms; 99 and 1 do the same for
    // the interval of 100.
    wait(499);
    EXPECT_EQ(Clicks(), 0u);
    wait(1);
    EXPECT_EQ(Clicks(), 1u);
    wait(99);
    EXPECT_EQ(Clicks(), 1u);
    wait(1);
    EXPECT_EQ(Clicks(), 2u);
    wait(100);
    EXPECT_EQ(Clicks(), 3u);
    EXPECT_EQ(b.repeat, 3);
    // Slid off the button: it is not pushed, so the timer sends nothing.
    ow::SendMessage(h, ow::WM_MOUSEMOVE, ow::MK_LBUTTON, At(200, 5));
    wait(100);
    EXPECT_EQ(Clicks(), 3u);
    ow::SendMessage(h, ow::WM_MOUSEMOVE, ow::MK_LBUTTON, At(5, 5));
    // One interval is enough after sliding back: the timer kept running while the pointer was
    // away, so the first delay of 500 ms is not repeated.
    wait(100);
    EXPECT_EQ(Clicks(), 4u);
    // Released: the click of the release itself, then nothing more.
    ow::SendMessage(h, ow::WM_LBUTTONUP, 0, At(5, 5));
    EXPECT_EQ(Clicks(), 5u);
    // Long enough for ten more ticks, so a timer that survived the release would show up in the
    // count.
    wait(1000);
    EXPECT_EQ(Clicks(), 5u);
    // A new press starts the count again.
    ow::SendMessage(h, ow::WM_LBUTTONDOWN, ow::MK_LBUTTON, At(5, 5));
    EXPECT_EQ(b.repeat, 0);
    ow::SendMessage(h, ow::WM_LBUTTONUP, 0, At(5, 5));
    ow::DestroyWindow(h);
}

TEST_F(ImageButtonWindows, AClickDropsTheMenuBelowOrTogglesInCheckBoxMode) {
    ow::HWND h = Make(oc::BS_PUSHBUTTON);
    SImageButton b;
    b.Subclass(h);
    os::Handle menu = os::menu::CreatePopupMenu();
    os::menu::AppendMenu(menu, 0, 501, "First");
    os::menu::AppendMenu(menu, 0, 502, "Second");
    b.SetMenu(menu, 0);
    // The answer must be queued before the click, because the menu opens and takes its choice
    // while the click is being handled.
    os::menu::QueuePopupAnswer(502);
    Click(h);
    ow::PumpMessages();
    const auto popups = os::journal::Of("popup");
    ASSERT_EQ(popups.size(), 1u);
    ow::Rect w;
    ow::GetWindowRect(h, &w);
    // The menu is placed in screen coordinates at the button's lower left corner: parent 100,100
    // plus child 10,10 plus height 30 gives 110,140.
    EXPECT_NE(popups[0].text.find("at " + std::to_string(w.left) + "," + std::to_string(w.bottom)), std::string::npos)
        << popups[0].text;
    EXPECT_NE(std::find(g_commands.begin(), g_commands.end(), 502u), g_commands.end());
    EXPECT_FALSE(b.menuOpen);
    ow::DestroyWindow(h);

    ow::HWND c = Make(oc::BS_AUTOCHECKBOX);
    SImageButton check;
    check.Subclass(c);
    // Subclass derives check mode from the button's original type.
    EXPECT_TRUE(check.checkMode);
    check.SetColor(0, kGreen, false);
    check.SetColor(2, kRed, false);
    EXPECT_EQ(Pixel(c, 30, 15), kRed);
    Click(c);
    EXPECT_TRUE(check.checked);
    EXPECT_EQ(Pixel(c, 30, 15), kGreen);   // a checked button stays pressed
    Click(c);
    EXPECT_FALSE(check.checked);
    check.SetColor(4, kBlue, false);   // the click gave it the focus
    // With the focus and not pressed, the background comes from slot 4 instead of slot 2, which is
    // still red.
    EXPECT_EQ(Pixel(c, 30, 15), kBlue);
    ow::DestroyWindow(c);
}

TEST_F(ImageButtonWindows, ALinkOpensOnlyAFileOfOursByAbsolutePath) {
    ow::HWND h = Make(oc::BS_PUSHBUTTON);
    SImageButton b;
    b.Subclass(h);
    std::string dir = vxtest::MakeTempDir("vx_imagebutton_");
    ASSERT_FALSE(dir.empty());
    const std::string file = dir + "/manual.html";
    std::FILE* f = std::fopen(file.c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fputs("<p>manual</p>", f);
    std::fclose(f);
    // One link for each reason to refuse: a web address, a relative path, a missing file, a
    // directory, shell text and something shaped like an option.
    const std::u16string refused[] = {u"https://example.invalid/x", u"manual.html", u"/nowhere/manual.html",
                                      u"/tmp", u"$(touch /tmp/x)", u"-rf"};
    for (const std::u16string& link : refused) {
        b.SetLink(link.c_str());
        Click(h);
    }
    EXPECT_TRUE(os::journal::Of("help").empty());
    EXPECT_TRUE(os::journal::Of("spawn").empty());
    // Widens byte by byte, which is right for an ASCII path.
    b.SetLink(std::u16string(file.begin(), file.end()).c_str());
    Click(h);
    const auto help = os::journal::Of("help");
    // The refused links left no entry, so the single one here belongs to the file.
    ASSERT_EQ(help.size(), 1u);
    EXPECT_NE(help[0].text.find(file), std::string::npos);
    EXPECT_TRUE(os::journal::Of("spawn").empty());   // headless: no viewer started
    std::remove(file.c_str());
    // rmdir removes only an empty directory, so the file has to go first.
    rmdir(dir.c_str());
    ow::DestroyWindow(h);
}

} // namespace
