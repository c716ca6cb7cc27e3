// The view preferences on a display (Xvfb) through the presenter: xdotool drags the zoom
// slider's thumb, the zoom edit follows (the screenshots of the edit differ and it shows the
// slider's zoom), and Enter applies the zoom to the View settings.
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>

#include "dlg_display_fixture.h"
#include "dlg_testutil.h"
#include "os/controls.h"
#include "os/present.h"
#include "viewpref.h"
#include "vx/cfg.h"
#include "vx/cfg_rec.h"
#include "vx/com.h"
#include "xvfb.h"

namespace {

using namespace dlgtest;
namespace ow = os::window;
namespace od = os::dialog;

// Shared by the test body and Script, which is a plain function without access to the fixture. A
// shotTurn of 0 means that no wait is running.
struct Steps {
    std::string display, shotBefore, shotAfter, dialogId;
    int state = 0, turns = 0, shotTurn = 0;
    ow::HWND owner = 0, dialog = 0;
    int32_t result = -1, position = -1;
    std::string zoomBefore, zoomAfter;
    ow::Rect edit{};   // the zoom edit in the dialog's display window
} g_run;

// A state machine called over and over, where true ends the wait. State 0 stays inside
// DLG_ViewPrefs while later calls arrive from the dialog's own loop and go through states 1 and 2.
// Past 40000 turns it answers true in whatever state it is, so a dialog that never shows cannot
// keep it waiting.
bool Script(intptr_t) {
    Steps& r = g_run;
    if (++r.turns > 40000) return true;
    switch (r.state) {
    case 0: {
        // Set before the call below: the nested turns would otherwise enter state 0 again and open
        // a second dialog.
        r.state = 1;
        r.owner = HiddenOwner();
        COM_GUI gui{};
        gui.hwnd = r.owner;
        r.result = DLG_ViewPrefs(&gui, 1, nullptr, nullptr);   // its loop runs the next states
        r.state = 9;
        return true;
    }
    case 1: {   // the dialog is up: the edit's picture, then the thumb dragged down
        ow::HWND d = ShownDialog(r.display, "View Preferences", &r.dialogId);
        if (!d) return false;
        r.dialog = d;
        // Gives the dialog 50 more turns to draw itself: found at turn 120, it is pictured at turn
        // 170.
        if (!r.shotTurn) r.shotTurn = r.turns + 50;
        if (r.turns < r.shotTurn) return false;
        r.zoomBefore = ow::GetWindowText(ow::GetDlgItem(d, 3314));
        xvfb::Exec(r.display, {"import", "-window", r.dialogId, r.shotBefore});
        const ow::Point base = Offset(d);
        ow::Rect e{}, bar{};
        ow::GetWindowRect(ow::GetDlgItem(d, 3314), &e);
        // Taken from screen coordinates to the dialog's window, since the screenshots are of that
        // window.
        r.edit = {e.left - base.x, e.top - base.y, e.right - base.x, e.bottom - base.y};
        // At 500 the thumb sits in the middle of the bar.
        ow::GetWindowRect(ow::GetDlgItem(d, 3313), &bar);
        const int x = (bar.left + bar.right) / 2 - base.x, y = (bar.top + bar.bottom) / 2 - base.y;
        Xdo(g_run.display, {"mousemove", "--window", r.dialogId, std::to_string(x), std::to_string(y), "mousedown", "1"});
        // The drag goes in two moves with the button held, 10 and then 25 pixels below the start,
        // and the button is released at the second.
        Xdo(g_run.display, {"mousemove", "--window", r.dialogId, std::to_string(x), std::to_string(y + 10)});
        Xdo(g_run.display, {"mousemove", "--window", r.dialogId, std::to_string(x), std::to_string(y + 25), "mouseup", "1"});
        r.state = 2;
        r.shotTurn = 0;
        return false;
    }
    case 2: {   // the edit follows the slider; Enter applies
        // The drag reaches the dialog through the display, so its effect comes some turns later; a
        // changed text is the sign that it has arrived.
        if (ow::GetWindowText(ow::GetDlgItem(r.dialog, 3314)) == r.zoomBefore) return false;
        if (!r.shotTurn) r.shotTurn = r.turns + 50;
        if (r.turns < r.shotTurn) return false;
        // Position and text are read before Enter is sent, because Enter closes the dialog and its
        // controls go with it.
        r.position = int32_t(od::SendDlgItemMessage(r.dialog, 3313, os::controls::SBM_GETPOS, 0, 0));
        r.zoomAfter = ow::GetWindowText(ow::GetDlgItem(r.dialog, 3314));
        xvfb::Exec(r.display, {"import", "-window", r.dialogId, r.shotAfter});
        Key(g_run.display, r.dialogId, "Return");
        r.state = 3;
        return false;
    }
    default: return r.state == 9;
    }
}

class ViewPrefsOnDisplay : public LibraryOnDisplay {
protected:
    void SetUp() override {
        StartDisplay("vxviewprefs");
        // A skipped run leaves view_ null, which is why TearDown tests it before restoring.
        if (IsSkipped()) return;
        UseLanguage(English()
                        .Add(807, "View Preferences")
                        .Add(729, "Custom")
                        .Add(377, "OK")
                        .Add(151, "Cancel"),
                    "English");
        ASSERT_NE(DLG_GetInstance(), 0u);
        view_ = static_cast<CFG_ViewSettings*>(CFG_GetDefaults(CFG_VIEW, 0));
        ASSERT_NE(view_, nullptr);
        // view_ points at the settings the dialog itself changes, so a copy is kept to put back
        // afterwards.
        saved_ = *view_;
        view_->scaleMode = 0;   // 1:1, the slider at 500
        view_->scale = 1.0;
    }
    void TearDown() override {
        if (view_) *view_ = saved_;
        // The owner window goes before the base class takes the display down.
        if (g_run.owner) ow::DestroyWindow(g_run.owner);
        LibraryOnDisplay::TearDown();
    }
    CFG_ViewSettings* view_ = nullptr;
    CFG_ViewSettings saved_{};
};

TEST_F(ViewPrefsOnDisplay, DraggingTheZoomSliderMovesTheEditAndEnterApplies) {
    g_run = Steps{};
    g_run.display = server_.Display();
    g_run.shotBefore = dir_ + "/before.png";
    g_run.shotAfter = dir_ + "/after.png";
    ASSERT_EQ(os::present::Run(Script, 0), 0);
    EXPECT_EQ(g_run.state, 9) << "the dialog never ended";
    ASSERT_FALSE(g_run.dialogId.empty()) << "no dialog on the display";
    EXPECT_EQ(g_run.zoomBefore, "1.00");
    EXPECT_GT(g_run.position, 500) << "the thumb went down";
    char shown[81] = {};
    // The expected text is worked out from the position reached, so the test does not depend on
    // the exact length of the drag. Position 550 would give 10^0.2, shown as "1.58".
    dlg_FormatZoom(dlg_ZoomOfSlider(g_run.position), shown, int32_t(sizeof shown));
    EXPECT_EQ(g_run.zoomAfter, shown);
    EXPECT_GT(Differ(g_run.shotBefore, g_run.shotAfter, g_run.edit), 0) << "the edit looks the same";
    // Cancel gives 0 as well; that Enter applied the zoom is shown by the settings below.
    EXPECT_EQ(g_run.result, 0);
    EXPECT_EQ(view_->scaleMode, 7);
    // Store reads the zoom back from the edit, so the rounded text is what is kept: 1.58 in that
    // example, not 1.5849.
    EXPECT_NEAR(view_->scale, std::atof(g_run.zoomAfter.c_str()), 1e-9);
}

} // namespace
