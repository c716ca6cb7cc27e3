// A measurement field (label, spin, edit, units combo) in a dialog driven only by answer
// scripts: what it shows, what typing, spinning and unit picks leave in the record.
#include <cmath>
#include <string>
#include <vector>

#include "dlg_measure.h"
#include "dlg_supp.h"
#include "dlg_testutil.h"
#include "os/controls.h"
#include "os/resource.h"
#include "vx/cfg.h"

namespace {

using namespace dlgtest;
namespace ow = os::window;
namespace od = os::dialog;
namespace oc = os::controls;

// The field calls are given only kEdit, yet the tests expect the units combo to change with it, so
// keep the first four ids in this consecutive run. kUp and kDown are plain buttons that stand in
// for the spin's arrows.
enum : int32_t { kLabel = 98, kSpin = 99, kEdit = 100, kCombo = 101, kUp = 200, kDown = 201 };

// Builds the dialog in memory. Buttons 1 and 2 carry the standard OK and Cancel ids; the scripts
// end a run by clicking 1.
std::vector<uint8_t> MeasureTemplate() {
    od::Template t;
    t.style = ow::WS_POPUP | ow::WS_CAPTION;
    t.cx = 220;
    t.cy = 80;
    auto add = [&t](const char* cls, uint32_t id, int16_t x, int16_t y, int16_t cx, int16_t cy, uint32_t style) {
        dlgtest::AddItem(t, cls, id, x, y, cx, cy, style);
    };
    add("STATIC", kLabel, 7, 8, 30, 8, 0);
    add("EDIT", kEdit, 40, 6, 50, 12, ow::WS_TABSTOP);
    add("msctls_updown32", kSpin, 90, 6, 10, 12, 0);
    add("COMBOBOX", kCombo, 104, 6, 60, 80, oc::CBS_DROPDOWNLIST | ow::WS_TABSTOP);
    add("BUTTON", kUp, 7, 30, 40, 14, oc::BS_PUSHBUTTON | ow::WS_TABSTOP);
    add("BUTTON", kDown, 50, 30, 40, 14, oc::BS_PUSHBUTTON | ow::WS_TABSTOP);
    add("BUTTON", 1, 100, 60, 50, 14, oc::BS_DEFPUSHBUTTON | ow::WS_TABSTOP);
    add("BUTTON", 2, 160, 60, 50, 14, oc::BS_PUSHBUTTON | ow::WS_TABSTOP);
    return od::BuildTemplate(t);
}

// What the dialog runs with, and what it saw.
struct Run {
    // Both input and result: a test sets it before the run, the field calls change it in place,
    // and the test reads it afterwards.
    MPL_Meas measure{MPL_UNIT_INCH, 0.0};
    uint32_t flags = 3;
    // Chooses the call that shows the start value: true keeps the measure's own unit where the
    // combo offers it, false lets it be remapped to the measurement system of the locale.
    bool asIs = true;
    // Limits are borrowed pointers, so what they point to must outlive the run. Null stands for no
    // limit.
    const MPL_Meas* smallest = nullptr;
    const MPL_Meas* largest = nullptr;
    // The shown texts are taken at set-up, focusEdit when the edit gains focus, and the final ones
    // just before the dialog ends.
    std::string shownEdit, shownCombo, focusEdit, finalEdit, finalCombo;
    // Entries and data are appended to, never cleared by the dialog, so g_run has to be reset
    // before another run or the lists would grow.
    std::vector<std::string> entries;
    std::vector<intptr_t> data;
} g_run;

std::string Text(VXHANDLE d, int32_t id) { return ow::GetWindowText(ow::GetDlgItem(d, id)); }

// Dialog procedure that hands each notification to the field call for it and notes what the
// controls show. It has no context argument in use, so it works on g_run. It returns 1 for handled
// messages and 0 for the rest.
VXLPARAM MeasureProc(VXHANDLE d, uint32_t m, VXWPARAM wp, VXLPARAM) {
    // The low word is the control and the high word the notification: 0x01000064 is control 100
    // with EN_SETFOCUS (0x100).
    const int32_t id = int32_t(wp & 0xFFFF), code = int32_t((wp >> 16) & 0xFFFF);
    switch (m) {
    case od::WM_INITDIALOG: {
        // The combo is filled before the field is set, because the unit shown depends on which
        // entries are offered.
        dlg_FillUnitsCombo(d, kCombo, g_run.flags);
        int32_t n = int32_t(od::SendDlgItemMessage(d, kCombo, oc::CB_GETCOUNT, 0, 0));
        for (int32_t k = 0; k < n; ++k) {
            char name[100] = {};
            od::SendDlgItemMessage(d, kCombo, oc::CB_GETLBTEXT, uintptr_t(k), intptr_t(name));
            g_run.entries.push_back(name);
            g_run.data.push_back(od::SendDlgItemMessage(d, kCombo, oc::CB_GETITEMDATA, uintptr_t(k), 0));
        }
        if (g_run.asIs) dlg_SetMeasureFieldAsIs(d, kEdit, &g_run.measure, nullptr);
        else dlg_SetMeasureField(d, kEdit, &g_run.measure, nullptr);
        g_run.shownEdit = Text(d, kEdit);
        g_run.shownCombo = Text(d, kCombo);
        return 1;
    }
    case ow::WM_COMMAND:
        if (id == kEdit) {
            // The edit's notifications are passed on with their code, and the call sorts out which
            // ones matter. The text is read after it returns, so focusEdit holds what the call put
            // there on focus.
            dlg_TrackMeasureEdit(d, kEdit, &g_run.measure, g_run.smallest, g_run.largest, nullptr, code, 2);
            if (code == oc::EN_SETFOCUS) g_run.focusEdit = Text(d, kEdit);
        } else if (id == kCombo) {
            dlg_ReadMeasureUnits(d, kEdit, &g_run.measure, nullptr, code);
        } else if ((id == kUp || id == kDown) && code == oc::BN_CLICKED) {
            // Direction 0 steps up and 1 steps down, the same values as SB_LINEUP and SB_LINEDOWN.
            dlg_StepMeasureField(d, kEdit, &g_run.measure, g_run.smallest, g_run.largest, nullptr,
                                 id == kUp ? 0 : 1, 2);
        } else if (id == 1 || id == 2) {
            // Read before EndDialog, while the controls are certain to exist.
            g_run.finalEdit = Text(d, kEdit);
            g_run.finalCombo = Text(d, kCombo);
            od::EndDialog(d, id);
        }
        return 1;
    default: return 0;
    }
}

class MeasureField : public Library {
protected:
    // Gives the unit names fixed English texts, registers the dialog template and pins the
    // settings that affect unit order and number format. The settings records belong to the
    // library and are changed in place, so TearDown must put the old values back.
    void SetUp() override {
        Library::SetUp();
        UseLanguage(LangFile::Language("ENU", "English", 0, 1033)
                        .Add(1311, "pixels")
                        .Add(1305, "in")
                        .Add(1298, "cm")
                        .Add(1310, "mm")
                        .Add(1308, "m")
                        .Add(1301, "ft")
                        .Add(1313, "pt")
                        .Add(1318, "twips")
                        .Add(2949, "none")
                        .Add(1292, "dpi")
                        .Add(1291, "dpcm"),
                    "English");
        ASSERT_NE(DLG_GetInstance(), 0u);
        std::vector<uint8_t> t = MeasureTemplate();
        // The template is registered under the library's own instance, and RunWith then starts the
        // dialog by this name.
        os::resource::Register(dlg_GetInstance(), os::resource::RT_DIALOG, "MEASTEST", t);
        locale_ = static_cast<CFG_LocaleSettings*>(CFG_GetDefaults(CFG_LOCALE, 0));
        system_ = static_cast<CFG_SystemSettings*>(CFG_GetDefaults(CFG_SYSTEM, 0));
        ASSERT_NE(locale_, nullptr);
        ASSERT_NE(system_, nullptr);
        session_ = static_cast<CFG_SessionSettings*>(CFG_GetDefaults(CFG_SESSION, 0));
        ASSERT_NE(session_, nullptr);
        savedUnits_ = locale_->units;
        savedAccuracy_ = system_->decimalAccuracy;
        savedZero_ = session_->iLZero;
        // Units 1 puts inches and feet first. An accuracy of 3 shows 1.23456 as "1.235", and
        // iLZero 1 keeps the leading zero, as in "0.5". The expected texts depend on these
        // settings.
        locale_->units = 1;
        system_->decimalAccuracy = 3;
        session_->iLZero = 1;
        g_run = {};
    }
    void TearDown() override {
        locale_->units = savedUnits_;
        system_->decimalAccuracy = savedAccuracy_;
        // The setting is 16 bits wide while the saved copy is 32, hence the cast.
        session_->iLZero = int16_t(savedZero_);
        Library::TearDown();
    }
    // The answer script is queued first, because DLG_RUN returns only when the dialog has ended.
    // The result is the id given to EndDialog, so 1 means OK.
    intptr_t RunWith(const od::DialogAnswer& a) {
        od::QueueDialogAnswer(a);
        return DLG_RUN(&gui_, "MEASTEST", MeasureProc, 0);
    }
    COM_GUI gui_{};
    CFG_LocaleSettings* locale_ = nullptr;
    CFG_SystemSettings* system_ = nullptr;
    CFG_SessionSettings* session_ = nullptr;
    int32_t savedUnits_ = 0, savedAccuracy_ = 0, savedZero_ = 0;
};

TEST_F(MeasureField, UnitsComboOrderFollowsFlagsAndMeasurementSystem) {
    struct Case {
        uint32_t flags;
        int32_t units;   // Locale Units
        std::vector<std::string> names;
        std::vector<intptr_t> data;
    };
    // Flags 3 offer both systems, and the locale decides which comes first. 43 is 32 + 8 + 2 + 1,
    // so it has the same two low bits plus bit 5 and is left with inches and centimetres. 0x64 is
    // 0x44 with bit 5 added, which also takes away twips. The item data is the unit code; pixels,
    // points and twips all carry 0, so data alone cannot tell them apart.
    const Case cases[] = {
        {3, 1, {"in", "ft", "mm", "cm", "m"}, {1, 5, 3, 2, 4}},
        {3, 0, {"mm", "cm", "m", "in", "ft"}, {3, 2, 4, 1, 5}},
        {43, 1, {"in", "cm"}, {1, 2}},                  // bit 5 drops feet, millimetres and metres
        {0x81, 0, {"mm"}, {3}},                          // bit 7 drops centimetres and metres
        {0x44, 1, {"pixels", "pt", "twips"}, {0, 0, 0}},  // points and twips are names only
        {0x64, 1, {"pixels", "pt"}, {0, 0}},
        {0x102, 1, {"in", "ft", "none"}, {1, 5, 12}},
    };
    for (const Case& c : cases) {
        g_run = {};
        g_run.flags = c.flags;
        locale_->units = c.units;
        ASSERT_EQ(RunWith(od::DialogAnswer("MEASTEST").Click(1)), 1);
        EXPECT_EQ(g_run.entries, c.names) << "flags " << c.flags;
        EXPECT_EQ(g_run.data, c.data) << "flags " << c.flags;
    }
}

TEST_F(MeasureField, SpinsSnapToTheStepOfTheUnit) {
    struct Case {
        MPL_Meas start;
        int32_t button;
        double value;
        const char* text;
    };
    // The steps are 0.01 for inches and feet, 0.1 for centimetres and 1 for millimetres. A value
    // on the grid moves a full step, while one off it moves only to the neighbouring multiple:
    // 1.234 / 0.01 is 123.4, so up gives 124 steps, or 1.24, and 1.236 down gives 123 steps, or
    // 1.23.
    const Case cases[] = {
        {{MPL_UNIT_INCH, 1.23}, kUp, 1.24, "1.24"},
        {{MPL_UNIT_INCH, 1.23}, kDown, 1.22, "1.22"},
        {{MPL_UNIT_INCH, 1.2}, kUp, 1.21, "1.21"},      // 1.2 counts as a multiple of 0.01
        {{MPL_UNIT_INCH, 1.234}, kUp, 1.24, "1.24"},    // off the grid: to the next multiple
        {{MPL_UNIT_INCH, 1.236}, kDown, 1.23, "1.23"},
        {{MPL_UNIT_CM, 2.64}, kUp, 2.7, "2.7"},
        {{MPL_UNIT_CM, 2.6}, kDown, 2.5, "2.5"},
        {{MPL_UNIT_MM, 7.5}, kUp, 8.0, "8"},
        {{MPL_UNIT_MM, 7.0}, kDown, 6.0, "6"},
        {{MPL_UNIT_FEET, 0.0}, kDown, -0.01, "-0.01"},
    };
    for (const Case& c : cases) {
        g_run = {};
        g_run.measure = c.start;
        ASSERT_EQ(RunWith(od::DialogAnswer("MEASTEST").Click(c.button).Click(1)), 1);
        EXPECT_EQ(g_run.measure.unit, c.start.unit);
        EXPECT_NEAR(g_run.measure.value, c.value, 1e-6) << c.start.value;
        EXPECT_EQ(g_run.finalEdit, c.text) << c.start.value;
    }
}

TEST_F(MeasureField, SpinsStopAtTheLimitsInTheMeasuresUnits) {
    // The limits are given in millimetres and centimetres while the measure is in inches, so the
    // test passes only if each limit is converted before it is compared.
    const MPL_Meas low{MPL_UNIT_MM, 25.4}, high{MPL_UNIT_CM, 5.08};   // 1 and 2 inches
    g_run.smallest = &low;
    g_run.largest = &high;
    g_run.measure = {MPL_UNIT_INCH, 1.005};
    // The first click goes from 1.005 down to 1.00. The second would give 0.99 and is held at 1.0.
    // The upward run below mirrors this: 1.995 goes to 2.00, and 2.01 is held back.
    ASSERT_EQ(RunWith(od::DialogAnswer("MEASTEST").Click(kDown).Click(kDown).Click(1)), 1);
    EXPECT_NEAR(g_run.measure.value, 1.0, 1e-9);
    g_run = {};
    // The reset also cleared the limit pointers, so they are set again.
    g_run.smallest = &low;
    g_run.largest = &high;
    g_run.measure = {MPL_UNIT_INCH, 1.995};
    ASSERT_EQ(RunWith(od::DialogAnswer("MEASTEST").Click(kUp).Click(kUp).Click(1)), 1);
    EXPECT_NEAR(g_run.measure.value, 2.0, 1e-6);
    EXPECT_EQ(g_run.finalEdit, "2");
}

TEST_F(MeasureField, MarkersShowEmptyAndKeepUntilTypedOrSpun) {
    for (int32_t marker : {kUnitNotSet, kUnitMixed}) {
        // Shown empty; focusing shows 0 inches, and leaving without typing keeps the marker.
        g_run = {};
        // The 9.0 is a leftover value that must not show up anywhere while the unit is a marker.
        g_run.measure = {marker, 9.0};
        ASSERT_EQ(RunWith(od::DialogAnswer("MEASTEST").Click(kEdit).Click(1)), 1);
        // An undefined measure is shown as one space, not as an empty string.
        EXPECT_EQ(g_run.shownEdit, " ");
        EXPECT_EQ(g_run.shownCombo, "");   // a drop-down list shows no selection
        EXPECT_EQ(g_run.focusEdit, "0");
        EXPECT_EQ(g_run.measure.unit, marker);
        // The first spin gives 0 inches and nothing else.
        g_run = {};
        g_run.measure = {marker, 9.0};
        ASSERT_EQ(RunWith(od::DialogAnswer("MEASTEST").Click(kUp).Click(1)), 1);
        EXPECT_EQ(g_run.measure.unit, MPL_UNIT_INCH);
        // Spinning up from a marker gives exactly 0, not 0.01: the first click only defines the
        // measure.
        EXPECT_EQ(g_run.measure.value, 0.0);
        EXPECT_EQ(g_run.finalEdit, "0");
        EXPECT_EQ(g_run.finalCombo, "in");
        // Typing reads in inches.
        g_run = {};
        g_run.measure = {marker, 9.0};
        ASSERT_EQ(RunWith(od::DialogAnswer("MEASTEST").Type(kEdit, "2.5").Click(1)), 1);
        EXPECT_EQ(g_run.measure.unit, MPL_UNIT_INCH);
        // 2.5 has an exact binary form and is not converted, so an exact comparison holds.
        EXPECT_EQ(g_run.measure.value, 2.5);
    }
}

TEST_F(MeasureField, TypedValuesAreReadOnLeavingAndClamped) {
    struct Case {
        MPL_Meas start;
        const char* typed;
        bool limits;
        double value;
        const char* text;
    };
    const MPL_Meas low{MPL_UNIT_INCH, 0.5}, high{MPL_UNIT_INCH, 10.0};
    // Clicking OK takes the focus from the edit, and that is when the text is read, clamped and
    // written back. Limits are converted to the measure's unit: 10 inches times 2.54 is 25.4 cm.
    // The last case shows that only the text is rounded to three decimals, while the record keeps
    // 1.23456.
    const Case cases[] = {
        {{MPL_UNIT_CM, 1.0}, "3.25", false, 3.25, "3.25"},
        {{MPL_UNIT_CM, 1.0}, "50", true, 25.4, "25.4"},      // 10 inches in centimetres
        {{MPL_UNIT_INCH, 1.0}, "0.1", true, 0.5, "0.5"},
        {{MPL_UNIT_INCH, 1.0}, "abc", false, 0.0, "0"},      // not a number gives 0
        {{MPL_UNIT_INCH, 1.0}, "1.23456", false, 1.23456, "1.235"},
    };
    for (const Case& c : cases) {
        g_run = {};
        g_run.measure = c.start;
        if (c.limits) {
            g_run.smallest = &low;
            g_run.largest = &high;
        }
        ASSERT_EQ(RunWith(od::DialogAnswer("MEASTEST").Type(kEdit, c.typed).Click(1)), 1);
        EXPECT_EQ(g_run.measure.unit, c.start.unit) << c.typed;
        EXPECT_NEAR(g_run.measure.value, c.value, 1e-9) << c.typed;
        EXPECT_EQ(g_run.finalEdit, c.text) << c.typed;
    }
}

TEST_F(MeasureField, ShownUnitFallsBackWithinItsGroup) {
    struct Case {
        uint32_t flags;
        bool asIs;
        MPL_Meas start;
        const char* edit;
        const char* combo;
    };
    // Flags 43 offer only inches and centimetres, so 25.4 mm shows as 2.54 cm and 1 foot as 12
    // inches. The fallback stays within the measurement system: with only metric units offered,
    // feet are shown as undefined and not converted. 200 pixels at 200 dpi come out as 1 inch.
    const Case cases[] = {
        {43, true, {MPL_UNIT_MM, 25.4}, "2.54", "cm"},     // millimetres not offered
        {43, true, {MPL_UNIT_FEET, 1.0}, "12", "in"},
        {1, true, {MPL_UNIT_FEET, 1.0}, " ", ""},         // no imperial unit offered
        {0x44, true, {MPL_UNIT_TWIPS, 40.0}, "40", "twips"},
        {3, true, {MPL_UNIT_PIXELS, 200.0}, "1", "in"},    // no pixels entry: inches at 200 dpi
        {3, false, {MPL_UNIT_CM, 2.54}, "1", "in"},        // remapped to the imperial system
        {3, true, {MPL_UNIT_CM, 2.54}, "2.54", "cm"},
    };
    for (const Case& c : cases) {
        g_run = {};
        g_run.flags = c.flags;
        g_run.asIs = c.asIs;
        g_run.measure = c.start;
        ASSERT_EQ(RunWith(od::DialogAnswer("MEASTEST").Click(1)), 1);
        EXPECT_EQ(g_run.shownEdit, c.edit) << c.start.unit << " flags " << c.flags;
        EXPECT_EQ(g_run.shownCombo, c.combo) << c.start.unit << " flags " << c.flags;
    }
}

TEST_F(MeasureField, PickingAUnitConvertsTheValue) {
    // The default flags of 3 offer both units, so centimetres can be picked; 2 inches times 2.54
    // give 5.08.
    g_run.measure = {MPL_UNIT_INCH, 2.0};
    ASSERT_EQ(RunWith(od::DialogAnswer("MEASTEST").SelectText(kCombo, "cm").Click(1)), 1);
    EXPECT_EQ(g_run.measure.unit, MPL_UNIT_CM);
    EXPECT_NEAR(g_run.measure.value, 5.08, 1e-9);
    EXPECT_EQ(g_run.finalEdit, "5.08");
}

// Checks the step table and the snapping directly, with no dialog. The first argument of StepOf
// selects a set of steps and the second is the unit code: unit 1 steps by 0.01 in set 0 but by
// 0.25 in set 2. Pairs such as (0, 11) and (2, 3) give 0.0.
TEST(MeasureSteps, TableAndSnapping) {
    using vx::dlg::Snap;
    using vx::dlg::StepOf;
    EXPECT_EQ(StepOf(0, 1), 0.01);
    EXPECT_EQ(StepOf(0, 2), 0.1);
    EXPECT_EQ(StepOf(0, 12), 0.5);
    EXPECT_EQ(StepOf(0, 7), 1.0);
    EXPECT_EQ(StepOf(0, 11), 0.0);
    EXPECT_EQ(StepOf(1, 2), 5.0);
    EXPECT_EQ(StepOf(1, 5), 50.0);
    EXPECT_EQ(StepOf(2, 1), 0.25);
    EXPECT_EQ(StepOf(2, 3), 0.0);
    EXPECT_EQ(StepOf(3, 2), 5.0);
    // Direction 0 goes up. With a step of 1, 2.6 goes to the next multiple, 3, while 3.0 is
    // already on one and moves on to 4.
    EXPECT_NEAR(Snap(2.6, 1.0, 0, 0.0), 3.0, 1e-12);
    EXPECT_NEAR(Snap(3.0, 1.0, 0, 0.0), 4.0, 1e-12);
}

} // namespace
