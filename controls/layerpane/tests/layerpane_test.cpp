// The layers window over a real document window: the lines of the page's layers and their
// states, double-click hiding and showing a layer, binding again, the link with the view,
// the menu pruning rules as a table and through the configured menu, and a scan hidden and
// shown again in the view's repaint.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdio>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "ctl_test_engine.h"
#include "fake_view.h"
#include "layerpane_control.h"
#include "os/bitmap.h"
#include "os/dialog.h"
#include "os/folders.h"
#include "os/gdi.h"
#include "os/menu.h"
#include "os/window.h"
#include "vx/later.h"
#include "vx/viw.h"
#include "vx/cfg.h"
#include "vx/cfg_rec.h"
#include "vx/com.h"
#include "vx/doc.h"
#include "vx/impl.h"
#include "vx/isl.h"
#include "vx/obj.h"

namespace {

using namespace os::com;
using namespace vx::layerpane;
namespace win = os::window;

// Registered while globals are initialised, so the environment is in place before the first test
// runs. googletest takes ownership of the pointer; nothing here may delete it.
const auto* const g_engine = ::testing::AddGlobalTestEnvironment(new vx::ctltest::EngineHeld("layerpane"));

// Every message goes to the default handling, so the frame and the child add no behaviour of their
// own to what the tests observe.
intptr_t FrameProc(win::HWND w, uint32_t m, uintptr_t wp, intptr_t lp) { return win::DefWindowProc(w, m, wp, lp); }

// Builds one document per test (root, page, three layers), a document window in the left part of a
// frame and the control in the right part. The tests act on the control by list box messages and
// then ask the document window, so both sides of the link are checked.
class LayersWinTest : public ::testing::Test {
protected:
    void SetUp() override {
        RegisterTypeLib(&QUORELLAYERSWINLib_Library());
        win::RegisterClass("VxLayersFrame", FrameProc);
        frame_ = win::CreateWindow("VxLayersFrame", "frame", 0, 0, win::Rect{0, 0, 800, 600}, true);
        // The child takes columns 0 to 500 of the frame and the control is later activated at 500
        // to 700, so the two never overlap.
        child_ = win::CreateWindowEx(0, "VxLayersFrame", "", win::WS_CHILD | win::WS_VISIBLE, 0, 0, 500, 400, frame_,
                                     1, 0, nullptr);
        root_ = DOC_CreateNewDocument("layers");
        // A failing ASSERT leaves SetUp at once. googletest then skips the test body but still
        // runs TearDown, which is why TearDown tests each handle and pointer before using it.
        ASSERT_NE(root_, nullptr);
        page_ = DOC_CreateNewPage();
        ASSERT_EQ(OBJ_InsertObjectTrace(root_, nullptr, page_, __FILE__, __LINE__), 0);
        const char* names[] = {"scan", "notes", "redline"};
        // Sized beforehand because the loop below fills it from index 2 down to 0.
        layers_.resize(3);
        // Each goes in at the front: the last made is the first layer.
        for (int i = 2; i >= 0; --i) {
            // Only "scan" is a raster layer. The tests depend on this: layers_[0] becomes active
            // through the raster property and layers_[2] through the edit property.
            OBJ_Object* layer = DOC_CreateNewLayer(i == 0 ? DOC_LAYER_RASTER : 2, 0);
            ASSERT_NE(layer, nullptr);
            ISL_SetProperty(layer, DOC_PROP_NAME, VXLPARAM(names[i]));
            // The two bits are added to what the layer already has. Without them the menu rules
            // would take show, hide and activate away, as the third row of the pruning table
            // shows.
            ISL_SetProperty(layer, DOC_PROP_PERMISSIONS,
                            ISL_GetProperty(layer, DOC_PROP_PERMISSIONS) | kMayShowHide | kMayActivate);
            ASSERT_EQ(OBJ_InsertObjectTrace(page_, nullptr, layer, __FILE__, __LINE__), 0);
            layers_[size_t(i)] = layer;
        }
        ASSERT_EQ(VIW_CreateDocwin(child_, &docwin_), 0);
        // The added reference is taken before the window is bound to the page; TearDown destroys
        // the window first and the root after it, as two separate steps.
        OBJ_AddReferenceTrace(root_, __FILE__, __LINE__);
        ASSERT_EQ(VIW_BindDocToDocwin(docwin_, page_), 0);
        // Each layer is shown in this window explicitly, which gives the tests their starting
        // states of 1; the next statement lifts "scan" to 2 by making it active.
        for (OBJ_Object* l : layers_) VIW_ShowLayer(docwin_, l);
        ISL_SetViewProperty(docwin_, page_, DOC_VIEW_ACTIVE_RASTER_LAYER, VXLPARAM(layers_[0]));
        // The fake view hands out the document window by its id, so this has to be set before a
        // test binds the control to the view.
        view_.docwinId = OBJ_GetObjectIDTrace(docwin_, __FILE__, __LINE__);
        ASSERT_EQ(CreateObject<LayersWin>(nullptr, IID_IQuorelLayersWin, control_.put_void()), S_OK);
        // A second interface on the same object, used for activation and the window handle. This
        // local pointer goes at the end of SetUp, so control_ is the one the fixture keeps.
        Ptr<os::activex::IVxControl> site = control_.As<os::activex::IVxControl>(os::activex::IID_IVxControl);
        ASSERT_TRUE(site);
        ASSERT_EQ(site->Activate(frame_, win::Rect{500, 0, 700, 300}), S_OK);
        list_ = site->Window();
        ASSERT_NE(list_, win::HWND(0));
    }
    // The reverse of SetUp: the control goes first, while the document window, the layers and the
    // frame it refers to still exist.
    void TearDown() override {
        control_.reset();
        if (docwin_) OBJ_DestroyObjectTrace(docwin_, __FILE__, __LINE__);
        if (root_) OBJ_DestroyObjectTrace(root_, __FILE__, __LINE__);
        if (frame_) win::DestroyWindow(frame_);
        const TypeLibDesc& d = QUORELLAYERSWINLib_Library();
        UnRegisterTypeLib(d.libid, d.major, d.minor, d.lcid);
        // The class counts its living objects. A count other than 0 here means some reference to
        // the control was not given back during the test.
        EXPECT_EQ(LayersWin::live, 0);
    }
    // The inner cast names the interface and the outer one goes down to the class, adjusting the
    // address if that base is not at its start. Tests need the class for Texts, States, Records
    // and Command.
    LayersWin* Control() const { return static_cast<LayersWin*>(static_cast<IQuorelLayersWin*>(control_.get())); }
    // Asks the document window itself, not the control, so a test can tell a real change in the
    // view from a change in the control's own list.
    bool ShownInView(OBJ_Object* layer) const { return ISL_GetViewProperty(docwin_, layer, DOC_VIEW_VISIBLE) != 0; }
    Ptr<IQuorelLayersWin> control_;
    vx::ctltest::FakeView view_;
    win::HWND frame_ = 0, child_ = 0, list_ = 0;
    OBJ_Object* root_ = nullptr;
    OBJ_Object* page_ = nullptr;
    OBJ_Object* docwin_ = nullptr;
    // The index equals the line number in the list: 0 scan, 1 notes, 2 redline.
    std::vector<OBJ_Object*> layers_;
};

// Establishes the states the other tests use: 2 for the active layer, 1 for a layer that is shown,
// 0 for a hidden one.
TEST_F(LayersWinTest, ThreeLayersGiveThreeLinesWithTheActiveOneInStateTwo) {
    ASSERT_EQ(control_->BindToViewControl(&view_), S_OK);
    EXPECT_EQ(win::HWND(COM_GetLayersWnd()), list_);
    // A line is six blanks, a sign and the layer's name. The plus marks a line that is not
    // expanded.
    EXPECT_EQ(Control()->Texts(), (std::vector<std::string>{"      +scan", "      +notes", "      +redline"}));
    EXPECT_EQ(Control()->States(), (std::vector<int32_t>{2, 1, 1}));
    // One bind makes exactly one link call, carrying the list's window handle and true;
    // destruction later adds a call with false.
    ASSERT_EQ(view_.links.size(), 1u);
    EXPECT_EQ(view_.links[0], std::make_pair(uint32_t(list_), true));
    // A layer hidden behind the window's back is caught up with at the next paint.
    VIW_HideLayer(docwin_, layers_[2]);
    // Invalidating only marks the area as needing paint; UpdateWindow has it painted before
    // returning, so the states can be compared straight away.
    win::InvalidateRect(list_, nullptr, true);
    win::UpdateWindow(list_);
    EXPECT_EQ(Control()->States(), (std::vector<int32_t>{2, 1, 0}));
}

TEST_F(LayersWinTest, DoubleClickHidesTheLayerInTheViewAndShowsItAgain) {
    ASSERT_EQ(control_->BindToViewControl(&view_), S_OK);
    ASSERT_TRUE(ShownInView(layers_[1]));
    const intptr_t point = (8 + 16) << 16 | 30; // on the second line
    win::SendMessage(list_, win::WM_LBUTTONDOWN, win::MK_LBUTTON, point);
    win::SendMessage(list_, win::WM_LBUTTONUP, 0, point);
    win::SendMessage(list_, win::WM_LBUTTONDBLCLK, win::MK_LBUTTON, point);
    // The view and the control's state are checked with no forced paint between, so the
    // double-click itself has to update both.
    EXPECT_FALSE(ShownInView(layers_[1]));
    EXPECT_EQ(Control()->States()[1], 0);
    win::SendMessage(list_, win::WM_LBUTTONDBLCLK, win::MK_LBUTTON, point);
    EXPECT_TRUE(ShownInView(layers_[1]));
    // Back to 1 and not 2, because "notes" is shown but is not the active layer.
    EXPECT_EQ(Control()->States()[1], 1);
}

TEST_F(LayersWinTest, ActiveOnTheActiveLayerLeavesThePageWithout) {
    ASSERT_EQ(control_->BindToViewControl(&view_), S_OK);
    win::SendMessage(list_, win::LB_SETSEL, 1, 0);
    win::SendMessage(list_, win::LB_SETCARETINDEX, 0, 0);
    win::SendMessage(list_, LAYER_ACTIVE, 0, 0);
    // Zero means the page has no active raster layer. The layer itself stays visible, so its state
    // falls from 2 to 1 and not to 0.
    EXPECT_EQ(ISL_GetViewProperty(docwin_, page_, DOC_VIEW_ACTIVE_RASTER_LAYER), 0);
    EXPECT_EQ(Control()->States()[0], 1);
    // Another layer made active: the edit layer, shown, in state 2.
    win::SendMessage(list_, win::LB_SETSEL, 0, -1);
    win::SendMessage(list_, win::LB_SETSEL, 1, 2);
    win::SendMessage(list_, win::LB_SETCARETINDEX, 2, 0);
    // Hidden on purpose beforehand: the command must then both show the layer and make it active
    // to reach state 2.
    VIW_HideLayer(docwin_, layers_[2]);
    win::SendMessage(list_, LAYER_ACTIVE, 0, 0);
    EXPECT_EQ(ISL_GetViewProperty(docwin_, page_, DOC_VIEW_ACTIVE_EDIT_LAYER), VXLPARAM(layers_[2]));
    EXPECT_TRUE(ShownInView(layers_[2]));
    EXPECT_EQ(Control()->States()[2], 2);
}

TEST_F(LayersWinTest, BindingAgainRegistersAgainAndDestructionUnlinks) {
    ASSERT_EQ(control_->BindToViewControl(&view_), S_OK);
    ASSERT_EQ(control_->BindToViewControl(nullptr), S_OK);
    // The fake view starts with a count of 1, so this value proves that binding to null gave back
    // the control's reference.
    EXPECT_EQ(view_.refs, 1);
    // The registered handle is wiped so that the check after the next bind can only pass if
    // binding writes it again.
    COM_SetLayersWnd(0);
    ASSERT_EQ(control_->BindToViewControl(&view_), S_OK);
    EXPECT_EQ(win::HWND(COM_GetLayersWnd()), list_);
    EXPECT_EQ(Control()->Texts().size(), 3u);
    // Releases the control inside the test so that its destruction can be observed; the reset in
    // TearDown then finds an empty pointer.
    control_.reset();
    ASSERT_FALSE(view_.links.empty());
    // The fake view collects the link calls in order, so the last entry is the one made by the
    // destructor.
    EXPECT_EQ(view_.links.back(), std::make_pair(uint32_t(list_), false)) << "unlinked at destruction";
    EXPECT_EQ(COM_GetLayersWnd(), VXHANDLE(0));
    EXPECT_EQ(view_.refs, 1);
}

// The UI configuration's layers popup (1) with the layer commands from the menu bar's pool:
// what the selection rules out is not in the menu, so choosing it does nothing.
TEST_F(LayersWinTest, TheRightClickMenuRunsWhatTheSelectionAllows) {
    auto* sys = static_cast<CFG_SystemSettings*>(CFG_GetDefaults(CFG_SYSTEM, 0));
    ASSERT_NE(sys, nullptr);
    // Copied into a string because the field is overwritten below and must be put back at the end
    // of the test.
    const std::string keptProfile = sys->interfaceProfileFile;
    const std::string dir = vx::ctltest::EngineHeld::dir;
    {
        // The stream lives in its own block, so the text is flushed and closed before
        // CFG_ReadUIConfig runs.
        std::ofstream src(dir + "/ui.src");
        src << "section menubar\n";
        // Each command gets an entry of two lines in the menu bar section: 1213 gives a line with
        // "c1213" and a line with 1213. The layers popup written afterwards refers to commands by
        // these ids, so an id it uses must be in this list.
        for (int id : {1213, 1214, 1215, 1219, 1221, 1222, 1223, 1224, 1225, 1226, 1227, 1228, 1229})
            src << "  90 \"c" << id << "\"\n  92 " << id << "\n";
        src << "  100 \"Edit\"\n  103 1001\n  101 1\n  102 1222\nend\nsection 120\n  100 \"Layers\"\n";
        for (int id : {1222, 1228, 1227, -2, 1213, 1223, 1215})
            src << "  102 " << id << "\n";
        src << "end\n";
    }
    // The length is bounded by the field itself, so a long directory name is cut and still
    // terminated.
    std::snprintf(sys->interfaceProfileFile, sizeof sys->interfaceProfileFile, "%s", (dir + "/ui.cfg").c_str());
    ASSERT_EQ(CFG_ReadUIConfig(), 0);
    ASSERT_NE(CFG_GetPopupMenu(1), nullptr);
    ASSERT_EQ(control_->BindToViewControl(&view_), S_OK);
    // Counted after the configuration is loaded, so the menus that belong to it are not taken for
    // ones left behind by a right-click.
    const size_t menus = os::menu::MenuCount();
    auto choose = [&](uint32_t answer) {
        win::SendMessage(list_, win::LB_SETSEL, 0, -1);
        win::SendMessage(list_, win::LB_SETSEL, 1, 1);
        win::SendMessage(list_, win::LB_SETCARETINDEX, 1, 0);
        os::menu::QueuePopupAnswer(answer);
        win::SendMessage(list_, win::WM_RBUTTONDOWN, win::MK_RBUTTON, intptr_t((8 + 16) << 16 | 30));
    };
    // For a single selected line the toggle command is pruned, as in the first row of the table
    // test, so the queued answer matches no entry and the layer stays shown.
    choose(LAYER_TOGGLE);
    EXPECT_TRUE(ShownInView(layers_[1])) << "toggle is not offered for one line";
    choose(LAYER_HIDE);
    EXPECT_FALSE(ShownInView(layers_[1]));
    EXPECT_EQ(Control()->States()[1], 0);
    choose(LAYER_HIDE);
    EXPECT_FALSE(ShownInView(layers_[1])) << "hide is not offered for a hidden layer";
    choose(LAYER_SHOW);
    EXPECT_TRUE(ShownInView(layers_[1]));
    EXPECT_EQ(Control()->States()[1], 1);
    EXPECT_EQ(os::menu::MenuCount(), menus) << "each menu destroyed after it was tracked";
    // Drops answers still queued, so that a menu opened by a later test does not receive them.
    os::menu::ClearPopupAnswers();
    // The settings record is shared by the whole process; the old path is put back and the
    // configuration read again for the tests that follow.
    std::snprintf(sys->interfaceProfileFile, sizeof sys->interfaceProfileFile, "%s", keptProfile.c_str());
    CFG_ReadUIConfig();
}

// The engine's colour popup over the selected lines: a cancel changes nothing, a colour
// chosen becomes the override of every selected layer and of none other.
TEST_F(LayersWinTest, TheColourPopupColoursTheSelectedLayers) {
    ASSERT_EQ(control_->BindToViewControl(&view_), S_OK);
    // The two layers start with different colours, so an override that reaches the wrong line
    // shows up in the checks.
    ISL_SetViewProperty(docwin_, layers_[1], DOC_VIEW_COLOUR, 0x00FF00);
    ISL_SetViewProperty(docwin_, layers_[0], DOC_VIEW_COLOUR, 0x123456);
    win::SendMessage(list_, win::LB_SETSEL, 0, -1);
    win::SendMessage(list_, win::LB_SETSEL, 1, 1);
    win::SendMessage(list_, win::LB_SETSEL, 1, 2);
    win::SendMessage(list_, win::LB_SETCARETINDEX, 1, 0);
    namespace dlg = os::dialog;
    // Answers are queued before the command because the popup runs inside it. Click(2) is the
    // standard cancel button id.
    dlg::QueueDialogAnswer(dlg::DialogAnswer("SELECTCOLOURPOPUP").Click(2));
    win::SendMessage(list_, LAYER_COLOUR, 0, 0);
    EXPECT_EQ(ISL_GetViewProperty(docwin_, layers_[1], DOC_VIEW_COLOUR), 0x00FF00) << "cancelled";
    // The popup's third line is red.
    dlg::QueueDialogAnswer(dlg::DialogAnswer("SELECTCOLOURPOPUP").SelectIndex(661, 2));
    win::SendMessage(list_, LAYER_COLOUR, 0, 0);
    EXPECT_EQ(ISL_GetViewProperty(docwin_, layers_[1], DOC_VIEW_COLOUR), 0x0000FF);
    EXPECT_EQ(ISL_GetViewProperty(docwin_, layers_[2], DOC_VIEW_COLOUR), 0x0000FF);
    EXPECT_EQ(ISL_GetViewProperty(docwin_, layers_[0], DOC_VIEW_COLOUR), 0x123456) << "an unselected line keeps its colour";
    dlg::ClearDialogAnswers();
}

TEST_F(LayersWinTest, ConsolidateMergesTheSelectedEditLayersIntoTheFirst) {
    std::vector<OBJ_Object*> edits;
    for (int32_t kind : {3, 7}) {
        OBJ_Object* layer = DOC_CreateNewLayer(kind, 3);
        ASSERT_NE(layer, nullptr);
        ISL_SetProperty(layer, DOC_PROP_PERMISSIONS, ISL_GetProperty(layer, DOC_PROP_PERMISSIONS) | kMayShowHide);
        ASSERT_EQ(OBJ_InsertObjectTrace(page_, layers_.back(), layer, __FILE__, __LINE__), 0);
        edits.push_back(layer);
    }
    // Without edit data on the new layers there is nothing to merge, so the test is skipped and
    // not failed.
    if (!ISL_GetProperty(edits[0], DOC_PROP_EDIT_DATA)) GTEST_SKIP() << "no element library";
    ASSERT_EQ(control_->BindToViewControl(&view_), S_OK);
    ASSERT_EQ(Control()->Texts().size(), 5u);
    win::SendMessage(list_, win::LB_SETSEL, 0, -1);
    win::SendMessage(list_, win::LB_SETSEL, 1, 3);
    win::SendMessage(list_, win::LB_SETSEL, 1, 4);
    OBJ_Object* target = Control()->Records()[3].layer;
    ASSERT_TRUE(target == edits[0] || target == edits[1]);
    // A baseline: the target is unmodified before the command, so a nonzero answer afterwards
    // comes from the consolidation.
    EXPECT_EQ(DOC_Validate(target, 7, 0, 0), 0);
    win::SendMessage(list_, LAYER_CONSOLIDATE, 0, 0);
    EXPECT_NE(DOC_Validate(target, 7, 0, 0), 0) << "the first selected is the target, marked modified";
}

// Checks the pruning as a plain function of facts about the selection, with no window, document or
// menu involved.
TEST(LayersMenu, PruningTable) {
    // Makes a layer line that has edit data; the arguments set what varies from row to row, and
    // fields not set keep the defaults of LineFacts.
    auto engine = [](bool shown, bool expanded, bool carries, uint32_t flags, bool active = false) {
        LineFacts l;
        l.shown = shown;
        l.expanded = expanded;
        l.carriesCad = carries;
        l.flags = flags;
        l.alreadyActive = active;
        l.hasEditData = true;
        return l;
    };
    LineFacts cad;
    cad.cad = true;
    cad.shown = true;
    LineFacts rasterMany = engine(true, false, false, kMayShowHide | kMayActivate);
    rasterMany.raster = true;
    rasterMany.colours = 4;
    const uint32_t all = kMayShowHide | kMayActivate;
    struct Row {
        const char* name;
        MenuFacts facts;
        std::set<uint32_t> removed;
    };
    // Each set is the exact list of removed commands, so one too many fails like one too few. In
    // the first row the layer is shown, so show goes and hide stays; it is not active, so inactive
    // goes; it carries no CAD layers and is not expanded, so expand, display and contract go; one
    // line alone loses toggle and consolidate.
    const std::vector<Row> table = {
        {"one shown layer, no CAD layers",
         {{engine(true, false, false, all)}, 3, false},
         {LAYER_TOGGLE, LAYER_CONSOLIDATE, LAYER_EXPAND, LAYER_CONTRACT, LAYER_DISPLAY, LAYER_SHOW, LAYER_INACTIVE}},
        {"the only line, hidden, active already, expanded",
         {{engine(false, true, true, all, true)}, 1, false},
         {LAYER_TOGGLE, LAYER_COMPARE, LAYER_MOVE, LAYER_EXPAND, LAYER_HIDE, LAYER_ACTIVE}},
        {"a layer that may not be shown, hidden or made active",
         {{engine(true, false, true, 0)}, 2, false},
         {LAYER_TOGGLE, LAYER_CONTRACT, LAYER_DISPLAY, LAYER_SHOW, LAYER_HIDE, LAYER_ACTIVE}},
        {"a CAD layer line",
         {{cad}, 4, false},
         {LAYER_TOGGLE, LAYER_CONTRACT, LAYER_DISPLAY, LAYER_SHOW, LAYER_ACTIVE, LAYER_INACTIVE, LAYER_INFO,
          LAYER_CONSOLIDATE, LAYER_MOVE}},
        {"a raster layer of several colours without a fifth word",
         {{rasterMany}, 2, true},
         {LAYER_COLOUR, LAYER_COMPARE, LAYER_TOGGLE, LAYER_CONSOLIDATE, LAYER_EXPAND, LAYER_CONTRACT, LAYER_DISPLAY,
          LAYER_SHOW, LAYER_INACTIVE}},
        {"two shown layers with edit data",
         {{engine(true, false, false, all), engine(true, false, false, all)}, 3, false},
         {LAYER_TOGGLE, LAYER_DISPLAY, LAYER_SHOW, LAYER_ACTIVE, LAYER_INACTIVE, LAYER_MOVE, LAYER_INFO, LAYER_EXPAND,
          LAYER_CONTRACT}},
        {"a shown and a hidden layer, one without edit data, and a CAD line",
         {{engine(true, false, false, all), [] {
               // Written out here because the helper above would set hasEditData. This line stays
               // hidden and without edit data, so beside a shown layer both show and hide remain,
               // toggle is offered, and consolidate is ruled out.
               LineFacts l;
               l.flags = kMayShowHide;
               return l;
           }(), cad},
          3, false},
         {LAYER_ACTIVE, LAYER_INACTIVE, LAYER_MOVE, LAYER_INFO, LAYER_EXPAND, LAYER_CONTRACT, LAYER_COMPARE,
          LAYER_CONSOLIDATE}},
    };
    // The row's name identifies a failure, and EXPECT lets the remaining rows run after one.
    for (const Row& row : table) EXPECT_EQ(PrunedCommands(row.facts), row.removed) << row.name;
}

} // namespace

