// The reorder dialog of a document's pages or a page's layers: the list manager's tree,
// whose nodes move up and down (into and out of containers) while the dialog is open; OK
// rearranges the engine's objects to match and removes the containers it emptied.
#include <cstring>

#include "dlg_supp.h"
#include "listman.h"
#include "os/dialog.h"
#include "os/window.h"
#include "vx/viw.h"
#include "vx/com.h"
#include "vx/msg.h"

// Runs a modal dialog over a tree of list nodes, each standing for an engine object.
// iDLG_ObjectReorder fills g_reorder, which the dialog procedure reads because it is handed no
// pointer of its own. WM_INITDIALOG builds the node tree, and the Up and Down buttons relink its
// nodes and refill the list box. After OK the order of steps matters: dlg_ApplyListOrder moves the
// objects to match the nodes, the node tree is destroyed, and only then are emptied containers
// pruned.
void dlg_MoveEntryUp(VXHANDLE dialog, OBJ_Object* root);
void dlg_MoveEntryDown(VXHANDLE dialog, OBJ_Object* root);
void dlg_ShiftNodeDepth(OBJ_Object* node, int32_t direction);
int32_t dlg_ApplyListOrder(const COM_GUI* gui, OBJ_Object* node);
int32_t dlg_PruneEmptyContainers(const COM_GUI* gui, OBJ_Object* object);

namespace {

namespace ow = os::window;
namespace od = os::dialog;

enum : int32_t {
    kPrompt = 5500, kList = 5501, kUp = 5502, kDown = 5503,
    kLayerHelp = 1139, kLayerTitle = 485, kLayerPrompt = 484, kPageHelp = 1206, kPageTitle = 487, kPagePrompt = 486,
    kMsgUp = 489, kMsgDown = 488,
};
constexpr uintptr_t kSpaceKey = 0x20;

struct ReorderState {
    OBJ_Object* object = nullptr;
    int16_t kind = 0;
    OBJ_Object* root = nullptr;
} g_reorder;

OBJ_Object* First(OBJ_Object* o) { return OBJ_GetFirstChildTrace(o, __FILE__, __LINE__); }
OBJ_Object* Next(OBJ_Object* o) { return OBJ_GetNextSiblingTrace(o, __FILE__, __LINE__); }
OBJ_Object* Prev(OBJ_Object* o) { return OBJ_GetPrevSiblingTrace(o, __FILE__, __LINE__); }
OBJ_Object* Parent(OBJ_Object* o) { return OBJ_GetParentTrace(o, __FILE__, __LINE__); }

bool Leaf(OBJ_Object* node) {
    const DLG_ListNode* d = dlg_NodeData(node);
    return !d || (d->flags & kNodeFieldMask) == kNodeLeaf;
}

// Flags pack several fields; this writes the value 1 into the field at the given shift. Shift 4
// clears the mask's bits moved up by four and sets 0x10, leaving the other fields alone.
void SetField(OBJ_Object* node, int shift) {
    if (DLG_ListNode* d = dlg_NodeData(node)) d->flags = (d->flags & ~(kNodeFieldMask << shift)) | (1u << shift);
}

// The container is shown open, with all of its entries.
void Expand(OBJ_Object* node) {
    SetField(node, 4);
    for (OBJ_Object* c = First(node); c; c = Next(c)) SetField(c, 2);
}

VXLPARAM ToList(VXHANDLE d, uint32_t m, VXWPARAM wp, VXLPARAM lp) { return dlg_SendDlgItemMessageUI(d, kList, m, wp, lp); }

void Refill(VXHANDLE d, OBJ_Object* root, int32_t select) {
    dlg_ListRefill(d, kList, root);
    ToList(d, ow::LB_SETCURSEL, VXWPARAM(select), 0);
}

// The selected node, or NULL when it may not move.
OBJ_Object* Selected(VXHANDLE d, OBJ_Object* root, int32_t* index) {
    // LB_GETCURSEL gives -1 when no row is selected. The index is written only when a node is
    // returned, so callers must test the node first.
    const VXLPARAM at = ToList(d, ow::LB_GETCURSEL, 0, 0);
    if (at < 0 || !root) return nullptr;
    OBJ_Object* node = dlg_GetVisibleNode(int32_t(at), root);
    if (!node || node == root) return nullptr;
    *index = int32_t(at);
    return node;
}

void Init(VXHANDLE d) {
    const bool layers = g_reorder.kind == OBJ_TYPE_LAYER;
    static const int32_t labels[][2] = {{kUp, kMsgUp}, {kDown, kMsgDown}, {0, 0}};
    DLG_DialogStart start{layers ? kLayerHelp : kPageHelp, layers ? kLayerTitle : kPageTitle, labels,
                          nullptr, nullptr, nullptr};
    dlg_StartDialog(d, start);
    dlg_SetControlTextId(d, kPrompt, layers ? kLayerPrompt : kPagePrompt);
    if (dlg_CreateListTree(g_reorder.object, g_reorder.kind, &g_reorder.root) != 0) return;
    dlg_FillTreeList(d, kList, g_reorder.root);
    ToList(d, ow::LB_SETCURSEL, 0, 0);
}

void ReleaseTree() {
    if (g_reorder.root) OBJ_DestroyObjectTrace(g_reorder.root, __FILE__, __LINE__);
    g_reorder.root = nullptr;
}

} // namespace

