// The options dialog through the core's stub: the page list by the group tables and the
// UI configuration, the first page, saving against the settings file, and the system and
// view pages' values.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "cdl_banner.h"
#include "dlg_picture.h"
#include "opt_view_math.h"
#include "os/bitmap.h"
#include "os/gdi.h"
#include "os/controls.h"
#include "os/dialog.h"
#include "os/window.h"
#include "option_pages_fixture.h"
#include "vx/cfg.h"
#include "vx/cfg_rec.h"
#include "vx/lst.h"
#include "vx/msg.h"

namespace {

using namespace optpagetest;
namespace og = os::gdi;

// Returns the rows unstripped, unlike Pick, so a test can tell the indented pages from the group
// headings.
std::vector<std::string> Rows(ow::HWND d) {
    std::vector<std::string> rows;
    ow::HWND list = ow::GetDlgItem(d, 10107);
    for (intptr_t i = 0, n = ow::SendMessage(list, ow::LB_GETCOUNT, 0, 0); i < n; ++i) {
        char text[128] = {};
        ow::SendMessage(list, ow::LB_GETTEXT, uintptr_t(i), intptr_t(text));
        rows.emplace_back(text);
    }
    return rows;
}
// Looks among the dialog's own controls rather than through Item, so a page's control with the
// same id cannot be taken by mistake.
bool Shown(ow::HWND d, int32_t id) {
    ow::HWND c = ow::GetDlgItem(d, id);
    return c && (ow::GetWindowLongPtr(c, ow::GWL_STYLE) & ow::WS_VISIBLE) != 0;
}

// Builds the same texts for any language. The suffix marks the texts added here, so "Options" with
// " (de)" becomes "Options (de)" and shows which language a dialog was built in.
dlgtest::LangFile OptionsLanguage(const std::string& id, const std::string& name, int number,
                                  const std::string& suffix) {
    dlgtest::LangFile f = dlgtest::PrefsLanguage(id, name, number);
    const std::pair<int, const char*> texts[] = {
        {3772, "Options"}, {3773, "System"}, {3774, "File"},     {3775, "Edit"},    {3776, "View"},
        {3777, "Tools"},   {3778, "Formats"}, {3779, "3D"},      {2923, "Interface"}, {561, "Optimize"},  {2924, "Units"}, {2918, "Sizes"}, {2824, "Grid"},
        {785, "Add"}, {3152, "Remove the custom sizes?"},
        {2925, "Services"}, {717, "Display"}, {2814, "Scale"},   {2817, "Show"},    {2828, "Window"},  {377, "OK"}, {636, "Global"}};
    for (const auto& [n, t] : texts) f.Add(uint16_t(n), t + suffix);
    return f;
}

class Options : public OptionPages {
protected:
    // The base set-up comes first because StartLibrary works in its folder. The settings are
    // changed last, once the library and its features are in place.
    void SetUp() override {
        OptionPages::SetUp();
        StartLibrary(OptionsLanguage("ENG", "English", 1033, ""),
                     {1084, 1085, 1086, 1087, 1088, 1089, 1076, 49, 58, 59, 60, 61, 12, 57, 68, 69, 70, 1047, 1052});
        // A stored view mode of 0 is shown, and so stored, as 1.
        CFG_SystemSettings s = *static_cast<const CFG_SystemSettings*>(CFG_GetDefaults(CFG_SYSTEM, 0));
        s.viewMode = 1;
        CFG_SetDefaults(CFG_SYSTEM, &s, 0);
    }
    // The file as the store writes it, for the tests that compare its bytes (every write
    // replaces the whole file, so the others leave it alone).
    void CanonicalFile() {
        Canonical({CFG_SYSTEM, CFG_LOCALE, CFG_VIEW, CFG_WATERMARK, CFG_UI_PREFERENCES, CFG_MEASUREMENT_WINDOW,
                   CFG_PAGE_SIZES});
    }
    // Runs a request; each step runs on its own turn of the dialog's loop (the posted
    // page message gets its turn between them). The last step should end the dialog.
    int32_t Run(int64_t global, uint32_t groups, int32_t start, std::vector<Step> steps) {
        return RunOptions(VXLPARAM(global), nullptr, groups, start, std::move(steps));
    }
    // The banner carries the label of the page on show and is empty when there is no page.
    static std::string Banner(ow::HWND d) { return ow::GetWindowText(ow::GetDlgItem(d, 10108)); }
    // The records as the dialog stored them (without UI 1013 an OK writes no file).
    const CFG_ViewSettings* StoredView() { return static_cast<const CFG_ViewSettings*>(CFG_GetDefaults(CFG_VIEW, 0)); }
    // Ask again after each run instead of keeping an older pointer, as an OK or Save stores the
    // record anew.
    const CFG_SystemSettings* StoredSystem() {
        return static_cast<const CFG_SystemSettings*>(CFG_GetDefaults(CFG_SYSTEM, 0));
    }
};

TEST_F(Options, TheListFollowsTheGroupTablesAndTheFeatures) {
    std::vector<std::string> rows;
    // Each flag starts at the opposite of what the first run expects, so a step that never ran
    // fails the test.
    bool save = false, setAll = true, help = false;
    auto look = [&](ow::HWND d) {
        // Everything is read before button 2 ends the dialog and its windows go.
        rows = Rows(d);
        save = Shown(d, 10110) && Shown(d, 10111);
        setAll = Shown(d, 10112);
        help = Shown(d, 1) && Shown(d, 2) && Shown(d, 9);
        Press(d, 2);
    };
    // The pages of the Edit and Tools groups and the measurement page have features of their own.
    for (int32_t f = 1014; f <= 1035; ++f) Feature(f, 0);
    Feature(1059, 0);
    // The result is 1 although the dialog is left through button 2.
    EXPECT_EQ(Run(1, 0xffffff, 0, {look}), 1);
    // Pages whose labels the test's language file lacks show the missing-string text.
    const std::string n = "    [string not available]";
    // Unindented entries are groups, indented ones their pages. File has six pages and 3D three
    // without a text in the test's language file; Edit and Tools stay as headings even with no
    // page below them.
    const std::vector<std::string> all = {"System", "    Interface", "    Optimize", "    Sizes", "    Units", "    Services", "File", n, n,
                                          n, n, n, n, "Edit", "View", "    Display", "    Scale", "    Show", "    Grid", "    Window",
                                          "Tools", "Formats", "    Adobe PDF/PS", "    AutoCAD", "    Auto-trol DG",
                                          "    CADRA", "    Calcomp/HPGL", "    CGM", "    COLD", "    Gerber", "    IGES",
                                          "    ME10", "    MicroStation DGN", "    Raster Formats", "    Word", "3D", n, n, n};
    // The lambda runs only when the comparison fails, and joins the rows with bars for the
    // message.
    EXPECT_EQ(rows, all) << [&] {
        std::string t;
        for (const std::string& r : rows) t += "|" + r;
        return t;
    }();
    EXPECT_TRUE(save && help);
    EXPECT_FALSE(setAll);
    // With these features off no group is left, whatever the group mask asks for. Feature 49 alone
    // then decides whether Save and Reset show, while OK, Cancel and the third button stay.
    for (int32_t f : {1084, 1085, 1086, 1087, 1088, 1089, 1076}) Feature(f, 0);
    for (int32_t ui49 : {1, 0}) {
        Feature(49, uint32_t(ui49));
        Run(1, 0xffffff, 0, {look});
        EXPECT_TRUE(rows.empty());
        EXPECT_TRUE(help);
        EXPECT_EQ(save, ui49 == 1);
        EXPECT_FALSE(setAll);
    }
}

// The group mask picks the groups and the start value a page within them. In the cases, mask 1
// would be System, 4 Tools and 32 View. An unmatched start value falls back to Interface only when
// System is among the groups, so mask 4 with start 12 opens with an empty banner.
TEST_F(Options, TheFirstPageComesFromTheRequest) {
    struct Case {
        uint32_t groups;
        int32_t start;
        std::string banner;
    } cases[] = {
        {0xffffff, 0, "Interface"},  // the first page of the first group
        {0xffffff, 12, "Interface"}, // no Tools page of that start value
        {32, 0, "Display"},
        {4, 253, "Global"},          // the Tools page of that start value
        {4, 12, ""},                 // no such page here and no System group
    };
    for (const Case& c : cases) {
        // Differs from the empty banner one case expects, so a dialog that never opened cannot
        // pass.
        std::string banner = "unset";
        Run(1, c.groups, c.start, {[&](ow::HWND d) {
                banner = Banner(d);
                Press(d, 2);
            }});
        EXPECT_EQ(banner, c.banner) << c.groups << " " << c.start;
    }
    // A local View request without a document window opens empty.
    std::vector<std::string> rows{"x"};
    // The first argument 0 makes the request local. The row put into the list beforehand must be
    // gone, which proves that the step ran.
    Run(0, 32, 0, {[&](ow::HWND d) {
            rows = Rows(d);
            Press(d, 2);
        }});
    EXPECT_TRUE(rows.empty());
}

TEST_F(Options, CancelLeavesTheFileAndOkWritesOnlyTheEditedGroup) {
    CanonicalFile();
    // With this feature on an OK writes the file, so the second run has something to compare; the
    // Cancel before it must still write nothing.
    Feature(1013, 1);
    const std::string before = Bytes();
    // Picking the page and editing it are separate steps, because the page's controls are there
    // only after the posted page message has been handled.
    Run(1, 0xffffff, 0, {[](ow::HWND d) { Pick(d, "Window"); },
                         [](ow::HWND d) {
                             SetText(d, 2409, "0.5");
                             Press(d, 2);
                         }});
    EXPECT_EQ(Bytes(), before);
    Run(1, 0xffffff, 0, {[](ow::HWND d) { Pick(d, "Window"); },
                         [](ow::HWND d) {
                             SetText(d, 2409, "0.5");
                             Press(d, 1);
                         }});
    // A zoom step below 1 is stored as its reciprocal: 0.5 becomes 2.
    EXPECT_FLOAT_EQ(StoredView()->zoomStep, 2.0f);
    // The rfind from position 0 is a prefix test: each changed key must belong to the View
    // section, though all groups were open.
    for (const std::string& k : Changed(before, Bytes())) EXPECT_EQ(k.rfind("View/", 0), 0u) << k;
}

TEST_F(Options, SaveWritesAtOnceAndResetShowsTheStoredValues) {
    CanonicalFile();
    const std::string before = Bytes();
    std::string zoomAfterReset;
    Run(1, 32, 0, {[](ow::HWND d) { Pick(d, "Window"); },
                   [](ow::HWND d) {
                       SetText(d, 2409, "4");
                       Press(d, 10110);   // Save, without UI 1013: written anyway
                       Press(d, 2);
                   }});
    // Leaving through Cancel after Save does not take the saved value back.
    EXPECT_FLOAT_EQ(StoredView()->zoomStep, 4.0f);
    const std::string saved = Bytes();
    EXPECT_NE(saved, before);
    // The second run starts from the stored 4. Typing 8 and pressing Reset must bring 4 back, so
    // the OK that follows has nothing new to store.
    Run(1, 32, 0, {[](ow::HWND d) { Pick(d, "Window"); },
                   [&](ow::HWND d) {
                       SetText(d, 2409, "8");
                       Press(d, 10111);
                       // Read right after Reset and before OK, while the page still exists. The
                       // page is the parent of the control, so the text is asked of it.
                       zoomAfterReset = od::GetDlgItemText(ow::GetParent(Item(d, 2409)), 2409);
                       Press(d, 1);
                   }});
    // The page shows the value with two decimals, hence a text comparison with "4.00".
    EXPECT_EQ(zoomAfterReset, "4.00");
    EXPECT_EQ(Bytes(), saved);
}

// The edited page holds a text that is no number. Set All must then report it, keep the dialog
// open and leave the file as it was, even with feature 1013 on.
TEST_F(Options, SetAllWithARefusedPageStaysOpenAndSavesNothing) {
    CanonicalFile();
    Feature(1013, 1);
    const std::string before = Bytes();
    bool openAfterSetAll = false;
    const int32_t r = Run(1, 0xffffff, 0,
                          {[](ow::HWND d) { Pick(d, "Optimize"); },
                           [&](ow::HWND d) {
                               SetCheck(d, 4101, true);
                               SetText(d, 4107, "12a");
                               // The answer must be queued before the press, since the message box
                               // opens and takes it while the press is still being handled.
                               od::QueueAnswer(od::IDOK);
                               Press(d, 10112);
                               // Taken inside the same step, because the next one closes the
                               // dialog.
                               openAfterSetAll = ow::IsWindow(d) && ow::IsWindowVisible(d);
                           },
                           [](ow::HWND d) { Press(d, 2); }});
    EXPECT_EQ(r, 1);
    EXPECT_TRUE(openAfterSetAll);
    // The journal shows that a message box really appeared, so the unchanged file is not due to a
    // press that did nothing.
    EXPECT_NE(dlgtest::Journal("messagebox"), "");
    EXPECT_EQ(Bytes(), before);
}

TEST_F(Options, OptimisationBitsAreRebuiltFromTheBoxes) {
    CFG_SystemSettings s = *static_cast<const CFG_SystemSettings*>(CFG_GetDefaults(CFG_SYSTEM, 0));
    // Starts from 0x61. After the boxes are cleared and only 4101 is checked the stored value must
    // be exactly 4, so none of the old bits may survive the OK.
    s.optMode = 0x1 | 0x40 | 0x20;
    CFG_SetDefaults(CFG_SYSTEM, &s, 0);
    Run(1, 1, 0, {[](ow::HWND d) { Pick(d, "Optimize"); },
                  [](ow::HWND d) {
                      for (int32_t id : {4102, 4103, 4104, 4105}) SetCheck(d, id, false);
                      // Set after the others are cleared, so the page's last click notification
                      // comes from the box that stays checked.
                      SetCheck(d, 4101, true);
                      Press(d, 1);
                  }});
    EXPECT_EQ(StoredSystem()->optMode, 4);
}

TEST_F(Options, StartUpProgramsKeepTenAndLongListsAreCutAtALineEnd) {
    std::string twelve;
    // Each name is followed by an empty line. The empty lines must not use up entries, so the ten
    // kept are prog1 to prog10, and prog11 and prog12 fall away.
    for (int i = 1; i <= 12; ++i) twelve += "prog" + std::to_string(i) + "\r\n\r\n";
    Run(1, 1, 0, {[](ow::HWND d) { Pick(d, "Services"); },
                  [&](ow::HWND d) {
                      SetText(d, 5003, twelve);
                      Press(d, 1);
                  }});
    const CFG_SystemSettings* s = StoredSystem();
    for (int i = 0; i < 10; ++i) {
        ASSERT_NE(s->autoExecute[i], nullptr) << i;
        EXPECT_EQ(std::string(s->autoExecute[i]), "prog" + std::to_string(i + 1));
    }
    // Ten names of 400 characters: the text is cut within 2,559 characters at a line end.
    std::string names;
    // A line is 398 characters plus the line end, 400 in all, and ten make 4,000. Six lines take
    // 2,400 characters; a seventh would pass 2,559, so it is dropped whole rather than stored in
    // part.
    for (int i = 0; i < 10; ++i) names += std::string(398, char('a' + i)) + "\r\n";
    Run(1, 1, 0, {[](ow::HWND d) { Pick(d, "Services"); },
                  [&](ow::HWND d) {
                      SetText(d, 5003, names);
                      Press(d, 1);
                  }});
    // Fetched again, as the second OK stored a new list.
    s = StoredSystem();
    int kept = 0;
    for (const char* p : s->autoExecute)
        if (p) {
            // A full 398 characters shows that no name was cut in the middle.
            EXPECT_EQ(std::string(p).size(), 398u);
            ++kept;
        }
    EXPECT_EQ(kept, 6);
}

// Runs one OK over several limits at once: a name that is too long, a value that is too small and
// an empty text.
TEST_F(Options, CustomUnitsKeepNineteenCharactersAndAThousandthAtLeast) {
    Run(1, 1, 0, {[](ow::HWND d) { Pick(d, "Units"); },
                  [](ow::HWND d) {
                      SetText(d, 4184, "acustomunitoftwentyfive");
                      ow::HWND units = Item(d, 4188);
                      // Selects by position: row 1 of the list is stored as unit 2. The
                      // notification must follow, as CB_SETCURSEL sends none.
                      ow::SendMessage(units, oc::CB_SETCURSEL, 1, 0);
                      Notify(units, oc::CBN_SELCHANGE);
                      SetText(d, 4187, "0.0001");
                      SetText(d, 4190, "");
                      Press(d, 1);
                  }});
    const auto* l = static_cast<const CFG_LocaleSettings*>(CFG_GetDefaults(CFG_LOCALE, 0));
    // Of the 23 characters typed, 19 are kept: "acustomunitoftwenty".
    EXPECT_EQ(std::string(l->custom[0].name), std::string("acustomunitoftwentyfive").substr(0, 19));
    EXPECT_EQ(l->custom[0].unit, 2);
    // 0.0001 is below the smallest value and is raised to 0.001.
    EXPECT_DOUBLE_EQ(l->custom[0].value, 0.001);
    // The text left empty in 4190 shows in the second custom entry as unit 255.
    EXPECT_EQ(l->custom[1].unit, 255);
}

// The other language file must be in the folder before the dialog opens, so that its language can
// be chosen. Three turns follow: move away from the Interface page, choose the language and save,
// then look at the dialog that comes back.
TEST_F(Options, ALanguageChangeSavedReopensOnTheInterfacePageInTheNewLanguage) {
    OptionsLanguage("GER", "Deutsch", 1031, " (de)").Write(dir_ + "/langDeutsch.lng");
    std::vector<std::string> captions, banners;
    int shows = 0;
    // Counts turns across both dialogs, the first one and the one opened after the save.
    od::SetDialogPresenter([&](ow::HWND d) {
        ++shows;
        if (shows == 1) {
            captions.push_back(ow::GetWindowText(d));
            // Leaving the Interface page first makes the final banner meaningful: coming back to
            // Interface cannot be just staying where the dialog was.
            Pick(d, "Optimize");
            return true;
        }
        if (shows == 2) {
            // The list belongs to the Interface page, which is now hidden. Item still finds it,
            // because it falls back to a hidden control when no visible one has the id.
            ow::HWND combo = Item(d, 4221);
            for (intptr_t i = 0, n = ow::SendMessage(combo, oc::CB_GETCOUNT, 0, 0); i < n; ++i)
                if (ow::SendMessage(combo, oc::CB_GETITEMDATA, uintptr_t(i), 0) == 1031)
                    ow::SendMessage(combo, oc::CB_SETCURSEL, uintptr_t(i), 0);
            Press(d, 10110);
            return true;
        }
        captions.push_back(ow::GetWindowText(d));
        banners.push_back(Banner(d));
        Press(d, 2);
        return true;
    });
    // The Interface page is shown first; it is created at once, so its list is there.
    CDL_Options(VXLPARAM(1), static_cast<COM_GUI*>(nullptr), 1, 0);
    // The presenter refers to this test's local variables, so it must be removed before they go.
    od::SetDialogPresenter({});
    // Two captions mean exactly one turn after the save; a further one would have added a third.
    ASSERT_EQ(captions.size(), 2u);
    EXPECT_EQ(captions[0], "Options");
    EXPECT_EQ(captions[1], "Options (de)");
    EXPECT_EQ(banners[0], "Interface (de)");
    EXPECT_EQ(MSG_QueryCurrentLanguageInt(16), 1031);
}

// The slider is logarithmic: scale = 10^((position - 500) / 250). Position 0 gives 10^-2 = 0.01,
// 500 gives 1 and 1000 gives 100. Only the middle counts as one to one, stored as mode 0 with the
// edit field off; the other two positions are stored as mode 7.
TEST_F(Options, TheScaleSliderAndTheScaleModes) {
    struct SliderCase {
        int32_t p;
        double scale;
        int32_t mode;
    } sliders[] = {{0, 0.01, 7}, {500, 1.0, 0}, {1000, 100.0, 7}};
    for (const SliderCase& c : sliders) {
        bool editEnabled = true, oneToOne = false;
        Run(1, 32, 0, {[](ow::HWND d) { Pick(d, "Scale"); },
                       [&](ow::HWND d) {
                           ow::HWND slider = Item(d, 2009);
                           ow::SendMessage(slider, oc::TBM_SETPOS, 1, c.p);
                           // Moving the slider by message does not tell the page, so the scroll
                           // message is sent by hand. It carries no position; the page has to take
                           // that from the slider.
                           ow::SendMessage(ow::GetParent(slider), ow::WM_HSCROLL, ow::SB_THUMBPOSITION, intptr_t(slider));
                           editEnabled = ow::IsWindowEnabled(Item(d, 2007));
                           oneToOne = ow::SendMessage(Item(d, 2005), oc::BM_GETCHECK, 0, 0) == oc::BST_CHECKED;
                           Press(d, 1);
                       }});
        EXPECT_EQ(StoredView()->scaleMode, c.mode) << c.p;
        EXPECT_NEAR(StoredView()->scale, c.scale, 1e-9) << c.p;
        EXPECT_EQ(oneToOne, c.p == 500);
        EXPECT_EQ(editEnabled, c.p != 500);
    }
    Run(1, 32, 0, {[](ow::HWND d) { Pick(d, "Scale"); },
                   [](ow::HWND d) {
                       // Setting a check by message does not clear the other buttons of the group,
                       // so they are cleared first. 2004 comes last, so its click is the last one
                       // the page sees.
                       for (int32_t id : {2001, 2002, 2003, 2005, 2006}) SetCheck(d, id, false);
                       SetCheck(d, 2004, true);
                       Press(d, 1);
                   }});
    // This mode has no fixed scale of its own and is stored as -1.
    EXPECT_EQ(StoredView()->scale, -1.0);
}

// Scroll steps are typed in percent and stored as a fraction between 0.001 and 1: 25 gives 0.25,
// 250 is cut to 1 and 0 raised to 0.001. Zoom steps end above 1: 0.5 is inverted to 2, 1.0 raised
// to 1.01 and 3 kept.
TEST_F(Options, ZoomAndScrollStepsAndTheCentreCellByThirds) {
    struct StepCase {
        const char* zoom;
        const char* scroll;
        float zoomStored, scrollStored;
    } steps[] = {{"0.5", "250", 2.0f, 1.0f}, {"1.0", "0", 1.01f, 0.001f}, {"3", "25", 3.0f, 0.25f}};
    for (const StepCase& c : steps) {
        Run(1, 32, 0, {[](ow::HWND d) { Pick(d, "Window"); },
                       [&](ow::HWND d) {
                           SetText(d, 2409, c.zoom);
                           SetText(d, 2404, c.scroll);
                           ow::HWND field = Item(d, 2407);
                           ow::Rect r{};
                           ow::GetClientRect(field, &r);
                           // Five sixths is the middle of the last third in both directions, well
                           // away from the cell borders, so the click lands in the lower right
                           // cell, number 9.
                           const int32_t x = r.right * 5 / 6, y = r.bottom * 5 / 6;
                           // Mouse messages carry x in the low word and y in the high word, in the
                           // field's own coordinates.
                           ow::SendMessage(field, ow::WM_LBUTTONDOWN, 1, intptr_t(x | (y << 16)));
                           Press(d, 1);
                       }});
        EXPECT_FLOAT_EQ(StoredView()->zoomStep, c.zoomStored) << c.zoom;
        EXPECT_FLOAT_EQ(StoredView()->scrollStep, c.scrollStored) << c.scroll;
        EXPECT_EQ(StoredView()->centerMode, 9);
    }
}

// The dialog's picture: the banner's strips, counted from the right edge, darken by the
// square of their distance; what the strips leave at the left is black.
TEST_F(Options, TheBannerStripsFollowTheirFormula) {
    std::vector<std::pair<int32_t, uint32_t>> samples;   // distance from the right, pixel
    uint32_t leftmost = 0;
    int32_t width = 0;
    Run(1, 32, 0, {[&](ow::HWND d) {
            ow::HWND banner = ow::GetDlgItem(d, 10108);
            ow::Rect r{}, b{};
            ow::GetClientRect(d, &r);
            ow::GetWindowRect(banner, &b);
            ow::Point o{};
            // The banner's rectangle is in screen coordinates. Subtracting the dialog's client
            // origin turns it into positions on the canvas.
            ow::ClientToScreen(d, &o);
            dlgtest::Canvas k(r.right, r.bottom);
            const og::HDC dc = k.dc;
            // A failure here leaves only the step; the sample count checked after the run then
            // fails too.
            ASSERT_TRUE(od::PrintDialog(d, dc));
            width = b.right - b.left;
            const int32_t step = vx::cdl::BannerStripWidth(width);
            // Samples the first and last strip and some between. This k is the strip's number and
            // hides the canvas of the same name.
            for (int32_t k : {0, 1, 32, 64, 100, 127}) {
                const int32_t dist = k * step;
                // A rectangle's right and bottom edges lie outside it, hence the 1 taken off each:
                // strip 0 is read at the banner's last pixel.
                samples.emplace_back(dist, og::GetPixel(dc, b.right - o.x - dist - 1, b.bottom - o.y - 1));
            }
            leftmost = og::GetPixel(dc, b.left - o.x, b.bottom - o.y - 1);
            Press(d, 2);
        }});
    ASSERT_EQ(samples.size(), 6u);
    // Below 128 pixels the 128 strips could not each have a whole pixel.
    ASSERT_GE(width, 128);
    const uint32_t base = oc::GetSysColor(oc::COLOR_BTNFACE);
    for (const auto& [dist, p] : samples)
        for (int shift : {0, 8, 16}) {
            // Takes one colour byte at a time, as the formula applies to each channel separately.
            const int32_t c = int32_t((base >> shift) & 0xFF), got = int32_t((p >> shift) & 0xFF);
            // A difference of 1 is allowed for rounding in the drawing.
            EXPECT_NEAR(got, vx::cdl::BannerLevel(c, dist, width), 1) << dist << " " << shift;
        }
    // 128 strips of a whole pixel count leave the remainder, or the last strip, near black.
    for (int shift : {0, 8, 16}) EXPECT_LE(int32_t((leftmost >> shift) & 0xFF), 8) << shift;
}

// Checks the plain functions behind the two tests above without a dialog, so it needs no fixture.
TEST(OptionsMath, TheSliderAndTheCellsByThirds) {
    // Below the range: 500 + 250 log10 0.005 is about -75, which is held at 0.
    EXPECT_EQ(vx::cdl::SliderFromScale(0.005), 0);
    EXPECT_EQ(vx::cdl::SliderFromScale(1.0), 500);
    EXPECT_EQ(vx::cdl::SliderFromScale(100.0), 1000);
    EXPECT_EQ(vx::cdl::SliderFromScale(2.0), 575);   // 250 log10 2 = 75.2, truncated
    // With a side of 90 the thirds are 0 to 29, 30 to 59 and 60 to 89. The points on the diagonal
    // fall into cells 1, 5 and 9.
    EXPECT_EQ(vx::cdl::CentreCell(0, 0, 90, 90), 1);
    EXPECT_EQ(vx::cdl::CentreCell(45, 45, 90, 90), 5);
    EXPECT_EQ(vx::cdl::CentreCell(89, 89, 90, 90), 9);
}

} // namespace

