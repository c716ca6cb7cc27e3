// The Tools group on a document window's edit layer: the pages of the selected elements'
// kinds, their attributes applied back to the elements, and the layer tools by layer kind.
#include "dlg_document_fixture.h"
#include "os/controls.h"
#include "vx/com.h"
#include "vx/doc.h"
#include "vx/eel.h"
#include "vx/isl.h"

namespace {

using namespace dlgtest;
namespace oc = os::controls;

// Sets up a page with an edit layer that holds element data. A test appends elements to it, plays
// steps in the dialog through Run, and then looks at the elements, the layer's defaults or what
// the steps saw.
class ToolSelection : public DocumentDialogs {
protected:
    void SetUp() override {
        DocumentDialogs::SetUp();
        docwin_ = Show(G4Pages("one", 1));
        ASSERT_NE(docwin_, nullptr);
        page_ = PageOf(docwin_);
        layer_ = DOC_CreateNewLayer(3, 0);
        ASSERT_NE(layer_, nullptr);
        ASSERT_EQ(OBJ_InsertObjectTrace(page_, page_, layer_, VX_HERE), 0);
        ISL_SetProperty(layer_, DOC_PROP_PERMISSIONS, 0xFF);
        // The core's own edit data holds no element record: the element library's replaces it.
        data_ = EEL_GetEdtDesc(reinterpret_cast<OBJ_Object*>(ISL_GetProperty(layer_, DOC_PROP_EDIT_DATA)));
        if (!data_) data_ = EEL_GetEdtDesc(EEL_CreateEdtDesc(layer_, 0, VX_HERE));
        ASSERT_NE(data_, nullptr);
        // Done last, when the layer is on the page and has its element data, since the requests
        // start from the view's active edit layer.
        ISL_SetViewProperty(docwin_, page_, DOC_VIEW_ACTIVE_EDIT_LAYER, VXLPARAM(layer_));
    }
    COM_GUI* Gui() { return reinterpret_cast<COM_GUI*>(ISL_GetProperty(docwin_, ISL_WINPROP_GUI)); }
    // The selection is a flag on the element itself, set before it joins the layer's root. With
    // selected false the element is on the layer but not part of the selection.
    EEL_OBJECT* Add(int32_t type, bool selected = true) {
        EEL_OBJECT* e = EEL_AllocObject(OBJTYPE(type));
        if (selected) e->flags |= EEL_FLAGS_SEL;
        EEL_AppendObject(data_->root, e);
        return e;
    }
    // x shifts the whole line, so two lines need not coincide: Line(100, c) runs from (100, 0) to
    // (150, 40).
    EEL_OBJECT* Line(int32_t x, uint32_t colour) {
        EEL_OBJECT* l = Add(EEL_TYPE_LINE);
        l->u.line.start = {x, 0};
        l->u.line.end = {x + 50, 40};
        l->u.line.line.colour = colour;
        l->u.line.line.width = {1, 0, 0.01};
        return l;
    }
    struct Found {
        int32_t id;
        win::HWND h;
    };
    // Several pages can hold a control with the same id. The first match is taken even when its
    // page is hidden, and a later one replaces it only if its parent is visible, so the
    // enumeration has to run to the end. The result may therefore be a hidden control, and tests
    // that care check its visibility.
    static bool FindVisible(win::HWND w, intptr_t p) {
        auto* f = reinterpret_cast<Found*>(p);
        if (win::GetDlgCtrlID(w) == f->id && (!f->h || win::IsWindowVisible(win::GetParent(w)))) f->h = w;
        return true;
    }
    static win::HWND Item(win::HWND d, int32_t id) {
        Found f{id, 0};
        win::EnumChildWindows(d, &FindVisible, intptr_t(&f));
        return f.h;
    }
    static int32_t Rows(win::HWND d) { return int32_t(win::SendMessage(win::GetDlgItem(d, 10107), win::LB_GETCOUNT, 0, 0)); }
    static void Row(win::HWND d, int32_t row) {
        win::HWND list = win::GetDlgItem(d, 10107);
        win::SendMessage(list, win::LB_SETCURSEL, uintptr_t(row), 0);
        // Setting the selection by message notifies nobody; this stands in for the LBN_SELCHANGE
        // that a user's click would send.
        win::SendMessage(d, win::WM_COMMAND, uintptr_t(10107 | (win::LBN_SELCHANGE << 16)), intptr_t(list));
    }
    static void Choose(win::HWND d, int32_t id, intptr_t data) {
        win::HWND c = Item(d, id);
        ASSERT_NE(c, 0u) << id;
        for (intptr_t i = 0, n = win::SendMessage(c, oc::CB_GETCOUNT, 0, 0); i < n; ++i)
            if (win::SendMessage(c, oc::CB_GETITEMDATA, uintptr_t(i), 0) == data) win::SendMessage(c, oc::CB_SETCURSEL, uintptr_t(i), 0);
        win::SendMessage(win::GetParent(c), win::WM_COMMAND, uintptr_t(id | (oc::CBN_SELCHANGE << 16)), intptr_t(c));
    }
    // Runs a request; the steps see the dialog, the last one ends it.
    int32_t Run(int32_t start, std::vector<std::function<void(win::HWND)>> steps) {
        // Counts the steps played, and calls beyond the last step are refused. The counter and the
        // steps are captured by reference, which works because CDL_Options plays them before Run
        // returns.
        size_t at = 0;
        Drive([&](win::HWND d, int) {
            if (at >= steps.size()) return false;
            steps[at++](d);
            return true;
        });
        // Group 4 is the tools group. In the tests below, start 1 opens the pages of the
        // selection, 0 the layer tools, 2 the layer symbol and 40 the page of the current tool.
        return CDL_Options(VXLPARAM(0), Gui(), 4, start);
    }
    OBJ_Object* docwin_ = nullptr;
    OBJ_Object* page_ = nullptr;
    OBJ_Object* layer_ = nullptr;
    EEL_EDTDESC* data_ = nullptr;
};

TEST_F(ToolSelection, LinesAndArcsGiveGlobalLineAndArcAndKeepTheirOwnColours) {
    EEL_OBJECT* red = Line(0, 0x0000FF);
    EEL_OBJECT* green = Line(100, 0x00FF00);
    Add(EEL_TYPE_ARC)->u.arc.arcFlags = 0;
    int32_t rows = 0;
    bool linePage = false, arcPage = false;
    Run(1, {[&](win::HWND d) {
                rows = Rows(d);
                Row(d, 1);
            },
            [&](win::HWND d) {
                // The two lines differ in colour, so the colour list must show no choice at all:
                // CB_GETCURSEL is then negative.
                linePage = Item(d, 1015) != 0 && win::SendMessage(Item(d, 1015), oc::CB_GETCURSEL, 0, 0) < 0;
                Row(d, 2);
            },
            [&](win::HWND d) {
                arcPage = Item(d, 1074) != 0;
                Command(d, 1);
            }});
    // Rows count kinds and not elements: the two lines share one page, which with the arc page and
    // the global page gives 3.
    EXPECT_EQ(rows, 3);
    EXPECT_TRUE(linePage);
    EXPECT_TRUE(arcPage);
    // OK with no colour chosen must not level the selection; each line keeps its own colour.
    EXPECT_EQ(red->u.line.line.colour, 0x0000FFu);
    EXPECT_EQ(green->u.line.line.colour, 0x00FF00u);
    // A colour chosen on the Line page reaches both lines.
    Run(1, {[](win::HWND d) { Row(d, 1); },
            [](win::HWND d) {
                Choose(d, 1015, 0xFFFF00);
                Command(d, 1);
            }});
    EXPECT_EQ(red->u.line.line.colour, 0xFFFF00u);
    EXPECT_EQ(green->u.line.line.colour, 0xFFFF00u);
}

TEST_F(ToolSelection, OneCircleGivesTheCirclePageAlone) {
    Add(EEL_TYPE_CIRCLE);
    int32_t rows = 0;
    bool circlePage = false;
    Run(1, {[&](win::HWND d) {
        rows = Rows(d);
        circlePage = Item(d, 1108) != 0;
        Command(d, 2);
    }});
    // With a single kind selected there is no global page in front, so the circle page is the only
    // row.
    EXPECT_EQ(rows, 1);
    EXPECT_TRUE(circlePage);
}

TEST_F(ToolSelection, LayerToolsFollowTheLayerKind) {
    ISL_SetProperty(layer_, DOC_PROP_LAYER_KIND, 4);
    // Read back first, because the number of rows below depends on the layer having taken this
    // kind.
    ASSERT_EQ(ISL_GetProperty(layer_, DOC_PROP_LAYER_KIND), 4);
    int32_t rows = 0;
    Run(0, {[&](win::HWND d) {
        rows = Rows(d);
        Command(d, 2);
    }});
    EXPECT_EQ(rows, 2);
}

TEST_F(ToolSelection, LayerToolsWithStart40OpenTheCurrentToolsPage) {
    VIW_SetCurrentTool(docwin_, 3);
    bool boxShown = false;
    Run(40, {[&](win::HWND d) {
        // The page's visibility is tested through the control's parent, since Item also returns
        // controls of hidden pages. No step chooses a row: the request itself must open this page.
        boxShown = Item(d, 1095) != 0 && win::IsWindowVisible(win::GetParent(Item(d, 1095)));
        Command(d, 2);
    }});
    EXPECT_TRUE(boxShown);
}

} // namespace

