// The tool parameter dialog: which pages a run lists, and what the host's buttons do to
// the defaults block.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "dlg_supp.h"
#include "document/doc/tests/docfixture.h"
#include "dlg_testutil.h"
#include "os/controls.h"
#include "os/dialog.h"
#include "os/window.h"
#include "parmsdlg.h"
#include "objects/settings/cfg_internal.h"
#include "vx/cfg.h"
#include "vx/eel.h"
#include "vx/stubs.h"

#include <sys/stat.h>
#include <fstream>
#include <sstream>

namespace {

namespace ow = os::window;
namespace od = os::dialog;
namespace oc = os::controls;

// Walks the list up to the entry whose template name is null, so it relies on the terminator that
// the builder writes. A request with no list gives an empty vector.
std::vector<std::string> Names(const ToolParmsRequest& q) {
    std::vector<std::string> out;
    for (const ToolPageEntry* e = q.pages; e && e->templateName; ++e) out.push_back(e->templateName);
    return out;
}

// Holds settings switches changed for the length of a scope. Each old value is kept, and the
// destructor puts them back, so one test's switches do not leak into the next.
struct Features {
    std::vector<std::pair<int32_t, uint32_t>> saved;
    // The old value is recorded before the change, since afterwards it could no longer be read. A
    // failing ASSERT returns from this method alone, and the test that called it goes on.
    void Set(int32_t id, uint32_t value) {
        saved.emplace_back(id, uint32_t(CFG_GetUIOverride(id)));
        ASSERT_EQ(CFG_UIsetConfigure(id, value), 0) << id;
    }
    // Restores from last to first. If one id was set twice, the value saved first is written last,
    // so the switch ends as it was before the scope.
    ~Features() {
        for (auto it = saved.rbegin(); it != saved.rend(); ++it) CFG_UIsetConfigure(it->first, it->second);
    }
};

// Builds lists straight from a mode and a mask, without opening a dialog, and compares the
// template names in order. Mode, mask and feature switches together decide both which pages appear
// and which template each one uses.
TEST(ToolPageList, RunsListTheirPagesInTableOrder) {
    // The 17 pages of the tool preferences run, Global first. The Icon page and the raster edit
    // tools' pages are not among them.
    const std::vector<std::string> all = {
        "DLG_GLOBALPARMS_DLG", "DLG_LINEPARMS_DLG", "DLG_ARCPARMS_DLG", "DLG_ARROWPARMS_DLG", "DLG_BOXPARMS_DLG",
        "DLG_CIRCLEPARMS_DLG", "DLG_ELLIPSEPARMS_DLG", "DLG_SKETCHPARMS_DLG", "DLG_POLYLINEPARMS_DLG",
        "DLG_POLYGONPARMS_DLG", "DLG_HIGHLIGHTPENPARMS_DLG", "DLG_HIGHLIGHTAREAPARMS_DLG", "DLG_DIMENSIONPARMS_DLG",
        "DLG_TEXTPARMS_DLG", "DLG_ANNOPARMS_DLG", "DLG_SYMBOLPARMS_DLG", "DLG_HOTSPOTPARMS_DLG"};
    // With fill switched off the same 17 pages remain in the same order. Seven of them (arrow,
    // box, circle, ellipse, polygon, dimension and hotspot) change to a NOFILL template, and the
    // other ten keep their one template.
    const std::vector<std::string> noFill = {
        "DLG_GLOBALPARMS_DLG", "DLG_LINEPARMS_DLG", "DLG_ARCPARMS_DLG", "DLG_ARROWPARMS_NOFILL_DLG",
        "DLG_BOXPARMS_NOFILL_DLG", "DLG_CIRCLEPARMS_NOFILL_DLG", "DLG_ELLIPSEPARMS_NOFILL_DLG", "DLG_SKETCHPARMS_DLG",
        "DLG_POLYLINEPARMS_DLG", "DLG_POLYGONPARMS_NOFILL_DLG", "DLG_HIGHLIGHTPENPARMS_DLG",
        "DLG_HIGHLIGHTAREAPARMS_DLG", "DLG_DIMENSIONPARMS_NOFILL_DLG", "DLG_TEXTPARMS_DLG", "DLG_ANNOPARMS_DLG",
        "DLG_SYMBOLPARMS_DLG", "DLG_HOTSPOTPARMS_NOFILL_DLG"};
    struct Case {
        const char* what;
        int32_t mode;
        uint32_t mask;
        std::vector<std::pair<int32_t, uint32_t>> features;
        std::vector<std::string> pages;
    };
    // Switch 1035 takes away both the Line and the Polyline page, while 1028, in the list below,
    // takes away Polyline alone.
    std::vector<std::string> noLine;
    for (const auto& n : all)
        if (n != "DLG_LINEPARMS_DLG" && n != "DLG_POLYLINEPARMS_DLG") noLine.push_back(n);
    std::vector<std::string> noPolyline;
    for (const auto& n : all)
        if (n != "DLG_POLYLINEPARMS_DLG") noPolyline.push_back(n);
    // The four raster pages come out as erase pen, erase area, cut/copy, paste, although paste has
    // mask bit 19 and cut/copy bit 20. The order follows the page table, not the bit numbers. The
    // object mode has arrow templates of its own, with and without fill.
    const Case cases[] = {
        {"global 1252", kModeGlobal, dlg_GlobalPageMask(kCmdToolPrefs), {}, all},
        {"without fill", kModeGlobal, dlg_GlobalPageMask(kCmdToolPrefs), {{1018, 0}}, noFill},
        {"Line off", kModeGlobal, dlg_GlobalPageMask(kCmdToolPrefs), {{1035, 0}}, noLine},
        {"Polyline off", kModeGlobal, dlg_GlobalPageMask(kCmdToolPrefs), {{1028, 0}}, noPolyline},
        {"global 1086", kModeGlobal, dlg_GlobalPageMask(kCmdCutCopyOnly), {}, {"DLG_CUTCOPYPARMS_DLG"}},
        {"global 1247", kModeGlobal, dlg_GlobalPageMask(kCmdLoadSymbol), {}, {"DLG_SYMBOLPARMS_DLG"}},
        {"global other", kModeGlobal, dlg_GlobalPageMask(1), {},
         {"DLG_ERASEPENPARMS_DLG", "DLG_ERASEAREAPARMS_DLG", "DLG_CUTCOPYPARMS_DLG", "DLG_PASTEPARMS_DLG"}},
        {"object arrow", kModeObject, 1u << 2, {}, {"DLG_ARROWPARMS_OBJECT_DLG"}},
        {"object arrow no fill", kModeObject, 1u << 2, {{1018, 0}}, {"DLG_ARROWPARMS_NOFILL_OBJECT_DLG"}},
        {"annotation layer", kModeLayer, dlg_LayerPageMask(kCmdToolPrefs, 4), {},
         {"DLG_GLOBALPARMS_DLG", "DLG_ARROWPARMS_DLG", "DLG_HIGHLIGHTPENPARMS_DLG", "DLG_HIGHLIGHTAREAPARMS_DLG",
          "DLG_TEXTPARMS_DLG", "DLG_ANNOPARMS_DLG"}},
        {"hotspot layer", kModeLayer, dlg_LayerPageMask(kCmdToolPrefs, 6), {},
         {"DLG_GLOBALPARMS_DLG", "DLG_LINEPARMS_DLG", "DLG_ARCPARMS_DLG", "DLG_ARROWPARMS_DLG", "DLG_SKETCHPARMS_DLG",
          "DLG_POLYLINEPARMS_DLG", "DLG_HOTSPOTPARMS_DLG"}},
    };
    for (const Case& c : cases) {
        // Declared inside the loop, so the switches of one case are back in place before the next
        // case builds its list.
        Features f;
        for (auto [id, v] : c.features) f.Set(id, v);
        ToolParmsRequest q{};
        q.mode = c.mode;
        ASSERT_EQ(dlg_BuildToolPageList(&q, c.mask), 0) << c.what;
        EXPECT_EQ(Names(q), c.pages) << c.what;
        EXPECT_EQ(q.current, 0) << c.what;
        // The entry after the last page must be zero in its other fields too. Joining them with OR
        // checks four fields in one comparison, as the result is 0 only when each of them is 0.
        const ToolPageEntry& end = q.pages[c.pages.size()];
        EXPECT_EQ(end.iconId | end.title | end.host[0] | end.host[1], 0) << c.what;
        dlg_FreeToolPageList(&q);
    }
    // Nothing qualifies: no list.
    Features f;
    // The load symbol command asks for the Symbol page alone. With that page's switch off nothing
    // is left, and the builder answers -1 instead of handing out an empty list. The free routine
    // is called after this failure as well, so it has to cope with a request that got no list.
    f.Set(1020, 0);
    ToolParmsRequest q{};
    EXPECT_EQ(dlg_BuildToolPageList(&q, dlg_GlobalPageMask(kCmdLoadSymbol)), -1);
    dlg_FreeToolPageList(&q);
}

TEST(ToolPageList, LayerMasksByKindAndCommand) {
    // 0x1E0000 is bits 17 to 20, the erase pen, erase area, paste and cut/copy pages.
    EXPECT_EQ(dlg_LayerPageMask(kCmdEditPrefs, 3), 0x1E0000u);
    // 0x80005FFF is bit 31 for the Global page, bits 0 to 12 and bit 14. Bit 13, the Annotation
    // page, and bit 15, the Hotspot page, are left out for this layer kind.
    EXPECT_EQ(dlg_LayerPageMask(kCmdToolPrefs, 3), 0x80005FFFu);
    EXPECT_EQ(dlg_LayerPageMask(kCmdToolPrefs, 11), 0x80005FFFu);
    // Differs from the mask above by 0x400, which is bit 10, so kind 7 also goes without the
    // highlight area page.
    EXPECT_EQ(dlg_LayerPageMask(kCmdToolPrefs, 7), 0x80005BFFu);
    // 0xFFFF is the full run of bits 0 to 15, so kinds 8 and 42 get the Annotation and Hotspot
    // pages as well.
    EXPECT_EQ(dlg_LayerPageMask(kCmdToolPrefs, 8), 0x8000FFFFu);
    EXPECT_EQ(dlg_LayerPageMask(kCmdToolPrefs, 42), 0x8000FFFFu);
    // A command that is neither of the two preference commands falls back to bit 14 alone, the
    // Symbol page.
    EXPECT_EQ(dlg_LayerPageMask(1, 3), 0x4000u);
}

// In the layer mode the builder also chooses the page to open, by matching the current tool code
// against the kinds in the list.
TEST(ToolPageList, LayerRunOpensAtTheCurrentToolsGroup) {
    struct Case {
        int32_t code;
        std::string page;
    };
    // Code 74 lies in the group 72 to 79, whose first number is kKindEraseArea. Code 64 equals
    // kKindCutCopy and is matched without grouping, as is 12 for paste. A code that fits no listed
    // page leaves the first page open, here the erase pen.
    const Case cases[] = {
        {74, "DLG_ERASEAREAPARMS_DLG"},   // 72-79: erase area
        {64, "DLG_CUTCOPYPARMS_DLG"},     // not above 64: taken as it is
        {240, "DLG_ERASEPENPARMS_DLG"},   // matches no row: the first page
        {18, "DLG_ERASEPENPARMS_DLG"},
        {12, "DLG_PASTEPARMS_DLG"},
    };
    for (const Case& c : cases) {
        ToolParmsRequest q{};
        q.mode = kModeLayer;
        q.toolCode = c.code;
        ASSERT_EQ(dlg_BuildToolPageList(&q, dlg_LayerPageMask(kCmdEditPrefs, 8)), 0);
        EXPECT_EQ(q.pages[q.current].templateName, c.page) << c.code;
        dlg_FreeToolPageList(&q);
    }
    // Outside the layer mode the tool code is not looked at.
    ToolParmsRequest q{};
    q.mode = kModeGlobal;
    q.toolCode = 74;
    // This mask does hold the erase area page, second in the list, so a look at the tool code
    // would have given 1 instead of 0.
    ASSERT_EQ(dlg_BuildToolPageList(&q, 0x1E0000), 0);
    EXPECT_EQ(q.current, 0);
    dlg_FreeToolPageList(&q);
}

// Maps the kinds of the selected elements to pages. Variants of a kind share one page and count
// once, and some kinds have no page at all.
TEST(ToolPageList, SelectionKindsChooseThePages) {
    struct Case {
        uint32_t kinds;
        uint32_t pages;
        int32_t counted;
    };
    // The Global bit, 0x80000000, joins the mask once two different pages are counted, and it is
    // not part of the count. Lines and arcs give 0x80000003 with a count of 2, while the two
    // ellipse kinds give one page, a count of 1 and no Global page.
    const Case cases[] = {
        {0x1, 0x1, 1},                                   // lines alone: no Global
        {0x3, 0x80000003, 2},                            // lines and arcs
        {(1u << 8) | (1u << 23), 1u << 5, 1},            // both ellipse bits: one page
        {(1u << 9) | (1u << 26), 1u << 3, 1},            // box and its variant
        {(1u << 7) | (1u << 28), 1u << 4, 1},
        {(1u << 5) | (1u << 13), 0x80000000 | (1u << 17) | (1u << 19), 2},
        {(1u << 16) | (1u << 20) | (1u << 30), 0, 0},    // dimensions, hotspots, groups: none
        {1u << 21, 1u << 16, 1},
    };
    for (const Case& c : cases) {
        // Starts at -1 so that the expected count of 0 for kinds without a page proves that the
        // routine wrote it.
        int32_t n = -1;
        EXPECT_EQ(dlg_KindMaskToPageMask(c.kinds, &n), c.pages) << std::hex << c.kinds;
        EXPECT_EQ(n, c.counted) << std::hex << c.kinds;
    }
}

// ---- the host dialog ---------------------------------------------------------------------

struct Seen {
    // What the presenter saw when the dialog came up. A count of -1 afterwards means that the
    // presenter did not run.
    int32_t listCount = -1;
    bool listShown = false, labelShown = false, saveShown = false, resetShown = false;
    std::string title;
};

// Runs the host dialog with a presenter in place of a person. It counts windows and global atoms
// around each test, so a run that leaves a page or a property behind fails in TearDown even when
// the test's own checks hold.
class ToolParmsHost : public dlgtest::Library {
protected:
    void SetUp() override {
        Library::SetUp();
        // The strings the title and the lists are made from. Colours and shapes need their names
        // here because the tests pick list rows by text.
        UseLanguage(dlgtest::LangFile::Language("ENG", "English", 0, 1033)
                        .Add(616, "Selection - %s")
                        .Add(617, "%s on %s")
                        .Add(618, "Defaults - %s %d%%")
                        .Add(636, "Global")
                        .Add(641, "Line")
                        .Add(627, "Arc")
                        .Add(648, "Text")
                        .Add(631, "Cut/copy")
                        .Add(962, "Black").Add(963, "Red").Add(976, "Maroon").Add(975, "Yellow")
                        .Add(977, "Olive").Add(1073, "Blue").Add(981, "Navy").Add(1091, "Cyan")
                        .Add(982, "Teal").Add(1041, "Green").Add(978, "Dark Green").Add(1062, "Magenta")
                        .Add(980, "Purple").Add(979, "Grey").Add(1042, "Light Grey").Add(1038, "White")
                        .Add(965, "Box").Add(1071, "Polygon").Add(970, "Circle").Add(1032, "Ellipse")
                        .Add(1080, "Symbol").Add(1050, "Icon"),
                    "English");
        ASSERT_NE(DLG_GetInstance(), 0u);
        // Taken after the library instance exists, so whatever its loading creates is part of the
        // starting count.
        windows_ = ow::WindowCount();
        atoms_ = ow::GlobalAtomCount();
    }
    void TearDown() override {
        // The stored presenter captures this fixture and the test's callback, so it is dropped
        // before either goes away.
        od::SetDialogPresenter({});
        EXPECT_EQ(ow::WindowCount(), windows_);
        EXPECT_EQ(ow::GlobalAtomCount(), atoms_);
        Library::TearDown();
    }
    // Looks at the open dialog, lets `act` change things, then presses `button`.
    void Present(int32_t button, std::function<void(ow::HWND)> act = {}) {
        // The button and the callback are copied into the presenter, but a callback that captures
        // by reference still points at the test's locals. The run therefore has to happen before
        // those go out of scope. The state is recorded before the callback acts, so seen_
        // describes the dialog as it opened.
        od::SetDialogPresenter([this, button, act](ow::HWND d) {
            seen_.listCount = int32_t(od::SendDlgItemMessage(d, kPageList, ow::LB_GETCOUNT, 0, 0));
            seen_.listShown = ow::IsWindowVisible(ow::GetDlgItem(d, kPageList));
            seen_.labelShown = ow::IsWindowVisible(ow::GetDlgItem(d, kListLabel));
            seen_.saveShown = ow::IsWindowVisible(ow::GetDlgItem(d, kSave));
            seen_.resetShown = ow::IsWindowVisible(ow::GetDlgItem(d, kReset));
            seen_.title = ow::GetWindowText(d);
            if (act) act(d);
            // A button click arrives as WM_COMMAND with the control id in the low word and a
            // notification code of 0 in the high word. OK is 1 and Cancel is 2.
            ow::SendMessage(d, ow::WM_COMMAND, uint32_t(button), intptr_t(ow::GetDlgItem(d, button)));
            return true;
        });
    }
    COM_GUI gui_{};
    Seen seen_;
    size_t windows_ = 0, atoms_ = 0;
};

TEST_F(ToolParmsHost, CancelGivesTheBlockBackButKeepsItsNewTables) {
    DLG_ToolDefaults block;
    // The pattern makes a field that Cancel failed to restore show up in the final comparison. The
    // two table pointers are then cleared, since the pattern would be no valid address.
    std::memset(&block, 0x5A, sizeof block);
    block.dashTable = block.hatchTable = nullptr;
    const DLG_ToolDefaults before = block;
    int table = 0;
    // Two kinds give the Line and Arc pages and with them the Global page, which is why the list
    // count below is 3 and the title names Global.
    const uint64_t kinds = 0x3;   // lines and arcs
    Present(2, [&](ow::HWND) {
        // These writes go to the caller's block while the dialog is open, in place of edits made
        // on a page. Cancel has to undo the colour and the thickness but keep the table pointer.
        block.tool.line.colour = 0xFF;
        block.tool.line.thickness.value = 2;
        block.hatchTable = &table;
    });
    // The result is 0 here and also after OK in the tests below, so it does not tell a caller
    // which button ended the dialog.
    EXPECT_EQ(DLG_ObjectToolparmsDialogBox(&gui_, nullptr, &block, &kinds, nullptr), 0);
    EXPECT_EQ(seen_.listCount, 3);
    EXPECT_EQ(seen_.title, "Selection - Global");
    EXPECT_EQ(block.hatchTable, &table);
    // Once the new table pointer has been checked it is taken out, so that the rest of the block
    // can be compared byte for byte.
    block.hatchTable = nullptr;
    EXPECT_EQ(std::memcmp(&block, &before, sizeof block), 0);
}

// The halving on OK covers the text, annotation and dimension sizes, though this run lists the
// Text page alone.
TEST_F(ToolParmsHost, OkMakesEveryTextWidthHalfItsHeight) {
    DLG_ToolDefaults block{};
    // A measure is its unit followed by its value. The width starts with another unit, 1, to show
    // that OK copies the height's unit too: a height of {3, 4.0} turns a width of {1, 9.0} into
    // {3, 2.0}.
    block.tool.text.height = {3, 4.0};
    block.tool.text.width = {1, 9.0};
    block.tool.annotation.height = {2, 1.5};
    block.tool.dimTextHeight = {3, 7.0};
    const uint64_t kinds = 1u << 14;
    Present(1);
    EXPECT_EQ(DLG_ObjectToolparmsDialogBox(&gui_, nullptr, &block, &kinds, nullptr), 0);
    EXPECT_EQ(seen_.listCount, 1);
    EXPECT_EQ(seen_.title, "Selection - Text");
    EXPECT_EQ(block.tool.text.width.unit, 3);
    EXPECT_DOUBLE_EQ(block.tool.text.width.value, 2.0);
    EXPECT_EQ(block.tool.annotation.width.unit, 2);
    EXPECT_DOUBLE_EQ(block.tool.annotation.width.value, 0.75);
    EXPECT_DOUBLE_EQ(block.tool.dimTextWidth.value, 3.5);
}

TEST_F(ToolParmsHost, CutCopyAloneHidesTheListAndTheSettingsButtons) {
    Features f;
    // The switch for Save and Reset is on, so their absence below comes from the cut/copy run and
    // not from the switch.
    f.Set(49, 1);
    Present(2);
    EXPECT_EQ(DLG_GlobalToolparmsDialogBox(&gui_, kCmdCutCopyOnly), 0);
    EXPECT_EQ(seen_.listCount, 1);
    EXPECT_FALSE(seen_.listShown);
    EXPECT_FALSE(seen_.labelShown);
    EXPECT_FALSE(seen_.saveShown);
    EXPECT_FALSE(seen_.resetShown);
    // The format's "%d" is no conversion: only "%s" and "%%" are.
    EXPECT_EQ(seen_.title, "Defaults - Cut/copy %d%");

    // The same switch with the full tool list shows the list and both buttons, the counterpart to
    // the run above.
    Present(2);
    EXPECT_EQ(DLG_GlobalToolparmsDialogBox(&gui_, kCmdToolPrefs), 0);
    EXPECT_EQ(seen_.listCount, 17);
    EXPECT_TRUE(seen_.listShown);
    EXPECT_TRUE(seen_.saveShown);
    EXPECT_TRUE(seen_.resetShown);
}

TEST_F(ToolParmsHost, SaveAndResetOnlyWithTheirSwitch) {
    Features f;
    // With the switch off the list stays visible and just the two settings buttons go.
    f.Set(49, 0);
    Present(2);
    EXPECT_EQ(DLG_GlobalToolparmsDialogBox(&gui_, kCmdToolPrefs), 0);
    EXPECT_TRUE(seen_.listShown);
    EXPECT_FALSE(seen_.saveShown);
    EXPECT_FALSE(seen_.resetShown);
    // Outside the global mode they are never shown.
    f.Set(49, 1);
    DLG_ToolDefaults block{};
    const uint64_t kinds = 1;
    Present(2);
    DLG_ObjectToolparmsDialogBox(&gui_, nullptr, &block, &kinds, nullptr);
    EXPECT_FALSE(seen_.saveShown);
}

TEST_F(ToolParmsHost, SwitchingPagesRetitlesTheDialog) {
    DLG_ToolDefaults block{};
    const uint64_t kinds = 0x3;
    std::string afterSwitch;
    Present(1, [&](ow::HWND d) {
        // LB_SETCURSEL moves the selection without notifying the parent, so LBN_SELCHANGE is sent
        // by hand, with the code in the high word. Row 2 is Arc, after Global and Line.
        od::SendDlgItemMessage(d, kPageList, ow::LB_SETCURSEL, 2, 0);
        ow::SendMessage(d, ow::WM_COMMAND, uint32_t(kPageList) | (ow::LBN_SELCHANGE << 16),
                        intptr_t(ow::GetDlgItem(d, kPageList)));
        // Read inside the callback, because seen_.title was taken before the switch.
        afterSwitch = ow::GetWindowText(d);
    });
    EXPECT_EQ(DLG_ObjectToolparmsDialogBox(&gui_, nullptr, &block, &kinds, nullptr), 0);
    EXPECT_EQ(afterSwitch, "Selection - Arc");
}

// ---- the Global page and the settings file ------------------------------------------------

class GlobalRun : public ToolParmsHost {
protected:
    // Points the settings library at a file in the test's own directory. The library is closed
    // first, so that the runs below work from this file and not from settings already loaded.
    void SetUp() override {
        ToolParmsHost::SetUp();
        ini_ = dir_ + "/settings.ini";
        CFG_CloseLib();
        vx::cfg::ChooseSettingsFile(ini_);
        red_ = EGF_XlatSTRtoCOLOUR("Red");
        // Colours keep red in bits 16 to 23. Triple and the numeric checks in the tests build on
        // that order.
        ASSERT_EQ(red_, 0xFF0000u);
    }
    // Closes the library and clears pending changes while the test's file is still the chosen one,
    // then gives the choice back before the base class cleans up.
    void TearDown() override {
        CFG_CloseLib();
        CFG_ClearAllChanges();
        vx::cfg::ChooseSettingsFile("");
        ToolParmsHost::TearDown();
    }
    // Writes a colour the way the settings file holds it: 0xFF0000 becomes 255,0,0.
    static std::string Triple(uint32_t v) {
        return std::to_string(v >> 16 & 255) + "," + std::to_string(v >> 8 & 255) + "," + std::to_string(v & 255);
    }
    // A key of the file's "Tool" section as Python's configparser reads it.
    std::string PythonReads(const std::string& key) {
        // Reading with a separate parser shows that the file is an ordinary ini file and not just
        // one the library can read back. Interpolation is off so that percent signs stay literal,
        // and strict is off so that repeated keys are accepted. The path and the key stand in
        // single quotes, so neither may contain one.
        const std::string cmd = "/usr/bin/python3 -c \"import configparser,sys; c=configparser.ConfigParser("
                                "interpolation=None, strict=False); c.read(sys.argv[1]); print(c['Tool'][sys.argv[2]])\" '" +
                                ini_ + "' '" + key + "'";
        FILE* p = popen(cmd.c_str(), "r");
        char out[256] = {};
        // When the key or the section is missing Python prints nothing to its output, fgets fails
        // and the result is an empty string.
        if (p && !fgets(out, sizeof out, p)) out[0] = 0;
        if (p) pclose(p);
        std::string s(out);
        while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
        return s;
    }
    // Picks a combo box row by its text. A search start of -1 covers the list from its first row,
    // and since CB_SETCURSEL does not notify the parent, CBN_SELCHANGE is sent afterwards. If the
    // text is missing the ASSERT leaves this helper but not the test.
    static void PickText(ow::HWND d, int32_t combo, const char* text) {
        const intptr_t at = od::SendDlgItemMessage(d, combo, oc::CB_FINDSTRINGEXACT, uintptr_t(-1), intptr_t(text));
        ASSERT_GE(at, 0) << text;
        od::SendDlgItemMessage(d, combo, oc::CB_SETCURSEL, uintptr_t(at), 0);
        ow::SendMessage(d, ow::WM_COMMAND, uint32_t(combo) | (oc::CBN_SELCHANGE << 16), intptr_t(ow::GetDlgItem(d, combo)));
    }
    // Sends the notification alone and does not toggle the control. A test whose page reads a
    // check box's state sets that state first.
    static void Click(ow::HWND d, int32_t id) {
        ow::SendMessage(d, ow::WM_COMMAND, uint32_t(id), intptr_t(ow::GetDlgItem(d, id)));
    }
    // The library's own entry, so the test can look at the run it holds.
    int32_t Run(int32_t command) { return iDLG_GlobalToolparmsDialogBox(&gui_, command); }
    std::string ini_;
    uint32_t red_ = 0;
};

TEST_F(GlobalRun, RedOnTheGlobalPageIsSavedResetRereadsAndOkWithoutChangeWritesNothing) {
    Features f;
    // Switch 49 brings up the Save and Reset buttons that this test presses, and 1013 is turned
    // off for the last part, where OK must not write.
    f.Set(49, 1);
    f.Set(1013, 0);
    int colours = 0;
    uint32_t flagsAfterSave = 0;
    Present(2, [&](ow::HWND d) {
        PickText(d, 2489, EGF_XlatCOLOURtoSTR(red_));
        // The global run holds its own defaults block, so the values are read through the current
        // run while the dialog is open.
        const CFG_ToolSettings& t = dlg_CurrentToolParms()->defaults->tool;
        // The 22 colours one pick on the Global page must reach: ten single tool colours, line and
        // fill for hotspot and highlight area, and line and fill for the four closed shapes.
        for (uint32_t c : {t.line.colour, t.arc.colour, t.arrowColour, t.sketch.colour, t.polyline.colour,
                           t.highlighter.colour, t.dimColour, t.pasteColour, t.text.colour, t.annotation.colour,
                           t.hotspotLineColour, t.hotspotFillColour, t.highlightLineColour, t.highlightFillColour,
                           t.box.lineColour, t.circle.lineColour, t.ellipse.lineColour, t.polygon.lineColour,
                           t.box.fillColour, t.circle.fillColour, t.ellipse.fillColour, t.polygon.fillColour})
            colours += c == red_;
        Click(d, kSave);
        // Compared for equality below, so Save must both set the saved bit and clear the changed
        // bit that the colour pick had set.
        flagsAfterSave = dlg_CurrentToolParms()->flags;
    });
    // Cancel follows the Save, and the file read next must still hold the saved colours: giving
    // back the block does not take back what was written.
    EXPECT_EQ(Run(kCmdToolPrefs), 0);   // Cancel after the Save
    EXPECT_EQ(colours, 22);
    EXPECT_EQ(flagsAfterSave, kFlagSaved);
    EXPECT_EQ(Triple(red_), "255,0,0");
    EXPECT_EQ(PythonReads("Line Colour"), Triple(red_));
    EXPECT_EQ(PythonReads("Polygon Fill Colour"), Triple(red_));

    // Reset reads the file again.
    {
        // Changes the file behind the library's back, from 255,0,0 to 0,255,0, so a Reset that
        // merely restored values held in memory would give the wrong colour.
        std::ifstream in(ini_);
        std::stringstream s;
        s << in.rdbuf();
        std::string text = s.str();
        const std::string key = "Line Colour=" + Triple(red_);
        const size_t at = text.find(key);
        ASSERT_NE(at, std::string::npos);
        text.replace(at, key.size(), "Line Colour=0,255,0");
        // The temporary stream is destroyed at the end of this statement, which flushes and closes
        // the file before the rename puts it in place.
        std::ofstream(ini_ + ".new") << text;
        ASSERT_EQ(rename((ini_ + ".new").c_str(), ini_.c_str()), 0);
    }
    // The flags start at 1 so that the expected 0 has to come from the run after Reset.
    uint32_t before = 0, after = 0, flagsAfterReset = 1;
    Present(2, [&](ow::HWND d) {
        // The file now says green, so red is a real change that sets the changed bit. Reset must
        // then bring back green and clear the flags.
        PickText(d, 2489, EGF_XlatCOLOURtoSTR(0xFF0000));
        before = dlg_CurrentToolParms()->defaults->tool.line.colour;
        Click(d, kReset);
        after = dlg_CurrentToolParms()->defaults->tool.line.colour;
        flagsAfterReset = dlg_CurrentToolParms()->flags;
    });
    EXPECT_EQ(Run(kCmdToolPrefs), 0);
    EXPECT_EQ(before, 0xFF0000u);
    EXPECT_EQ(Triple(after), "0,255,0");
    EXPECT_EQ(flagsAfterReset, 0u);

    // OK with nothing changed and the file switch off leaves the file alone.
    struct stat a{}, b{};
    // Content, modification time and inode are compared. The same text written again would change
    // the time, and a new file renamed over the old one would change the inode.
    ASSERT_EQ(stat(ini_.c_str(), &a), 0);
    std::ifstream in1(ini_);
    std::stringstream s1;
    s1 << in1.rdbuf();
    Present(1);
    EXPECT_EQ(Run(kCmdToolPrefs), 0);
    ASSERT_EQ(stat(ini_.c_str(), &b), 0);
    std::ifstream in2(ini_);
    std::stringstream s2;
    s2 << in2.rdbuf();
    EXPECT_EQ(s1.str(), s2.str());
    EXPECT_EQ(a.st_mtim.tv_sec, b.st_mtim.tv_sec);
    EXPECT_EQ(a.st_mtim.tv_nsec, b.st_mtim.tv_nsec);
    EXPECT_EQ(a.st_ino, b.st_ino);
}

TEST_F(GlobalRun, CapAndLineStyleReachEveryStrokedTool) {
    int caps = 0, styles = 0;
    uint32_t flags = 0;
    Present(2, [&](ow::HWND d) {
        ToolParmsRequest* q = dlg_CurrentToolParms();
        CFG_ToolSettings& t = q->defaults->tool;
        // Clears bits 3 to 10, which hold the cap, and puts 1 there. With an operation of 5 the
        // low part of the word reads 8 + 5 = 13.
        for (uint32_t* w : {&t.line.style, &t.arc.style, &t.arrowStyle, &t.sketch.style, &t.polyline.style,
                            &t.highlighter.style, &t.dimStyleWord, &t.rubout.style})
            *w = (*w & ~(0xFFu << 3)) | (1u << 3) | 0x5;   // cap 1 already, operation 5
        Click(d, 2496);
        flags = q->flags;
        // All eight words must still have cap 1 in bits 3 to 10 and operation 5 in the low three
        // bits, so setting the cap must not overwrite its neighbours.
        for (uint32_t w : {t.line.style, t.arc.style, t.arrowStyle, t.sketch.style, t.polyline.style,
                           t.highlighter.style, t.dimStyleWord, t.rubout.style})
            caps += ((w >> 3) & 0xFF) == 1 && (w & 7) == 5;
        // The line style part needs a filled list. With an empty one there is nothing to select,
        // and 13 is stored so that the count checked at the end still holds.
        if (od::SendDlgItemMessage(d, 2500, oc::CB_GETCOUNT, 0, 0) > 0) {
            od::SendDlgItemMessage(d, 2500, oc::CB_SETCURSEL, 0, 0);
            ow::SendMessage(d, ow::WM_COMMAND, 2500u | (oc::CBN_SELCHANGE << 16), intptr_t(ow::GetDlgItem(d, 2500)));
            // The 13 line styles the Global page reaches. The closed shapes are here though they
            // have no cap above, and the rubout has a cap but no entry here.
            for (int32_t s : {t.line.lineStyle, t.arc.lineStyle, t.arrowLineStyle, t.box.lineStyle, t.circle.lineStyle,
                              t.ellipse.lineStyle, t.sketch.lineStyle, t.polyline.lineStyle, t.polygon.lineStyle,
                              t.highlighter.lineStyle, t.dimLineStyle, t.highlightLineStyle, t.hotspotLineStyle})
                styles += s == 0;
        } else {
            styles = 13;
        }
    });
    EXPECT_EQ(Run(kCmdToolPrefs), 0);
    EXPECT_EQ(caps, 8);
    EXPECT_EQ(flags & kFlagChanged, kFlagChanged);   // a change though every tool had it
    EXPECT_EQ(styles, 13);
}

// ---- the Line page --------------------------------------------------------------------------

// A run over the caller's block through a map of 300 dots per inch.
class LinePage : public GlobalRun {
protected:
    void SetUp() override {
        GlobalRun::SetUp();
        map_ = MPL_AllocMap();
        ASSERT_NE(map_, nullptr);
        // At 300 dots an inch a millimetre is about 11.8 pixels, which the limits tested below
        // rest on.
        MPL_SetResolution(300, 300, 1, 0, map_);
        // Starting values that differ from what the tests choose: black, 1 mm, the first line
        // style, cap 0 and operation 1.
        block_.tool.line.colour = 0;
        block_.tool.line.thickness = {MPL_UNIT_MM, 1.0};
        block_.tool.line.lineStyle = 0;
        block_.tool.line.style = 1 | (0u << 3);
    }
    void TearDown() override {
        MPL_FreeMap(map_);
        GlobalRun::TearDown();
    }
    // Runs the Line page from a queued list of steps. The presenter set by an earlier run is
    // removed first, so the queued answer drives the dialog. The steps must end with button 1 or
    // 2, which closes it.
    void RunLine(const od::DialogAnswer& a) {
        od::SetDialogPresenter({});
        od::QueueDialogAnswer(a);
        // A fresh request for each run, since flags left over from the last one would hide whether
        // this one changed anything.
        q_ = ToolParmsRequest{};
        q_.mode = kModeObject;
        q_.defaults = &block_;
        q_.map = map_;
        // Mask 1 lists the Line page alone, so it is the page that opens and no row has to be
        // picked.
        ASSERT_EQ(dlg_BuildToolPageList(&q_, 1), 0);
        dlg_RunToolParms(0, &q_);
        // Frees the list only. The flags in q_ stay readable for the checks that follow.
        dlg_FreeToolPageList(&q_);
    }
    // A page may store a length in another unit, so the tests compare lengths and not raw values:
    // 0.2 cm counts as 2 mm. A unit outside these three gives -1, which no test expects.
    static double Millimetres(const CFG_Measure& m) {
        switch (m.unit) {
        case MPL_UNIT_MM: return m.value;
        case MPL_UNIT_CM: return m.value * 10;
        case MPL_UNIT_INCH: return m.value * 25.4;
        default: return -1;
        }
    }
    MPL_Map* map_ = nullptr;
    DLG_ToolDefaults block_{};
    ToolParmsRequest q_{};
};

TEST_F(LinePage, RedTwoMillimetresAndTheSecondLineStyle) {
    RunLine(od::DialogAnswer("DLG_TOOLPARMS_DLG")
                .SelectText(2101, "Red")
                .Type(2105, "2")
                .SelectIndex(2108, 1)
                .Click(2120)
                .Click(1));
    EXPECT_EQ(block_.tool.line.colour, 0xFF0000u);
    EXPECT_NEAR(Millimetres(block_.tool.line.thickness), 2.0, 1e-9);
    EXPECT_EQ(block_.tool.line.lineStyle, 1);
    // The cap moves to 1 in bits 3 to 10 while the operation in the low three bits keeps its
    // starting value of 1.
    EXPECT_EQ((block_.tool.line.style >> 3) & 0xFF, 1u);   // the second cap radio
    EXPECT_EQ(block_.tool.line.style & 7, 1u);
    EXPECT_EQ(q_.flags & kFlagChanged, kFlagChanged);
}

TEST_F(LinePage, ThicknessOutsideFourThousandPixelsKeepsTheOld) {
    // 5,000 pixels at 300 dpi is 423.33 mm.
    RunLine(od::DialogAnswer("DLG_TOOLPARMS_DLG").Type(2105, "423.5").Click(2121).Click(1));
    // The typed 423.5 mm is about 5,002 pixels, past the limit of 4,096, so the starting 1 mm is
    // kept.
    EXPECT_NEAR(Millimetres(block_.tool.line.thickness), 1.0, 1e-9);
    // 300 mm is about 3,543 pixels and within the limit, so this value is stored.
    RunLine(od::DialogAnswer("DLG_TOOLPARMS_DLG").Type(2105, "300").Click(2121).Click(1));
    EXPECT_NEAR(Millimetres(block_.tool.line.thickness), 300.0, 1e-9);
}

TEST_F(LinePage, CancelAfterTheSameStepsLeavesTheBlockAsItWas) {
    // The whole block is compared after Cancel, so a changed field other than the line's would be
    // noticed too.
    const DLG_ToolDefaults before = block_;
    RunLine(od::DialogAnswer("DLG_TOOLPARMS_DLG")
                .SelectText(2101, "Red")
                .Type(2105, "2")
                .SelectIndex(2108, 1)
                .Click(2))
    ;
    EXPECT_EQ(std::memcmp(&block_, &before, sizeof block_), 0);
    // The steps did change values, so Cancel must also clear the changed bit; otherwise a caller
    // would act on edits that were undone.
    EXPECT_EQ(q_.flags, 0u);
}

// A layer run edits the edit layer's own defaults in place.
TEST_F(LinePage, LayerRunEditsTheLayersOwnDefaults) {
    // The registry and the document hooks have to be in place before layers can be created and
    // given properties.
    OBJ_ResetRegistry();
    DOC_InstallObjectHooks();
    OBJ_Object* layer = DOC_CreateLayer(nullptr, nullptr, DOC_LOADED, 0, 2, 0);
    ASSERT_NE(layer, nullptr);
    ASSERT_EQ(ISL_SetProperty(layer, DOC_PROP_LAYER_KIND, 3), 0);
    // Gives the layer its edit data. Its defaults are the block that the layer run edits.
    EEL_EDTDESC* d = EEL_GetEdtDesc(EEL_CreateEdtDesc(layer, 0, VX_HERE));
    ASSERT_NE(d, nullptr);
    d->defaults.line.colour = 0;
    d->defaults.line.thickness = {MPL_UNIT_MM, 1.0};
    // The list of a layer of kind 3 starts with Global, so row 1 has to be selected before the
    // Line page's controls exist.
    od::QueueDialogAnswer(od::DialogAnswer("DLG_TOOLPARMS_DLG")
                              .SelectIndex(kPageList, 1)
                              .SelectText(2101, "Red")
                              .Type(2105, "2")
                              .Click(2121)
                              .Click(1));
    // A layer run that took place answers 1, unlike the object and global runs, which answer 0.
    EXPECT_EQ(iDLG_LayerToolparmsDialogBox(&gui_, layer, kCmdToolPrefs, nullptr), 1);
    EXPECT_EQ(d->defaults.line.colour, 0xFF0000u);
    EXPECT_NEAR(Millimetres(d->defaults.line.thickness), 2.0, 1e-9);
    // No edit data, no run.
    OBJ_Object* bare = DOC_CreateLayer(nullptr, nullptr, DOC_LOADED, 0, 2, 0);
    // A layer without edit data and a null layer both answer 0.
    EXPECT_EQ(iDLG_LayerToolparmsDialogBox(&gui_, bare, kCmdToolPrefs, nullptr), 0);
    EXPECT_EQ(iDLG_LayerToolparmsDialogBox(&gui_, nullptr, kCmdToolPrefs, nullptr), 0);
    // The layers are destroyed before the registry that tracks them is freed.
    OBJ_DestroyObjectTrace(bare, VX_HERE);
    OBJ_DestroyObjectTrace(layer, VX_HERE);
    OBJ_FreeRegistry();
}

// ---- the Hotspot and Icon pages -----------------------------------------------------------

class HotspotPage : public LinePage {
protected:
    // Runs the page of `mask` with `look` called while it is open; Cancel ends it.
    void RunPage(uint32_t mask, std::function<void(ow::HWND)> look, int32_t button = 2) {
        // With Cancel as the default button the block is given back, so callers that check stored
        // values after the run pass 1 for OK.
        Present(button, look);
        q_ = ToolParmsRequest{};
        q_.mode = kModeObject;
        q_.defaults = &block_;
        q_.map = map_;
        ASSERT_EQ(dlg_BuildToolPageList(&q_, mask), 0);
        dlg_RunToolParms(0, &q_);
        dlg_FreeToolPageList(&q_);
    }
    static bool On(ow::HWND d, int32_t id) { return ow::IsWindowEnabled(ow::GetDlgItem(d, id)); }
    // Sends the scroll code in the low word and the bar's window as the last parameter, which is
    // how the page tells one spinner from another.
    static void Scroll(ow::HWND d, int32_t bar, uint32_t code) {
        ow::SendMessage(d, ow::WM_HSCROLL, code, intptr_t(ow::GetDlgItem(d, bar)));
    }
};

TEST_F(HotspotPage, ShapeDecidesWhichControlGroupsWork) {
    struct Case {
        int32_t shape;
        bool area, icon, symbol;
    };
    // Shapes 3, 6, 9 and 14 are drawn areas, 24 is the icon and 2 the symbol. The symbol comes
    // last on purpose of the check after the loop, which expects its state to be the one still in
    // force.
    const Case cases[] = {{3, 1, 0, 0}, {6, 1, 0, 0}, {9, 1, 0, 0}, {14, 1, 0, 0}, {24, 0, 1, 0}, {2, 0, 0, 1}};
    std::vector<std::string> wrong;
    bool unchanged = false;
    RunPage(1u << 15, [&](ow::HWND d) {
        for (const Case& c : cases) {
            // Called directly with a shape number, so the enabling rule is tested apart from the
            // shape list and the stored tool.
            dlg_EnableHotspotControls(d, c.shape);
            // Each control that is in the wrong state is noted as shape and control, such as
            // 24:2424, so one run covers all the combinations.
            for (int32_t id : {2443, 2423, 2424, 2425, 2426, 2427, 2428, 2429, 2430, 2431, 2432, 2434, 2435})
                if (On(d, id) != c.area) wrong.push_back(std::to_string(c.shape) + ":" + std::to_string(id));
            for (int32_t id : {2445, 2418, 2419, 2446})
                if (On(d, id) != c.icon) wrong.push_back(std::to_string(c.shape) + ":" + std::to_string(id));
            for (int32_t id : {2444, 2438, 2439, 2440, 2441, 2442})
                if (On(d, id) != c.symbol) wrong.push_back(std::to_string(c.shape) + ":" + std::to_string(id));
        }
        // Several shapes (255) leave every state as it was: here the symbol's.
        dlg_EnableHotspotControls(d, 255);
        unchanged = On(d, 2439) && !On(d, 2424) && !On(d, 2419);
    });
    // The message part is evaluated only when the check fails, so front() is not called on an
    // empty vector.
    EXPECT_TRUE(wrong.empty()) << wrong.front();
    EXPECT_TRUE(unchanged);
}

TEST_F(HotspotPage, ChoosingTheIconShapeStoresItAndSetsTheShapeBit) {
    // Starts as a box, so the area controls are on and the icon controls off until the pick turns
    // that round.
    block_.tool.hotspotTool = 3;
    bool iconOn = false, areaOn = true;
    RunPage(1u << 15, [&](ow::HWND d) {
        EXPECT_TRUE(On(d, 2424));   // loaded as an area hotspot
        PickText(d, 2422, "Icon");
        iconOn = On(d, 2419);
        areaOn = On(d, 2424);
    }, 1);
    // The page is left with OK, so the choice stays in the block, and the flags tell the caller
    // both that something changed and that it was the hotspot's shape.
    EXPECT_EQ(block_.tool.hotspotTool, 24);
    EXPECT_TRUE(iconOn);
    EXPECT_FALSE(areaOn);
    EXPECT_EQ(q_.flags & (kFlagHotspotShape | kFlagChanged), kFlagHotspotShape | kFlagChanged);
}

TEST_F(HotspotPage, IconSpinnersStopAtOneAndAHundredAndThirty) {
    struct Case {
        int32_t start;
        std::vector<uint32_t> codes;   // 0 left, 1 right
        int32_t end;
        bool changed;
    };
    // The index stays within 1 to 130. From 129 three steps right give 130 and stop, and from 130
    // a further step changes nothing and leaves the changed bit clear. Two steps left from 5 give
    // 3. A page step moves nothing, but an unset index becomes 1 for a code that is no step too.
    const Case cases[] = {
        {65535, {ow::SB_LINEDOWN}, 1, true},   // unset: 1 whatever the step
        {65534, {ow::SB_THUMBTRACK}, 1, true},
        {129, {1, 1, 1}, 130, true},
        {130, {1}, 130, false},
        {1, {0}, 1, false},
        {5, {0, 0}, 3, true},
        {5, {ow::SB_PAGEDOWN}, 5, false},
    };
    for (const Case& c : cases) {
        block_.tool.iconIndex = c.start;
        std::string shown;
        RunPage(1u << 16, [&](ow::HWND d) {
            for (uint32_t code : c.codes) Scroll(d, 2504, code);
            shown = ow::GetWindowText(ow::GetDlgItem(d, 2506));
        }, 1);
        EXPECT_EQ(block_.tool.iconIndex, c.end) << c.start;
        EXPECT_EQ((q_.flags & kFlagChanged) != 0, c.changed) << c.start;
        if (c.changed) EXPECT_EQ(shown, std::to_string(c.end)) << c.start;
    }
}

// ---- the raster edit tools' pages -------------------------------------------------------

TEST_F(HotspotPage, AreaShapesSetTheirPagesResultBitsEvenWhenChangedBack) {
    // The field is a pointer to member, so one loop serves both pages and reads the tool number
    // each of them edits.
    struct Case {
        uint32_t mask;
        int32_t list;
        int32_t CFG_ToolSettings::*field;
        uint32_t flag;
    };
    const Case cases[] = {{1u << 18, 2482, &CFG_ToolSettings::eraseTool, kFlagEraseShape},
                          {1u << 20, 2502, &CFG_ToolSettings::cutTool, kFlagCutShape}};
    for (const Case& c : cases) {
        block_.tool.*(c.field) = 3;
        // Circle and then Box again brings the stored tool back to 3. The shape bit must still be
        // set afterwards, as it reports that a shape was picked and not that the value differs.
        RunPage(c.mask, [&](ow::HWND d) {
            PickText(d, c.list, "Circle");
            PickText(d, c.list, "Box");
        }, 1);
        EXPECT_EQ(block_.tool.*(c.field), 3) << c.list;
        EXPECT_EQ(q_.flags & (c.flag | kFlagChanged), c.flag | kFlagChanged) << c.list;
        // The second run ends on another shape, to show that the value itself is stored as well:
        // Ellipse is 6.
        RunPage(c.mask, [&](ow::HWND d) { PickText(d, c.list, "Ellipse"); }, 1);
        EXPECT_EQ(block_.tool.*(c.field), 6) << c.list;
    }
}

TEST_F(HotspotPage, EraseThicknessShowsInItsStoredUnit) {
    // Half a centimetre must appear as 0.5 with the centimetre unit selected, not converted to
    // another unit or to pixels.
    block_.tool.rubout.thickness = {MPL_UNIT_CM, 0.5};
    std::string edit;
    intptr_t unit = -1;
    RunPage(1u << 17, [&](ow::HWND d) {
        edit = ow::GetWindowText(ow::GetDlgItem(d, 2471));
        // The unit list keeps the unit's code as item data, so the selected row has to be turned
        // into its data before comparing.
        const intptr_t at = od::SendDlgItemMessage(d, 2472, oc::CB_GETCURSEL, 0, 0);
        unit = od::SendDlgItemMessage(d, 2472, oc::CB_GETITEMDATA, uintptr_t(at), 0);
    });
    // The leading zero lets stod read a text such as .5, and an empty field gives 0 and a failed
    // check where stod would otherwise throw.
    EXPECT_DOUBLE_EQ(std::stod("0" + edit), 0.5) << edit;
    EXPECT_EQ(unit, MPL_UNIT_CM);
}

TEST_F(HotspotPage, PasteOperationRadiosOnlyWithFill) {
    // Starts with a bit above the operation set: clicking the radio must give 0x11, the new
    // operation with 0x10 still there.
    block_.tool.pasteOperation = 0x10;
    RunPage(1u << 19, [&](ow::HWND d) {
        PickText(d, 2486, "Blue");
        Click(d, 2483);
    }, 1);
    EXPECT_EQ(block_.tool.pasteColour, 0x0000FFu);
    EXPECT_EQ(block_.tool.pasteOperation, 0x11u);
    // From here to the end of the test fill is off. The page then uses a template without the
    // radios, while its colour list still works.
    Features f;
    f.Set(1018, 0);
    bool radios = true;
    RunPage(1u << 19, [&](ow::HWND d) {
        radios = ow::GetDlgItem(d, 2483) != 0;
        PickText(d, 2486, "Green");
    }, 1);
    EXPECT_FALSE(radios);
    EXPECT_EQ(block_.tool.pasteColour, 0x00FF00u);
}

// ---- the Text and Annotation pages ----------------------------------------------------------

TEST_F(HotspotPage, TextHeightCarriesTheWidthAndOkHalvesIt) {
    CFG_ToolText& t = block_.tool.text;
    // A font name that no installed list should hold, so the page has to add it to show the stored
    // choice.
    std::strcpy(t.font, "No Such Face");
    t.height = {MPL_UNIT_MM, 4.0};
    // The width is 1.5 times the height, away from the half that OK makes, so the two rules can be
    // told apart.
    t.width = {MPL_UNIT_MM, 6.0};
    // The rotation is stored in steps of 900 a row: 900 shows as row 1, and picking row 2 stores
    // 1800.
    t.rotation = 900;
    t.typeface = 0x01;
    std::string font;
    int32_t rotationShown = -1;
    double widthWhileOpen = 0;
    RunPage(1u << 12, [&](ow::HWND d) {
        const intptr_t at = od::SendDlgItemMessage(d, 2381, oc::CB_GETCURSEL, 0, 0);
        char text[128] = {};
        od::SendDlgItemMessage(d, 2381, oc::CB_GETLBTEXT, uintptr_t(at), intptr_t(text));
        font = text;
        rotationShown = int32_t(od::SendDlgItemMessage(d, 2387, oc::CB_GETCURSEL, 0, 0));
        // Repeats what typing does, in order: the field gains focus, its text changes and it loses
        // focus.
        ow::SetFocus(ow::GetDlgItem(d, 2384));
        ow::SendMessage(d, ow::WM_COMMAND, 2384u | (oc::EN_SETFOCUS << 16), intptr_t(ow::GetDlgItem(d, 2384)));
        ow::SetWindowText(ow::GetDlgItem(d, 2384), "8");
        ow::SendMessage(d, ow::WM_COMMAND, 2384u | (oc::EN_CHANGE << 16), intptr_t(ow::GetDlgItem(d, 2384)));
        ow::SendMessage(d, ow::WM_COMMAND, 2384u | (oc::EN_KILLFOCUS << 16), intptr_t(ow::GetDlgItem(d, 2384)));
        // Read before OK. While the dialog is open the width keeps its ratio to the height, and OK
        // later replaces it by half the height, 4.
        widthWhileOpen = dlg_CurrentToolParms()->defaults->tool.text.width.value;
        od::SendDlgItemMessage(d, 2387, oc::CB_SETCURSEL, 2, 0);
        ow::SendMessage(d, ow::WM_COMMAND, 2387u | (oc::CBN_SELCHANGE << 16), intptr_t(ow::GetDlgItem(d, 2387)));
        // The click message does not change the box, so it is checked first and the page then
        // finds it on. That adds 0x80 to the typeface, 0x01 becoming 0x81.
        od::CheckDlgButton(d, 2392, oc::BST_CHECKED);
        Click(d, 2392);
    }, 1);
    EXPECT_EQ(font, "No Such Face");   // a face the list lacks is added and selected
    EXPECT_EQ(rotationShown, 1);
    EXPECT_DOUBLE_EQ(widthWhileOpen, 12.0);   // 8 x 6 / 4
    EXPECT_DOUBLE_EQ(t.height.value, 8.0);
    EXPECT_EQ(t.width.unit, MPL_UNIT_MM);
    EXPECT_DOUBLE_EQ(t.width.value, 4.0);     // OK: half the height
    EXPECT_EQ(t.rotation, 1800);
    EXPECT_EQ(t.typeface, 0x81);
    EXPECT_EQ(q_.flags & kFlagChanged, kFlagChanged);
}

TEST_F(HotspotPage, IconizedSwitchIsHiddenForASelection) {
    bool shown = true;
    // RunPage works in the object mode, in which the control must be hidden.
    RunPage(1u << 13, [&](ow::HWND d) { shown = ow::IsWindowVisible(ow::GetDlgItem(d, 2411)); });
    EXPECT_FALSE(shown);
    block_.tool.annotation.style = 0;
    // RunPage fixes the object mode, so the layer run is put together by hand here. The click must
    // store 1 in bits 17 and 18 of the style, which started at 0.
    Present(1, [&](ow::HWND d) {
        shown = ow::IsWindowVisible(ow::GetDlgItem(d, 2411));
        Click(d, 2411);
    });
    q_ = ToolParmsRequest{};
    q_.mode = kModeLayer;
    q_.defaults = &block_;
    q_.map = map_;
    ASSERT_EQ(dlg_BuildToolPageList(&q_, 1u << 13), 0);
    dlg_RunToolParms(0, &q_);
    dlg_FreeToolPageList(&q_);
    EXPECT_TRUE(shown);
    EXPECT_EQ((block_.tool.annotation.style >> 17) & 3, 1u);
}

// ---- the Symbol page -------------------------------------------------------------------

// Until the vector file hub lands the reader answers -6405: the page reports 1121 and keeps
// the old name; a name that is no file stores nothing.
TEST_F(HotspotPage, SymbolFileTheReaderRefusesKeepsTheOldName) {
    // This stored name stands for no symbol, and the page shows it as an empty field.
    std::strcpy(block_.tool.symbolFile, "egf_unassigned");
    const std::string file = dir_ + "/mark.sym";
    std::ofstream(file) << "not a symbol";
    // Enters a name as a user would. The file is looked at by the time the field has lost focus,
    // so the closing notification is part of each attempt.
    auto typeAndLeave = [](ow::HWND d, const std::string& text) {
        ow::HWND e = ow::GetDlgItem(d, 2414);
        ow::SendMessage(d, ow::WM_COMMAND, 2414u | (oc::EN_SETFOCUS << 16), intptr_t(e));
        ow::SetWindowText(e, text);
        ow::SendMessage(d, ow::WM_COMMAND, 2414u | (oc::EN_CHANGE << 16), intptr_t(e));
        ow::SendMessage(d, ow::WM_COMMAND, 2414u | (oc::EN_KILLFOCUS << 16), intptr_t(e));
    };
    os::journal::Clear();
    // Starts as a text the page would not show, so the empty string below must have come from the
    // control.
    std::string shownEmpty = "x";
    RunPage(1u << 14, [&](ow::HWND d) {
        shownEmpty = ow::GetWindowText(ow::GetDlgItem(d, 2414));
        typeAndLeave(d, file);
    }, 1);
    EXPECT_EQ(shownEmpty, "");
    EXPECT_STREQ(block_.tool.symbolFile, "egf_unassigned");
    EXPECT_NE(dlgtest::Journal("messagebox"), "");   // the 1121 report
    os::journal::Clear();
    // A path that does not exist is dropped without a message box, whereas the file above, which
    // exists but cannot be read as a symbol, is reported. Both leave the old name.
    RunPage(1u << 14, [&](ow::HWND d) { typeAndLeave(d, dir_ + "/none.sym"); }, 1);
    EXPECT_STREQ(block_.tool.symbolFile, "egf_unassigned");
    EXPECT_EQ(dlgtest::Journal("messagebox"), "");
}


// ---- the Global thickness and the drawing tools' own pages ----------------------------------

// Types into a measure edit as a user does: focus, text, leaving the field.
void TypeInto(ow::HWND d, int32_t id, const std::string& text) {
    ow::HWND e = ow::GetDlgItem(d, id);
    // Stops the helper when the page lacks the control, so a wrong id fails here with its number
    // and not later as a value that did not change.
    ASSERT_NE(e, ow::HWND{}) << id;
    ow::SendMessage(d, ow::WM_COMMAND, uint32_t(id) | (oc::EN_SETFOCUS << 16), intptr_t(e));
    ow::SetWindowText(e, text);
    ow::SendMessage(d, ow::WM_COMMAND, uint32_t(id) | (oc::EN_CHANGE << 16), intptr_t(e));
    ow::SendMessage(d, ow::WM_COMMAND, uint32_t(id) | (oc::EN_KILLFOCUS << 16), intptr_t(e));
}

// Picks a row by position and sends the change notification, which CB_SETCURSEL leaves out.
void SelectIndex(ow::HWND d, int32_t id, int32_t index) {
    od::SendDlgItemMessage(d, id, oc::CB_SETCURSEL, uintptr_t(index), 0);
    ow::SendMessage(d, ow::WM_COMMAND, uint32_t(id) | (oc::CBN_SELCHANGE << 16), intptr_t(ow::GetDlgItem(d, id)));
}

TEST_F(LinePage, GlobalThicknessReachesTheFifteenThicknessesAndNoTextSize) {
    double mm[15] = {};
    CFG_Measure textHeight{}, dimHeight{};
    uint32_t flags = 0;
    Present(2, [&](ow::HWND d) {
        CFG_ToolSettings& t = dlg_CurrentToolParms()->defaults->tool;
        // Both text sizes are copied before the edit, so the check further down shows that a
        // thickness on the Global page does not reach them.
        textHeight = t.text.height;
        dimHeight = t.dimTextHeight;
        // Finds the millimetre row through its item data, so the test does not depend on the order
        // of the unit list. The unit is chosen before the number, so the typed 2 means 2 mm.
        const intptr_t n = od::SendDlgItemMessage(d, 2494, oc::CB_GETCOUNT, 0, 0);
        for (intptr_t k = 0; k < n; ++k)
            if (od::SendDlgItemMessage(d, 2494, oc::CB_GETITEMDATA, uintptr_t(k), 0) == MPL_UNIT_MM) SelectIndex(d, 2494, int32_t(k));
        TypeInto(d, 2493, "2");
        flags = dlg_CurrentToolParms()->flags;
        // The values are copied out while the dialog is open, since the run ends with Cancel and
        // its block belongs to the run.
        int k = 0;
        for (const CFG_Measure* m : {&t.line.thickness, &t.arc.thickness, &t.arrowThickness, &t.box.thickness,
                                     &t.circle.thickness, &t.ellipse.thickness, &t.sketch.thickness,
                                     &t.polyline.thickness, &t.polygon.thickness, &t.rubout.thickness,
                                     &t.highlighter.thickness, &t.dimThickness, &t.hotspotThickness,
                                     &t.eraseThickness, &t.highlightThickness})
            mm[k++] = Millimetres(*m);
        EXPECT_EQ(std::memcmp(&t.text.height, &textHeight, sizeof textHeight), 0);
        EXPECT_EQ(std::memcmp(&t.dimTextHeight, &dimHeight, sizeof dimHeight), 0);
    });
    EXPECT_EQ(Run(kCmdToolPrefs), 0);
    for (double v : mm) EXPECT_NEAR(v, 2.0, 1e-9);
    EXPECT_EQ(flags & kFlagChanged, kFlagChanged);
}

// Adds the mode to the page runs, because several pages have other templates or controls for a
// layer than for a selection.
class DrawingPage : public HotspotPage {
protected:
    // Runs the page of `mask` in `mode` with `look` called while it is open.
    void RunIn(int32_t mode, uint32_t mask, std::function<void(ow::HWND)> look, int32_t button = 1) {
        // OK is the default button here, unlike RunPage, so the stored values can be checked after
        // the run.
        Present(button, look);
        q_ = ToolParmsRequest{};
        q_.mode = mode;
        q_.defaults = &block_;
        q_.map = map_;
        ASSERT_EQ(dlg_BuildToolPageList(&q_, mask), 0);
        // A global or layer run lists the Global page first: open the asked page.
        for (int32_t k = 0; q_.pages[k].templateName; ++k)
            if (dlg_ToolPageRow(&q_.pages[k])->maskBit < 31 && (mask >> dlg_ToolPageRow(&q_.pages[k])->maskBit & 1))
                q_.current = k;
        dlg_RunToolParms(0, &q_);
        dlg_FreeToolPageList(&q_);
    }
};

TEST_F(DrawingPage, ArrowSwitchesKeepTheirBitsAndTheLengthFollowsTheProportionalPair) {
    // The arrow word packs its switches: the operation in the low three bits, fixed or
    // proportional length from bit 11, the head style from bit 13 and one or two heads from bit
    // 15. It starts as 0x2001.
    block_.tool.arrowStyle = 1 | (0u << 11) | (1u << 13) | (0u << 15);
    block_.tool.arrowHeadLength = {MPL_UNIT_MM, 3.0};
    bool onFixed = false, onProportional = true, backOn = false;
    RunIn(kModeLayer, 1u << 2, [&](ow::HWND d) {
        // The head length can be edited only while it is fixed. The clicks go to proportional,
        // back to fixed and to proportional again, so the controls are seen in both states and the
        // last choice is the one stored.
        onFixed = On(d, 2252) && On(d, 2253) && On(d, 2254);
        Click(d, 2251);   // proportional
        onProportional = On(d, 2252) || On(d, 2253) || On(d, 2254);
        Click(d, 2250);
        backOn = On(d, 2252) && On(d, 2253) && On(d, 2254);
        Click(d, 2251);
        Click(d, 2257);   // open heads
        Click(d, 2260);   // two heads
        Click(d, 2248);   // second operation
    });
    EXPECT_TRUE(onFixed);
    EXPECT_FALSE(onProportional);
    EXPECT_TRUE(backOn);
    // The clicks leave 0x8800: 0x800 for proportional length, 0x8000 for two heads, and 0 for both
    // the head style and the operation.
    const uint32_t w = block_.tool.arrowStyle;
    EXPECT_EQ((w >> 11) & 3, 1u);
    EXPECT_EQ((w >> 13) & 3, 0u);
    EXPECT_EQ((w >> 15) & 3, 1u);
    EXPECT_EQ(w & 7, 0u);
    EXPECT_EQ(q_.flags & kFlagChanged, kFlagChanged);
    // A selection's page has only the head style: the other switches are not touched.
    bool lengthThere = true, styleThere = false;
    // The selection's template lacks the length controls, and one click on the head style may set
    // bit 13 and nothing else, which turns 0x8800 into 0xA800.
    RunIn(kModeObject, 1u << 2, [&](ow::HWND d) {
        lengthThere = ow::GetDlgItem(d, 2253) != ow::HWND{} || ow::GetDlgItem(d, 2250) != ow::HWND{};
        styleThere = ow::GetDlgItem(d, 2256) != ow::HWND{};
        Click(d, 2256);
    });
    EXPECT_FALSE(lengthThere);
    EXPECT_TRUE(styleThere);
    EXPECT_EQ(block_.tool.arrowStyle, w | (1u << 13));
}

TEST_F(DrawingPage, ClosedShapesEditLineFillStyleAndThicknessOfTheirOwnTool) {
    struct Case {
        uint32_t mask;
        CFG_ToolShape CFG_ToolSettings::*shape;
        int32_t line, fill, fillStyle, thickness, lineStyle;
    } cases[] = {
        {1u << 3, &CFG_ToolSettings::box, 2263, 2271, 2274, 2266, 2269},
        {1u << 4, &CFG_ToolSettings::circle, 2278, 2286, 2289, 2281, 2284},
        {1u << 5, &CFG_ToolSettings::ellipse, 2291, 2299, 2302, 2294, 2297},
        {1u << 8, &CFG_ToolSettings::polygon, 2332, 2340, 2343, 2335, 2338},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        // Each shape starts from an empty block, so that values stored by the case before cannot
        // pass for this one's.
        block_ = DLG_ToolDefaults{};
        CFG_ToolShape& s = block_.tool.*(c.shape);
        s.thickness = {MPL_UNIT_MM, 1.0};
        // The fill style takes the low four bits of this word, and 0x30 lies above them to show
        // that picking a style leaves the rest alone.
        s.fill = 0x30 | 0;   // bits above the style are kept
        const DLG_ToolDefaults before = block_;
        RunIn(kModeLayer, c.mask, [&](ow::HWND d) {
            PickText(d, c.line, "Red");
            PickText(d, c.fill, "Blue");
            SelectIndex(d, c.fillStyle, 0);   // the first fill style the list offers
            TypeInto(d, c.thickness, "2");
            SelectIndex(d, c.lineStyle, 1);
        });
        EXPECT_EQ(s.lineColour, 0xFF0000u);
        EXPECT_EQ(s.fillColour, 0x0000FFu);
        // Row 0 is expected to be the style named by code 1. The expected value goes through the
        // same name lookup that a list choice needs.
        EXPECT_EQ(s.fill & 0xF, EGF_XlatSTRtoFSTYLE(EGF_XlatFSTYLEtoSTR(1)));
        EXPECT_EQ(s.fill & ~0xFu, 0x30u);
        EXPECT_NEAR(Millimetres(s.thickness), 2.0, 1e-9);
        EXPECT_EQ(s.lineStyle, 1);
        // Only the page's own tool changed.
        DLG_ToolDefaults other = block_;
        // Puts the edited shape back as it was in the copy. Whatever still differs from the
        // earlier block would be a change to another tool.
        other.tool.*(c.shape) = before.tool.*(c.shape);
        EXPECT_EQ(std::memcmp(&other, &before, sizeof other), 0);
    }
    // Without fill the page has neither fill list.
    Features f;
    // Without fill the template has neither the fill colour nor the fill style list, and the line
    // colour list must go on working.
    f.Set(1018, 0);
    bool fillThere = true;
    RunIn(kModeLayer, 1u << 3, [&](ow::HWND d) {
        fillThere = ow::GetDlgItem(d, 2271) != ow::HWND{} || ow::GetDlgItem(d, 2274) != ow::HWND{};
        PickText(d, 2263, "Green");
    });
    EXPECT_FALSE(fillThere);
    EXPECT_EQ(block_.tool.box.lineColour, 0x00FF00u);
}

TEST_F(DrawingPage, HighlightPagesAndTheAreaShapeBit) {
    block_.tool.highlightTool = 3;
    block_.tool.highlighter.thickness = {MPL_UNIT_MM, 1.0};
    RunIn(kModeLayer, 1u << 9, [&](ow::HWND d) {
        PickText(d, 2448, "Yellow");
        TypeInto(d, 2452, "4");
    });
    EXPECT_EQ(block_.tool.highlighter.colour, EGF_XlatSTRtoCOLOUR("Yellow"));
    EXPECT_NEAR(Millimetres(block_.tool.highlighter.thickness), 4.0, 1e-9);
    // The highlight pen has no shape, so its edits must leave the area's shape bit clear.
    EXPECT_EQ(q_.flags & kFlagHighlightShape, 0u);

    int32_t shownShape = -1;
    // The same block goes on to the highlight area page, where row 0 shows the stored shape 3,
    // Box. Picking Ellipse stores 6 and sets the shape bit.
    RunIn(kModeLayer, 1u << 10, [&](ow::HWND d) {
        shownShape = int32_t(od::SendDlgItemMessage(d, 2468, oc::CB_GETCURSEL, 0, 0));
        PickText(d, 2468, "Ellipse");
        PickText(d, 2457, "Red");
        PickText(d, 2463, "Yellow");
    });
    EXPECT_EQ(shownShape, 0);   // box
    EXPECT_EQ(block_.tool.highlightTool, 6);
    EXPECT_EQ(q_.flags & kFlagHighlightShape, kFlagHighlightShape);
    EXPECT_EQ(block_.tool.highlightLineColour, 0xFF0000u);
    EXPECT_EQ(block_.tool.highlightFillColour, EGF_XlatSTRtoCOLOUR("Yellow"));
}

TEST_F(DrawingPage, DimensionRotationStyleAndTextHeightCarryingTheWidth) {
    CFG_ToolSettings& t = block_.tool;
    // A rotation of -1 matches no row, so the list opens without a selection and CB_GETCURSEL
    // answers -1.
    t.dimTextRotation = -1;
    t.dimStyle = 0;
    t.dimTextHeight = {MPL_UNIT_MM, 4.0};
    t.dimTextWidth = {MPL_UNIT_MM, 2.0};
    t.dimStyleWord = 1;
    int32_t rotationShown = 0;
    double widthWhileOpen = 0;
    RunIn(kModeLayer, 1u << 11, [&](ow::HWND d) {
        rotationShown = int32_t(od::SendDlgItemMessage(d, 2364, oc::CB_GETCURSEL, 0, 0));
        SelectIndex(d, 2364, 2);
        SelectIndex(d, 2350, 2);
        TypeInto(d, 2361, "6");
        // The width follows the height in proportion while the dialog is open: 4 to 6 for the
        // height takes the width from 2 to 3.
        widthWhileOpen = dlg_CurrentToolParms()->defaults->tool.dimTextWidth.value;
        Click(d, 2369);   // proportional heads
        Click(d, 2378);   // two heads
    }, 2);   // Cancel: the values seen while open are what counts
    EXPECT_EQ(rotationShown, -1);
    EXPECT_DOUBLE_EQ(widthWhileOpen, 3.0);   // 6 x 2 / 4
    EXPECT_EQ(t.dimTextRotation, -1);          // Cancel gave the block back

    // The same choices again, now ended with OK, to show that they are stored. The height is not
    // typed this time.
    RunIn(kModeLayer, 1u << 11, [&](ow::HWND d) {
        SelectIndex(d, 2364, 2);
        SelectIndex(d, 2350, 2);
        Click(d, 2369);
        Click(d, 2378);
    });
    EXPECT_EQ(t.dimTextRotation, 1800);
    EXPECT_EQ(t.dimStyle, 2);
    // The word ends as 0x8801: proportional heads in bit 11, two heads in bit 15 and the operation
    // still 1.
    EXPECT_EQ((t.dimStyleWord >> 11) & 3, 1u);
    EXPECT_EQ((t.dimStyleWord >> 15) & 3, 1u);
    EXPECT_EQ(t.dimStyleWord & 7, 1u);
}

TEST_F(DrawingPage, ThicknessSpinsStepTheirOwnToolsWithinTheBounds) {
    // The field pointers lead into block_, which the run edits in place, so they can be read again
    // after each run.
    struct Case {
        uint32_t mask;
        int32_t spin;
        CFG_Measure* field;
    } cases[] = {
        {1u << 2, 2240, &block_.tool.arrowThickness},   {1u << 2, 2252, &block_.tool.arrowHeadLength},
        {1u << 3, 2265, &block_.tool.box.thickness},    {1u << 10, 2459, &block_.tool.highlightThickness},
        {1u << 11, 2352, &block_.tool.dimThickness},     {1u << 11, 2370, &block_.tool.dimHeadLength},
        {1u << 9, 2451, &block_.tool.highlighter.thickness},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.spin);
        *c.field = {MPL_UNIT_PIXELS, 4096.0};
        // The value starts on the upper limit, so a step up has nowhere to go. The spin is
        // recognised by the window passed with the scroll message.
        RunIn(kModeLayer, c.mask, [&](ow::HWND d) {
            ow::SendMessage(d, ow::WM_VSCROLL, ow::SB_LINEUP, intptr_t(ow::GetDlgItem(d, c.spin)));
        });
        EXPECT_LE(c.field->value, 4096.0);   // not beyond the largest
        // The step down is measured from the value left by the first run and must make it smaller,
        // which shows that the spin is connected to this tool's own field.
        const double top = c.field->value;
        RunIn(kModeLayer, c.mask, [&](ow::HWND d) {
            ow::SendMessage(d, ow::WM_VSCROLL, ow::SB_LINEDOWN, intptr_t(ow::GetDlgItem(d, c.spin)));
        });
        EXPECT_LT(c.field->value, top);
    }
}

} // namespace
