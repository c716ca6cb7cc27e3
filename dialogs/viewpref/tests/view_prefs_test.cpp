// The view preferences on the settings: the slider's scale, the zoom and scroll step kept
// within their limits, the centring cells, and storing only what the user changed.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "dlg_supp.h"
#include "os/controls.h"
#include "os/dialog.h"
#include "os/window.h"
#include "prefs_fixture.h"
#include "viewpref.h"
#include "vx/cfg_rec.h"

namespace {

namespace od = os::dialog;
namespace ow = os::window;

// Runs the dialog in global mode, either from a queued list of answers (Run) or with code working
// on the live dialog (Act).
class ViewPrefs : public dlgtest::Preferences {
protected:
    const CFG_ViewSettings* View() { return static_cast<const CFG_ViewSettings*>(CFG_GetDefaults(CFG_VIEW, 0)); }
    int32_t Run(const od::DialogAnswer& a) {
        // Queued first, because the call below returns only when the dialog has ended.
        od::QueueDialogAnswer(a);
        return iDLG_ViewPrefs(&gui_, 1, nullptr, nullptr);
    }
    // Opens the dialog, lets `act` work on it, then presses OK.
    void Act(std::function<void(ow::HWND)> act) {
        od::SetDialogPresenter([&](ow::HWND d) {
            act(d);
            // Control 1 with a zero notification code in the high word is the OK command.
            ow::SendMessage(d, ow::WM_COMMAND, 1, intptr_t(ow::GetDlgItem(d, 1)));
            return true;
        });
        iDLG_ViewPrefs(&gui_, 1, nullptr, nullptr);
        // The presenter holds a reference to the local `act`, so it must not outlive this call.
        od::SetDialogPresenter({});
    }
};

TEST_F(ViewPrefs, TheSliderScaleAndTheZoomItShows) {
    // Numbers as a locale with a leading zero writes them.
    auto* session = static_cast<CFG_SessionSettings*>(CFG_GetDefaults(CFG_SESSION, 0));
    // With iLZero at 0, dlg_FormatZoom would drop the zero and show ".010" for position 0.
    session->iLZero = 1;
    // Position 501 is 10^0.004 = 1.0093, shown as "1.01"; 0 is 10^-2 and 1000 is 10^2. Exactly 500
    // checks 1:1 (3311), and the other positions check Custom (3312).
    struct Case {
        int32_t position;
        const char* shown;
        int32_t checked;
    } cases[] = {{500, "1.00", 3311}, {501, "1.01", 3312}, {0, "0.010", 3312}, {1000, "100", 3312}};
    for (const Case& c : cases) {
        std::string shown;
        bool checked = false;
        Act([&](ow::HWND d) {
            ow::HWND slider = ow::GetDlgItem(d, 3313);
            // The thumb's position travels in the high word and the scroll code in the low one. It
            // is absolute, so the zoom stored by the previous round does not matter.
            ow::SendMessage(d, ow::WM_VSCROLL, ow::SB_THUMBPOSITION | (uint32_t(c.position) << 16), intptr_t(slider));
            shown = ow::GetWindowText(ow::GetDlgItem(d, 3314));
            checked = od::IsDlgButtonChecked(d, c.checked) == os::controls::BST_CHECKED;
        });
        EXPECT_EQ(shown, c.shown) << c.position;
        EXPECT_TRUE(checked) << c.position;
    }
    // The control itself holds the range and the position: a 1:1 View opens it at 500, and
    // one line down moves it to 501.
    auto* view = static_cast<CFG_ViewSettings*>(CFG_GetDefaults(CFG_VIEW, 0));
    // Act ends with OK, which writes to these settings, so they are saved and put back.
    const CFG_ViewSettings saved = *view;
    view->scaleMode = 0;
    int32_t opened = -1, stepped = -1, top = -1;
    std::string shown;
    Act([&](ow::HWND d) {
        ow::HWND slider = ow::GetDlgItem(d, 3313);
        opened = int32_t(ow::SendMessage(slider, os::controls::SBM_GETPOS, 0, 0));
        // A line step carries no position; the dialog has to start from the one the control holds.
        ow::SendMessage(d, ow::WM_VSCROLL, ow::SB_LINEDOWN, intptr_t(slider));
        stepped = int32_t(ow::SendMessage(slider, os::controls::SBM_GETPOS, 0, 0));
        shown = ow::GetWindowText(ow::GetDlgItem(d, 3314));
        int32_t low = -1;
        ow::SendMessage(slider, os::controls::SBM_GETRANGE, uintptr_t(&low), intptr_t(&top));
    });
    *view = saved;
    EXPECT_EQ(opened, 500);
    EXPECT_EQ(stepped, 501);
    EXPECT_EQ(shown, "1.01");
    EXPECT_EQ(top, 1000);
    // Anything under 0.01 goes to the bottom of the scale without taking a logarithm.
    EXPECT_EQ(dlg_SliderOfZoom(0.001), 0);
    EXPECT_EQ(dlg_SliderOfZoom(1.0), 500);
    // 2.0 lands on 575.26, cut to 575, which is 1.9953 on the way back; the tolerance covers that
    // whole-number step.
    EXPECT_NEAR(dlg_ZoomOfSlider(dlg_SliderOfZoom(2.0)), 2.0, 0.02);
}

TEST_F(ViewPrefs, TypedZoomAndScrollStepAreKeptWithinTheirLimits) {
    // The step is typed as a percentage and stored as a fraction: "150" is 1.5, cut to 1, and "0"
    // is raised to 0.001. The zoom is held between 0.01 and 100.
    struct Case {
        const char *zoom, *step;
        double scale;
        float scrollStep;
    } cases[] = {{"250", "150", 100.0, 1.0f}, {"0", "0", 0.01, 0.001f}, {"2.5", "25", 2.5, 0.25f}};
    for (const Case& c : cases) {
        Run(od::DialogAnswer("VIEWPREFS").Type(3314, c.zoom).Type(3329, c.step).Click(1));
        EXPECT_EQ(View()->scaleMode, 7) << c.zoom;
        EXPECT_DOUBLE_EQ(View()->scale, c.scale) << c.zoom;
        EXPECT_FLOAT_EQ(View()->scrollStep, c.scrollStep) << c.step;
    }
    // Fit stores a scale of 0 whatever the zoom edit holds; the lower limit of 0.01 applies to
    // Custom alone.
    Run(od::DialogAnswer("VIEWPREFS").Click(3307).Click(1));
    EXPECT_EQ(View()->scaleMode, 1);
    EXPECT_DOUBLE_EQ(View()->scale, 0.0);
}

TEST_F(ViewPrefs, CentringCellsTakeTheirDividingLinesToTheRightAndBelow) {
    // A 30 by 30 picture has cells of 10. Column 10 still belongs to the first cell, 11 starts the
    // second and 21 the third. Points on the outer edge, 0 or 30, belong to none.
    struct Case {
        int32_t x, y, cell;
    } cases[] = {{1, 1, 1}, {10, 1, 1}, {11, 1, 2}, {21, 21, 9}, {15, 11, 5}, {0, 5, 0}, {30, 5, 0}};
    for (const Case& c : cases) EXPECT_EQ(dlg_CentringCellAt(30, 30, c.x, c.y), c.cell) << c.x << "," << c.y;
}

TEST_F(ViewPrefs, OkWritesOnlyWithTheSwitchAndOnlyWhatChanged) {
    // Init disables Save and Reload when 1013 is configured, and the last run below presses Save.
    Feature(1013, 0);
    // A fitted view as the dialog stores one.
    CFG_ViewSettings fitted = *View();
    fitted.scaleMode = 1;
    fitted.scale = 0.0;
    CFG_SetDefaults(CFG_VIEW, &fitted, 0);
    Canonical({CFG_VIEW, CFG_WATERMARK});
    const std::string before = Bytes();
    const int32_t rotation = View()->rotation;
    Run(od::DialogAnswer("VIEWPREFS").Click(1));   // nothing changed: nothing stored
    EXPECT_EQ(Bytes(), before);
    // Button 2 is Cancel: the clicks changed controls only, and Store did not run.
    Run(od::DialogAnswer("VIEWPREFS").Click(3306).Check(3323).Click(2));
    EXPECT_EQ(View()->rotation, rotation);
    Run(od::DialogAnswer("VIEWPREFS").Click(3306).Check(3323).Click(1));
    EXPECT_EQ(View()->rotation, 90);
    EXPECT_EQ(View()->mirror, 1);
    EXPECT_EQ(Bytes(), before);   // stored in memory only
    // Save writes out what the previous OK left in memory, and the Cancel after it does not take
    // that back.
    Run(od::DialogAnswer("VIEWPREFS").Click(3301).Click(2));
    EXPECT_EQ(Changed(before, Bytes()), (std::set<std::string>{"View/Rotation", "View/Mirror"}));
}

TEST_F(ViewPrefs, ADocumentWindowsViewIsRefused) {
    // Window mode without a window and a page is turned down before a dialog is opened.
    EXPECT_EQ(iDLG_ViewPrefs(&gui_, 2, nullptr, nullptr), -1);
}

} // namespace
