// The layers window over a real G4 page: its lines, the refill that only repaints when the
// layers did not change, the right click that selects before the popup menu (answered by
// the os/ menu script), and the double click that toggles only what may be shown and hidden.
#include "viw_fixture.h"

#include "os/menu.h"
#include "vx/cfg.h"
#include "views/viw_layers_window.h"

namespace viwtest {
namespace {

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
        ASSERT_EQ(VIW_LayersWin(), 0);
        window_ = COM_GetLayersWnd();
        ASSERT_NE(window_, 0u);
        list_ = win::GetDlgItem(window_, 1040);
        ASSERT_NE(list_, 0u);
        VIW_UpdateLayersWin(docwin_, page_);
    }
    void TearDown() override {
        os::menu::ClearPopupAnswers();
        if (COM_GetLayersWnd()) VIW_LayersWin();
        ViewWindowTest::TearDown();
    }
    OBJ_Object* Add(const char* name, int32_t permissions) {
        OBJ_Object* layer = DOC_CreateLayer(name, nullptr, DOC_LOADED, 0, 3, 3);
        EXPECT_NE(layer, nullptr);
        auto* after = reinterpret_cast<OBJ_Object*>(DOC_Get(page_, DOC_GET_BEFORE_DELETED, 0, 0));
        EXPECT_EQ(OBJ_InsertObjectTrace(page_, after, layer, VX_HERE), 0);
        ISL_SetProperty(layer, DOC_PROP_PERMISSIONS, permissions);
        ISL_SetViewProperty(docwin_, layer, 11, 1);
        return layer;
    }
    VXLPARAM Send(uint32_t m, VXWPARAM wp = 0, VXLPARAM lp = 0) { return win::SendMessage(list_, m, wp, lp); }
    OBJ_Object* LineObject(int32_t i) {
        auto* l = reinterpret_cast<vx::views::LayerLine*>(Send(win::LB_GETITEMDATA, VXWPARAM(i)));
        return l ? l->object : nullptr;
    }
    bool Visible(OBJ_Object* layer) { return ISL_GetViewProperty(docwin_, layer, 11) != 0; }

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
    const VXLPARAM at = VXLPARAM((uint32_t(uint16_t(r.top + 1)) << 16) | uint16_t(r.left + 30));
    win::PostMessage(list_, win::WM_RBUTTONDOWN, win::MK_RBUTTON, at);
    win::PumpMessages();
    EXPECT_GT(Send(win::LB_GETSEL, 1), 0) << "the line under the pointer is selected";
    EXPECT_EQ(Send(win::LB_GETSELCOUNT), 1);

    // The popup's commands for that one visible layer without sub-layers, which may be shown
    // and hidden but not activated.
    const std::vector<uint32_t> all = {1222, 1214, 1228, 1227, 1213, 1223, 1225, 1226, 1215, 1224, 1221, 1219, 1229};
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
    EXPECT_EQ(kept(false), (std::vector<uint32_t>{1222, 1215, 1224, 1221, 1219}));
    // Two visible lines, one of them not to be shown and hidden: no show, hide or single-line
    // commands, and the toggle stays.
    EXPECT_EQ(kept(true), (std::vector<uint32_t>{1227, 1215, 1224}));
    Send(win::LB_SETSEL, 0, 2);

    // The menu's hide, as its answer reaches the window, hides the layer in the document
    // window.
    win::SendMessage(window_, win::WM_COMMAND, 1222, 0);
    EXPECT_FALSE(Visible(a_)) << "hidden in the document window";
    EXPECT_TRUE(Visible(b_));
}

TEST_F(LayersWindowTest, ADoubleClickTogglesOnlyALayerThatMayBeShownAndHidden) {
    for (int32_t line : {1, 2}) {
        SCOPED_TRACE(line);
        OBJ_Object* layer = LineObject(line);
        const bool may = line == 1;
        Send(win::LB_SETSEL, 0, -1);
        Send(win::LB_SETSEL, 1, line);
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
    ISL_SetViewProperty(docwin_, a_, 11, 0);
    Send(win::LB_SETCARETINDEX, 1);
    win::SendMessage(window_, win::WM_COMMAND, 1213, 0);
    EXPECT_EQ(ISL_GetViewProperty(docwin_, page_, 18), VXLPARAM(a_));
    EXPECT_TRUE(Visible(a_));
    win::SendMessage(window_, win::WM_COMMAND, 1223, 0);
    EXPECT_EQ(ISL_GetViewProperty(docwin_, page_, 18), 0);
    // The raster line stands for the current raster layer, which the page's raster is when
    // the window opens: the command clears it, and again makes it current.
    const VXLPARAM raster = VXLPARAM(LineObject(0));
    ASSERT_EQ(ISL_GetViewProperty(docwin_, page_, 19), raster);
    Send(win::LB_SETCARETINDEX, 0);
    win::SendMessage(window_, win::WM_COMMAND, 1223, 0);
    EXPECT_EQ(ISL_GetViewProperty(docwin_, page_, 19), 0);
    win::SendMessage(window_, win::WM_COMMAND, 1213, 0);
    EXPECT_EQ(ISL_GetViewProperty(docwin_, page_, 19), raster);
    EXPECT_EQ(ISL_GetViewProperty(docwin_, page_, 18), 0) << "the edit layer's slot is left alone";
}

} // namespace
} // namespace viwtest
