// The layers window over a real G4 page: its lines, the refill that only repaints when the
// layers did not change, the right click that selects before the popup menu (answered by
// the os/ menu script), and the double click that toggles only what may be shown and hidden.
#include "viw_fixture.h"
#include "os/journal.h"

#include <fstream>

#include "objects/ui/uicfg_internal.h"
#include "os/dialog.h"
#include "os/font.h"
#include "os/gdi.h"
#include "os/menu.h"
#include "vx/cfg.h"
#include "os/controls.h"
#include "vx/cfg_rec.h"
#include "vx/fnt.h"
#include "vx/mpl.h"
#include "vx/res.h"
#include "vx/viw_layers_window.h"

namespace viwtest {
namespace {

namespace dlg = os::dialog;

// The sub-layers the element library would list for one layer.
struct SubLayerTable {
    // CadLayers answers for this one layer; for any other it returns null, and that layer counts
    // as having no sub-layers.
    OBJ_Object* owner = nullptr;
    // These objects are never inserted in a page, so the fixture's TearDown has to destroy them.
    std::vector<OBJ_Object*> subs;
} g_subs;
// Each call builds a new list around the same sub-layer objects, so lines made by different
// refills can be compared by object pointer.
OBJ_Object* CadLayers(OBJ_Object* layer) {
    if (layer != g_subs.owner || g_subs.subs.empty()) return nullptr;
    OBJ_Object* list = OBJ_CreateObjectListTrace(VX_HERE);
    for (size_t i = 0; i < g_subs.subs.size(); i++) OBJ_ListInsertObjectTrace(list, int32_t(i), g_subs.subs[i], VX_HERE);
    return list;
}

// Put in the is3D slot of the views record, it makes the plain fax page count as a 3D page.
int32_t Always3D(OBJ_Object*) { return 1; }

// The order and number of the dialog library's calls, with the object the last one was given. The
// info and compare test assigns a new record before each command.
struct Heard {
    std::vector<std::string> calls;
    OBJ_Object* object = nullptr;
    VXHANDLE guiWindow = 0;  // the GUI record lives only for the call
} g_heard;
// Bound by name as a library entry through a void pointer, so the compiler cannot check the
// signature against the caller's. It has to be kept in step by hand.
extern "C" int32_t HeardInfo(OBJ_Object* object, COM_GUI* gui) {
    g_heard.calls.push_back("info");
    g_heard.object = object;
    g_heard.guiWindow = gui ? gui->hwnd : 0;
    return 0;
}
extern "C" int32_t HeardCompare(OBJ_Object* window) {
    g_heard.calls.push_back("compare");
    g_heard.object = window;
    return 0;
}

// A label is a prefix and the name. For kind 0 the prefix is "-" when there are expanded
// sub-layers, "+" when they are folded away and a space when there are none; for kind 1 it is four
// spaces. Ampersands are doubled, so "&&" becomes " &&&&". A null name leaves just the prefix.
TEST(LayerLabel, PrefixIndentAmpersandsAndLength) {
    struct Case {
        const char* name;
        int32_t kind;
        bool subs, expanded;
        std::string label;
    };
    const Case cases[] = {
        {"A&B", 0, false, false, " A&&B"},
        {"roads", 0, true, true, "-roads"},
        {"roads", 0, true, false, "+roads"},
        {"kerb", 1, false, false, "    kerb"},
        {"&&", 0, false, false, " &&&&"},
        {nullptr, 0, false, false, " "},
    };
    for (const Case& c : cases) EXPECT_EQ(vx::views::LayerLabel(c.name, c.kind, c.subs, c.expanded), c.label) << c.label;
    // 200 characters and the prefix are cut to exactly kLabelLimit, so the limit counts the whole
    // label and not the name alone.
    const std::string longName(200, 'x');
    EXPECT_EQ(vx::views::LayerLabel(longName.c_str(), 0, false, false).size(), vx::views::kLabelLimit);
}

class LayersWindowTest : public ViewWindowTest {
protected:
    void SetUp() override {
        ViewWindowTest::SetUp();
        if (!HaveConvert()) GTEST_SKIP() << "ImageMagick missing";
        std::filesystem::create_directories(dir_);
        docwin_ = Show(FaxPage(dir_, "layers"));
        ASSERT_NE(docwin_, nullptr);
        page_ = PageOf(docwin_);
        a_ = Add("a", 0x40);
        b_ = Add("b", 0);
        // This call is a switch: it opens the window when there is none and closes the open one.
        // Calling it twice makes the window anew.
        ASSERT_EQ(VIW_LayersWin(), 0);
        window_ = COM_GetLayersWnd();
        ASSERT_NE(window_, 0u);
        list_ = win::GetDlgItem(window_, 1040);
        ASSERT_NE(list_, 0u);
        // Opening is followed by an explicit fill for this page, so that each test begins with
        // lines that match the two layers just added.
        VIW_UpdateLayersWin(docwin_, page_);
    }
    void TearDown() override {
        os::menu::ClearPopupAnswers();
        dlg::ClearDialogAnswers();
        dlg::ClearAnswers();
        for (OBJ_Object* o : g_subs.subs) OBJ_DestroyObjectTrace(o, VX_HERE);
        // Emptied as soon as the objects are destroyed, so a later call of CadLayers returns null
        // instead of dead pointers.
        g_subs = SubLayerTable{};
        g_heard = Heard{};
        // Asked first because the call is a switch: with no window open, as after the language
        // test or a skipped SetUp, it would open one.
        if (COM_GetLayersWnd()) VIW_LayersWin();
        ViewWindowTest::TearDown();
    }
    OBJ_Object* Add(const char* name, int32_t permissions) {
        OBJ_Object* layer = DOC_CreateLayer(name, nullptr, DOC_LOADED, 0, 3, 3);
        EXPECT_NE(layer, nullptr);
        auto* after = reinterpret_cast<OBJ_Object*>(DOC_Get(page_, DOC_GET_BEFORE_DELETED, 0, 0));
        EXPECT_EQ(OBJ_InsertObjectTrace(page_, after, layer, VX_HERE), 0);
        ISL_SetProperty(layer, DOC_PROP_PERMISSIONS, permissions);
        // Layers start shown so that a hide has something to change; show and hide act on this
        // per-window property.
        ISL_SetViewProperty(docwin_, layer, DOC_VIEW_VISIBLE, 1);
        return layer;
    }
    VXLPARAM Send(uint32_t m, VXWPARAM wp = 0, VXLPARAM lp = 0) { return win::SendMessage(list_, m, wp, lp); }
    // The item data is the window's own LayerLine. When the list is made again these records are
    // replaced, so keep the object and not the line across a refill. The index must be that of an
    // existing line, because a list box reports an unknown one with an error value that is not
    // null.
    OBJ_Object* LineObject(int32_t i) {
        auto* l = reinterpret_cast<vx::views::LayerLine*>(Send(win::LB_GETITEMDATA, VXWPARAM(i)));
        return l ? l->object : nullptr;
    }
    bool Visible(OBJ_Object* layer) { return ISL_GetViewProperty(docwin_, layer, DOC_VIEW_VISIBLE) != 0; }
    // The high word of the parameter is 0, which is how a menu choice arrives. A notification from
    // the list carries its code there, as in the double click tests.
    void Command(int32_t id) { win::SendMessage(window_, win::WM_COMMAND, VXWPARAM(id), 0); }
    // With -1 as the line, LB_SETSEL clears the whole selection. The caret is set as well because
    // some commands, such as activation, go by the caret and not by the selection. The first of
    // the given lines gets it, so the list must not be empty.
    void SelectOnly(std::initializer_list<int32_t> lines) {
        Send(win::LB_SETSEL, 0, -1);
        for (int32_t l : lines) Send(win::LB_SETSEL, 1, l);
        Send(win::LB_SETCARETINDEX, VXWPARAM(*lines.begin()));
    }
    // The layers behind the lines, top to bottom, for checking the content and the order of the
    // list in one comparison.
    std::vector<OBJ_Object*> Objects() {
        std::vector<OBJ_Object*> out;
        for (int32_t i = 0, n = int32_t(Send(win::LB_GETCOUNT)); i < n; i++) out.push_back(LineObject(i));
        return out;
    }
    // The UI configuration's layers popup (1): its entries, and further items, sections
    // and entries of the menu bar's pool.
    void ConfigurePopup(const std::string& entries = "  102 1222\n  102 1214\n  102 -2\n  102 1215\n",
                        const std::string& pool = "", const std::string& sections = "") {
        const std::string cfg = folders_.dir() + "/ui.cfg";
        std::filesystem::remove(cfg);  // made again from the new source
        {
            // The inner block closes the stream, so the text is on disk before CFG_ReadUIConfig
            // reads it.
            std::ofstream src(folders_.dir() + "/ui.src");
            // An entry in section 120 refers to a command by its id, and the names come from the
            // items in the menubar section. A test that puts a new id in "entries" therefore adds
            // the matching item through "pool".
            src << "section menubar\n  90 \"Hide\"\n  92 1222\n  90 \"Show\"\n  92 1214\n  90 \"Colour\"\n  92 1215\n"
                << pool << "  100 \"Edit\"\n  103 1001\n  101 1\n  102 1222\nend\n"
                << "section 120\n  100 \"Layers\"\n" << entries << "end\n" << sections;
        }
        snprintf(system_->interfaceProfileFile, sizeof system_->interfaceProfileFile, "%s", cfg.c_str());
        ASSERT_EQ(CFG_ReadUIConfig(), 0);
        ASSERT_NE(CFG_GetPopupMenu(1), nullptr);
    }
    // Layer a gets two sub-layers.
    void GiveSubLayers() {
        g_subs.owner = a_;
        // The two are known only to g_subs and are not children of the page. They show up as lines
        // after layer a is expanded, not right after this call.
        for (const char* name : {"kerb", "lamp"}) g_subs.subs.push_back(DOC_CreateLayer(name, nullptr, DOC_LOADED, 0, 3, 3));
        vx::later::Elements e{};
        e.cadLayers = CadLayers;
        vx::later::Set(e);
    }