namespace {

// The element module's CAD layers of one layer: the layer and its sub-layers.
struct CadTable {
    // Kept in a global because CadLayersOf is a plain function that receives nothing but the
    // layer.
    OBJ_Object* owner = nullptr;
    std::vector<OBJ_Object*> subs;
} g_cad;
// Answers null for every layer but the owner, and also when there are no sub-layers. Otherwise
// each call makes a new list in the order of subs.
OBJ_Object* CadLayersOf(OBJ_Object* layer) {
    if (layer != g_cad.owner || g_cad.subs.empty()) return nullptr;
    OBJ_Object* list = OBJ_CreateObjectListTrace(__FILE__, __LINE__);
    for (size_t i = 0; i < g_cad.subs.size(); i++) OBJ_ListInsertObjectTrace(list, int32_t(i), g_cad.subs[i], __FILE__, __LINE__);
    return list;
}

TEST_F(LayersWinTest, ExpandingALayerWithTwoCadLayersAddsTwoLinesAndContractingTakesThem) {
    // Only the CAD layer member of the element module's record changes, and only here.
    const vx::later::Elements kept = *IMH_GetElementsModule();
    vx::later::Elements withCad = kept;
    withCad.cadLayers = CadLayersOf;
    g_cad.owner = layers_[1];
    // These two layers are made by the test and not inserted into the page, so the test destroys
    // them itself at the end.
    for (const char* name : {"kerb", "lamp"}) g_cad.subs.push_back(DOC_CreateLayer(name, nullptr, DOC_LOADED, 0, 3, 3));
    IMH_SetElementsModule(&withCad);
    ASSERT_EQ(control_->BindToViewControl(&view_), S_OK);
    // Three lines although "notes" already has two CAD layers: a line starts contracted.
    ASSERT_EQ(Control()->Texts().size(), 3u);
    win::SendMessage(list_, win::LB_SETSEL, 0, -1);
    win::SendMessage(list_, win::LB_SETSEL, 1, 1);
    win::SendMessage(list_, win::LB_SETCARETINDEX, 1, 0);
    Control()->Command(LAYER_EXPAND);
    // The sign of the expanded line turns to a minus, and its CAD layers follow directly below it,
    // indented by 17 blanks and without a sign.
    EXPECT_EQ(Control()->Texts(), (std::vector<std::string>{"      +scan", "      -notes", std::string(17, ' ') + "kerb",
                                                             std::string(17, ' ') + "lamp", "      +redline"}));
    EXPECT_EQ(Control()->States().size(), 5u);
    EXPECT_EQ(ISL_GetViewProperty(nullptr, layers_[1], DOC_VIEW_FILTERED), 1) << "the expansion is kept on the layer's view";
    // A paint with nothing changed keeps the lines.
    win::InvalidateRect(list_, nullptr, true);
    // The paint is where the control catches up with the view, so it is also where an expansion
    // could be lost.
    win::UpdateWindow(list_);
    EXPECT_EQ(Control()->Texts().size(), 5u);
    win::SendMessage(list_, win::LB_SETCARETINDEX, 1, 0);
    Control()->Command(LAYER_CONTRACT);
    EXPECT_EQ(Control()->Texts(), (std::vector<std::string>{"      +scan", "      +notes", "      +redline"}));
    EXPECT_EQ(ISL_GetViewProperty(nullptr, layers_[1], DOC_VIEW_FILTERED), 0);
    // The control goes before the module record is put back and the CAD layers are destroyed,
    // because its lines refer to them.
    control_.reset();
    IMH_SetElementsModule(&kept);
    for (OBJ_Object* o : g_cad.subs) OBJ_DestroyObjectTrace(o, __FILE__, __LINE__);
    g_cad = CadTable{};
}

} // namespace

