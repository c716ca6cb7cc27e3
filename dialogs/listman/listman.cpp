// The list manager's tree, list filling, toggling and entry texts.
#include "listman.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "opendlg.h"
#include "os/controls.h"
#include "os/dialog.h"
#include "os/font.h"
#include "os/gdi.h"
#include "os/window.h"
#include "vx/doc.h"
#include "vx/flr.h"
#include "vx/isl.h"
#include "vx/res.h"
#include "os/icon.h"

namespace {

namespace ow = os::window;
namespace oc = os::controls;

// Mirrors a document's objects in a separate tree of list nodes and shows part of it in an
// owner-drawn list box. dlg_CreateListTree builds the nodes once; from then on flags in each node
// say which are shown and expanded, and dlg_FillTreeList adds a row for each shown node in
// depth-first order. A row number is therefore a count of shown nodes, which is how toggling gets
// back from the selection to a node. The list mode is shared by every list and changes only the
// label texts.
uint16_t g_listMode = 0;
// The expand glyphs and the object icons of the core's resources.
enum : int32_t { kIconLayer = 539, kIconPage = 540, kIconInner = 541, kIconRoot = 542, kGlyphCollapsed = 545,
                 kGlyphExpanded = 546 };
constexpr int32_t kMsgPage = 2552;
constexpr uint32_t kSetRedraw = 0x000B;   // WM_SETREDRAW

OBJ_Object* FirstChild(OBJ_Object* o) { return OBJ_GetFirstChildTrace(o, __FILE__, __LINE__); }
OBJ_Object* Next(OBJ_Object* o) { return OBJ_GetNextSiblingTrace(o, __FILE__, __LINE__); }
int32_t TypeOf(OBJ_Object* o) { return OBJ_GetTypeTrace(o, __FILE__, __LINE__); }

bool Shown(OBJ_Object* node) {
    // The flags word is a row of small fields, each reached by shifting the mask: 0 leaf, 2 shown,
    // 4 expanded, 6 no glyph and skipped by Collapse, 8 greyed text, 10 target name in the label.
    const DLG_ListNode* d = dlg_NodeData(node);
    return d && (d->flags & (kNodeFieldMask << 2)) == kNodeShown;
}
bool HasChildren(const DLG_ListNode* d) { return (d->flags & kNodeFieldMask) == 0; }

// Depth-first over the shown nodes: `visit` gives true to stop.
template <class F>
bool Walk(OBJ_Object* node, F& visit) {
    for (OBJ_Object* n = node; n; n = Next(n)) {
        if (Shown(n) && visit(n)) return true;
        // Goes below hidden nodes too: the root is built without the shown flag, and stopping
        // there would leave the list empty. Hence Collapse has to hide whole subtrees, not just
        // the direct children.
        if (OBJ_Object* c = FirstChild(n))
            if (Walk(c, visit)) return true;
    }
    return false;
}

void Collapse(OBJ_Object* node) {
    DLG_ListNode* d = dlg_NodeData(node);
    if (!d || (d->flags & (kNodeFieldMask << 6))) return;
    for (OBJ_Object* c = FirstChild(node); c; c = Next(c)) {
        if (DLG_ListNode* cd = dlg_NodeData(c)) cd->flags &= ~(kNodeFieldMask << 2);
        Collapse(c);
    }
    // Each level loses its expanded flag as well, so opening the node again shows just its direct
    // children.
    d->flags &= ~(kNodeFieldMask << 4);
}

intptr_t ToList(VXHANDLE dialog, int32_t list, uint32_t message, uintptr_t wp, intptr_t lp) {
    return os::dialog::SendDlgItemMessage(ow::HWND(dialog), list, message, wp, lp);
}

} // namespace

void dlg_SetListMode(uint16_t mode) { g_listMode = mode; }
uint16_t dlg_GetListMode() { return g_listMode; }

DLG_ListNode* dlg_NodeData(OBJ_Object* node) {
    if (!node || TypeOf(node) != kListNodeType) return nullptr;
    return static_cast<DLG_ListNode*>(OBJ_PrivateDataTrace(node, __FILE__, __LINE__));
}

