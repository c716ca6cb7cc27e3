// The tree view: items in branches, expanded or collapsed, one row per visible item; the
// caret item, TVIS_SELECTED states kept per item, label editing in an edit of its own, and
// the TVN_ notifications in the platform's order.
#include <algorithm>
#include <map>
#include <vector>

#include "os/never_destroyed.h"
#include "ctl_internal.h"

namespace os::controls::detail {
namespace {

using os::window::Point;

// Holds a tree for each window as a map from item handle to node, with the order of siblings kept
// in handle lists. VisibleItems flattens the expanded branches into rows, and painting, hit
// testing, item rectangles and keyboard moves all take an item's place in that list as its row
// number. Expand, SetCaret and the label editing functions first ask through a notification, then
// change the tree, and report afterwards or on ending. Handlers may alter the tree while they run,
// so items are looked up again by handle after such a call.
struct Node {
    HTREEITEM parent = 0;
    std::vector<HTREEITEM> kids;
    std::string text;
    uint32_t state = 0;
    // The children field lets an owner announce children before inserting them; HasKids then shows
    // a button though kids is empty.
    int32_t image = 0, children = 0;
    intptr_t param = 0;
};
struct Tree {
    std::map<HTREEITEM, Node> nodes;
    std::vector<HTREEITEM> roots;
    // Handles count up from 1 and are not reset when the tree is cleared, so an old handle does
    // not come to mean a new item. Zero stands for no item.
    HTREEITEM next = 1, caret = 0, editing = 0;
    // Set together with editing while a label edit is open, and both are zero otherwise.
    HWND edit = 0;
    HIMAGELIST normalList = 0, stateList = 0;
};
struct TreeState {
    std::map<HWND, Tree> trees;
};
os::BuiltAtLoad<TreeState> g_treesStore{};
TreeState& g_trees = g_treesStore.value();

constexpr int32_t kIndent = 16;

// Creates an empty tree on first use. References into a std::map survive insertions, but not the
// erasing of their own entry.
Tree& Of(HWND h) { return g_trees.trees[h]; }
// Looks up without creating, unlike nodes[i], so an unknown or deleted handle gives nullptr.
Node* NodeOf(Tree& t, HTREEITEM i) {
    auto it = t.nodes.find(i);
    return it == t.nodes.end() ? nullptr : &it->second;
}
// Any parent other than the root must exist, as the lookup would otherwise add an empty node for
// it.
std::vector<HTREEITEM>& KidsOf(Tree& t, HTREEITEM parent) {
    if (parent == 0 || parent == TVI_ROOT) return t.roots;
    return t.nodes[parent].kids;
}
// A row holds a line of text and a state image.
int32_t RowHeight(HWND h) {
    int32_t rh = CellOf(FontOf(h)).height + 2, cx = 0, cy = 0;
    // Uses find, so that asking for the height does not create a tree for the window.
    auto it = g_trees.trees.find(h);
    if (it != g_trees.trees.end() && it->second.stateList && ImageList_GetIconSize(it->second.stateList, &cx, &cy))
        rh = std::max(rh, cy);
    return rh;
}
bool CheckBoxes(HWND h) { return (StyleOf(h) & TVS_CHECKBOXES) != 0; }
// The image number sits in the bits from 12 up: 0x1000 gives 1, an empty box, 0x2000 gives 2, a
// ticked one, and 0 means no image.
uint32_t StateImage(const Node& n) { return (n.state & TVIS_STATEIMAGEMASK) >> 12; }
// The column of state images before the labels: the state list's width, the boxes' own, or none.
int32_t StateWidth(HWND h, Tree& t) {
    int32_t cx = 0, cy = 0;
    if (t.stateList && ImageList_GetIconSize(t.stateList, &cx, &cy)) return cx;
    return CheckBoxes(h) ? 16 : 0;
}

// Parents come before their children, and a collapsed item's branch is skipped whole. With A
// expanded over B and C, followed by root D, the rows are A, B, C, D; with A collapsed they are A,
// D.
void Visible(Tree& t, const std::vector<HTREEITEM>& list, std::vector<HTREEITEM>* out) {
    for (HTREEITEM i : list) {
        out->push_back(i);
        Node& n = t.nodes[i];
        if (n.state & TVIS_EXPANDED) Visible(t, n.kids, out);
    }
}
std::vector<HTREEITEM> VisibleItems(Tree& t) {
    std::vector<HTREEITEM> out;
    Visible(t, t.roots, &out);
    return out;
}
int32_t Depth(Tree& t, HTREEITEM i) {
    int32_t d = 0;
    // Counts the steps up to a root, whose parent is 0, so roots have depth 0.
    for (Node* n = NodeOf(t, i); n && n->parent; n = NodeOf(t, n->parent)) ++d;
    return d;
}
bool HasKids(const Node& n) { return !n.kids.empty() || n.children > 0; }

Rect RowRect(HWND h, Tree& t, HTREEITEM i, bool textOnly) {
    std::vector<HTREEITEM> v = VisibleItems(t);
    auto at = std::find(v.begin(), v.end(), i);
    // An item inside a collapsed branch gets an empty rectangle. Its bottom of 0 marks it as
    // hidden, since even row 0 has a bottom greater than 0.
    if (at == v.end()) return Rect{};
    const int32_t row = int32_t(at - v.begin()), rh = RowHeight(h);
    Rect c;
    os::window::GetClientRect(h, &c);
    if (!textOnly) return Rect{0, row * rh, c.right, (row + 1) * rh};
    // A depth of 1 without a state column puts the label at (1 + 1) * 16 = 32. PaintTree and Hit
    // use the same sum and must change along with it.
    const int32_t x = (Depth(t, i) + 1) * kIndent + StateWidth(h, t);
    return Rect{x, row * rh, x + TextWidth(FontOf(h), t.nodes[i].text) + 4, (row + 1) * rh};
}

// Told to the control itself first (reflected, as a class library's control sees it): an
// answer of 1 there keeps it from the parent.
intptr_t Tell(HWND h, int32_t code, uint32_t action, HTREEITEM oldItem, HTREEITEM newItem) {
    Tree& t = Of(h);
    NmTreeView n;
    n.hdr.from = h;
    n.hdr.id = uintptr_t(os::window::GetDlgCtrlID(h));
    n.hdr.code = code;
    n.action = action;
    auto fill = [&](TvItem& it, HTREEITEM i) {
        it.mask = TVIF_HANDLE | TVIF_STATE | TVIF_PARAM;
        it.item = i;
        // For handle 0 or an item no longer there, state and param keep their initial values.
        if (Node* nd = NodeOf(t, i)) it.state = nd->state, it.param = nd->param;
    };
    fill(n.oldItem, oldItem);
    fill(n.newItem, newItem);
    if (os::window::SendMessage(h, OCM_NOTIFY, n.hdr.id, intptr_t(&n)) == 1) return 0;
    HWND parent = os::window::GetParent(h);
    return parent ? os::window::SendMessage(parent, os::window::WM_NOTIFY, n.hdr.id, intptr_t(&n)) : 0;
}

bool Expand(HWND h, HTREEITEM i, uint32_t how) {
    Tree& t = Of(h);
    Node* n = NodeOf(t, i);
    if (!n) return false;
    const bool open = n->state & TVIS_EXPANDED;
    const bool want = how == TVE_TOGGLE ? !open : how == TVE_EXPAND;
    // Nothing to change counts as success and sends no notifications.
    if (want == open) return true;
    // Asked before the flag changes; a non-zero answer refuses. The parent can use this moment to
    // insert the children.
    if (Tell(h, TVN_ITEMEXPANDINGW, want ? TVE_EXPAND : TVE_COLLAPSE, 0, i)) return false;
    // The handler may have deleted the item, so the earlier pointer is not used again.
    if ((n = NodeOf(Of(h), i))) n->state = want ? (n->state | TVIS_EXPANDED) : (n->state & ~TVIS_EXPANDED);
    Tell(h, TVN_ITEMEXPANDEDW, want ? TVE_EXPAND : TVE_COLLAPSE, 0, i);
    os::window::InvalidateRect(h, nullptr, false);
    return true;
}

// The caret moves (TVN_SELCHANGING may refuse); the caret item carries TVIS_SELECTED.
bool SetCaret(HWND h, HTREEITEM i, uint32_t action) {
    Tree& t = Of(h);
    const HTREEITEM old = t.caret;
    // Selecting the caret item again succeeds silently.
    if (old == i) return true;
    if (Tell(h, TVN_SELCHANGINGW, action, old, i)) return false;
    Tree& now = Of(h);
    // The old item may be 0 or deleted during the question above; then there is nothing to clear.
    if (Node* o = NodeOf(now, old)) o->state &= ~TVIS_SELECTED;
    now.caret = i;
    if (Node* n = NodeOf(now, i)) {
        n->state |= TVIS_SELECTED;
        // Opens every branch above the new caret so that it has a row. This sets the flags
        // directly, without the expanding notifications.
        for (HTREEITEM p = n->parent; p; p = now.nodes[p].parent) now.nodes[p].state |= TVIS_EXPANDED;
    }
    Tell(h, TVN_SELCHANGEDW, action, old, i);
    os::window::InvalidateRect(h, nullptr, false);
    return true;
}

void EndEdit(HWND h, bool cancel) {
    Tree& t = Of(h);
    if (!t.edit) return;
    HWND edit = t.edit;
    const HTREEITEM item = t.editing;
    // Cleared before the window is destroyed: losing the focus makes the edit send EN_KILLFOCUS,
    // whose handling calls this function again, and that call must find no edit open.
    t.edit = 0, t.editing = 0;
    NmTvDispInfo d;
    d.hdr.from = h;
    d.hdr.id = uintptr_t(os::window::GetDlgCtrlID(h));
    d.hdr.code = TVN_ENDLABELEDITW;
    d.item.item = item;
    d.item.mask = TVIF_TEXT;
    // The text has to be fetched while the edit still exists.
    d.item.text = os::window::GetWindowText(edit);
    d.hasText = !cancel;
    os::window::DestroyWindow(edit);
    HWND parent = os::window::GetParent(h);
    // The label changes only if the parent answers non-zero; without a parent it stays as it was.
    // A cancelled edit is reported too, with hasText false.
    const intptr_t keep = parent ? os::window::SendMessage(parent, os::window::WM_NOTIFY, d.hdr.id, intptr_t(&d)) : 0;
    if (!cancel && keep)
        if (Node* n = NodeOf(Of(h), item)) n->text = d.item.text;
    os::window::InvalidateRect(h, nullptr, false);
}

HWND BeginEdit(HWND h, HTREEITEM i) {
    Tree& t = Of(h);
    Node* n = NodeOf(t, i);
    if (!n) return 0;
    // One edit at a time: an earlier one is closed as cancelled before the parent is asked about
    // this one.
    EndEdit(h, true);
    NmTvDispInfo d;
    d.hdr.from = h;
    d.hdr.id = uintptr_t(os::window::GetDlgCtrlID(h));
    d.hdr.code = TVN_BEGINLABELEDITW;
    d.item.item = i;
    d.item.text = n->text;
    HWND parent = os::window::GetParent(h);
    // A non-zero answer refuses the edit.
    if (parent && os::window::SendMessage(parent, os::window::WM_NOTIFY, d.hdr.id, intptr_t(&d))) return 0;
    const Rect r = RowRect(h, Of(h), i, true);
    // Made a child of the tree, so that its EN_KILLFOCUS arrives in TreeProc. It is 20 pixels
    // wider than the label but at least 60: a label of 48 gives 68, one of 30 gives 60.
    HWND edit = os::window::CreateWindowEx(0, kEdit, Of(h).nodes[i].text, os::window::WS_CHILD | os::window::WS_VISIBLE |
                                               os::window::WS_BORDER | ES_AUTOHSCROLL,
                                           r.left, r.top, std::max(60, r.right - r.left + 20), r.bottom - r.top, h, 1, 0,
                                           nullptr);
    if (!edit) return 0;
    os::window::SendMessage(edit, WM_SETFONT, FontOf(h), 0);
    Tree& now = Of(h);
    // Recorded before the focus moves, so that the WM_COMMAND handling recognises the edit from
    // then on.
    now.edit = edit, now.editing = i;
    os::window::SetFocus(edit);
    os::window::SendMessage(edit, EM_SETSEL, 0, -1);
    return edit;
}

void PaintTree(HWND h, os::gdi::HDC dc) {
    Tree& t = Of(h);
    Rect c;
    os::window::GetClientRect(h, &c);
    Fill(dc, c, GetSysColor(COLOR_WINDOW));
    const int32_t rh = RowHeight(h);
    int32_t row = 0;
    for (HTREEITEM i : VisibleItems(t)) {
        const Node& n = t.nodes[i];
        // Here x is the left of the state column; the label starts after it, and the button lies
        // in the indent before it.
        const int32_t x = (Depth(t, i) + 1) * kIndent, y = row++ * rh;
        if (HasKids(n)) {
            // A box of 9 by 9 pixels around the row's middle. The horizontal stroke makes a minus,
            // and a collapsed item gets the vertical one as well, making a plus.
            const Rect b{x - kIndent + 3, y + rh / 2 - 4, x - kIndent + 12, y + rh / 2 + 5};
            Frame(dc, b, GetSysColor(COLOR_BTNSHADOW));
            Line(dc, b.left + 2, y + rh / 2, b.right - 2, y + rh / 2, GetSysColor(COLOR_WINDOWTEXT));
            if (!(n.state & TVIS_EXPANDED)) Line(dc, x - kIndent + 7, b.top + 2, x - kIndent + 7, b.bottom - 2, GetSysColor(COLOR_WINDOWTEXT));
        }
        const int32_t sw = StateWidth(h, t);
        // An item without a state image draws nothing here, yet its label still starts after the
        // column, so labels of one depth line up.
        if (const uint32_t si = StateImage(n); si && sw) {
            if (t.stateList) {
                int32_t cx = 0, cy = 0;
                ImageList_GetIconSize(t.stateList, &cx, &cy);
                ImageList_Draw(t.stateList, int32_t(si), dc, x, y + (rh - cy) / 2, 0);
            } else {
                // the tree's own boxes: a sunken frame on the window colour, a tick when checked
                const int32_t bx = x + 1, by = y + (rh - 13) / 2;
                const Rect box{bx, by, bx + 13, by + 13};
                Fill(dc, box, GetSysColor(COLOR_WINDOW));
                Frame(dc, box, GetSysColor(COLOR_BTNSHADOW));
                // Each stroke of the tick is drawn twice, one pixel apart, to make it thicker.
                if (si == 2)
                    for (int32_t k = 0; k < 2; ++k) {
                        Line(dc, bx + 3, by + 5 + k, bx + 5, by + 7 + k, GetSysColor(COLOR_WINDOWTEXT));
                        Line(dc, bx + 5, by + 7 + k, bx + 10, by + 2 + k, GetSysColor(COLOR_WINDOWTEXT));
                    }
            }
        }
        const Rect label{x + sw, y, x + sw + TextWidth(FontOf(h), n.text) + 4, y + rh};
        const bool on = n.state & TVIS_SELECTED;
        if (on) Fill(dc, label, GetSysColor(COLOR_HIGHLIGHT));
        DrawLabel(dc, FontOf(h), Rect{label.left + 2, label.top, label.right, label.bottom}, n.text, kVCenter,
                  GetSysColor(on ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT));
    }
}

void Remove(Tree& t, HTREEITEM i) {
    Node* n = NodeOf(t, i);
    if (!n) return;
    // Works on a copy of the list, because each call takes its item out of the original. Children
    // go first, while their parent's node still exists.
    for (HTREEITEM k : std::vector<HTREEITEM>(n->kids)) Remove(t, k);
    auto& list = KidsOf(t, t.nodes[i].parent);
    list.erase(std::remove(list.begin(), list.end(), i), list.end());
    // The caret is dropped without a notification and no other item takes its place.
    if (t.caret == i) t.caret = 0;
    t.nodes.erase(i);
}

HTREEITEM NextOf(Tree& t, HTREEITEM i, uint32_t code) {
    // The root, caret and first visible codes do not look at i, so they come before the check that
    // it exists.
    if (code == TVGN_ROOT) return t.roots.empty() ? 0 : t.roots.front();
    if (code == TVGN_CARET) return t.caret;
    if (code == TVGN_FIRSTVISIBLE) return t.roots.empty() ? 0 : t.roots.front();
    Node* n = NodeOf(t, i);
    if (!n) return 0;
    switch (code) {
    case TVGN_PARENT: return n->parent;
    case TVGN_CHILD: return n->kids.empty() ? 0 : n->kids.front();
    case TVGN_NEXT:
    case TVGN_PREVIOUS: {
        // Siblings share the parent's list, or the roots at the top level; at either end the
        // answer is 0.
        auto& list = KidsOf(t, n->parent);
        auto at = std::find(list.begin(), list.end(), i);
        if (code == TVGN_NEXT) return at + 1 < list.end() ? *(at + 1) : 0;
        return at > list.begin() ? *(at - 1) : 0;
    }
    case TVGN_NEXTVISIBLE:
    case TVGN_PREVIOUSVISIBLE: {
        std::vector<HTREEITEM> v = VisibleItems(t);
        auto at = std::find(v.begin(), v.end(), i);
        // An item hidden in a collapsed branch has no row, and so no visible neighbours.
        if (at == v.end()) return 0;
        if (code == TVGN_NEXTVISIBLE) return at + 1 < v.end() ? *(at + 1) : 0;
        return at > v.begin() ? *(at - 1) : 0;
    }
    default: return 0;
    }
}

TvHitTest Hit(HWND h, Tree& t, Point p) {
    TvHitTest r;
    r.pt = p;
    r.flags = TVHT_NOWHERE;
    std::vector<HTREEITEM> v = VisibleItems(t);
    const int32_t row = p.y / RowHeight(h);
    // The sign of y needs its own test: division rounds towards zero, so y = -5 would land in row
    // 0.
    if (p.y < 0 || row >= int32_t(v.size())) return r;
    // The item is set for the whole width of the row, and flags tells which part was hit. A click
    // to the right of a label therefore still finds its item.
    r.item = v[size_t(row)];
    const int32_t x0 = (Depth(t, r.item) + 1) * kIndent, sw = StateWidth(h, t), x = x0 + sw;
    const int32_t w = TextWidth(FontOf(h), t.nodes[r.item].text) + 4;
    // For a root with a state column of 16, x0 is 16 and x is 32: a point at 5 is on the button or
    // icon, at 20 on the state image, and from 32 on the label.
    if (p.x >= x && p.x < x + w) r.flags = TVHT_ONITEMLABEL;
    else if (p.x >= x0 && p.x < x) r.flags = StateImage(t.nodes[r.item]) ? TVHT_ONITEMSTATEICON : TVHT_NOWHERE;
    else if (p.x >= x0 - kIndent && p.x < x0) r.flags = HasKids(t.nodes[r.item]) ? TVHT_ONITEMBUTTON : TVHT_ONITEMICON;
    else r.flags = TVHT_NOWHERE;
    return r;
}

} // namespace

intptr_t TreeProc(HWND h, uint32_t m, uintptr_t wp, intptr_t lp) {
    using namespace os::window;
    // Must come before Of, which would make a new tree for the window after the erase.
    if (m == WM_NCDESTROY) {
        g_trees.trees.erase(h);
        return Common(h, m, wp, lp, PaintTree);
    }
    Tree& t = Of(h);
    switch (m) {
    case TVM_INSERTITEMW: {
        if (!lp) return 0;
        const auto* in = reinterpret_cast<const TvInsert*>(lp);
        // Stored as 0, so that the loops climbing through parent stop at the roots.
        const HTREEITEM parent = in->parent == TVI_ROOT ? 0 : in->parent;
        if (parent && !NodeOf(t, parent)) return 0;
        const HTREEITEM id = t.next++;
        Node n;
        n.parent = parent;
        n.text = in->item.text;
        // Items do not arrive selected; SetCaret gives the flag as the caret moves.
        n.state = (in->item.state & in->item.stateMask) & ~uint32_t(TVIS_SELECTED);
        n.image = in->item.image, n.children = in->item.children, n.param = in->item.param;
        // With check boxes an item starts unticked unless the sender chose a state image.
        if (CheckBoxes(h) && !(n.state & TVIS_STATEIMAGEMASK)) n.state |= IndexToStateImageMask(1);
        t.nodes[id] = n;
        auto& list = KidsOf(t, parent);
        // The new item goes first, or right after the named sibling; a value not found in this
        // list, TVI_LAST included, puts it at the end.
        if (in->after == TVI_FIRST) list.insert(list.begin(), id);
        else if (auto at = std::find(list.begin(), list.end(), in->after); at != list.end()) list.insert(at + 1, id);
        else list.push_back(id);
        InvalidateRect(h, nullptr, false);
        return intptr_t(id);
    }
    case TVM_DELETEITEM:
        if (HTREEITEM(lp) == TVI_ROOT || lp == 0) t.nodes.clear(), t.roots.clear(), t.caret = 0;
        else Remove(t, HTREEITEM(lp));
        InvalidateRect(h, nullptr, false);
        return 1;
    // The mask keeps the basic action and drops the further flags that may come with it.
    case TVM_EXPAND: return Expand(h, HTREEITEM(lp), uint32_t(wp) & 0x3) ? 1 : 0;
    case TVM_GETCOUNT: return intptr_t(t.nodes.size());
    case TVM_GETNEXTITEM: return intptr_t(NextOf(t, HTREEITEM(lp), uint32_t(wp)));
    case TVM_SELECTITEM:
        if (wp == TVGN_CARET) return SetCaret(h, HTREEITEM(lp), TVC_UNKNOWN) ? 1 : 0;
        return 0;
    case TVM_GETITEMW:
    case TVM_SETITEMW: {
        if (!lp) return 0;
        auto* it = reinterpret_cast<TvItem*>(lp);
        Node* n = NodeOf(t, it->item);
        if (!n) return 0;
        // Reading fills these fields whatever the mask says, and children comes back as 0 or 1.
        // Writing below follows the mask.
        if (m == TVM_GETITEMW) {
            it->text = n->text, it->state = n->state, it->image = n->image, it->param = n->param;
            it->children = HasKids(*n) ? 1 : 0;
            return 1;
        }
        if (it->mask & TVIF_TEXT) n->text = it->text;
        // Only the bits in stateMask change: state 0x1020 with mask 0xF000 and new state 0x2000
        // gives 0x2020, so the item stays expanded while its box is ticked.
        if (it->mask & TVIF_STATE) n->state = (n->state & ~it->stateMask) | (it->state & it->stateMask);
        if (it->mask & TVIF_IMAGE) n->image = it->image;
        if (it->mask & TVIF_PARAM) n->param = it->param;
        if (it->mask & TVIF_CHILDREN) n->children = it->children;
        InvalidateRect(h, nullptr, false);
        return 1;
    }
    case TVM_GETITEMSTATE: {
        // Here the handle comes in wParam and lParam holds the bits wanted.
        Node* n = NodeOf(t, HTREEITEM(wp));
        return n ? intptr_t(n->state & uint32_t(lp)) : 0;
    }
    case TVM_GETITEMRECT: {
        if (!lp) return 0;
        auto* r = reinterpret_cast<Rect*>(lp);
        // The buffer serves both ways: it brings the item's handle in its first bytes and takes
        // the rectangle, so the handle must be read before the result is written.
        const HTREEITEM i = *reinterpret_cast<const HTREEITEM*>(lp);
        const Rect got = RowRect(h, t, i, wp != 0);
        if (got.bottom == 0) return 0;
        *r = got;
        return 1;
    }
    case TVM_HITTEST: {
        if (!lp) return 0;
        auto* ht = reinterpret_cast<TvHitTest*>(lp);
        *ht = Hit(h, t, ht->pt);
        return intptr_t(ht->item);
    }
    case TVM_ENSUREVISIBLE: {
        Node* n = NodeOf(t, HTREEITEM(lp));
        if (!n) return 0;
        // Rows are not scrolled here, so showing an item means expanding all its ancestors; no
        // notifications are sent.
        for (HTREEITEM p = n->parent; p; p = t.nodes[p].parent) t.nodes[p].state |= TVIS_EXPANDED;
        return 1;
    }
    case TVM_EDITLABELW: return intptr_t(BeginEdit(h, HTREEITEM(lp)));
    case TVM_GETIMAGELIST: return intptr_t(wp == TVSIL_STATE ? t.stateList : wp == TVSIL_NORMAL ? t.normalList : 0);
    case TVM_SETIMAGELIST: {
        if (wp != TVSIL_STATE && wp != TVSIL_NORMAL) return 0;
        // The old list is handed back and not destroyed. A state list also sets the width of the
        // state column and can raise the row height.
        HIMAGELIST& slot = wp == TVSIL_STATE ? t.stateList : t.normalList;
        const HIMAGELIST old = slot;
        slot = HIMAGELIST(lp);
        InvalidateRect(h, nullptr, false);
        return intptr_t(old);
    }
    case TVM_ENDEDITLABELNOW: EndEdit(h, wp != 0); return 1;
    case TVM_GETEDITCONTROL: return intptr_t(t.edit);
    case WM_COMMAND:
        // the label edit lost the focus: the edit ends as accepted
        if (t.edit && HWND(lp) == t.edit && ((wp >> 16) & 0xFFFF) == EN_KILLFOCUS) EndEdit(h, false);
        return 0;
    case WM_LBUTTONDOWN: {
        // Comes first, because taking the focus from an open label edit ends that edit as accepted
        // before the click is handled.
        SetFocus(h);
        const TvHitTest ht = Hit(h, t, Point{int16_t(lp & 0xFFFF), int16_t((lp >> 16) & 0xFFFF)});
        if (!ht.item) return 0;
        // The button works without moving the caret.
        if (ht.flags & TVHT_ONITEMBUTTON) return Expand(h, ht.item, TVE_TOGGLE), 0;
        // Clicks tick only the tree's own boxes; with a state list set, the click goes on to
        // select the item. Image 2 becomes 1, and any other becomes 2.
        if ((ht.flags & TVHT_ONITEMSTATEICON) && CheckBoxes(h) && !t.stateList) {
            Node& n = t.nodes[ht.item];
            n.state = (n.state & ~TVIS_STATEIMAGEMASK) | IndexToStateImageMask(StateImage(n) == 2 ? 1 : 2);
            InvalidateRect(h, nullptr, false);
            return 0;
        }
        // Only a click on the label of the item that is already the caret starts editing; the
        // first click just selects it.
        if ((StyleOf(h) & TVS_EDITLABELS) && ht.item == t.caret && (ht.flags & TVHT_ONITEMLABEL)) {
            BeginEdit(h, ht.item);
            return 0;
        }
        SetCaret(h, ht.item, TVC_BYMOUSE);
        return 0;
    }
    case WM_LBUTTONDBLCLK: {
        const TvHitTest ht = Hit(h, t, Point{int16_t(lp & 0xFFFF), int16_t((lp >> 16) & 0xFFFF)});
        if (ht.item) Expand(h, ht.item, TVE_TOGGLE);
        return 0;
    }
    case WM_KEYDOWN: {
        const HTREEITEM c = t.caret;
        // Zero means the caret stays; a key that moves it sets a target for the SetCaret call at
        // the end.
        HTREEITEM to = 0;
        switch (wp) {
        case VK_UP: to = NextOf(t, c, TVGN_PREVIOUSVISIBLE); break;
        // Without a caret, the down key starts at the first root.
        case VK_DOWN: to = c ? NextOf(t, c, TVGN_NEXTVISIBLE) : NextOf(t, 0, TVGN_ROOT); break;
        case VK_LEFT:
            // An expanded item is collapsed first; the next press goes to the parent. At a root
            // the parent is 0, so nothing moves.
            if (Node* n = NodeOf(t, c)) {
                if (n->state & TVIS_EXPANDED) Expand(h, c, TVE_COLLAPSE);
                else to = n->parent;
            }
            break;
        case VK_RIGHT: if (NodeOf(t, c)) Expand(h, c, TVE_EXPAND); break;
        case VK_SPACE:
            if (Node* n = NodeOf(t, c); n && CheckBoxes(h) && !t.stateList && StateImage(*n)) {
                n->state = (n->state & ~TVIS_STATEIMAGEMASK) | IndexToStateImageMask(StateImage(*n) == 2 ? 1 : 2);
                InvalidateRect(h, nullptr, false);
            }
            break;
        case VK_PRIOR:
        case VK_NEXT:
        case VK_HOME:
        case VK_END: {
            // a page is the rows the window shows, less the one kept in view
            const std::vector<HTREEITEM> v = VisibleItems(t);
            if (v.empty()) break;
            Rect cr;
            GetClientRect(h, &cr);
            // A client height of 200 with rows of 18 shows 11, so a page is 10; a very low window
            // still moves by one.
            const int32_t page = std::max(1, (cr.bottom - cr.top) / RowHeight(h) - 1);
            auto at = std::find(v.begin(), v.end(), c);
            // A missing or hidden caret counts as row 0.
            const int32_t i = at == v.end() ? 0 : int32_t(at - v.begin()), last = int32_t(v.size()) - 1;
            const int32_t want = wp == VK_HOME ? 0 : wp == VK_END ? last
                               : wp == VK_PRIOR ? std::max(0, i - page) : std::min(last, i + page);
            if (v[size_t(want)] != c) to = v[size_t(want)];
            break;
        }
        default: break;
        }
        if (to) SetCaret(h, to, TVC_BYKEYBOARD);
        return 0;
    }
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
        InvalidateRect(h, nullptr, false);
        Tell(h, m == WM_SETFOCUS ? NM_SETFOCUS : NM_KILLFOCUS, 0, 0, 0);
        return 0;
    // Without these a dialog would use the arrow keys itself to move between controls.
    case WM_GETDLGCODE: return DLGC_WANTARROWS | DLGC_WANTCHARS;
    default: return Common(h, m, wp, lp, PaintTree);
    }
}

// Drops the trees of all windows; a later message to one of them starts an empty tree, with
// handles from 1 again.
void ForgetTrees() { g_trees.trees.clear(); }

} // namespace os::controls::detail
