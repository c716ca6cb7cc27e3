// The about box on a display (Xvfb) through the presenter: xdotool clicks its file versions
// button, the list window shows (a screenshot of the display holds the list), and Escape
// closes both boxes; the journal holds the two runs.
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "dlg_display_fixture.h"
#include "dlg_testutil.h"
#include "os/present.h"
#include "vx/com.h"
#include "xvfb.h"

namespace {

using namespace dlgtest;
namespace ow = os::window;

struct Steps {
    std::string display, shot;
    std::string aboutId, versionsId;
    int state = 0;
    int turns = 0, shotTurn = 0, clickTurn = 0;
    int32_t aboutResult = -5;
    int listColours = 0;
    ow::HWND versions = 0;
} g_run;

bool Script(intptr_t) {
    Steps& r = g_run;
    if (++r.turns > 40000) {
        // Out of time inside the boxes' own loops: cancel them, so the test fails, not hangs.
        if (ow::HWND a = ow::GetActiveWindow()) ow::PostMessage(a, ow::WM_COMMAND, 2, 0);
        return true;
    }
    switch (r.state) {
    case 0: {
        r.state = 1;
        COM_GUI gui{};
        r.aboutResult = DLG_AboutBox(&gui);   // its loop runs the next states
        r.state = 9;
        return true;
    }
    case 1: {   // the about box is up: click its file versions button
        ow::HWND about = ow::GetActiveWindow();
        if (!about || ow::GetWindowText(about).rfind("About", 0) != 0) return false;
        r.aboutId = xvfb::FindWindow(r.display, ow::GetWindowText(about), 100);
        if (r.aboutId.empty()) return false;
        std::vector<std::string> p = At(about, ow::GetDlgItem(about, 5715));
        Xdo(g_run.display, {"mousemove", "--window", r.aboutId, p[0], p[1], "click", "1"});
        r.clickTurn = r.turns;
        r.state = 2;
        return false;
    }
    case 2: {   // the list window shows
        ow::HWND v = ow::GetActiveWindow();
        if (!v || ow::GetWindowText(v) != "File Versions") {
            // A click the display took before the box was up at its place is given again.
            if (r.turns - r.clickTurn > 4000 && v && ow::GetWindowText(v).rfind("About", 0) == 0) r.state = 1;
            return false;
        }
        r.versionsId = xvfb::FindWindow(r.display, "File Versions", 100);
        if (r.versionsId.empty()) return false;
        r.versions = v;
        r.shotTurn = r.turns + 50;   // some rounds for the display to show the painted list
        r.state = 3;
        return false;
    }
    case 3: {
        if (r.turns < r.shotTurn) return false;
        xvfb::Exec(r.display, {"import", "-window", "root", r.shot});
        // The list where the display put the window: its place in the window's client area.
        std::string geometry;
        xvfb::Exec(r.display, {"xdotool", "getwindowgeometry", "--shell", r.versionsId}, &geometry);
        int x = 0, y = 0;
        if (size_t at = geometry.find("X="); at != std::string::npos) x = atoi(geometry.c_str() + at + 2);
        if (size_t at = geometry.find("Y="); at != std::string::npos) y = atoi(geometry.c_str() + at + 2);
        ow::Rect list;
        ow::GetWindowRect(ow::GetDlgItem(r.versions, 6323), &list);
        ow::Point base{0, 0};
        ow::ClientToScreen(r.versions, &base);
        // Inside its border: only text can put a second colour there.
        list = {list.left - base.x + x + 3, list.top - base.y + y + 3, list.right - base.x + x - 3,
                list.bottom - base.y + y - 3};
        r.listColours = Colours(r.shot, list);
        Key(g_run.display, r.versionsId, "Escape");
        r.state = 4;
        return false;
    }
    case 4: {   // back in the about box: Escape closes it too
        if (ow::IsWindow(r.versions)) return false;
        Key(g_run.display, r.aboutId, "Escape");
        r.state = 5;
        return false;
    }
    default: return r.state == 9;
    }
}

class InfoBoxesOnDisplay : public LibraryOnDisplay {
protected:
    void SetUp() override {
        StartDisplay("vxinfo");
        if (IsSkipped()) return;
        UseLanguage(English()
                        .Add(377, "OK")
                        .Add(101, "About %s")
                        .Add(697, "File Versions")
                        .Add(2914, "Notices")
                        .Add(2915, "Versions"),
                    "English");
    }
    void TearDown() override {
        LibraryOnDisplay::TearDown();
    }
};

TEST_F(InfoBoxesOnDisplay, FileVersionsOpenFromTheAboutBoxAndEscapeClosesBoth) {
    g_run = Steps{};
    g_run.display = server_.Display();
    g_run.shot = dir_ + "/shot.png";
    ASSERT_EQ(os::present::Run(Script, 0), 0);
    EXPECT_EQ(g_run.state, 9) << "the about box never ended";
    EXPECT_EQ(g_run.aboutResult, 0);
    EXPECT_FALSE(g_run.versionsId.empty()) << "no file versions window on the display";
    EXPECT_GE(g_run.listColours, 2) << "the screenshot shows no list text";
    const std::string runs = Journal("dialog");
    EXPECT_NE(runs.find("template=\"AboutBox\" modal result=1 (presenter)"), std::string::npos) << runs;
    EXPECT_NE(runs.find("template=\"FileVersions\" modal result=0 (presenter)"), std::string::npos) << runs;
}

} // namespace