int32_t dlg_CreateListTree(OBJ_Object* object, int32_t deepestType, OBJ_Object** root) {
    if (!root) return -1;
    *root = nullptr;
    void* data = nullptr;
    OBJ_Object* node = OBJ_CreateObjectTrace(kListNodeType, OBJ_CREATE_COUNTED | OBJ_CREATE_LINKED,
                                             int32_t(sizeof(DLG_ListNode)), &data, __FILE__, __LINE__);
    if (!node) return -1;
    dlg_BuildListNode(object, deepestType, node, 0);
    *root = node;
    return 0;
}

int32_t dlg_BuildListNode(OBJ_Object* object, int32_t deepestType, OBJ_Object* node, int32_t depth) {
    DLG_ListNode* d = dlg_NodeData(node);
    if (!d) return -1;
    d->object = object;
    d->depth = depth & 0xFFFF;
    d->flags = (depth == 0 ? int(kNodeExpanded) : 0) | kNodeLeaf;
    OBJ_Object* child = object ? FirstChild(object) : nullptr;
    // The first child's type decides for all its siblings: if it is above deepestType, the node
    // stays a leaf and nothing below is built.
    if (child && TypeOf(child) <= deepestType) d->flags &= ~kNodeFieldMask;
    // Only the top level starts out shown: for a document with two pages the first fill gives two
    // rows, and their layers wait for an expand.
    if (depth == 1) d->flags |= kNodeShown;
    if (!HasChildren(d)) return 0;
    for (OBJ_Object* c = child; c; c = Next(c)) {
        void* data = nullptr;
        OBJ_Object* n = OBJ_CreateObjectTrace(kListNodeType, OBJ_CREATE_COUNTED | OBJ_CREATE_LINKED,
                                              int32_t(sizeof(DLG_ListNode)), &data, __FILE__, __LINE__);
        if (!n) break;
        // Appended: the nodes keep their objects' order.
        if (OBJ_InsertObjectTrace(node, node, n, __FILE__, __LINE__) != 0) {
            OBJ_DestroyObjectTrace(n, __FILE__, __LINE__);
            break;
        }
        dlg_BuildListNode(c, deepestType, n, depth + 1);
    }
    return 0;
}

// Returns the index of the last row added, or 0 if there was none, which is also the index of a
// single row.
int32_t dlg_FillTreeList(VXHANDLE dialog, int32_t list, OBJ_Object* node) {
    intptr_t last = 0;
    auto add = [&](OBJ_Object* n) {
        DLG_ListNode* d = dlg_NodeData(n);
        if (d->object && TypeOf(d->object) == OBJ_TYPE_LAYER && ISL_GetProperty(d->object, DOC_PROP_AUTO_CREATED)) {
            // Skipping the row alone would leave the flag set, and dlg_GetVisibleNode would count
            // a row the list box doesn't have. Expanding the parent sets the flag again, and the
            // refill after it clears it once more.
            d->flags &= ~(kNodeFieldMask << 2);   // hidden for good
            return false;
        }
        // The row's item data is the node pointer itself, which dlg_DrawTreeItem reads back, so
        // the tree must outlive the rows.
        last = ToList(dialog, list, ow::LB_ADDSTRING, 0, intptr_t(n));
        return false;
    };
    if (node) Walk(node, add);
    return int32_t(last);
}

int32_t dlg_ListRefill(VXHANDLE dialog, int32_t list, OBJ_Object* root) {
    ToList(dialog, list, ow::LB_RESETCONTENT, 0, 0);
    return dlg_FillTreeList(dialog, list, root);
}

int32_t dlg_ToggleTreeItem(VXHANDLE dialog, int32_t list, OBJ_Object* root, OBJ_Object* scope) {
    const intptr_t at = ToList(dialog, list, ow::LB_GETCURSEL, 0, 0);
    if (at < 0) return 0;
    OBJ_Object* node = dlg_GetVisibleNode(int32_t(at), root);
    DLG_ListNode* d = dlg_NodeData(node);
    if (!d) return -1;
    if (scope && !OBJ_IsDescendantTrace(scope, d->object, __FILE__, __LINE__)) return -1;
    if (!HasChildren(d)) return 0;
    // Drawing stays off while the list is emptied and refilled; there must be no return before it
    // is switched on again.
    ToList(dialog, list, kSetRedraw, 0, 0);
    if (d->flags & (kNodeFieldMask << 4)) {
        Collapse(node);
    } else {
        for (OBJ_Object* c = FirstChild(node); c; c = Next(c))
            if (DLG_ListNode* cd = dlg_NodeData(c)) cd->flags |= kNodeShown;
        d->flags |= kNodeExpanded;
    }
    dlg_ListRefill(dialog, list, root);
    ToList(dialog, list, kSetRedraw, 1, 0);
    // The row is still the same node, as toggling adds or removes rows only beneath it.
    ToList(dialog, list, ow::LB_SETCURSEL, uintptr_t(at), 0);
    return 0;
}

