// The calibration dialog: the factor from the true and the measured distance, a calibrated
// page opening at its true distance, and a measured distance of 0 refused before any run.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "dlg_supp.h"
#include "os/dialog.h"
#include "prefs_fixture.h"
#include "vx/mpl.h"

namespace {

namespace od = os::dialog;
namespace ow = os::window;

// The tests run the calibration dialog with queued answers or a presenter callback and check the
// return value and the caller's record. The map made in SetUp is handed to each run and freed
// before the base fixture is torn down.
class CalibrateDialog : public dlgtest::Preferences {
protected:
    void SetUp() override {
        Preferences::SetUp();
        map_ = MPL_AllocMap();
        ASSERT_NE(map_, nullptr);
    }
    void TearDown() override {
        MPL_FreeMap(map_);
        Preferences::TearDown();
    }
    MPL_Map* map_ = nullptr;
};

TEST_F(CalibrateDialog, TheFactorIsTrueOverMeasured) {
    MPL_Meas measured{MPL_UNIT_INCH, 2.0};
    DLG_Calibration c{};
    // The true distance 5 is typed over the opening value, so the stored factor is 5 / 2 = 2.5.
    od::QueueDialogAnswer(od::DialogAnswer("MEASUREMENTCALIBRATE").Type(5306, "5").Click(1));
    ASSERT_EQ(iDLG_MeasurementCalibrateDialog(&gui_, &measured, &c, map_), 1);
    EXPECT_EQ(c.calibrated, 1);
    EXPECT_DOUBLE_EQ(c.factor, 2.5);
    EXPECT_EQ(c.unit, MPL_UNIT_INCH);

    // Calibrated: the true distance opens as measured times the factor.
    std::string shown;
    // The presenter reads the true distance as the dialog opens it and then sends Cancel, so the
    // record must come out unchanged.
    od::SetDialogPresenter([&](ow::HWND d) {
        shown = od::GetDlgItemText(d, 5306);
        ow::SendMessage(d, ow::WM_COMMAND, 2, intptr_t(ow::GetDlgItem(d, 2)));
        return false;
    });
    EXPECT_EQ(iDLG_MeasurementCalibrateDialog(&gui_, &measured, &c, map_), 0);
    od::SetDialogPresenter({});
    // The text is compared as a number, so the way the field formats 5 does not matter.
    EXPECT_EQ(std::stod(shown), 5.0) << shown;
    EXPECT_DOUBLE_EQ(c.factor, 2.5);
}

TEST_F(CalibrateDialog, NoMeasuredDistanceNoDialog) {
    DLG_Calibration c{};
    bool ran = false;
    od::SetDialogPresenter([&](ow::HWND) {
        ran = true;
        return false;
    });
    // Zero and the two values that are not finite would give no usable factor, and each is refused
    // with -1.
    for (double v : {0.0, std::nan(""), double(INFINITY)}) {
        MPL_Meas measured{MPL_UNIT_INCH, v};
        EXPECT_EQ(iDLG_MeasurementCalibrateDialog(&gui_, &measured, &c, map_), -1) << v;
    }
    EXPECT_EQ(iDLG_MeasurementCalibrateDialog(&gui_, nullptr, &c, map_), -1);
    MPL_Meas one{MPL_UNIT_INCH, 1.0};
    EXPECT_EQ(iDLG_MeasurementCalibrateDialog(&gui_, &one, nullptr, map_), -1);
    od::SetDialogPresenter({});
    // The flag shows that the refusals came before a dialog was shown, not from one that was
    // closed.
    EXPECT_FALSE(ran);
    EXPECT_EQ(c.calibrated, 0);
}

} // namespace
