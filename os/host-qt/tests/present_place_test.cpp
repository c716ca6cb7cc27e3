// Where the display shows what the layer places: a top-level window at its place, a combo
// box's dropped list right below its field as a popup no window manager moves, a centred
// dialog over its owner and kept above it; with no window manager and under openbox.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include <QGuiApplication>
#include <QWindow>

#include "display_script.h"
#include "os/controls.h"
#include "os/dialog.h"
#include "os/gdi.h"
#include "os/present.h"
#include "os/window.h"
#include "xvfb.h"

namespace {

namespace win = os::window;
namespace c = os::controls;

// The display window showing an os/ window: the shown top-level window of its title, or
// the one popup of that size.
QWindow* Shown(const std::string& title, win::HWND popup = 0) {
    // With a popup given, the title is ignored and the window is known by its tool tip type and
    // its size. A null result means not shown yet, and the script's checks answer it with false.
    for (QWindow* w : QGuiApplication::topLevelWindows()) {
        if (!w->isVisible()) continue;
        if (popup) {
            win::Rect r;
            // A client rectangle starts at 0, 0, so right and bottom are its width and height.
            win::GetClientRect(popup, &r);
            if ((w->flags() & Qt::WindowType_Mask) == Qt::ToolTip && w->width() == r.right && w->height() == r.bottom)
                return w;
        } else if (w->title().toStdString() == title) {
            return w;
        }
    }
    return nullptr;
}

// The id in decimal, a form that both xwininfo and xprop accept after -id.
std::string IdOf(QWindow* w) { return std::to_string(w->winId()); }

// The client area's corner on the screen, without the border and caption, to compare with the
// client position that WindowGeometry reads from the X server.
win::Point ClientOrigin(win::HWND h) {
    win::Point p{0, 0};
    win::ClientToScreen(h, &p);
    return p;
}

intptr_t FrameProc(win::HWND h, uint32_t m, uintptr_t wp, intptr_t lp) {
    if (m == win::WM_PAINT) xvfb::PaintWhite(h);
    return win::DefWindowProc(h, m, wp, lp);
}

// Gives 1 for WM_INITDIALOG and 0 for other messages, which leaves those to the dialog's default
// handling.
intptr_t PlainDialogProc(win::HWND, uint32_t m, uintptr_t, intptr_t) { return m == os::dialog::WM_INITDIALOG; }

// A dialog template of one caption and no controls, centred (DS_CENTER).
std::vector<uint8_t> CentredTemplate(const std::string& caption) {
    os::dialog::Template t;
    // No position is set, so the place the test measures comes from DS_CENTER. WS_VISIBLE is
    // absent too, which is why the script shows the dialog itself.
    t.style = win::WS_POPUP | win::WS_CAPTION | win::WS_SYSMENU | os::dialog::DS_MODALFRAME | os::dialog::DS_CENTER;
    t.cx = 160;
    t.cy = 80;
    t.caption = caption;
    return os::dialog::BuildTemplate(t);
}

// Global because the script's steps capture no pointer to it: they write their readings here and
// the test checks them after the loop.
struct Probe {
    std::string display;
    win::HWND frame = 0, combo = 0, dialog = 0;
    // The names ending in X hold what the X server reports; the Rects below hold what the layer
    // believes. The test compares the two.
    xvfb::Geometry frameX, listX, dialogX;
    win::Rect listRect, comboRect, frameRect, dialogRect;
    bool listOverride = false, dialogTransient = false;
    xvfb::Script script;
} g_run;

bool Turn(intptr_t) { return g_run.script.Turn(); }

// The parameter tells whether openbox runs on the display.
class PresentPlace : public ::testing::TestWithParam<bool> {};

TEST_P(PresentPlace, PopupsAndDialogsOpenWhereTheLayerPlacesThem) {
    const bool managed = GetParam();
    for (const char* tool : {"/usr/bin/xdotool", "/usr/bin/xwininfo", "/usr/bin/xprop"})
        if (!xvfb::Have(tool)) GTEST_SKIP() << tool << " missing";
    xvfb::Server x;
    if (!x.Start(1280, 1024)) GTEST_SKIP() << "no X server could be started";
    // Declared after the server so that it is destroyed first: openbox ends while its display
    // still exists. Without a Start its destructor does nothing.
    xvfb::WindowManager wm;
    if (managed && !wm.Start(x.Display())) GTEST_SKIP() << "openbox missing or not managing";
    const std::string runtime = xvfb::UseDisplay(x, "vxplace");
    ASSERT_TRUE(os::present::DisplayAvailable());

    win::RegisterClass("PresentPlaceFrame", FrameProc);
    // A reference, so what is set through r is what the steps see through g_run. The reset below
    // clears the script and readings of the previous parameter's run.
    Probe& r = g_run;
    r = Probe{};
    r.display = x.Display();
    r.frame = win::CreateWindowEx(0, "PresentPlaceFrame", "place frame", win::WS_OVERLAPPEDWINDOW | win::WS_VISIBLE,
                                  300, 200, 640, 480, 0, 0, 0, nullptr);
    ASSERT_NE(r.frame, 0u);
    r.combo = win::CreateWindowEx(0, c::kComboBox, "", win::WS_CHILD | win::WS_VISIBLE | c::CBS_DROPDOWNLIST, 40, 60,
                                  200, 150, r.frame, 7, 0, nullptr);
    ASSERT_NE(r.combo, 0u);
    for (const char* item : {"Group 3 fax", "Group 4 fax", "PackBits", "LZW"})
        win::SendMessage(r.combo, c::CB_ADDSTRING, 0, intptr_t(item));
    r.script.frame = r.frame;
    r.script.pause = 2000;
    const std::vector<uint8_t> dialogTemplate = CentredTemplate("place dialog");
    // Each step pairs an action with a check that holds once display and layer agree; the last has
    // an action only. A check overwrites its readings whenever it is called, so the assertions see
    // the latest ones.
    r.script.steps = {
        // The frame shows where the layer has its client area (or the layer follows the
        // window manager's choice).
        {[] {},
         [] {
             QWindow* w = Shown("place frame");
             if (!w) return false;
             g_run.frameX = xvfb::WindowGeometry(g_run.display, IdOf(w));
             // The layer's position is read afresh at each check, not taken as the 300, 200 asked
             // for, because a window manager may move the frame.
             const win::Point o = ClientOrigin(g_run.frame);
             return g_run.frameX.ok && g_run.frameX.x == o.x && g_run.frameX.y == o.y;
         }},
        {[] { win::SendMessage(g_run.combo, c::CB_SHOWDROPDOWN, 1, 0); },
         [] {
             // The dropped list is a top-level window without a handle of its own in this test, so
             // it is found as the visible one owned by the combo box.
             win::HWND list = 0;
             for (win::HWND h : win::TopLevelWindows())
                 if (win::IsWindowVisible(h) && win::GetOwner(h) == g_run.combo) list = h;
             QWindow* w = list ? Shown("", list) : nullptr;
             if (!w) return false;
             g_run.listX = xvfb::WindowGeometry(g_run.display, IdOf(w));
             win::GetWindowRect(list, &g_run.listRect);
             win::GetWindowRect(g_run.combo, &g_run.comboRect);
             g_run.listOverride = g_run.listX.overrideRedirect;
             return g_run.listX.ok && g_run.listX.x == g_run.listRect.left && g_run.listX.y == g_run.listRect.top;
         }},
        {[dialogTemplate] {
             // The list is closed first, so that it is not left open while the dialog is up.
             win::SendMessage(g_run.combo, c::CB_SHOWDROPDOWN, 0, 0);
             g_run.dialog = os::dialog::CreateDialogIndirectParam(dialogTemplate.data(), dialogTemplate.size(),
                                                                  g_run.frame, PlainDialogProc, 0, "place dialog");
             win::ShowWindow(g_run.dialog, win::SW_SHOWNORMAL);
         },
         [] {
             QWindow* w = Shown("place dialog");
             // The owner's display window is needed too, since its id is what the dialog's
             // WM_TRANSIENT_FOR must name.
             QWindow* f = Shown("place frame");
             if (!w || !f) return false;
             g_run.dialogX = xvfb::WindowGeometry(g_run.display, IdOf(w));
             win::GetWindowRect(g_run.dialog, &g_run.dialogRect);
             win::GetWindowRect(g_run.frame, &g_run.frameRect);
             std::string out;
             xvfb::Exec(g_run.display, {"xprop", "-id", IdOf(w), "WM_TRANSIENT_FOR"}, &out);
             char hex[32];
             // xprop prints window ids in hex, so the id is written that way before the search:
             // 4194314 becomes 0x40000a.
             snprintf(hex, sizeof hex, "0x%llx", static_cast<unsigned long long>(f->winId()));
             g_run.dialogTransient = out.find(hex) != std::string::npos;
             const win::Point o = ClientOrigin(g_run.dialog);
             return g_run.dialogX.ok && g_run.dialogX.x == o.x && g_run.dialogX.y == o.y;
         }},
        {[] { win::DestroyWindow(g_run.dialog); }},
    };
    ASSERT_EQ(os::present::Run(Turn, 0), 0);
    std::filesystem::remove_all(runtime);

    // Steps count from 0, so a stop at 1 means the dropped list did not show at its place. This
    // does not end the test, so the checks below still report and the frame is still destroyed.
    EXPECT_EQ(r.script.at, r.script.steps.size()) << "the run stopped at step " << r.script.at;
    const win::Point frameAt = ClientOrigin(r.frame);
    EXPECT_TRUE(r.frameX.ok);
    EXPECT_EQ(r.frameX.x, frameAt.x);
    EXPECT_EQ(r.frameX.y, frameAt.y);
    // Agreement alone would also pass if both sides said 0, 0, though the frame was asked for at
    // 300, 200.
    EXPECT_FALSE(r.frameX.x == 0 && r.frameX.y == 0) << "the frame shows at the screen's corner";
    // The list lies against the combo box's field, as wide as the box, where the X server has it.
    EXPECT_TRUE(r.listOverride) << "the dropped list is left to the window manager";
    EXPECT_EQ(r.listX.x, r.comboRect.left);
    // The list must start below the top of the box but no more than 30 pixels down, which puts it
    // right under the field.
    EXPECT_GT(r.listX.y, r.comboRect.top);
    EXPECT_LE(r.listX.y, r.comboRect.top + 30);
    EXPECT_EQ(r.listRect.right - r.listRect.left, r.comboRect.right - r.comboRect.left);
    // The dialog is centred over its owner and kept above it.
    const int fx = (r.frameRect.left + r.frameRect.right) / 2, fy = (r.frameRect.top + r.frameRect.bottom) / 2;
    const int dx = (r.dialogRect.left + r.dialogRect.right) / 2, dy = (r.dialogRect.top + r.dialogRect.bottom) / 2;
    // Halving whole numbers can drop half a pixel: edges at 300 and 941 give 620, not 620.5. Hence
    // the tolerance of 1.
    EXPECT_NEAR(dx, fx, 1);
    EXPECT_NEAR(dy, fy, 1);
    EXPECT_TRUE(r.dialogX.ok);
    EXPECT_TRUE(r.dialogTransient) << "the dialog is no transient window of its owner";
    // The combo box is a child of the frame and goes with it; the dialog was destroyed by the
    // script's last step.
    win::DestroyWindow(r.frame);
}

// Runs the test twice, as Bare with no window manager and as Openbox with one.
INSTANTIATE_TEST_SUITE_P(WindowManagers, PresentPlace, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& i) { return i.param ? "Openbox" : "Bare"; });

} // namespace
