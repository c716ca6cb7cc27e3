// A windowed control hosted in an os/ form on a display (Xvfb and xdotool): the presenter
// shows it, a Shift+click on it reaches the host's sink as the stock MouseDown with the
// clicked client point, and the display shows exactly the control's surface.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include <QGuiApplication>
#include <QWindow>

#include "os/activex.h"
#include "os/gdi.h"
#include "os/present.h"
#include "os/window.h"
#include "xvfb.h"

namespace {

namespace ax = os::activex;
namespace win = os::window;
using namespace os::com;

constexpr IID IID_ProbeEvents{0x3D0C9A51, 0x7E2B, 0x4C11, {0x8F, 0x3A, 0x12, 0x6B, 0x90, 0x4D, 0xE2, 0x77}};
// Left, top, right, bottom: a control of 160 by 100. Placement, the click and the crop of the
// screenshot all start from this one rectangle, so moving it keeps them in step.
constexpr win::Rect kPlace{40, 30, 200, 130}; // in the form's client area

// Two colours and a diagonal, so a shifted or scaled picture shows.
class PatternControl final : public ax::Control {
public:
    explicit PatternControl(IUnknown* outer) : Control(outer, IID_ProbeEvents, true) {}
    OS_COM_FORWARD_UNKNOWN

protected:
    // The control offers no interface of its own beyond what its base answers for.
    void* LookupOwn(const IID&) override { return nullptr; }
    // At 160 by 100 the colours meet at x = 80 and the diagonal runs from (0,0) to (99,99), ending
    // at the shorter side.
    void OnDraw(os::gdi::HDC dc, const win::Rect& r) override {
        os::gdi::HBRUSH left = os::gdi::CreateSolidBrush(0x3060C0), right = os::gdi::CreateSolidBrush(0x20B040);
        os::gdi::Rect a{0, 0, r.right / 2, r.bottom}, b{r.right / 2, 0, r.right, r.bottom};
        os::gdi::FillRect(dc, &a, left);
        os::gdi::FillRect(dc, &b, right);
        for (int i = 0; i < r.bottom && i < r.right; ++i) os::gdi::SetPixel(dc, i, i, 0x000000);
        os::gdi::DeleteObject(left);
        os::gdi::DeleteObject(right);
    }
};

// Shared by the idle call, the event sink and the test body: the first two fill it during the run,
// the body checks it afterwards.
struct Probe {
    std::string display, id, shot;
    int step = 0, rounds = 0;
    win::HWND form = 0;
    std::vector<std::vector<int32_t>> downs; // button, shift, x, y
    // Stays -1 when no screenshot was taken, so the check for 0 fails then too.
    int shotStatus = -1;
    win::HWND control = 0;
    std::vector<uint8_t> surface; // the control's, when the screenshot was taken
    int32_t sw = 0, sh = 0;
    uint32_t bits = 0;
} g_probe;

// Called once a round with one step at most; false asks for another round, true ends the run. A
// step whose condition is not yet met returns false and is tried again.
bool Script(intptr_t) {
    Probe& p = g_probe;
    if (++p.rounds > 3000 || !win::IsWindow(p.form)) return true;
    auto xdo = [&](std::vector<std::string> args) {
        args.insert(args.begin(), "xdotool");
        xvfb::Exec(p.display, args);
    };
    switch (p.step) {
    case 0:
        p.id = xvfb::FindWindow(p.display, "axform", 100);
        if (p.id.empty()) return false;
        xdo({"windowfocus", "--sync", p.id});
        // Form point (65, 47), which the control must report as its own (25, 17).
        xdo({"mousemove", "--window", p.id, std::to_string(kPlace.left + 25), std::to_string(kPlace.top + 17)});
        // Shift goes down and up in calls of its own, so it is held for the whole click.
        xdo({"keydown", "shift"});
        xdo({"click", "1"});
        xdo({"keyup", "shift"});
        p.step = 1;
        return false;
    case 1:
        if (p.downs.empty()) return false;
        // What the display shows of the form, as a plain PPM.
        p.shotStatus = xvfb::Exec(p.display, {"import", "-window", p.id, "-depth", "8", p.shot});
        // Read in the same turn as the screenshot, so both hold the same picture. Without a DC the
        // sizes stay 0 and the size checks fail.
        if (os::gdi::HDC dc = os::gdi::GetDC(p.control)) {
            os::gdi::GetSurfaceBits(dc, &p.surface, &p.sw, &p.sh, &p.bits);
            os::gdi::ReleaseDC(p.control, dc);
        }
        // Closing the display's windows winds up the run; step 2 only waits for that and tells the
        // test that every action was done.
        for (QWindow* w : QGuiApplication::topLevelWindows()) w->close();
        p.step = 2;
        return false;
    default:
        return false;
    }
}


TEST(PresentActiveX, HostedControlIsShownAndHearsAShiftClick) {
    if (!xvfb::Have("/usr/bin/xdotool") || !xvfb::Have("/usr/bin/import")) GTEST_SKIP() << "xdotool or import missing";
    xvfb::Server x;
    if (!x.Start()) GTEST_SKIP() << "no X server could be started";
    const std::string runtime = xvfb::UseDisplay(x, "vxax");
    ASSERT_TRUE(os::present::DisplayAvailable());

    win::RegisterClass("AxForm", nullptr);
    g_probe = Probe{};
    g_probe.display = x.Display();
    g_probe.shot = runtime + "/shot.ppm";
    // A popup without border or caption: client points are also points of the screenshot, which
    // the click and the pixel offsets rely on.
    g_probe.form = win::CreateWindowEx(0, "AxForm", "axform", win::WS_POPUP | win::WS_VISIBLE, 0, 0, 320, 200, 0, 0, 0,
                                       nullptr);
    ASSERT_NE(g_probe.form, 0u);
    Ptr<IUnknown> ctl;
    ASSERT_EQ(CreateObject<PatternControl>(nullptr, IID_IUnknown, ctl.put_void()), S_OK);
    {
        ax::Container box(g_probe.form);
        int site = box.Add(ctl.get(), kPlace);
        ASSERT_EQ(site, 0);
        // The arguments come as button, shift, x and y, the first two short and the last two long;
        // all are widened to one type for the comparison.
        box.Sink(site).On(ax::DISPID_MOUSEDOWN, [](std::vector<Variant>& a) {
            g_probe.downs.push_back({a[0].iVal, a[1].iVal, a[2].lVal, a[3].lVal});
        });
        Ptr<ax::IVxControl> c = ctl.As<ax::IVxControl>(ax::IID_IVxControl);
        g_probe.control = c->Window();
        ASSERT_NE(g_probe.control, 0u);
        win::SetFocus(g_probe.form);
        ASSERT_EQ(os::present::Run(Script, 0), 0);
    }
    const std::vector<uint8_t>& surface = g_probe.surface;
    const int32_t sw = g_probe.sw, sh = g_probe.sh;
    const uint32_t bits = g_probe.bits;
    ASSERT_EQ(g_probe.step, 2) << "the script stopped at step " << g_probe.step;
    ASSERT_EQ(g_probe.downs.size(), 1u);
    EXPECT_EQ(g_probe.downs[0], (std::vector<int32_t>{ax::BUTTON_LEFT, ax::SHIFT_MASK, 25, 17}));

    ASSERT_EQ(g_probe.shotStatus, 0);
    int w = 0, h = 0;
    std::vector<uint8_t> rgb;
    ASSERT_TRUE(xvfb::ReadPpm(g_probe.shot, &w, &h, &rgb));
    // These size checks end the test on failure, as the loop below indexes both buffers without
    // bounds checks.
    ASSERT_GE(w, kPlace.right);
    ASSERT_GE(h, kPlace.bottom);
    ASSERT_EQ(sw, kPlace.right - kPlace.left);
    ASSERT_EQ(sh, kPlace.bottom - kPlace.top);
    ASSERT_EQ(bits, 32u);
    int wrong = 0;
    for (int y = 0; y < sh; ++y)
        for (int xx = 0; xx < sw; ++xx) {
            const uint8_t* s = &surface[(size_t(y) * size_t(sw) + size_t(xx)) * 4]; // B, G, R, -
            // Surface pixel (0,0) pairs with screenshot pixel (40,30): in a picture 320 wide that
            // is byte (30 * 320 + 40) * 3 = 28920.
            const uint8_t* d = &rgb[(size_t(y + kPlace.top) * size_t(w) + size_t(xx + kPlace.left)) * 3];
            wrong += s[2] != d[0] || s[1] != d[1] || s[0] != d[2];
        }
    EXPECT_EQ(wrong, 0) << "pixels of the control's area differ from its surface";
    std::filesystem::remove_all(runtime);
}

} // namespace
