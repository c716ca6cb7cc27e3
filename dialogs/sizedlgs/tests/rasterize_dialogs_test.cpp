// The rasterize and thumbnail dialogs over their records: the slider's threshold and
// brightness, the page range and layer choices, the resolution a vector page must be given,
// a record that allows no options, the thumbnail's format classes and limits.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>

#include "dlg_entries.h"
#include "dlg_supp.h"
#include "os/controls.h"
#include "os/dialog.h"
#include "prefs_fixture.h"
#include "vx/cfg_rec.h"

namespace {

namespace od = os::dialog;
namespace ow = os::window;
namespace oc = os::controls;

// Drives the real dialog entry point with a presenter callback playing the user. The callback
// moves controls through window messages, the chosen button's WM_COMMAND follows, and the checks
// then read the return code and the record the dialog wrote back. SetUp fills that record and the
// language strings before a test starts. Within a test the same record passes from one run to the
// next, so later expectations often rest on what an earlier run stored. The thumbnail tests reuse
// the window and settings but run their own record and entry point.
class RasterizeDialogs : public dlgtest::Preferences {
protected:
    void SetUp() override {
        Preferences::SetUp();
        dlgtest::LangFile f = dlgtest::PrefsLanguage("ENG", "English", 1033);
        f.Add(1305, "in").Add(1298, "cm").Add(1308, "dpi").Add(2789, "Current page").Add(2790, "All pages")
            .Add(2791, "Visible area").Add(1260, "Visible layers").Add(2788, "All layers").Add(2785, "First layer")
            .Add(2786, "Other layers").Add(2781, "Dithered").Add(3376, "Threshold").Add(2782, "Grey")
            .Add(2783, "256 colours").Add(2784, "True colour").Add(2780, "Black and white")
            .Add(3375, "Keep colours").Add(3394, "Keep colours, dithered").Add(2903, "Same as page")
            .Add(2904, "Custom").Add(2905, "Largest").Add(2906, "Smallest");
        UseLanguage(f, "English");
        locale_ = static_cast<CFG_LocaleSettings*>(CFG_GetDefaults(CFG_LOCALE, 0));
        // The pointer leads to the shared locale settings, not to a copy, so the old unit must be
        // kept here and put back in TearDown or later tests would inherit inches.
        savedUnits_ = locale_->units;
        locale_->units = 1;
        window_ = ow::CreateWindow("STATIC", "owner", 0, 0, ow::Rect{0, 0, 100, 100}, false);
        gui_.hwnd = window_;
        // What the core's set-up gives a one-page raster at 300 dpi, 8.5 by 11 inches.
        r_.scope = 1;
        r_.content = 32;
        r_.colourMode = 1;
        r_.conversionLevel = 200;
        r_.conversionMode = 50;
        r_.spare1 = 1;
        r_.xres = r_.yres = 150;
        r_.target = {1, 0, 8.5, 11.0};
        r_.sizeMode = 255;
        // Two bits give the range box two lines, the current page and the visible area, which is
        // why a test can choose the visible area as index 1.
        r_.pageRangeMask = 1 | 4;
        // This mask yields three lines in the layers box: visible layers, all layers and first
        // layer. Changing it shifts the indexes that PickIndex relies on.
        r_.layersMask = 0x48 | 0x20;
        r_.resolutionSource = 1;
        r_.foundXres = r_.foundYres = 300;
        r_.spare3 = 1;
        r_.pageWidth = 8.5, r_.pageHeight = 11.0;
        r_.visibleFlag = 1;
        r_.visibleWidth = 4.0, r_.visibleHeight = 3.0;
        r_.storeAsDefaults = 1;
    }
    void TearDown() override {
        locale_->units = savedUnits_;
        ow::DestroyWindow(window_);
        Preferences::TearDown();
    }
    // One run with the dialog in the hands of the step; the dialog ends on the button given.
    int32_t Rasterize(std::function<void(ow::HWND)> step, int32_t button) {
        // The step is captured by value, but the locals it refers to belong to the test. That
        // holds because the dialog runs to its end inside the call below.
        od::SetDialogPresenter([=](ow::HWND d) {
            step(d);
            ow::SendMessage(d, ow::WM_COMMAND, VXWPARAM(button), 0);
            return true;
        });
        const int32_t r = iDLG_RasterizeDialog(&gui_, &r_);
        // Clears the presenter so that a dialog opened later cannot call a step whose captured
        // locals are gone.
        od::SetDialogPresenter({});
        return r;
    }
    static int32_t Slider(ow::HWND d) { return int32_t(ow::SendMessage(ow::GetDlgItem(d, 6409), oc::TBM_GETPOS, 0, 0)); }
    // Tells just the control its new position; no scroll message is sent to the dialog from here.
    static void Slide(ow::HWND d, int32_t p) { ow::SendMessage(ow::GetDlgItem(d, 6409), oc::TBM_SETPOS, 1, p); }
    static bool Enabled(ow::HWND d, int32_t id) { return ow::IsWindowEnabled(ow::GetDlgItem(d, id)); }
    // Chooses a line by its item data, so the test does not depend on the order of the lines.
    static void Pick(ow::HWND d, int32_t id, intptr_t data) {
        const auto n = ow::SendMessage(ow::GetDlgItem(d, id), oc::CB_GETCOUNT, 0, 0);
        for (intptr_t i = 0; i < n; ++i)
            if (ow::SendMessage(ow::GetDlgItem(d, id), oc::CB_GETITEMDATA, VXWPARAM(i), 0) == data) {
                ow::SendMessage(ow::GetDlgItem(d, id), oc::CB_SETCURSEL, VXWPARAM(i), 0);
                // Setting the selection by message does not notify the parent, so the change is
                // announced by hand: notification code in the high word, control id in the low
                // word.
                ow::SendMessage(d, ow::WM_COMMAND, VXWPARAM((oc::CBN_SELCHANGE << 16) | id),
                                VXLPARAM(ow::GetDlgItem(d, id)));
                return;
            }
        // Reached when no line carries the data. ADD_FAILURE marks the test failed but lets it run
        // on.
        ADD_FAILURE() << "no item " << data << " in " << id;
    }
    // Chooses by position, for boxes whose line order is known from the record's masks. The index
    // is not checked against the count.
    static void PickIndex(ow::HWND d, int32_t id, intptr_t index) {
        ow::SendMessage(ow::GetDlgItem(d, id), oc::CB_SETCURSEL, VXWPARAM(index), 0);
        ow::SendMessage(d, ow::WM_COMMAND, VXWPARAM((oc::CBN_SELCHANGE << 16) | id), VXLPARAM(ow::GetDlgItem(d, id)));
    }
    // atof gives 0 for text that is not a number, so an empty edit reads as 0 and not as an error.
    static double Number(ow::HWND d, int32_t id) { return std::atof(Text(d, id).c_str()); }
    static std::string Text(ow::HWND d, int32_t id) { return ow::GetWindowText(ow::GetDlgItem(d, id)); }