namespace {

// For the selection the arrowhead rows go; the solid-head row takes their place and the box
// closes 5 pixels beyond it.
TEST_F(ToolSelection, TheArrowPageMovesItsSolidRowForTheSelection) {
    // The arrow is added before the line, yet its page comes after the line's: the rows do not
    // follow the order of the elements.
    Add(EEL_TYPE_ARROW);
    Add(EEL_TYPE_LINE);
    bool headShown = true;
    win::Rect solidLabel{}, second{}, box{};
    Run(1, {[](win::HWND d) {
                // Global, Line, Arrow: the arrow page is the third row.
                Row(d, 2);
            },
            [&](win::HWND d) {
                headShown = win::IsWindowVisible(Item(d, 1042)) || win::IsWindowVisible(Item(d, 1039));
                // All three rectangles are in screen coordinates, so they can be compared directly
                // although they belong to different controls.
                win::GetWindowRect(Item(d, 1048), &solidLabel);
                win::GetWindowRect(Item(d, 1049), &second);
                win::GetWindowRect(Item(d, 1038), &box);
                Command(d, 2);
            }});
    EXPECT_FALSE(headShown);
    // The margin is measured from the far corner of the second control: if its right edge were at
    // 200, the box would have to end at 205.
    EXPECT_EQ(box.right, second.right + 5);
    EXPECT_EQ(box.bottom, second.bottom + 5);
    EXPECT_LT(solidLabel.top, second.bottom);
}

} // namespace

