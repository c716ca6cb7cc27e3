// The font remap and formatted text dialogs: factors held within 0.1 and 10, Cancel giving
// a deleted mapping back, the presentation list, and Cancel of the formatted text record.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "dlg_supp.h"
#include "os/dialog.h"
#include "os/window.h"
#include "os/controls.h"
#include "prefs_fixture.h"
#include "vx/cfg_rec.h"
#include "vx/fnt.h"

namespace {

namespace od = os::dialog;
namespace ow = os::window;
namespace oc = os::controls;

// Runs the font remap and formatted text dialogs without a user and checks what they leave in the
// settings record. Each test starts from a fresh table that maps Helv and Tms Rmn to DejaVu Sans
// at factor 1, and the record points at that table. Answers queued before a call play one dialog
// each; a presenter is used instead where a test must look at the controls while the dialog is up.
class FontPrefs : public dlgtest::Preferences {
protected:
    void SetUp() override {
        Preferences::SetUp();
        table_ = FNT_RemapTblCreate();
        ASSERT_NE(table_, nullptr);
        for (const char* name : {"Helv", "Tms Rmn"}) {
            RemapRecord r{};
            std::snprintf(r.source, sizeof r.source, "%s", name);
            std::snprintf(r.target, sizeof r.target, "%s", "DejaVu Sans");
            r.widthFactor = r.heightFactor = 1.0f;
            ASSERT_EQ(FNT_RemapTblDefineRemap(table_, &r), 0);
        }
        record_.remapTable = table_;
    }
    void TearDown() override {
        FNT_RemapTblDestroy(table_);
        Preferences::TearDown();
    }
    // Looked up again on each call, so a check sees the table as the last dialog left it, with
    // null once the mapping is deleted.
    RemapRecord* Helv() { return FNT_RemapTblRemap(table_, "Helv"); }
    RemapTbl* table_ = nullptr;
    CFG_FormattedTextSettings record_{};
};

TEST_F(FontPrefs, FactorsStayWithinATenthAndTenAndStylesToggle) {
    od::QueueDialogAnswer(od::DialogAnswer("FONTPREFS")
                              .SelectText(3601, "Helv")
                              .Type(3607, "25")
                              .Type(3610, "0.05")
                              .Click(3612)
                              .Click(1));
    EXPECT_EQ(iDLG_FontPrefs(&gui_, &record_, 0), 1);
    ASSERT_NE(Helv(), nullptr);
    // Typed 25 comes out as 10 and typed 0.05 as 0.1: OK keeps the nearer limit rather than
    // refusing the entry.
    EXPECT_FLOAT_EQ(Helv()->widthFactor, 10.0f);
    EXPECT_FLOAT_EQ(Helv()->heightFactor, 0.1f);
    EXPECT_EQ(Helv()->styleFlags, uint32_t(FNT_REMAP_ITALIC));
    // One step down from the least stays there, and shows three decimals.
    std::string shown;
    od::SetDialogPresenter([&](ow::HWND d) {
        od::SendDlgItemMessage(d, 3601, ow::LB_SELECTSTRING, uintptr_t(-1), intptr_t("Helv"));
        // LB_SELECTSTRING moves the selection without notifying the dialog, so the LBN_SELCHANGE a
        // user's click would cause is sent by hand.
        ow::SendMessage(d, ow::WM_COMMAND, 3601u | (ow::LBN_SELCHANGE << 16), intptr_t(ow::GetDlgItem(d, 3601)));
        ow::SendMessage(d, ow::WM_VSCROLL, ow::SB_LINEDOWN, intptr_t(ow::GetDlgItem(d, 3609)));
        shown = ow::GetWindowText(ow::GetDlgItem(d, 3610));
        ow::SendMessage(d, ow::WM_COMMAND, 1, intptr_t(ow::GetDlgItem(d, 1)));
        return true;
    });
    EXPECT_EQ(iDLG_FontPrefs(&gui_, &record_, 0), 1);
    // The presenter holds a reference to the local `shown`, so it is removed before the test ends.
    od::SetDialogPresenter({});
    EXPECT_EQ(shown, "0.100");
    EXPECT_FLOAT_EQ(Helv()->heightFactor, 0.1f);
}

TEST_F(FontPrefs, CancelAfterADeleteBringsTheMappingBack) {
    od::QueueDialogAnswer(od::DialogAnswer("FONTPREFS").SelectText(3601, "Helv").Click(3615).Click(2));
    EXPECT_EQ(iDLG_FontPrefs(&gui_, &record_, 0), 0);
    ASSERT_NE(Helv(), nullptr);
    EXPECT_STREQ(Helv()->target, "DejaVu Sans");
    // The same delete closed with OK must stick, and must take only the chosen mapping.
    od::QueueDialogAnswer(od::DialogAnswer("FONTPREFS").SelectText(3601, "Helv").Click(3615).Click(1));
    EXPECT_EQ(iDLG_FontPrefs(&gui_, &record_, 0), 1);
    EXPECT_EQ(Helv(), nullptr);
    EXPECT_NE(FNT_RemapTblRemap(table_, "Tms Rmn"), nullptr);
}

TEST_F(FontPrefs, ARecordWithoutATableShowsAnEmptyListAndNoDocumentNoPages) {
    CFG_FormattedTextSettings bare{};
    // Starts at -1 so that a 0 afterwards shows the presenter ran and asked the list.
    intptr_t count = -1;
    od::SetDialogPresenter([&](ow::HWND d) {
        count = od::SendDlgItemMessage(d, 3601, ow::LB_GETCOUNT, 0, 0);
        return false;
    });
    EXPECT_EQ(iDLG_FontPrefs(&gui_, &bare, 0), 0);
    od::SetDialogPresenter({});
    EXPECT_EQ(count, 0);
    EXPECT_EQ(iDLG_PageFontPrefs(&gui_, nullptr), 0);
}

TEST_F(FontPrefs, FormattedTextPresentationBordersAndCancel) {
    struct Case {
        // The value 7 has no entry in the list, so the dialog falls back to the first one, 1X1.
        int16_t value;
        const char* shown;
    } cases[] = {{16, "4X4"}, {9, "3X3"}, {7, "1X1"}};
    for (const Case& c : cases) {
        record_.pagePresentation = c.value;
        std::string shown;
        od::SetDialogPresenter([&](ow::HWND d) {
            const intptr_t at = od::SendDlgItemMessage(d, 3551, oc::CB_GETCURSEL, 0, 0);
            char text[16] = {};
            od::SendDlgItemMessage(d, 3551, oc::CB_GETLBTEXT, uintptr_t(at), intptr_t(text));
            shown = text;
            return false;
        });
        EXPECT_EQ(iDLG_FtextPrefs(&gui_, &record_), 0);
        EXPECT_EQ(shown, c.shown) << c.value;
    }
    od::SetDialogPresenter({});
    // The loop leaves 7 in the record, so the Cancel below has to bring back even a value the list
    // can't show.
    const CFG_FormattedTextSettings before = record_;
    od::QueueDialogAnswer(od::DialogAnswer("FTEXTPREFS").SelectText(3551, "2X4").Click(3553).Click(2));
    EXPECT_EQ(iDLG_FtextPrefs(&gui_, &record_), 0);
    EXPECT_EQ(std::memcmp(&record_, &before, sizeof record_), 0);
    od::QueueDialogAnswer(od::DialogAnswer("FTEXTPREFS").SelectText(3551, "2X4").Click(3553).Click(1));
    EXPECT_EQ(iDLG_FtextPrefs(&gui_, &record_), 1);
    EXPECT_EQ(record_.pagePresentation, 8);
    EXPECT_EQ(record_.borders, before.borders ? 0 : 1);
}

} // namespace