OBJ_Object* dlg_GetVisibleNode(int32_t index, OBJ_Object* root) {
    OBJ_Object* found = nullptr;
    int32_t i = 0;
    auto visit = [&](OBJ_Object* n) {
        // Counts shown nodes from 0, so index 2 stops at the third; an index past the end leaves
        // null.
        if (i++ == index) found = n;
        return found != nullptr;
    };
    if (root && index >= 0) Walk(root, visit);
    return found;
}

int32_t dlg_GetNodeIndex(OBJ_Object* node, OBJ_Object* root) {
    // A node that isn't shown gives 0, the same as the first row.
    int32_t i = 0, at = 0;
    auto visit = [&](OBJ_Object* n) {
        if (n == node) {
            at = i;
            return true;
        }
        ++i;
        return false;
    };
    if (root) Walk(root, visit);
    return at;
}

OBJ_Object* dlg_FindNodeOfObject(OBJ_Object* object, OBJ_Object* root) {
    for (OBJ_Object* n = root; n; n = Next(n)) {
        const DLG_ListNode* d = dlg_NodeData(n);
        if (d && d->object == object) return n;
        if (OBJ_Object* c = FirstChild(n))
            if (OBJ_Object* f = dlg_FindNodeOfObject(object, c)) return f;
    }
    return nullptr;
}

// The buffer must hold kNodeLabelSize bytes. It gets an empty string for a node that is hidden or
// has no object.
void dlg_NodeLabel(OBJ_Object* node, char* buffer) {
    if (!buffer) return;
    buffer[0] = 0;
    const DLG_ListNode* d = dlg_NodeData(node);
    if (!d || !Shown(node) || !d->object) return;
    const auto* name = reinterpret_cast<const char*>(
        ISL_GetProperty(d->object, (g_listMode & 8) ? DOC_PROP_SAVE_NAME : DOC_PROP_NAME));
    std::string text = name ? std::string(name, strnlen(name, 1024)) : std::string();
    if ((g_listMode == 12 || g_listMode == 5) && TypeOf(d->object) == OBJ_TYPE_PAGE) {
        int32_t number = 1;
        // The page number is one more than the count of siblings before it, so the third child
        // reads 3.
        for (OBJ_Object* p = OBJ_GetPrevSiblingTrace(d->object, __FILE__, __LINE__); p;
             p = OBJ_GetPrevSiblingTrace(p, __FILE__, __LINE__))
            ++number;
        text += ", " + dlg_MessageText(kMsgPage, 80) + " " + std::to_string(number);
    }
    if (d->flags & (kNodeFieldMask << 10)) {
        char base[FLR_NAME_SIZE] = {};
        if (auto* s = reinterpret_cast<OBJ_Object*>(ISL_GetProperty(d->object, DOC_PROP_TARGET)))
            FLR_GetBaseFilename(s, base);
        text += std::string("\t") + base;
    }
    if (text.size() > 80) text.resize(80);
    // A lone ampersand would underline the next letter: doubled while the text has room.
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '&' || i + 1 >= text.size() || text[i + 1] == '&') continue;
        if (text.size() - i >= 89 || text.size() + 1 >= kNodeLabelSize) break;
        text.insert(i, 1, '&');
        // Steps past the inserted ampersand; otherwise the original one would be met next and
        // doubled again. A&B becomes A&&B.
        ++i;
    }
    memcpy(buffer, text.c_str(), text.size() + 1);
}

// Goes to the next multiple of 4 above the size, then one step back if over the largest or one up
// if under the smallest. With bounds 8 and 32, 14 gives 16, 16 gives 20, 32 gives 32 and 2 gives
// 8.
int32_t dlg_SnapGlyphSize(int32_t size, int32_t smallest, int32_t largest) {
    int32_t s = (size / 4 + 1) * 4;
    if (s > largest) s -= 4;
    if (s < smallest) s += 4;
    return s;
}

