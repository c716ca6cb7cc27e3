// The attribute pages' field routines in a dialog run by answer scripts: what the fillers
// list, what the setters show for values and markers, what the readers give back and
// which change flags they leave in the caller's record.
#include <functional>
#include <string>
#include <vector>

#include "dlg_fields.h"
#include "dlg_measure.h"
#include "dlg_supp.h"
#include "dlg_testutil.h"
#include "os/controls.h"
#include "os/resource.h"
#include "vx/doc.h"
#include "vx/isl.h"
#include "vx/obj.h"

namespace {

using namespace dlgtest;
namespace ow = os::window;
namespace od = os::dialog;
namespace oc = os::controls;

// Several routines find neighbouring controls by id, so the numbers matter: the second radio
// button is kRadio + 1, the spin is kMeasure - 1, the units combo is kMeasure + 1, and the four
// checks are consecutive. kTypes is 2422 because the object type routines treat that id specially.
enum : int32_t { kCombo = 20, kTypes = 2422, kOther = 21, kRadio = 30, kMeasure = 33, kChecks = 40, kText = 50,
                 kNumber = 61 };

// Builds the one dialog used by the tests here. Button 1 accepts and button 2 cancels, as
// FieldProc expects.
std::vector<uint8_t> FieldTemplate() {
    od::Template t;
    t.style = ow::WS_POPUP | ow::WS_CAPTION;
    t.cx = 260;
    t.cy = 160;
    auto add = [&t](const char* cls, uint32_t id, int16_t x, int16_t y, int16_t cx, int16_t cy, uint32_t style) {
        dlgtest::AddItem(t, cls, id, x, y, cx, cy, style);
    };
    add("COMBOBOX", kCombo, 7, 7, 80, 80, oc::CBS_DROPDOWNLIST | ow::WS_TABSTOP);
    add("COMBOBOX", kTypes, 90, 7, 80, 80, oc::CBS_DROPDOWNLIST | ow::WS_TABSTOP);
    add("COMBOBOX", kOther, 173, 7, 80, 80, oc::CBS_DROPDOWNLIST | ow::WS_TABSTOP);
    add("BUTTON", kRadio, 7, 30, 40, 10, oc::BS_AUTORADIOBUTTON | oc::WS_GROUP);
    add("BUTTON", kRadio + 1, 50, 30, 40, 10, oc::BS_AUTORADIOBUTTON);
    add("msctls_updown32", kMeasure - 1, 140, 30, 10, 12, 0);
    // WS_GROUP here ends the radio group that starts at kRadio, so the two radio buttons stay a
    // pair of their own.
    add("EDIT", kMeasure, 95, 30, 40, 12, ow::WS_TABSTOP | oc::WS_GROUP);
    add("COMBOBOX", kMeasure + 1, 155, 30, 50, 80, oc::CBS_DROPDOWNLIST);
    for (int k = 0; k < 4; ++k)
        add("BUTTON", uint32_t(kChecks + k), int16_t(7 + 50 * k), 50, 45, 10, oc::BS_AUTOCHECKBOX | ow::WS_TABSTOP);
    add("EDIT", kText, 7, 70, 120, 12, ow::WS_TABSTOP);
    add("STATIC", kNumber, 140, 70, 30, 10, 0);
    add("BUTTON", 1, 140, 140, 50, 14, oc::BS_DEFPUSHBUTTON | ow::WS_TABSTOP);
    add("BUTTON", 2, 200, 140, 50, 14, oc::BS_PUSHBUTTON | ow::WS_TABSTOP);
    return od::BuildTemplate(t);
}

// What a test does inside the dialog: g_init runs while it is being set up, g_ok when button 1 is
// clicked. They are globals because the dialog procedure is a plain function and cannot capture
// anything.
std::function<void(VXHANDLE)> g_init, g_ok;

VXLPARAM FieldProc(VXHANDLE d, uint32_t m, VXWPARAM wp, VXLPARAM) {
    if (m == od::WM_INITDIALOG) {
        if (g_init) g_init(d);
        return 1;
    }
    if (m == ow::WM_COMMAND && ((wp & 0xFFFF) == 1 || (wp & 0xFFFF) == 2)) {
        // g_ok runs before EndDialog, while the controls still exist and can be read. Button 2
        // closes the dialog without calling it.
        if ((wp & 0xFFFF) == 1 && g_ok) g_ok(d);
        od::EndDialog(d, intptr_t(wp & 0xFFFF));
        return 1;
    }
    return 0;
}

// Returns the texts in list order, so a test checks contents and order in one comparison. An entry
// has to fit the 100 byte buffer with its terminator.
std::vector<std::string> Entries(VXHANDLE d, int32_t id) {
    std::vector<std::string> out;
    int32_t n = int32_t(od::SendDlgItemMessage(d, id, oc::CB_GETCOUNT, 0, 0));
    for (int32_t k = 0; k < n; ++k) {
        char t[100] = {};
        od::SendDlgItemMessage(d, id, oc::CB_GETLBTEXT, uintptr_t(k), intptr_t(t));
        out.push_back(t);
    }
    return out;
}
// Returns the item data in list order, for fillers whose entries are better told apart by value
// than by text.
std::vector<intptr_t> Data(VXHANDLE d, int32_t id) {
    std::vector<intptr_t> out;
    int32_t n = int32_t(od::SendDlgItemMessage(d, id, oc::CB_GETCOUNT, 0, 0));
    for (int32_t k = 0; k < n; ++k) out.push_back(od::SendDlgItemMessage(d, id, oc::CB_GETITEMDATA, uintptr_t(k), 0));
    return out;
}
// Gives -1 when nothing is selected, which is how the tests see that a setter emptied a combo.
int32_t Sel(VXHANDLE d, int32_t id) { return int32_t(od::SendDlgItemMessage(d, id, oc::CB_GETCURSEL, 0, 0)); }
std::string Text(VXHANDLE d, int32_t id) { return ow::GetWindowText(ow::GetDlgItem(d, id)); }

// The caller's record: change flags in the sixth word.
struct Record {
    uint32_t words[8] = {};
    uint32_t flags() const { return words[5]; }
};

class Fields : public Library {
protected:
    // Prepares a language file, the dialog template and empty hooks. The order counts: the
    // language is in use before the library instance is asked for, and the template is registered
    // under that instance so that DLG_RUN can find it by name.
    void SetUp() override {
        Library::SetUp();
        LangFile f = LangFile::Language("ENU", "English", 0, 1033);
        // Colours, fill styles and raster operation, object types, the fixed lists.
        for (int id : {962, 963, 976, 975, 977, 1073, 981, 1091, 982, 1041, 978, 1062, 980, 979, 1042, 1038, 1084,
                       1067, 1033, 681, 1046, 965, 1032, 1071, 970, 1050, 1080, 1036, 1051, 1058, 140, 142, 141, 143,
                       3375, 3394, 2780, 2781, 3376, 2782, 2783, 2784})
            f.Add(uint16_t(id), "m" + std::to_string(id));
        // Unit names for the units combo of the measure field.
        f.Add(1305, "in").Add(1298, "cm");
        UseLanguage(f, "English");
        ASSERT_NE(DLG_GetInstance(), 0u);
        std::vector<uint8_t> t = FieldTemplate();
        os::resource::Register(dlg_GetInstance(), os::resource::RT_DIALOG, "FIELDTEST", t);
        g_init = nullptr;
        g_ok = nullptr;
    }
    void TearDown() override {
        // The hooks hold references to locals of the finished test, so they are dropped before
        // another dialog could call them.
        g_init = nullptr;
        g_ok = nullptr;
        Library::TearDown();
    }
    // The answer is queued first because DLG_RUN returns only once the dialog has closed. The
    // expected result of 1 is the id of the accepting button, passed on by EndDialog.
    void Run(const od::DialogAnswer& a = od::DialogAnswer("FIELDTEST").Click(1)) {
        od::QueueDialogAnswer(a);
        ASSERT_EQ(DLG_RUN(&gui_, "FIELDTEST", FieldProc, 0), 1);
    }
    COM_GUI gui_{};
};

// Message texts are "m" plus their id, so the expected lists show directly which message stands at
// which place. The same combo is filled again and again, which also shows that a filler replaces
// the old entries: the second colour list has 15 entries, not 16 + 15.
TEST_F(Fields, FillersListTheirEntriesInOrder) {
    OBJ_Object* raster = DOC_CreateNewLayer(3, 0);
    ASSERT_NE(raster, nullptr);
    ISL_SetProperty(raster, DOC_PROP_LAYER_KIND, 7);
    g_init = [&](VXHANDLE d) {
        dlg_FillColourCombo(d, kCombo, nullptr);
        EXPECT_EQ(Entries(d, kCombo),
                  (std::vector<std::string>{"m962", "m1073", "m1091", "m963", "m975", "m1041", "m1062", "m1042",
                                            "m981", "m982", "m976", "m977", "m978", "m980", "m979", "m1038"}));
        dlg_FillColourCombo(d, kCombo, raster);   // a kind-7 layer has no colour 0
        std::vector<std::string> e = Entries(d, kCombo);
        EXPECT_EQ(e.size(), 15u);
        EXPECT_EQ(std::count(e.begin(), e.end(), "m962"), 0);
        dlg_FillFillStyleCombo(d, kCombo, nullptr);
        EXPECT_EQ(Entries(d, kCombo), (std::vector<std::string>{"m1067", "m1033", "m1046", "m681", "m1084"}));
        // For the kind-7 layer the list loses m681 and keeps the order of the others.
        dlg_FillFillStyleCombo(d, kCombo, raster);
        EXPECT_EQ(Entries(d, kCombo), (std::vector<std::string>{"m1067", "m1033", "m1046", "m1084"}));
        dlg_FillMessageCombo1(d, kCombo);
        EXPECT_EQ(Entries(d, kCombo), (std::vector<std::string>{"m1036", "m1051", "m1058"}));
        dlg_FillMessageCombo2(d, kCombo);
        EXPECT_EQ(Entries(d, kCombo), (std::vector<std::string>{"m140", "m142", "m141", "m143"}));
        dlg_FillMessageCombo3(d, kCombo);
        EXPECT_EQ(Entries(d, kCombo), (std::vector<std::string>{"m965", "m1071", "m970", "m1032"}));
        // The same filler adds two entries, m1080 and m1050, when the control is 2422.
        dlg_FillMessageCombo3(d, kTypes);
        EXPECT_EQ(Entries(d, kTypes),
                  (std::vector<std::string>{"m965", "m1071", "m970", "m1032", "m1080", "m1050"}));
        dlg_FillMessageCombo5(d, kCombo);
        EXPECT_EQ(Data(d, kCombo), (std::vector<intptr_t>{1, 2, 3, 4, 5}));
        dlg_FillMessageCombo4(d, kCombo);
        std::vector<intptr_t> four{2, 1, 3, 4, 5};
        // On a wide platform two values come first, giving 6, 7, 2, 1, 3, 4, 5.
        if (dlg_WidePlatform()) four.insert(four.begin(), {6, 7});
        EXPECT_EQ(Data(d, kCombo), four);
    };
    Run();
    // Destroyed only after Run, because g_init uses the layer while the dialog is open.
    OBJ_DestroyObjectTrace(raster, __FILE__, __LINE__);
}

// Covers the three outcomes of a setter: a known value selects its entry, a marker clears the
// selection, and an unknown value either clears it or leaves it, depending on the setter. A
// different state is set up before the cases so that an old result cannot pass for a new one.
TEST_F(Fields, SettersShowValuesAndLeaveMarkersEmpty) {
    g_init = [](VXHANDLE d) {
        dlg_FillColourCombo(d, kCombo, nullptr);
        struct Colour {
            uint32_t colour;
            int32_t sel;
        };
        for (Colour c : {Colour{0xFF0000, 3}, Colour{0, 0}, Colour{0xFFFFFF, 15}, Colour{kColourMixed, -1},
                         Colour{kColourNotSet, -1}, Colour{0x123456, -1}}) {
            // Another colour is set first, so the result is not left over from the case before.
            // 0xFF0000 then selects index 3, the m963 entry, and the unlisted 0x123456 ends with
            // no selection.
            dlg_SetColourCombo(d, kCombo, 0x00FFFF);
            dlg_SetColourCombo(d, kCombo, c.colour);
            EXPECT_EQ(Sel(d, kCombo), c.sel) << std::hex << c.colour;
        }
        dlg_FillMessageCombo3(d, kTypes);
        struct Pick {
            void (*set)(VXHANDLE, int32_t, int32_t);
            int32_t value, sel;
        };
        // Angles select by steps of 900, so 1800 gives index 2 and 2700 index 3, while -1 and -2
        // clear. Object types select by value: 14 is the third entry and 24 the sixth of the
        // longer list that kTypes gets.
        const Pick picks[] = {
            {dlg_SetAngleCombo, 1800, 2}, {dlg_SetAngleCombo, 0, 0}, {dlg_SetAngleCombo, 2700, 3},
            {dlg_SetAngleCombo, -1, -1}, {dlg_SetAngleCombo, -2, -1},
            {dlg_SetObjectTypeCombo, 3, 0}, {dlg_SetObjectTypeCombo, 14, 2}, {dlg_SetObjectTypeCombo, 24, 5},
            {dlg_SetObjectTypeCombo, 5, 1},   // not a listed type: the selection stays
            {dlg_SetObjectTypeCombo, 255, -1},
            {dlg_SetComboIndex, 4, 4}, {dlg_SetComboIndex, 254, -1},
        };
        for (const Pick& p : picks) {
            // Starting from index 1 separates the two outcomes: -1 means the setter cleared the
            // combo, and 1 means it left it alone, as for the unlisted type 5.
            od::SendDlgItemMessage(d, kTypes, oc::CB_SETCURSEL, 1, 0);
            p.set(d, kTypes, p.value);
            EXPECT_EQ(Sel(d, kTypes), p.sel) << p.value;
        }
        dlg_FillFillStyleCombo(d, kCombo, nullptr);
        // Style numbers are not list positions: style 0 is the last entry, index 4, and style 2 is
        // index 1. Values 6 and 7 clear the selection.
        for (auto [style, sel] : {std::pair{2, 1}, std::pair{0, 4}, std::pair{3, 3}, std::pair{6, -1},
                                  std::pair{7, -1}}) {
            dlg_SetFillStyleCombo(d, kCombo, 1);
            dlg_SetFillStyleCombo(d, kCombo, style);
            EXPECT_EQ(Sel(d, kCombo), sel) << style;
        }
        // Text: a missing one is added; the markers empty the combo.
        dlg_FillMessageCombo1(d, kOther);
        dlg_SetComboText(d, kOther, "m1051");
        EXPECT_EQ(Sel(d, kOther), 1);
        // The list starts with three entries, so adding the missing text makes four, and the new
        // entry is also the selected one.
        dlg_SetComboText(d, kOther, "fresh");
        EXPECT_EQ(Entries(d, kOther).size(), 4u);
        EXPECT_EQ(Text(d, kOther), "fresh");
        dlg_SetComboText(d, kOther, kTextMixed);
        EXPECT_EQ(Sel(d, kOther), -1);
        EXPECT_EQ(Text(d, kOther), "");
        // Radio pairs: value, then which of the two is checked (from the second checked).
        struct Radio {
            void (*set)(VXHANDLE, int32_t, int32_t);
            int32_t value;
            bool first, second;
        };
        // For the marker values, such as 2 and 3 for dlg_SetRadioPair or 6 and 7 for
        // dlg_SetRadioPairOne, the expected second button is simply the starting state left
        // unchanged. The inverse setter takes any other nonzero value as the first button, as 5
        // shows.
        const Radio radios[] = {
            {dlg_SetRadioPair, 0, true, false}, {dlg_SetRadioPair, 1, false, true},
            {dlg_SetRadioPair, 3, false, true}, {dlg_SetRadioPair, 2, false, true},
            {dlg_SetRadioPairInverse, 0, false, true}, {dlg_SetRadioPairInverse, 5, true, false},
            {dlg_SetRadioPairInverse, 2, false, true},
            {dlg_SetRadioPairOne, 1, true, false}, {dlg_SetRadioPairOne, 0, false, true},
            {dlg_SetRadioPairOne, 6, false, true}, {dlg_SetRadioPairOne, 7, false, true},
        };
        for (const Radio& r : radios) {
            od::CheckRadioButton(d, kRadio, kRadio + 1, kRadio + 1);
            r.set(d, kRadio, r.value);
            EXPECT_EQ(od::IsDlgButtonChecked(d, kRadio) == oc::BST_CHECKED, r.first) << r.value;
            EXPECT_EQ(od::IsDlgButtonChecked(d, kRadio + 1) == oc::BST_CHECKED, r.second) << r.value;
        }
        // With a measure: 0 shows and enables the field; the markers touch nothing.
        dlg_FillUnitsCombo(d, kMeasure + 1, 3);
        const MPL_Meas m{MPL_UNIT_INCH, 1.5};
        dlg_SetRadioPairWithMeasure(d, kRadio, 0, &m, nullptr);
        EXPECT_EQ(Text(d, kMeasure), "1.5");
        EXPECT_TRUE(ow::IsWindowEnabled(ow::GetDlgItem(d, kMeasure)));
        dlg_SetRadioPairWithMeasure(d, kRadio, 1, &m, nullptr);
        EXPECT_FALSE(ow::IsWindowEnabled(ow::GetDlgItem(d, kMeasure)));
        EXPECT_FALSE(ow::IsWindowEnabled(ow::GetDlgItem(d, kMeasure + 1)));
        EXPECT_FALSE(ow::IsWindowEnabled(ow::GetDlgItem(d, kMeasure - 1)));
        EXPECT_TRUE(od::IsDlgButtonChecked(d, kRadio + 1) == oc::BST_CHECKED);
        const MPL_Meas other{MPL_UNIT_INCH, 9.0};
        // Depends on the call before it: the marker 3 must leave the text at 1.5 instead of
        // showing 9.0, and must leave the field disabled as the value 1 left it.
        dlg_SetRadioPairWithMeasure(d, kRadio, 3, &other, nullptr);
        EXPECT_EQ(Text(d, kMeasure), "1.5");
        EXPECT_FALSE(ow::IsWindowEnabled(ow::GetDlgItem(d, kMeasure)));
        // Style checks: bits 1, 128, 64, 32.
        dlg_SetStyleChecks(d, kChecks, 1 | 64);
        for (int k = 0; k < 4; ++k)
            EXPECT_EQ(od::IsDlgButtonChecked(d, kChecks + k), (k == 0 || k == 2) ? 1u : 0u) << k;
    };
    Run();
}

// The readers take the old value and a final argument that asks for the new one. With 0 they
// return the old value and leave the flags alone; with 1 they return what the dialog holds and set
// flag 1 if it differs.
TEST_F(Fields, ReadersGiveTheNewValueOnlyWhenAskedAndMarkChanges) {
    // Results are gathered here while the dialog is open and compared after it has closed.
    struct Seen {
        int32_t angle0, angle1, index1, type0, type1, same, colourChanged, checks;
        uint32_t colour = 0xFFFFFF;
        uint32_t flagsAfterRead0, flagsAfterAngle, flagsAfterType, flagsSame;
        char text[512] = "old";
        int32_t textChanged0, textChanged1, textAgain;
    } s{};
    // Sets the state the dialog opens with. The answer script changes it afterwards, and g_ok sees
    // the outcome.
    g_init = [](VXHANDLE d) {
        dlg_FillColourCombo(d, kCombo, nullptr);
        dlg_FillMessageCombo3(d, kTypes);
        dlg_FillMessageCombo2(d, kOther);
        dlg_SetObjectTypeCombo(d, kTypes, 3);
        dlg_SetAngleCombo(d, kOther, 0);
        od::SetDlgItemText(d, kText, "old");
    };
    Record rec;
    g_ok = [&](VXHANDLE d) {
        // By now the script has changed these controls, so getting the old 0, 3 and "old" back
        // proves that an argument of 0 ignores the dialog.
        s.angle0 = dlg_ReadAngleCombo(d, kOther, 0, &rec, 0);
        s.type0 = dlg_ReadObjectTypeCombo(d, kTypes, 3, &rec, 0);
        s.textChanged0 = dlg_ReadText(d, kText, s.text, &rec, 0);
        s.flagsAfterRead0 = rec.flags();
        s.angle1 = dlg_ReadAngleCombo(d, kOther, 0, &rec, 1);
        s.flagsAfterAngle = rec.flags();
        // Flags add up in the record, so the word is cleared to see what the next reader sets on
        // its own.
        rec.words[5] = 0;
        s.type1 = dlg_ReadObjectTypeCombo(d, kTypes, 3, &rec, 1);
        s.flagsAfterType = rec.flags();
        rec.words[5] = 0;
        // The old value passed in is 3, the index the script selected, so there is no change to
        // mark.
        s.index1 = dlg_ReadComboIndex(d, kOther, 3, &rec, 1);   // unchanged: no flag
        s.same = dlg_ReadEqual(0, 4, 4, 1, &rec);
        s.flagsSame = rec.flags();
        s.colourChanged = dlg_ReadColour(d, kCombo, 0, &s.colour, &rec, 1);
        s.checks = dlg_ReadStyleChecks(d, kChecks, 0, &rec);
        s.textChanged1 = dlg_ReadText(d, kText, s.text, &rec, 1);
        // The read before has stored the new text in s.text, so the same text now counts as
        // unchanged.
        s.textAgain = dlg_ReadText(d, kText, s.text, &rec, 1);
    };
    // Index 3 of the angles gives 2700, index 2 of the types gives 14, and index 3 of the colours
    // gives 0xFF0000. The second and fourth checks give 128 | 32.
    Run(od::DialogAnswer("FIELDTEST")
            .SelectIndex(kOther, 3)
            .SelectIndex(kTypes, 2)
            .SelectIndex(kCombo, 3)
            .Check(kChecks + 1)
            .Check(kChecks + 3)
            .Type(kText, "new text")
            .Click(1));
    EXPECT_EQ(s.angle0, 0);
    EXPECT_EQ(s.type0, 3);
    EXPECT_EQ(s.textChanged0, 0);
    EXPECT_EQ(s.flagsAfterRead0, 0u);
    EXPECT_EQ(s.angle1, 2700);
    EXPECT_EQ(s.flagsAfterAngle, 1u);
    EXPECT_EQ(s.type1, 14);
    EXPECT_EQ(s.flagsAfterType, 1u | 16u);   // control 2422
    EXPECT_EQ(s.index1, 3);
    EXPECT_EQ(s.same, 1);
    EXPECT_EQ(s.flagsSame, 0u);
    EXPECT_EQ(s.colourChanged, 1);
    EXPECT_EQ(s.colour, 0xFF0000u);
    EXPECT_EQ(s.checks, 128 | 32);
    EXPECT_EQ(s.textChanged1, 1);
    EXPECT_STREQ(s.text, "new text");
    EXPECT_EQ(s.textAgain, 0);
    // The word was last cleared before the index was read. Colour, checks and text have since set
    // no more than the general flag 1, and the final unchanged read has not taken it away.
    EXPECT_EQ(rec.flags(), 1u);
}

// Besides the general flag 1, a changed object type sets a bit chosen by the control's id; 2468,
// for example, gives 1 | 64.
TEST_F(Fields, ObjectTypeReaderFlagsEachControl) {
    for (auto [control, bit] : {std::pair{2422, 16u}, std::pair{2468, 64u}, std::pair{2482, 8u},
                                std::pair{2502, 128u}}) {
        // The reader keys on the control id: a template whose type combo has that id.
        Record rec;
        g_init = [](VXHANDLE d) {
            // Filled and set under the id kTypes, because the filler looks at the id as well and
            // gives its longer list to that one.
            dlg_FillMessageCombo3(d, kTypes);
            dlg_SetObjectTypeCombo(d, kTypes, 9);
        };
        int32_t got = 0;
        uint32_t expected = bit;
        // A plain copy, since C++17 does not let a lambda capture a structured binding.
        const int32_t id = control;
        g_ok = [&, id](VXHANDLE d) {
            // Re-id the combo as the page would have it.
            ow::SetWindowLongPtr(ow::GetDlgItem(d, kTypes), ow::GWLP_ID, id);
            // The old value is 3 while the combo holds 9, so the read counts as a change and sets
            // the flags.
            got = dlg_ReadObjectTypeCombo(d, id, 3, &rec, 1);
            // The original id is put back so that the combo can be found as kTypes again.
            ow::SetWindowLongPtr(ow::GetDlgItem(d, id), ow::GWLP_ID, kTypes);
        };
        Run();
        EXPECT_EQ(got, 9);
        EXPECT_EQ(rec.flags(), 1u | expected) << control;
    }
}

// The number stays within 1 to 130: stepping down from 1 or up from 130 changes nothing, and then
// neither the field nor the flags are touched. The values 65535 and -2 are not stepped but become
// 1 in either direction.
TEST_F(Fields, HotspotIconStepsWithinItsRange) {
    struct Case {
        int32_t start, direction, end, changed;
        const char* shown;
    };
    const Case cases[] = {
        {1, 0, 1, 0, ""}, {130, 1, 130, 0, ""}, {5, 1, 6, 1, "6"}, {5, 0, 4, 1, "4"},
        {65535, 1, 1, 1, "1"}, {-2, 0, 1, 1, "1"},
    };
    for (const Case& c : cases) {
        Record rec;
        // The result starts at -1, which no case expects, so a call that never took place would be
        // noticed.
        int32_t number = c.start, r = -1;
        std::string shown;
        g_init = [&](VXHANDLE d) {
            r = dlg_StepHotspotIcon(d, kNumber - 2, kNumber, &number, &rec, c.direction);
            // Read inside the dialog, because the control is gone once Run returns.
            shown = Text(d, kNumber);
        };
        Run();
        EXPECT_EQ(number, c.end) << c.start;
        EXPECT_EQ(r, c.changed) << c.start;
        EXPECT_EQ(rec.flags(), uint32_t(c.changed)) << c.start;
        EXPECT_EQ(shown, c.shown) << c.start;
    }
}

} // namespace
