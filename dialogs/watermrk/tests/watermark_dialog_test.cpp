// The watermark and stamp dialogs: the across-page text and its radios, the stamp's slide
// bar and its grey, field codes into the edit that last lost the focus, and OK without a
// change leaving the record as it was filled.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <string>

#include "dlg_supp.h"
#include "os/controls.h"
#include "os/dialog.h"
#include "prefs_fixture.h"
#include "stamp_text.h"

namespace {

namespace od = os::dialog;
namespace ow = os::window;
namespace oc = os::controls;

class WatermarkDialog : public dlgtest::Preferences {
protected:
    void SetUp() override {
        Preferences::SetUp();
        ASSERT_EQ(iDLG_InitWatermarkInfo(&info_), 0);
    }
    static void Notify(ow::HWND d, int32_t id, uint32_t code) {
        ow::SendMessage(d, ow::WM_COMMAND, (code << 16) | uint32_t(id), intptr_t(ow::GetDlgItem(d, id)));
    }
    static std::string Text(ow::HWND d, int32_t id) { return ow::GetWindowText(ow::GetDlgItem(d, id)); }
    // Opens the dialog, lets `act` work on it, then presses `button`.
    int32_t Act(std::function<void(ow::HWND)> act, int32_t button) {
        od::SetDialogPresenter([&, button](ow::HWND d) {
            act(d);
            Notify(d, button, 0);
            return false;
        });
        const int32_t r = iDLG_WatermarkDialog(&gui_, &info_);
        od::SetDialogPresenter({});
        return r;
    }
    static int32_t Slider(ow::HWND d) {
        return int32_t(ow::SendMessage(ow::GetDlgItem(d, 6235), oc::TBM_GETPOS, 0, 0));
    }
    WatermarkInfo info_{};
};

TEST_F(WatermarkDialog, BothAcrossTextsOpenWithTheUpwardOne) {
    std::snprintf(info_.texts[6], 2048, "%s", "DOWN");
    std::snprintf(info_.texts[7], 2048, "%s", "UP");
    std::snprintf(info_.texts[2], 2048, "%s", "corner");
    std::string across, corner;
    uint32_t up = 0;
    WatermarkInfo before = info_;
    ASSERT_EQ(Act([&](ow::HWND d) {
        across = Text(d, 6225);
        corner = Text(d, 6216);
        up = od::IsDlgButtonChecked(d, 6227);
    }, 1), 0);
    EXPECT_EQ(across, "UP");
    EXPECT_EQ(corner, "corner");
    EXPECT_EQ(up, uint32_t(oc::BST_CHECKED));
    // OK without a change: only the result word moves.
    EXPECT_EQ(info_.result, 1);
    before.result = 1;
    EXPECT_EQ(std::memcmp(&before, &info_, sizeof info_), 0);

    // Any change reads the controls: then at most one across text survives.
    ASSERT_EQ(Act([&](ow::HWND d) { Notify(d, 6227, 0); }, 1), 0);
    EXPECT_STREQ(info_.texts[7], "UP");
    EXPECT_STREQ(info_.texts[6], "");
    ASSERT_EQ(Act([&](ow::HWND d) { od::SetDlgItemText(d, 6212, "gone"); Notify(d, 6212, oc::EN_CHANGE); }, 2), 0);
    EXPECT_EQ(info_.result, 2);
    EXPECT_STREQ(info_.texts[0], "");
}

TEST_F(WatermarkDialog, FieldCodesGoIntoTheLastEditThatLostTheFocus) {
    std::string untouched, inserted;
    ASSERT_EQ(Act([&](ow::HWND d) {
        od::SetDlgItemText(d, 6212, "Printed ");
        Notify(d, 6231, 0);   // no edit has lost the focus in this library yet
        untouched = Text(d, 6212);
        Notify(d, 6212, oc::EN_KILLFOCUS);
        ow::SendMessage(ow::GetDlgItem(d, 6212), oc::EM_SETSEL, 8, 8);
        const intptr_t date = od::SendDlgItemMessage(d, 6230, oc::CB_FINDSTRINGEXACT, uintptr_t(-1), intptr_t("Date"));
        od::SendDlgItemMessage(d, 6230, oc::CB_SETCURSEL, uintptr_t(date < 0 ? 0 : date), 0);
        Notify(d, 6231, 0);
        inserted = Text(d, 6212);
    }, 1), 0);
    EXPECT_EQ(untouched, "Printed ");
    EXPECT_NE(inserted.find("Printed &["), std::string::npos) << inserted;
    EXPECT_STREQ(info_.texts[0], inserted.c_str());
}

TEST_F(WatermarkDialog, TheStampShowsItsGreyAsIntensity) {
    info_.style = 2;
    struct Case {
        int32_t colour, opens, moveTo;
        uint32_t result;
    } cases[] = {{0x000000, 100, 50, 0x808080}, {0xFFFFFF, 5, 5, 0xF3F3F3}, {0x808080, 49, 100, 0x000000}};
    for (const Case& c : cases) {
        info_.colour = c.colour;
        int32_t opened = -1;
        ASSERT_EQ(Act([&](ow::HWND d) {
            opened = Slider(d);
            ow::SendMessage(ow::GetDlgItem(d, 6235), oc::TBM_SETPOS, 1, c.moveTo);
        }, 1), 0);
        EXPECT_EQ(opened, c.opens) << std::hex << c.colour;
        EXPECT_EQ(uint32_t(info_.colour), c.result) << std::hex << c.colour;
    }
    // 0x808080 opens at 49; OK without moving keeps the colour.
    info_.colour = 0x808080;
    ASSERT_EQ(Act([](ow::HWND) {}, 1), 0);
    EXPECT_EQ(uint32_t(info_.colour), 0x808080u);
}

TEST_F(WatermarkDialog, SizeLimitsFollowTheUnit) {
    info_.units = 12;
    info_.size = 5.0;
    ASSERT_EQ(Act([&](ow::HWND d) {
        od::SetDlgItemText(d, 6208, "25");
        Notify(d, 6208, oc::EN_CHANGE);
        Notify(d, 6208, oc::EN_KILLFOCUS);
    }, 1), 0);
    EXPECT_EQ(info_.units, 12);
    EXPECT_DOUBLE_EQ(info_.size, 20.0);
    BannerInfo b;
    ASSERT_EQ(iDLG_InitBannerInfo(&b), 0);
    od::SetDialogPresenter([&](ow::HWND d) {
        od::SetDlgItemText(d, 4780, "200");
        Notify(d, 4780, oc::EN_CHANGE);
        Notify(d, 4780, oc::EN_KILLFOCUS);
        Notify(d, 1, 0);
        return false;
    });
    ASSERT_EQ(iDLG_BannerInfo(&gui_, &b), 0);
    od::SetDialogPresenter({});
    EXPECT_EQ(b.result, 1);
    EXPECT_EQ(b.units, 6);
    EXPECT_DOUBLE_EQ(b.size, 144.0);
    // The face comes back with the script of the language group it was shown in.
    EXPECT_EQ(std::string(b.font).rfind("Times New Roman", 0), 0u) << b.font;
}

} // namespace
