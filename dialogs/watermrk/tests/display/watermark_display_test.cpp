// The watermark dialog on a display (Xvfb) through the presenter: xdotool types a text into
// the top left edit and clicks Insert on the field code chosen (the edit loses the focus to
// the button), and the screenshot shows text in the edit that holds the text and the code.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "dlg_display_fixture.h"
#include "dlg_testutil.h"
#include "os/present.h"
#include "vx/com.h"
#include "vx/dlg_external.h"
#include "xvfb.h"

namespace {

using namespace dlgtest;
namespace ow = os::window;

struct Steps {
    std::string display, shot, id;
    int state = 0, turns = 0, shotTurn = 0, reached = 0;
    int32_t result = -5;
    int editColours = 0, blankColours = 0;
    std::string shownText;
    ow::HWND dialog = 0;
    DLG_WatermarkRecord record{};
} g_run;

void Click(int32_t control) {
    std::vector<std::string> p = At(g_run.dialog, ow::GetDlgItem(g_run.dialog, control));
    Xdo(g_run.display, {"mousemove", "--window", g_run.id, p[0], p[1], "click", "1"});
}

// Distinct colours inside a control's border in the screenshot.
// The colours of a control's client area (its text's place, without its frame and scroll bar).
int Colours(int32_t control) {
    int x = 0, y = 0;
    WindowOrigin(g_run.display, g_run.id, &x, &y);
    const ow::HWND h = ow::GetDlgItem(g_run.dialog, control);
    ow::Rect r;
    ow::GetClientRect(h, &r);
    ow::Point at{0, 0}, base{0, 0};
    ow::ClientToScreen(h, &at);
    ow::ClientToScreen(g_run.dialog, &base);
    const int left = at.x - base.x + x, top = at.y - base.y + y;
    r = {left + 3, top + 3, left + r.right - 3, top + r.bottom - 3};
    return dlgtest::Colours(g_run.shot, r);
}

bool Script(intptr_t) {
    Steps& r = g_run;
    // The display's input takes wall time: a deadline, not a count of rounds.
    static auto deadline = std::chrono::steady_clock::now();
    if (r.turns++ == 0) deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    if (std::chrono::steady_clock::now() > deadline) return true;
    usleep(1000);
    switch (r.state) {
    case 0: {
        r.state = 1;
        COM_GUI gui{};
        DLG_InitWatermarkInfo(&r.record);
        r.result = DLG_WatermarkDialog(&gui, &r.record);   // its loop runs the next states
        r.reached = r.state;
        r.state = 9;
        return true;
    }
    case 1: {   // the dialog is up: type into the top left edit
        ow::HWND d = ShownDialog(r.display, "Watermark", &r.id);
        if (!d) return false;
        r.dialog = d;
        r.shotTurn = r.turns + 200;   // some rounds for the display to map the window
        r.state = 10;
        return false;
    }
    case 10:
        if (r.turns < r.shotTurn) return false;
        Click(6212);
        r.state = 11;
        return false;
    case 11:   // only typed once the edit has the focus: a key elsewhere could press a button
        if (ow::GetFocus() != ow::GetDlgItem(r.dialog, 6212)) {
            if (r.turns % 500 == 0) Click(6212);
            return false;
        }
        Xdo(g_run.display, {"type", "--window", r.id, "--delay", "20", "Copy of "});
        r.state = 2;
        return false;
    case 2:   // typed: Insert takes the focus, so the edit loses it and takes the code
        if (ow::GetWindowText(ow::GetDlgItem(r.dialog, 6212)) != "Copy of ") return false;
        Click(6231);
        r.state = 3;
        return false;
    case 3: {
        r.shownText = ow::GetWindowText(ow::GetDlgItem(r.dialog, 6212));
        if (r.shownText.find("&[") == std::string::npos) {
            if (r.turns % 1000 == 0) Click(6231);
            return false;
        }
        r.shotTurn = r.turns + 100;
        r.state = 4;
        return false;
    }
    case 4: {
        if (r.turns < r.shotTurn) return false;
        xvfb::Exec(r.display, {"import", "-window", "root", r.shot});
        r.editColours = Colours(6212);
        r.blankColours = Colours(6221);
        Click(1);
        r.state = 5;
        return false;
    }
    default: return r.state == 9;
    }
}

class WatermarkOnDisplay : public LibraryOnDisplay {
protected:
    void SetUp() override {
        StartDisplay("vxwmark");
        if (IsSkipped()) return;
        UseLanguage(English()
                        .Add(377, "OK").Add(151, "Cancel").Add(774, "Watermark").Add(404, "Insert")
                        .Add(414, "Date").Add(421, "Time").Add(416, "Page"),
                    "English");
    }
    void TearDown() override {
        LibraryOnDisplay::TearDown();
    }
};

TEST_F(WatermarkOnDisplay, TypedTextAndAnInsertedFieldCodeShowInTheEdit) {
    g_run = Steps{};
    g_run.display = server_.Display();
    g_run.shot = dir_ + "/shot.png";
    ASSERT_EQ(os::present::Run(Script, 0), 0);
    EXPECT_EQ(g_run.state, 9) << "the watermark dialog never ended";
    EXPECT_EQ(g_run.reached, 5) << "the script stopped early; rounds " << g_run.turns << "; " << Journal("dialog");
    EXPECT_EQ(g_run.result, 0);
    EXPECT_EQ(g_run.shownText, "Copy of &[Date]");
    // An empty edit of the same kind shows its background and scroll bar only.
    EXPECT_GT(g_run.editColours, g_run.blankColours) << "the screenshot shows no text in the edit";
    EXPECT_EQ(g_run.record.result, 1);
    EXPECT_STREQ(g_run.record.texts[0], "Copy of &[Date]") << g_run.record.font << "|" << g_run.record.texts[1]
                                                          << "|" << g_run.record.texts[6];
}

} // namespace
