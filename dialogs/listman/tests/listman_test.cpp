// The list manager over a document of three pages with two layers each: pages as leaves or
// with their layers, toggling, a hidden auto-created layer, the entry texts with page
// numbers, file names and ampersands, and the glyph size rule.
#include <string>
#include <vector>

#include "dlg_testutil.h"
#include "listman.h"
#include "vx/doc.h"
#include "vx/flr.h"
#include "vx/isl.h"

namespace {

using namespace dlgtest;
namespace ow = os::window;

// Each test builds a list tree over one small document, fills a list box in a modeless dialog from
// it and compares the visible entries with the expected texts. The fixture owns the document, the
// tree and the dialog; Build makes the tree and fills the box, Toggle selects a row and opens or
// closes it, and Shown reads the rows back through their item data. Build has to run before Toggle
// or a node lookup, since both work on root_.
constexpr int32_t kList = 90;

class ListManager : public Library {
protected:
    void SetUp() override {
        Library::SetUp();
        UseLanguage(LangFile::Language("ENU", "English", 0, 1033).Add(2552, "Page"), "English");
        DOC_InstallObjectHooks();
        doc_ = DOC_CreateNewDocument("Doc");
        ASSERT_NE(doc_, nullptr);
        for (int p = 0; p < 3; ++p) {
            OBJ_Object* page = DOC_CreateNewPage();
            ISL_SetProperty(page, DOC_PROP_NAME, VXLPARAM(("P" + std::to_string(p + 1)).c_str()));
            ASSERT_EQ(OBJ_InsertObjectTrace(doc_, doc_, page, __FILE__, __LINE__), 0);
            pages_.push_back(page);
            for (int l = 0; l < 2; ++l) {
                // Layer k of page p lands at layers_[2 * p + k], counted from 0, so layers_[3] is
                // "L22", the second layer of "P2".
                OBJ_Object* layer = DOC_CreateLayer(("L" + std::to_string(p + 1) + std::to_string(l + 1)).c_str(),
                                                    nullptr, DOC_LOADED, 0, 2, 0);
                ASSERT_EQ(OBJ_InsertObjectTrace(page, page, layer, __FILE__, __LINE__), 0);
                layers_.push_back(layer);
            }
        }
        os::dialog::Template t;
        t.style = ow::WS_POPUP;
        t.cx = 200;
        t.cy = 100;
        os::dialog::Item i;
        i.className = "LISTBOX";
        i.id = kList;
        i.cx = 150;
        i.cy = 80;
        // An owner-drawn list box without LBS_HASSTRINGS keeps a value per row instead of a text,
        // which is why Shown can read node pointers from the item data.
        i.style = ow::WS_CHILD | ow::WS_VISIBLE | ow::LBS_OWNERDRAWFIXED;
        t.items.push_back(i);
        const std::vector<uint8_t> bytes = os::dialog::BuildTemplate(t);
        dialog_ = os::dialog::CreateDialogIndirectParam(bytes.data(), bytes.size(), 0, nullptr, 0);
        ASSERT_NE(dialog_, 0u);
        // The mode outlives a single test and one test switches it to 12, so it is set again for
        // each. Mode 1 has bit 3 clear, so entries take the names given through DOC_PROP_NAME
        // above.
        dlg_SetListMode(1);
    }
    void TearDown() override {
        // The tree goes before the document because its nodes hold pointers to the document's
        // objects. The null checks let this run after a SetUp that stopped halfway.
        if (root_) OBJ_DestroyObjectTrace(root_, __FILE__, __LINE__);
        if (dialog_) ow::DestroyWindow(dialog_);
        if (doc_) OBJ_DestroyObjectTrace(doc_, __FILE__, __LINE__);
        Library::TearDown();
    }
    intptr_t List(uint32_t m, uintptr_t wp = 0, intptr_t lp = 0) {
        return ow::SendMessage(ow::GetDlgItem(dialog_, kList), m, wp, lp);
    }
    // The entries' texts, layers indented by a blank per level below the pages.
    std::vector<std::string> Shown() {
        std::vector<std::string> out;
        for (intptr_t k = 0, n = List(ow::LB_GETCOUNT); k < n; ++k) {
            auto* node = reinterpret_cast<OBJ_Object*>(List(ow::LB_GETITEMDATA, uintptr_t(k)));
            char text[kNodeLabelSize];
            dlg_NodeLabel(node, text);
            // Pages sit at depth 1 and get no blank, layers at depth 2 get one. A node of depth 0
            // would turn the count into a huge size_t, so the root must not be among the rows.
            out.push_back(std::string(size_t(dlg_NodeData(node)->depth - 1), ' ') + text);
        }
        return out;
    }
    void Build(int32_t deepest) {
        ASSERT_EQ(dlg_CreateListTree(doc_, deepest, &root_), 0);
        ASSERT_NE(root_, nullptr);
        dlg_ListRefill(VXHANDLE(dialog_), kList, root_);
    }
    int32_t Toggle(intptr_t at) {
        // The toggle works on the selected row and takes no index, so the row is selected first.
        List(ow::LB_SETCURSEL, uintptr_t(at));
        return dlg_ToggleTreeItem(VXHANDLE(dialog_), kList, root_, doc_);
    }
    OBJ_Object* doc_ = nullptr;
    OBJ_Object* root_ = nullptr;
    std::vector<OBJ_Object*> pages_, layers_;
    ow::HWND dialog_ = 0;
};

TEST_F(ListManager, PagesAreLeavesWhenPagesAreTheDeepestType) {
    Build(OBJ_TYPE_PAGE);
    EXPECT_EQ(Shown(), (std::vector<std::string>{"P1", "P2", "P3"}));
    // The entries follow the objects' order.
    EXPECT_EQ(dlg_NodeData(dlg_GetVisibleNode(0, root_))->object, OBJ_GetFirstChildTrace(doc_, __FILE__, __LINE__));
    for (OBJ_Object* p : pages_) EXPECT_EQ(dlg_NodeData(dlg_FindNodeOfObject(p, root_))->flags & kNodeFieldMask, 1u);
    // Toggling a leaf is not an error: it returns 0 and leaves the three rows as they were.
    EXPECT_EQ(Toggle(1), 0);
    EXPECT_EQ(Shown().size(), 3u);
}

TEST_F(ListManager, ToggledPagesShowTheirLayersBelowThem) {
    Build(OBJ_TYPE_LAYER);
    EXPECT_EQ(Shown(), (std::vector<std::string>{"P1", "P2", "P3"}));
    // Nothing selected: nothing changes.
    List(ow::LB_SETCURSEL, uintptr_t(-1));
    EXPECT_EQ(dlg_ToggleTreeItem(VXHANDLE(dialog_), kList, root_, doc_), 0);
    EXPECT_EQ(Toggle(1), 0);
    EXPECT_EQ(Shown(), (std::vector<std::string>{"P1", "P2", " L21", " L22", "P3"}));
    EXPECT_EQ(List(ow::LB_GETCURSEL), 1);
    // With P2 open the rows are P1 0, P2 1, L21 2, L22 3 and P3 4, so index 3 is L22 and P3 has
    // moved from 2 to 4. The two lookups are checked in opposite directions.
    EXPECT_EQ(dlg_GetVisibleNode(3, root_), dlg_FindNodeOfObject(layers_[3], root_));
    EXPECT_EQ(dlg_GetNodeIndex(dlg_FindNodeOfObject(pages_[2], root_), root_), 4);
    // A layer the engine made itself is never listed.
    ISL_SetProperty(layers_[0], DOC_PROP_AUTO_CREATED, 1);
    // The layer was marked after the tree was built but before P1 was opened, so the mark has to
    // count at the moment of the toggle too.
    EXPECT_EQ(Toggle(0), 0);
    EXPECT_EQ(Shown(), (std::vector<std::string>{"P1", " L12", "P2", " L21", " L22", "P3"}));
    // Collapsing hides them again; a page outside the scope is refused.
    EXPECT_EQ(Toggle(2), 0);
    EXPECT_EQ(Shown(), (std::vector<std::string>{"P1", " L12", "P2", "P3"}));
    List(ow::LB_SETCURSEL, 0);
    // The selected row is P1 while the scope is P2, so the call reports -1 rather than 0.
    EXPECT_EQ(dlg_ToggleTreeItem(VXHANDLE(dialog_), kList, root_, pages_[1]), -1);
}

TEST_F(ListManager, EntryTextsTakePageNumbersFileNamesAndDoubledAmpersands) {
    Build(OBJ_TYPE_PAGE);
    // A single inner ampersand is doubled, a pair grows by one to three, and one at the very end
    // of the name stays single.
    struct Case {
        const char* name;
        const char* shown;
    } cases[] = {
        {"R&D", "R&&D"},
        {"A&&B", "A&&&B"},
        {"end&", "end&"},
        {"&", "&"},
    };
    OBJ_Object* node = dlg_FindNodeOfObject(pages_[0], root_);
    for (const Case& c : cases) {
        ISL_SetProperty(pages_[0], DOC_PROP_NAME, VXLPARAM(c.name));
        char text[kNodeLabelSize];
        dlg_NodeLabel(node, text);
        EXPECT_STREQ(text, c.shown) << c.name;
    }
    // Mode 12: the page number and the save name (134); the file name after a tab.
    dlg_SetListMode(12);
    ISL_SetProperty(pages_[1], DOC_PROP_SAVE_NAME, VXLPARAM("second"));
    FLR_FileSpec spec{};
    snprintf(spec.folder, sizeof spec.folder, "%s", dir_.c_str());
    snprintf(spec.name, sizeof spec.name, "%s", "second.tif");
    ISL_SetProperty(pages_[1], DOC_PROP_TARGET, VXLPARAM(FLR_CreateFileStorage(&spec, 0, 0)));
    OBJ_Object* second = dlg_FindNodeOfObject(pages_[1], root_);
    // The tab and the file name depend on this flag in the node, not on the list mode.
    dlg_NodeData(second)->flags |= kNodeFileName;
    char text[kNodeLabelSize];
    dlg_NodeLabel(second, text);
    EXPECT_STREQ(text, "second, Page 2\tsecond.tif");
    // A long name is cut to 80 characters.
    ISL_SetProperty(pages_[2], DOC_PROP_SAVE_NAME, VXLPARAM(std::string(120, 'x').c_str()));
    // The mode is still 12, yet the result is exactly 80 letters: the cut leaves no room for the
    // page number either.
    dlg_NodeLabel(dlg_FindNodeOfObject(pages_[2], root_), text);
    EXPECT_EQ(std::string(text), std::string(80, 'x'));
    // A node not shown has no text.
    dlg_NodeLabel(root_, text);
    EXPECT_STREQ(text, "");
}

TEST(ListGlyph, SnapsToTheNextMultipleOfFourWithinTheLimits) {
    // The columns are size, smallest, largest and expected. A size that is already a multiple
    // still moves up (16 gives 20), 32 would give 36 but is held at 32, and 2 would give 4 but is
    // raised to 8.
    const int32_t cases[][4] = {{13, 8, 32, 16}, {16, 8, 32, 20}, {31, 8, 32, 32}, {32, 8, 32, 32}, {2, 8, 32, 8}};
    for (const auto& c : cases) EXPECT_EQ(dlg_SnapGlyphSize(c[0], c[1], c[2]), c[3]) << c[0];
}

} // namespace