namespace {

using vx::ctltest::Shell;
std::string TempDir() { return vx::ctltest::MakeTempDir("layerpaint"); }

// The client area of a window as it was last painted, one grey level a pixel.
std::vector<int> Surface(win::HWND w) {
    win::Rect c{};
    win::GetClientRect(w, &c);
    std::vector<int> out;
    os::Handle dc = os::bitmap::GetDC(w);
    // Every second pixel in both directions is enough: an area of 400 by 600 gives 200 times 300,
    // or 60000 values.
    for (int32_t y = 0; y < c.bottom; y += 2)
        for (int32_t x = 0; x < c.right; x += 2) {
            // The mean of the three colour bytes: white gives 255, black 0 and pure red 85.
            const os::gdi::COLORREF p = os::gdi::GetPixel(dc, x, y);
            out.push_back(int((p & 0xFF) + (p >> 8 & 0xFF) + (p >> 16 & 0xFF)) / 3);
        }
    os::bitmap::ReleaseDC(w, dc);
    return out;
}
// Counts samples in the darker half of the scale, so grey pixels left by scaling the scan count by
// whichever side they fall on.
size_t Dark(const std::vector<int>& s) { return size_t(std::count_if(s.begin(), s.end(), [](int g) { return g < 128; })); }

// Forces a full paint and then runs the queued messages, so that work posted during the paint is
// finished before pixels are read.
void Repaint(win::HWND w) {
    win::InvalidateRect(w, nullptr, true);
    win::UpdateWindow(w);
    win::PumpMessages();
}

// A scanned page's raster layer: a double-click on its line takes it out of the view's
// painting, and a second one brings back the very same picture.
TEST(LayersWinPaint, DoubleClickHidesTheScanInTheViewsRepaintAndShowsItAgain) {
    if (Shell("command -v convert") != 0) GTEST_SKIP() << "ImageMagick missing";
    const std::string dir = TempDir();
    ASSERT_FALSE(dir.empty());
    // The box covers about 600 by 400 of 800 by 600 pixels, half the page. The image is made
    // two-level because Group 4 compression codes black and white only.
    ASSERT_EQ(Shell("convert -size 800x600 xc:white -fill black -draw 'rectangle 100,100 700,500' -monochrome "
                    "-density 100 -compress Group4 '" + dir + "/scan.tif'"),
              0);
    RegisterTypeLib(&QUORELLAYERSWINLib_Library());
    win::SetScreenRect(win::Rect{0, 0, 1280, 1024});
    win::RegisterClass("VxLayersFrame", FrameProc);
    win::HWND frame = win::CreateWindow("VxLayersFrame", "frame", 0, 0, win::Rect{0, 0, 800, 600}, true);
    // The system's MDI client class expects this structure as the creation parameter. The client
    // takes columns 0 to 400 and the control is activated to the right of it.
    win::ClientCreateStruct ccs;
    win::CreateWindowEx(0, "MDICLIENT", "", win::WS_CHILD | win::WS_VISIBLE, 0, 0, 400, 600, frame, 1, 0, &ccs);
    COM_SetFrameWnd(frame);
    int16_t count = 0;
    uint32_t id = 0;
    ASSERT_EQ(IMPL_OpenDocumentWindow(0, (dir + "/scan.tif").c_str(), 1, &count, &id), 0);
    OBJ_Object* docwin = OBJ_GetObjectFromIDTrace(id, __FILE__, __LINE__);
    ASSERT_NE(docwin, nullptr);
    const auto child = win::HWND(ISL_GetProperty(docwin, ISL_WINPROP_WINDOW));
    win::PumpMessages();
    auto* page = reinterpret_cast<OBJ_Object*>(ISL_GetProperty(docwin, ISL_WINPROP_PAGE));
    ASSERT_NE(page, nullptr);
    OBJ_Object* scan = OBJ_GetFirstChildTrace(page, __FILE__, __LINE__);
    ASSERT_NE(scan, nullptr);
    ISL_SetProperty(scan, DOC_PROP_PERMISSIONS, ISL_GetProperty(scan, DOC_PROP_PERMISSIONS) | kMayShowHide);
    VIW_ShowLayer(docwin, scan);
    vx::ctltest::FakeView view;
    view.docwinId = id;
    {
        // The block makes sure the control is released before the type library is unregistered,
        // the document window closed and the live count checked.
        Ptr<IQuorelLayersWin> control;
        ASSERT_EQ(CreateObject<LayersWin>(nullptr, IID_IQuorelLayersWin, control.put_void()), S_OK);
        Ptr<os::activex::IVxControl> site = control.As<os::activex::IVxControl>(os::activex::IID_IVxControl);
        ASSERT_EQ(site->Activate(frame, win::Rect{400, 0, 700, 300}), S_OK);
        const win::HWND list = site->Window();
        ASSERT_EQ(control->BindToViewControl(&view), S_OK);
        auto* lw = static_cast<LayersWin*>(static_cast<IQuorelLayersWin*>(control.get()));
        ASSERT_EQ(lw->States().size(), 1u);
        ASSERT_EQ(lw->States()[0], 2) << "the scan is the page's active raster layer";

        Repaint(child);
        const std::vector<int> shown = Surface(child);
        // The limit of one tenth is well below the half that the box fills on the page, which
        // leaves room for how the page is fitted into the window.
        ASSERT_GT(Dark(shown), shown.size() / 10) << "the scan's black box is painted";

        const intptr_t point = 8 << 16 | 40; // on the first line
        win::SendMessage(list, win::WM_LBUTTONDOWN, win::MK_LBUTTON, point);
        win::SendMessage(list, win::WM_LBUTTONUP, 0, point);
        win::SendMessage(list, win::WM_LBUTTONDBLCLK, win::MK_LBUTTON, point);
        EXPECT_EQ(lw->States()[0], 0);
        Repaint(child);
        const std::vector<int> hidden = Surface(child);
        EXPECT_EQ(Dark(hidden), 0u) << "a hidden scan leaves the window blank";
        // The hidden line's state icon is a white box.
        Repaint(list);
        {
            os::Handle dc = os::bitmap::GetDC(list);
            // Samples columns 2, 5, 8, 11, 14 and 17 at y = 8, the middle of the first line; the
            // mask drops the top byte of the colour value.
            for (int32_t x = 2; x < 18; x += 3)
                EXPECT_EQ(os::gdi::GetPixel(dc, x, 8) & 0xFFFFFF, 0xFFFFFFu) << "icon column " << x;
            os::bitmap::ReleaseDC(list, dc);
        }

        win::SendMessage(list, win::WM_LBUTTONDBLCLK, win::MK_LBUTTON, point);
        // The double-click sets plain "shown"; that the layer is still the active one is noticed
        // at the list's next paint, which raises the state to 2.
        EXPECT_EQ(lw->States()[0], 1);
        Repaint(list);
        EXPECT_EQ(lw->States()[0], 2) << "still the active layer, caught up with at the list's paint";
        Repaint(child);
        // Compares all samples with those taken before hiding, so a shift or a changed scale fails
        // as well as a missing box.
        EXPECT_EQ(Surface(child), shown) << "shown again, painted as before";
        control->BindToViewControl(nullptr);
    }
    const TypeLibDesc& d = QUORELLAYERSWINLib_Library();
    UnRegisterTypeLib(d.libid, d.major, d.minor, d.lcid);
    EXPECT_EQ(IMPL_CloseDocumentWindow(id, 0), 0);
    win::DestroyWindow(frame);
    win::PumpMessages();
    COM_SetFrameWnd(0);
    EXPECT_EQ(LayersWin::live, 0);
    std::error_code ec;
    // The overload with an error code does not throw, so a directory that cannot be removed does
    // not fail the test.
    std::filesystem::remove_all(dir, ec);
}

} // namespace