// Any direction but 0 moves the node one level deeper, -1 included; 0 moves it one level up.
// Children shift too, since a moved container takes its whole branch along. The mask keeps the
// depth within 16 bits.
void dlg_ShiftNodeDepth(OBJ_Object* node, int32_t direction) {
    DLG_ListNode* d = dlg_NodeData(node);
    if (!d) return;
    d->depth = (d->depth + (direction ? 1 : -1)) & 0xFFFF;
    for (OBJ_Object* c = First(node); c; c = Next(c)) dlg_ShiftNodeDepth(c, direction);
}

void dlg_MoveEntryUp(VXHANDLE dialog, OBJ_Object* root) {
    int32_t i = 0;
    OBJ_Object* node = Selected(dialog, root, &i);
    if (!node) return;
    OBJ_Object* parent = Parent(node);
    OBJ_Object* before = Prev(node);
    if (!parent || (parent == root && !before)) return;
    if (before && Leaf(before)) {
        // Placing the node behind its neighbour's predecessor puts it ahead of the neighbour. With
        // A, B, C and C selected, the place is A and the result A, C, B; with B selected the place
        // is null and B becomes first.
        OBJ_MoveObjectTrace(parent, Prev(before), node, __FILE__, __LINE__);
        Refill(dialog, root, i - 1);
    } else if (before) {
        OBJ_RemoveObjectTrace(node, __FILE__, __LINE__);
        // Naming the container as both parent and place appends the node behind its existing
        // entries, the nearest position when coming from below.
        OBJ_InsertObjectTrace(before, before, node, __FILE__, __LINE__);
        dlg_ShiftNodeDepth(node, 1);
        Expand(before);
        Refill(dialog, root, i);
    } else {
        // The first of its container: right before the container, one level up.
        OBJ_Object* grand = Parent(parent);
        // Read before the removal, which may take the emptied parent node away. Null means the
        // container was first, and the node then becomes first.
        OBJ_Object* place = Prev(parent);
        if (!grand) return;
        OBJ_RemoveObjectTrace(node, __FILE__, __LINE__);
        OBJ_InsertObjectTrace(grand, place, node, __FILE__, __LINE__);
        dlg_ShiftNodeDepth(node, 0);
        Refill(dialog, root, i - 1);
    }
}