    CFG_LocaleSettings* locale_ = nullptr;
    int32_t savedUnits_ = 0;
    ow::HWND window_ = 0;
    DLG_RasterizeInfo r_{};
};

TEST_F(RasterizeDialogs, TheSliderCarriesTheThresholdOrTheBrightness) {
    // -1 is no slider position, so a step that never ran cannot pass for an opening value.
    int32_t opened = -1;
    EXPECT_EQ(Rasterize([&](ow::HWND d) {
        opened = Slider(d);
        // The slider runs to 256 while the stored threshold ends at 255, so the right end has to
        // be clamped.
        Slide(d, 256);   // the right end
    }, 1), 0);
    EXPECT_EQ(opened, 200);
    EXPECT_EQ(r_.conversionLevel, 255);

    r_.colourMode = 2;
    EXPECT_EQ(Rasterize([&](ow::HWND d) {
        opened = Slider(d);
        Slide(d, 0);
    }, 1), 0);
    EXPECT_EQ(opened, 128);
    // The brightness 50 opened the slider at its middle, 128, and position 0 stores 150: the value
    // is larger at the left end than at the middle.
    EXPECT_EQ(r_.conversionMode, 150);
    EXPECT_EQ(r_.conversionLevel, 255);   // the threshold is not the brightness kind's

    // A kind without either: the slider is at its middle and disabled; changing the kind
    // back to the threshold enables it at the threshold.
    r_.colourMode = 4;
    bool disabled = false, enabledAgain = false;
    EXPECT_EQ(Rasterize([&](ow::HWND d) {
        opened = Slider(d);
        disabled = !Enabled(d, 6409) && !Enabled(d, 6406);
        Pick(d, 6405, 1);
        // 255 is the threshold stored by the first run; the brightness run in between left it
        // alone.
        enabledAgain = Enabled(d, 6409) && Slider(d) == 255;
    }, 1), 0);
    EXPECT_EQ(opened, 128);
    EXPECT_TRUE(disabled);
    EXPECT_TRUE(enabledAgain);
    EXPECT_EQ(r_.colourMode, 1);
}

TEST_F(RasterizeDialogs, CancelKeepsTheRecordAndAnswersMinusTwo) {
    // The whole record is compared afterwards, so a dialog that stored the slider or the kind
    // before OK would fail here.
    const DLG_RasterizeInfo before = r_;
    EXPECT_EQ(Rasterize([&](ow::HWND d) {
        Slide(d, 10);
        Pick(d, 6405, 3);
    }, 2), -2);
    EXPECT_EQ(std::memcmp(&before, &r_, sizeof r_), 0);
    // A null argument answers -1, which callers can tell from Cancel's -2.
    EXPECT_EQ(iDLG_RasterizeDialog(nullptr, &r_), -1);
    EXPECT_EQ(iDLG_RasterizeDialog(&gui_, nullptr), -1);
}

TEST_F(RasterizeDialogs, RangeLayersSizeAndResolutionReachTheRecord) {
    Feature(1050, 1);
    double page = 0, visible = 0;
    EXPECT_EQ(Rasterize([&](ow::HWND d) {
        page = Number(d, 6413);
        PickIndex(d, 6401, 1);   // the visible area (lines: current page, visible area): the size follows it
        visible = Number(d, 6413);
        PickIndex(d, 6403, 2);   // lines: visible layers, all layers, first layer
        // A click, unlike setting the check state, lets the dialog's own handler react before the
        // resolution is typed.
        ow::SendMessage(ow::GetDlgItem(d, 6419), oc::BM_CLICK, 0, 0);
        ow::SetWindowText(ow::GetDlgItem(d, 6421), "600");
    }, 1), 0);
    EXPECT_NEAR(page, 8.5, 1e-9);
    EXPECT_NEAR(visible, 4.0, 1e-9);
    EXPECT_EQ(r_.scope, 4);
    EXPECT_EQ(r_.content, 0x08);
    EXPECT_EQ(r_.target.unit, 1);
    EXPECT_NEAR(r_.target.width, 4.0, 1e-9);
    EXPECT_NEAR(r_.target.height, 3.0, 1e-9);
    EXPECT_EQ(r_.explicitResolution, 1);
    EXPECT_EQ(r_.spare1, 1);
    // One edit supplies both directions: 600 typed once is expected in xres and in yres.
    EXPECT_NEAR(r_.xres, 600.0, 1e-9);
    EXPECT_NEAR(r_.yres, 600.0, 1e-9);

    // Without the layers feature the layers box is hidden and its choice kept.
    Feature(1050, 0);
    // This run starts from the 0x08 stored above, so an unchanged value shows that the hidden box
    // wrote nothing.
    bool hidden = false;
    EXPECT_EQ(Rasterize([&](ow::HWND d) { hidden = !ow::IsWindowVisible(ow::GetDlgItem(d, 6403)); }, 1), 0);
    EXPECT_TRUE(hidden);
    EXPECT_EQ(r_.content, 0x08);
}

TEST_F(RasterizeDialogs, AVectorPageMustBeGivenAResolution) {
    // With this source the dialog has no resolution of the page to fall back on, so the box is
    // checked and locked while the edit stays usable.
    r_.resolutionSource = 255;
    r_.explicitResolution = 0;
    r_.xres = r_.yres = 200;
    // Each flag starts as the opposite of what is expected, so a step that is never called fails
    // the test.
    bool checked = false, boxEnabled = true, editEnabled = false;
    EXPECT_EQ(Rasterize([&](ow::HWND d) {
        checked = od::IsDlgButtonChecked(d, 6419) == oc::BST_CHECKED;
        boxEnabled = Enabled(d, 6419);
        editEnabled = Enabled(d, 6421);
    }, 1), 0);
    EXPECT_TRUE(checked);
    EXPECT_FALSE(boxEnabled);
    EXPECT_TRUE(editEnabled);
    // The record began with 0 here and the step touched nothing: OK stores the forced choice by
    // itself.
    EXPECT_EQ(r_.explicitResolution, 1);
    EXPECT_NEAR(r_.xres, 200.0, 1e-9);
}

TEST_F(RasterizeDialogs, ARecordWithoutOptionsLeavesOnlyTheButtonsAndTheLayers) {
    Feature(1050, 1);
    r_.storeAsDefaults = 0;
    bool anyEnabled = true, layers = false, ok = false;
    EXPECT_EQ(Rasterize([&](ow::HWND d) {
        // Starts true outside and is reset here, so the loop's result counts only if the step
        // really ran.
        anyEnabled = false;
        for (int32_t id : {6400, 6401, 6405, 6406, 6409, 6411, 6413, 6416, 6417, 6419, 6421, 6422})
            anyEnabled |= Enabled(d, id);
        layers = Enabled(d, 6403);
        ok = Enabled(d, 1) && Enabled(d, 2);
    }, 1), 0);
    EXPECT_FALSE(anyEnabled);
    EXPECT_TRUE(layers);
    EXPECT_TRUE(ok);
}

// Inherits the owner window, the language and the inch setting, and adds the thumbnail's own
// record and runner.
class ThumbnailDialog : public RasterizeDialogs {
protected:
    void SetUp() override {
        RasterizeDialogs::SetUp();
        t_.resolution = {1, 200.0, 200.0};
        t_.size = {1, 1.0, 1.0};
        // Starts at the value Cancel reports, so the 1 expected after OK has to come from the
        // dialog.
        t_.result = 2;
        t_.colour = 1;
        t_.format = -1;
    }
    int32_t Thumbnail(std::function<void(ow::HWND)> step, int32_t button) {
        od::SetDialogPresenter([=](ow::HWND d) {
            step(d);
            ow::SendMessage(d, ow::WM_COMMAND, VXWPARAM(button), 0);
            return true;
        });
        const int32_t r = iDLG_ThumbnailDialog(&gui_, &t_);
        od::SetDialogPresenter({});
        return r;
    }
    DLG_ThumbnailInfo t_{};
};

TEST_F(ThumbnailDialog, TheKindChoosesTheFormatsAndOkStoresSizeAndResolution) {
    bool group = false, groupAfter = true;
    EXPECT_EQ(Thumbnail([&](ow::HWND d) {
        group = Enabled(d, 6602);
        // Kind 4 has no format group, so the group that was enabled for kind 1 must be disabled as
        // soon as the change is announced.
        Pick(d, 6601, 4);
        groupAfter = Enabled(d, 6602);
        ow::SetWindowText(ow::GetDlgItem(d, 6608), "0.001");   // below the smallest
        ow::SetWindowText(ow::GetDlgItem(d, 6611), "2");
        ow::SetWindowText(ow::GetDlgItem(d, 6615), "96");
    }, 1), 0);
    EXPECT_TRUE(group);
    EXPECT_FALSE(groupAfter);
    EXPECT_EQ(t_.result, 1);
    EXPECT_EQ(t_.colour, 4);
    EXPECT_EQ(t_.brightness, 0);
    // The typed 0.001 is raised to the lower limit 0.01 and not rejected; the dialog still ends
    // with OK.
    EXPECT_NEAR(t_.size.horizontal, 0.01, 1e-9);
    EXPECT_NEAR(t_.size.vertical, 2.0, 1e-9);
    EXPECT_NEAR(t_.resolution.horizontal, 96.0, 1e-9);
    EXPECT_NEAR(t_.resolution.vertical, 96.0, 1e-9);

    // The run before left result at 1, so the 2 checked next shows that Cancel does write this
    // field although it answers -2.
    EXPECT_EQ(Thumbnail([](ow::HWND) {}, 2), -2);
    EXPECT_EQ(t_.result, 2);
    EXPECT_EQ(iDLG_ThumbnailDialog(&gui_, nullptr), -1);
}

} // namespace
