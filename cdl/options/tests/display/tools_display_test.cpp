// The Tools group on a display (Xvfb) through the presenter: xdotool picks a colour on the
// Global page and opens the Box page, whose outline list shows that colour and whose fill
// sample is drawn in its screen value.
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

#include "dlg_testutil.h"
#include "options_on_display.h"
#include "os/controls.h"
#include "os/gdi.h"
#include "os/present.h"
#include "vx/cfg.h"
#include "vx/cfg_rec.h"
#include "vx/sel_clor.h"
#include "vx/stubs.h"
#include "xvfb.h"

namespace {

using namespace dlgtest;
namespace ow = os::window;
namespace oc = os::controls;

struct Steps {
    std::string display, shot, id;
    int state = 0, turns = 0, wait = 0, reached = 0;
    ow::HWND dialog = 0, combo = 0;
    intptr_t globalColour = -1, boxOutline = -1;
    int samplePixels = 0;
} g_run;

// A control of the page on show.
ow::HWND Item(int32_t id) { return optdisplay::ShownItem(g_run.dialog, id); }

// A point of a control, in the dialog window's coordinates for xdotool.
std::vector<std::string> At(ow::HWND control, int dy = -1) {
    ow::Rect r;
    ow::GetWindowRect(control, &r);
    ow::Point base{0, 0};
    ow::ClientToScreen(g_run.dialog, &base);
    const int y = dy >= 0 ? r.top + dy : (r.top + r.bottom) / 2;
    return {std::to_string((r.left + r.right) / 2 - base.x), std::to_string(y - base.y)};
}
void ClickAt(ow::HWND control, int dy = -1) {
    std::vector<std::string> p = At(control, dy);
    Xdo(g_run.display, {"mousemove", "--window", g_run.id, p[0], p[1], "click", "1"});
}

intptr_t Selected(ow::HWND combo) {
    const intptr_t at = ow::SendMessage(combo, oc::CB_GETCURSEL, 0, 0);
    return at < 0 ? -1 : ow::SendMessage(combo, oc::CB_GETITEMDATA, uintptr_t(at), 0);
}

// Pixels of one screen colour inside a control, from the screenshot.
int PixelsOf(ow::HWND control, uint32_t rgb) {
    int x = 0, y = 0;
    WindowOrigin(g_run.display, g_run.id, &x, &y);
    ow::Rect r;
    ow::GetWindowRect(control, &r);
    ow::Point base{0, 0};
    ow::ClientToScreen(g_run.dialog, &base);
    r = {r.left - base.x + x, r.top - base.y + y, r.right - base.x + x, r.bottom - base.y + y};
    char cmd[512];
    snprintf(cmd, sizeof cmd, "convert '%s' -crop %dx%d+%d+%d +repage -depth 8 txt:- 2>/dev/null | grep -ci '#%06X'",
             g_run.shot.c_str(), r.right - r.left, r.bottom - r.top, r.left, r.top, unsigned(rgb));
    FILE* p = popen(cmd, "r");
    int n = 0;
    if (p && fscanf(p, "%d", &n) != 1) n = 0;
    if (p) pclose(p);
    return n;
}

// Clicks the list row of a label where the list draws it.
void ClickRow(const std::string& label) {
    ow::Rect row{};
    if (optdisplay::PageRow(g_run.dialog, label, &row) >= 0)
        ClickAt(ow::GetDlgItem(g_run.dialog, optdisplay::kPageList), (row.top + row.bottom) / 2 + 1);
}

bool Script(intptr_t) {
    Steps& r = g_run;
    static auto deadline = std::chrono::steady_clock::now();
    if (r.turns++ == 0) deadline = std::chrono::steady_clock::now() + std::chrono::seconds(25);
    if (std::chrono::steady_clock::now() > deadline) {
        // Ends the dialog first: the presenter must not stop under its loop.
        if (r.dialog && ow::IsWindow(r.dialog)) ow::PostMessage(r.dialog, ow::WM_COMMAND, 2, 0);
        return r.state == 9;
    }
    usleep(1000);
    switch (r.state) {
    case 0:
        r.state = 1;
        CDL_Options(VXLPARAM(1), static_cast<COM_GUI*>(nullptr), 4, 253);   // the Global page first
        r.reached = r.reached ? r.reached : r.state;
        r.state = 9;
        return true;
    case 1: {
        ow::HWND d = ShownDialog(r.display, "Options", &r.id);
        if (!d) return false;
        r.dialog = d;
        r.wait = r.turns + 200;
        r.state = 2;
        return false;
    }
    case 2:   // the colour list takes the focus; the arrow keys pick its third colour
        if (r.turns < r.wait || !(r.combo = Item(1001))) return false;
        // The keys go to the control with the focus.
        ow::SetFocus(r.combo);
        Xdo(g_run.display, {"windowfocus", "--sync", r.id});
        r.wait = r.turns + 200;
        r.state = 3;
        return false;
    case 3:
        if (r.turns < r.wait) return false;
        if (ow::GetFocus() != r.combo) {
            ow::SetFocus(r.combo);
            return false;
        }
        Xdo(g_run.display, {"key", "Down", "Down", "Down"});
        r.wait = r.turns + 200;
        r.state = 4;
        return false;
    case 4:
        if (r.turns < r.wait) return false;
        r.globalColour = Selected(r.combo);
        if (r.globalColour <= 0 || r.globalColour == 0x8100000) return false;
        ClickRow("Box");
        r.state = 5;
        return false;
    case 5:
        if (!Item(1095)) {
            if (r.turns % 1000 == 0) ClickRow("Box");
            return false;
        }
        r.wait = r.turns + 300;
        r.state = 6;
        return false;
    case 6: {
        if (r.turns < r.wait) return false;
        r.boxOutline = Selected(Item(1095));
        xvfb::Exec(r.display, {"import", "-window", "root", r.shot});
        const uint32_t gui = SEL_CLOR_XlatCOLOURtoGUI(uint32_t(r.globalColour), nullptr);
        r.samplePixels = PixelsOf(Item(1093), ((gui & 0xFF) << 16) | (gui & 0xFF00) | ((gui >> 16) & 0xFF));
        r.reached = 7;
        ow::PostMessage(r.dialog, ow::WM_COMMAND, 2, 0);
        r.state = 7;
        return false;
    }
    default: return r.state == 9;
    }
}

class ToolsOnDisplay : public optdisplay::OptionsOnDisplayBase {
protected:
    void SetUp() override {
        LangFile f = English();
        f.Add(3772, "Options").Add(3777, "Tools").Add(636, "Global").Add(629, "Box").Add(377, "OK").Add(151, "Cancel");
        for (int id : {962, 963, 975, 1073, 1091, 1041, 1062, 1042, 976, 977, 981, 982, 978, 980, 979, 1038})
            f.Add(uint16_t(id), "Colour " + std::to_string(id));
        StartOptions("vxopttools", f);
        if (IsSkipped() || HasFatalFailure()) return;
        // A solid fill of a colour of its own, so the outline's pixels stand apart.
        auto* t = static_cast<CFG_ToolSettings*>(CFG_GetDefaults(CFG_TOOL, 0));
        ASSERT_NE(t, nullptr);
        t->box.fillColour = 0x00FF00;
        t->box.fill = (t->box.fill & ~0xFu) | 1;
    }
};

TEST_F(ToolsOnDisplay, AGlobalColourShowsOnTheBoxPageAndInItsSample) {
    g_run = Steps{};
    g_run.display = server_.Display();
    g_run.shot = dir_ + "/shot.png";
    ASSERT_EQ(os::present::Run(Script, 0), 0);
    EXPECT_EQ(g_run.state, 9) << "the options dialog never ended";
    EXPECT_EQ(g_run.reached, 7) << "the script stopped early in state " << g_run.state << "; rounds " << g_run.turns;
    EXPECT_GT(g_run.globalColour, 0);
    EXPECT_EQ(g_run.boxOutline, g_run.globalColour);
    EXPECT_GT(g_run.samplePixels, 0) << "the sample shows no pixel of the chosen colour";
}

} // namespace
