// The despeckle dialog: its checks in order with their messages, the spins and their limits,
// and the Utilities settings written by the spins at once and by OK when values differ.
#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <string>

#include "dlg_supp.h"
#include "os/dialog.h"
#include "os/journal.h"
#include "prefs_fixture.h"
#include "vx/cfg_rec.h"

namespace {

namespace od = os::dialog;
namespace ow = os::window;

// Runs the real dialog against language texts and Utilities settings made for the tests, with one
// record that the dialog calls share.
class DespeckleDialog : public dlgtest::Preferences {
protected:
    void SetUp() override {
        Preferences::SetUp();
        dlgtest::LangFile f = dlgtest::PrefsLanguage("ENG", "English", 1033);
        // The %d makes the limit passed with a message visible in its text, as in "M2511 100".
        for (int id : {2508, 2509, 2510, 2511}) f.Add(uint16_t(id), "M" + std::to_string(id) + " %d");
        UseLanguage(f, "English");
        // The settings must be in place first, because iDLG_InitDespeckleInfo copies them into the
        // record.
        SetUtilities({7, 7, 0, 0}, 3);
        ASSERT_EQ(iDLG_InitDespeckleInfo(&info_, &gui_), 0);
    }
    void SetUtilities(std::array<int32_t, 4> v, int32_t mode) {
        CFG_UtilitiesSettings u{};
        for (int k = 0; k < 4; ++k) u.despeckle[k] = v[k];
        u.extra = mode;
        CFG_SetDefaults(CFG_UTILITIES, &u, 0);
    }
    const CFG_UtilitiesSettings* Utilities() {
        return static_cast<const CFG_UtilitiesSettings*>(CFG_GetDefaults(CFG_UTILITIES, 0));
    }
    // Sends what a spin control would: the code in wp and the spin's handle in lp, one message per
    // step.
    static void Spin(ow::HWND d, int32_t spin, uint32_t code, int times = 1) {
        for (int i = 0; i < times; ++i) ow::SendMessage(d, ow::WM_VSCROLL, code, intptr_t(ow::GetDlgItem(d, spin)));
    }
    static std::string Text(ow::HWND d, int32_t id) { return ow::GetWindowText(ow::GetDlgItem(d, id)); }
    // Opens the dialog, lets `act` work on it, then presses `button`.
    void Act(std::function<void(ow::HWND)> act, int32_t button) {
        // The presenter captures act by reference, so it has to be cleared again before Act
        // returns.
        od::SetDialogPresenter([&, button](ow::HWND d) {
            act(d);
            ow::SendMessage(d, ow::WM_COMMAND, uint32_t(button), intptr_t(ow::GetDlgItem(d, button)));
            return false;
        });
        EXPECT_EQ(iDLG_Despeckle(&info_), 0);
        od::SetDialogPresenter({});
    }
    DLG_DespeckleInfo info_{};
};

TEST_F(DespeckleDialog, TheChecksComeInOrderWithTheirLimits) {
    // Every case breaks one rule, with the values checked earlier being valid: in the fourth,
    // white 0 and 0 pass and black speck 10 exceeds 3 * 3 = 9. The last shows that text which is
    // no number gets the same message as a size out of range.
    struct Case {
        const char *blackSpeck, *blackBox, *whiteSpeck, *whiteBox;
        const char* message;
    } cases[] = {
        {"4", "3", "150", "10", "M2511 100"}, {"4", "3", "0", "254", "M2510"}, {"4", "254", "0", "0", "M2508"},
        {"10", "3", "0", "0", "M2509 9"},     {"x", "3", "0", "0", "M2509"},
    };
    for (const Case& c : cases) {
        // "M2509" is also part of the fourth case's "M2509 9", so an old entry could satisfy the
        // last case if the journal were kept.
        os::journal::Clear();
        // OK is refused and leaves the dialog open, so the second click, Cancel, is needed to end
        // it.
        od::QueueDialogAnswer(od::DialogAnswer("DESPECKLE")
                                  .SetText(142, c.blackSpeck).SetText(145, c.blackBox)
                                  .SetText(147, c.whiteSpeck).SetText(148, c.whiteBox)
                                  .Click(1).Click(2));
        EXPECT_EQ(iDLG_Despeckle(&info_), 0);
        EXPECT_EQ(info_.result, 2) << c.message;
        EXPECT_NE(dlgtest::Journal("messagebox").find(c.message), std::string::npos)
            << c.message << ": " << dlgtest::Journal("messagebox");
    }
    // The limits are inclusive: white speck 9 is exactly 3 * 3 and is accepted.
    od::QueueDialogAnswer(od::DialogAnswer("DESPECKLE").SetText(142, "4").SetText(145, "3").SetText(147, "9")
                              .SetText(148, "3").Click(1));
    EXPECT_EQ(iDLG_Despeckle(&info_), 0);
    EXPECT_EQ(info_.result, 1);
    EXPECT_EQ(info_.values[0], 4);
    EXPECT_EQ(info_.values[1], 3);
    EXPECT_EQ(info_.values[2], 9);
    EXPECT_EQ(info_.values[3], 3);
    EXPECT_EQ(info_.values[4], 3);
    // OK saves because 4 differs from the 7 stored in SetUp.
    EXPECT_EQ(Utilities()->despeckle[0], 4);
}

TEST_F(DespeckleDialog, SpinsStepWithinTheirLimitsAndWriteTheSettingsAtOnce) {
    std::string speckAtBoxTwo;
    Act([&](ow::HWND d) {
        Spin(d, 155, ow::SB_LINEDOWN, 5);   // black box 7 -> 2
        speckAtBoxTwo = Text(d, 142);
    }, 2);
    EXPECT_EQ(speckAtBoxTwo, "4");   // the speck size followed the box down
    EXPECT_EQ(Utilities()->despeckle[1], 2);   // kept though the dialog was cancelled
    EXPECT_EQ(Utilities()->despeckle[0], 4);
    EXPECT_EQ(info_.result, 2);

    // The record is filled again as well, since the dialog takes its starting values from the
    // record.
    SetUtilities({7, 7, 0, 253}, 3);
    ASSERT_EQ(iDLG_InitDespeckleInfo(&info_, &gui_), 0);
    std::string box;
    Act([&](ow::HWND d) {
        // Already at the largest box, so both steps up leave 253.
        Spin(d, 157, ow::SB_LINEUP, 2);
        box = Text(d, 148);
        // Seven steps take the speck from 7 to 0, and the other three change nothing.
        Spin(d, 154, ow::SB_LINEDOWN, 10);   // the black speck size stops at 0
    }, 2);
    EXPECT_EQ(box, "253");
    EXPECT_EQ(Utilities()->despeckle[0], 0);
}

// Both entry points return before they touch settings or open a dialog, so no presenter or queued
// answer is needed.
TEST_F(DespeckleDialog, ANullRecordIsRefused) {
    EXPECT_EQ(iDLG_InitDespeckleInfo(nullptr, &gui_), -1);
    EXPECT_EQ(iDLG_Despeckle(nullptr), -1);
}

} // namespace