namespace {

// The names of the listed sizes of the settings' table, custom ones marked with '+'.
std::vector<std::string> SizeNames() {
    // Deleting a built-in size only marks it, so marked entries are skipped here and the result is
    // what the user would see. The length is bounded because a name may fill its array without a
    // terminator.
    std::vector<std::string> out;
    const auto* t = static_cast<const CFG_PageSizes*>(CFG_GetDefaults(CFG_PAGE_SIZES, 0));
    for (int32_t i = 0, n = t && t->list ? LST_Count(t->list) : 0; i < n; ++i)
        if (!t->list[i].removed)
            out.push_back(std::string(t->list[i].flags & CFG_PAGE_CUSTOM ? "+" : "") +
                          std::string(t->list[i].name, strnlen(t->list[i].name, sizeof t->list[i].name)));
    return out;
}
// LB_SETCURSEL sends no notification, so the page is told by hand; its buttons follow the
// selection.
void SelectRow(ow::HWND d, int32_t list, intptr_t row) {
    ow::HWND l = Item(d, list);
    ow::SendMessage(l, ow::LB_SETCURSEL, uintptr_t(row), 0);
    Notify(l, ow::LBN_SELCHANGE);
}
intptr_t ListCount(ow::HWND d, int32_t list) { return ow::SendMessage(Item(d, list), ow::LB_GETCOUNT, 0, 0); }

// The parts build on each other through the stored table: add a custom size, delete the first
// built-in one, then restore. Changing their order changes the expected counts.
TEST_F(Options, PageSizesAreAddedEditedDeletedAndRestoredOnTheirCopy) {
    const std::vector<std::string> before = SizeNames();
    ASSERT_GE(before.size(), 3u);
    // A new size whose edit dialog is cancelled leaves the table; confirmed, it is added
    // after the sizes, named after the chosen one. Edit and Delete wait for a selection.
    bool buttonsOff = false;
    // The cancelled round goes first, so the confirmed one still starts from the untouched table.
    for (bool confirm : {false, true}) {
        Run(1, 1, 0, {[](ow::HWND d) { Pick(d, "Sizes"); },
                      [&](ow::HWND d) {
                          // Read before a row is selected, as selecting one may enable them.
                          buttonsOff = !Enabled(d, 4154) && !Enabled(d, 4155);
                          SelectRow(d, 4150, 0);
                          // The click opens the edit dialog, and the next step receives that
                          // dialog's handle. The step after it gets the options dialog again.
                          Click(d, 4153);
                      },
                      [&](ow::HWND dlg) { Press(dlg, confirm ? 1 : 2); },
                      [](ow::HWND d) { Press(d, 1); }});
        EXPECT_TRUE(buttonsOff);
        std::vector<std::string> now = SizeNames();
        if (!confirm) {
            EXPECT_EQ(now, before);
            continue;
        }
        ASSERT_EQ(now.size(), before.size() + 1);
        EXPECT_EQ(now.back().rfind("+" + before[0], 0), 0u) << now.back();
    }
    // A custom size may be edited; a built-in one only deleted (marked, so restored later).
    bool editCustom = false, editBuiltIn = true;
    Run(1, 1, 0, {[](ow::HWND d) { Pick(d, "Sizes"); },
                  [&](ow::HWND d) {
                      // The custom size added above is the last row, while row 0 is built in.
                      SelectRow(d, 4150, ListCount(d, 4150) - 1);
                      editCustom = Enabled(d, 4154);
                      SelectRow(d, 4150, 0);
                      editBuiltIn = Enabled(d, 4154);
                      Click(d, 4155);
                      Press(d, 1);
                  }});
    EXPECT_TRUE(editCustom);
    EXPECT_FALSE(editBuiltIn);
    std::vector<std::string> deleted = SizeNames();
    // One size was added and one is hidden, so the count is back to where it began, but the list
    // now starts with the second name.
    ASSERT_EQ(deleted.size(), before.size());
    EXPECT_EQ(deleted.front(), before[1]);
    // Restore with a custom size asks: Cancel keeps all, quiet mode restores nothing, No
    // restores the built-in sizes, Yes also removes the custom one.
    struct Case {
        int answer;   // 0: quiet mode
        size_t count;
        bool firstBack;
    } const cases[] = {{od::IDCANCEL, before.size(), false}, {0, before.size(), false},
                       {od::IDNO, before.size() + 1, true}, {od::IDYES, before.size(), true}};
    // Each case continues from the one before. Cancel and quiet mode leave the deleted size out;
    // No brings it back beside the custom one, giving one more than at first; Yes then removes the
    // custom one.
    for (const Case& c : cases) {
        const int32_t mode = MSG_GetCurMode();
        // An answer is queued only when a box will ask for it; in quiet mode none is.
        if (c.answer) od::QueueAnswer(c.answer);
        else ASSERT_EQ(MSG_Login(nullptr, MSG_MODE_QUIET), 0);
        Run(1, 1, 0, {[](ow::HWND d) { Pick(d, "Sizes"); },
                      [](ow::HWND d) {
                          Click(d, 4156);
                          Press(d, 1);
                      }});
        // Puts back the mode noted before the run, so quiet mode does not reach the next case.
        MSG_ChangeMode(mode);
        const std::vector<std::string> now = SizeNames();
        EXPECT_EQ(now.size(), c.count) << c.answer;
        EXPECT_EQ(!now.empty() && now.front() == before[0], c.firstBack) << c.answer;
        if (c.answer == od::IDNO) EXPECT_EQ(now.back()[0], '+');
    }
    EXPECT_EQ(SizeNames(), before);
}

} // namespace

