// Printer selection over the Print settings' list (os/printer's printers and the devices),
// the plot-pack device's options and the fax dialog's checks.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "dlg_supp.h"
#include "os/controls.h"
#include "os/dialog.h"
#include "os/journal.h"
#include "os/printer.h"
#include "prefs_fixture.h"
#include "vx/cfg_rec.h"
#include "vx/rmm.h"

namespace {

namespace od = os::dialog;
namespace ow = os::window;
namespace oc = os::controls;

// Fixes the printers at two, the default Office Laser and then Plan Printer, so that rows and
// texts of the list are known in advance. Each test plays the user through queued answers or a
// presenter, which runs inside the dialog call; results are checked after that call returns.
class PrintDialogs : public dlgtest::Preferences {
protected:
    void SetUp() override {
        Preferences::SetUp();
        dlgtest::LangFile f = dlgtest::PrefsLanguage("ENG", "English", 1033);
        // Each text starts with its own number, so a test can find a message in the journal by it;
        // the %s of 2389 takes the printer's name, as in "M2389 Strange".
        f.Add(2379, "M2379 bad phone").Add(2389, "M2389 %s");
        UseLanguage(f, "English");
        os::printer::Printer a, b;
        a.name = "Office Laser";
        a.driver = "laser";
        a.port = "LPT1:";
        a.attributes = os::printer::ATTRIBUTE_DEFAULT;
        b.name = "Plan Printer";
        b.driver = "plan";
        b.port = "USB001";
        os::printer::Set({a, b});
        // The printers must be in place before this, since Print() on the next line is the first
        // read of the settings after the close.
        CFG_CloseLib();
        ASSERT_NE(Print(), nullptr);
    }
    void TearDown() override {
        Preferences::TearDown();
        os::printer::Reset();
    }
    // Gives the live record, not a copy: entries that a test links into its list appear in the
    // dialog.
    static CFG_PrintSettings* Print() { return static_cast<CFG_PrintSettings*>(CFG_GetDefaults(CFG_PRINT, 0)); }
    static CFG_PrinterEntry* Entry(const char* name) {
        for (CFG_PrinterEntry* e = Print()->printers; e; e = e->next)
            if (std::strcmp(e->name, name) == 0) return e;
        return nullptr;
    }
    // Packs a control's message as a dialog gets it: code in the high 16 bits, id in the low 16.
    // Code 1 from 4777 (0x12A9) becomes 0x112A9; a button click has code 0.
    static void Notify(ow::HWND d, int32_t id, uint32_t code) {
        ow::SendMessage(d, ow::WM_COMMAND, (code << 16) | uint32_t(id), intptr_t(ow::GetDlgItem(d, id)));
    }
    static std::string Line(ow::HWND d, int32_t i) {
        // LB_GETTEXT is not told the size, so a row must fit in 255 characters. The zeroed buffer
        // yields an empty string if the row does not exist.
        char text[256] = {};
        od::SendDlgItemMessage(d, 4777, ow::LB_GETTEXT, uintptr_t(i), intptr_t(text));
        return text;
    }
    void Present(std::function<void(ow::HWND)> act) {
        // The presenter keeps its own copy of act, but whatever act captured by reference must
        // outlive it, so tests clear the presenter with an empty one after the dialog.
        od::SetDialogPresenter([act](ow::HWND d) {
            act(d);
            return false;
        });
    }
};

TEST_F(PrintDialogs, PrinterSetupChoosesOrRestores) {
    ASSERT_NE(Entry("Office Laser"), nullptr);
    CFG_PrinterEntry* opening = Print()->current;
    ASSERT_NE(opening, nullptr);
    std::string first, second;
    // Choose the other printer, then Cancel: the current one stays.
    od::QueueDialogAnswer(od::DialogAnswer("PRINTSETUP").SelectIndex(4777, 1).Click(2));
    ASSERT_EQ(iDLG_PrinterSetupDialog(&gui_), 0);
    EXPECT_EQ(Print()->current, opening);

    const std::string before = Bytes();
    Present([&](ow::HWND d) {
        first = Line(d, 0);
        second = Line(d, 1);
        // Setting the selection by message sends no notification, so the change is announced by
        // hand on the next line.
        od::SendDlgItemMessage(d, 4777, ow::LB_SETCURSEL, 1, 0);
        Notify(d, 4777, ow::LBN_SELCHANGE);
        Notify(d, 1, 0);
    });
    // OK and Cancel both return 0 here; only the current printer tells them apart.
    ASSERT_EQ(iDLG_PrinterSetupDialog(&gui_), 0);
    od::SetDialogPresenter({});
    EXPECT_EQ(first, "Office Laser on LPT1:");
    EXPECT_EQ(second, "Plan Printer on USB001");
    ASSERT_NE(Print()->current, nullptr);
    EXPECT_STREQ(Print()->current->name, "Plan Printer");
    // Written at once.
    EXPECT_TRUE(Changed(before, Bytes()).count("Print/Printer")) << Bytes();
}

TEST_F(PrintDialogs, DevicesOfOtherKindsAndThePlotpackDialog) {
    // The new entries come from RMM_Alloc because they join the settings' own list and the test
    // never frees them. Zeroing also leaves odd->next null, which ends the list.
    auto* plot = static_cast<CFG_PrinterEntry*>(RMM_Alloc(1, sizeof(CFG_PrinterEntry)));
    std::memset(plot, 0, sizeof *plot);
    std::strcpy(plot->name, "Plotter");
    plot->kind = CFG_PRINTER_PLOT_DEVICE;
    std::strcpy(plot->scaleList, "1:1,1:2,1:4");
    std::strcpy(plot->scale, "1:2");
    std::strcpy(plot->banner, "none");
    // With this and the banner "none", controls 4704 and 4720 are expected to be disabled.
    plot->timestamp = -1;
    auto* odd = static_cast<CFG_PrinterEntry*>(RMM_Alloc(1, sizeof(CFG_PrinterEntry)));
    std::memset(odd, 0, sizeof *odd);
    std::strcpy(odd->name, "Strange");
    // A kind without an options dialog: asking for its options must bring message 2389 instead.
    odd->kind = 7;
    CFG_PrinterEntry* last = Print()->printers;
    while (last->next) last = last->next;
    // Appended at the tail, Plotter first, so that Strange stands in the row right after it; the i
    // + 1 below depends on that.
    last->next = plot;
    plot->next = odd;
    CFG_PrinterEntry* opening = Print()->current;

    std::string plotLine, scale;
    bool bannerOn = true, optionOn = true;
    // One presenter serves two dialogs, as the plot-pack dialog opens while the printer list is
    // still up. It is called again from inside Notify(d, 4713, 0), and the missing list 4777 shows
    // which dialog it has.
    od::SetDialogPresenter([&](ow::HWND d) {
        if (!ow::GetDlgItem(d, 4777)) {   // the plot-pack dialog
            char text[64] = {};
            const intptr_t sel = od::SendDlgItemMessage(d, 4776, oc::CB_GETCURSEL, 0, 0);
            od::SendDlgItemMessage(d, 4776, oc::CB_GETLBTEXT, uintptr_t(sel), intptr_t(text));
            scale = text;
            bannerOn = ow::IsWindowEnabled(ow::GetDlgItem(d, 4704));
            optionOn = ow::IsWindowEnabled(ow::GetDlgItem(d, 4720));
            // Item 2 of "1:1,1:2,1:4" is "1:4". No selection change is announced, so the dialog
            // has to read the combo when OK arrives.
            od::SendDlgItemMessage(d, 4776, oc::CB_SETCURSEL, 2, 0);
            Notify(d, 1, 0);
            return false;
        }
        int32_t count = int32_t(od::SendDlgItemMessage(d, 4777, ow::LB_GETCOUNT, 0, 0));
        for (int32_t i = 0; i < count; ++i)
            if (Line(d, i) == "Plotter") {
                plotLine = Line(d, i);
                od::SendDlgItemMessage(d, 4777, ow::LB_SETCURSEL, uintptr_t(i), 0);
                Notify(d, 4777, ow::LBN_SELCHANGE);
                Notify(d, 4713, 0);
                od::SendDlgItemMessage(d, 4777, ow::LB_SETCURSEL, uintptr_t(i + 1), 0);
                Notify(d, 4777, ow::LBN_SELCHANGE);
                Notify(d, 4713, 0);
            }
        // Cancelling the list puts the current printer back, yet the scale accepted in the
        // plot-pack dialog stays in the entry.
        Notify(d, 2, 0);
        return false;
    });
    os::journal::Clear();
    ASSERT_EQ(iDLG_PrinterSetupDialog(&gui_), 0);
    od::SetDialogPresenter({});
    EXPECT_EQ(plotLine, "Plotter");
    EXPECT_EQ(scale, "1:2");
    EXPECT_FALSE(bannerOn);
    EXPECT_FALSE(optionOn);
    EXPECT_STREQ(plot->scale, "1:4");
    EXPECT_NE(dlgtest::Journal("messagebox").find("M2389 Strange"), std::string::npos) << dlgtest::Journal("messagebox");
    EXPECT_EQ(Print()->current, opening);
}

class FaxDialog : public PrintDialogs {
protected:
    // Zeroed, so no object is set; tests that need no document run the dialog this way.
    FaxDialogInfo info_{};
};

TEST_F(FaxDialog, ThePhoneMustBeDigits) {
    info_.selectionMask = 0x40;
    os::journal::Clear();
    // The hyphen and the space are each refused with a message while the dialog stays open; the
    // third number is accepted and closes it. Hence exactly two boxes.
    od::QueueDialogAnswer(od::DialogAnswer("PRINT").SetText(4703, "555-1234").Click(1).SetText(4703, "555 1234")
                              .Click(1).SetText(4703, "5551234").Click(1));
    iDLG_FaxDialog(&gui_, &info_);
    const std::string boxes = dlgtest::Journal("messagebox");
    // If the first search fails, npos + 1 wraps to 0 and the second search simply starts at the
    // beginning, so both checks can still report.
    size_t first = boxes.find("M2379"), second = boxes.find("M2379", first + 1);
    EXPECT_NE(first, std::string::npos) << boxes;
    EXPECT_NE(second, std::string::npos) << boxes;
    EXPECT_EQ(boxes.find("M2379", second + 1), std::string::npos) << boxes;
    const auto* fax = static_cast<const CFG_FaxSettings*>(CFG_GetDefaults(CFG_FAX, 0));
    EXPECT_STREQ(fax->phone, "5551234");
    EXPECT_EQ(info_.range, 0);   // no document: the current page
}

TEST_F(FaxDialog, ResolutionModesFollowTheRadios) {
    auto* fax = static_cast<CFG_FaxSettings*>(CFG_GetDefaults(CFG_FAX, 0));
    // Mode 4 must come up as radio 4725; choosing 4724 and OK must then store mode 3 and report
    // resolution 1.
    fax->resMode = 4;
    bool fine = false;
    od::SetDialogPresenter([&](ow::HWND d) {
        fine = od::IsDlgButtonChecked(d, 4725) == oc::BST_CHECKED;
        od::SetDlgItemText(d, 4703, "123");
        od::CheckRadioButton(d, 4724, 4725, 4724);
        Notify(d, 1, 0);
        return false;
    });
    iDLG_FaxDialog(&gui_, &info_);
    od::SetDialogPresenter({});
    EXPECT_TRUE(fine);
    EXPECT_EQ(info_.resolution, 1);
    EXPECT_EQ(static_cast<const CFG_FaxSettings*>(CFG_GetDefaults(CFG_FAX, 0))->resMode, 3);
}

TEST_F(FaxDialog, ScaleListsAndTheCentreStep) {
    // This pointer is read again after the dialog, so the accepted values must land in this same
    // record.
    auto* fax = static_cast<CFG_FaxSettings*>(CFG_GetDefaults(CFG_FAX, 0));
    fax->scaleType = 32;
    fax->mode = 0;
    int32_t scaleItems = 0, modeItems = 0, scaleSel = -1, modeSel = -1;
    bool centreAtOne = true, centreAt32 = false;
    od::SetDialogPresenter([&](ow::HWND d) {
        scaleItems = int32_t(od::SendDlgItemMessage(d, 4774, oc::CB_GETCOUNT, 0, 0));
        modeItems = int32_t(od::SendDlgItemMessage(d, 4775, oc::CB_GETCOUNT, 0, 0));
        scaleSel = int32_t(od::SendDlgItemMessage(d, 4774, oc::CB_GETCURSEL, 0, 0));
        modeSel = int32_t(od::SendDlgItemMessage(d, 4775, oc::CB_GETCURSEL, 0, 0));
        centreAt32 = ow::IsWindowEnabled(ow::GetDlgItem(d, 4730));
        od::SendDlgItemMessage(d, 4774, oc::CB_SETCURSEL, 0, 0);   // value 1
        // The enabling of 4730 follows this notification, not the selection itself, so it must be
        // sent before the state is read.
        Notify(d, 4774, oc::CBN_SELCHANGE);
        centreAtOne = ow::IsWindowEnabled(ow::GetDlgItem(d, 4730));
        od::SendDlgItemMessage(d, 4775, oc::CB_SETCURSEL, 3, 0);
        od::SetDlgItemText(d, 4703, "1");
        Notify(d, 1, 0);
        return false;
    });
    iDLG_FaxDialog(&gui_, &info_);
    od::SetDialogPresenter({});
    EXPECT_EQ(scaleItems, 7);
    EXPECT_EQ(modeItems, 4);
    EXPECT_EQ(scaleSel, 1);   // 32 is the second value
    EXPECT_EQ(modeSel, 0);    // a mode of 0 selects item 0
    EXPECT_TRUE(centreAt32);
    EXPECT_FALSE(centreAtOne);
    EXPECT_EQ(fax->scaleType, 1);
    // The fourth item, index 3, carries the value 8: the record stores the item's value, not its
    // index.
    EXPECT_EQ(fax->mode, 8);
}

} // namespace