    OBJ_Object* docwin_ = nullptr;
    OBJ_Object* page_ = nullptr;
    OBJ_Object* a_ = nullptr;
    OBJ_Object* b_ = nullptr;
    VXHANDLE window_ = 0, list_ = 0;
};

TEST_F(LayersWindowTest, OneLinePerLayerAndARefillOfTheSameLayersKeepsTheSelection) {
    ASSERT_EQ(Send(win::LB_GETCOUNT), 3);
    EXPECT_EQ(LineObject(1), a_);
    EXPECT_EQ(LineObject(2), b_);
    Send(win::LB_SETSEL, 1, 2);
    // The address of the line's record tells a repaint from a refill: a list made again would hold
    // new records, even for the same layers.
    const VXLPARAM data = Send(win::LB_GETITEMDATA, 2);
    VIW_UpdateLayersWin(docwin_, page_);
    EXPECT_EQ(Send(win::LB_GETITEMDATA, 2), data) << "only repainted";
    EXPECT_GT(Send(win::LB_GETSEL, 2), 0) << "the selection stays";
    // A layer more: the list is made again.
    OBJ_Object* c = Add("c", 0x40);
    VIW_UpdateLayersWin(docwin_, page_);
    ASSERT_EQ(Send(win::LB_GETCOUNT), 4);
    EXPECT_EQ(LineObject(3), c);
    // A layer that is not listed.
    ISL_SetProperty(c, DOC_PROP_PERMISSIONS, 0x80);
    VIW_UpdateLayersWin(docwin_, page_);
    EXPECT_EQ(Send(win::LB_GETCOUNT), 3);
}

TEST_F(LayersWindowTest, ARightClickSelectsTheLineAndTheMenusHideHidesItsLayer) {
    win::Rect r{};
    ASSERT_NE(Send(win::LB_GETITEMRECT, 1, VXLPARAM(&r)), -1);
    // The vertical position goes in the high word and the horizontal one in the low word: for a
    // line at left 0 and top 16 this is (17 << 16) \| 30. The casts to 16 bits keep a negative
    // coordinate from spilling into the other half.
    const VXLPARAM at = VXLPARAM((uint32_t(uint16_t(r.top + 1)) << 16) | uint16_t(r.left + 30));
    win::PostMessage(list_, win::WM_RBUTTONDOWN, win::MK_RBUTTON, at);
    win::PumpMessages();
    EXPECT_GT(Send(win::LB_GETSEL, 1), 0) << "the line under the pointer is selected";
    EXPECT_EQ(Send(win::LB_GETSELCOUNT), 1);

    // The popup's commands for that one visible layer without sub-layers, which may be shown
    // and hidden but not activated.
    const std::vector<uint32_t> all = {1222, 1214, 1228, 1227, 1213, 1223, 1225, 1226, 1215, 1224, 1221, 1219, 1229};
    // Builds a menu of the listed commands, trims it for the current selection and returns the ids
    // that are left. GetMenuState answers -1 for a command that is no longer in the menu. The line
    // added by secondSelected stays selected after the call.
    const auto kept = [&](bool secondSelected) {
        os::menu::HMENU menu = os::menu::CreatePopupMenu();
        for (uint32_t id : all) os::menu::AppendMenu(menu, os::menu::MF_STRING, id, "x");
        if (secondSelected) Send(win::LB_SETSEL, 1, 2);
        vx::views::TrimLayersPopup(menu);
        std::vector<uint32_t> ids;
        for (uint32_t id : all)
            if (os::menu::GetMenuState(menu, id, os::menu::MF_BYCOMMAND) != uint32_t(-1)) ids.push_back(id);
        os::menu::DestroyMenu(menu);
        return ids;
    };
    // Layer a is shown, so show (1214) goes. It has no activation permission, so 1213 goes, and
    // without sub-layers neither expand (1225) nor contract (1226) applies. Consolidation (1229)
    // is not offered for one line.
    EXPECT_EQ(kept(false), (std::vector<uint32_t>{1222, 1215, 1224, 1221, 1219}));
    // Two visible lines, one of them not to be shown and hidden: no show, hide or single-line
    // commands, and the toggle stays.
    EXPECT_EQ(kept(true), (std::vector<uint32_t>{1227, 1215, 1224}));
    // The helper left b selected too. Without this the hide below would not be a command on layer
    // a alone.
    Send(win::LB_SETSEL, 0, 2);

    // The menu's hide, as its answer reaches the window, hides the layer in the document
    // window.
    win::SendMessage(window_, win::WM_COMMAND, 1222, 0);
    EXPECT_FALSE(Visible(a_)) << "hidden in the document window";
    EXPECT_TRUE(Visible(b_));
}

// The configured popup's hide, answered after a right click on the page's raster line,
// leaves the document window showing the render without that layer.
TEST_F(LayersWindowTest, TheConfiguredPopupsHideLeavesTheWindowAsTheRenderWithoutTheLayer) {
    ConfigurePopup();
    OBJ_Object* raster = LineObject(0);
    ASSERT_NE(raster, nullptr);
    ASSERT_TRUE(Visible(raster));
    const VXHANDLE shown = WindowOf(docwin_);
    win::Rect c{};
    win::GetClientRect(shown, &c);
    win::PumpMessages();
    const Pixels before = WindowPixels(shown);
    // The window must match the render before the hide as well; otherwise the match afterwards
    // would say nothing about the hide.
    ASSERT_TRUE(before == Rendered(docwin_, c.right, c.bottom));
    win::Rect r{};
    ASSERT_NE(Send(win::LB_GETITEMRECT, 0, VXLPARAM(&r)), -1);
    // Queued before the click is posted, because the popup opens and takes its answer while the
    // messages are being pumped.
    os::menu::QueuePopupAnswer(1222);
    win::PostMessage(list_, win::WM_RBUTTONDOWN, win::MK_RBUTTON,
                     VXLPARAM((uint32_t(uint16_t(r.top + 1)) << 16) | uint16_t(r.left + 30)));
    win::PumpMessages();
    ASSERT_FALSE(Visible(raster)) << "the menu's hide";
    const Pixels after = WindowPixels(shown);
    // Two checks are needed: this one shows that the window was repainted at all, the next that
    // the new picture is the right one.
    EXPECT_FALSE(after == before) << "the page's ink is gone";
    EXPECT_TRUE(after == Rendered(docwin_, c.right, c.bottom));
}

// A menu as ids, "|" for a separator and "[label: entries]" for a popup.
std::string MenuText(os::menu::HMENU menu) {
    namespace m = os::menu;
    std::string out;
    for (int i = 0, n = m::GetMenuItemCount(menu); i < n; i++) {
        // Items are looked up by position because a separator has no id of its own to ask for.
        const uint32_t state = m::GetMenuState(menu, uint32_t(i), m::MF_BYPOSITION);
        if (!out.empty()) out += " ";
        if (state & m::MF_SEPARATOR) out += "|";
        else if (state & m::MF_POPUP)
            out += "[" + m::GetMenuString(menu, uint32_t(i), m::MF_BYPOSITION) + ": " + MenuText(m::GetSubMenu(menu, i)) + "]";
        else out += std::to_string(m::GetMenuItemID(menu, i));
    }
    return out;
}

// A configured popup whose first entry is a sub-menu: kept without a label while it holds a
// command the document window and the selected line allow, else gone with its separator.
TEST_F(LayersWindowTest, TheConfiguredPopupsFirstSubMenuShowsUnlabelledOnlyWithCommandsLeft) {
    // The sub-menu's items in the menu bar's pool; its record in the command list gets a
    // label, as the configuration's command texts give it.
    const std::string pool = "  90 \"Redline\"\n  92 1206\n  90 \"Full edit\"\n  92 1208\n"
                             "  90 \"Activate\"\n  92 1213\n  90 \"Toggle\"\n  92 1227\n";
    constexpr MSGID kNewLayer = 20543;
    CSL_SetCommandProperty(-11, 2, kNewLayer);
    char title[81] = {};
    // The expected label is read from the string table instead of being written out here, so the
    // comparison does not depend on the wording.
    MSG_LoadStringEx(0, kNewLayer, title, sizeof title);
    const auto shown = [&](const std::string& entries, const char* subs, bool trimmed) {
        std::string sub = "  90 \"New layers\"\n  94 \"NEW_LAYERS\"\n";
        // Each id in "subs" is four digits and a space, hence the step of 5. The last one needs
        // its space too: for "1206 1208 " the pointer stops at offsets 0 and 5 and then meets the
        // end at 10.
        for (const char* p = subs; *p; p += 5) sub += "  95 " + std::string(p, 4) + "\n";
        ConfigurePopup(entries, pool + sub);
        OBJ_Object* popup = CFG_GetPopupMenu(1);
        auto* items = popup ? reinterpret_cast<OBJ_Object*>(CFG_GetMenuProperty(popup, 6)) : nullptr;
        os::menu::HMENU menu = os::menu::CreatePopupMenu();
        RES_BuildSingleMenu(menu, items, 1, 0);
        // Trimming looks at the selected lines, so the selection has to be made first.
        SelectOnly({1});
        if (trimmed) vx::views::TrimLayersPopup(menu);
        const std::string text = MenuText(menu);
        os::menu::DestroyMenu(menu);
        return text;
    };
    const std::string entries = "  102 \"NEW_LAYERS\"\n  102 -2\n  102 1222\n  102 1214\n  102 -2\n  102 1215\n";
    ASSERT_EQ(shown(entries, "1206 1208 ", false), "[" + std::string(title) + ": 1206 1208] | 1222 1214 | 1215")
        << "as configured";
    // Layer a is shown, may be shown and hidden but not activated, and has no sub-layers.
    const struct {
        const char* subs;
        const char* menu;
    } kCases[] = {
        {"1206 1208 ", "[: 1206 1208] | 1222 | 1215"},
        {"1214 1206 ", "[: 1206] | 1222 | 1215"},  // show goes from the sub-menu too
        {"1213 1227 ", "1222 | 1215"},
    };
    // In the last case activate (1213) is not permitted on layer a and toggle (1227) is not
    // offered for a single line. That empties the sub-menu, and it goes together with the
    // separator behind it.
    for (const auto& c : kCases) EXPECT_EQ(shown(entries, c.subs, true), c.menu) << c.subs;
    // Commands the client disabled are none the document window allows.
    for (int32_t id : {1206, 1208}) CSL_APIOverrideCommandEnabling(id, CSL_CMD_DISABLED, 1);
    EXPECT_EQ(shown(entries, "1206 1208 ", true), "1222 | 1215");
    // Taken back before the right clicks, whose first sub-menu is expected to keep 1206.
    for (int32_t id : {1206, 1208}) CSL_APIOverrideCommandEnabling(id, CSL_CMD_DISABLED, 0);

    // Through the right click: the sub-menu's hide reaches the window; a menu left with
    // nothing is not shown at all.
    win::Rect r{};
    ASSERT_NE(Send(win::LB_GETITEMRECT, 1, VXLPARAM(&r)), -1);
    const VXLPARAM at = VXLPARAM((uint32_t(uint16_t(r.top + 1)) << 16) | uint16_t(r.left + 30));
    // Tells whether a menu came up by comparing the number of "popup" entries in the journal
    // before and after the click. An answer is left over when no menu was shown, so it is cleared
    // before it can reach the next click.
    const auto click = [&](uint32_t answer) {
        const size_t popups = os::journal::Of("popup").size();
        Send(win::LB_SETSEL, 0, -1);
        os::menu::QueuePopupAnswer(answer);
        win::PostMessage(list_, win::WM_RBUTTONDOWN, win::MK_RBUTTON, at);
        win::PumpMessages();
        os::menu::ClearPopupAnswers();
        return os::journal::Of("popup").size() > popups;
    };
    ASSERT_EQ(shown("  102 \"NEW_LAYERS\"\n  102 -2\n  102 1215\n", "1222 1206 ", true), "[: 1222 1206] | 1215");
    EXPECT_TRUE(click(1222));
    EXPECT_FALSE(Visible(a_)) << "hidden from the sub-menu";
    // Shown again, because for a hidden layer the show command (1214) of the next menu would be
    // allowed and the menu would not end up empty.
    ISL_SetViewProperty(docwin_, a_, DOC_VIEW_VISIBLE, 1);
    ASSERT_EQ(shown("  102 \"NEW_LAYERS\"\n  102 -2\n  102 1227\n  102 1214\n", "1213 1227 ", true), "");
    EXPECT_FALSE(click(1227)) << "no menu";
}

// The popup's move on the raster line: the two clicks in the document window, confirmed in
// "MOVEVERIFY", move the layer by the clicks' distance; a sub-layer line starts no move.
TEST_F(LayersWindowTest, ThePopupsMoveTakesTheLinesLayerWhereTheTwoClicksSay) {
    ConfigurePopup("  102 1222\n  102 -2\n  102 1221\n", "  90 \"Move\"\n  92 1221\n");
    OBJ_Object* raster = LineObject(0);
    // This points at the layer's map itself, so reading it again after the move gives the new
    // position without another lookup.
    const auto* map = reinterpret_cast<const MPL_Map*>(ISL_GetViewProperty(nullptr, raster, DOC_VIEW_MAP));
    ASSERT_NE(map, nullptr);
    MPL_Rect before{}, after{};
    ASSERT_EQ(MPL_GetMER(&before, map), 0);
    const VXHANDLE shown = WindowOf(docwin_);
    win::Rect c{};
    win::GetClientRect(shown, &c);
    win::PumpMessages();
    const Pixels was = WindowPixels(shown);
    const auto at = [](int32_t x, int32_t y) { return VXLPARAM((uint32_t(uint16_t(y)) << 16) | uint16_t(x)); };
    // The selection is cleared first, so it is the click that has to select the line. The unused
    // answer is cleared at the end because for a sub-layer line the popup may not take it.
    const auto rightClick = [&](int32_t line, uint32_t answer) {
        win::Rect r{};
        EXPECT_NE(Send(win::LB_GETITEMRECT, VXWPARAM(line), VXLPARAM(&r)), -1);
        Send(win::LB_SETSEL, 0, -1);
        os::menu::QueuePopupAnswer(answer);
        win::PostMessage(list_, win::WM_RBUTTONDOWN, win::MK_RBUTTON, at(r.left + 30, r.top + 1));
        win::PumpMessages();
        os::menu::ClearPopupAnswers();
    };
    rightClick(0, 1221);
    ASSERT_EQ(VIW_GetProperty(docwin_, 120), VIW_MODE_LAYER_MOVE) << "the move runs in the document window";
    // Hide would normally take effect on the selected raster line. While the move runs the window
    // ignores it, and the layer must still be visible for the picture comparison below.
    Command(1222);
    EXPECT_TRUE(Visible(raster)) << "the layers window waits while the move runs";

    // The confirmation opens at the second click, inside the message pump, so its answer has to be
    // waiting already.
    dlg::QueueDialogAnswer(dlg::DialogAnswer("MOVEVERIFY").Click(1));
    // The first button release sets the start of the move and the second its end: from (100, 100)
    // to (160, 130), which is 60 pixels across and 30 down.
    win::PostMessage(shown, win::WM_LBUTTONUP, 0, at(100, 100));
    win::PostMessage(shown, win::WM_MOUSEMOVE, 0, at(160, 130));
    win::PostMessage(shown, win::WM_LBUTTONUP, 0, at(160, 130));
    win::PumpMessages();
    EXPECT_EQ(VIW_GetProperty(docwin_, 120), 0) << "confirmed: the mode ends";
    ASSERT_EQ(MPL_GetMER(&after, map), 0);
    const double scale = *reinterpret_cast<const double*>(ISL_GetViewProperty(docwin_, page_, DOC_VIEW_SCALE));
    // Window pixels become page units by dividing by the scale. With a scale of 0.5, 60 pixels are
    // 120 units. The tolerance is one pixel's worth plus one unit for rounding, 3 in that case.
    EXPECT_NEAR(after.x1 - before.x1, 60 / scale, 1 / scale + 1);
    EXPECT_NEAR(after.y1 - before.y1, 30 / scale, 1 / scale + 1) << "down the page, as in the window";
    // Width and height are unchanged, so the layer was shifted and not stretched.
    EXPECT_EQ(after.x2 - after.x1, before.x2 - before.x1);
    EXPECT_EQ(after.y2 - after.y1, before.y2 - before.y1);
    win::PumpMessages();
    const Pixels moved = WindowPixels(shown);
    // The same width as before rules out that the pictures differ just because the window was
    // resized.
    ASSERT_EQ(moved.w, was.w);
    EXPECT_TRUE(moved == Rendered(docwin_, c.right, c.bottom)) << "the window shows the render of the moved layer";
    EXPECT_FALSE(moved == was);

    // A sub-layer line: neither its popup nor the command starts a move.
    GiveSubLayers();
    SelectOnly({1});
    Command(1225);
    ASSERT_EQ(LineObject(2), g_subs.subs[0]);
    rightClick(2, 1221);
    EXPECT_EQ(VIW_GetProperty(docwin_, 120), 0);
    SelectOnly({2});
    Command(1221);
    EXPECT_EQ(VIW_GetProperty(docwin_, 120), 0);
    // The counter-check: the same command on the owning layer's line does start the move, so the
    // refusals above come from the line and not from a command that no longer works. The move is
    // then cancelled so that the mode is not left running.
    SelectOnly({1});
    Command(1221);
    EXPECT_EQ(VIW_GetProperty(docwin_, 120), VIW_MODE_LAYER_MOVE) << "its layer's line does";
    VIW_MoveCancel(docwin_);
}

// A language change gives the window the new language's caption and dialog font again.
TEST_F(LayersWindowTest, ALanguageChangeResetsTheCaptionAndTheFont) {
    const std::string folder = folders_.dir() + "/languages";
    std::filesystem::create_directories(folder);
    // A language file: its identifier, names, character set and number, then the caption.
    const auto language = [&](const std::string& id, uint8_t charset, int number, const std::string& caption) {
        std::string b("|>$$'Q\x01", 7);
        // A record is a 16-bit number, a 16-bit length and the text, each number with its low byte
        // first. The caption "Layers" under 327 (0x0147) becomes 47 01, 06 00 and then the six
        // letters.
        const auto add = [&](uint16_t n, const std::string& t) {
            b += char(n & 0xFF), b += char(n >> 8), b += char(t.size() & 0xFF), b += char(t.size() >> 8), b += t;
        };
        add(0xFFFF, id), add(0xFFFE, id), add(0xFFFD, id), add(0xFFF9, std::string(1, char(charset)));
        // The language number is itself stored as two bytes of text, low byte first: 1049 (0x0419)
        // is 19 04.
        add(0xFFF6, std::string{char(number & 0xFF), char(number >> 8)});
        add(327, caption);
        std::ofstream(folder + "/lang" + id + ".lng", std::ios::binary) << b;
    };
    language("ENU", 0, 1033, "Layers");
    language("RUS", 204, 1049, "Sloi");
    MSG_InitStringSubsystem();
    // Afterwards no language again, and no dialog font made for one.
    struct Languages {
        ~Languages() {
            MSG_InitStringSubsystem();
            FNT_DestroyDialogFont();
        }
    } languages;
    ASSERT_EQ(MSG_AddStringFamily(0, folder.c_str(), "lang*.lng"), 0);
    // The files are read from the engine's folder.
    const auto load = [&](const char* id) {
        os::folders::SetEngine(folder);
        const int32_t r = MSG_LoadLanguage(id, MSG_LANG_IDENTIFIER);
        os::folders::SetEngine(VX_ENGINE_DIR);
        return r;
    };
    ASSERT_EQ(load("ENU"), 1);
    // Closed and opened again so that the window is created with the first language loaded; the
    // one from SetUp was made before there was any.
    VIW_LayersWin();
    ASSERT_EQ(VIW_LayersWin(), 0);
    window_ = COM_GetLayersWnd();
    list_ = win::GetDlgItem(window_, 1040);
    ASSERT_EQ(win::GetWindowText(window_), "Layers");

    const auto fontOf = [](VXHANDLE w) { return VXHANDLE(win::SendMessage(w, os::controls::WM_GETFONT, 0, 0)); };
    // A font of the test's own, put into the window below. As long as the window still reports it,
    // its font was not reset.
    const auto other = os::font::CreateFontA(-12, 0, 0, 0, 400, 0, 0, 0, 0, 0, 0, 0, 0, "Arial");
    ASSERT_EQ(load("RUS"), 1);
    // Another setting changed: the window keeps what it shows.
    win::SetWindowText(window_, "elsewhere");
    win::SendMessage(window_, os::controls::WM_SETFONT, VXWPARAM(other), 0);
    win::SendMessage(window_, 2224, 20, 0);
    EXPECT_EQ(win::GetWindowText(window_), "elsewhere");
    EXPECT_EQ(fontOf(window_), VXHANDLE(other));
    // The language: its caption and the dialog font of its script.
    win::SendMessage(window_, 2224, 21, 0);
    EXPECT_EQ(win::GetWindowText(window_), "Sloi");
    const VXHANDLE script = fontOf(window_);
    ASSERT_NE(script, VXHANDLE(other));
    os::font::LogFontA lf{};
    ASSERT_TRUE(os::font::GetFontLogFont(os::font::HFONT(script), &lf));
    // The same character set that the second language file declares, so the font was made from
    // that file and not from the first one.
    EXPECT_EQ(lf.charSet, 204);
    // Closed while its fonts still exist: the test's own font is deleted next, and the dialog font
    // goes when "languages" leaves the scope.
    VIW_LayersWin();
    os::gdi::DeleteObject(other);
}

// The menu's help opens the layers window's own topic.
TEST_F(LayersWindowTest, TheMenusHelpOpensTheWindowsTopic) {
    std::filesystem::create_directories(folders_.dir() + "/help");
    ContextHelp help(folders_.dir() + "/help", {469});
    // The journal may already hold help requests, so those before this position are left out of
    // the comparison.
    const size_t from = os::journal::Of("help").size();
    Command(1231);
    EXPECT_EQ(ContextHelp::Asked(from), std::vector<std::string>{"469"});
}

TEST_F(LayersWindowTest, ADoubleClickTogglesOnlyALayerThatMayBeShownAndHidden) {
    for (int32_t line : {1, 2}) {
        SCOPED_TRACE(line);
        OBJ_Object* layer = LineObject(line);
        const bool may = line == 1;
        Send(win::LB_SETSEL, 0, -1);
        Send(win::LB_SETSEL, 1, line);
        // This is the list's notification: the control's id in the low word and 2, the double
        // click, in the high word, together 132112. A toggle hides the visible layer a; layer b
        // stays as it was.
        win::SendMessage(window_, win::WM_COMMAND, VXWPARAM(1040 | (2 << 16)), VXLPARAM(list_));
        EXPECT_EQ(Visible(layer), !may);
        // Shown again explicitly, whatever its permission.
        win::SendMessage(window_, win::WM_COMMAND, 1214, 0);
        EXPECT_TRUE(Visible(layer));
        win::SendMessage(window_, win::WM_COMMAND, 1222, 0);
        EXPECT_FALSE(Visible(layer)) << "hidden explicitly";
        win::SendMessage(window_, win::WM_COMMAND, 1214, 0);
    }
}

TEST_F(LayersWindowTest, ActivatingTheCaretLineMakesItCurrentAndShownAndAgainClearsIt) {
    // Hidden first, so that being visible afterwards can only come from the activation.
    ISL_SetViewProperty(docwin_, a_, DOC_VIEW_VISIBLE, 0);
    // No line is selected here; moving the caret is enough to say which layer is meant.
    Send(win::LB_SETCARETINDEX, 1);
    win::SendMessage(window_, win::WM_COMMAND, 1213, 0);
    EXPECT_EQ(ISL_GetViewProperty(docwin_, page_, DOC_VIEW_ACTIVE_EDIT_LAYER), VXLPARAM(a_));
    EXPECT_TRUE(Visible(a_));
    win::SendMessage(window_, win::WM_COMMAND, 1223, 0);
    EXPECT_EQ(ISL_GetViewProperty(docwin_, page_, DOC_VIEW_ACTIVE_EDIT_LAYER), 0);
    // The raster line stands for the current raster layer, which the page's raster is when
    // the window opens: the command clears it, and again makes it current.
    const VXLPARAM raster = VXLPARAM(LineObject(0));
    ASSERT_EQ(ISL_GetViewProperty(docwin_, page_, DOC_VIEW_ACTIVE_RASTER_LAYER), raster);
    // The same two commands act on a different slot for the raster line: the page keeps its active
    // raster layer and its active edit layer apart, and the last check shows that one does not
    // disturb the other.
    Send(win::LB_SETCARETINDEX, 0);
    win::SendMessage(window_, win::WM_COMMAND, 1223, 0);
    EXPECT_EQ(ISL_GetViewProperty(docwin_, page_, DOC_VIEW_ACTIVE_RASTER_LAYER), 0);
    win::SendMessage(window_, win::WM_COMMAND, 1213, 0);
    EXPECT_EQ(ISL_GetViewProperty(docwin_, page_, DOC_VIEW_ACTIVE_RASTER_LAYER), raster);
    EXPECT_EQ(ISL_GetViewProperty(docwin_, page_, DOC_VIEW_ACTIVE_EDIT_LAYER), 0) << "the edit layer's slot is left alone";
}

TEST_F(LayersWindowTest, ExpandAddsTheSubLayerLinesAndContractTakesThemAwayKeptAcrossARefill) {
    GiveSubLayers();
    OBJ_Object* raster = LineObject(0);
    SelectOnly({1});
    Command(1225);
    ASSERT_EQ(Objects(), (std::vector<OBJ_Object*>{raster, a_, g_subs.subs[0], g_subs.subs[1], b_}));
    // A sub-layer line has kind 1 and names the layer it belongs to, which is how it can be told
    // from the line of a layer of the page.
    auto* sub = reinterpret_cast<vx::views::LayerLine*>(Send(win::LB_GETITEMDATA, 2));
    EXPECT_EQ(sub->kind, 1);
    EXPECT_EQ(sub->owner, a_);
    // The state is stored under the null window and not under docwin_, so it is still there when
    // the layers window is closed and made again below.
    EXPECT_EQ(ISL_GetViewProperty(nullptr, a_, DOC_VIEW_FILTERED), 1) << "kept in the default view";
    // The same layers: only repainted; the window made again shows the layer expanded.
    const VXLPARAM data = Send(win::LB_GETITEMDATA, 3);
    VIW_UpdateLayersWin(docwin_, page_);
    EXPECT_EQ(Send(win::LB_GETITEMDATA, 3), data);
    VIW_LayersWin();
    ASSERT_EQ(VIW_LayersWin(), 0);
    window_ = COM_GetLayersWnd();
    list_ = win::GetDlgItem(window_, 1040);
    VIW_UpdateLayersWin(docwin_, page_);
    EXPECT_EQ(Objects().size(), 5u);

    // Its popup offers contract and the sub-layer line's offers neither.
    const auto offered = [&](int32_t line, uint32_t id) {
        SelectOnly({line});
        os::menu::HMENU menu = os::menu::CreatePopupMenu();
        for (uint32_t i : {1225u, 1226u, 1229u}) os::menu::AppendMenu(menu, os::menu::MF_STRING, i, "x");
        vx::views::TrimLayersPopup(menu);
        const bool there = os::menu::GetMenuState(menu, id, os::menu::MF_BYCOMMAND) != uint32_t(-1);
        os::menu::DestroyMenu(menu);
        return there;
    };
    EXPECT_TRUE(offered(1, 1226));
    EXPECT_FALSE(offered(1, 1225));
    EXPECT_FALSE(offered(2, 1226));

    SelectOnly({1});
    Command(1226);
    EXPECT_EQ(Objects(), (std::vector<OBJ_Object*>{raster, a_, b_}));
    EXPECT_EQ(ISL_GetViewProperty(nullptr, a_, DOC_VIEW_FILTERED), 0);
}

TEST_F(LayersWindowTest, ColourSetsTheChosenColourOnEverySelectedLayerWithTheFrameEnabledAgain) {
    OBJ_Object* raster = LineObject(0);
    // The raster's colour is read first and not assumed, so the later check can show that it was
    // left alone.
    const VXLPARAM rasterColour = ISL_GetViewProperty(docwin_, raster, DOC_VIEW_COLOUR);
    ISL_SetViewProperty(docwin_, a_, DOC_VIEW_COLOUR, 0x00FF00);
    ISL_SetViewProperty(docwin_, b_, DOC_VIEW_COLOUR, 0x00FF00);
    SelectOnly({1, 2});
    // Cancelled: nothing changes.
    dlg::QueueDialogAnswer(dlg::DialogAnswer("SELECTCOLOURPOPUP").Click(2));
    // A cancelled popup must leave the layers as they are; checking this before the red run shows
    // that the change comes from the choice and not from opening the popup.
    Command(1215);
    EXPECT_EQ(ISL_GetViewProperty(docwin_, a_, DOC_VIEW_COLOUR), 0x00FF00);
    // The popup's third line is red.
    dlg::QueueDialogAnswer(dlg::DialogAnswer("SELECTCOLOURPOPUP").SelectIndex(661, 2));
    Command(1215);
    EXPECT_EQ(ISL_GetViewProperty(docwin_, a_, DOC_VIEW_COLOUR), 0x0000FF);
    EXPECT_EQ(ISL_GetViewProperty(docwin_, b_, DOC_VIEW_COLOUR), 0x0000FF);
    EXPECT_EQ(ISL_GetViewProperty(docwin_, raster, DOC_VIEW_COLOUR), rasterColour) << "an unselected line keeps its colour";
    // The frame must accept input again after the popup; while it is disabled the layers window
    // ignores its commands.
    EXPECT_TRUE(win::IsWindowEnabled(COM_GetFrameWnd()));
    EXPECT_GT(Send(win::LB_GETSEL, 2), 0) << "the same layers: the list and its selection stay";
}

TEST_F(LayersWindowTest, InfoAndCompareReachTheDialogLibraryForLayerLinesOnly) {
    GiveSubLayers();
    SelectOnly({1});
    Command(1225);
    // A named object, so it lives to the end of the test. An unnamed temporary would be gone
    // before the first command is sent.
    RowBinder dialogs(18, "VX_dlglayers.dll",
                      {{"iDLG_DocumentInfo", reinterpret_cast<void*>(&HeardInfo)},
                       {"iDLG_LayerCompare", reinterpret_cast<void*>(&HeardCompare)}});
    struct Case {
        int32_t line, command;
        std::vector<std::string> heard;
        OBJ_Object* object;
    };
    const Case cases[] = {
        {1, 1219, {"info"}, a_},
        {2, 1219, {}, nullptr},
        {4, 1224, {"compare"}, docwin_},
        {3, 1224, {}, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command * 10 + c.line);
        g_heard = Heard{};
        SelectOnly({c.line});
        Command(c.command);
        EXPECT_EQ(g_heard.calls, c.heard);
        EXPECT_EQ(g_heard.object, c.object);
    }
    // Done separately because the table has no column for the window. The handler notes it during
    // the call, as the record is not valid any longer.
    g_heard = Heard{};
    SelectOnly({1});
    Command(1219);
    EXPECT_EQ(g_heard.guiWindow, window_) << "with the layers window's GUI record";
}

TEST_F(LayersWindowTest, ConsolidateMergesTheSelectedEditLayersIntoTheFirstUnlessStopped) {
    if (vx::later::Get().elements.createEditData == vx::later::StandIns().elements.createEditData)
        GTEST_SKIP() << "the element library's record is not in force in this process";
    // Made by DOC_CreateNewLayer so that the layers carry edit data to merge. They are shown in
    // the window like those made by Add.
    auto edit = [&](int32_t kind) {
        OBJ_Object* layer = DOC_CreateNewLayer(kind, 3);
        auto* after = reinterpret_cast<OBJ_Object*>(DOC_Get(page_, DOC_GET_BEFORE_DELETED, 0, 0));
        EXPECT_EQ(OBJ_InsertObjectTrace(page_, after, layer, VX_HERE), 0);
        ISL_SetViewProperty(docwin_, layer, DOC_VIEW_VISIBLE, 1);
        return layer;
    };
    OBJ_Object* first = edit(3);
    OBJ_Object* second = edit(7);
    if (!ISL_GetProperty(first, DOC_PROP_EDIT_DATA)) GTEST_SKIP() << "no element library";
    VIW_UpdateLayersWin(docwin_, page_);
    ASSERT_EQ(Objects().size(), 5u);
    // The list is raster, a, b, first, second, so these two lines are the new layers, with the
    // intended target on top.
    SelectOnly({3, 4});
    dlg::QueueAnswer(dlg::IDCANCEL);  // stop
    Command(1229);
    EXPECT_EQ(Objects().size(), 5u);
    dlg::QueueAnswer(dlg::IDYES);
    // The selection is not made again: after the stop the list and its two selected lines are as
    // before, and the same command can simply be repeated.
    Command(1229);
    EXPECT_EQ(Objects(), (std::vector<OBJ_Object*>{LineObject(0), a_, b_, first})) << "the list made again";
    EXPECT_NE(DOC_Validate(first, 7, 0, 0), 0) << "the target is marked changed";
    (void)second;
}

TEST_F(LayersWindowTest, WithNoStoredRectangleItOpensCentredOverTheFrame) {
    const auto* s = static_cast<const CFG_InitialWindowSettings*>(CFG_GetDefaults(CFG_INITIAL_WINDOW, 0));
    ASSERT_NE(s, nullptr);
    // The stored order is left, right, top, bottom, and a rectangle counts as stored when both its
    // width and its height are positive. With one stored the window would open there and this test
    // would not apply.
    ASSERT_FALSE(s->layersRect[1] > s->layersRect[0] && s->layersRect[3] > s->layersRect[2]) << "a rectangle stored";
    win::Rect r{}, c{};
    win::GetWindowRect(window_, &r);
    win::GetClientRect(COM_GetFrameWnd(), &c);
    // The client rectangle starts at 0, 0, so its origin has to be converted to the screen before
    // the centres can be compared. The tolerance of 1 covers the halving of odd sizes.
    win::Point o{0, 0};
    win::ClientToScreen(COM_GetFrameWnd(), &o);
    EXPECT_NEAR((r.left + r.right) / 2, o.x + c.right / 2, 1);
    EXPECT_NEAR((r.top + r.bottom) / 2, o.y + c.bottom / 2, 1);
}

TEST_F(LayersWindowTest, ItsRectangleIsStoredOnClosingAndTakenOnOpening) {
    win::SetWindowPos(window_, 0, 40, 50, 300, 200, win::SWP_NOZORDER);
    win::Rect r{};
    win::GetWindowRect(window_, &r);
    // Closing is what stores the rectangle, so the settings are read after this call.
    ASSERT_EQ(VIW_LayersWin(), 0);
    ASSERT_EQ(COM_GetLayersWnd(), VXHANDLE(0));
    const auto* s = static_cast<const CFG_InitialWindowSettings*>(CFG_GetDefaults(CFG_INITIAL_WINDOW, 0));
    ASSERT_NE(s, nullptr);
    // The settings keep left, right, top, bottom, while a window rectangle runs left, top, right,
    // bottom. Mixing up the two orders would bring the window back with a wrong place and size.
    EXPECT_EQ(std::vector<int32_t>(s->layersRect, s->layersRect + 4), (std::vector<int32_t>{r.left, r.right, r.top, r.bottom}));
    ASSERT_EQ(VIW_LayersWin(), 0);
    window_ = COM_GetLayersWnd();
    win::Rect again{}, client{}, list{};
    win::GetWindowRect(window_, &again);
    EXPECT_EQ(again.left, r.left);
    EXPECT_EQ(again.top, r.top);
    EXPECT_EQ(again.right, r.right);
    EXPECT_EQ(again.bottom, r.bottom);
    EXPECT_EQ(VIW_GetInstance(), VXHANDLE(vx::ui::CoreModule())) << "the module its dialog comes from";
    // A tool window: no restore, minimise or maximise.
    for (uint32_t c : {os::menu::SC_RESTORE, os::menu::SC_MINIMIZE, os::menu::SC_MAXIMIZE})
        EXPECT_EQ(os::menu::GetMenuState(os::menu::GetSystemMenu(window_), c, os::menu::MF_BYCOMMAND), uint32_t(-1)) << c;
    // The list fills the client area, also after a new size.
    win::SetWindowPos(window_, 0, 0, 0, 400, 260, win::SWP_NOZORDER | win::SWP_NOMOVE);
    win::GetClientRect(window_, &client);
    win::GetWindowRect(win::GetDlgItem(window_, 1040), &list);
    EXPECT_EQ(list.right - list.left, client.right);
    EXPECT_EQ(list.bottom - list.top, client.bottom);
}

TEST_F(LayersWindowTest, TheRefreshFollowsTheActiveWindowAndAPlainRegisteredListIsOnlyRepainted) {
    // The views' refresh, and the window becoming active (not minimised), after a layer more.
    const struct {
        uint32_t message;
        VXWPARAM wp;
        bool refilled;
    } kCases[] = {{win::WM_COMMAND, 1452, true}, {win::WM_ACTIVATE, 1, true}, {win::WM_ACTIVATE, 1 | (1 << 16), false},
                  {win::WM_ACTIVATE, 0, false}};
    for (const auto& k : kCases) {
        SCOPED_TRACE(k.message * 100000 + k.wp);
        OBJ_Object* more = Add("more", 0x40);
        win::PostMessage(window_, k.message, k.wp, 0);
        win::PumpMessages();
        // The new layer stands last in the page, so it is the last line exactly when the list was
        // made again.
        EXPECT_EQ(Objects().back() == more, k.refilled);
        // Brings the list up to date in the passes that did not refill, so that the next pass
        // again differs by just one layer.
        VIW_UpdateLayersWin(docwin_, page_);
    }
    OBJ_Object* c = Add("c", 0x40);
    VIW_UpdateLayersWin(docwin_, page_);
    // Another list in the window's place: the layers window's own list is left as it was.
    VXHANDLE plain = win::CreateWindowEx(0, "LISTBOX", "", win::WS_CHILD, 0, 0, 50, 50, window_, 0, 0, nullptr);
    ASSERT_NE(plain, 0u);
    // The refill goes to whatever window is registered. A plain list box there is not a layers
    // window, so the update must not fill it, and the real list must not gain the layer "d"
    // either.
    COM_SetLayersWnd(plain);
    Add("d", 0x40);
    VIW_UpdateLayersWin(docwin_, page_);
    EXPECT_EQ(Objects().back(), c);
    COM_SetLayersWnd(window_);
    VIW_UpdateLayersWin(docwin_, page_);
    // Raster, a and b, one layer from each of the four passes, then c and d.
    EXPECT_EQ(Objects().size(), 9u);
}

// The label as DrawText shows it in the list's font, on white, 23 pixels in.
Pixels LabelAlone(const char* text, int32_t w, int32_t h) {
    bmp::HDC dc = bmp::CreateCompatibleDC(0);
    bmp::BitmapInfoHeader hd{};
    // The negative height makes the bitmap top-down, so row 0 is the top row, as in the picture
    // taken of the list.
    hd.width = w, hd.height = -h, hd.bitCount = 32;
    void* bits = nullptr;
    bmp::HBITMAP b = bmp::CreateDIBSection(dc, &hd, nullptr, 0, &bits);
    os::Handle old = bmp::SelectObject(dc, b);
    os::gdi::Rect all{0, 0, w, h};
    os::gdi::HBRUSH white = os::gdi::CreateSolidBrush(0xFFFFFF);
    os::gdi::FillRect(dc, &all, white);
    os::gdi::DeleteObject(white);
    os::gdi::SetBkMode(dc, os::gdi::TRANSPARENT);
    const auto* sys = static_cast<const CFG_SystemSettings*>(CFG_GetDefaults(CFG_SYSTEM, 0));
    // The font height follows the line height, less 6 but at least 10: a line of 20 pixels gives
    // 14, one of 14 pixels gives 10.
    auto font = os::font::CreateFontA(std::max(std::abs(h - 6), 10), 0, 0, 0, os::font::FW_NORMAL, 0, 0, 0, 1,
                                      os::font::OUT_TT_PRECIS, 0, 0, os::font::VARIABLE_PITCH | os::font::FF_SWISS,
                                      sys ? sys->dialogBoxFontFace : "");
    os::Handle oldFont = os::gdi::SelectObject(dc, font);
    os::gdi::Rect r{23, 0, w, h};
    // DT_NOPREFIX draws an ampersand as it stands. The reference is therefore given the plain
    // "A&B", the text that the window's doubled form has to end up showing.
    os::font::DrawTextA(dc, text, -1, &r, os::font::DT_SINGLELINE | os::font::DT_VCENTER | os::font::DT_NOPREFIX);
    // The old objects are selected back before the font and the bitmap are deleted, since an
    // object must not be deleted while a device context holds it. The pixels are read in between,
    // while the bitmap is still selected.
    os::gdi::SelectObject(dc, oldFont);
    os::gdi::DeleteObject(font);
    Pixels p = SurfaceOf(dc);
    bmp::SelectObject(dc, old);
    bmp::DeleteObject(b);
    bmp::DeleteDC(dc);
    return p;
}
// The pixels are copied row by row from the top, so two crops of equal size compare position by
// position. The caller keeps the rectangle inside the source picture.
Pixels Crop(const Pixels& from, int32_t x, int32_t y, int32_t w, int32_t h) {
    Pixels p;
    p.w = w, p.h = h;
    for (int32_t j = 0; j < h; j++)
        for (int32_t i = 0; i < w; i++) p.ink.push_back(from.At(x + i, y + j));
    return p;
}

TEST_F(LayersWindowTest, EachLineShowsItsMarkAndItsLabelWithTheAmpersandItself) {
    GiveSubLayers();
    Add("A&B", 0x40);
    VIW_UpdateLayersWin(docwin_, page_);
    SelectOnly({1});
    Command(1225);
    // A selected line would not be drawn as plain text on white and could not match the reference.
    Send(win::LB_SETSEL, 0, -1);
    // Layer b is hidden to get a line without a mark, which serves as the blank below.
    ISL_SetViewProperty(docwin_, b_, DOC_VIEW_VISIBLE, 0);
    win::InvalidateRect(list_, nullptr, true);
    win::UpdateWindow(list_);
    const Pixels shown = WindowPixels(list_);
    ASSERT_GT(shown.w, 60);
    auto line = [&](int32_t i) {
        win::Rect r{};
        EXPECT_NE(Send(win::LB_GETITEMRECT, VXWPARAM(i), VXLPARAM(&r)), -1);
        return r;
    };
    // The labels from 23 pixels in: an expanded layer's "-", the ampersand as itself, the
    // sub-layer's indent.
    const struct {
        int32_t line;
        const char* label;
        int32_t from;  // clear of the mark
    } kLabels[] = {{1, "-a", 23}, {2, "    kerb", 32}, {4, " b", 23}, {5, " A&B", 23}};
    // The mark of a layer line lies left of pixel 23. A sub-layer's starts 10 pixels further in
    // and is 22 wide, so for "kerb" the comparison begins at 32. The same columns are cut from
    // both pictures.
    for (const auto& c : kLabels) {
        SCOPED_TRACE(c.label);
        const win::Rect r = line(c.line);
        const int32_t w = std::min(shown.w, 200), h = r.bottom - r.top;
        EXPECT_EQ(Crop(shown, c.from, r.top, w - c.from, h), Crop(LabelAlone(c.label, w, h), c.from, 0, w - c.from, h));
    }
    // The marks: the current raster layer's differs from a shown layer's, a hidden layer has
    // none, and a sub-layer's stands 10 pixels further in.
    // The marks' colours are neither black nor white: their own 32-bit pixels.
    std::vector<uint8_t> rows;
    int32_t sw = 0, sh = 0;
    uint32_t bits = 0;
    bmp::HDC dc = bmp::GetDC(list_);
    ASSERT_TRUE(os::gdi::GetSurfaceBits(dc, &rows, &sw, &sh, &bits));
    bmp::ReleaseDC(list_, dc);
    ASSERT_EQ(bits, 32u);
    // The 22-pixel wide strip at x over the full height of the line, as colour values. A pixel's
    // offset is (y * width + x) * 4, which holds only for the 32 bits asserted above. The top byte
    // is masked off because it is not part of the colour.
    const auto mark = [&](int32_t i, int32_t x) {
        const win::Rect r = line(i);
        std::vector<uint32_t> px;
        for (int32_t y = r.top; y < r.bottom; y++)
            for (int32_t k = x; k < x + 22; k++) {
                uint32_t v = 0;
                memcpy(&v, rows.data() + (size_t(y) * sw + k) * 4, 4);
                px.push_back(v & 0xFFFFFF);
            }
        return px;
    };
    // All white, and as large as a real strip, so that an unequal result comes from the pixels and
    // not from the size.
    const std::vector<uint32_t> blank(mark(4, 0).size(), 0xFFFFFF);
    EXPECT_EQ(mark(4, 0), blank) << "hidden";
    EXPECT_NE(mark(1, 0), blank);
    EXPECT_NE(mark(0, 0), mark(1, 0));
    EXPECT_EQ(mark(2, 10), mark(1, 0)) << "the same mark, further in";
}

TEST_F(LayersWindowTest, ThePopupGreysWhatADynamicLayerCannotDoAndOffersNoActivityIn3D) {
    namespace m = os::menu;
    OBJ_Object* dynamic = DOC_CreateLayer("dyn", nullptr, DOC_LOADED, 0, 12, 3);
    ASSERT_NE(dynamic, nullptr);
    auto* after = reinterpret_cast<OBJ_Object*>(DOC_Get(page_, DOC_GET_BEFORE_DELETED, 0, 0));
    ASSERT_EQ(OBJ_InsertObjectTrace(page_, after, dynamic, VX_HERE), 0);
    ISL_SetProperty(dynamic, DOC_PROP_PERMISSIONS, 0x50);
    ISL_SetViewProperty(docwin_, dynamic, DOC_VIEW_VISIBLE, 1);
    // Layer a gets the same permissions as the dynamic layer, so what differs between their menus
    // comes from the kind and not from the bits.
    ISL_SetProperty(a_, DOC_PROP_PERMISSIONS, 0x50);
    VIW_UpdateLayersWin(docwin_, page_);
    ASSERT_EQ(LineObject(3), dynamic);
    const std::vector<uint32_t> all = {1222, 1214, 1223, 1213, 1215, 1221, 1219};
    // Entries kept, a "~" after a greyed one; separators only between entries.
    const auto offered = [&](int32_t line) {
        SelectOnly({line});
        m::HMENU menu = m::CreatePopupMenu();
        m::AppendMenu(menu, m::MF_SEPARATOR, 0, "");
        for (uint32_t id : all) {
            m::AppendMenu(menu, m::MF_STRING, id, "x");
            if (id == 1223 || id == 1221) m::AppendMenu(menu, m::MF_SEPARATOR, 0, "");
        }
        vx::views::TrimLayersPopup(menu);
        std::string out;
        for (int i = 0, n = m::GetMenuItemCount(menu); i < n; i++) {
            const uint32_t state = m::GetMenuState(menu, uint32_t(i), m::MF_BYPOSITION);
            out += (state & m::MF_SEPARATOR) ? std::string("|") : std::to_string(m::GetMenuItemID(menu, i));
            out += (state & m::MF_GRAYED) ? "~ " : " ";
        }
        m::DestroyMenu(menu);
        return out;
    };
    // Both layers are shown and neither is current, so show (1214) and deactivate (1223) are gone.
    // For the dynamic layer activate, colour and move stay in the menu but greyed, while hide and
    // info remain usable.
    EXPECT_EQ(offered(3), "1222 | 1213~ 1215~ 1221~ | 1219 ");
    EXPECT_EQ(offered(1), "1222 | 1213 1215 1221 | 1219 ");
    // A bilevel raster takes a colour.
    EXPECT_EQ(offered(0), "1222 1223 | 1215 1221 | 1219 ");
    // On a 3D page in 3D mode 1 neither activity command.
    vx::later::Views v = vx::later::Get().views;
    v.is3D = Always3D;
    vx::later::Set(v);
    ISL_SetViewProperty(docwin_, page_, DOC_VIEW_3D_MODE, 1);
    EXPECT_EQ(offered(1), "1222 | 1215 1221 | 1219 ");
}

TEST_F(LayersWindowTest, CommandsWaitWhileTheFrameIsDisabledOrTheWindowIsInAnotherMode) {
    vx::views::DocwinRecord* d = vx::views::Docwin(docwin_);
    ASSERT_NE(d, nullptr);
    // Kept so that the window's own mode is back directly after each command, before the result is
    // checked.
    const uint32_t bits = d->modeBits;
    const VXHANDLE frame = COM_GetFrameWnd();
    const struct {
        bool frameEnabled;
        uint32_t mode;
        bool obeyed;
    } kCases[] = {{true, 0, true}, {true, 16, true}, {true, 4, false}, {false, 0, false}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.mode * 2 + c.frameEnabled);
        // A pass that was obeyed leaves the layer hidden. It is shown again here so that each pass
        // starts alike and a hidden layer means that this command was carried out.
        ISL_SetViewProperty(docwin_, a_, DOC_VIEW_VISIBLE, 1);
        SelectOnly({1});
        d->modeBits = c.mode;
        if (frame) win::EnableWindow(frame, c.frameEnabled);
        Command(1222);
        d->modeBits = bits;
        if (frame) win::EnableWindow(frame, true);
        // An obeyed hide leaves the layer invisible, hence the negation.
        EXPECT_EQ(Visible(a_), !c.obeyed);
    }
}

TEST_F(LayersWindowTest, ASolidModelPageInTheKernelsOwnRenderOffersNoMenuAndIgnoresTheDoubleClick) {
    ConfigurePopup();
    const auto* three = static_cast<const CFG_3DSettings*>(CFG_GetDefaults(CFG_3D, 0));
    ASSERT_NE(three, nullptr);
    // A copy, because the passes store changed settings and the original values have to be put
    // back at the end.
    const CFG_3DSettings saved = *three;
    const int32_t format = int32_t(ISL_GetProperty(page_, DOC_PROP_FORMAT));
    win::Rect r{};
    ASSERT_NE(Send(win::LB_GETITEMRECT, 1, VXLPARAM(&r)), -1);
    const VXLPARAM at = VXLPARAM((uint32_t(uint16_t(r.top + 1)) << 16) | uint16_t(r.left + 30));
    // The first row is the one combination that offers nothing. Each of the others differs from it
    // in exactly one value (the render setting, the mode, the format), which shows that all three
    // conditions must hold together.
    const struct {
        int32_t format, mode, nativeRender;
        bool offered;
    } kCases[] = {
        {0x4800000, 1, 0, false},
        {0x4800000, 1, 1, true},
        {0x4800000, 0, 0, true},
        {0x4000000, 1, 0, true},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(std::to_string(c.format) + " " + std::to_string(c.mode) + " " + std::to_string(c.nativeRender));
        ISL_SetProperty(page_, DOC_PROP_FORMAT, c.format);
        ISL_SetViewProperty(docwin_, page_, DOC_VIEW_3D_MODE, c.mode);
        CFG_3DSettings s = saved;
        s.nativeAcisRender = c.nativeRender;
        CFG_SetDefaults(CFG_3D, &s, 0);
        ISL_SetViewProperty(docwin_, a_, DOC_VIEW_VISIBLE, 1);
        Send(win::LB_SETSEL, 0, -1);
        os::menu::QueuePopupAnswer(1222);
        win::PostMessage(list_, win::WM_RBUTTONDOWN, win::MK_RBUTTON, at);
        win::PumpMessages();
        // In the first pass no menu opens and the answer stays queued; the next pass would take it
        // in place of its own.
        os::menu::ClearPopupAnswers();
        EXPECT_EQ(Visible(a_), !c.offered) << "the menu's hide";
        // The menu's hide may have worked just before. The double click toggles, so it has to
        // start from a shown layer for the same expectation to hold.
        ISL_SetViewProperty(docwin_, a_, DOC_VIEW_VISIBLE, 1);
        win::SendMessage(window_, win::WM_COMMAND, VXWPARAM(1040 | (2 << 16)), VXLPARAM(list_));
        EXPECT_EQ(Visible(a_), !c.offered) << "the double click";
    }
    // The page's format and the settings are put back, so that closing the window and the tests
    // that follow don't see the values of the last pass.
    CFG_SetDefaults(CFG_3D, &saved, 0);
    ISL_SetProperty(page_, DOC_PROP_FORMAT, format);
}

} // namespace
} // namespace viwtest
