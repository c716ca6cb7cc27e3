// Input on a display (Xvfb and xdotool) reaches the presented window as the layer's
// messages: a click at client (100, 80) with its key flags, a wheel notch, a key and its
// character, a resize; the close box asks the window, which decides.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <vector>

#include <QGuiApplication>
#include <QWindow>

#include "os/gdi.h"
#include "os/journal.h"
#include "os/present.h"
#include "os/window.h"
#include "display_script.h"
#include "xvfb.h"

namespace {

namespace win = os::window;

// One message as ProbeProc received it, with both parameters kept raw so that the checks after the
// run can unpack them.
struct Seen {
    uint32_t message;
    uintptr_t wParam;
    intptr_t lParam;
};

// Shared by ProbeProc, which fills seen, Script, which waits on it, and the test, which checks it
// once the loop has ended.
struct Probe {
    std::vector<Seen> seen;
    std::string display, id;
    int step = 0;
    int rounds = 0;
    win::HWND window = 0;
} g_probe;

bool Has(uint32_t message) {
    for (const Seen& s : g_probe.seen)
        if (s.message == message) return true;
    return false;
}

// The input messages are recorded and answered with 0, so they do not go on to DefWindowProc.
intptr_t ProbeProc(win::HWND h, uint32_t message, uintptr_t wParam, intptr_t lParam) {
    switch (message) {
    case win::WM_LBUTTONDOWN:
    case win::WM_LBUTTONUP:
    case win::WM_MOUSEWHEEL:
    case win::WM_KEYDOWN:
    case win::WM_CHAR:
    case win::WM_SIZE:
        g_probe.seen.push_back({message, wParam, lParam});
        return 0;
    case win::WM_PAINT:
        xvfb::PaintWhite(h);
        return win::DefWindowProc(h, message, wParam, lParam);
    // Destroying the window here makes IsWindow false, which ends Script at its next call and is
    // what the test's last check looks for.
    case win::WM_CLOSE:
        win::DestroyWindow(h);
        return 0;
    default:
        return win::DefWindowProc(h, message, wParam, lParam);
    }
}

// One step of the script per round of the loop, each once the last one's message came.
bool Script(intptr_t) {
    Probe& p = g_probe;
    // The script is over once the window is gone, or on call 2001, so a message that does not
    // arrive cannot keep it waiting for good.
    if (++p.rounds > 2000 || !win::IsWindow(p.window)) return true;
    auto xdo = [&](std::vector<std::string> args) {
        args.insert(args.begin(), "xdotool");
        xvfb::Exec(p.display, args);
    };
    switch (p.step) {
    case 0:
        // With a limit of 100 ms FindWindow searches just once per call, so a window not yet shown
        // is looked for again in the next round.
        p.id = xvfb::FindWindow(p.display, "probe", 100);
        if (p.id.empty()) return false;
        // The focus has to be on the window before step 2 types, because a plain xdotool key goes
        // to whatever holds it.
        xdo({"windowfocus", "--sync", p.id});
        xdo({"mousemove", "--window", p.id, "100", "80", "click", "1"});
        p.step = 1;
        return false;
    case 1:
        // Waiting for the release, not the press, leaves the button up before the wheel turns.
        if (!Has(win::WM_LBUTTONUP)) return false;
        // X reports the wheel as buttons: 4 is one notch up, hence the positive 120 checked below.
        xdo({"click", "4"});
        p.step = 2;
        return false;
    case 2:
        if (!Has(win::WM_MOUSEWHEEL)) return false;
        xdo({"key", "a"});
        p.step = 3;
        return false;
    case 3:
        if (!Has(win::WM_CHAR)) return false;
        xdo({"windowsize", p.id, "500", "400"});
        p.step = 4;
        return false;
    case 4:
        if (!Has(win::WM_SIZE)) return false;
        // The display window's close: the os/ window hears WM_CLOSE and destroys itself.
        for (QWindow* w : QGuiApplication::topLevelWindows()) w->close();
        p.step = 5;
        return false;
    // Step 5 has nothing left to send; it waits for the IsWindow test above to see the window
    // destroyed.
    default:
        return false;
    }
}

TEST(PresentInput, DisplayInputReachesTheWindowAsTheLayersMessages) {
    if (!xvfb::Have("/usr/bin/xdotool")) GTEST_SKIP() << "xdotool missing";
    xvfb::Server x;
    if (!x.Start()) GTEST_SKIP() << "no X server could be started";
    // This sets DISPLAY for the process, so it must come before the first call that looks for a
    // display.
    const std::string runtime = xvfb::UseDisplay(x, "vxpresent");
    ASSERT_TRUE(os::present::DisplayAvailable());
    win::RegisterClass("PresentProbe", ProbeProc);
    // Reset before the window is created, as ProbeProc may already record messages during
    // creation.
    g_probe = Probe{};
    g_probe.display = x.Display();
    g_probe.window = win::CreateWindowEx(0, "PresentProbe", "probe", win::WS_POPUP | win::WS_VISIBLE, 0, 0, 400, 300,
                                         0, 0, 0, nullptr);
    ASSERT_NE(g_probe.window, 0u);
    win::SetFocus(g_probe.window);
    ASSERT_EQ(os::present::Run(Script, 0), 0);
    std::filesystem::remove_all(runtime);

    ASSERT_EQ(g_probe.step, 5) << "the script stopped at step " << g_probe.step;
    // Without a match the result is all zeros. Zero is also the wParam expected of WM_LBUTTONUP,
    // but reaching step 5 proves that message came.
    auto first = [](uint32_t message) {
        for (const Seen& s : g_probe.seen)
            if (s.message == message) return s;
        return Seen{0, 0, 0};
    };
    const Seen down = first(win::WM_LBUTTONDOWN);
    // The low word is x and the high word y: 80 * 65536 + 100 is 0x500064, the value the journal
    // line below also holds.
    EXPECT_EQ(down.lParam & 0xFFFF, 100);
    EXPECT_EQ(down.lParam >> 16 & 0xFFFF, 80);
    EXPECT_EQ(down.wParam, uintptr_t(win::MK_LBUTTON));
    EXPECT_EQ(first(win::WM_LBUTTONUP).wParam, 0u);
    // The high word is signed, so the cast matters: a notch down would be -120, not 65416.
    EXPECT_EQ(int16_t(first(win::WM_MOUSEWHEEL).wParam >> 16 & 0xFFFF), 120);
    // WM_KEYDOWN carries the key's code, which for letters is the capital (65), while WM_CHAR
    // carries the character typed (97).
    EXPECT_EQ(first(win::WM_KEYDOWN).wParam, uintptr_t('A'));
    EXPECT_EQ(first(win::WM_CHAR).wParam, uintptr_t('a'));
    // The journal traces the press the display fed in to the window that heard it.
    char press[64];
    snprintf(press, sizeof press, "%u 0x0201 0x1 0x500064", unsigned(g_probe.window));
    bool journalled = false;
    for (const auto& e : os::journal::Of("input")) journalled |= e.text == press;
    EXPECT_TRUE(journalled) << press;
    bool sized = false;
    // One match among the recorded sizes is enough, since a WM_SIZE of another size may come as
    // well.
    for (const Seen& s : g_probe.seen)
        sized |= s.message == win::WM_SIZE && (s.lParam & 0xFFFF) == 500 && (s.lParam >> 16 & 0xFFFF) == 400;
    EXPECT_TRUE(sized) << "no WM_SIZE of 500 x 400";
    EXPECT_FALSE(win::IsWindow(g_probe.window)) << "the display's close did not reach the window";
}

} // namespace
