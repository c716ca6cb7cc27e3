// The support helpers and the units combo on the library's own code, over a test engine
// folder, language and settings file: width steps and limits, clamps, extension lists, path
// lists through the folder browser, the bounded copies and the units' orders.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "cdl_supp.h"
#include "os/controls.h"
#include "os/journal.h"
#include "os/window.h"
#include "os/gdi.h"
#include "vx/com.h"
// after the records it names
#include "prefs_fixture.h"
#include "vx/cfg.h"

namespace {

using namespace vx::cdl;
namespace ow = os::window;
namespace oc = os::controls;
namespace od = os::dialog;

// Gives the tests an edit control and a units combo under one hidden parent, with the settings
// that decide how numbers are written and units ordered set to known values.
class Helpers : public dlgtest::Preferences {
protected:
    void SetUp() override {
        Preferences::SetUp();
        // These point at the settings the library itself reads, so a test changes its behaviour by
        // writing through them, as with locale_->units.
        system_ = static_cast<CFG_SystemSettings*>(CFG_GetDefaults(CFG_SYSTEM, 0));
        locale_ = static_cast<CFG_LocaleSettings*>(CFG_GetDefaults(CFG_LOCALE, 0));
        // A failed assertion leaves SetUp here, before the pointers are used, and the test body
        // doesn't run.
        ASSERT_TRUE(system_ && locale_);
        system_->decimalAccuracy = 2;
        // Asks for a leading zero, so that values below one are written as "0.3" and not ".3".
        if (auto* session = static_cast<CFG_SessionSettings*>(CFG_GetDefaults(CFG_SESSION, 0))) session->iLZero = 1;
        locale_->units = 0;
        // A custom unit is listed once it has a name, so blank names keep them out of the lists
        // the tests expect.
        for (auto& c : locale_->custom) c.name[0] = 0;
        parent_ = ow::CreateWindowEx(0, oc::kStatic, "", ow::WS_POPUP, 0, 0, 300, 200, 0, 0, 0, nullptr);
        edit_.Attach(ow::CreateWindowEx(0, oc::kEdit, "", ow::WS_CHILD, 0, 0, 100, 20, parent_, 10, 0, nullptr));
        units_.Attach(ow::CreateWindowEx(0, oc::kComboBox, "", ow::WS_CHILD | oc::CBS_DROPDOWNLIST, 0, 30, 100, 80,
                                         parent_, 11, 0, nullptr));
    }
    void TearDown() override {
        ow::DestroyWindow(parent_);
        Preferences::TearDown();
    }
    // The item data of an entry is its unit number, so this gives the units in the order shown,
    // whatever their texts.
    std::vector<intptr_t> Listed() const {
        std::vector<intptr_t> out;
        for (intptr_t i = 0; i < units_.Count(); ++i) out.push_back(units_.Send(oc::CB_GETITEMDATA, uintptr_t(i)));
        return out;
    }
    CFG_SystemSettings* system_ = nullptr;
    CFG_LocaleSettings* locale_ = nullptr;
    ow::HWND parent_ = 0;
    SEdit edit_;
    SUnitsCombo units_;
};

TEST_F(Helpers, WidthsStepToTheNextMultipleOfTheirUnitWithinTheirLimits) {
    units_.Fill(0x3 | 0x40 | 0x200);
    // A dir of +1 steps up, -1 steps down and 0 just applies the limits. In unit 2, 0.25 goes up
    // to 0.3 and 0.30 down to 0.2; in unit 3, 1.7 goes down to 1. Zero doesn't step below zero,
    // and unit 11 doesn't step at all. In radians one step is a degree, 0.01745.
    struct Case {
        int32_t unit;
        const char* typed;
        int32_t dir;
        bool typedLimits;
        double want;
    } const cases[] = {
        {2, "0.25", +1, false, 0.3},  {2, "0.30", -1, false, 0.2},  {3, "1.7", -1, false, 1.0},
        {3, "0", -1, false, 0.0},     {0, "5000", 0, true, 4096.0}, {16, "400", 0, true, 360.0},
        {11, "2.5", +1, false, 2.5},  {17, "0", +1, false, 0.017453292519943295},
    };
    for (const Case& c : cases) {
        edit_.SetTextA(c.typed);
        // The record brings the unit, and its value is replaced by the typed one.
        MeasureValue m{c.unit, 0.0};
        if (c.typedLimits) cdl_PutLineWidthTyped(edit_, units_, &m, nullptr, c.dir);
        else cdl_PutLineWidth(edit_, units_, &m, nullptr, c.dir);
        EXPECT_NEAR(m.value, c.want, 1e-6) << c.unit << " " << c.typed;
        // The edit must show the stepped or limited value as well, so that the record and the
        // control agree.
        EXPECT_EQ(edit_.GetText(), cdl_MeasureText(m)) << c.unit << " " << c.typed;
    }
    edit_.SetTextA("0.25");
    MeasureValue cm{2, 0.0};
    cdl_PutLineWidth(edit_, units_, &cm, nullptr, +1);
    EXPECT_EQ(edit_.GetText(), "0.3");
    // radians show 8 decimals, every other unit the configured accuracy
    EXPECT_EQ(cdl_MeasureText(MeasureValue{17, 0.123456789}), "0.12345679");
    EXPECT_EQ(cdl_MeasureText(MeasureValue{3, 0.123456}), "0.12");
    // an unassigned width becomes 0 inches (not remapped in imperial settings) and nothing steps
    locale_->units = 1;
    MeasureValue none{kUnassigned, 7.0};
    cdl_PutLineWidth(edit_, units_, &none, nullptr, +1);
    EXPECT_EQ(none.unit, 1);
    EXPECT_EQ(none.value, 0.0);
}

TEST_F(Helpers, ClampsAndTenthsOfAMillimetre) {
    MeasureValue m{3, 50.0};
    // The limit is 2 in unit 2, centimetres, and the record is in millimetres. So 50 is cut to 20
    // and the record keeps its unit. The result is 0 when the value was cut and 1 when it already
    // fitted, as the second call shows.
    EXPECT_EQ(cdl_ClampMeasureMax(&m, 2.0, 2), 0);
    EXPECT_NEAR(m.value, 20.0, 1e-9);
    EXPECT_EQ(cdl_ClampMeasureMax(&m, 2.0, 2), 1);
    // One inch is 25.4 mm, or 254 tenths.
    EXPECT_NEAR(cdl_MeasureToTenthMM(1.0, 1), 254.0, 1e-9);
    // an unassigned record shows nothing; the default form makes it 0 inches, modified
    locale_->units = 1;
    units_.Fill(0x3);
    edit_.SetTextA("12");
    MeasureValue u{kUnassigned, 3.0};
    cdl_PutMeasure(edit_, units_, &u, nullptr);
    EXPECT_EQ(edit_.GetText(), "");
    EXPECT_EQ(units_.Send(oc::CB_GETCURSEL), -1);
    cdl_PutMeasureDefault(edit_, units_, &u, nullptr);
    EXPECT_EQ(u.unit, 1);
    EXPECT_EQ(edit_.GetText(), "0");
    EXPECT_EQ(edit_.Send(oc::EM_GETMODIFY), 1);
}

TEST_F(Helpers, ExtensionListsAreCleanedOrRefusedWithTheirMessage) {
    // A leading dot and extra blanks are removed, while two dots, a slash or blanks alone are
    // refused. A star passes at the end, as in "tif*", but not in "*.tif". With single set, two
    // extensions are refused.
    struct Case {
        const char* typed;
        int32_t single;
        int32_t ok;
        const char* cleaned;
    } const cases[] = {
        {"  .tif    tiff ", 0, 1, "tif tiff"}, {"*.tif", 0, 0, ""},  {"tif*", 0, 1, "tif*"},
        {"ti*f", 1, 0, ""},                    {"tif tiff", 1, 0, ""}, {"   ", 0, 0, ""},
        {"a/b", 0, 0, ""},                     {"..tif", 0, 0, ""},   {".pdf", 1, 1, "pdf"},
    };
    for (const Case& c : cases) {
        // Cleared for each case, so the count below is the number of message boxes this one call
        // raised: none on success, one on refusal.
        os::journal::Clear();
        edit_.SetTextA(c.typed);
        std::string out = "untouched";
        EXPECT_EQ(cdl_ValidateExtensionList(edit_.Handle(), &out, c.single, 0), c.ok) << c.typed;
        // The output text is compared only for an accepted list.
        if (c.ok) EXPECT_EQ(out, c.cleaned) << c.typed;
        EXPECT_EQ(os::journal::Of("messagebox").size(), c.ok ? 0u : 1u) << c.typed;
    }
}

TEST_F(Helpers, APickedFolderReplacesTheSelectedOneOfThePathList) {
    const std::string picked = dir_ + "/picked";
    // The picked folder is created on disk before the browser's answer names it.
    std::filesystem::create_directories(picked);
    const std::string list = "/srv/a;/srv/middle;/srv/c";
    struct Case {
        // The end is exclusive. "/srv/middle" takes positions 7 to 17, with separators at 6 and
        // 18, so 7 to 18 is the bare folder and 6 to 19 includes both separators. Either way the
        // result has one separator on each side.
        int32_t start, end;
        std::string want;
    } const cases[] = {
        {7, 18, "/srv/a;" + picked + ";/srv/c"},   // the middle folder, without its separators
        {6, 19, "/srv/a;" + picked + ";/srv/c"},   // with them
        {0, 0, list + ";" + picked},               // no selection: appended
    };
    for (const Case& c : cases) {
        edit_.SetTextA(list.c_str());
        od::FileAnswer a;
        a.folder = picked;
        od::QueueFileAnswer(a);
        EXPECT_EQ(cdl_BrowseForPath(parent_, edit_.Handle(), c.start, c.end), 1);
        EXPECT_EQ(edit_.GetText(), c.want) << c.start;
    }
    od::FileAnswer cancel;
    // A cancelled browser returns 0 and leaves the edit's text alone.
    cancel.ok = false;
    od::QueueFileAnswer(cancel);
    edit_.SetTextA("");
    EXPECT_EQ(cdl_BrowseForPath(parent_, edit_.Handle(), 0, 0), 0);
    EXPECT_EQ(edit_.GetText(), "");
}

TEST_F(Helpers, CopiesStayWithinTheirFieldAndSkipTheScriptTag) {
    char face[8];
    // Filled with a visible letter, so a copy without a terminator would not pass as the expected
    // text.
    memset(face, 'X', sizeof face);
    struct Case {
        const char16_t* text;
        const char* want;
    } const cases[] = {{u"[Cyrillic]Arial", "Arial"}, {u"[Arial", "[Arial"}, {u"", ""},
                       {u"[Greek]Times New Roman", "Times N"}};
    for (const Case& c : cases) {
        // Four bytes more than the size passed in, so a write past the field would hit the '#' at
        // index 8 and not other memory.
        char field[8 + 4];
        memset(field, '#', sizeof field);
        // A tag is skipped only if its bracket is closed, so "[Arial" is kept whole. From
        // "[Greek]Times New Roman" seven characters and the terminator fit into 8, which gives
        // "Times N".
        cdl_CopyToAnsiSkipTag(field, 8, c.text);
        EXPECT_STREQ(field, c.want);
        EXPECT_EQ(field[8], '#');   // nothing past the field
    }
    cdl_CopyToAnsi(face, u"A face name far longer than the field");
    EXPECT_STREQ(face, "A face ");
    char16_t wide[4];
    cdl_CopyToWide(wide, "Helvetica");
    // Room for four units means three letters and the terminator.
    EXPECT_EQ(std::u16string(wide), u"Hel");
    // one static buffer per converter: the second call overwrites the first
    const char16_t* a = cdl_ToWide("first");
    const char16_t* b = cdl_ToWide("second");
    // The first pointer now reads "second" too, so a caller must copy a result before converting
    // the next text.
    EXPECT_EQ(a, b);
    EXPECT_EQ(std::u16string(a), u"second");
    // Null stays null, while an empty text becomes an empty string.
    EXPECT_EQ(cdl_ToWide(nullptr), nullptr);
    EXPECT_STREQ(cdl_ToAnsi(u""), "");
}

TEST_F(Helpers, UnitsFollowTheMeasurementSystemAndConvertWithinTheirGroup) {
    units_.Fill(0x3);
    // With units 0 the metric units come first, and with units 1 the imperial ones do; the order
    // inside each group stays the same.
    EXPECT_EQ(Listed(), (std::vector<intptr_t>{3, 2, 4, 1, 5}));
    locale_->units = 1;
    units_.Fill(0x3);
    EXPECT_EQ(Listed(), (std::vector<intptr_t>{1, 5, 3, 2, 4}));
    // The whole value counts here: 0xA1 lists nothing even though it contains the bit 0x1.
    units_.Fill(0xA1);
    EXPECT_TRUE(Listed().empty());
    units_.Fill(0x4 | 0x100 | 0x200 | 0x40);
    EXPECT_EQ(Listed(), (std::vector<intptr_t>{0, 6, 7, 12, 16, 17}));
    // Naming the entry at index 1 adds unit 9, and the unnamed ones stay out of the list.
    strcpy(locale_->custom[1].name, "Span");
    units_.Fill(0x8);
    EXPECT_EQ(Listed(), (std::vector<intptr_t>{9}));

    units_.Fill(0x1);
    units_.Send(oc::CB_DELETESTRING, 2);   // millimetres and centimetres only
    // Metres are no longer in the list, so the record changes to millimetres, a listed unit of its
    // own group, and 1.5 becomes 1500.
    MeasureValue metres{4, 1.5};
    units_.SelectMeasureUnit(&metres, nullptr, 0x2);
    EXPECT_EQ(metres.unit, 3);
    EXPECT_NEAR(metres.value, 1500.0, 1e-9);
    units_.Fill(0x2);
    // The list holds no metric unit now. Although 2.54 cm is exactly one inch, the record keeps
    // its unit and nothing is selected.
    MeasureValue cm{2, 2.54};
    units_.SelectMeasureUnit(&cm, nullptr, 0x2);
    EXPECT_EQ(cm.unit, 2);
    EXPECT_EQ(units_.Send(oc::CB_GETCURSEL), -1);
    units_.Fill(0x1);
    MeasureValue px{0, 96.0};
    units_.SelectMeasureUnit(&px, nullptr, 0x2);
    EXPECT_EQ(px.unit, 1);   // inches, though the list has none: the record stays unselected
    // An unassigned record clears the selection as well.
    MeasureValue none{kUnassigned, 1.0};
    units_.SelectMeasureUnit(&none, nullptr, 0);
    EXPECT_EQ(units_.Send(oc::CB_GETCURSEL), -1);
}

} // namespace
