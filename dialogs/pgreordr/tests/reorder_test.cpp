// The reorder dialog: a page's layers (a G4 page with two more layers) and a document's
// pages in a page set; only the list moves until OK, which rearranges the objects and
// removes the page set it emptied; Cancel leaves the object tree as it was.
#include "dlg_document_fixture.h"
#include "listman.h"

namespace {

using namespace dlgtest;
namespace od = os::dialog;

class Reorder : public DocumentDialogs {
protected:
    static std::vector<OBJ_Object*> Children(OBJ_Object* o) {
        std::vector<OBJ_Object*> out;
        for (OBJ_Object* c = OBJ_GetFirstChildTrace(o, VX_HERE); c; c = OBJ_GetNextSiblingTrace(c, VX_HERE))
            out.push_back(c);
        return out;
    }
    // The list's entries as their objects' names, indented a blank a level.
    static std::vector<std::string> Shown(win::HWND d) {
        std::vector<std::string> out;
        for (intptr_t i = 0, n = od::SendDlgItemMessage(d, 5501, win::LB_GETCOUNT, 0, 0); i < n; i++) {
            auto* node = reinterpret_cast<OBJ_Object*>(od::SendDlgItemMessage(d, 5501, win::LB_GETITEMDATA, uintptr_t(i), 0));
            const DLG_ListNode* nd = dlg_NodeData(node);
            out.push_back(std::string(size_t(nd->depth - 1), ' ') + NameOf(nd->object));
        }
        return out;
    }
    // Selects an entry and presses a button.
    static void Press(win::HWND d, intptr_t at, int32_t button) {
        od::SendDlgItemMessage(d, 5501, win::LB_SETCURSEL, uintptr_t(at), 0);
        Command(d, button, button == 5501 ? int32_t(win::LBN_DBLCLK) : 0);
    }
    COM_GUI* Gui(OBJ_Object* docwin) { return reinterpret_cast<COM_GUI*>(ISL_GetProperty(docwin, ISL_WINPROP_GUI)); }
};

TEST_F(Reorder, SecondLayerUpBecomesFirstAndCancelChangesNothing) {
    OBJ_Object* docwin = Show(G4Pages("layers", 1));
    ASSERT_NE(docwin, nullptr);
    OBJ_Object* page = PageOf(docwin);
    OBJ_Object* raster = OBJ_GetFirstChildTrace(page, VX_HERE);
    for (const char* n : {"notes", "marks"}) {
        OBJ_Object* l = DOC_CreateLayer(n, nullptr, DOC_LOADED, 0, 2, 0);
        ASSERT_EQ(OBJ_InsertObjectTrace(page, page, l, VX_HERE), 0);
    }
    const std::vector<OBJ_Object*> before = Children(page);
    ASSERT_EQ(before.size(), 3u);
    // Moves in the list only; Cancel.
    std::vector<std::string> moved;
    Drive([&](win::HWND d, int) {
        Press(d, 2, 5502);
        Press(d, 0, 5503);
        moved = Shown(d);
        Command(d, 2);
        return false;
    });
    EXPECT_EQ(DLG_ObjectReorder(Gui(docwin), page, OBJ_TYPE_LAYER), 0);
    EXPECT_EQ(moved, (std::vector<std::string>{"marks", NameOf(raster), "notes"}));
    EXPECT_EQ(Children(page), before);
    // The first one up stays; the second up is first after OK.
    std::vector<std::string> first;
    Drive([&](win::HWND d, int) {
        Press(d, 0, 5502);
        first = Shown(d);
        Press(d, 1, 5502);
        EXPECT_EQ(od::SendDlgItemMessage(d, 5501, win::LB_GETCURSEL, 0, 0), 0);
        Command(d, 1);
        return false;
    });
    EXPECT_EQ(DLG_ObjectReorder(Gui(docwin), page, OBJ_TYPE_LAYER), 0);
    EXPECT_EQ(first, (std::vector<std::string>{NameOf(raster), "notes", "marks"}));
    EXPECT_EQ(Children(page), (std::vector<OBJ_Object*>{before[1], before[0], before[2]}));
}

TEST_F(Reorder, PagesLeaveAndJoinContainersAndAnEmptiedOneGoes) {
    OBJ_Object* source = Open(G4Pages("three", 3));
    ASSERT_NE(source, nullptr);
    std::vector<OBJ_Object*> pages = Children(source);
    ASSERT_EQ(pages.size(), 3u);
    // A page set of a document holding the first page, then the other two pages.
    OBJ_Object* doc = DOC_CreateNewSet("Book");
    held_.push_back(doc);
    OBJ_Object* set = DOC_CreateNewDocument("Set");
    ASSERT_EQ(OBJ_InsertObjectTrace(doc, doc, set, VX_HERE), 0);
    for (int i = 0; i < 3; i++) {
        OBJ_RemoveObjectTrace(pages[i], VX_HERE);
        ISL_SetProperty(pages[i], DOC_PROP_NAME, VXLPARAM(("P" + std::to_string(i + 1)).c_str()));
        ASSERT_EQ(OBJ_InsertObjectTrace(i == 0 ? set : doc, i == 0 ? set : doc, pages[i], VX_HERE), 0);
    }
    COM_GUI gui;
    COM_InitGUI(&gui);
    gui.hwnd = frame_;
    // Up from below the set puts the page at the set's end, the set open; Cancel.
    std::vector<std::string> joined;
    Drive([&](win::HWND d, int) {
        Press(d, 1, 5502);
        joined = Shown(d);
        Command(d, 2);
        return false;
    });
    EXPECT_EQ(DLG_ObjectReorder(&gui, doc, OBJ_TYPE_PAGE), 0);
    EXPECT_EQ(joined, (std::vector<std::string>{"Set", " P1", " P2", "P3"}));
    EXPECT_EQ(Children(doc), (std::vector<OBJ_Object*>{set, pages[1], pages[2]}));
    EXPECT_EQ(Children(set), std::vector<OBJ_Object*>{pages[0]});
    // Down past the set's end takes the page out after the set; OK removes the empty set.
    std::vector<std::string> opened, left;
    Drive([&](win::HWND d, int) {
        Press(d, 0, 5501);
        opened = Shown(d);
        Press(d, 1, 5503);
        left = Shown(d);
        Command(d, 1);
        return false;
    });
    EXPECT_EQ(DLG_ObjectReorder(&gui, doc, OBJ_TYPE_PAGE), 0);
    EXPECT_EQ(opened, (std::vector<std::string>{"Set", " P1", "P2", "P3"}));
    // The emptied container's entry goes with its only page.
    EXPECT_EQ(left, (std::vector<std::string>{"P1", "P2", "P3"}));
    EXPECT_EQ(Children(doc), pages);
}

} // namespace