namespace {

TEST_F(Options, TheGridPageStoresItsSwitchesAndItsSizeAndSaveWritesThem) {
    // Writes into the stored record itself, before the dialog opens, so the page starts from these
    // values.
    auto* v = const_cast<CFG_ViewSettings*>(StoredView());
    v->gridDisplay = 0, v->snapToGrid = 0, v->snapOrthogonal = 1;
    v->gridSize = {1, 0.25};
    // Both start at the opposite of the stored switches, so the checks below prove that the page
    // was read.
    bool ortho = false, display = true;
    std::string size;
    Run(1, 32, 0, {[](ow::HWND d) { Pick(d, "Grid"); },
                   [&](ow::HWND d) {
                       ortho = IsChecked(d, 2308);
                       display = IsChecked(d, 2306);
                       size = Text(d, 2303);
                       SetCheck(d, 2306, true);
                       SetCheck(d, 2308, false);
                       SetText(d, 2303, "0.5");
                       // Save stores and writes at once, so the Cancel after it must not undo
                       // anything.
                       Press(d, 10110);
                       Press(d, 2);
                   }});
    EXPECT_TRUE(ortho);
    EXPECT_FALSE(display);
    // Compared as a number, so the test does not depend on how many decimals the page shows.
    EXPECT_DOUBLE_EQ(std::strtod(size.c_str(), nullptr), 0.25) << size;
    EXPECT_EQ(StoredView()->gridDisplay, 1);
    EXPECT_EQ(StoredView()->snapOrthogonal, 0);
    // This switch was never touched and must keep its value while its neighbours change.
    EXPECT_EQ(StoredView()->snapToGrid, 0);
    EXPECT_DOUBLE_EQ(StoredView()->gridSize.value, 0.5);
    EXPECT_EQ(StoredView()->gridSize.unit, 1);
    // Reads the file itself: Save writes it although feature 1013 is off.
    EXPECT_EQ(Ini("View", "Grid Display"), "1");
    EXPECT_EQ(Ini("View", "Snap Orthogonal"), "0");
}

} // namespace