void dlg_MoveEntryDown(VXHANDLE dialog, OBJ_Object* root) {
    int32_t i = 0;
    OBJ_Object* node = Selected(dialog, root, &i);
    if (!node) return;
    OBJ_Object* parent = Parent(node);
    OBJ_Object* after = Next(node);
    if (!parent || (parent == root && !after)) return;
    if (after && Leaf(after)) {
        OBJ_MoveObjectTrace(parent, after, node, __FILE__, __LINE__);
        Refill(dialog, root, i + 1);
    } else if (after) {
        OBJ_RemoveObjectTrace(node, __FILE__, __LINE__);
        // A null place makes the node the container's first entry. The container takes over row i,
        // so the node lands on i + 1.
        OBJ_InsertObjectTrace(after, nullptr, node, __FILE__, __LINE__);
        dlg_ShiftNodeDepth(node, 1);
        Expand(after);
        Refill(dialog, root, i + 1);
    } else {
        // The last of its container: right after the container, one level up. Taking out
        // a container's only entry takes the container's node away too: the entry then
        // stands in its place.
        OBJ_Object* grand = Parent(parent);
        // This and the test for an only entry must come before the removal: afterwards the parent
        // may be gone, and its former predecessor marks the spot.
        OBJ_Object* place = Prev(parent);
        const bool only = !Prev(node);
        if (!grand) return;
        OBJ_RemoveObjectTrace(node, __FILE__, __LINE__);
        OBJ_InsertObjectTrace(grand, only ? place : parent, node, __FILE__, __LINE__);
        dlg_ShiftNodeDepth(node, 0);
        Refill(dialog, root, i);
    }
}

// Puts the first listed child's object in front, then each next one behind its predecessor. Say P1
// left a Set, the list reads P1, P2, P3 and the document holds Set, P2, P3: P1 is pulled out of
// the Set to the front, P2 and P3 are placed behind it, and the unlisted Set ends up last, still
// in the document until it is pruned.
int32_t dlg_ApplyListOrder(const COM_GUI* gui, OBJ_Object* node) {
    const DLG_ListNode* d = dlg_NodeData(node);
    if (!d || !d->object) return -1;
    OBJ_Object* object = d->object;
    OBJ_Object* firstNode = First(node);
    if (!firstNode) return 0;
    const DLG_ListNode* fd = dlg_NodeData(firstNode);
    if (fd && fd->object && OBJ_GetFirstChildTrace(object, __FILE__, __LINE__) != fd->object)
        OBJ_MoveObjectTrace(object, nullptr, fd->object, __FILE__, __LINE__);
    for (OBJ_Object* c = firstNode; c; c = Next(c)) {
        OBJ_Object* n = Next(c);
        const DLG_ListNode* cd = dlg_NodeData(c);
        const DLG_ListNode* nd = dlg_NodeData(n);
        if (!cd || !nd || !cd->object || !nd->object) continue;
        if (OBJ_GetNextSiblingTrace(cd->object, __FILE__, __LINE__) != nd->object)
            OBJ_MoveObjectTrace(object, cd->object, nd->object, __FILE__, __LINE__);
    }
    // Going down only after this level is done means a child's object already sits under its new
    // parent when its own children are arranged.
    for (OBJ_Object* c = firstNode; c; c = Next(c)) dlg_ApplyListOrder(gui, c);
    return 0;
}

// Works from the bottom up, so a container that held only empty containers is itself empty when
// tested. A result of 1 means the object is destroyed and must not be touched again.
int32_t dlg_PruneEmptyContainers(const COM_GUI* gui, OBJ_Object* object) {
    if (!object) return 0;
    const int32_t type = OBJ_GetTypeTrace(object, __FILE__, __LINE__);
    if (type >= OBJ_TYPE_PAGE) return 0;
    // After a removal c is a dead pointer, so the scan starts again at the first child; each
    // restart has one child fewer, so it ends.
    for (OBJ_Object* c = First(object); c;) c = dlg_PruneEmptyContainers(gui, c) ? First(object) : Next(c);
    // A container without a parent is a whole document that windows hold: it stays.
    OBJ_Object* parent = Parent(object);
    if (type < 64 || type > 127 || First(object) || !parent) return 0;
    OBJ_RemoveObjectTrace(object, __FILE__, __LINE__);
    OBJ_DestroyObjectTrace(object, __FILE__, __LINE__);
    return 1;
}

