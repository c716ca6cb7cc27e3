// The print preview on a display (Xvfb) through the presenter: the frame shows the first
// sheet, xdotool clicks Next and the screenshot's picture turns to the second sheet (its bar
// lower down), Escape ends the preview and the engine's window is shown again.
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "os/dialog.h"
#include "os/folders.h"
#include "os/present.h"
#include "prn_fixture.h"
#include "../preview_pages.h"
#include "vx/com.h"
#include "xvfb.h"

namespace {

namespace ow = os::window;
namespace fs = std::filesystem;

constexpr int32_t kNext = 58114, kPicture = 59648, kStatus = 59393;

struct Steps {
    std::string display, frameId, shotFirst, shotSecond;
    int state = 0, turns = 0, wait = 0;
    ow::HWND frame = 0;
    ow::Rect picture{};   // the picture's area in the frame's display window
    OBJ_Object* docwin = nullptr;
    int32_t result = -5;
    bool engineHidden = false, engineBack = false, second = false, outOfTime = false;
} g_run;

void Xdo(std::vector<std::string> args) {
    args.insert(args.begin(), "xdotool");
    xvfb::Exec(g_run.display, args);
}

ow::Rect InFrame(ow::HWND control);

void ClickNext() {
    const ow::Rect next = InFrame(ow::GetDlgItem(g_run.frame, kNext));
    Xdo({"mousemove", "--window", g_run.frameId, std::to_string((next.left + next.right) / 2),
         std::to_string((next.top + next.bottom) / 2), "click", "1"});
}

// The sheet's pages as the status line ends with them.
bool Shows(const char* pages) {
    char text[256] = {};
    os::dialog::GetDlgItemTextA(g_run.frame, kStatus, text, sizeof text);
    const std::string s = text, tail = pages;
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

ow::Rect InFrame(ow::HWND control) {
    ow::Rect r{};
    ow::GetWindowRect(control, &r);
    ow::Point base{0, 0};
    ow::ClientToScreen(g_run.frame, &base);
    return {r.left - base.x, r.top - base.y, r.right - base.x, r.bottom - base.y};
}

// The rows of the screenshot's picture area that hold dark pixels: first and last, -1 none
// (ImageMagick's bounding box of what is left dark after a threshold).
std::pair<int, int> DarkRows(const std::string& shot, const ow::Rect& r) {
    char crop[96];
    snprintf(crop, sizeof crop, "%dx%d+%d+%d", r.right - r.left, r.bottom - r.top, r.left, r.top);
    std::string box;
    if (xvfb::Exec(g_run.display, {"convert", shot, "-crop", crop, "+repage", "-colorspace", "gray", "-threshold", "40%",
                                   "-format", "%@", "info:"},
                   &box) != 0)
        return {-1, -1};
    int w = 0, h = 0, x = 0, y = 0;
    if (sscanf(box.c_str(), "%dx%d+%d+%d", &w, &h, &x, &y) != 4 || w <= 0 || h <= 0 || h >= r.bottom - r.top)
        return {-1, -1};
    return {y, y + h - 1};
}

bool Script(intptr_t) {
    Steps& r = g_run;
    if (++r.turns > 20000) {   // out of time: the preview is closed, so the run ends, failed
        if (r.frame && ow::IsWindow(r.frame)) ow::PostMessage(r.frame, ow::WM_CLOSE, 0, 0);
        r.outOfTime = true;
        return true;
    }
    switch (r.state) {
    case 0:
        r.state = 1;
        r.result = PRN_Print(r.docwin, 2);   // the preview's loop runs the next states
        r.state = 9;
        // the run ends with the engine's window shown
        r.engineBack = ow::IsWindowVisible(ow::HWND(COM_GetFrameWnd()));
        return true;
    case 1: {   // the preview is up: find its display window
        ow::HWND d = ow::GetActiveWindow();
        if (!d || !ow::GetDlgItem(d, kPicture)) return false;
        r.engineHidden = !ow::IsWindowVisible(ow::HWND(COM_GetFrameWnd()));
        r.frameId = xvfb::FindWindow(r.display, ow::GetWindowText(d), 100);
        if (r.frameId.empty()) return false;
        r.frame = d;
        r.wait = r.turns + 100;
        r.state = 2;
        return false;
    }
    case 2: {   // painted: a screenshot of the first sheet, then a click on Next
        if (r.turns < r.wait || !Shows(" 1")) return false;
        r.picture = InFrame(ow::GetDlgItem(r.frame, kPicture));
        xvfb::Exec(r.display, {"import", "-window", r.frameId, r.shotFirst});
        Xdo({"windowfocus", "--sync", r.frameId});
        ClickNext();
        r.wait = r.turns + 300;
        r.state = 3;
        return false;
    }
    case 3:   // the second sheet: its screenshot, then Escape
        if (Shows(" 1")) {
            if (r.turns >= r.wait) {   // a click the display missed is given again
                ClickNext();
                r.wait = r.turns + 300;
            }
            return false;
        }
        if (!Shows(" 2")) return false;
        r.wait = r.turns + 100;
        r.state = 4;
        return false;
    case 4:
        if (r.turns < r.wait) return false;
        xvfb::Exec(r.display, {"import", "-window", r.frameId, r.shotSecond});
        r.second = Shows(" 2");
        Xdo({"windowfocus", "--sync", r.frameId});
        Xdo({"key", "--window", r.frameId, "Escape"});
        r.state = 5;
        return false;
    default: return r.state == 9;
    }
}

class PreviewOnDisplay : public prntest::PrintTest {
protected:
    void SetUp() override {
        if (!xvfb::Have("/usr/bin/xdotool") || !xvfb::Have("/usr/bin/import")) GTEST_SKIP() << "xdotool or import missing";
        if (!server_.Start()) GTEST_SKIP() << "no X server could be started";
        runtime_ = xvfb::UseDisplay(server_, "vxpreview");
        PrintTest::SetUp();
        if (!viwtest::HaveConvert()) GTEST_SKIP() << "ImageMagick is not installed";
        const std::string tmp = Dir() + "/tmp";
        fs::create_directories(tmp);
        fs::permissions(tmp, fs::perms::owner_all, fs::perm_options::replace);
        os::folders::SetTemp(tmp);
        Draft();
        print_->printMode = 1;
        print_->pageRange = 0;
        print_->autoPaperSelection = 0;
    }
    void TearDown() override {
        os::folders::SetTemp("");
        if (runtime_.empty()) return;
        PrintTest::TearDown();
        std::error_code ec;
        fs::remove_all(runtime_, ec);
    }
    // Three A4 pages at 30 dpi, each with a bar at a height of its own.
    std::string ThreePages() { return previewtest::BarPages(Dir() + "/three.tif", 3, 40, 100); }
    xvfb::Server server_;
    std::string runtime_;
};

TEST_F(PreviewOnDisplay, NextTurnsTheShownSheetAndEscapeBringsTheEngineBack) {
    OBJ_Object* docwin = Show(ThreePages());
    ASSERT_NE(docwin, nullptr);
    g_run = Steps{};
    g_run.display = server_.Display();
    g_run.docwin = docwin;
    g_run.shotFirst = Dir() + "/first.png";
    g_run.shotSecond = Dir() + "/second.png";
    ASSERT_EQ(os::present::Run(Script, 0), 0);
    EXPECT_EQ(g_run.state, 9) << "the preview never ended";
    EXPECT_FALSE(g_run.outOfTime) << "stopped in step " << g_run.state;
    EXPECT_EQ(g_run.result, 0);
    ASSERT_FALSE(g_run.frameId.empty()) << "no preview on the display";
    EXPECT_TRUE(g_run.second) << "the second sheet was shown when its screenshot was taken";
    EXPECT_TRUE(g_run.engineHidden) << "the engine's window is hidden while the preview is up";
    EXPECT_TRUE(g_run.engineBack) << "and shown again after it";
    const auto first = DarkRows(g_run.shotFirst, g_run.picture), second = DarkRows(g_run.shotSecond, g_run.picture);
    ASSERT_GE(first.first, 0) << "the first sheet's bar is on the display";
    ASSERT_GE(second.first, 0) << "the second sheet's bar is on the display";
    // the bars are 100 of 351 rows apart on the page: a good part of the picture's height
    EXPECT_GT(second.first - first.first, (g_run.picture.bottom - g_run.picture.top) / 8)
        << first.first << " then " << second.first;
    std::error_code e;
    for (const auto& d : fs::directory_iterator(os::folders::UserTemp(), e))
        EXPECT_NE(d.path().filename().string().rfind("PrnPreview", 0), 0u) << d.path() << " is left";
}

} // namespace
