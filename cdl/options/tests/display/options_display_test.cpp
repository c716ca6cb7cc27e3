// The global options dialog on a display (Xvfb) through the presenter: xdotool clicks a row
// of the page list, its page shows, the screen shows what the headless picture of the dialog
// shows, the banner's strips follow their formula within one level of each channel; Enter in
// the list leaves the dialog open (the default id is the hidden page area), Enter on OK
// saves the edit.
#include <chrono>
#include <fstream>
#include <sstream>
#include <cstdio>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

#include "dlg_picture.h"
#include "dlg_testutil.h"
#include "options_on_display.h"
#include "cdl_banner.h"
#include "os/bitmap.h"
#include "os/controls.h"
#include "os/gdi.h"
#include "os/present.h"
#include "vx/cfg.h"
#include "vx/cfg_rec.h"
#include "vx/stubs.h"
#include "xvfb.h"

namespace {

using namespace dlgtest;
namespace ow = os::window;
namespace oc = os::controls;

struct Steps {
    std::string display, shot, id;
    int state = 0, turns = 0, wait = 0, reached = 0;
    ow::HWND dialog = 0;
    bool pageShown = false;
    int32_t bannerWidth = 0;
    std::vector<std::pair<int32_t, uint32_t>> strips;   // distance from the right, screen RGB
    std::string headless;      // the dialog's picture as PrintDialog draws it (PPM)
    int32_t clientW = 0, clientH = 0, originX = 0, originY = 0;
    std::vector<ow::Rect> masks;   // in the dialog's client area
    bool openAfterListEnter = false;
    intptr_t result = -1;
} g_run;

// What the screen cannot show as the headless picture does, masked in both: the presenter
// shows client areas only, so the frame of a child with a border or client edge, and the
// page list, which the layer's plain list box does not paint.
void CollectMasks(ow::HWND d) {
    std::vector<ow::HWND> all;
    ow::EnumChildWindows(
        d,
        [](ow::HWND w, intptr_t p) {
            reinterpret_cast<std::vector<ow::HWND>*>(p)->push_back(w);
            return true;
        },
        intptr_t(&all));
    ow::Point base{0, 0};
    ow::ClientToScreen(d, &base);
    for (ow::HWND w : all) {
        if (!ow::IsWindowVisible(w)) continue;
        ow::Rect outer{}, c{};
        ow::GetWindowRect(w, &outer);
        outer = {outer.left - base.x, outer.top - base.y, outer.right - base.x, outer.bottom - base.y};
        if (ow::GetDlgCtrlID(w) == 10107) {
            g_run.masks.push_back(outer);
            continue;
        }
        const uint32_t st = uint32_t(ow::GetWindowLong(w, ow::GWL_STYLE));
        const uint32_t ex = uint32_t(ow::GetWindowLong(w, ow::GWL_EXSTYLE));
        if (!(st & ow::WS_BORDER) && !(ex & ow::WS_EX_CLIENTEDGE)) continue;
        ow::GetClientRect(w, &c);
        ow::Point o{0, 0};
        ow::ClientToScreen(w, &o);
        const ow::Rect in{o.x - base.x, o.y - base.y, o.x - base.x + c.right, o.y - base.y + c.bottom};
        g_run.masks.push_back({outer.left, outer.top, outer.right, in.top});
        g_run.masks.push_back({outer.left, in.bottom, outer.right, outer.bottom});
        g_run.masks.push_back({outer.left, outer.top, in.left, outer.bottom});
        g_run.masks.push_back({in.right, outer.top, outer.right, outer.bottom});
    }
}

// Differing pixels between the screenshot's dialog area and the headless picture, masks
// painted over both.
long Differ() {
    std::string draw;
    for (const ow::Rect& r : g_run.masks)
        if (r.right > r.left && r.bottom > r.top)
            draw += " -draw 'rectangle " + std::to_string(r.left) + "," + std::to_string(r.top) + " " +
                    std::to_string(r.right - 1) + "," + std::to_string(r.bottom - 1) + "'";
    char crop[96];
    snprintf(crop, sizeof crop, "%dx%d+%d+%d", g_run.clientW, g_run.clientH, g_run.originX, g_run.originY);
    const std::string a = g_run.shot + ".masked.png", b = g_run.headless + ".masked.png";
    const std::string cmd = "convert '" + g_run.shot + "' -crop " + crop + " +repage -fill magenta" + draw + " '" + a +
                            "' && convert '" + g_run.headless + "' -fill magenta" + draw + " '" + b +
                            "' && compare -metric AE '" + a + "' '" + b + "' null: 2>&1";
    FILE* p = popen(cmd.c_str(), "r");
    long n = -1;
    if (p && fscanf(p, "%ld", &n) != 1) n = -1;
    if (p) pclose(p);
    return n;
}

bool Visible(int32_t id) { return optdisplay::ShownItem(g_run.dialog, id) != 0; }

uint32_t ShotPixel(int x, int y) {
    char cmd[512];
    snprintf(cmd, sizeof cmd, "convert '%s' -crop 1x1+%d+%d +repage -depth 8 txt:- 2>/dev/null | grep -o '#[0-9A-Fa-f]\\{6\\}'",
             g_run.shot.c_str(), x, y);
    FILE* p = popen(cmd, "r");
    char hex[16] = {};
    if (p && !fgets(hex, sizeof hex, p)) hex[0] = 0;
    if (p) pclose(p);
    return hex[0] == '#' ? uint32_t(strtoul(hex + 1, nullptr, 16)) : 0xFFFFFFFFu;
}

void ClickRow(const std::string& label) {
    ow::Rect row{}, r{};
    if (optdisplay::PageRow(g_run.dialog, label, &row) < 0) return;
    ow::GetWindowRect(ow::GetDlgItem(g_run.dialog, optdisplay::kPageList), &r);
    const ow::Point base = Offset(g_run.dialog);
    Xdo(g_run.display, {"mousemove", "--window", g_run.id, std::to_string(r.left - base.x + 20),
                        std::to_string(r.top - base.y + (row.top + row.bottom) / 2 + 1), "click", "1"});
}

// The shown page's control: a click on it through its button message.
void EnumWindowPage(int32_t id) {
    if (ow::HWND h = optdisplay::ShownItem(g_run.dialog, id)) ow::SendMessage(h, oc::BM_CLICK, 0, 0);
}

bool Script(intptr_t) {
    Steps& r = g_run;
    static auto deadline = std::chrono::steady_clock::now();
    if (r.turns++ == 0) deadline = std::chrono::steady_clock::now() + std::chrono::seconds(25);
    if (std::chrono::steady_clock::now() > deadline) {
        if (r.dialog && ow::IsWindow(r.dialog)) ow::PostMessage(r.dialog, ow::WM_COMMAND, 2, 0);
        return r.state == 9;
    }
    usleep(1000);
    switch (r.state) {
    case 0:
        r.state = 1;
        r.result = CDL_Options(VXLPARAM(1), static_cast<COM_GUI*>(nullptr), 1 | 32, 0);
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
    case 2:
        if (r.turns < r.wait) return false;
        ClickRow("Window");
        r.wait = r.turns + 1000;
        r.state = 3;
        return false;
    case 3:
        if (!Visible(2401)) {
            if (r.turns > r.wait) {
                ClickRow("Window");
                r.wait = r.turns + 1000;
            }
            return false;
        }
        r.pageShown = true;
        r.wait = r.turns + 300;
        r.state = 4;
        return false;
    case 4: {
        if (r.turns < r.wait) return false;
        xvfb::Exec(r.display, {"import", "-window", "root", r.shot});
        if (!WriteHeadless(r.dialog, r.headless, &r.clientW, &r.clientH)) r.headless.clear();
        CollectMasks(r.dialog);
        int x = 0, y = 0;
        WindowOrigin(r.display, r.id, &x, &y);
        r.originX = x, r.originY = y;
        ow::HWND banner = ow::GetDlgItem(r.dialog, 10108);
        ow::Rect b{};
        ow::GetWindowRect(banner, &b);
        ow::Point base{0, 0};
        ow::ClientToScreen(r.dialog, &base);
        r.bannerWidth = b.right - b.left;
        const int32_t step = vx::cdl::BannerStripWidth(r.bannerWidth);
        // The bottom row: below the texts.
        for (int32_t k : {0, 1, 32, 64, 100, 127}) {
            const int32_t d = k * step;
            r.strips.emplace_back(d, ShotPixel(b.right - base.x + x - d - 1, b.bottom - base.y + y - 1));
        }
        r.reached = 5;
        // The edit to save: the Window page's horizontal scroll bar box.
        EnumWindowPage(2401);
        ow::SetFocus(ow::GetDlgItem(r.dialog, 10107));
        Key(g_run.display, r.id, "Return");
        r.wait = r.turns + 300;
        r.state = 6;
        return false;
    }
    case 6:
        if (r.turns < r.wait) return false;
        r.openAfterListEnter = ow::IsWindow(r.dialog) && ow::IsWindowVisible(r.dialog);
        ow::SetFocus(ow::GetDlgItem(r.dialog, 1));
        Xdo(g_run.display, {"key", "--window", r.id, "Return"});
        r.state = 7;
        return false;
    default: return r.state == 9;
    }
}

class OptionsOnDisplay : public optdisplay::OptionsOnDisplayBase {
protected:
    void SetUp() override {
        LangFile f = English();
        f.Add(3772, "Options").Add(3773, "System").Add(3776, "View").Add(2828, "Window").Add(2923, "Interface");
        f.Add(377, "OK").Add(151, "Cancel");
        StartOptions("vxoptglobal", f);
    }
};

TEST_F(OptionsOnDisplay, AClickedRowShowsItsPageAsTheHeadlessPictureAndEnterOnOkSaves) {
    g_run = Steps{};
    g_run.display = server_.Display();
    g_run.shot = dir_ + "/shot.png";
    g_run.headless = dir_ + "/headless.ppm";
    auto* view = static_cast<CFG_ViewSettings*>(CFG_GetDefaults(CFG_VIEW, 0));
    ASSERT_NE(view, nullptr);
    const CFG_ViewSettings saved = *view;
    ASSERT_EQ(os::present::Run(Script, 0), 0);
    EXPECT_EQ(g_run.state, 9) << "the options dialog never ended";
    EXPECT_EQ(g_run.reached, 5) << "the script stopped early in state " << g_run.state << "; rounds " << g_run.turns;
    EXPECT_TRUE(g_run.pageShown);
    ASSERT_FALSE(g_run.headless.empty()) << "no headless picture";
    EXPECT_EQ(Differ(), 0) << "the screen differs from the headless picture";
    ASSERT_EQ(g_run.strips.size(), 6u);
    const uint32_t face = oc::GetSysColor(oc::COLOR_BTNFACE);   // 0x00BBGGRR
    for (const auto& [d, rgb] : g_run.strips) {
        ASSERT_NE(rgb, 0xFFFFFFFFu) << d;
        for (int k = 0; k < 3; ++k) {
            const int32_t c = int32_t((face >> (8 * k)) & 0xFF), got = int32_t((rgb >> (16 - 8 * k)) & 0xFF);
            EXPECT_NEAR(got, vx::cdl::BannerLevel(c, d, g_run.bannerWidth), 1) << d << " channel " << k;
        }
    }
    EXPECT_TRUE(g_run.openAfterListEnter) << "Enter in the list closed the dialog";
    EXPECT_EQ(g_run.result, 1);
    // The edit: the Window page's horizontal scroll bar box, turned over.
    EXPECT_EQ(view->horzBar != 0, saved.horzBar == 0) << "Enter on OK saved nothing";
    *view = saved;
}

} // namespace
