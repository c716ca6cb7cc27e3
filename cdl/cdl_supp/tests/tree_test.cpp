// The tree with multiple selection over the os/ tree view: clicks with Ctrl and Shift, a
// collapse that drops hidden selections, pre-order walks, Shift and the arrows, a drag from
// a selection, and one selection notice per change.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cdl_tree.h"
#include "os/clock.h"
#include "os/controls.h"
#include "os/window.h"

namespace {

using namespace vx::cdl;
namespace ow = os::window;
namespace oc = os::controls;

// The tests send a subclassed tree view the messages of a mouse or keyboard and compare the
// selected items, the caret and the notices its parent received. The fixture builds five items
// with Alpha open, so the visible order is a_, a1_, a2_, b_, c_, and ranges are checked against
// it. ParentProc keeps four notification codes in g_notes and drops the rest, so an expected list
// says nothing about others. A label edit that waits for its delay starts when Wait advances the
// virtual clock and pumps.
std::vector<int32_t> g_notes;
intptr_t ParentProc(ow::HWND h, uint32_t m, uintptr_t wp, intptr_t lp) {
    if (m == ow::WM_NOTIFY) {
        // Every notification structure begins with the header, so the code can be read before the
        // kind is known.
        const int32_t code = reinterpret_cast<const ow::NmHdr*>(lp)->code;
        if (code == oc::TVN_SELCHANGEDW || code == oc::TVN_BEGINDRAGW || code == oc::TVN_KEYDOWN ||
            code == oc::TVN_BEGINLABELEDITW)
            g_notes.push_back(code);
        // Zero lets the tree go on; a nonzero answer to the begin-edit notice would cancel the
        // edit.
        return 0;
    }
    return ow::DefWindowProc(h, m, wp, lp);
}

class Trees : public testing::Test {
protected:
    void SetUp() override {
        ow::ResetAll();
        oc::ResetAll();
        os::clock::UseVirtualClock();
        g_notes.clear();
        ow::RegisterClass("VxTreeParent", &ParentProc);
        parent_ = ow::CreateWindowEx(0, "VxTreeParent", "", ow::WS_POPUP, 0, 0, 300, 300, 0, 0, 0, nullptr);
        ow::HWND h = ow::CreateWindowEx(0, oc::kTreeView, "", ow::WS_CHILD | ow::WS_VISIBLE | oc::TVS_HASBUTTONS, 0, 0,
                                        200, 200, parent_, 7, 0, nullptr);
        // Add works through tree_.Send, so the window has to be attached before the first item is
        // inserted.
        tree_.Subclass(h);
        a_ = Add("Alpha", oc::TVI_ROOT);
        a1_ = Add("Alpha one", a_);
        a2_ = Add("Alpha two", a_);
        b_ = Add("Beta", oc::TVI_ROOT);
        c_ = Add("Gamma", oc::TVI_ROOT);
        // Only an item that has children can expand, so this follows the inserts. Left collapsed,
        // a1_ and a2_ would have no visible row to click.
        tree_.Send(oc::TVM_EXPAND, oc::TVE_EXPAND, intptr_t(a_));
    }
    void TearDown() override {
        ow::DestroyWindow(parent_);
        ow::ResetAll();
    }
    oc::HTREEITEM Add(const char* text, oc::HTREEITEM parent) {
        oc::TvInsert in;
        in.parent = parent;
        in.item.text = text;
        return oc::HTREEITEM(tree_.Send(oc::TVM_INSERTITEMW, 0, intptr_t(&in)));
    }
    // TVM_GETITEMRECT reads the item handle from the start of the rectangle and then overwrites it
    // with the result. With wParam 1 it measures the text alone, so the middle hits the label and
    // not the expand button. A text at 20..60 by 16..32 gives (40, 24), packed as 0x00180028.
    intptr_t At(oc::HTREEITEM i) {
        ow::Rect r;
        *reinterpret_cast<oc::HTREEITEM*>(&r) = i;
        tree_.Send(oc::TVM_GETITEMRECT, 1, intptr_t(&r));
        return intptr_t(uint32_t(((r.left + r.right) / 2) | (((r.top + r.bottom) / 2) << 16)));
    }
    // The modifiers travel in wParam, so a click with MK_SHIFT needs no Shift key held in the
    // keyboard state.
    void Click(oc::HTREEITEM i, uint32_t keys = 0) {
        tree_.Send(ow::WM_LBUTTONDOWN, ow::MK_LBUTTON | keys, At(i));
        tree_.Send(ow::WM_LBUTTONUP, keys, At(i));
    }
    // The walk follows the order of the tree, not of the clicks, and expected lists must be
    // written that way.
    std::vector<oc::HTREEITEM> Selected() {
        std::vector<oc::HTREEITEM> out;
        for (oc::HTREEITEM i = tree_.GetFirstSelected(); i; i = tree_.GetNextSelected(i)) out.push_back(i);
        return out;
    }
    // WM_KEYDOWN carries no modifiers, so Shift has to be really down in the keyboard state. The
    // first pump lets that state take effect before the key is sent; the release and second pump
    // keep Shift from leaking into later steps.
    void ShiftKey(uint8_t vk) {
        ow::input::Key(ow::VK_SHIFT, true);
        ow::Message m;
        while (ow::PeekMessage(&m)) ow::DispatchMessage(m);
        tree_.Send(ow::WM_KEYDOWN, vk, 0);
        ow::input::Key(ow::VK_SHIFT, false);
        while (ow::PeekMessage(&m)) ow::DispatchMessage(m);
    }
    // The caret is the one current item, which is separate from the set of selected ones.
    oc::HTREEITEM Caret() { return oc::HTREEITEM(tree_.Send(oc::TVM_GETNEXTITEM, oc::TVGN_CARET, 0)); }
    // Here wParam is 0, which measures the full row; only the height is used.
    int32_t RowHeight() {
        ow::Rect r;
        *reinterpret_cast<oc::HTREEITEM*>(&r) = a_;
        tree_.Send(oc::TVM_GETITEMRECT, 0, intptr_t(&r));
        return r.bottom - r.top;
    }
    void Key(uint8_t vk) { tree_.Send(ow::WM_KEYDOWN, vk, 0); }
    void Wait(uint64_t ms) {
        os::clock::Advance(ms);
        ow::PumpMessages();
    }
    ow::HWND parent_ = 0;
    STreeCtrl tree_;
    oc::HTREEITEM a_ = 0, a1_ = 0, a2_ = 0, b_ = 0, c_ = 0;
};

TEST_F(Trees, ClicksWithCtrlAndShiftSelectAndACollapseDropsHiddenOnes) {
    Click(a1_);
    EXPECT_EQ(Selected(), (std::vector<oc::HTREEITEM>{a1_}));
    Click(b_, ow::MK_CONTROL);
    EXPECT_EQ(Selected(), (std::vector<oc::HTREEITEM>{a1_, b_}));
    Click(c_, ow::MK_SHIFT);
    // a2_ was never clicked. It is included because the range starts at a1_: the Ctrl click on b_
    // did not move the anchor.
    EXPECT_EQ(Selected(), (std::vector<oc::HTREEITEM>{a1_, a2_, b_, c_}));
    // Three clicks give three notices, although the last one added two items at once.
    EXPECT_EQ(g_notes, (std::vector<int32_t>{oc::TVN_SELCHANGEDW, oc::TVN_SELCHANGEDW, oc::TVN_SELCHANGEDW}));
    tree_.Send(oc::TVM_EXPAND, oc::TVE_COLLAPSE, intptr_t(a_));
    EXPECT_EQ(tree_.CountSelected(), 2);
    tree_.Send(oc::TVM_EXPAND, oc::TVE_EXPAND, intptr_t(a_));
    // Expanding again does not bring back a1_ and a2_; the collapse removed them from the
    // selection for good.
    EXPECT_EQ(Selected(), (std::vector<oc::HTREEITEM>{b_, c_}));
    // Ctrl on a selected item toggles it off
    Click(c_, ow::MK_CONTROL);
    EXPECT_EQ(Selected(), (std::vector<oc::HTREEITEM>{b_}));
}

TEST_F(Trees, PreOrderWalksAndExpandingEverything) {
    // The walk goes down to the first child, from a last child up to the parent's next sibling,
    // and ends with 0 after the last item.
    EXPECT_EQ(tree_.GetNextItemEx(a_, 15), a1_);
    EXPECT_EQ(tree_.GetNextItemEx(a2_, 15), b_);
    EXPECT_EQ(tree_.GetNextItemEx(c_, 15), 0u);
    tree_.CollapseAll(a_);
    EXPECT_EQ(tree_.Send(oc::TVM_GETITEMSTATE, a_, oc::TVIS_EXPANDED), 0);
    tree_.ExpandAll(a_);
    EXPECT_NE(tree_.Send(oc::TVM_GETITEMSTATE, a_, oc::TVIS_EXPANDED), 0);
}

TEST_F(Trees, ShiftArrowsGrowAndShrinkTheRangeAndADragKeepsTheSelection) {
    Click(b_);
    ShiftKey(ow::VK_DOWN);
    EXPECT_EQ(Selected(), (std::vector<oc::HTREEITEM>{b_, c_}));
    ShiftKey(ow::VK_UP);
    // The anchor stayed at b_, so moving the caret back up to it shrinks the range instead of
    // extending it.
    EXPECT_EQ(Selected(), (std::vector<oc::HTREEITEM>{b_}));
    Click(c_, ow::MK_SHIFT);
    g_notes.clear();
    // press on a selected item and move: the drag starts and the selection stays
    tree_.Send(ow::WM_LBUTTONDOWN, ow::MK_LBUTTON, At(b_));
    // Adding 20 to the packed position changes only the low word: the pointer moves 20 pixels to
    // the right on the same row, enough to start a drag.
    tree_.Send(ow::WM_MOUSEMOVE, ow::MK_LBUTTON, At(b_) + 20);
    tree_.Send(ow::WM_LBUTTONUP, 0, At(b_) + 20);
    // No selection notice appears: pressing an already selected item leaves the selection alone
    // until the release, so that the drag can carry all of it.
    EXPECT_EQ(g_notes, (std::vector<int32_t>{oc::TVN_BEGINDRAGW}));
    EXPECT_EQ(Selected(), (std::vector<oc::HTREEITEM>{b_, c_}));
    // pressed and released without moving: that item alone
    Click(b_);
    EXPECT_EQ(Selected(), (std::vector<oc::HTREEITEM>{b_}));
}

TEST_F(Trees, ASlowSecondClickOnTheCaretEditsItsLabelAndADoubleClickDoesNot) {
    // Label editing needs this style, which the fixture does not set.
    ow::SetWindowLong(tree_.Handle(), ow::GWL_STYLE,
                      ow::GetWindowLong(tree_.Handle(), ow::GWL_STYLE) | int32_t(oc::TVS_EDITLABELS));
    Click(b_);
    // Makes c_ the caret while b_ stays selected, so the next plain click must both narrow the
    // selection and arm the edit.
    Click(c_, ow::MK_CONTROL);
    ASSERT_EQ(Selected(), (std::vector<oc::HTREEITEM>{b_, c_}));
    ASSERT_EQ(Caret(), c_);
    g_notes.clear();
    // The second press on the caret: it alone is selected, no edit yet.
    Click(c_);
    EXPECT_EQ(Selected(), (std::vector<oc::HTREEITEM>{c_}));
    EXPECT_TRUE(tree_.editPending);
    EXPECT_EQ(tree_.Send(oc::TVM_GETEDITCONTROL), 0);
    // One millisecond short of the double-click time nothing may open, since a second press could
    // still arrive.
    Wait(ow::GetDoubleClickTime() - 1);
    EXPECT_EQ(tree_.Send(oc::TVM_GETEDITCONTROL), 0);
    Wait(1);
    const ow::HWND edit = ow::HWND(tree_.Send(oc::TVM_GETEDITCONTROL));
    ASSERT_NE(edit, 0u);
    EXPECT_EQ(ow::GetWindowText(edit), "Gamma");
    EXPECT_EQ(g_notes, (std::vector<int32_t>{oc::TVN_BEGINLABELEDITW}));
    // wParam 1 cancels the edit, so the label keeps its text and the next part starts without an
    // edit field.
    tree_.Send(oc::TVM_ENDEDITLABELNOW, 1);
    ASSERT_EQ(tree_.Send(oc::TVM_GETEDITCONTROL), 0);

    // A double click on the caret: the second press clears the pending edit.
    tree_.Send(ow::WM_LBUTTONDOWN, ow::MK_LBUTTON, At(c_));
    tree_.Send(ow::WM_LBUTTONUP, 0, At(c_));
    // The system sends this in place of a second WM_LBUTTONDOWN, so the pending edit has to be
    // cleared here too.
    tree_.Send(ow::WM_LBUTTONDBLCLK, ow::MK_LBUTTON, At(c_));
    tree_.Send(ow::WM_LBUTTONUP, 0, At(c_));
    Wait(2000);
    EXPECT_EQ(tree_.Send(oc::TVM_GETEDITCONTROL), 0);
    // A press on another item, or with Ctrl, edits nothing either.
    tree_.Send(ow::WM_LBUTTONDOWN, ow::MK_LBUTTON | ow::MK_CONTROL, At(c_));
    tree_.Send(ow::WM_LBUTTONUP, ow::MK_CONTROL, At(c_));
    Wait(2000);
    EXPECT_EQ(tree_.Send(oc::TVM_GETEDITCONTROL), 0);
}

TEST_F(Trees, PageKeysMoveTheCaretAndWithShiftSelectTheRange) {
    // a tree two rows high, with many items: a page is one row
    ow::MoveWindow(tree_.Handle(), 0, 0, 200, 2 * RowHeight() + 1, false);
    // Kept in visible order, because the expected range is cut out of this list.
    std::vector<oc::HTREEITEM> all{a_, a1_, a2_, b_, c_};
    for (int k = 0; k < 5; ++k) all.push_back(Add(("More " + std::to_string(k)).c_str(), oc::TVI_ROOT));
    Click(a_);
    Click(b_, ow::MK_CONTROL);
    ASSERT_EQ(Selected().size(), 2u);
    Key(ow::VK_NEXT);   // without Shift: the selection shrinks to the caret, which moves
    EXPECT_NE(Caret(), b_);
    const oc::HTREEITEM paged = Caret();
    // A key without Shift takes the anchor along with the caret; the next Shift range starts from
    // here.
    EXPECT_EQ(tree_.anchor, paged);
    g_notes.clear();
    ShiftKey(ow::VK_NEXT);
    const oc::HTREEITEM far = Caret();
    EXPECT_NE(far, paged);
    // every item from the anchor to the new caret, and one notice
    std::vector<oc::HTREEITEM> want;
    // Collects from the anchor up to and including the new caret: the item is added before the
    // loop breaks on it.
    bool in = false;
    for (oc::HTREEITEM i : all) {
        if (i == paged) in = true;
        if (in) want.push_back(i);
        if (i == far) break;
    }
    EXPECT_EQ(Selected(), want);
    EXPECT_EQ(g_notes, (std::vector<int32_t>{oc::TVN_SELCHANGEDW}));
    ShiftKey(ow::VK_PRIOR);
    // A page back lands on the anchor again, leaving that item alone.
    EXPECT_EQ(Selected(), (std::vector<oc::HTREEITEM>{paged}));
    Key(ow::VK_END);
    EXPECT_EQ(Caret(), all.back());
    Key(ow::VK_HOME);
    EXPECT_EQ(Caret(), a_);
    // Shift with an arrow tells the parent of the key too
    g_notes.clear();
    ShiftKey(ow::VK_DOWN);
    // The selection notice comes first and the key second; the page key above sent only the first.
    EXPECT_EQ(g_notes, (std::vector<int32_t>{oc::TVN_SELCHANGEDW, oc::TVN_KEYDOWN}));
}

TEST_F(Trees, GainingTheFocusUnmarksTheFirstRootUnlessItIsTheOneSelection) {
    Click(a_);
    Click(b_, ow::MK_CONTROL);
    ASSERT_EQ(Selected(), (std::vector<oc::HTREEITEM>{a_, b_}));
    // The focus has to leave the tree first, or setting it again would be no change and bring no
    // focus message.
    ow::SetFocus(parent_);
    ow::SetFocus(tree_.Handle());
    EXPECT_EQ(Selected(), (std::vector<oc::HTREEITEM>{b_}));
    Click(a_);
    ow::SetFocus(parent_);
    ow::SetFocus(tree_.Handle());
    EXPECT_EQ(Selected(), (std::vector<oc::HTREEITEM>{a_}));
}

} // namespace