void dlg_DrawGlyph(os::gdi::HDC dc, const os::gdi::Rect& square, int32_t id, bool selected) {
    const int32_t w = square.right - square.left, h = square.bottom - square.top;
    if (w <= 0 || h <= 0) return;
    // These ids are icons, drawn the same whether selected or not; the others are bitmaps blended
    // into the background.
    if (id >= 500 && id <= 599) {
        if (VXHANDLE icon = RES_LoadIconEx(id, h, w)) {
            os::icon::DrawIconEx(dc, square.left, square.top, os::icon::HICON(icon), w, h, 0, 0, os::icon::DI_NORMAL);
            os::icon::DestroyIcon(os::icon::HICON(icon));
        }
        return;
    }
    const VXHANDLE bitmap = RES_LoadBitmap(id);
    if (!bitmap) return;
    os::bitmap::BitmapObject info{};
    os::bitmap::GetObject(os::bitmap::HBITMAP(bitmap), &info);
    const os::gdi::HDC memory = os::gdi::CreateCompatibleDC(dc);
    const os::Handle old = os::gdi::SelectObject(memory, os::Handle(bitmap));
    os::gdi::StretchBlt(dc, square.left, square.top, w, h, memory, 0, 0, info.width, info.height,
                        selected ? os::gdi::NOTSRCERASE : os::gdi::SRCAND);
    // GDI can't delete a bitmap that is selected into a device context, so the old one goes back
    // first.
    os::gdi::SelectObject(memory, old);
    os::gdi::DeleteDC(memory);
    os::gdi::DeleteObject(os::Handle(bitmap));
}

void dlg_DrawTreeItem(const void* item) {
    const auto* di = static_cast<const ow::DrawItemStruct*>(item);
    if (!di || di->itemId < 0 || !di->dc) return;
    const os::gdi::Rect r{di->rcItem.left, di->rcItem.top, di->rcItem.right, di->rcItem.bottom};
    if (di->itemAction == ow::ODA_FOCUS) {
        // The focus rectangle is XORed, so drawing it again removes it and the row needs no
        // repaint.
        os::gdi::DrawFocusRect(di->dc, &r);
        return;
    }
    auto* node = reinterpret_cast<OBJ_Object*>(di->itemData);
    const DLG_ListNode* d = dlg_NodeData(node);
    if (!d) return;
    const bool selected = (di->itemState & ow::ODS_SELECTED) != 0;
    auto brush = os::gdi::CreateSolidBrush(oc::GetSysColor(selected ? oc::COLOR_HIGHLIGHT : oc::COLOR_WINDOW));
    os::gdi::FillRect(di->dc, &r, brush);
    os::gdi::DeleteObject(brush);
    const int text = (d->flags & (kNodeFieldMask << 8)) ? oc::COLOR_GRAYTEXT
                     : selected                          ? oc::COLOR_HIGHLIGHTTEXT
                                                         : oc::COLOR_WINDOWTEXT;
    os::gdi::SetTextColor(di->dc, oc::GetSysColor(text));
    const int old = os::gdi::SetBkMode(di->dc, os::gdi::TRANSPARENT);
    const int32_t h = r.bottom - r.top;
    // The indent, then room for the glyph and the object's icon before the text.
    const int32_t indent = d->depth * (h - 2) * 5 / 4 + (h - 5);
    const int32_t side = dlg_SnapGlyphSize(h - 2, 8, 32);
    const int32_t top = r.top + (h - side) / 2;
    if (HasChildren(d) && !(d->flags & (kNodeFieldMask << 6)))
        dlg_DrawGlyph(di->dc, os::gdi::Rect{r.left + indent, top, r.left + indent + side, top + side},
                      (d->flags & (kNodeFieldMask << 4)) ? kGlyphExpanded : kGlyphCollapsed, selected);
    if (d->object) {
        const int32_t type = TypeOf(d->object);
        const int32_t icon = type == OBJ_TYPE_PAGE    ? kIconPage
                             : type == OBJ_TYPE_LAYER ? kIconLayer
                             : OBJ_GetParentTrace(d->object, __FILE__, __LINE__) ? kIconInner
                                                                                 : kIconRoot;
        const int32_t x = r.left + indent + (h - 2) * 5 / 4;
        dlg_DrawGlyph(di->dc, os::gdi::Rect{x, top, x + side, top + side}, icon, selected);
    }
    char label[kNodeLabelSize];
    dlg_NodeLabel(node, label);
    os::font::TextOutA(di->dc, r.left + indent + (h - 2) * 5 / 2, r.top + 1, label, int(strlen(label)));
    os::gdi::SetBkMode(di->dc, old);
}