namespace {

// The layer's Edit pages edit the layer's defaults: paste keeps the upper bits of its word.
TEST_F(ToolSelection, TheLayersEditPagesKeepTheUpperPasteBits) {
    // The low word starts at 1 so the choice below can change it, and the upper word holds a
    // pattern that must survive: 0xC0DE0001 becomes 0xC0DE0000.
    data_->defaults.pasteOperation = 0xC0DE0001;
    int32_t rows = 0;
    size_t at = 0;
    const std::vector<std::function<void(win::HWND)>> steps = {
        [&](win::HWND d) {
            rows = Rows(d);
            Row(d, 1);   // cut and copy, paste, rubout, erase area
        },
        [](win::HWND d) {
            win::HWND second = Item(d, 1516);
            ASSERT_NE(second, 0u);
            // BM_CLICK makes the button notify its parent by itself, so no WM_COMMAND has to
            // follow as it does for a list selection.
            win::SendMessage(second, oc::BM_CLICK, 0, 0);
            Command(d, 1);
        }};
    Drive([&](win::HWND d, int) {
        if (at >= steps.size()) return false;
        steps[at++](d);
        return true;
    });
    // Run is not used here because it always asks for group 4, while the layer's edit pages are
    // group 16.
    CDL_Options(VXLPARAM(0), Gui(), 16, 40);
    EXPECT_EQ(rows, 4);
    EXPECT_EQ(data_->defaults.pasteOperation, 0xC0DE0000u);
}

TEST_F(ToolSelection, TheLayerSymbolRequestShowsTheSymbolPageAlone) {
    int32_t rows = 0;
    bool symbol = false;
    Run(2, {[&](win::HWND d) {
        rows = Rows(d);
        symbol = Item(d, 1224) != 0;
        Command(d, 2);
    }});
    EXPECT_EQ(rows, 1);
    EXPECT_TRUE(symbol);
}

} // namespace

namespace {

// The text entry box belongs to the settings: the selection's Text page has none, and the
// annotation's iconized box goes too.
TEST_F(ToolSelection, TheSelectionsTextPagesHideTheirSettingsBoxes) {
    Add(EEL_TYPE_TEXT);
    Add(EEL_TYPE_ANNOTATION);
    // Each flag starts at the value that fails the test, so a step that never ran cannot pass
    // unnoticed.
    bool entry = true, iconized = true, textPage = false, notePage = false;
    Run(1, {[](win::HWND d) { Row(d, 1); },
            [&](win::HWND d) {
                textPage = Item(d, 1155) != 0;
                // A missing entry box counts as hidden too, so either way of leaving it out meets
                // the expectation.
                entry = Item(d, 5169) && win::IsWindowVisible(Item(d, 5169));
                Row(d, 2);
            },
            [&](win::HWND d) {
                // The iconized box must exist and still be hidden, which shows that the annotation
                // page was built and the box taken away from view.
                notePage = Item(d, 1186) != 0;
                iconized = Item(d, 1186) && win::IsWindowVisible(Item(d, 1186));
                Command(d, 2);
            }});
    EXPECT_TRUE(textPage && notePage);
    EXPECT_FALSE(entry);
    EXPECT_FALSE(iconized);
}

} // namespace
