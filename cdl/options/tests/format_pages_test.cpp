// The File, format and 3D pages through the core's stub: what each page stores, its
// validation messages, the UI switches that remove rows, and the settings file read back
// with configparser.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <sys/stat.h>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "os/controls.h"
#include "os/dialog.h"
#include "os/icm.h"
#include "os/journal.h"
#include "os/window.h"
#include "vx/com.h"
// after the records it names
#include "option_pages_fixture.h"
#include "vx/cfg.h"
#include "vx/cfg_rec.h"
#include "vx/fmt.h"
#include "vx/fnt.h"
#include "vx/lst.h"
#include "vx/mpl.h"
#include "vx/stubs.h"

namespace {

using namespace optpagetest;

// The rectangle is in screen coordinates, so tops read in two separate runs of the dialog compare
// only because it opens in the same place each time.
ow::Rect RectOf(ow::HWND d, int32_t id) {
    ow::Rect r{};
    ow::GetWindowRect(Item(d, id), &r);
    return r;
}

// The labels that the steps hand to Pick and the message texts that the tests look for come from
// here. The %s places of E49 to E52 are filled by the dialog, so a test finds both the message and
// the text it complains about: "E50 %s %s" becomes "E50 Set a/b". Page names such as AutoCAD, CGM
// and Word are not in this table.
const std::initializer_list<std::pair<int, const char*>> kTexts = {
    {3772, "Options"}, {3774, "File"},  {3778, "Formats"}, {3779, "3D"},   {377, "OK"},
    {274, "Input"},    {281, "Output"}, {246, "Storage"},  {266, "FText"}, {761, "View3D"},
    {2273, "Tools3D"}, {292, "Pens"}, {260, "Remap"}, {3701, "Markup"}, {963, "Red"},     {1038, "White"}, {962, "Default"},
    {49, "E49 %s"},    {50, "E50 %s %s"}, {51, "E51 %s"},   {52, "E52 %s"}, {3431, "Inserted"},
    {116, "Bold"},     {119, "Italic"}, {123, "Underline"}, {1066, "NoMark"}};

class FormatPages : public OptionPages {
protected:
    // The base's SetUp has to come first, as StartLibrary builds on it. The numbers are the
    // feature ids given to the library at the start. Tests later switch 34 and 1076 off with
    // Feature; 32 and 1013 are not in the list, so a test that depends on them sets them itself.
    void SetUp() override {
        OptionPages::SetUp();
        StartLibrary(Language(kTexts), {1085, 1089, 1076, 1083, 40, 1049, 43, 39, 33, 34, 35, 36, 37, 38, 41, 42, 48,
                                        1048, 50, 52, 53, 55, 1061, 1062, 1063, 1064, 1065, 1066, 1067, 1068, 1069,
                                        1070, 1079, 1080, 1081});
    }
    // Runs the dialog to its end and returns its result, 1 after OK. The groups are bits: 2 brings
    // the File pages, 8 the format pages, 64 the 3D pages. The 0 names no page to open first, so
    // each test's first step picks one. Steps may hold references to a test's locals, because the
    // locals are read only after this returns.
    int32_t Run(uint32_t groups, std::vector<Step> steps) {
        return RunOptions(VXLPARAM(1), nullptr, groups, 0, std::move(steps));
    }
    // This is a reference to the settings in use, not a copy: a test plants a value before Run and
    // reads what OK stored after it. Values stay from one Run to the next, so loops must set their
    // start values again.
    static CFG_FileSettings& File() { return *static_cast<CFG_FileSettings*>(CFG_GetDefaults(CFG_FILE, 0)); }
    // The journal keeps growing over the runs of a test, so a test that expects an exact or empty
    // result clears it just before the run in question.
    static std::string Boxes() { return dlgtest::Journal("messagebox"); }
};

// ---- File pages ------------------------------------------------------------------------

TEST_F(FormatPages, InputListsAreCleanedOrRefusedWithTheirMessage) {
    // The first case shows the cleaning: leading dots and surplus blanks go, while "tif" and
    // "TIFF" both stay, as they differ in case. A dot inside a name or standing alone is refused.
    // For the backslash and the quote the expected text stops after "a", so the match does not
    // depend on how the journal writes those characters.
    struct Case {
        int32_t edit;
        const char* typed;
        const char* box;      // a part of the message, or "" for none
        const char* stored;   // the stored Set Exts, or null when the page stays
    } const cases[] = {
        {3004, " .tif  .TIFF", "", "tif TIFF"}, {3004, "a\\b", "E50 Set a", nullptr},
        {3004, "a/b", "E50 Set a/b", nullptr},   {3004, "a:b", "E50 Set a:b", nullptr},
        {3004, "a\"b", "E50 Set a", nullptr}, {3004, "a<b", "E50 Set a<b", nullptr},
        {3004, "a>b", "E50 Set a>b", nullptr},   {3004, "a|b", "E50 Set a|b", nullptr},
        {3004, "a.b", "E50 Set a.b", nullptr},   {3004, "   ", "E51 Set", nullptr},
        {3014, "sym .", "E50 Symbol", nullptr},
    };
    for (const Case& c : cases) {
        // Set again for each case, so that a value stored by an earlier case cannot pass for the
        // result of this one.
        std::strcpy(File().setExts, "old");
        os::journal::Clear();
        // A refused page keeps the dialog open for the last step, which cancels it.
        const int32_t r = Run(2, {[](ow::HWND d) { Pick(d, "Input"); },
                                  [&](ow::HWND d) {
                                      // Case 3014 types into another list than the one checked
                                      // below. Its refusal must leave Set Exts alone as well,
                                      // since one bad field keeps the whole page from storing.
                                      SetText(d, c.edit, c.typed);
                                      Press(d, 1);
                                  },
                                  [](ow::HWND d) { Press(d, 2); }});
        if (c.stored) {
            EXPECT_EQ(r, 1) << c.typed;
            EXPECT_STREQ(File().setExts, c.stored) << c.typed;
            EXPECT_EQ(Boxes(), "") << c.typed;
        } else {
            (void)r;
            // A refusal is proved by two things together: the old value is still there, and the
            // box names the field and what was typed.
            EXPECT_STREQ(File().setExts, "old") << c.typed;
            EXPECT_NE(Boxes().find(c.box), std::string::npos) << c.typed << ": " << Boxes();
        }
    }
}

TEST_F(FormatPages, InputStoresItsKeysIntoTheSettingsFile) {
    Feature(1013, 1);
    Run(2, {[](ow::HWND d) { Pick(d, "Input"); },
            [](ow::HWND d) {
                // Choose takes the value an item carries, not its row in the list; that is why the
                // same 5 comes back from the file and from the settings below.
                Choose(d, 3001, 5);
                SetText(d, 3004, " .tif  .TIFF");
                SetText(d, 3012, "txt asc");
                Press(d, 1);
            }});
    // Ini reads the settings file and File() the settings in memory. Open Mode is checked in both,
    // so a page that updates just one of them fails.
    EXPECT_EQ(Ini("File", "Set Exts"), "tif TIFF");
    EXPECT_EQ(Ini("File", "Text Exts"), "txt asc");
    EXPECT_EQ(Ini("File", "Open Mode"), "5");
    EXPECT_EQ(File().openMode, 5);
}

TEST_F(FormatPages, ARemovedRowIsPackedOnlyWhenRemovedControlsAreHidden) {
    // Opens the Input page, measures it and cancels, so that a measurement changes no setting. The
    // two flags are overwritten on each call and describe the latest run only.
    auto rows = [&](bool& docsShown, bool& docsEnabled) {
        std::vector<int32_t> tops;
        Run(2, {[](ow::HWND d) { Pick(d, "Input"); },
                [&](ow::HWND d) {
                    // The order matters for the indexes used below: 0 to 3 are the edits from top
                    // to bottom, with the documents edit 3006 at 1, and 4 is 3007, the label that
                    // belongs to the row of 3008.
                    for (int32_t id : {3004, 3006, 3008, 3010, 3007}) tops.push_back(RectOf(d, id).top);
                    docsShown = Visible(d, 3006);
                    docsEnabled = Enabled(d, 3006);
                    Press(d, 2);
                }});
        return tops;
    };
    bool shown = false, enabled = false;
    // The base line, taken while the documents row is still there; the later positions are
    // measured against it.
    const std::vector<int32_t> all = rows(shown, enabled);
    ASSERT_EQ(all.size(), 5u);
    for (uint32_t hide : {0u, 1u}) {
        // Feature 32 chooses what becomes of a removed row: with 0 it stays in place, greyed, and
        // with 1 it is hidden and the gap closes. The row is disabled in both cases.
        Feature(32, hide);
        Feature(34, 0);   // the documents row
        const std::vector<int32_t> now = rows(shown, enabled);
        ASSERT_EQ(now.size(), 5u);
        EXPECT_FALSE(enabled) << hide;
        EXPECT_EQ(shown, hide == 0) << hide;
        EXPECT_EQ(now[0], all[0]) << hide;
        if (hide) {
            // The rows below move up into the removed row's place, labels with their edits.
            EXPECT_EQ(now[2], all[1]);
            // The spacing of the rows below is kept: they move up as a block and are not laid out
            // anew.
            EXPECT_EQ(now[3] - now[2], all[3] - all[2]);
            EXPECT_LT(now[4], all[2]);
        } else {
            EXPECT_EQ(now, all) << "greyed rows keep their places";
        }
        // Puts the documents row back, so the removal does not outlast the round.
        Feature(34, 1);
    }
}

TEST_F(FormatPages, OnlyAnEditedFolderMustExist) {
    const std::string there = dir_ + "/docs";
    std::filesystem::create_directories(there);
    // A missing folder is planted on purpose in a field the test never edits, next to a real one
    // in the field it does edit.
    std::strcpy(File().documentDir, "/no/such/folder");
    std::strcpy(File().symbolDir, there.c_str());
    os::journal::Clear();
    // Unchanged, the missing folder is not checked.
    EXPECT_EQ(Run(2, {[](ow::HWND d) { Pick(d, "Storage"); }, [](ow::HWND d) { Press(d, 1); }}), 1);
    EXPECT_EQ(Boxes(), "");
    bool open = false;
    Run(2, {[](ow::HWND d) { Pick(d, "Storage"); },
            [&](ow::HWND d) {
                SetText(d, 3203, "/also/missing");
                Press(d, 1);
                // Has to be read inside the step, right after OK: by the time Run returns the
                // dialog is gone in either case. IsWindow goes first, so visibility is asked only
                // of a window that still exists.
                open = ow::IsWindow(d) && ow::IsWindowVisible(d);
                SetText(d, 3203, "");
                SetText(d, 3203, ow::GetWindowText(Item(d, 3201)) == "" ? "" : "");
                Press(d, 2);
            }});
    EXPECT_TRUE(open);
    EXPECT_NE(Boxes().find("E49 /also/missing"), std::string::npos) << Boxes();
    EXPECT_STREQ(File().symbolDir, there.c_str());
    // A folder whose 8-bit form does not fit its field is refused, never cut.
    os::journal::Clear();
    open = false;
    Run(2, {[](ow::HWND d) { Pick(d, "Storage"); },
            [&](ow::HWND d) {
                // A limit of 0 lifts the edit's own length limit to its maximum, so it is the page
                // that has to deal with the long text and not the control.
                ow::SendMessage(Item(d, 3203), oc::EM_LIMITTEXT, 0, 0);
                SetText(d, 3203, there + "/" + std::string(300, 'x'));
                Press(d, 1);
                open = ow::IsWindow(d) && ow::IsWindowVisible(d);
                Press(d, 2);
            }});
    EXPECT_TRUE(open);
    EXPECT_NE(Boxes().find("E49"), std::string::npos);
    // The earlier folder must be there in full: a shortened form of the long path would show up
    // here.
    EXPECT_STREQ(File().symbolDir, there.c_str());
}

TEST_F(FormatPages, VectorPensStoreTheirWidthsAndColours) {
    auto* h = static_cast<CFG_HpglSettings*>(CFG_GetDefaults(CFG_HPGL, 0));
    h->resolution = 1016;
    h->pens[1].width = {MPL_UNIT_INCH, 0.5};
    h->pens[1].colour = 0xFF0000;
    h->pens[3].width = {MPL_UNIT_INCH, 0.125};
    // The page has no step for the pattern in this test; the value is kept to prove that storing
    // the pens leaves their other fields as they were.
    const float pattern = h->pens[1].pattern[0];
    intptr_t colour = 0;
    Run(2, {[](ow::HWND d) { Pick(d, "Pens"); },
            [&](ow::HWND d) {
                // Read before any edit, this shows that the page loaded pen 1 into its first row.
                // Control 3304 is the colour of pens[1] and 3310 that of pens[2].
                colour = Chosen(d, 3304);
                SetText(d, 3301, "0.25");
                // Typed text takes effect when the edit loses the focus, so each SetText whose
                // correction or side effect is to be seen is followed by LeaveEdit.
                LeaveEdit(d, 3301);
                Choose(d, 3310, 0xFFFF00);
                Press(d, 1);
            }});
    EXPECT_EQ(colour, 0xFF0000);
    EXPECT_EQ(h->pens[1].width.unit, MPL_UNIT_INCH);
    EXPECT_DOUBLE_EQ(h->pens[1].width.value, 0.25);
    EXPECT_EQ(h->pens[2].colour, 0xFFFF00u);
    // Pen 3 is not touched by the steps and must come back from the store with its exact width.
    EXPECT_DOUBLE_EQ(h->pens[3].width.value, 0.125);
    EXPECT_EQ(h->pens[1].pattern[0], pattern);
}

// A format listed in both raster rows: its extension changed on one row shows on the other
// and reaches the master list.
TEST_F(FormatPages, AnOutputExtensionChangesEveryListOfItsFormat) {
    // The master list must exist before formats can be asked for. It stays up over the dialog run,
    // so the lookup after it sees what the page changed, and it is torn down at the end.
    ASSERT_EQ(FMT_BuildFormatList(), 0);
    FMT_FormatEntry* mono = FMT_GetPossibleFormats(0x100001);
    FMT_FormatEntry* colour = FMT_GetPossibleFormats(0x100002);
    ASSERT_TRUE(mono && colour);
    // Finds the first format id present in both lists, or leaves -1. Only the id is kept, because
    // both lists are freed before the dialog runs.
    int32_t shared = -1;
    for (int32_t i = 0; i < LST_Count(mono) && shared < 0; ++i)
        for (int32_t k = 0; k < LST_Count(colour); ++k)
            if (mono[i].id == colour[k].id) shared = int32_t(mono[i].id);
    // The caller owns the lists it was given and frees them by deleting all their items; the count
    // is taken from the list itself.
    LST_DeleteItems(reinterpret_cast<void**>(&mono), int32_t(sizeof *mono), 0, LST_Count(mono));
    LST_DeleteItems(reinterpret_cast<void**>(&colour), int32_t(sizeof *colour), 0, LST_Count(colour));
    ASSERT_GE(shared, 0);
    std::string other;
    Run(2, {[](ow::HWND d) { Pick(d, "Output"); },
            [&](ow::HWND d) {
                Choose(d, 3109, shared);
                Choose(d, 3112, shared);
                SetText(d, 3108, "qqq");
                LeaveEdit(d, 3108);
                // Read while the page is still open: the second row has to follow as soon as the
                // first is left, not only when OK stores.
                other = Text(d, 3111);
                Press(d, 1);
            }});
    EXPECT_EQ(other, "qqq");
    EXPECT_EQ(File().outputRasterFormat, shared);
    EXPECT_EQ(File().outputColorRasterFormat, shared);
    // A fresh list is asked for, since the earlier ones are gone and would show the old extension
    // anyway.
    FMT_FormatEntry* after = FMT_GetPossibleFormats(0x100001);
    std::string stored;
    for (int32_t i = 0; after && i < LST_Count(after); ++i)
        if (int32_t(after[i].id) == shared) stored = after[i].extension;
    if (after) LST_DeleteItems(reinterpret_cast<void**>(&after), int32_t(sizeof *after), 0, LST_Count(after));
    EXPECT_EQ(stored, "qqq");
    FMT_DestroyFormatList();
}

TEST_F(FormatPages, FontRemapFactorsStayInRangeAndDeleteTakesTheEntry) {
    auto* f = static_cast<CFG_FormattedTextSettings*>(CFG_GetDefaults(CFG_FORMATTED_TEXT, 0));
    // Remembers whether the table is the test's own. If so it is destroyed at the end and the
    // pointer set to null, so the settings do not keep a dead table; a table that was there
    // already is left in place.
    const bool own = !f->remapTable;
    if (own) f->remapTable = FNT_RemapTblCreate();
    auto* table = static_cast<RemapTbl*>(f->remapTable);
    FNT_RemapTblClearAll(table);
    for (const char* source : {"Alpha", "Beta", "Gamma"}) {
        RemapRecord r{};
        std::strcpy(r.source, source);
        std::strcpy(r.target, "Arial");
        // The height starts at its lowest allowed value, so that one spin downwards tests the
        // lower bound.
        r.widthFactor = 1.0f, r.heightFactor = 0.1f;
        ASSERT_EQ(FNT_RemapTblDefineRemap(table, &r), 0);
    }
    std::string width, height, count;
    bool editorBefore = true, editorOn = false, editorAfter = true;
    Run(2, {[](ow::HWND d) { Pick(d, "Remap"); },
            [&](ow::HWND d) {
                // Nothing is selected yet, so there is no entry to edit and the field must be off.
                editorBefore = Enabled(d, 3506);
                ow::HWND list = Item(d, 3501);
                ow::SendMessage(list, ow::LB_SETCURSEL, 1, 0);
                // Setting the selection by message does not notify the parent, as a user's click
                // would; without this call the page would not learn of the new row.
                Notify(list, ow::LBN_SELCHANGE);
                editorOn = Enabled(d, 3506);
                // Above the upper bound: 12 is brought down to 10 on leaving the edit and shown as
                // "10.000". The spin below goes the other way, from 0.1, and must stay at "0.100".
                SetText(d, 3506, "12");
                LeaveEdit(d, 3506);
                width = Text(d, 3506);
                Spin(d, 3510, -1);
                height = Text(d, 3510 - 1);
                SetCheck(d, 3512, true);
                // Moving from row 1, Beta, to row 2, Gamma, must not lose Beta's edits, which are
                // checked after OK. The delete then takes Gamma, leaves no row selected and so
                // turns the editor off again.
                ow::SendMessage(list, ow::LB_SETCURSEL, 2, 0);
                Notify(list, ow::LBN_SELCHANGE);
                Click(d, 3515);
                editorAfter = Enabled(d, 3506);
                count = std::to_string(ow::SendMessage(list, ow::LB_GETCOUNT, 0, 0));
                Press(d, 1);
            }});
    EXPECT_FALSE(editorBefore);
    EXPECT_TRUE(editorOn);
    EXPECT_EQ(width, "10.000");
    EXPECT_EQ(height, "0.100");
    EXPECT_FALSE(editorAfter);
    EXPECT_EQ(count, "2");
    // The lookup goes through the pointer taken before the run, so the page has to update this
    // very table and not put another in its place.
    const RemapRecord* beta = FNT_RemapTblRemap(table, "Beta");
    ASSERT_NE(beta, nullptr);
    EXPECT_FLOAT_EQ(beta->widthFactor, 10.0f);
    EXPECT_FLOAT_EQ(beta->heightFactor, 0.1f);
    EXPECT_EQ(beta->styleFlags, 0x2u);
    EXPECT_EQ(FNT_RemapTblRemap(table, "Gamma"), nullptr);
    EXPECT_NE(FNT_RemapTblRemap(table, "Alpha"), nullptr);
    if (own) {
        FNT_RemapTblDestroy(table);
        f->remapTable = nullptr;
    }
}

// ---- CAD pages -------------------------------------------------------------------------

TEST_F(FormatPages, CadPagesStoreTheirScaleInvertAndOverride) {
    // The change runs on the open page just before OK, and the check reads the settings after the
    // dialog has ended. The expectations inside a change cover what the page shows at once, such
    // as a scale of 0 raised to 0.001.
    struct Case {
        const char* page;
        Step change;
        std::function<void(const CFG_FileSettings&)> check;
    } const cases[] = {
        {"AutoCAD",
         [](ow::HWND d) {
             SetText(d, 5121, "0");
             LeaveEdit(d, 5121);
             EXPECT_EQ(Text(d, 5121), "0.001");
         },
         [](const CFG_FileSettings& f) { EXPECT_DOUBLE_EQ(f.dxfInputScaleFactor, 0.001); }},
        {"AutoCAD",
         [](ow::HWND d) {
             // In invert, 2 means that the override box is off. AutoCAD starts there; ticking the
             // box turns its two radios on, selects 5337 and stores 1.
             SetCheck(d, 5331, true);
             EXPECT_TRUE(IsChecked(d, 5337));
             EXPECT_FALSE(IsChecked(d, 5336));
             EXPECT_TRUE(Enabled(d, 5336));
         },
         [](const CFG_FileSettings& f) { EXPECT_EQ(f.invert[4], 1); }},
        {"CGM",
         [](ow::HWND d) {
             SetCheck(d, 5318, true);
             // CGM goes the other way: it starts from 0, and with the box off again neither radio
             // is checked and 2 is stored.
             SetCheck(d, 5318, false);
             EXPECT_FALSE(IsChecked(d, 5321) || IsChecked(d, 5322));
             EXPECT_FALSE(Enabled(d, 5322));
         },
         [](const CFG_FileSettings& f) { EXPECT_EQ(f.invert[2], 2); }},
        {"ME10",
         [](ow::HWND d) {
             // None stored: the box is off and the list shows its last colour.
             EXPECT_FALSE(IsChecked(d, 5347));
             EXPECT_EQ(Chosen(d, 5351), 0xFFFFFF);
             EXPECT_FALSE(Enabled(d, 5351));
             SetCheck(d, 5347, true);
             EXPECT_TRUE(Enabled(d, 5351));
             Choose(d, 5351, 0xFF0000);
             // Red was chosen, but with the box off the stored value must be the one for no
             // override, not the colour left in the list.
             SetCheck(d, 5347, false);
         },
         [](const CFG_FileSettings& f) { EXPECT_EQ(uint32_t(f.colorOverride[6]), 0x8000000u); }},
        {"AutoCAD", [](ow::HWND d) { SetText(d, 5190, "first\r\nsecond\r\nthird"); },
         [](const CFG_FileSettings& f) { EXPECT_STREQ(f.dxfEedProgramList, "first second third"); }},
        {"MicroStation DGN", [](ow::HWND d) { Click(d, 5173); }, [](const CFG_FileSettings& f) { EXPECT_EQ(f.dgnLoadLayers, 2); }},
    };
    for (const Case& c : cases) {
        CFG_FileSettings& f = File();
        // Each case starts from the same values, so their order does not matter. Apart from
        // colorOverride[6], whose case must end where it began, the start values differ from the
        // expected ones, and a page that stores nothing fails.
        f.dxfInputScaleFactor = 2.0;
        f.invert[2] = 0, f.invert[4] = 2, f.colorOverride[6] = 0x8000000;
        f.dgnLoadLayers = 1;
        std::strcpy(f.dxfEedProgramList, "x");
        Run(8, {[&](ow::HWND d) { Pick(d, c.page); },
                [&](ow::HWND d) {
                    c.change(d);
                    Press(d, 1);
                }});
        c.check(File());
    }
}

TEST_F(FormatPages, TheEedListShowsOneNameALineAndRefusesTheBlank) {
    std::strcpy(File().dxfEedProgramList, "one two");
    std::string shown, after;
    Run(8, {[](ow::HWND d) { Pick(d, "AutoCAD"); },
            [&](ow::HWND d) {
                shown = Text(d, 5190);
                // The names are stored with blanks between them, "one two", so a blank typed
                // inside a line would split one name into two. It is sent as a character message
                // because the refusal concerns typing, not text set as a whole.
                ow::SendMessage(Item(d, 5190), ow::WM_CHAR, ' ', 0);
                after = Text(d, 5190);
                Press(d, 2);
            }});
    EXPECT_EQ(shown, "one\r\ntwo");
    EXPECT_EQ(after, shown);
}

TEST_F(FormatPages, IgesWithoutThe3DFeaturesHidesTheViewModeAndKeepsIt) {
    Feature(1076, 0);
    // With the radios hidden the user cannot see this value, so OK has to write back what was
    // loaded and not a default.
    File().igsViewMode = 1;
    bool group = true, radio = true;
    ow::Rect box{};
    Run(8, {[](ow::HWND d) { Pick(d, "IGES"); },
            [&](ow::HWND d) {
                group = Visible(d, 10137);
                radio = Visible(d, 10139);
                box = RectOf(d, 5169);
                Press(d, 1);
            }});
    EXPECT_FALSE(group);
    EXPECT_FALSE(radio);
    EXPECT_EQ(File().igsViewMode, 1);
}

TEST_F(FormatPages, TheAutoCadPathListsSurviveAStoreUnchanged) {
    // The settings hold two separate lists, while the page shows them joined in one edit. The
    // tests below check that a store takes them apart again.
    ASSERT_EQ(CFG_SetXRefPath(0x28180000, "/srv/a;/srv/b"), 0);
    ASSERT_EQ(CFG_SetXRefPath(0x28220000, "/srv/c"), 0);
    auto paths = [] {
        char a[1100] = {}, b[1100] = {};
        CFG_GetXRefPath(0x28180000, a);
        CFG_GetXRefPath(0x28220000, b);
        return std::pair<std::string, std::string>(a, b);
    };
    std::string shown;
    // The second round would reveal a store that puts the joined text into the first list: /srv/c
    // would then be in both lists and appear twice.
    for (int round = 0; round < 2; ++round)
        Run(8, {[](ow::HWND d) { Pick(d, "AutoCAD"); },
                [&](ow::HWND d) {
                    shown = Text(d, 5118);
                    Click(d, 5123);
                    Press(d, 1);
                }});
    EXPECT_EQ(shown, "/srv/a;/srv/b;/srv/c");
    EXPECT_EQ(paths(), std::make_pair(std::string("/srv/a;/srv/b"), std::string("/srv/c")));
    // An edited list stores its own entries; the second list stays a list of its own.
    Run(8, {[](ow::HWND d) { Pick(d, "AutoCAD"); },
            [](ow::HWND d) {
                // /srv/c already belongs to the second list, so it is not added to the first: of
                // the three entries typed, a and d go there. /srv/b was left out and disappears.
                SetText(d, 5118, "/srv/a;/srv/c;/srv/d");
                Press(d, 1);
            }});
    EXPECT_EQ(paths(), std::make_pair(std::string("/srv/a;/srv/d"), std::string("/srv/c")));
    // A list too long for its field keeps the page with the folder message; nothing is cut.
    os::journal::Clear();
    Run(8, {[](ow::HWND d) { Pick(d, "AutoCAD"); },
            [](ow::HWND d) {
                ow::SendMessage(Item(d, 5118), oc::EM_LIMITTEXT, 0, 0);
                // The text has 8 + 1100 = 1108 characters. The page refuses it and stays open,
                // which is why a further step has to cancel the dialog.
                SetText(d, 5118, "/srv/a;/" + std::string(1100, 'x'));
                Press(d, 1);
            },
            [](ow::HWND d) { Press(d, 2); }});
    EXPECT_NE(Boxes().find("E49 /srv/a;/xxx"), std::string::npos) << Boxes();
    EXPECT_EQ(paths(), std::make_pair(std::string("/srv/a;/srv/d"), std::string("/srv/c")));
}

// ---- document and plotter pages --------------------------------------------------------

TEST_F(FormatPages, ColdOffsetsConvertThroughTheLinesPerInch) {
    auto* cold = static_cast<CFG_ColdSettings*>(CFG_GetDefaults(CFG_COLD, 0));
    // The offset of 25.4 is one inch in millimetres, unit 3. Changed to unit 8, lines, it becomes
    // 1 inch x 6 lines per inch = 6.000.
    cold->unit = 3, cold->topOffset = 25.4, cold->leftOffset = 0.0, cold->linesPerInch = 6, cold->charsPerInch = 10;
    std::string top, cpi, lpi;
    Run(8, {[](ow::HWND d) { Pick(d, "COLD"); },
            [&](ow::HWND d) {
                Choose(d, 5134, 8);
                top = Text(d, 5132);
                SetText(d, 5088, "0");
                LeaveEdit(d, 5088);
                cpi = Text(d, 5088);
                // A value below 1 becomes 1. This comes after the offset was read, and the offset
                // must still be stored as 6: once it is in lines, a new line density does not
                // convert it again.
                SetText(d, 5090, "-4");
                LeaveEdit(d, 5090);
                lpi = Text(d, 5090);
                Press(d, 1);
            }});
    EXPECT_EQ(top, "6.000");
    EXPECT_EQ(cpi, "1");
    EXPECT_EQ(lpi, "1");
    EXPECT_EQ(cold->unit, 8);
    EXPECT_NEAR(cold->topOffset, 6.0, 1e-9);
    EXPECT_EQ(cold->charsPerInch, 1);
}

TEST_F(FormatPages, HpglEmbeddedPensKeepTheirBitsOrAllOrNone) {
    // The boxes 5102 to 5105 stand for the bits 1, 2, 4 and 8. The first and third give 1 + 4 = 5
    // and the last alone 8, but all four are stored as 255 instead of 15, and none as 240 instead
    // of 0.
    struct Case {
        std::vector<int32_t> boxes;
        int16_t stored;
    } const cases[] = {{{5102, 5104}, 5}, {{5102, 5103, 5104, 5105}, 255}, {{}, 240}, {{5105}, 8}};
    auto* h = static_cast<CFG_HpglSettings*>(CFG_GetDefaults(CFG_HPGL, 0));
    for (const Case& c : cases) {
        // 240 loads as no box ticked, so the boxes a case ticks are exactly the ones that get
        // stored.
        h->useEmbeddedPens = 240;
        Run(8, {[](ow::HWND d) { Pick(d, "Calcomp/HPGL"); },
                [&](ow::HWND d) {
                    for (int32_t id : c.boxes) SetCheck(d, id, true);
                    Press(d, 1);
                }});
        EXPECT_EQ(h->useEmbeddedPens, c.stored);
    }
    // The way back: the value for all pens must tick all four boxes. The fifth entry of the vector
    // is the other field, where 0 becomes 1.
    h->useEmbeddedPens = 255;
    std::vector<bool> shown;
    Run(8, {[](ow::HWND d) { Pick(d, "Calcomp/HPGL"); },
            [&](ow::HWND d) {
                for (int32_t id : {5102, 5103, 5104, 5105}) shown.push_back(IsChecked(d, id));
                SetText(d, 5089, "0");
                LeaveEdit(d, 5089);
                shown.push_back(Text(d, 5089) == "1");
                Press(d, 2);
            }});
    EXPECT_EQ(shown, std::vector<bool>(5, true));
}

TEST_F(FormatPages, PdfLibraryModesAndTheMaskedPassword) {
    Feature(1013, 1);
    os::journal::Clear();
    // Each flag starts as the opposite of what is expected, so a step that never runs cannot pass.
    bool slider1 = true, advanced1 = false, slider2 = false, edit0 = true;
    std::string shownPassword;
    Run(8, {[](ow::HWND d) { Pick(d, "Adobe PDF/PS"); },
            [&](ow::HWND d) {
                Click(d, 9183);
                slider1 = Enabled(d, 10132);
                advanced1 = Enabled(d, 10118);
                Click(d, 9184);
                slider2 = Enabled(d, 10132);
                Click(d, 9182);
                edit0 = Enabled(d, 9185);
                // Goes back to the mode that is to be stored; the clicks before it only tried
                // which controls each mode turns on.
                Click(d, 9183);
                SetText(d, 5176, "Sesame7Open");
                // Asks the edit for its mask character. An edit that shows plain text answers 0,
                // so the test fails if the field is not masked.
                shownPassword = std::to_string(ow::SendMessage(Item(d, 5176), oc::EM_GETPASSWORDCHAR, 0, 0));
                Press(d, 1);
            }});
    EXPECT_FALSE(slider1);
    EXPECT_TRUE(advanced1);
    EXPECT_TRUE(slider2);
    EXPECT_FALSE(edit0);
    EXPECT_EQ(shownPassword, std::to_string(int('*')));
    EXPECT_STREQ(File().pdfUserPassword, "Sesame7Open");
    EXPECT_EQ(File().pdfLibraryDisable, 1);
    // Goes through every entry and not only the message boxes, as the password must not reach the
    // journal by any path.
    for (const auto& e : os::journal::Entries())
        EXPECT_EQ(e.text.find("Sesame7Open"), std::string::npos) << e.kind << ": " << e.text;
    // The settings file holding it is its owner's only, and holds it sealed.
    struct stat st {};
    ASSERT_EQ(stat(ini_.c_str(), &st), 0);
    // 0600 is read and write for the owner and nothing for group or others.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_NE(Ini("File", "PDF User Password"), "<none>");
    // Searches the raw bytes of the file, so the plain password is found under whatever key it
    // might have been written.
    EXPECT_EQ(Bytes().find("Sesame7Open"), std::string::npos);
}

TEST_F(FormatPages, ThePdfPageSizeComboListsTheTableAndStoresTheChosenRecord) {
    Feature(1013, 1);
    File().postScriptUsePageSize = 0;
    const auto* sizes = static_cast<const CFG_PageSizes*>(CFG_GetDefaults(CFG_PAGE_SIZES, 0));
    ASSERT_TRUE(sizes && sizes->list);
    intptr_t listed = 0;
    // Entries marked as removed stay in the table but must not be offered, so the combo's count is
    // compared with the others only.
    for (int32_t i = 0; i < LST_Count(sizes->list); ++i) listed += sizes->list[i].removed ? 0 : 1;
    const CFG_PageSizeEntry* a4 = CFG_GetPageSize(sizes->list, 14);
    ASSERT_NE(a4, nullptr);
    intptr_t count = 0;
    bool off = false, on = false;
    std::string shown;
    Run(8, {[](ow::HWND d) { Pick(d, "Adobe PDF/PS"); },
            [&](ow::HWND d) {
                count = ow::SendMessage(Item(d, 9169), oc::CB_GETCOUNT, 0, 0);
                // Before the page size box is ticked, both the combo and the size field have to be
                // off.
                off = !Enabled(d, 9169) && !Enabled(d, 9171);
                Click(d, 9196);
                on = Enabled(d, 9169);
                Choose(d, 9169, 14);
                shown = Text(d, 9171);
                Press(d, 1);
            }});
    EXPECT_EQ(count, listed);
    EXPECT_TRUE(off);
    EXPECT_TRUE(on);
    EXPECT_FALSE(shown.empty());
    // The whole record is copied into the settings, with its unit and dimensions, not just the id.
    EXPECT_EQ(File().postScriptPageSize.id, 14);
    EXPECT_EQ(File().postScriptPageSize.unit, a4->unit);
    EXPECT_DOUBLE_EQ(File().postScriptPageSize.width, a4->width);
    EXPECT_DOUBLE_EQ(File().postScriptPageSize.height, a4->height);
    EXPECT_EQ(Ini("File", "PostScript Use Page Size"), "1");
}

// The Advanced button opens the colour settings over the page, where colour management is
// at hand; their Cancel goes back to the page.
TEST_F(FormatPages, TheAdvancedButtonOpensTheColourSettings) {
    Feature(1013, 1);
    const bool wasAvailable = os::icm::Available();
    const std::string wasFolder = os::icm::ColorDirectory();
    os::icm::SetAvailable(true);
    os::icm::SetColorDirectory("/usr/share/color/icc/colord");
    // Colour management is switched for the whole process, so the old state is put back by a
    // destructor: that also covers the early return of the skip below.
    struct Restore {
        bool on;
        std::string folder;
        ~Restore() {
            os::icm::SetAvailable(on);
            os::icm::SetColorDirectory(folder);
        }
    } restore{wasAvailable, wasFolder};
    std::error_code e;
    // With the error code given, a failed copy does not throw and the test goes on.
    std::filesystem::copy_file(VX_ENGINE_DIR "/VX2_mark.so", dir_ + "/VX2_mark.so", e);
    bool shown = false, opened = false, back = false;
    Run(8, {[](ow::HWND d) { Pick(d, "Adobe PDF/PS"); },
            [&](ow::HWND d) {
                // The Advanced button is enabled in this mode of the page, so the mode is chosen
                // before the click.
                Click(d, 9183);
                shown = ow::IsWindowVisible(Item(d, 10118)) != 0;
                if (shown) Click(d, 10118);
                back = Item(d, 9183) != 0;
                Press(d, 2);
            },
            [&](ow::HWND d) {
                // This step gets the colour settings as its dialog, recognised by two of their
                // controls. Its Cancel therefore closes them and not the options.
                opened = Item(d, 9157) != 0 && Item(d, 9165) != 0;
                Press(d, 2);
            }});
    // Decided only after the run, when the dialog has been closed in the normal way.
    if (!shown) GTEST_SKIP() << "no colour management here: the button is hidden";
    EXPECT_TRUE(opened);
    EXPECT_TRUE(back);
}

TEST_F(FormatPages, WordRowsFollowTrackedChangesAndTheirSamplesTheRow) {
    CFG_FileSettings& f = File();
    f.wordDisplayTrackedChanges = 1;
    f.wordInsertedTextMark = 1, f.wordInsertedTextColor = 0xFF0000;
    f.wordDeletedTextMark = 5, f.wordDeletedTextColor = 0;
    bool markOff = true, colourOff = true, smallSample = false;
    oc::CharFormat run;
    std::string sample;
    Run(8, {[](ow::HWND d) { Pick(d, "Word"); },
            [&](ow::HWND d) {
                // Mark 2 is italic. The sample is read while tracked changes are still on and must
                // already carry the new mark and the stored colour.
                Choose(d, 5603, 2);
                sample = Text(d, 5607);
                run = oc::CharFormatAt(Item(d, 5607), 0);
                // Turning tracked changes off disables the mark and colour controls, but 5628
                // stays enabled.
                SetCheck(d, 5632, false);
                markOff = Enabled(d, 5610);
                colourOff = Enabled(d, 5626);
                smallSample = Enabled(d, 5628);
                Press(d, 1);
            }});
    EXPECT_EQ(sample, "Inserted");
    EXPECT_TRUE(run.effects & oc::CFE_ITALIC);
    EXPECT_EQ(run.colour & 0xFFFFFF, 0x0000FFu);   // red, as the screen takes it
    EXPECT_FALSE(markOff);
    EXPECT_FALSE(colourOff);
    EXPECT_TRUE(smallSample);
    EXPECT_EQ(f.wordDisplayTrackedChanges, 0);
    // Disabled rows are still stored: the mark chosen before the switch is kept, and the deleted
    // text's mark, never touched, stays 5.
    EXPECT_EQ(f.wordInsertedTextMark, 2);
    EXPECT_EQ(f.wordDeletedTextMark, 5);
}

// ---- 3D pages --------------------------------------------------------------------------

TEST_F(FormatPages, TheScaleStepIsPositiveGrowingAndAtLeastOnePointZeroOne) {
    // A step below 1 is turned into its inverse, so 0.5 gives 1 / 0.5 = 2. A negative one loses
    // its sign, -3 giving 3. What is still under 1.01 is raised to it, as 1.005 is, and so is 0,
    // which has no inverse.
    struct Case {
        const char* typed;
        const char* shown;
        double stored;
    } const cases[] = {{"0.5", "2.00", 2.0}, {"1.005", "1.01", 1.01}, {"-3", "3.00", 3.0}, {"0", "1.01", 1.01}};
    auto* t = static_cast<CFG_3DSettings*>(CFG_GetDefaults(CFG_Category(30), 0));
    for (const Case& c : cases) {
        std::string shown;
        Run(64, {[](ow::HWND d) { Pick(d, "Tools3D"); },
                 [&](ow::HWND d) {
                     SetText(d, 9113, c.typed);
                     LeaveEdit(d, 9113);
                     shown = Text(d, 9113);
                     Press(d, 1);
                 }});
        EXPECT_EQ(shown, c.shown) << c.typed;
        // The corrected value is stored, not the typed one. Neighbouring cases expect different
        // numbers, so none can pass on what the case before it left behind.
        EXPECT_NEAR(t->scaleStep, c.stored, 1e-12) << c.typed;
    }
}

TEST_F(FormatPages, TheDrawingRadioDisablesTheInitialView) {
    auto* v = static_cast<CFG_ViewSettings*>(CFG_GetDefaults(CFG_VIEW, 0));
    v->view3DMode = 1;
    std::vector<bool> enabled;
    Run(64, {[](ow::HWND d) { Pick(d, "View3D"); },
             [&](ow::HWND d) {
                 enabled.push_back(Enabled(d, 5367));
                 // The ids 5172 and 5173 are not unique over the pages: the MicroStation page has
                 // a 5173 of its own. Here 5172 is the drawing radio, mode 0, and 5173 brings the
                 // initial view back.
                 Click(d, 5172);
                 enabled.push_back(Enabled(d, 5367));
                 Click(d, 5173);
                 enabled.push_back(Enabled(d, 5367));
                 Click(d, 5172);
                 Press(d, 1);
             }});
    EXPECT_EQ(enabled, (std::vector<bool>{true, false, true}));
    EXPECT_EQ(v->view3DMode, 0);
}

} // namespace
