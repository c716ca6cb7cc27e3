// The tree with multiple selection: the selection lives in the items' TVIS_SELECTED states,
// the caret and an anchor are tracked, and the parent hears one TVN_SELCHANGEDW per change.
#include <map>

#include "cdl_tree.h"
#include "os/controls.h"

namespace vx::cdl {

namespace ow = os::window;
namespace oc = os::controls;

namespace {
// Replaces a tree control's window procedure so that several items can be marked selected,
// although the control itself knows just one caret. Proc finds the STreeCtrl by window handle,
// turns clicks and keys into SelectItem, SelectRange or PlainMove, and hands what it does not
// treat to the former procedure. While notify_ is off, the control's own change notifications,
// reflected back as OCM_NOTIFY, stop in Proc; SelectItem and the Shift moves then send one through
// Changed. Walks over the selection follow the visible order from the first root, so items under a
// collapsed parent are not reached.
struct TreeState {
    std::map<HWND, STreeCtrl*> trees;
} g_trees;
constexpr uint32_t kShift = 0x4, kControl = 0x8;   // MK_SHIFT, MK_CONTROL
constexpr int32_t kDrag = 4;

oc::TvItem Get(HWND h, oc::HTREEITEM i) {
    oc::TvItem it;
    it.item = i;
    ow::SendMessage(h, oc::TVM_GETITEMW, 0, intptr_t(&it));
    return it;
}
} // namespace

STreeCtrl::~STreeCtrl() {
    // Without its entry Proc no longer reaches this object and gives the window's messages to
    // DefWindowProc.
    if (hwnd_) g_trees.trees.erase(hwnd_);
}

void STreeCtrl::Subclass(HWND h) {
    hwnd_ = h;
    // The entry goes in before the swap, because Proc treats a window it cannot find as an
    // ordinary one and bypasses the tree's own procedure.
    g_trees.trees[h] = this;
    base_ = reinterpret_cast<ow::WndProc>(ow::SetWindowLongPtr(h, ow::GWLP_WNDPROC, intptr_t(&STreeCtrl::Proc)));
}

bool STreeCtrl::IsSelected(oc::HTREEITEM i) const {
    return Send(oc::TVM_GETITEMSTATE, i, oc::TVIS_SELECTED) != 0;
}

void STreeCtrl::SetSelected(oc::HTREEITEM i, bool on) const {
    oc::TvItem it;
    it.mask = oc::TVIF_STATE;
    it.item = i;
    // The mask confines the change to this one bit, so the expanded state and the others stay as
    // they are.
    it.stateMask = oc::TVIS_SELECTED;
    it.state = on ? oc::TVIS_SELECTED : 0;
    Send(oc::TVM_SETITEMW, 0, intptr_t(&it));
}

oc::HTREEITEM STreeCtrl::Next(oc::HTREEITEM i, uint32_t code) const { return oc::HTREEITEM(Send(oc::TVM_GETNEXTITEM, code, intptr_t(i))); }

int32_t STreeCtrl::CountSelected() const {
    int32_t n = 0;
    for (oc::HTREEITEM i = Next(0, oc::TVGN_ROOT); i; i = Next(i, oc::TVGN_NEXTVISIBLE)) n += IsSelected(i);
    return n;
}

oc::HTREEITEM STreeCtrl::GetFirstSelected() const {
    for (oc::HTREEITEM i = Next(0, oc::TVGN_ROOT); i; i = Next(i, oc::TVGN_NEXTVISIBLE))
        if (IsSelected(i)) return i;
    return 0;
}

// Feeding each result back in walks the selection in visible order until 0 comes.
oc::HTREEITEM STreeCtrl::GetNextSelected(oc::HTREEITEM after) const {
    for (oc::HTREEITEM i = Next(after, oc::TVGN_NEXTVISIBLE); i; i = Next(i, oc::TVGN_NEXTVISIBLE))
        if (IsSelected(i)) return i;
    return 0;
}

oc::HTREEITEM STreeCtrl::GetNextItemEx(oc::HTREEITEM i, uint32_t code) const {
    // Other codes go straight to the tree. For 15 the first child comes next, otherwise the next
    // sibling of the item or of its nearest ancestor that has one. With A holding B and C, and D
    // after A, the order is A, B, C, D: C has neither child nor sibling, so the climb reaches A
    // and gives D. Collapsed subtrees are included, unlike in the visible walks.
    if (code != 15) return Next(i, code);
    if (oc::HTREEITEM c = Next(i, oc::TVGN_CHILD)) return c;
    for (oc::HTREEITEM p = i; p; p = Next(p, oc::TVGN_PARENT))
        if (oc::HTREEITEM s = Next(p, oc::TVGN_NEXT)) return s;
    return 0;
}

// With keepCaret the caret stays where it is, but its item loses the selected mark like the other
// visible ones.
void STreeCtrl::ClearSelection(bool keepCaret) {
    if (!keepCaret) MoveCaret(0);
    for (oc::HTREEITEM i = Next(0, oc::TVGN_ROOT); i; i = Next(i, oc::TVGN_NEXTVISIBLE)) SetSelected(i, false);
}

void STreeCtrl::MoveCaret(oc::HTREEITEM i) {
    // The former value is put back instead of true, so a caller that has already silenced the tree
    // stays silent until it is done.
    const bool was = notify_;
    notify_ = false;
    Send(oc::TVM_SELECTITEM, oc::TVGN_CARET, intptr_t(i));
    notify_ = was;
}

int32_t STreeCtrl::SelectRange(oc::HTREEITEM anchor, oc::HTREEITEM item) {
    oc::HTREEITEM first = 0;
    // Looks for either end among the visible items; if neither is there, nothing is changed and 0
    // is returned.
    for (oc::HTREEITEM i = Next(0, oc::TVGN_ROOT); i; i = Next(i, oc::TVGN_NEXTVISIBLE))
        if (i == anchor || i == item) {
            first = i;
            break;
        }
    if (!first) return 0;
    // The caret moves before the marks are written, because the tree changes marks of its own when
    // the caret moves.
    MoveCaret(item);
    bool in = false;
    // Rewrites the mark of each visible item. With items 1 to 6, anchor 2 and item 4: 1 is
    // cleared, 2 opens the range, 3 is marked, 4 is marked and closes it, 5 and 6 are cleared. The
    // ends may come in either order, and if they are the same item the range never opens and just
    // that one is marked.
    for (oc::HTREEITEM i = Next(0, oc::TVGN_ROOT); i; i = Next(i, oc::TVGN_NEXTVISIBLE)) {
        const bool end = i == anchor || i == item;
        if (end && !in) {
            SetSelected(i, true);
            in = anchor != item;
            continue;
        }
        SetSelected(i, in || end);
        if (end) in = false;
    }
    return 1;
}

// Reads both items' states at the time of the call, so it belongs after the last change to the
// marks.
void STreeCtrl::Changed(oc::HTREEITEM oldCaret, oc::HTREEITEM newItem) {
    oc::NmTreeView n;
    n.hdr.from = hwnd_;
    n.hdr.id = uintptr_t(ow::GetDlgCtrlID(hwnd_));
    n.hdr.code = oc::TVN_SELCHANGEDW;
    n.oldItem = Get(hwnd_, oldCaret), n.newItem = Get(hwnd_, newItem);
    n.oldItem.mask = n.newItem.mask = oc::TVIF_HANDLE | oc::TVIF_STATE | oc::TVIF_PARAM;
    ow::SendMessage(ow::GetParent(hwnd_), ow::WM_NOTIFY, n.hdr.id, intptr_t(&n));
}

void STreeCtrl::SelectItem(oc::HTREEITEM item, uint32_t keys) {
    const oc::HTREEITEM old = Next(0, oc::TVGN_CARET);
    notify_ = false;
    // Shift wins when Control is held too. An existing anchor is kept, so further Shift clicks
    // stretch the range anew from the same end.
    if (keys & kShift) {
        if (!anchor) anchor = old;
        SelectRange(anchor, item);
    } else if (keys & kControl) {
        oc::NmTreeView n;
        n.hdr.from = hwnd_;
        n.hdr.id = uintptr_t(ow::GetDlgCtrlID(hwnd_));
        n.hdr.code = oc::TVN_SELCHANGINGW;
        n.action = oc::TVC_BYMOUSE;
        n.newItem = Get(hwnd_, item);
        n.drag = press;
        ow::SendMessage(ow::GetParent(hwnd_), ow::WM_NOTIFY, n.hdr.id, intptr_t(&n));
        // Read after the parent has heard TVN_SELCHANGINGW and before the caret moves, since the
        // move lets the tree change both marks. The old mark is then restored and the item's
        // toggled, in that order, because both may be the same item. With A marked as the caret,
        // Control on B leaves both marked; Control on B again clears B and keeps A.
        const bool oldOn = old && IsSelected(old), itemOn = IsSelected(item);
        if (!itemOn) MoveCaret(item);
        if (old) SetSelected(old, oldOn);
        SetSelected(item, !itemOn);
        if (!anchor) anchor = item;
    } else {
        ClearSelection(false);
        MoveCaret(item);
        SetSelected(item, true);
        anchor = item;
    }
    // Back on before Changed, or its notification would be stopped in Proc if the parent reflects
    // it.
    notify_ = true;
    Changed(old, item);
}

void STreeCtrl::ExpandAll(oc::HTREEITEM item) {
    if (!Next(item, oc::TVGN_CHILD)) return;
    Send(oc::TVM_EXPAND, oc::TVE_EXPAND, intptr_t(item));
    for (oc::HTREEITEM c = Next(item, oc::TVGN_CHILD); c; c = Next(c, oc::TVGN_NEXT)) ExpandAll(c);
    // The outermost call gets here last, when all levels are open, and brings the caret back into
    // view.
    Send(oc::TVM_ENSUREVISIBLE, 0, intptr_t(Next(0, oc::TVGN_CARET)));
}

// Closes the levels below as well, so reopening the item shows just its direct children.
void STreeCtrl::CollapseAll(oc::HTREEITEM item) {
    if (!Next(item, oc::TVGN_CHILD)) return;
    Send(oc::TVM_EXPAND, oc::TVE_COLLAPSE, intptr_t(item));
    for (oc::HTREEITEM c = Next(item, oc::TVGN_CHILD); c; c = Next(c, oc::TVGN_NEXT)) CollapseAll(c);
}

// Called when an item is about to collapse. The visible walks would neither count nor clear a mark
// left on a hidden item, so the whole subtree loses its marks first.
void STreeCtrl::Unselect(oc::HTREEITEM under) {
    for (oc::HTREEITEM c = Next(under, oc::TVGN_CHILD); c; c = Next(c, oc::TVGN_NEXT)) {
        SetSelected(c, false);
        Unselect(c);
    }
}

void STreeCtrl::PlainMove(uint32_t m, uintptr_t wp, intptr_t lp, bool run) {
    // With several marks the tree would unmark only the old caret when it moves, so all are
    // cleared beforehand; a single mark is left for the tree to move. Notifications stay on here,
    // so the parent hears the tree's own.
    if (CountSelected() > 1) ClearSelection(true);
    if (run) ow::CallWindowProc(base_, hwnd_, m, wp, lp);
    anchor = Next(0, oc::TVGN_CARET);
}

intptr_t STreeCtrl::Proc(HWND h, uint32_t m, uintptr_t wp, intptr_t lp) {
    auto it = g_trees.trees.find(h);
    if (it == g_trees.trees.end()) return ow::DefWindowProc(h, m, wp, lp);
    STreeCtrl& t = *it->second;
    const ow::WndProc base = t.base_;
    // Both halves are signed: during a drag past the left edge 0xFFFF has to read as -1.
    auto point = [&] { return ow::Point{int16_t(lp & 0xFFFF), int16_t((lp >> 16) & 0xFFFF)}; };
    switch (m) {
    case oc::OCM_NOTIFY: {
        const auto* n = reinterpret_cast<const oc::NmTreeView*>(lp);
        if (n->hdr.code == oc::TVN_SELCHANGEDW && !t.notify_) return 1;
        if (n->hdr.code == oc::TVN_ITEMEXPANDINGW && n->action == oc::TVE_COLLAPSE) t.Unselect(n->newItem.item);
        if (n->hdr.code == oc::NM_SETFOCUS) {
            // the first root keeps its mark only as the one selected item
            const oc::HTREEITEM first = t.Next(0, oc::TVGN_ROOT);
            if (first && !(t.CountSelected() == 1 && t.IsSelected(first))) t.SetSelected(first, false);
            ow::InvalidateRect(h, nullptr, false);
        }
        if (n->hdr.code == oc::NM_KILLFOCUS) ow::InvalidateRect(h, nullptr, false);
        return 0;
    }
    case ow::WM_LBUTTONDOWN: {
        oc::TvHitTest ht;
        ht.pt = point();
        t.Send(oc::TVM_HITTEST, 0, intptr_t(&ht));
        const uint32_t style = uint32_t(ow::GetWindowLong(h, ow::GWL_STYLE));
        // A plain press on the caret's label may begin an edit or a double-click. The selection
        // shrinks to the item at once and the press is kept from the tree, so the timer alone
        // starts editing; a double-click clears editPending and the timer then finds nothing to
        // do.
        if (!(wp & (kShift | kControl)) && (style & oc::TVS_EDITLABELS) && ht.item &&
            (ht.flags & oc::TVHT_ONITEMLABEL) && ht.item == t.Next(0, oc::TVGN_CARET)) {
            t.notify_ = false;
            t.ClearSelection(false);
            t.MoveCaret(ht.item);
            t.SetSelected(ht.item, true);
            t.notify_ = true;
            t.anchor = ht.item;
            t.editPending = true;
            ow::SetTimer(h, kEditTimer, ow::GetDoubleClickTime());
            return 0;
        }
        t.editPending = false;
        if (!ht.item || !(ht.flags & oc::TVHT_ONITEM)) return ow::CallWindowProc(base, h, m, wp, lp);
        ow::SetFocus(h);
        t.pressed = ht.item;
        t.press = ht.pt;
        // A press on a selected item may begin a drag of the whole selection, so the click takes
        // effect only on release, and a drag cancels it.
        if (!t.IsSelected(ht.item)) t.SelectItem(ht.item, uint32_t(wp));
        else t.deferred = true;
        return 0;
    }
    case ow::WM_LBUTTONUP:
        if (t.deferred && t.pressed) t.SelectItem(t.pressed, uint32_t(wp));
        t.deferred = false;
        t.pressed = 0;
        return ow::CallWindowProc(base, h, m, wp, lp);
    case ow::WM_MOUSEMOVE:
        if (t.pressed && (wp & ow::MK_LBUTTON)) {
            const ow::Point p = point();
            // More than 4 pixels along either axis: from a press at x 10, 14 is still a click and
            // 15 starts the drag. Clearing pressed afterwards limits this to one TVN_BEGINDRAGW
            // per press.
            if (std::abs(p.x - t.press.x) > kDrag || std::abs(p.y - t.press.y) > kDrag) {
                t.deferred = false;
                oc::NmTreeView n;
                n.hdr.from = h;
                n.hdr.id = uintptr_t(ow::GetDlgCtrlID(h));
                n.hdr.code = oc::TVN_BEGINDRAGW;
                n.newItem = Get(h, t.pressed);
                n.drag = p;
                ow::SendMessage(ow::GetParent(h), ow::WM_NOTIFY, n.hdr.id, intptr_t(&n));
                t.pressed = 0;
            }
        }
        return ow::CallWindowProc(base, h, m, wp, lp);
    case ow::WM_TIMER:
        if (wp != kEditTimer) return ow::CallWindowProc(base, h, m, wp, lp);
        // Windows timers repeat, so this one is stopped at its first tick.
        ow::KillTimer(h, kEditTimer);
        if (t.editPending) {
            t.editPending = false;
            t.Send(oc::TVM_EDITLABELW, 0, intptr_t(t.Next(0, oc::TVGN_CARET)));
        }
        return 0;
    case ow::WM_LBUTTONDBLCLK:
        t.editPending = false;
        return ow::CallWindowProc(base, h, m, wp, lp);
    case ow::WM_KEYDOWN: {
        if (wp == ow::VK_PRIOR || wp == ow::VK_NEXT) {
            // GetKeyState is negative while the key is down, so this is the case without Shift.
            if (ow::GetKeyState(ow::VK_SHIFT) >= 0) {
                t.PlainMove(m, wp, lp, true);
                return 0;
            }
            const oc::HTREEITEM caret = t.Next(0, oc::TVGN_CARET);
            // The tree itself works out where a page leads, silently; the range is then rebuilt
            // from the anchor to where the caret landed.
            t.notify_ = false;
            ow::CallWindowProc(base, h, m, wp, lp);
            const oc::HTREEITEM now = t.Next(0, oc::TVGN_CARET);
            if (!t.anchor) t.anchor = caret;
            t.SelectRange(t.anchor, now);
            t.notify_ = true;
            t.Changed(caret, now);
            return 0;
        }
        if (wp != ow::VK_UP && wp != ow::VK_DOWN) return ow::CallWindowProc(base, h, m, wp, lp);
        const oc::HTREEITEM caret = t.Next(0, oc::TVGN_CARET);
        const oc::HTREEITEM target = t.Next(caret, wp == ow::VK_UP ? oc::TVGN_PREVIOUSVISIBLE : oc::TVGN_NEXTVISIBLE);
        if (ow::GetKeyState(ow::VK_SHIFT) >= 0) {
            t.PlainMove(m, wp, lp, target != 0);
            return 0;
        }
        if (target) {
            t.notify_ = false;
            // Both marks are read before the caret moves. If both are set, the move goes back into
            // the range and just the old end is cleared: anchor 2, caret 4, Up leaves 2 and 3.
            // Otherwise the range is rebuilt from the anchor.
            const bool both = t.IsSelected(caret) && t.IsSelected(target);
            const bool caretOn = t.IsSelected(caret);
            t.MoveCaret(target);
            t.SetSelected(caret, caretOn);
            if (!t.anchor) t.anchor = caret;
            if (!both) t.SelectRange(t.anchor, target);
            else t.SetSelected(caret, false);   // back into the range: the old end leaves it
            t.notify_ = true;
            t.Changed(caret, target);
        }
        // the tree's own handling of the key does not run; its parent still hears the key
        oc::NmTvKeyDown k;
        k.hdr.from = h;
        k.hdr.id = uintptr_t(ow::GetDlgCtrlID(h));
        k.hdr.code = oc::TVN_KEYDOWN;
        k.key = uint16_t(wp);
        ow::SendMessage(ow::GetParent(h), ow::WM_NOTIFY, k.hdr.id, intptr_t(&k));
        return 0;
    }
    // A right press never reaches the tree, so it moves neither caret nor marks.
    case ow::WM_RBUTTONDOWN: return 0;
    case ow::WM_NCDESTROY: {
        // The former procedure still gets this message through the local copy, so the tree can
        // finish its own teardown after the entry is gone.
        ow::KillTimer(h, kEditTimer);
        g_trees.trees.erase(h);
        t.hwnd_ = 0;
        return ow::CallWindowProc(base, h, m, wp, lp);
    }
    default: return ow::CallWindowProc(base, h, m, wp, lp);
    }
}

} // namespace vx::cdl