VXLPARAM dlg_ObjectReorderDialogProc(VXHANDLE d, uint32_t m, VXWPARAM wp, VXLPARAM lp) {
    switch (m) {
    case od::WM_INITDIALOG: Init(d); return 1;
    case ow::WM_SETCURSOR:
        if (COM_GetHelpMode() == 1) {
            COM_SetQueryCursor();
            return 1;
        }
        return 0;
    case ow::WM_DRAWITEM: dlg_DrawTreeItem(reinterpret_cast<const void*>(lp)); return 1;
    case od::WM_VKEYTOITEM:
        // For WM_VKEYTOITEM, -1 lets the list box handle the key itself and -2 says the key is
        // fully dealt with.
        if ((wp & 0xFFFF) != kSpaceKey) return -1;
        dlg_ToggleTreeItem(d, kList, g_reorder.root, g_reorder.object);
        return -2;
    case ow::WM_COMMAND: {
        const int32_t id = int32_t(wp & 0xFFFF), code = int32_t((wp >> 16) & 0xFFFF);
        switch (id) {
        case vx::dlg::kIdOk: od::EndDialog(ow::HWND(d), 1); break;
        case vx::dlg::kIdCancel: od::EndDialog(ow::HWND(d), 0); break;
        case vx::dlg::kIdHelp:
            ow::PostMessage(COM_GetFrameWnd(), vx::dlg::kHelpRequest, vx::dlg::kHelpRequestDialog, 0);
            break;
        case kList:
            if (code == int32_t(ow::LBN_DBLCLK)) dlg_ToggleTreeItem(d, kList, g_reorder.root, g_reorder.object);
            break;
        case kUp: dlg_MoveEntryUp(d, g_reorder.root); break;
        case kDown: dlg_MoveEntryDown(d, g_reorder.root); break;
        default: break;
        }
        return 1;
    }
    default: return 0;
    }
}

// Returns 0 on every path, so the caller cannot tell OK from Cancel or failure.
int32_t iDLG_ObjectReorder(const COM_GUI* gui, OBJ_Object* object, int32_t kind) {
    if (!object) return 0;
    g_reorder = ReorderState{};
    g_reorder.object = object;
    g_reorder.kind = int16_t(kind);
    dlg_SetListMode(1);
    const VXHANDLE owner = gui ? gui->hwnd : 0;
    const VXLPARAM r = dlg_DialogBoxParamUI(dlg_GetInstance(), "REORDERxxx", owner, dlg_ObjectReorderDialogProc, 0);
    if (r == -1) {
        MSG_DispError_Named(0, vx::dlg::kMsgTemplateFailed, vx::dlg::kMsgTemplateFailed, VXLPARAM("PAGE_REORDER"), 0,
                            __FILE__, __LINE__);
        ReleaseTree();
        return 0;
    }
    if (r != 1) {
        ReleaseTree();
        return 0;
    }
    dlg_ApplyListOrder(gui, g_reorder.root);
    // The nodes point to engine objects, so they are released before pruning destroys some of
    // those.
    ReleaseTree();
    if (g_reorder.kind == OBJ_TYPE_PAGE) dlg_PruneEmptyContainers(gui, g_reorder.object);
    if (gui) {
        if (OBJ_Object* docwin = COM_GetDocWinObject(gui)) VIW_SetWindowText(docwin);
        // The second word of the window's record makes its next paint a full one.
        if (auto* record = static_cast<int32_t*>(COM_GetDocWinDesc(gui))) record[1] = 1;
        ow::InvalidateRect(ow::HWND(gui->hwnd), nullptr, false);
        ow::UpdateWindow(ow::HWND(gui->hwnd));
    }
    return 0;
}
