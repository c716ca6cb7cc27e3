// The vector pen dialog on an HPGL record: edits of pens 1 to 8 stay on OK, Cancel puts the
// whole record back, a width is held within 4096 pixels, the same colour is no change.
#include <gtest/gtest.h>

#include <cstring>

#include "dlg_supp.h"
#include "os/dialog.h"
#include "prefs_fixture.h"
#include "vx/cfg_rec.h"
#include "vx/eel.h"

namespace {

namespace od = os::dialog;

class VectorPens : public dlgtest::Preferences {
protected:
    void SetUp() override {
        Preferences::SetUp();
        std::memset(&hpgl_, 0x5A, sizeof hpgl_);   // every byte the dialog must not touch
        hpgl_.resolution = 1016;
        for (int pen = 1; pen <= 8; ++pen) {
            hpgl_.pens[pen].colour = EGF_XlatSTRtoCOLOUR("Black");
            hpgl_.pens[pen].width = {MPL_UNIT_MM, 0.25 * pen};
        }
    }
    int32_t Run(const od::DialogAnswer& a) {
        od::QueueDialogAnswer(a);
        return iDLG_VectorPenPrefs(&gui_, &hpgl_);
    }
    CFG_HpglSettings hpgl_;
};

TEST_F(VectorPens, OkKeepsTheEditsAndCancelPutsEveryByteBack) {
    const CFG_HpglSettings before = hpgl_;
    EXPECT_EQ(Run(od::DialogAnswer("VECTPENPREFS")
                      .SelectText(3204, "Red")               // pen 1
                      .SelectText(3204 + 6 * 7, "Blue")      // pen 8
                      .Type(3202 + 6 * 2, "1.5")             // pen 3's width, in its millimetres
                      .Click(2)),
              0);
    EXPECT_EQ(std::memcmp(&hpgl_, &before, sizeof hpgl_), 0);

    EXPECT_EQ(Run(od::DialogAnswer("VECTPENPREFS")
                      .SelectText(3204, "Red")
                      .SelectText(3204 + 6 * 7, "Blue")
                      .Type(3202 + 6 * 2, "1.5")
                      .Click(1)),
              1);
    EXPECT_EQ(hpgl_.pens[1].colour, 0xFF0000u);   // red as the default pen 2 is red
    EXPECT_EQ(hpgl_.pens[8].colour, 0x0000FFu);
    EXPECT_EQ(hpgl_.pens[3].width.unit, MPL_UNIT_MM);
    EXPECT_DOUBLE_EQ(hpgl_.pens[3].width.value, 1.5);
    // Nothing beyond the eight pens and their two fields.
    CFG_HpglSettings rest = hpgl_;
    rest.pens[1].colour = before.pens[1].colour;
    rest.pens[8].colour = before.pens[8].colour;
    rest.pens[3].width = before.pens[3].width;
    EXPECT_EQ(std::memcmp(&rest, &before, sizeof rest), 0);
}

TEST_F(VectorPens, TheSameColourIsNoChangeAndAWidthStaysWithinTheLimit) {
    EXPECT_EQ(Run(od::DialogAnswer("VECTPENPREFS").SelectText(3204, "Black").Click(1)), 0);
    // 4096 pixels at 1016 dots per inch are 102.4 mm.
    EXPECT_EQ(Run(od::DialogAnswer("VECTPENPREFS").Type(3202, "500").Click(1)), 1);
    EXPECT_NEAR(hpgl_.pens[1].width.value, 4096.0 / 1016.0 * 25.4, 1e-6);
}

TEST_F(VectorPens, ABadTemplateNameIsReported) {
    EXPECT_EQ(iDLG_VectorPenPrefs(&gui_, nullptr), 0);
}

} // namespace
