// A size widget and a resolution widget in one dialog on the common message handler,
// driven by answer scripts: spins (the test's buttons send what a spin sends), typing,
// unit picks, the check boxes and OK.
#include <string>
#include <vector>

#include "dlg_measure.h"
#include "dlg_supp.h"
#include "dlg_testutil.h"
#include "dlg_widgets.h"
#include "os/controls.h"
#include "os/resource.h"
#include "vx/cfg.h"

namespace {

using namespace dlgtest;
namespace ow = os::window;
namespace od = os::dialog;
namespace oc = os::controls;

// The spin, edit, spin, edit, units order of each group matches the ids arrays filled in SetUp.
// The four buttons from kWidthUp to kXUp must stay consecutive, as WidgetProc tests them as a
// range and uses the offset as an index.
enum : int32_t {
    kWSpin = 401, kWEdit, kHSpin, kHEdit, kSizeUnits, kSizeLabel, kPages, kAspect, kScale, kDescription,
    kXSpin = 501, kXEdit, kYSpin, kYEdit, kResUnits, kResLabel, kSame, kUse,
    kWidthUp = 601, kWidthDown, kHeightUp, kXUp,
};

std::vector<uint8_t> WidgetTemplate() {
    od::Template t;
    t.style = ow::WS_POPUP | ow::WS_CAPTION;
    t.cx = 300;
    t.cy = 160;
    int16_t y = 5;
    // Places a control in the current row. y is captured by reference, so assigning it between
    // calls starts a new row. The height comes last so that it can default to 12; combos pass 80
    // to leave room for their lists.
    auto add = [&](const char* cls, uint32_t id, int16_t x, int16_t cx, uint32_t style, int16_t cy = 12) {
        od::Item i;
        i.className = cls;
        i.id = id;
        i.x = x;
        i.y = y;
        i.cx = cx;
        i.cy = cy;
        i.style = ow::WS_CHILD | ow::WS_VISIBLE | style;
        t.items.push_back(i);
    };
    add("EDIT", kWEdit, 5, 40, ow::WS_TABSTOP);
    add("msctls_updown32", kWSpin, 45, 8, 0);
    add("STATIC", kSizeLabel, 55, 8, 0);
    add("EDIT", kHEdit, 65, 40, ow::WS_TABSTOP);
    add("msctls_updown32", kHSpin, 105, 8, 0);
    add("COMBOBOX", kSizeUnits, 115, 40, oc::CBS_DROPDOWNLIST | ow::WS_TABSTOP, 80);
    add("COMBOBOX", kPages, 160, 60, oc::CBS_DROPDOWNLIST | ow::WS_TABSTOP, 80);
    y = 25;
    add("BUTTON", kAspect, 5, 40, oc::BS_AUTOCHECKBOX | ow::WS_TABSTOP);
    add("EDIT", kScale, 50, 40, ow::WS_TABSTOP);
    add("EDIT", kDescription, 95, 100, ow::WS_TABSTOP);
    y = 45;
    add("EDIT", kXEdit, 5, 40, ow::WS_TABSTOP);
    add("msctls_updown32", kXSpin, 45, 8, 0);
    add("STATIC", kResLabel, 55, 8, 0);
    add("EDIT", kYEdit, 65, 40, ow::WS_TABSTOP);
    add("msctls_updown32", kYSpin, 105, 8, 0);
    add("COMBOBOX", kResUnits, 115, 40, oc::CBS_DROPDOWNLIST | ow::WS_TABSTOP, 80);
    add("BUTTON", kSame, 160, 40, oc::BS_AUTOCHECKBOX | ow::WS_TABSTOP);
    add("BUTTON", kUse, 205, 40, oc::BS_AUTOCHECKBOX | ow::WS_TABSTOP);
    y = 70;
    add("BUTTON", kWidthUp, 5, 30, oc::BS_PUSHBUTTON | ow::WS_TABSTOP);
    add("BUTTON", kWidthDown, 40, 30, oc::BS_PUSHBUTTON | ow::WS_TABSTOP);
    add("BUTTON", kHeightUp, 75, 30, oc::BS_PUSHBUTTON | ow::WS_TABSTOP);
    add("BUTTON", kXUp, 110, 30, oc::BS_PUSHBUTTON | ow::WS_TABSTOP);
    y = 140;
    add("BUTTON", 1, 180, 50, oc::BS_DEFPUSHBUTTON | ow::WS_TABSTOP, 14);
    add("BUTTON", 2, 240, 50, oc::BS_PUSHBUTTON | ow::WS_TABSTOP, 14);
    return od::BuildTemplate(t);
}

// The widget pair the dialog procedure works on. It points to the fixture's records, which SetUp
// creates anew for each test and TearDown frees.
DLG_WidgetPair g_pair{};
// Field texts copied when OK is clicked, because the controls cannot be read once the dialog has
// ended.
std::string g_shownWidth, g_shownHeight, g_shownX, g_shownY;
bool g_fieldsEnabledAtStart = true;

std::string Text(VXHANDLE d, int32_t id) { return ow::GetWindowText(ow::GetDlgItem(d, id)); }

// Passes messages to the common handler, which does the real work on g_pair. The procedure itself
// only turns the test's buttons into scroll messages and notes what the fields show at the start
// and on OK.
VXLPARAM WidgetProc(VXHANDLE d, uint32_t m, VXWPARAM wp, VXLPARAM lp) {
    const int32_t id = int32_t(wp & 0xFFFF);
    if (m == od::WM_INITDIALOG) {
        // The handler has to set up the widgets first; only then does the enabled state of the x
        // field reflect the resolution record.
        dlg_CommonDialogMessage(d, m, wp, lp, &g_pair, 2);
        g_fieldsEnabledAtStart = ow::IsWindowEnabled(ow::GetDlgItem(d, kXEdit));
        return 1;
    }
    if (m == ow::WM_COMMAND && id >= kWidthUp && id <= kXUp) {
        // What a spin's arrow sends its dialog.
        static const int32_t kSpins[] = {kWSpin, kWSpin, kHSpin, kXSpin};
        // kWidthDown is the only button of the four that steps down.
        const int32_t code = id == kWidthDown ? ow::SB_LINEDOWN : ow::SB_LINEUP;
        // The window handle in the last argument tells the handler which spin moved. For example,
        // kHeightUp is 603, so the index is 2 and the handle is that of kHSpin.
        ow::SendMessage(d, ow::WM_VSCROLL, uintptr_t(code), intptr_t(ow::GetDlgItem(d, kSpins[id - kWidthUp])));
        return 1;
    }
    if (m == ow::WM_COMMAND && id == 1) {
        // The texts are copied before the handler sees OK. OK then reaches it twice, first with 1
        // as the last argument and then, through the final return, with 2.
        g_shownWidth = Text(d, kWEdit);
        g_shownHeight = Text(d, kHEdit);
        g_shownX = Text(d, kXEdit);
        g_shownY = Text(d, kYEdit);
        dlg_CommonDialogMessage(d, m, wp, lp, &g_pair, 1);
    }
    return dlg_CommonDialogMessage(d, m, wp, lp, &g_pair, 2);
}

class Widgets : public Library {
protected:
    void SetUp() override {
        Library::SetUp();
        UseLanguage(LangFile::Language("ENU", "English", 0, 1033)
                        .Add(1305, "in")
                        .Add(1298, "cm")
                        .Add(1311, "pixels")
                        .Add(1292, "dpi")
                        .Add(1291, "dpcm")
                        .Add(2903, "Original")
                        .Add(2904, "Custom"),
                    "English");
        ASSERT_NE(DLG_GetInstance(), 0u);
        os::resource::Register(dlg_GetInstance(), os::resource::RT_DIALOG, "WIDGETTEST", WidgetTemplate());
        locale_ = static_cast<CFG_LocaleSettings*>(CFG_GetDefaults(CFG_LOCALE, 0));
        session_ = static_cast<CFG_SessionSettings*>(CFG_GetDefaults(CFG_SESSION, 0));
        system_ = static_cast<CFG_SystemSettings*>(CFG_GetDefaults(CFG_SYSTEM, 0));
        // Slot 0 holds the units, 1 the leading zero and 2 the accuracy; TearDown relies on the
        // same order.
        saved_[0] = locale_->units;
        saved_[1] = session_->iLZero;
        saved_[2] = system_->decimalAccuracy;
        locale_->units = 0;   // metric: centimetres stay centimetres
        session_->iLZero = 1;
        system_->decimalAccuracy = 3;
        size_ = dlg_CreateSizeWidget();
        res_ = dlg_CreateResolutionWidget();
        ASSERT_NE(size_, nullptr);
        ASSERT_NE(res_, nullptr);
        // Same order as the enum: width spin, width edit, height spin, height edit, units. sizeof
        // takes the byte count from this array, so both must keep five 32-bit ids.
        const int32_t sizeIds[5] = {kWSpin, kWEdit, kHSpin, kHEdit, kSizeUnits};
        memcpy(size_->ids, sizeIds, sizeof sizeIds);
        size_->label = kSizeLabel;
        size_->pageSizeCombo = kPages;
        size_->aspectBox = kAspect;
        size_->scaleEdit = kScale;
        size_->descriptionEdit = kDescription;
        size_->pageSizeId = 255;
        size_->comboEntries = (1 << 5) | (1 << 6);
        // The limits are in pixels while the tests use centimetres and inches, so clamping goes
        // through a resolution.
        size_->smallest = {MPL_UNIT_PIXELS, 1.0, 1.0};
        size_->largest = {MPL_UNIT_PIXELS, 4000.0, 4000.0};
        const int32_t resIds[5] = {kXSpin, kXEdit, kYSpin, kYEdit, kResUnits};
        memcpy(res_->ids, resIds, sizeof resIds);
        res_->label = kResLabel;
        res_->sameBox = kSame;
        res_->useBox = kUse;
        res_->resolution = {MPL_RES_PER_INCH, 300.0, 300.0};
        res_->smallest = {MPL_RES_PER_INCH, 10.0, 10.0};
        res_->largest = {MPL_RES_PER_INCH, 1200.0, 1200.0};
        res_->alternative = res_->resolution;   // shown at set-up while the use box is on
        // Bit 0 is the use box. Bit 1 unties the two values: with state 1 a spin moves x and y
        // together, with state 3 it moves only x.
        res_->state = 1;
        // The resolution widget comes first in the pair, then the size widget.
        g_pair = {res_, size_};
    }
    void TearDown() override {
        // The same call frees both kinds of widget, and the third call checks that it also accepts
        // null.
        dlg_FreeWidget(size_);
        dlg_FreeWidget(res_);
        dlg_FreeWidget(nullptr);
        locale_->units = saved_[0];
        session_->iLZero = int16_t(saved_[1]);
        system_->decimalAccuracy = saved_[2];
        Library::TearDown();
    }
    // Queues the script and runs the dialog to its end, after which the records hold the results.
    // The ASSERT needs a function returning void, and its failure leaves only this helper, not the
    // calling test.
    void Run(const od::DialogAnswer& a) {
        od::QueueDialogAnswer(a);
        ASSERT_EQ(DLG_RUN(&gui_, "WIDGETTEST", WidgetProc, 0), 1);
    }
    COM_GUI gui_{};
    DLG_SizeWidget* size_ = nullptr;
    DLG_ResolutionWidget* res_ = nullptr;
    CFG_LocaleSettings* locale_ = nullptr;
    CFG_SessionSettings* session_ = nullptr;
    CFG_SystemSettings* system_ = nullptr;
    int32_t saved_[3] = {};
};

TEST_F(Widgets, SizeSpinsSnapToWholeCentimetres) {
    // The step here is 1 cm, so 2.6 goes up only to the next multiple, 3. In the second run 3.0
    // and 5.0 are already on the grid and move on to 4 and 6.
    size_->size = {MPL_UNIT_CM, 2.6, 5.0};
    Run(od::DialogAnswer("WIDGETTEST").Click(kWidthUp).Click(1));
    EXPECT_EQ(size_->size.unit, MPL_UNIT_CM);
    EXPECT_NEAR(size_->size.x, 3.0, 1e-9);
    EXPECT_EQ(g_shownWidth, "3");
    size_->size = {MPL_UNIT_CM, 3.0, 5.0};
    // Set again so that the 254 expected below can only come from this run.
    size_->pageSizeId = 255;
    Run(od::DialogAnswer("WIDGETTEST").Click(kWidthUp).Click(kHeightUp).Click(1));
    EXPECT_NEAR(size_->size.x, 4.0, 1e-9);
    EXPECT_NEAR(size_->size.y, 6.0, 1e-9);
    EXPECT_EQ(size_->pageSizeId, 254);   // a changed size is a custom one
    // With a step of 0.25, 1.1 is 4.4 steps, so down lands on 4 steps, or 1.0. The locale is
    // switched so that the inches are not remapped to metric.
    size_->size = {MPL_UNIT_INCH, 1.1, 2.0};
    size_->pageSizeId = 255;
    locale_->units = 1;
    Run(od::DialogAnswer("WIDGETTEST").Click(kWidthDown).Click(1));
    EXPECT_NEAR(size_->size.x, 1.0, 1e-9);   // quarter inches
}

TEST_F(Widgets, ProportionalHeightFollowsATypedWidth) {
    locale_->units = 1;
    size_->mode = 1;
    size_->state = 1;
    // The start size fixes the ratio of 2 to 1. Typing 6 for a width of 4 gives a scale of 6 / 4 =
    // 1.5, and the height follows as 2 * 1.5 = 3.
    size_->size = {MPL_UNIT_INCH, 4.0, 2.0};
    Run(od::DialogAnswer("WIDGETTEST").Type(kWEdit, "6").Click(1));
    EXPECT_EQ(size_->size.unit, MPL_UNIT_INCH);
    EXPECT_NEAR(size_->size.x, 6.0, 1e-9);
    EXPECT_NEAR(size_->size.y, 3.0, 1e-9);
    EXPECT_NEAR(size_->scale, 1.5, 1e-9);
    EXPECT_EQ(g_shownHeight, "3");
}

TEST_F(Widgets, AWidthBeyondTheLargestClampsWithABeep) {
    locale_->units = 1;
    size_->mode = 8;
    size_->size = {MPL_UNIT_INCH, 1.0, 1.0};
    // 25 inches are 5,000 pixels at the default 200 dpi; the largest is 4,000.
    Run(od::DialogAnswer("WIDGETTEST").Type(kWEdit, "25").Click(1));
    // The limit comes back in the size's own unit: 4,000 pixels / 200 dpi = 20 inches.
    EXPECT_NEAR(size_->size.x, 20.0, 1e-9);
    EXPECT_EQ(g_shownWidth, "20");
    // The window journal records beeps; 16 is the value of MB_ICONHAND, the error sound.
    EXPECT_NE(Journal("window").find("beep 16"), std::string::npos) << Journal("window");
    // Without this the beep of the first run would still be found, and the check that a width
    // within the limits stays silent would fail.
    os::journal::Clear();
    size_->size = {MPL_UNIT_INCH, 1.0, 1.0};
    size_->pageSizeId = 255;
    Run(od::DialogAnswer("WIDGETTEST").Type(kWEdit, "2").Click(1));
    EXPECT_NEAR(size_->size.x, 2.0, 1e-9);
    EXPECT_EQ(Journal("window").find("beep"), std::string::npos);
}

TEST_F(Widgets, UseBoxTurnsANotSetResolutionInto200By200) {
    res_->resolution = {kUnitNotSet, 0.0, 0.0};
    // Bit 0 off leaves the use box unchecked, so the fields start disabled. The alternative still
    // holds 300 by 300 from SetUp, so the expected 200 does not come from it.
    res_->state = 0;
    size_->size = {MPL_UNIT_CM, 1.0, 1.0};
    Run(od::DialogAnswer("WIDGETTEST").Check(kUse).Click(1));
    EXPECT_FALSE(g_fieldsEnabledAtStart);
    EXPECT_EQ(res_->resolution.unit, MPL_RES_PER_INCH);
    EXPECT_EQ(res_->resolution.x, 200.0);
    EXPECT_EQ(res_->resolution.y, 200.0);
    EXPECT_EQ(res_->state & 1, 1);
    EXPECT_EQ(g_shownX, "200");
}

TEST_F(Widgets, ResolutionSpinMovesBothWithTheSameBox) {
    size_->size = {MPL_UNIT_CM, 1.0, 1.0};
    Run(od::DialogAnswer("WIDGETTEST").Click(kXUp).Click(1));
    // One click adds a step of 5 to 300, and y follows because bit 1 of the state is off.
    EXPECT_EQ(res_->resolution.x, 305.0);
    EXPECT_EQ(res_->resolution.y, 305.0);
    // Without it only x moves; a typed value beyond the largest is clamped with a beep.
    res_->resolution = {MPL_RES_PER_INCH, 300.0, 150.0};
    // The alternative is what the fields show at set-up while the use box is on, so it has to
    // follow the new resolution.
    res_->alternative = res_->resolution;
    res_->state = 3;
    Run(od::DialogAnswer("WIDGETTEST").Click(kXUp).Type(kYEdit, "5000").Click(1));
    EXPECT_EQ(res_->resolution.x, 305.0);
    EXPECT_EQ(res_->resolution.y, 1200.0);
    EXPECT_NE(Journal("window").find("beep 16"), std::string::npos);
}

TEST_F(Widgets, NullRecordsAreRefused) {
    // Each call has exactly one null argument. Handle 1 is not a real dialog, so a null record has
    // to be refused on its own account, with -1.
    EXPECT_EQ(dlg_InitSizeWidget(0, size_), -1);
    EXPECT_EQ(dlg_InitSizeWidget(VXHANDLE(1), nullptr), -1);
    EXPECT_EQ(dlg_InitResolutionWidget(VXHANDLE(1), nullptr), -1);
    EXPECT_EQ(dlg_SizeWidgetTakeValues(VXHANDLE(1), nullptr), -1);
    EXPECT_EQ(dlg_ResolutionWidgetTakeValues(0, res_), -1);
}

} // namespace
