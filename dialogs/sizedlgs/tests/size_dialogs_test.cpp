// Resize, crop to size and the page size entry dialogs over their records: the defaults
// without a page, the proportional height that follows a typed width, the aspect and
// resolution choices stored on OK, and Cancel's answers.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>
#include <string>

#include "dlg_supp.h"
#include "os/controls.h"
#include "os/dialog.h"
#include "prefs_fixture.h"
#include "vx/cfg_rec.h"

namespace {

namespace od = os::dialog;
namespace ow = os::window;
namespace oc = os::controls;

// Plays scripted answers into the size dialogs and checks what each one leaves in its record. An
// answer is queued under the dialog's template name before the entry point is called, and its
// steps are given in the order a user would take them; one test uses a presenter instead, because
// it has to read the list while the dialog is open. The fixture supplies an owner window and sets
// the locale to inches, so typed numbers can be compared directly with the record. Within a test,
// later runs start from the record that earlier runs stored.
class SizeDialogs : public dlgtest::Preferences {
protected:
    void SetUp() override {
        Preferences::SetUp();
        dlgtest::LangFile f = dlgtest::PrefsLanguage("ENG", "English", 1033);
        f.Add(1305, "in").Add(1298, "cm").Add(1311, "pixels").Add(1308, "dpi");
        UseLanguage(f, "English");
        locale_ = static_cast<CFG_LocaleSettings*>(CFG_GetDefaults(CFG_LOCALE, 0));
        savedUnits_ = locale_->units;
        locale_->units = 1;   // imperial: inches stay inches
        auto* session = static_cast<CFG_SessionSettings*>(CFG_GetDefaults(CFG_SESSION, 0));
        session->iLZero = 1;
        window_ = ow::CreateWindow("STATIC", "owner", 0, 0, ow::Rect{0, 0, 100, 100}, false);
        gui_.hwnd = window_;
    }
    void TearDown() override {
        // The locale settings are shared through the pointer, so the old unit is put back for the
        // tests that follow.
        locale_->units = savedUnits_;
        ow::DestroyWindow(window_);
        Preferences::TearDown();
    }
    CFG_LocaleSettings* locale_ = nullptr;
    int32_t savedUnits_ = 0;
    ow::HWND window_ = 0;
};

TEST_F(SizeDialogs, AResizeRecordWithoutAPageHasTheDefaults) {
    DLG_ResizeInfo r;
    // Filling the record with a non-zero pattern exposes a field the initialiser forgets: the null
    // map, for example, could otherwise pass because the memory happened to be zero.
    std::memset(&r, 0x5A, sizeof r);
    ASSERT_EQ(iDLG_InitResizeInfo(&r, nullptr, nullptr), 0);
    EXPECT_EQ(r.result, 2);
    EXPECT_EQ(r.comboEntries, 117);
    // 255 marks a size or resolution with no unit, which is what a record without a page has.
    EXPECT_EQ(r.currentSize.unit, 255);
    EXPECT_EQ(r.currentResolution.unit, 255);
    EXPECT_DOUBLE_EQ(r.newResolution.x, 200.0);
    EXPECT_DOUBLE_EQ(r.newResolution.y, 200.0);
    EXPECT_EQ(r.preserveAspect, 1);
    EXPECT_DOUBLE_EQ(r.scale, 1.0);
    EXPECT_EQ(r.map, nullptr);
    EXPECT_EQ(iDLG_InitResizeInfo(nullptr, nullptr, nullptr), -1);
}

TEST_F(SizeDialogs, AWidthTypedWithTheAspectBoxCheckedCarriesTheHeight) {
    DLG_ResizeInfo r;
    ASSERT_EQ(iDLG_InitResizeInfo(&r, nullptr, nullptr), 0);
    r.currentSize = {MPL_UNIT_INCH, 8.5, 11.0};
    r.newSize = r.currentSize;
    // The limits are a hundredth and a hundred times the current size: 8.5 gives 0.085 and 850.
    r.smallestSize = {MPL_UNIT_INCH, 0.085, 0.11};
    r.largestSize = {MPL_UNIT_INCH, 850, 1100};
    r.pageSizeId = 254;
    // The aspect box is checked before the width is typed, because the height follows the width
    // only while the box is checked.
    od::QueueDialogAnswer(od::DialogAnswer("UTILITY_RESIZE").Check(4609).Type(4604, "4").Click(1));
    ASSERT_EQ(iDLG_UtilityResizeDialog(window_, &r), 0);
    EXPECT_EQ(r.result, 1);
    EXPECT_EQ(r.newSize.unit, MPL_UNIT_INCH);
    EXPECT_NEAR(r.newSize.x, 4.0, 1e-9);
    // 4 * 11 / 8.5 is about 5.1765. The tolerance is wider than the width's, which leaves room for
    // a height rounded to a few decimals.
    EXPECT_NEAR(r.newSize.y, 4.0 * 11.0 / 8.5, 1e-3);
    // The checked box is stored as -1, while the initialiser sets 1. Code that reads the field
    // should test for non-zero and not for 1.
    EXPECT_EQ(r.preserveAspect, -1);

    od::QueueDialogAnswer(od::DialogAnswer("UTILITY_RESIZE").Uncheck(4609).Check(4613).Click(1));
    ASSERT_EQ(iDLG_UtilityResizeDialog(window_, &r), 0);
    EXPECT_EQ(r.preserveAspect, 0);
    EXPECT_EQ(r.overrideResolution, 1);
    EXPECT_EQ(r.newResolution.unit, MPL_RES_PER_INCH);

    const DLG_ResizeInfo before = r;
    od::QueueDialogAnswer(od::DialogAnswer("UTILITY_RESIZE").Type(4604, "2").Click(2));
    // Cancel answers 0 here, as OK does, and is told apart by the result field alone. The crop and
    // page size entry dialogs answer -2 instead.
    ASSERT_EQ(iDLG_UtilityResizeDialog(window_, &r), 0);
    EXPECT_EQ(r.result, 2);
    EXPECT_DOUBLE_EQ(r.newSize.x, before.newSize.x);
    EXPECT_EQ(iDLG_UtilityResizeDialog(0, &r), -1);
}

TEST_F(SizeDialogs, CropToSizeGivesTheChosenSizeAndCancelMinusTwo) {
    DLG_CropToSizeInfo c{};
    c.pageSizeId = 254;
    c.comboEntries = 117;
    c.startSize = {MPL_UNIT_INCH, 8.5, 11.0};
    c.size = {MPL_UNIT_INCH, 8.5, 11.0};
    c.smallestSize = {MPL_UNIT_INCH, 0.085, 0.11};
    c.largestSize = {MPL_UNIT_INCH, 850, 1100};
    // Types the vertical size only, so the check on the width shows that it does not follow.
    od::QueueDialogAnswer(od::DialogAnswer("DLG_CROPTOSIZE_DLG").Type(6706, "5.5").Click(1));
    EXPECT_EQ(iDLG_CropToSizeDialog(&gui_, &c), 0);
    EXPECT_EQ(c.size.unit, MPL_UNIT_INCH);
    EXPECT_NEAR(c.size.y, 5.5, 1e-9);
    EXPECT_NEAR(c.size.x, 8.5, 1e-9);   // no aspect box: the width stays
    od::QueueDialogAnswer(od::DialogAnswer("DLG_CROPTOSIZE_DLG").Type(6706, "2").Click(2));
    EXPECT_EQ(iDLG_CropToSizeDialog(&gui_, &c), -2);
    // 5.5 comes from the run before; the 2 typed before Cancel must not reach the record.
    EXPECT_NEAR(c.size.y, 5.5, 1e-9);
    EXPECT_EQ(iDLG_CropToSizeDialog(nullptr, &c), -1);
}

TEST_F(SizeDialogs, ThePageSizeListOffersTheTablesSizesAndAStandardSizeIsCroppedTo) {
    DLG_CropToSizeInfo c{};
    c.pageSizeId = 254;
    c.comboEntries = 117;
    // The starting page is wider than it is high, which decides how the standard size is turned
    // further down.
    c.startSize = {MPL_UNIT_INCH, 17.0, 11.0};
    c.size = c.startSize;
    c.smallestSize = {MPL_UNIT_INCH, 0.17, 0.11};
    c.largestSize = {MPL_UNIT_INCH, 1700, 1100};
    std::vector<std::string> names;
    // The names are collected while the dialog is open, since the combo box exists only during the
    // call.
    od::SetDialogPresenter([&](ow::HWND d) {
        ow::HWND combo = ow::GetDlgItem(d, 6701);
        const auto n = ow::SendMessage(combo, oc::CB_GETCOUNT, 0, 0);
        for (intptr_t i = 0; i < n; ++i) {
            // Emptied for each line, so a fetch that fails adds an empty name and not the previous
            // one again.
            char text[64] = "";
            ow::SendMessage(combo, oc::CB_GETLBTEXT, VXWPARAM(i), VXLPARAM(text));
            names.push_back(text);
            if (ow::SendMessage(combo, oc::CB_GETITEMDATA, VXWPARAM(i), 0) == 14) {   // ISO A4
                ow::SendMessage(combo, oc::CB_SETCURSEL, VXWPARAM(i), 0);
                // The selection message alone does not tell the dialog, so the change is sent as
                // the control would send it.
                ow::SendMessage(d, ow::WM_COMMAND, VXWPARAM((oc::CBN_SELCHANGE << 16) | 6701), VXLPARAM(combo));
            }
        }
        ow::SendMessage(d, ow::WM_COMMAND, 1, 0);
        return true;
    });
    EXPECT_EQ(iDLG_CropToSizeDialog(&gui_, &c), 0);
    od::SetDialogPresenter({});
    auto has = [&](const std::string& n) { return std::find(names.begin(), names.end(), n) != names.end(); };
    // Combo entries 117: the custom sizes, then the ANSI and US sizes, then ISO A0 to A4.
    EXPECT_TRUE(has("Letter") && has("ANSI E") && has("ISO A0") && has("ISO A4")) << names.size();
    // These absences matter as much as the names found: they show that the entry mask cuts the
    // table off after A4.
    EXPECT_FALSE(has("ISO A5") || has("ISO B0"));
    EXPECT_EQ(c.pageSizeId, 14);
    EXPECT_EQ(c.size.unit, MPL_UNIT_CM);
    // A4 is 21.0 by 29.7 cm. It is turned to lie wide like the 17 by 11 start size, and it keeps
    // the table's centimetres although the record began in inches.
    EXPECT_NEAR(c.size.x, 29.7, 1e-9);
    EXPECT_NEAR(c.size.y, 21.0, 1e-9);
}

TEST_F(SizeDialogs, APageSizeEntryTakesItsNewSizeOnOkOnly) {
    auto* sizes = static_cast<CFG_PageSizes*>(CFG_GetDefaults(CFG_PAGE_SIZES, 0));
    ASSERT_NE(sizes, nullptr);
    ASSERT_NE(sizes->list, nullptr);
    CFG_PageSizeEntry* e = &sizes->list[0];
    const int32_t id = e->id;
    // The dialog takes the table and an entry's id together, so the members must stay in this
    // order.
    struct {
        CFG_PageSizeEntry* table;
        int32_t id;
    } ref{sizes->list, id};
    const double width = e->width;
    od::QueueDialogAnswer(od::DialogAnswer("DLG_PAGESIZEPREFS_EDITPAGESIZE_DLG").Type(3751, "3").Click(2));
    EXPECT_EQ(iDLG_EditPageSizeDialog(&gui_, &ref), -2);
    // The entry is looked up again by its id, so the check reads the table and not a remembered
    // pointer.
    EXPECT_DOUBLE_EQ(CFG_GetPageSize(sizes->list, id)->width, width);
    od::QueueDialogAnswer(od::DialogAnswer("DLG_PAGESIZEPREFS_EDITPAGESIZE_DLG").Type(3751, "3").Click(1));
    EXPECT_EQ(iDLG_EditPageSizeDialog(&gui_, &ref), 0);
    const CFG_PageSizeEntry* after = CFG_GetPageSize(sizes->list, id);
    // Asks only that the width changed, not what number was stored for the typed 3.
    EXPECT_NE(after->width, width);
    EXPECT_EQ(iDLG_EditPageSizeDialog(&gui_, nullptr), -1);
}

} // namespace
